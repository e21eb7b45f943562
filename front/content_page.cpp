// ICore: the content page (title, body page by page with its pager and form, order line,
// neighbours, publisher) and the bookmark and back links that every front page can carry.
#include <string>

#include "body_markup.hpp"
#include "module_state.hpp"
#include "pager.hpp"
#include "zv/front/core.hpp"
#include "zv/front/member_text.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Variant;

// Loads nothing itself: the content row must already be in content_. A row passes only with a
// non-zero SeqId, Hidden other than 1 and Examine equal to 1. The pointer test stands first
// because the column reads dereference content_.
bool ICore::ContentLoaded() const {
    return content_ && Long(*content_, "SeqId") != 0 && Long(*content_, "Hidden") != 1 &&
           Long(*content_, "Examine") == 1;
}

// Both arguments are ignored. Place decides where an attachment goes: 0 prints it before the
// title, 1 after it, and 2 is left to ExportContent, which prints it below the last page of the
// body.
void ICore::ExportContentTitle(std::string_view /*style*/, std::string_view /*color*/) {
    if (!ContentLoaded()) return;
    const int32_t place = Long(*content_, "Place");
    const bool attached = Long(*content_, "Matter") != 0;
    if (place == 0 && attached) ExportContentMatter();
    Tree().Println(Variant(ShownColumn(*content_, "Title")));
    Tree().SetAlign("left");
    if (place == 1 && attached) ExportContentMatter();
}

// Cuts the body to the requested page, prints it, then adds the pager, the jump form, the order
// line and the two neighbour links. CheckStaple has to succeed first, since staple_ is
// dereferenced from here on, also inside the methods called at the end.
void ICore::ExportContent() {
    if (!CheckStaple() || !ContentLoaded()) return;
    const std::string body = Text(*content_, "Content");
    const int32_t length = Long(*content_, "Length");
    // Counted in code points, not bytes, to be comparable with Length: three Chinese characters
    // take nine bytes in UTF-8 but count as 3.
    const auto count = static_cast<int64_t>(platform::CodePointCount(body));
    int64_t pages = 1;
    std::string text = body;
    // A length of 0 or less cuts nothing: the whole body is one page.
    if (length > 0 && length < count) {
        // The lower bound is applied before the cut, which takes the page number as input; the
        // upper bound can only follow it, once the number of pages is known.
        if (page_id_ < 1) page_id_ = 1;
        BodyPage cut = CutBodyPage(body, length, Long(*content_, "IsWML") == 1, page_id_);
        pages = cut.count;
        // A page past the end becomes the last one: PageId 9 on a body of 3 pages ends as 3. The
        // cast loses nothing, because pages is below an int16_t value here.
        if (pages < page_id_) page_id_ = static_cast<int16_t>(pages);
        text = std::move(cut.text);
    } else {
        // An uncut body is page 1 of 1 whatever PageId was asked for. This also makes page_id_
        // equal pages, which the test for the attachment below relies on.
        page_id_ = 1;
    }
    // Cut first: pages count the characters the member typed.
    if (Long(*content_, "UserId") != 0) text = Shown(text);
    RenderContentBody(text);
    // A body of several pages carries this attachment once, on its last page.
    if (Long(*content_, "Place") == 2 && Long(*content_, "Matter") != 0 && page_id_ == pages)
        ExportContentMatter();

    markup::IXML& tree = Tree();
    const std::string staple_id = std::to_string(Long(*staple_, "SeqId"));
    const std::string content_id = std::to_string(Long(*content_, "SeqId"));
    const std::string intime = std::to_string(Long(*content_, "Intime"));
    // Ends in an open "PageId=", so that the pager's callback only has to append a number.
    const std::string address = "content.asp?StapleId=" + staple_id +
                                "&PageNo=" + std::to_string(page_no_) + "&ContentId=" + content_id +
                                "&Intime=" + intime + "&PageId=";
    ExportPager(tree, page_id_, pages, [&](int64_t number, std::string_view title) {
        return CreateA(address + std::to_string(number), title, Variant());
    });
    // Bodies of one or two pages get the pager without a form.
    if (pages > 2) {
        tree.SetForm("content.asp", "get", "", true);
        // Submitting a GET form replaces the query string of its action, so each parameter the
        // next page needs must be a field of its own. This call adds MEMID and CoopId; the hidden
        // fields below repeat what the pager links carry.
        setQuery();
        tree.SetInput("StapleId", "hidden", staple_id, "", "", false);
        tree.SetInput("PageNo", "hidden", std::to_string(page_no_), "", "", false);
        tree.SetInput("ContentId", "hidden", content_id, "", "", false);
        tree.SetInput("Intime", "hidden", intime, "", "", false);
        // The field starts empty and the position goes into the text beside it: page 2 of 5 reads
        // "2/5页>>跳到". "*N" is the WML input mask for any number of digits.
        tree.SetInput("PageId", "text", "",
                      std::to_string(page_id_) + "/" + std::to_string(pages) + "页>>跳到", "页",
                      false, 5, 5, "*N");
        tree.SetInput("", "submit", "GO", "", "", true);
    }
    ExportContentTrade();
    ExportNextContent();
    ExportPrevContent();
}

// Tests neither row for null, so it may run only after staple_ and content_ are loaded, as
// ExportContent ensures. A section with Trade 0 prints nothing, and an empty price is shown as
// "价格面议".
void ICore::ExportContentTrade() {
    if (Long(*staple_, "Trade") == 0) return;
    const std::string price = Text(*content_, "Price");
    markup::IXML& tree = Tree();
    tree.Println(Variant("产品价格：" + (price.empty() ? std::string("价格面议") : price)));
    tree.Println(Variant(CreateA("trade.asp?StapleId=" + std::to_string(Long(*staple_, "SeqId")) +
                                     "&PageNo=" + std::to_string(page_no_) +
                                     "&ContentId=" + std::to_string(Long(*content_, "SeqId")),
                                 "订购产品", Variant())));
}

void ICore::ExportNextContent() { ExportNeighbour(true); }

void ICore::ExportPrevContent() { ExportNeighbour(false); }

// Gives the path to put before a link. A section row with IsMISC 1 carries it itself; otherwise it
// comes from the entry found by the section's mark. With no entry the result is empty and the link
// stays relative.
std::string ICore::PaidPrefixOfStaple() const {
    if (Long(*staple_, "IsMISC") == 1) return Text(*staple_, "MISC_Visit");
    MiscRow misc(8);
    if (FindMiscByMark(Text(*staple_, "Mark"), misc)) return shared::ToStr(misc[3]);
    return {};
}

// Finds the neighbour by filtering to one side of the current row and taking the first row in the
// order that starts nearest to it. With SeqIds 5, 7 and 9 and 7 on show, next under sort 1 (newest
// first) is 5; under the default ascending sort it is 9.
void ICore::ExportNeighbour(bool next) {
    const int32_t sort = Long(*staple_, "ContentSort");
    const std::string seq_id = std::to_string(Long(*content_, "SeqId"));
    const std::string hit = std::to_string(Long(*content_, "Hit"));
    std::string condition;
    std::string order;
    if (sort == 1) {
        condition = next ? " AND SeqId<" + seq_id : " AND SeqId>" + seq_id;
        order = next ? "SeqId DESC" : "SeqId ASC";
    } else if (sort == 2) {
        condition = next ? " AND Hit<" + hit : " AND Hit>" + hit;
        // Ties in the list's own order (hits, then newest first), on either engine.
        order = next ? "Hit DESC,SeqId DESC" : "Hit ASC,SeqId ASC";
    } else {
        condition = next ? " AND SeqId>" + seq_id : " AND SeqId<" + seq_id;
        order = next ? "SeqId ASC" : "SeqId DESC";
    }
    // Rows are chosen by the section in mapping_, while the link below keeps the id of staple_.
    // UserId is selected because ShownColumn needs it to recognise a member's title.
    const std::string sql = shared::BuildSelect(
        1, "SeqId,Title,Intime,UserId", "ZAVIO_CONTENT",
        "StapleId=" + std::to_string(Long(*mapping_, "SeqId")) + condition, "", order);
    platform::db::RecordsetPtr rs =
        Kernel().Execute(sql, nullptr, platform::db::kOptionUnspecified);
    // At either end of the list no row comes back and no link is printed.
    if (!rs->Eof()) {
        const std::string address = PaidPrefixOfStaple() + "content.asp?StapleId=" +
                                    std::to_string(Long(*staple_, "SeqId")) +
                                    "&ContentId=" + shared::ToStr(rs->Field("SeqId")) +
                                    "&Intime=" + shared::ToStr(rs->Field("Intime"));
        // Values read straight from the recordset keep the database's escape tokens; a typed
        // row gives the title back as it was written.
        const std::shared_ptr<runtime::ITable> row = Kernel().Table("ZAVIO_CONTENT");
        row->SetSource(*rs);
        Tree().Println(Variant(
            CreateA(address, (next ? ">>" : "<<") + ShownColumn(*row, "Title"), Variant())));
    }
    rs->Close();
}

// Unlike the order line, this runs its own checks, so it can be called alone. Content with UserId
// 0 has no member to name and prints nothing, not even the date.
void ICore::ExportContentOwner() {
    if (!CheckStaple() || !CheckMapping() || !CheckContent()) return;
    const int32_t user_id = Long(*content_, "UserId");
    if (user_id == 0) return;
    markup::IXML& tree = Tree();
    tree.Printf(Variant("发 布 人："));
    tree.Println(Variant(CreateA("msgbox.asp?Handle=Send&UserId=" + std::to_string(user_id),
                                 ShownColumn(*content_, "UserName"), Variant())));
    tree.Printf(
        Variant("发布时间：" + shared::FormatDate(shared::StampToDate(Long(*content_, "Intime")),
                                                  "YYYY-MM-DD HH24:MI:SS")));
}

