// ITrade: product orders: the list, the detail, order status and removal.
#include "members/trade.hpp"

namespace zv::admin {

ITrade::ITrade() : IConsole("ITrade", "订单管理") {}

void ITrade::DispatchGet() {
    static constexpr HandleRow<ITrade> kRows[] = {
        {"list", &ITrade::ShowList, true},
        {"detail", &ITrade::ShowDetail, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void ITrade::DispatchPost() {
    static constexpr HandleRow<ITrade> kRows[] = {
        {"move", &ITrade::MoveSelected, false},
        {"remove", &ITrade::RemoveSelected, false},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

// The handlers below are not built yet; each answers as an unmatched Handle does.
void ITrade::ShowList() { Unbuilt(); }
void ITrade::ShowDetail() { Unbuilt(); }
void ITrade::MoveSelected() { Unbuilt(); }
void ITrade::RemoveSelected() { Unbuilt(); }

}  // namespace zv::admin
