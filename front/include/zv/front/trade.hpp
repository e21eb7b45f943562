// ITrade (ProgID "ZVFront.ITrade"): the order page of the front site. A visitor sees a product
// (a content of a section that sells its contents) with its price and a short form, and a sent
// form becomes an order row, within the site's interval and daily limits.
#pragma once

#include <memory>
#include <string>

#include "zv/front/export.hpp"
#include "zv/platform/variant.hpp"

namespace zv::runtime {
class ITable;
}

namespace zv::markup {
class IIO;
class IXML;
}  // namespace zv::markup

namespace zv::front {

class ICore;

class ZV_FRONT_API ITrade : public platform::Object {
public:
    ITrade();
    ~ITrade() override;

    // The page's ICore; its page tree and visitor row are taken with it.
    void SetCore(std::shared_ptr<ICore> core);
    // Builds the page for this request.
    void main();

private:
    using TablePtr = std::shared_ptr<runtime::ITable>;

    // The orders of one visitor as the limits count them: the time of the last one and how many
    // were placed on that day.
    struct TradeCount {
        int32_t last = 0;
        int32_t total = 0;
    };

    void ShowOrderForm();
    void SaveOrder();
    // True when the product is one of the section's and the section takes orders.
    bool IsOnSale() const;
    // The refusal of the limits for that count, "" when another order may be taken now.
    static std::string CheckLimits(const TradeCount& count, int32_t now, int32_t today);
    static TradeCount NextCount(const TradeCount& count, int32_t now, int32_t today);

    std::shared_ptr<ICore> core_;
    std::shared_ptr<markup::IXML> xml_;
    TablePtr user_;
    TablePtr staple_;
    TablePtr content_;
    std::string product_query_;
    std::shared_ptr<markup::IIO> reader_;
};

}  // namespace zv::front