// Prints only when the setting IsMarker is "1" and partner_root_ is not above 0.
void ICore::ExportMarkerEntry(std::string_view prefix) {
    if (shared::ToStr(Kernel().Config("IsMarker")) != "1" || partner_root_ > 0) return;
    // referer_ holds this page's own address with its query, unless SetQuery replaced it. Encoding
    // keeps its "&" from ending the URL parameter early.
    Tree().Printf(
        Variant(CreateA("marker.asp?Handle=Add&URL=" + shared::Srv().URLEncode(referer_),
                        "加入书签", prefix == "1" ? Variant("marker.gif") : Variant(""))));
}

// With content on show the link leads to the content's own section; without it, to the section
// above. Both cases try the entry for the section id first, then the one found by mark, and fall
// back to a plain staple.asp link.
void ICore::ExportBackStaple(std::string_view prefix, std::string_view title) {
    if (!CheckStaple()) return;
    const int32_t staple_id = Long(*staple_, "SeqId");
    const std::string mark = Text(*staple_, "Mark");
    MiscRow misc(8);
    if (ContentLoaded()) {
        const std::string text = platform::Replace(title, "$(StapleName)", Text(*staple_, "Title"));
        if (FindMiscBySeqId(staple_id, misc)) {
            ExportMiscHome(text, staple_id);
            return;
        }
        const std::size_t last = mark.rfind('_');
        const std::string above =
            last == std::string::npos ? std::string() : mark.substr(0, last + 1);
        if (FindMiscByMark(above, misc)) {
            ExportMiscStaple(text, staple_id, above);
            Tree().Println(Variant(""));
            // Here the name placeholder is handed on unfilled, unlike in text, because this second
            // link is for the section in misc[0], not for staple_.
            ExportMiscHome("返回$(StapleName)", shared::ToLng(misc[0]));
            return;
        }
        Tree().Printf(Variant(CreateA("staple.asp?StapleId=" + std::to_string(staple_id), text,
                                      prefix == "1" ? Variant("staple.gif") : Variant(""))));
        return;
    }

    const int32_t follow = Long(*staple_, "Follow");
    const std::size_t last = mark.rfind('_');
    // Needs at least two underscores in the mark. With one, as in "3_7", the section above is
    // already the first part, which is where ExportBackTheme leads.
    if (follow == 0 || last == std::string::npos || mark.find('_') == last) return;
    // Takes the part between the last two underscores: "3_7_12" has them at 1 and 4, so parent is
    // "7". The check above guarantees that the second search finds one.
    const std::size_t before = mark.rfind('_', last - 1);
    const std::string parent = mark.substr(before + 1, last - before - 1);
    std::string text(title);
    // The parent's row is fetched only when the title really asks for its name.
    if (text.find("$(StapleName)") != std::string::npos) {
        text = platform::Replace(text, "$(StapleName)",
                                 Text(*shared::GetStaple(Variant(parent), 0, 0), "Title"));
    }
    if (FindMiscBySeqId(follow, misc)) {
        ExportMiscHome(text, follow);
        return;
    }
    const std::string above = mark.substr(0, last);
    if (FindMiscByMark(above, misc)) {
        ExportMiscStaple(text, follow, above);
        Tree().Println(Variant(""));
        ExportMiscHome("返回$(StapleName)", shared::ToLng(misc[0]));
        return;
    }
    // Leaves a placeholder in the tree instead of a finished link; Terminate fills the
    // placeholders just before the page is exported.
    Tree().Printf(Variant(MakeBackLinkPlaceholder(
        "BackStaple", prefix, FormatURL("staple.asp?StapleId=" + parent), getVariables(text))));
}

void ICore::ExportBackTheme(std::string_view prefix, std::string_view title) {
    if (!CheckStaple() || Long(*staple_, "Follow") == 0) return;
    const std::string mark = Text(*staple_, "Mark");
    // The first part of the mark is the top section: "3_7_12" gives "3". Without an underscore
    // find returns npos and the whole mark is taken.
    const std::string theme = mark.substr(0, mark.find('_'));
    std::string text(title);
    if (text.find("$(ThemeName)") != std::string::npos) {
        text = platform::Replace(text, "$(ThemeName)",
                                 Text(*shared::GetStaple(Variant(theme), 0, 0), "Title"));
    }
    Tree().Printf(Variant(MakeBackLinkPlaceholder(
        "BackTheme", prefix, FormatURL("staple.asp?StapleId=" + theme), getVariables(text))));
}

// Needs no section or content, so it works on any page once the kernel and the tree exist.
void ICore::ExportBackHome(std::string_view prefix, std::string_view title) {
    const std::string text =
        platform::Replace(title, "$(SiteName)", shared::ToStr(Kernel().Config("SiteName")));
    Tree().Printf(Variant(
        MakeBackLinkPlaceholder("BackHome", prefix, FormatURL("index.asp"), getVariables(text))));
}

}  // namespace zv::front
