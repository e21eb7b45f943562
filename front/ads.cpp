// ICore: the advertisements of front pages, a chosen one or one drawn by the database, each
// written as a link, a text with links or an image, every link through the click counter.
#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/db.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Variant;

namespace {

constexpr const char* kAdsTable = "ZAVIO_ADS";
constexpr const char* kLoadingTitle = "加载中……";

// The columns and the order that draw one row at random in the dialect ("" order: none known).
std::pair<std::string, std::string> RandomChoice(int16_t data_type) {
    switch (data_type) {
        case 0:
            return {"*,RND(SeqId)", "RND(SeqId)"};
        case 1:
            return {"*", "NEWID()"};
        case 2:
            return {"*", "SYS_GUID()"};
        case 3:
            // Both engines of the LIMIT dialect here (SQLite, PostgreSQL) know RANDOM(), not
            // RAND().
            return {"*", "RANDOM()"};
        default:
            return {"*", ""};
    }
}

// The click counter's address for the advertised address.
std::string AdsClickAddress(int32_t id, std::string_view url) {
    return "ads.asp?id=" + std::to_string(id) + "&URL=" + shared::Srv().URLEncode(url);
}

}  // namespace

void ICore::ExportAds(std::string_view id_text) {
    markup::IXML& tree = Tree();
    const int16_t id = shared::ToInt(Variant(id_text));
    std::string columns = "*";
    std::string where;
    std::string order;
    if (id <= 0) {
        // Dialect 0 draws with the database's own RND, so the process's generator plays no part.
        std::tie(columns, order) = RandomChoice(DataType());
    } else {
        where = "SeqId=" + std::to_string(id);
    }
    const std::string sql = shared::BuildSelect(1, columns, kAdsTable, where, "", order);
    const platform::db::RecordsetPtr rs =
        Kernel().Execute(sql, nullptr, platform::db::kOptionUnspecified);
    if (rs->Eof()) {
        rs->Close();
        return;
    }
    const std::shared_ptr<runtime::ITable> ads = Kernel().Table(kAdsTable);
    ads->SetSource(*rs);
    rs->Close();

    const int32_t seq_id = shared::ToLng(ads->Item("SeqId"));
    const std::string title = shared::ToStr(ads->Item("Title"));
    const std::string content = shared::ToStr(ads->Item("Content"));
    switch (shared::ToLng(ads->Item("Category"))) {
        case 0:
            tree.Printf(Variant(CreateA(AdsClickAddress(seq_id, content), title, Variant())));
            break;
        case 1:
            RewriteAdsLinks(seq_id, content);
            break;
        case 2:
            if (!content.empty()) {
                tree.Printf(Variant(CreateA(AdsClickAddress(seq_id, content), "",
                                            Variant(CreateImg(title, kLoadingTitle)))));
            } else {
                tree.Printf(Variant(CreateImg(title, kLoadingTitle)));
            }
            break;
        default:
            break;
    }
    shared::ExecuteSQL(std::string("UPDATE ") + kAdsTable +
                       " SET Look=Look+1 WHERE SeqId=" + std::to_string(seq_id));
}

}  // namespace zv::front
