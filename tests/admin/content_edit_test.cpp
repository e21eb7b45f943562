// The content edit window on both engines: the form filled from the row, its save with the rows,
// files and caches after it, and the media picker with its grid, group rule, size fix and pager.
#include <gtest/gtest.h>

#include <regex>

#include "content_site.hpp"
#include "images.hpp"

namespace zv::admin {
namespace {

using testing::Day;
using testing::Hex;
using testing::Part;

// Drives the content edit window and its media picker through requests, then checks the returned
// markup, the table rows, the stored files and the cached front pages. GetContent fetches the
// window or the picker, and SaveModify posts the edit form. Rows are put in by SQL or the Put
// helpers before the request, so each expectation can be traced to a known column value. Control
// cuts a single tag out of a page, while PickedCells and Occurrences reduce a picker fragment to
// its items and counts.
class ContentEditTest : public testing::ContentSite {
protected:
    static bool Has(const std::string& body, std::string_view text) {
        return body.find(text) != std::string::npos;
    }
    // The opening tag of the form control named `name` (of the value, for radio buttons).
    static std::string Control(const std::string& body, const std::string& name,
                               const std::string& value = {}) {
        // The name goes into the pattern as it is, so it must hold no regex characters. The
        // closing quote keeps "Attach" from matching Attach0 or Attach2, and the tag is taken to
        // end at the first >.
        const std::regex tag("<(input|select|textarea)[^>]*name=\"" + name + "\"[^>]*>");
        // Radio buttons share one name, so with a value given the search goes on until a tag
        // carries it: "Attach" with "2" passes over the button for 0. Without a value the first
        // match wins.
        for (std::sregex_iterator it(body.begin(), body.end(), tag), end; it != end; ++it) {
            std::string found = it->str();
            if (value.empty() || Has(found, "value=\"" + value + "\"")) return found;
        }
        return {};
    }
};

TEST_P(ContentEditTest, TheEditWindowShowsTheRowInTheForm) {
    // The mark 255 comes back below as FF, the hexadecimal file name of the picture, and GIF as
    // the lower-case extension. The last two arguments are extra columns and their values as SQL
    // text, each starting with a comma.
    PutMatter(255, 1, "GIF", "图<1>", 0, 0, ",Source,Content", ",'C:\\a.gif','备注'");
    // Three rows for three states of the form: 20 is a link with a library item, 21 is plain text
    // with no attachment, and 22 names item 4096, which is not in the table. Titles and prices
    // hold < and & to show the escaping.
    Sql("INSERT INTO ZAVIO_CONTENT (SeqId,StapleId,Mark,Intime,Category,Title,Content,Length,"
        "Place,Download,Templet,Commend,Hot,IsWML,Price,Matter) VALUES "
        "(20,5,'1_5',1000,1,'a<b&c','http://x/?a=1&b=2',300,1,0,'T1',1,0,1,'5<元',255),"
        "(21,5,'1_5',1000,0,'plain','text',512,2,1,'',0,1,0,'',0),"
        "(22,5,'1_5',1000,0,'lost','text',512,2,1,'',0,0,0,'',4096)");
    const std::string body = GetContent("?Handle=modify&SeqId=20");
    EXPECT_TRUE(Has(body,
                    "jsnx.SeqId = 20;\r\njsnx.Parent = 5;\r\njsnx.Intime = 1000;\r\n"
                    "jsnx.Allow = \"3gp|jar|zip\";"))
        << body;
    EXPECT_TRUE(Has(body, R"(<body class="system2">)"));
    EXPECT_TRUE(Has(body, R"(action="admin_content.asp?Handle=Modify&amp;SeqId=20")"));
    // The form offers no choice of staple; a save leaves that column as it was.
    EXPECT_FALSE(Has(body, "name=\"StapleId\""));
    EXPECT_TRUE(Has(body, "<td width=\"15%\">内容类型</td>"));
    // A link content shows its two link pickers.
    EXPECT_FALSE(Has(Control(body, "LinkParent"), "display:none"));
    EXPECT_FALSE(Has(Control(body, "LinkChild"), "display:none"));
    EXPECT_TRUE(Has(Control(body, "Category"), "chkCategory"));
    EXPECT_TRUE(Has(body, R"(<option value="1" selected="true">HTTP连接</option>)"));
    EXPECT_TRUE(Has(Control(body, "Title"), R"(value="a&lt;b&amp;c")"));
    EXPECT_TRUE(Has(body, "http://x/?a=1&amp;b=2</textarea>"));
    EXPECT_TRUE(Has(Control(body, "Length"), R"(value="300")"));
    EXPECT_TRUE(Has(Control(body, "Price"), R"(value="5&lt;元")"));
    EXPECT_TRUE(Has(body, R"(<option value="1" selected="true">标题之下</option>)"));
    EXPECT_FALSE(Has(Control(body, "Download"), "checked"));
    EXPECT_TRUE(Has(Control(body, "Commend"), "checked"));
    EXPECT_FALSE(Has(Control(body, "Hot"), "checked"));
    EXPECT_TRUE(Has(Control(body, "IsWML"), "checked"));
    // The row stores T1 and the option is t1, so the choice is matched without regard to case.
    EXPECT_TRUE(Has(body, R"(<option value="t1" selected="true">t1</option>)"));
    // The library attachment is chosen and shown read-only, with its item's details.
    EXPECT_TRUE(Has(Control(body, "Attach", "2"), "checked"));
    EXPECT_FALSE(Has(Control(body, "Attach", "0"), "checked"));
    // The chosen attachment kind decides which field is usable: with 2 the upload field is
    // disabled and the number field is open, and with 0, as in row 21, it is the other way round.
    EXPECT_TRUE(Has(Control(body, "Attach0"), "disabled"));
    EXPECT_TRUE(Has(Control(body, "Attach2"), R"(value="255" readonly="true")"));
    EXPECT_FALSE(Has(Control(body, "Attach2"), "disabled"));
    EXPECT_TRUE(Has(body, "ImageBox.show('/images/image/" + Day(0) + "/FF.gif')")) << body;
    EXPECT_TRUE(
        Has(body, "title=\"名称：图&lt;1&gt;\r\n来源：C:\\a.gif\r\n备注：备注\r\n格式：GIF\r\n\""));
    EXPECT_TRUE(Has(body, R"~(value="保存编辑" onclick="Form.submit(this)")~"));
    EXPECT_TRUE(Has(body, R"~(onclick="window.close()")~"));
    EXPECT_TRUE(Has(body, R"(<iframe id="console" name="console")"));

    const std::string plain = GetContent("?Handle=modify&SeqId=21");
    EXPECT_TRUE(Has(Control(plain, "LinkParent"), "display:none"));
    EXPECT_TRUE(Has(Control(plain, "LinkChild"), "display:none"));
    EXPECT_TRUE(Has(Control(plain, "Attach", "0"), "checked"));
    EXPECT_FALSE(Has(Control(plain, "Attach0"), "disabled"));
    EXPECT_TRUE(Has(Control(plain, "Attach2"), "disabled"));
    // A Matter of 0 means no item, and that 0 must not appear in the number field as if it were
    // one.
    EXPECT_FALSE(Has(Control(plain, "Attach2"), "value=\"0\""));
    EXPECT_TRUE(Has(Control(plain, "Download"), "checked"));
    EXPECT_TRUE(Has(Control(plain, "Hot"), "checked"));
    EXPECT_TRUE(Has(plain, R"(<option value="2" selected="true">内容之下</option>)"));
    EXPECT_FALSE(Has(plain, "ID_MATTER_IMG"));

    // An item that is gone shows no details; the field still holds its number.
    const std::string lost = GetContent("?Handle=modify&SeqId=22");
    EXPECT_TRUE(Has(Control(lost, "Attach2"), R"(value="4096" readonly="true")"));
    EXPECT_FALSE(Has(lost, "ID_MATTER_IMG"));
}

TEST_P(ContentEditTest, TheEditWindowRefusesWithoutTheRightOrTheContent) {
    PutContent(20, 5, "1_5");
    struct Case {
        std::string query;
        std::shared_ptr<IPower> power;
        std::string message;
        std::string seq;
    };
    // The right is checked before the content is looked up: abc without the right gives the
    // message about the right, not the one about missing content. An id that is absent, unknown or
    // no number shows as 0 in the script, while a refused but existing id keeps its number.
    const Case cases[] = {
        {"?Handle=modify&SeqId=abc", testing::FullPower(), "找不到您要编辑的内容", "0"},
        {"?Handle=modify&SeqId=99", testing::FullPower(), "找不到您要编辑的内容", "0"},
        {"?Handle=modify", testing::FullPower(), "找不到您要编辑的内容", "0"},
        {"?Handle=modify&SeqId=abc", testing::PowerWithout({"ModifyContent"}),
         "您没有编辑内容的权限", "0"},
        {"?Handle=modify&SeqId=20", testing::PowerWithout({"ModifyContent"}),
         "您没有编辑内容的权限", "20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const std::string body = GetContent(c.query, c.power);
        EXPECT_TRUE(Has(body, c.message));
        EXPECT_TRUE(Has(body, "jsnx.SeqId = " + c.seq + ";"));
        // A refusal leaves out the whole form, yet the page is still closed properly.
        EXPECT_FALSE(Has(body, "frmMain"));
        EXPECT_TRUE(Has(body, "</body>\r\n</html>"));
    }
}

TEST_P(ContentEditTest, SavingAnEditChangesOnlyTheFormsColumnsAndClearsItsPages) {
    // One fixed time for the row, its cached pages and the day folder, so their paths can be
    // worked out again in the checks.
    constexpr int kIntime = 400000000;
    const std::string gif = zv::testing::MakePicture("GIF", 12, 8);
    // This item outlives every case, because the reset in the loop deletes just the marks other
    // than 7.
    PutMatter(7, 1, "gif");
    struct Case {
        std::string name;
        std::string seq_id;
        std::vector<Part> parts;
        std::shared_ptr<IPower> power;
        bool block_folder;    // a file stands where the picture folder must be
        std::string message;  // "" for the success
        std::string matter;   // the row's Matter after a success; "new" for a matter made
    };
    // Builds the posted fields, with the case's attachment parts added at the end. Download, Hot
    // and IsWML are left out on purpose, as a browser sends nothing for an unticked box.
    auto form = [](std::vector<Part> extra, const std::string& title = "新标题",
                   const std::string& category = "0", const std::string& content = "新正文") {
        std::vector<Part> parts = testing::Fields({{"Category", category},
                                                   {"Title", title},
                                                   {"Content", content},
                                                   {"Length", "256"},
                                                   {"Place", "0"},
                                                   {"Templet", "t1"},
                                                   {"Commend", "1"},
                                                   {"Price", "9元"}});
        parts.insert(parts.end(), extra.begin(), extra.end());
        return parts;
    };
    const std::vector<Part> library = {{"Attach", "2", {}}, {"Attach2", "7", {}}};
    // An empty message marks a case that must succeed, and just then is the expected Matter read.
    // In the last case the file alone is 3145728 bytes, as long as the cap itself, so the other
    // fields and the multipart framing carry the request past it.
    const Case cases[] = {
        {"library kept", "30", form(library), testing::FullPower(), false, "", "7"},
        {"no file: the attachment goes, the item stays", "30", form({{"Attach", "0", {}}}),
         testing::FullPower(), false, "", "0"},
        {"upload", "30", form({{"Attach", "0", {}}, {"Attach0", gif, "b.gif"}}),
         testing::FullPower(), false, "", "new"},
        {"link with its address", "30", form(library, "t", "1", "http://a/"), testing::FullPower(),
         false, "", "7"},
        {"without the right", "30", form(library), testing::PowerWithout({"ModifyContent"}), false,
         "您没有编辑内容的权限", ""},
        {"id that is no number", "abc", form(library), testing::FullPower(), false,
         "找不到您要编辑的内容", ""},
        {"missing content", "31", form(library), testing::FullPower(), false,
         "找不到您要编辑的内容", ""},
        {"empty title", "30", form(library, ""), testing::FullPower(), false, "请输入内容标题", ""},
        {"link without address", "30", form(library, "t", "1", ""), testing::FullPower(), false,
         "请将连接地址填在内容文本中", ""},
        {"upload that cannot be written", "30",
         form({{"Attach", "0", {}}, {"Attach0", gif, "b.gif"}}), testing::FullPower(), true,
         "附件保存失败：b.gif", ""},
        // NOLINTNEXTLINE(bugprone-string-constructor): a body just over the edit's cap
        {"body over the cap", "30", form({{"Attach0", std::string(3145728, 'x'), "a.gif"}}),
         testing::FullPower(), false, "超过最大数据请求长度：3145728", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sql("DELETE FROM ZAVIO_CONTENT");
        Sql("DELETE FROM ZAVIO_MATTER WHERE Mark<>7");
        // The starting values differ from the posted ones, so each change shows: Download, Hot and
        // IsWML go from 1 to 0, Commend from 0 to 1 and Length from 512 to 256.
        Sql("INSERT INTO ZAVIO_CONTENT (SeqId,StapleId,StapleTitle,Mark,Intime,Category,Title,"
            "Content,Length,Place,Download,Templet,Commend,Hot,IsWML,Price,Matter,Examine,Hidden) "
            "VALUES (30,5,'s5','1_5'," +
            std::to_string(kIntime) + ",0,'旧','旧文',512,2,1,'',0,1,1,'',7,0,1)");
        // Pictures of an earlier case are removed first, because the upload case compares the full
        // set of media files.
        std::filesystem::remove_all(Root() + "/images");
        // In the blocked case a plain file takes the name images/image, so no folder can be made
        // there and the upload cannot be stored.
        site_.site.dir.Write(c.block_folder ? "images/image" : "images/.keep", "");
        // The cached pages must exist before the save; otherwise finding them gone afterwards
        // would prove nothing.
        CacheFrontPages(30, 5, kIntime);
        const std::string answer = SaveModify(c.seq_id, c.parts, c.power);
        // Reads row 30 even when the request named abc or 31, so those cases also prove that a bad
        // id changes no other content.
        auto column = [&](const char* name) {
            return Value(std::string("SELECT ") + name + " FROM ZAVIO_CONTENT WHERE SeqId=30");
        };
        // What the edit never touches.
        EXPECT_EQ(column("StapleId") + " " + column("StapleTitle") + " " + column("Mark") + " " +
                      column("Intime") + " " + column("Examine") + " " + column("Hidden"),
                  "5 s5 1_5 " + std::to_string(kIntime) + " 0 1");
        // Detaching or replacing the attachment must not delete the library item itself.
        EXPECT_EQ(Count("ZAVIO_MATTER", "Mark=7"), 1);
        // A refused save must leave everything as it was: the old text and attachment, the cached
        // pages, and no new item, not even when the upload failed halfway. The checks for a
        // success are then skipped.
        if (!c.message.empty()) {
            EXPECT_TRUE(Has(answer, c.message)) << answer;
            EXPECT_TRUE(Has(answer, "MSG_WARNING"));
            EXPECT_EQ(column("Title") + " " + column("Content") + " " + column("Matter"),
                      "旧 旧文 7");
            EXPECT_TRUE(ContentCached(30, 5, kIntime));
            EXPECT_TRUE(ListCached(5));
            EXPECT_TRUE(HomeCached());
            EXPECT_EQ(Count("ZAVIO_MATTER"), 1);
            continue;
        }
        EXPECT_TRUE(Has(answer, "内容编辑成功")) << answer;
        EXPECT_TRUE(Has(answer, "prt.Simulator.open(\"content.asp?StapleId=5&ContentId=30&Intime=" +
                                    std::to_string(kIntime) + "\");"));
        EXPECT_TRUE(Has(answer, R"(getElementById("frmMain"))"));
        // The case name decides which text to expect. "link without address" starts the same way
        // but has already left through the failure branch, and "library kept" does not match.
        const bool link = c.name.starts_with("link");
        EXPECT_EQ(column("Title") + " " + column("Content") + " " + column("Category"),
                  link ? "t http://a/ 1" : "新标题 新正文 0");
        // Unticked boxes read 0; the others as posted.
        EXPECT_EQ(column("Length") + " " + column("Place") + " " + column("Download") + " " +
                      column("Templet") + " " + column("Commend") + " " + column("Hot") + " " +
                      column("IsWML") + " " + column("Price"),
                  "256 0 0 t1 1 0 0 9元");
        // An upload makes a second item beside 7. Its mark must be the row's new Matter, and its
        // Intime and mark must give the path of the one stored file: the day names the folder and
        // the hexadecimal mark the file.
        if (c.matter == "new") {
            ASSERT_EQ(Count("ZAVIO_MATTER"), 2);
            const std::string mark = Value("SELECT Mark FROM ZAVIO_MATTER WHERE Mark<>7");
            EXPECT_EQ(column("Matter"), mark);
            const int intime = shared::ToLng(
                platform::Variant(Value("SELECT Intime FROM ZAVIO_MATTER WHERE Mark=" + mark)));
            EXPECT_EQ(MediaFiles(),
                      std::set<std::string>{"images/image/" + Day(intime) + "/" +
                                            Hex(shared::ToLng(platform::Variant(mark))) + ".gif"});
        } else {
            EXPECT_EQ(column("Matter"), c.matter);
            EXPECT_EQ(Count("ZAVIO_MATTER"), 1);
        }
        // All three kinds of front page can show the edited content, so all must be dropped.
        EXPECT_FALSE(ContentCached(30, 5, kIntime));
        EXPECT_FALSE(ListCached(5));
        EXPECT_FALSE(HomeCached());
        // Content 300 of the same staple and day must keep its page. Its name also begins with
        // content_30, so clearing by that bare prefix would take it too.
        EXPECT_TRUE(Exists("cache/staple5/" + Day(kIntime) + "/content_300_1.xml"));
    }
}

// The picker's items: the category and hexadecimal mark of each cell, in the order shown.
std::vector<std::string> PickedCells(const std::string& fragment) {
    // An id starting _matter_2_10D_ gives "2:10D". The pattern accepts upper-case hexadecimal
    // digits, and it is static so that it is built once.
    static const std::regex cell(R"(id="_matter_(\d+)_([0-9A-F]+)_")");
    std::vector<std::string> out;
    for (std::sregex_iterator it(fragment.begin(), fragment.end(), cell), end; it != end; ++it)
        out.push_back((*it)[1].str() + ":" + (*it)[2].str());
    return out;
}

// Counts matches that do not overlap. The piece must hold at least one character, since the search
// moves on by its length.
int Occurrences(const std::string& text, const std::string& piece) {
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos;
         at = text.find(piece, at + piece.size()))
        ++n;
    return n;
}

TEST_P(ContentEditTest, ThePickerShowsTwelveItemsInRowsOfFourWithItsPager) {
    // Thirteen items, one more than a page holds, with marks 101 to 10D in hexadecimal.
    for (int i = 1; i <= 13; ++i) PutMatter(0x100 + i, 2, "mid", "r" + std::to_string(i));
    const std::string first = GetContent("?Handle=matter");
    std::vector<std::string> expected;
    // The highest mark comes first, so page one runs from 2:10D down to 2:102 and leaves 2:101 for
    // page two.
    for (int i = 13; i >= 2; --i) expected.push_back("2:" + Hex(0x100 + i));
    EXPECT_EQ(PickedCells(first), expected);
    EXPECT_EQ(Occurrences(first, R"(<tr class="winT1">)"), 3);
    // Twelve items fill three rows of four exactly, so no filler cell may appear.
    EXPECT_EQ(Occurrences(first, "&nbsp;</td>"), 0);
    EXPECT_TRUE(Has(first, R"(<img src="images/ring.gif" /><br />r13)"));
    // On the first page the links back are plain text. With two pages in all, the next and last
    // links both lead to page 2.
    EXPECT_TRUE(Has(first, "共13条信息 12条/页 1/2页 首  页 上一页 "));
    EXPECT_TRUE(Has(first, R"~(onclick="jsnx.ContentX.doGetMatter(null, 0, '', 2)">下一页</a>)~"));
    EXPECT_TRUE(Has(first, R"~(onclick="jsnx.ContentX.doGetMatter(null, 0, '', 2)">尾  页</a>)~"));
    EXPECT_TRUE(Has(first, R"(name="Insert" class="btn" value="确定插入" disabled="true")"));

    const std::string second = GetContent("?Handle=matter&Page=2");
    EXPECT_EQ(PickedCells(second), std::vector<std::string>{"2:101"});
    // One item in a row of four leaves three filler cells.
    EXPECT_EQ(Occurrences(second, R"(<td width="25%">&nbsp;</td>)"), 3);
    EXPECT_TRUE(Has(second, R"~(onclick="jsnx.ContentX.doGetMatter(null, 0, '', 1)">首  页</a>)~"));
    EXPECT_TRUE(Has(second, R"~(onclick="jsnx.ContentX.doGetMatter(null, 0, '', 1)">上一页</a>)~"));
    // On the last page it is the forward links that turn into plain text.
    EXPECT_TRUE(Has(second, "上一页</a> 下一页 尾  页 跳到 "));
    EXPECT_TRUE(Has(second, R"(id="PageX" class="txt" style="width:30px" value="2")"));

    // An empty page: the head and the pager only.
    const std::string none = GetContent("?Handle=matter&Category=3");
    EXPECT_TRUE(PickedCells(none).empty());
    EXPECT_EQ(Occurrences(none, "<tr"), 2);
    EXPECT_TRUE(Has(none, "共0条信息"));
    EXPECT_TRUE(Has(none, R"(<option value="3" selected="true">视频素材</option>)"));
}

TEST_P(ContentEditTest, ThePickerFiltersByCategoryKeywordAndGroup) {
    // The administrator's group is read from the table, so own + 1 is certain to be a different
    // group whatever the set-up gives him.
    const int own = shared::ToLng(
        platform::Variant(Value("SELECT GroupId FROM ZAVIO_ADMIN WHERE Name='admin'")));
    // The quotes are doubled because these arguments end up inside SQL text; the stored name is
    // O'Neil. The next item has the name in its Content column instead, so one keyword search
    // covers both columns.
    PutMatter(0x201, 2, "mid", "O''Neil", own);
    PutMatter(0x202, 4, "jar", "game", own + 1, 0, ",Content", ",'by O''Neil'");
    PutMatter(0x203, 2, "mid", "中文 歌", own + 1);
    PutMatter(0x204, 3, "3gp", "clip", own);
    struct Case {
        std::string query;
        bool restricted;  // status 0 under the group rule
        std::vector<std::string> cells;
    };
    // Items 203 and 202 belong to the other group, so the restricted list keeps just 204 and 201.
    // Category 4 holds nothing but 202 and is therefore empty for a restricted administrator.
    const Case cases[] = {
        {"", false, {"3:204", "2:203", "4:202", "2:201"}},
        {"&Category=2", false, {"2:203", "2:201"}},
        {"&Category=5", false, {}},
        {"&Keyword=O%27Neil", false, {"4:202", "2:201"}},
        // The picker's own search button sends the keyword as escape() writes it.
        {"&Keyword=%u4E2D%u6587%20%u6B4C", false, {"2:203"}},
        {"", true, {"3:204", "2:201"}},
        {"&Category=4", true, {}},
    };
    std::string config = testing::kStapleConfig;
    // The setting is on for every case, which shows that the group rule holds back status 0 and
    // not the full administrator.
    config.insert(config.find("</config>"), "<MatterGroup>1</MatterGroup>");
    UseConfig(config);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + (c.restricted ? " restricted" : ""));
        // PowerWithout with an empty list refuses no right, so the status alone separates the two
        // kinds of administrator.
        EXPECT_EQ(PickedCells(GetContent(
                      "?Handle=matter" + c.query,
                      c.restricted ? testing::PowerWithout({}, 0) : testing::FullPower())),
                  c.cells);
    }
    // The keyword goes back into the box as typed and into the calls URL-encoded.
    const std::string body = GetContent("?Handle=matter&Category=2&Keyword=%u4E2D%u6587%20%u6B4C");
    EXPECT_TRUE(Has(body, R"(name="Keyword" class="txt" value="中文 歌")"));
    // Each control changes one thing and keeps the rest: the category list keeps the keyword, the
    // search keeps category 2, and both go back to page 1. The page jump keeps category and
    // keyword.
    EXPECT_TRUE(Has(body, "doGetMatter(null, this.value, '%E4%B8%AD%E6%96%87+%E6%AD%8C', 1)"));
    EXPECT_TRUE(Has(body, "doGetMatter(null, 2, escape(this.form.Keyword.value), 1)"));
    EXPECT_TRUE(Has(body,
                    "doGetMatter(null, 2, '%E4%B8%AD%E6%96%87+%E6%AD%8C', "
                    "document.getElementById('PageX').value)"));
    // One keyword needs two encodings. In the value attribute the double quote and < become
    // entities, while inside the script call the text is URL-encoded, so its %27 cannot end the
    // quoted argument.
    const std::string quoted = GetContent("?Handle=matter&Keyword=a%27%22%3Cb");
    EXPECT_TRUE(Has(quoted, R"(value="a'&quot;&lt;b")"));
    EXPECT_FALSE(Has(quoted, "a'\"<b"));
    EXPECT_TRUE(Has(quoted, "doGetMatter(null, 0, 'a%27%22%3Cb', document.getElementById"));
}

TEST_P(ContentEditTest, ThePickerFitsLargePicturesFirstAndShowsThemAtMost150Wide) {
    std::string config = testing::kStapleConfig;
    // Sets the box to 200 by 200. The 400 by 200 picture is scaled by one half to 200 by 100, and
    // the one of 120 by 90 already fits.
    config.insert(config.find("</config>"),
                  "<KeepWidth>200</KeepWidth><KeepHeight>200</KeepHeight>");
    UseConfig(config);
    const std::string day = "images/image/" + Day(0) + "/";
    // Larger than the box: fitted to 200 x 100; within the box and narrow: kept.
    PutMatter(0x301, 1, "gif", "wide", 0, 0, ",Width,Height", ",400,200");
    site_.site.dir.Write(day + "301.gif", zv::testing::MakePicture("GIF", 400, 200));
    PutMatter(0x302, 1, "png", "small", 0, 0, ",Width,Height", ",120,90");
    site_.site.dir.Write(day + "302.png", zv::testing::MakePicture("PNG", 120, 90));
    const std::string body = GetContent("?Handle=matter&Category=1");
    // The display limit is separate from the fitting: the fitted picture is still 200 wide, so it
    // gets width 150, while the one of 120 gets no width at all.
    EXPECT_TRUE(Has(body, "*.gif<br /><img src=\"/" + day + "301.gif\" width=\"150\" />")) << body;
    EXPECT_TRUE(Has(body, "*.png<br /><img src=\"/" + day + "302.png\" />"));
    // Marks 769 and 770 are 301 and 302 in hexadecimal, the names of the two files.
    EXPECT_EQ(Value("SELECT Width FROM ZAVIO_MATTER WHERE Mark=769") + "x" +
                  Value("SELECT Height FROM ZAVIO_MATTER WHERE Mark=769"),
              "200x100");
    // Reads the file itself, since a changed row alone would not show that the picture was
    // resized.
    const zv::testing::PictureInfo fitted =
        zv::testing::InspectPicture(Root() + "/" + day + "301.gif");
    EXPECT_EQ(std::to_string(fitted.width) + "x" + std::to_string(fitted.height), "200x100");
    EXPECT_EQ(Value("SELECT Width FROM ZAVIO_MATTER WHERE Mark=770"), "120");
}

// Runs every test above once for each engine in AllEngines(), with the engine's name in the test's
// name. Without this line the TEST_P cases would have no parameters to run with.
INSTANTIATE_TEST_SUITE_P(Engines, ContentEditTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin
