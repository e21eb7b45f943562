// IUser: members: the list, statistics, detail, moving between levels, removal and system messages.
#include "members/user.hpp"

namespace zv::admin {

IUser::IUser() : IConsole("IUser", "用户管理") {}

void IUser::DispatchGet() {
    static constexpr HandleRow<IUser> kRows[] = {
        {"list", &IUser::ShowList, true},
        {"detail", &IUser::ShowDetail, false},
        {"record", &IUser::ShowStatistics, false},
    };
    if (!RunHandle(*this, kRows)) ShowMainPage();
}

void IUser::DispatchPost() {
    static constexpr HandleRow<IUser> kRows[] = {
        {"move", &IUser::MoveSelected, false},
        {"remove", &IUser::RemoveSelected, false},
        {"send", &IUser::SendSystemMessage, true},
    };
    if (!RunHandle(*this, kRows)) WriteUnmatched();
}

// The handlers below are not built yet; each answers as an unmatched Handle does.
void IUser::ShowList() { Unbuilt(); }
void IUser::ShowDetail() { Unbuilt(); }
void IUser::ShowStatistics() { Unbuilt(); }
void IUser::MoveSelected() { Unbuilt(); }
void IUser::RemoveSelected() { Unbuilt(); }
void IUser::SendSystemMessage() { Unbuilt(); }

}  // namespace zv::admin
