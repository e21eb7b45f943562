// ITrade: the product's title and price, the order form, and the order row, taken only for a
// product of the section the request names when that section sells its contents, and only
// within the site's interval and daily limits, which hold for members and guests alike.
#include "zv/front/trade.hpp"

#include <algorithm>

#include "module_state.hpp"
#include "satellite.hpp"
#include "zv/front/core.hpp"
#include "zv/front/member_text.hpp"
#include "zv/markup/io.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Variant;
using satellite::LinkLine;

namespace {

// Turns a page request into an order form or a stored order. main loads the section, then the
// product, checks that the section sells it, and on a POST hands over to SaveOrder; a failed check
// writes a message, and links back still follow. The methods share the loaded rows and
// product_query_, so SetCore must run before main, and main fills the rest before the form or the
// save uses it. Limits are worked out from a TradeCount, kept in the member's row or, for guests,
// in the visitor memory and the application cache.
constexpr int32_t kRegistered = 9999;
// Both the limit given to the reader's Parse and the number printed when a request exceeds it.
constexpr int32_t kOrderLimit = 1024;
constexpr int64_t kDaySeconds = 86400;
// The orders of guests by their address: "Zavio.Trade." and the address, holding the time of the
// last order and the day's count.
constexpr const char* kAddressEntry = "Zavio.Trade.";

int32_t Lng(const std::shared_ptr<runtime::ITable>& row, std::string_view column) {
    return shared::ToLng(row->Item(column));
}

std::string Str(const std::shared_ptr<runtime::ITable>& row, std::string_view column) {
    return shared::ToStr(row->Item(column));
}

std::string QueryValue(std::string_view key) { return shared::Req().QueryString().Get(key); }

// Decided by an empty UserId in the visitor memory, not by user_, because guests have a member row
// too.
bool IsGuest() { return shared::ToStr(Kernel().Memory()->Content("UserId")).empty(); }

}  // namespace

ITrade::ITrade() = default;

ITrade::~ITrade() = default;

// Takes the parser and the user from the core once. A null core clears both, and main then throws
// in CoreOf before it touches either.
void ITrade::SetCore(std::shared_ptr<ICore> core) {
    core_ = std::move(core);
    xml_ = core_ ? core_->XMLParser() : nullptr;
    user_ = core_ ? core_->User() : nullptr;
}

void ITrade::main() {
    ICore& core = satellite::CoreOf(core_);
    if (!core.CheckStaple()) {
        xml_->Println(Variant("找不到您要订购的产品1"));
    } else {
        staple_ = core.Staple();
        // Both conditions are needed for the prompt: a RemarkType other than 0 lets a lower Status
        // order, and a Status of 9999 or more passes whatever the RemarkType.
        if (Lng(staple_, "RemarkType") == 0 && Lng(user_, "Status") < kRegistered) {
            satellite::ShowRegisterPrompt(core, "只有注册用户才能订购产品");
        } else if (!core.CheckContent() || !(content_ = core.Content(), IsOnSale())) {
            // Reached when the product is not found or IsOnSale refuses it. The comma expression
            // above stores content_ only after CheckContent succeeds and before IsOnSale reads it.
            xml_->Println(Variant("找不到您要订购的产品2"));
        } else {
            // Must be built before ShowOrderForm and the return link, which both append it to an
            // address. The ids come from the loaded rows; PageNo and PageId are request text and
            // are therefore URL-encoded.
            product_query_ = shared::FillTemplate(
                "StapleId=$(StapleId)&PageNo=$(PageNo)&ContentId=$(ContentId)&Intime=$(Intime)&"
                "PageId=$(PageId)",
                {{"StapleId", std::to_string(Lng(staple_, "SeqId"))},
                 {"PageNo", shared::Srv().URLEncode(QueryValue("PageNo"))},
                 {"ContentId", std::to_string(Lng(content_, "SeqId"))},
                 {"Intime", std::to_string(Lng(content_, "Intime"))},
                 {"PageId", shared::Srv().URLEncode(QueryValue("PageId"))}});
            const std::string title = ShownColumn(*content_, "Title");
            const std::string price = Str(content_, "Price");
            xml_->Println(Variant("欢迎订购[" + title + "]"));
            xml_->Println(
                Variant("产品价格：" + (price.empty() ? std::string("价格面议") : price)));
            if (satellite::IsPost()) {
                reader_ = satellite::CreateReader();
                SaveOrder();
                reader_.reset();
            } else {
                ShowOrderForm();
            }
            LinkLine(core, "content.asp?" + product_query_, "返回" + title, "back.gif");
        }
        // Written for the prompt and the unsold product as well, but not when the section was not
        // found, since these links name it.
        core.ExportBackStaple("1", "返回$(StapleName)");
        xml_->Println(Variant(""));
        core.ExportBackTheme("1", "返回$(ThemeName)");
        xml_->Println(Variant(""));
    }
    core.ExportBackHome("1", "返回首页");
    xml_->Println(Variant(""));
}

bool ITrade::IsOnSale() const {
    // The request names the section and the product apart; an order is taken only for a product
    // that this section holds (or shows, for a mapped section) and only where it sells.
    if (Lng(staple_, "Trade") == 0) return false;
    // Example: a product with StapleId 7 is sold by section 7 itself; section 12 sells it only
    // with Category 2 and Mapping 7.
    const int32_t holder = Lng(content_, "StapleId");
    if (holder == Lng(staple_, "SeqId")) return true;
    return Lng(staple_, "Category") == 2 && holder == Lng(staple_, "Mapping");
}

// Posts back to this page with the same product query, so main repeats its section and product
// checks before an order is saved.
void ITrade::ShowOrderForm() {
    xml_->SetForm(core_->FormatURL("trade.asp?" + product_query_), "post", "", false);
    xml_->SetInput("Name", "text", "", "您的姓名：", " 必填", true);
    xml_->SetInput("Phone", "text", "", "联系电话：", "", true);
    xml_->SetInput("Address", "text", "", "通信地址：", "", true);
    xml_->SetInput("ZipCode", "text", "", "邮政编码：", "", true);
    xml_->SetInput("", "submit", "确定", "", "", true);
}

// Returns the refusal to show, or an empty string when the order may go on. It changes no count.
std::string ITrade::CheckLimits(const TradeCount& count, int32_t now, int32_t today) {
    const int32_t interval = shared::ToInt(Kernel().Config("TradeInterval"));
    const int32_t day_limit = shared::ToInt(Kernel().Config("TradeTotal"));
    // Widened to 64 bits so the subtraction cannot overflow. With an interval of 60 and a last
    // order at 1000, 1059 is refused and 1060 passes.
    if (int64_t{now} - count.last < interval) return "感谢您的关注，请不要频繁订购产品1";
    // The total counts only if the last order was made today; a total left from an earlier day is
    // ignored. With a limit of 5, a total of 4 passes and 5 is refused.
    if (count.last >= today && count.total >= day_limit) return "感谢您的关注，请不要频繁订购产品2";
    return {};
}

// The day's count restarts by itself: a last order before today's start gives 1, a later one adds
// 1 to the total. No separate reset is needed at midnight.
ITrade::TradeCount ITrade::NextCount(const TradeCount& count, int32_t now, int32_t today) {
    return TradeCount{now, count.last >= today ? count.total + 1 : 1};
}

// Each refusal writes its reason, shows the form again and returns before anything is stored, so a
// refused attempt neither raises the count nor restarts the interval.
void ITrade::SaveOrder() {
    // Parse has to succeed before the fields below are read from the reader.
    if (reader_->Parse(kOrderLimit) != markup::IIO::kParsed) {
        xml_->Println(Variant("超过最大数据请求长度：" + std::to_string(kOrderLimit)));
        ShowOrderForm();
        return;
    }
    const std::string name = satellite::TypedField(*reader_, "Name");
    const std::string phone = satellite::TypedField(*reader_, "Phone");
    const std::string address = satellite::TypedField(*reader_, "Address");
    const std::string zipcode = satellite::TypedField(*reader_, "Zipcode");
    if (name.empty()) {
        xml_->Println(Variant("请输入您的姓名"));
        ShowOrderForm();
        return;
    }
    const int32_t now = shared::DateToStamp(platform::Now());
    const platform::Date local = platform::Now();
    // Start of the local day. The double remainder keeps the part taken off between 0 and 86399
    // even for negative seconds: 90000 gives 86400, and -3600 gives -86400.
    const int32_t today = shared::DateToStamp(platform::Date{
        local.seconds - ((local.seconds % kDaySeconds) + kDaySeconds) % kDaySeconds});

    // Guests share one member row, which keeps no count of its own: a guest is counted by the
    // visitor memory and, so that a new memory does not start the count again, by the address.
    const bool guest = IsGuest();
    runtime::IMemroy& memory = *Kernel().Memory();
    TradeCount mine{Lng(user_, "LastTrade"), Lng(user_, "TradeTotal")};
    if (guest) {
        mine = TradeCount{shared::ToLng(memory.Content("LastTrade")),
                          shared::ToLng(memory.Content("TradeTotal"))};
    }
    const std::string address_entry = kAddressEntry + core_->IPAddr();
    TradeCount by_address;
    if (guest) {
        // The entry is used only if it is an array of exactly two items, last order first and
        // total second, the order in which it is written below. Otherwise by_address keeps its
        // default.
        const Variant stored = shared::GetAppCache(address_entry);
        if (stored.IsArray() && stored.AsArray().Items().size() == 2) {
            by_address = TradeCount{shared::ToLng(stored.AsArray().Items()[0]),
                                    shared::ToLng(stored.AsArray().Items()[1])};
        }
    }
    // A guest must pass both counts, and the address is checked only when the visitor's own count
    // raises no refusal.
    std::string refusal = CheckLimits(mine, now, today);
    if (refusal.empty() && guest) refusal = CheckLimits(by_address, now, today);
    if (!refusal.empty()) {
        xml_->Println(Variant(refusal));
        ShowOrderForm();
        return;
    }

    // Text values pass through QuoteSQL because the template puts them between quotes; the numbers
    // are formatted from integers. The order is written before the counts, so an exception here
    // leaves them unchanged.
    shared::ExecuteSQL(shared::FillTemplate(
        "INSERT INTO $(Table) "
        "(StapleId,ContentId,Title,UserId,Name,Phone,Mobile,Address,Zipcode,Status,Intime,Outime) "
        "VALUES "
        "($(StapleId),$(ContentId),'$(Title)',$(UserId),'$(Name)','$(Phone)','$(Mobile)','$("
        "Address)',"
        "'$(Zipcode)',$(Status),$(Timeval),0)",
        {{"Table", "ZAVIO_TRADE"},
         {"StapleId", std::to_string(Lng(staple_, "SeqId"))},
         {"ContentId", std::to_string(Lng(content_, "SeqId"))},
         {"Title", shared::QuoteSQL(Str(content_, "Title"))},
         {"UserId", std::to_string(Lng(user_, "UserId"))},
         {"Name", shared::QuoteSQL(name)},
         {"Phone", shared::QuoteSQL(phone)},
         {"Mobile", shared::QuoteSQL(Str(user_, "Mobile"))},
         {"Address", shared::QuoteSQL(address)},
         {"Zipcode", shared::QuoteSQL(zipcode)},
         {"Status", "0"},
         {"Timeval", std::to_string(now)}}));

    // Built from the count that was checked, with the same now and today, so check and update
    // agree on the day.
    const TradeCount next = NextCount(mine, now, today);
    if (!guest) {
        shared::ExecuteSQL(shared::FillTemplate(
            "UPDATE $(Table) SET TradeTotal=$(TradeTotal),LastTrade=$(Timeval) WHERE "
            "SeqId=$(SeqId)",
            {{"Table", "ZAVIO_USER"},
             {"TradeTotal", std::to_string(next.total)},
             {"Timeval", std::to_string(now)},
             {"SeqId", std::to_string(Lng(user_, "SeqId"))}}));
    } else {
        // The address count advances separately from the visitor's and may be higher, for example
        // when several guests order from one address.
        const TradeCount next_address = NextCount(by_address, now, today);
        shared::SetAppCache(address_entry, Variant(platform::Array{Variant(next_address.last),
                                                                   Variant(next_address.total)}));
    }
    // Written for members too, though the limits above read these two values back only for guests.
    memory.SetContent("TradeTotal", Variant(next.total));
    memory.SetContent("LastTrade", Variant(now));
    xml_->Println(Variant("您已成功订购了[" + ShownColumn(*content_, "Title") +
                          "]\r\n近期我们的销售人员将会联系您。"));
}

}  // namespace zv::front
