// The media library on both engines: the list with its filters, order, group rule and rows (the
// stored size fixed on the way), and each action on existing items with the rows, files and
// stored front pages after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "images.hpp"
#include "staple_site.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/shared/image.hpp"

namespace zv::admin {
namespace {

// Tests the media library's admin page in-process: they seed rows by SQL, write small files under
// images/ and cache/, send requests through the page object and read back the reply, rows and
// files. An item's Mark ties these together. ZAVIO_MATTER.Mark and ZAVIO_CONTENT.Matter hold it as
// a number, while file names and content tags spell it in hexadecimal, so 257 is 101.gif and
// id=101. The first fixture supplies requests and row helpers; the second adds a fixed stock that
// Stock() must rebuild before each case. The settings below allow neither jad nor wav, which
// several cases rest on.
constexpr const char* kMatterConfig =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><config>"
    "<AllowImage>gif|jpg|png</AllowImage><AllowRing>mid</AllowRing><AllowVideo>3gp</AllowVideo>"
    "<AllowSoft>jar|zip</AllowSoft><KeepWidth>400</KeepWidth><KeepHeight>400</KeepHeight>"
    "<MatterGroup>1</MatterGroup><StapleGroup>0</StapleGroup></config>";

// The day folder of Intime 0 (1970-01-01 08:00:00).
constexpr const char* kDay = "19700101";

// The list's rows: the ids of its checkboxes in the order shown.
std::vector<int> ListedIds(const std::string& fragment) {
    // Static, so the pattern is compiled once for all calls. It needs name directly before value
    // in the checkbox markup; other inputs on the page do not match.
    static const std::regex box("name=\"SeqId\" value=\"(\\d+)\"");
    std::vector<int> ids;
    for (std::sregex_iterator it(fragment.begin(), fragment.end(), box), end; it != end; ++it)
        ids.push_back(std::stoi((*it)[1]));
    return ids;
}

// Each test runs once per database engine. The request helpers return the reply body, and the row
// helper stores Intime 0 so that an item's files belong in the kDay folder.
class MatterLibraryTest : public testing::StapleSite {
protected:
    void SetUp() override {
        StapleSite::SetUp();
        // A skip raised in the base SetUp only leaves that function, so this one must stop by
        // itself before it touches a site that may not be set up.
        if (IsSkipped()) return;
        UseConfig(kMatterConfig);
        // Read after the base has set up the site, and needed by PutMatter, which places every row
        // in this group or the next one.
        group_ = Value("SELECT GroupId FROM ZAVIO_ADMIN WHERE Name='admin'");
        // Sections 1 and 5 to 7 as the cases use them: 5 takes generated contents, while 7, stored
        // with Category 1, is the link section that must refuse them.
        Put(1, 0, "1");
        Put(5, 1, "1_5");
        Put(7, 1, "1_7", "", ",Category", ",1");
    }

    std::string Send(const std::string& method, const std::string& target, const std::string& body,
                     const std::string& content_type,
                     std::shared_ptr<IPower> power = testing::FullPower()) {
        // The page lives only for this call, so nothing from one request is kept in memory for the
        // next; what carries over is in the database and on disk.
        auto page = std::make_unique<Page>();
        zv::testing::RequestBuilder b(target);
        b.Method(method).Header("Host", "wap.example");
        // A POST gets a body even when it is empty, so that it still carries its content type; a
        // GET without a body gets neither.
        if (!body.empty() || method == "POST") b.Body(body, content_type);
        page->context = site_.site.Context(b.Build(), "/admin_matter.asp");
        page->kernel =
            page->context->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        auto console = page->context->Server()->CreateObjectAs<IConsole>("ZVAdmin.IMatter");
        // Kernel, administrator and rights are all handed over before main() runs the request. The
        // administrator's row is read through the same kernel, so the kernel has to exist first.
        console->SetKernel(page->kernel);
        console->SetAdmin(AdminRow(*page->kernel));
        console->SetPower(std::move(power));
        console->main();
        return page->Body();
    }
    std::string Post(const std::string& handle, const std::string& fields,
                     std::shared_ptr<IPower> power = testing::FullPower()) {
        // The fields go out exactly as given, so callers percent-encode them, as in Title=%20 for
        // a single space.
        return Send("POST", "/admin_matter.asp?Handle=" + handle, fields,
                    "application/x-www-form-urlencoded", std::move(power));
    }
    std::string List(const std::string& query,
                     std::shared_ptr<IPower> power = testing::FullPower()) {
        // The query is appended straight after Handle=list, so it is either empty or starts with
        // an ampersand.
        return Send("GET", "/admin_matter.asp?Handle=list" + query, {}, {}, std::move(power));
    }
    std::string Modify(int id, const std::vector<testing::Part>& parts,
                       std::shared_ptr<IPower> power = testing::FullPower()) {
        // The boundary named in the header must be the one testing::Multipart writes between the
        // parts, or the body cannot be split.
        return Send("POST", "/admin_matter.asp?Handle=modify&SeqId=" + std::to_string(id),
                    testing::Multipart(parts),
                    std::string("multipart/form-data; boundary=") + testing::kBoundary,
                    std::move(power));
    }
    // A library row; the other group's when foreign.
    void PutMatter(int id, int category, const std::string& ext, int mark,
                   const std::string& more_columns = {}, const std::string& more_values = {},
                   bool foreign = false) {
        // A caller that sets its own Title must not get the default one too, as the column would
        // then be named twice in the INSERT.
        const bool titled = more_columns.find(",Title") != std::string::npos;
        // Title comes right after GroupId in both lists and the extra columns follow, so
        // more_columns and more_values must match in order and each start with a comma. For
        // example (3, 4, "jar", 0x303, ",Preview", ",'png'") ends in VALUES
        // (3,4,'jar',771,0,<group>,'m3','png'). For a foreign row the database itself works out
        // group_ plus 1.
        Sql("INSERT INTO ZAVIO_MATTER (SeqId,Category,Ext,Mark,Intime,GroupId" +
            std::string(titled ? "" : ",Title") + more_columns + ") VALUES (" + std::to_string(id) +
            "," + std::to_string(category) + ",'" + ext + "'," + std::to_string(mark) + ",0," +
            (foreign ? group_ + "+1" : group_) + (titled ? "" : ",'m" + std::to_string(id) + "'") +
            more_values + ")");
    }
    std::set<std::string> MediaFiles() {
        std::set<std::string> out;
        // The iterator throws if images/ does not exist, which is why Stock() writes images/.keep
        // again after emptying the tree; that file is left out of the result.
        for (const auto& e : std::filesystem::recursive_directory_iterator(Root() + "/images"))
            if (e.is_regular_file() && e.path().filename() != ".keep")
                out.insert(
                    std::filesystem::relative(e.path(), Root() + "/images").generic_string());
        // Paths are relative to images/ and use forward slashes on every platform, so they compare
        // directly with the names File() builds.
        return out;
    }
    void Write(const std::string& file, const std::string& data = "x") {
        site_.site.dir.Write("images/" + file, data);
    }
    // Takes a path from the site root, such as cache/index.xml, unlike Write, which adds images/
    // itself.
    bool Stored(const std::string& file) { return platform::fs::Exists(Root() + "/" + file); }

    // The administrator's group id, kept as text because it is only pasted into SQL.
    std::string group_;
};

TEST_P(MatterLibraryTest, ListFiltersOrdersAndHoldsRestrictedAdministratorsToTheirGroup) {
    // id, category, ext, hidden, hits, downloads; 4 and 5 belong to another group.
    PutMatter(1, 1, "png", 0x11, ",Hidden,Hit,Download,Title", ",0,3,9,'O''Neil pic'");
    PutMatter(2, 2, "mid", 0x12, ",Hidden,Hit,Download", ",1,7,1");
    PutMatter(3, 3, "3gp", 0x13, ",Hidden,Hit,Download,Content", ",0,5,5,'has O''Neil'");
    PutMatter(4, 4, "jar", 0x14, ",Hidden,Hit,Download", ",0,1,7", true);
    PutMatter(5, 1, "gif", 0x15, ",Hidden,Hit,Download", ",1,9,3", true);
    struct Case {
        std::string query;
        bool restricted;  // an administrator outside the super group
        std::vector<int> ids;
    };
    // Hits are 3, 7, 5, 1, 9 for items 1 to 5, so descending gives 5, 2, 3, 1, 4; downloads 9, 1,
    // 5, 7, 3 ascending give 2, 5, 3, 4, 1. SortType=1 means descending. Category 0 and 100 both
    // mean no filter, as does Stat=100. The keyword finds item 1 by its title and item 3 by its
    // Content. The title order needs a case-sensitive comparison: "O'Neil pic" sorts below "m2" by
    // byte value, but would come first in descending order if case were ignored.
    const Case cases[] = {
        {"", false, {1, 3, 4}},  // without a status only the items shown
        {"&Stat=abc", false, {1, 3, 4}},
        {"&Stat=100", false, {1, 2, 3, 4, 5}},
        {"&Stat=1", false, {2, 5}},
        {"&Stat=100&Category=1", false, {1, 5}},
        {"&Stat=100&Category=0", false, {1, 2, 3, 4, 5}},
        {"&Stat=100&Category=100", false, {1, 2, 3, 4, 5}},
        {"&Stat=100&Keyword=O%27Neil", false, {1, 3}},
        {"&Stat=100&Keyword=%E6%97%A0", false, {}},
        {"&Stat=100&Sort=Hit&SortType=1", false, {5, 2, 3, 1, 4}},
        {"&Stat=100&Sort=Download", false, {2, 5, 3, 4, 1}},
        {"&Stat=100&Sort=Title&SortType=1", false, {5, 4, 3, 2, 1}},
        {"&Stat=100", true, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + (c.restricted ? " restricted" : ""));
        // PowerWithout({}, 0) takes away no single right, only the reach into other groups, so the
        // restricted case loses items 4 and 5 and nothing else.
        const std::string fragment =
            List(c.query, c.restricted ? testing::PowerWithout({}, 0) : testing::FullPower());
        EXPECT_EQ(ListedIds(fragment), c.ids);
        // Compares two truths, so the notice for an empty list must appear when no item matches
        // and be absent otherwise. The total below is the reverse, and the keyword box is there in
        // both cases.
        EXPECT_EQ(fragment.find("尚无任何素材") != std::string::npos, c.ids.empty());
        EXPECT_NE(fragment.find("id=\"_keyword_\""), std::string::npos);
        EXPECT_EQ(fragment.find("条信息") != std::string::npos, !c.ids.empty());
    }
}

TEST_P(MatterLibraryTest, ListRowsShowPicturesSizesMembersAndEncodedTexts) {
    // Swaps the 14 characters of "<KeepWidth>400" and leaves the closing tag, so the box becomes
    // 300 wide and stays 400 high.
    UseConfig(
        std::string(kMatterConfig)
            .replace(std::string(kMatterConfig).find("<KeepWidth>400"), 14, "<KeepWidth>300"));
    const std::string dir = std::string("image/") + kDay + "/";
    // The file name is the mark in hexadecimal, so mark 0x21 belongs to 21.png. These pixel sizes
    // match the stored Width and Height, so there is nothing to correct.
    Write(dir + "21.png", zv::testing::MakePicture("PNG", 280, 210));
    PutMatter(1, 1, "png", 0x21, ",Width,Height", ",280,210");
    Write(dir + "22.gif", zv::testing::MakePicture("GIF", 120, 90));
    PutMatter(2, 1, "gif", 0x22, ",Width,Height", ",120,90");
    // Stored larger than the box, as before the box was made smaller: fitted now.
    Write(dir + "23.png", zv::testing::MakePicture("PNG", 500, 250));
    PutMatter(3, 1, "png", 0x23, ",Width,Height", ",500,250");
    // Never measured.
    Write(dir + "24.png", zv::testing::MakePicture("PNG", 200, 100));
    PutMatter(4, 1, "png", 0x24);
    // 1536 bytes are 1.5 times 1024, which the row has to show as 1.50 KB.
    Write(std::string("ring/") + kDay + "/25.mid", std::string(1536, 'm'));
    PutMatter(5, 2, "mid", 0x25, ",UserId,UserName,Title,Source,Content",
              ",12345,'<Tom>','a<b&c','s&','r<'");
    // Building the list is what resizes item 3 and measures item 4, so this must run before the
    // checks on the rows and files below.
    const std::string fragment = List("");
    // Cuts out one table row by going from the item's checkbox back to the nearest <tr and on to
    // the next </tr>, so that a check cannot be met by a neighbouring row. The closing quote in
    // the search keeps id 2 from matching 21.
    auto row = [&](int id) {
        const std::size_t at = fragment.find(R"(name="SeqId" value=")" + std::to_string(id) + "\"");
        EXPECT_NE(at, std::string::npos) << id;
        const std::size_t start = fragment.rfind("<tr", at);
        return fragment.substr(start, fragment.find("</tr>", at) - start);
    };
    // A picture 280 wide is shown at 150, while the one 120 wide below gets no width of that kind
    // and so is not enlarged.
    EXPECT_NE(row(1).find(R"(align="absBottom" width="150" />)"), std::string::npos);
    EXPECT_EQ(row(2).find("width=\"150\""), std::string::npos);
    EXPECT_NE(row(2).find(">120x90<"), std::string::npos);
    // 500x250 in a box of 300x400 is limited by the width: 300/500 is 0.6, and 250 times 0.6 is
    // 150.
    EXPECT_NE(row(3).find(">300x150<"), std::string::npos);
    EXPECT_EQ(Value("SELECT Width FROM ZAVIO_MATTER WHERE SeqId=3") + "x" +
                  Value("SELECT Height FROM ZAVIO_MATTER WHERE SeqId=3"),
              "300x150");
    // The picture on disk has to shrink as well, not only the numbers in its row.
    const shared::ImageSize fitted = shared::GetImageSize(Root() + "/images/" + dir + "23.png");
    EXPECT_EQ(fitted.width, 300);
    EXPECT_EQ(fitted.height, 150);
    // Item 4 was stored without a size. 200x100 fits the box, so the size is filled in from the
    // file as it is.
    EXPECT_EQ(Value("SELECT Width FROM ZAVIO_MATTER WHERE SeqId=4") + "x" +
                  Value("SELECT Height FROM ZAVIO_MATTER WHERE SeqId=4"),
              "200x100");
    const std::string ring = row(5);
    // The raw string uses ~ in its delimiter because the text contains )" after 12345, which would
    // end a plain R"( literal early.
    EXPECT_NE(ring.find(R"~(onclick="getUserDetail(12345)">&lt;Tom&gt;</a>)~"), std::string::npos);
    // Title, source and remark must each be encoded inside the attribute, or a quote or bracket in
    // stored text could break the markup. The date is Intime 0.
    EXPECT_NE(
        ring.find(
            "title=\"名称：a&lt;b&amp;c\r\n来自：s&amp;\r\n备注：r&lt;\r\n时间：1970-01-01\r\n\""),
        std::string::npos);
    EXPECT_NE(ring.find("target=\"_blank\">a&lt;b&amp;c</a>"), std::string::npos);
    EXPECT_NE(ring.find(">1.50 KB<"), std::string::npos);
    EXPECT_NE(ring.find(R"(<option value="2">隐藏</option>)"), std::string::npos);
    // Item 1 has no UserId or UserName; its row still carries a cell, filled with a blank.
    EXPECT_NE(row(1).find("<td>&nbsp;</td>"), std::string::npos);
}

TEST_P(MatterLibraryTest, ListPagesByTwenty) {
    // All 45 rows share Intime 0, so the ascending ids expected below cannot come from the time.
    // The items have no files on disk, and the list must cope with that.
    for (int id = 1; id <= 45; ++id) PutMatter(id, 2, "mid", 0x100 + id);
    auto page = [&](int n) { return ListedIds(List("&Page=" + std::to_string(n))); };
    EXPECT_EQ(page(1).size(), 20u);
    EXPECT_EQ(page(2).front(), 21);
    // Two full pages of 20 leave 41 to 45 for the third. The total on that page still counts the
    // whole list, not the five rows shown.
    EXPECT_EQ(page(3), (std::vector<int>{41, 42, 43, 44, 45}));
    EXPECT_NE(List("&Page=3").find("共45条信息"), std::string::npos);
}

// Items of every kind with their companion and derived files, contents that show them, and stored
// front pages, for the maintenance actions.
class MatterActionsTest : public MatterLibraryTest {
protected:
    static std::string File(const std::string& folder, const std::string& name) {
        return folder + "/" + kDay + "/" + name;
    }
    void Stock() {
        // Ids are fixed and Stock() runs once per case, so the rows of the case before must go
        // first or the inserts would collide. Sections 6 and 8 are made here and removed here; 1,
        // 5 and 7 stay from SetUp.
        Sql("DELETE FROM ZAVIO_MATTER");
        Sql("DELETE FROM ZAVIO_CONTENT");
        Sql("DELETE FROM ZAVIO_STAPLE WHERE SeqId IN (6,8)");
        std::filesystem::remove_all(Root() + "/images");
        std::filesystem::remove_all(Root() + "/cache");
        // Brings images/ back after the removal above, so that MediaFiles() has a directory to
        // walk even when a case leaves no files.
        site_.site.dir.Write("images/.keep", "");
        Put(6, 1, "1_6");
        Put(8, 1, "1_8");
        // An image stored with an upper-case extension, its derived pictures, and a file of
        // another mark that begins with the same digits.
        PutMatter(1, 1, "GIF", 0x101);
        // A video with its preview and the pictures made from the preview.
        PutMatter(2, 3, "3gp", 0x202, ",Preview", ",'gif'");
        // A software package with its descriptor (not an allowed type) and preview.
        PutMatter(3, 4, "jar", 0x303, ",Preview", ",'png'");
        // A ring tone of a type the settings no longer list.
        PutMatter(4, 2, "wav", 0x404);
        // Another group's picture, hidden.
        PutMatter(5, 1, "png", 0x505, ",Hidden", ",1", true);
        // Every file holds just "x", which lets the edit cases tell an untouched file from a
        // replaced one by its bytes.
        for (const std::string& f : AllFiles()) Write(f);
        PutContent(100, 5, "1_5");
        PutContent(101, 5, "1_5");
        PutContent(102, 8, "1_8");
        PutContent(103, 6, "1_6");
        // 257 is 0x101 and 514 is 0x202, so content 100 shows item 1 and content 101 shows item 2
        // through the Matter column. Content 102 shows item 1 only through a tag in its text, with
        // the id padded to eight digits, and 103 shows no item.
        Sql("UPDATE ZAVIO_CONTENT SET Matter=257 WHERE SeqId=100");
        Sql("UPDATE ZAVIO_CONTENT SET Matter=514 WHERE SeqId=101");
        Sql("UPDATE ZAVIO_CONTENT SET Content='see [image,id=00000101,name=1]' WHERE SeqId=102");
        for (const std::string& page : Pages()) site_.site.dir.Write(page, "x");
    }
    static std::set<std::string> AllFiles() {
        // Item 1 has the extension GIF in its row but gif on disk. 1010.gif belongs to no row and
        // must survive every action, which catches a removal that matches names by the prefix 101
        // alone.
        return {File("image", "101.gif"),  File("image", "101D.gif"), File("image", "101P.jpg"),
                File("image", "101F.png"), File("image", "1010.gif"), File("video", "202.3gp"),
                File("video", "202.gif"),  File("video", "202P.gif"), File("video", "202F.gif"),
                File("video", "202D.gif"), File("soft", "303.jar"),   File("soft", "303.jad"),
                File("soft", "303.png"),   File("soft", "303F.png"),  File("ring", "404.wav"),
                File("image", "505.png"),  File("image", "505P.png")};
    }
    static std::vector<std::string> Pages() {
        // The front page, then for each section its index and the pages of its contents. Section 6
        // holds only content 103, so its pages should outlast every action.
        return {"cache/index.xml",
                "cache/staple5/index_1.xml",
                std::string("cache/staple5/") + kDay + "/content_100_1.xml",
                std::string("cache/staple5/") + kDay + "/content_101_1.xml",
                "cache/staple8/index_1.xml",
                std::string("cache/staple8/") + kDay + "/content_102_1.xml",
                "cache/staple6/index_1.xml",
                std::string("cache/staple6/") + kDay + "/content_103_1.xml"};
    }
    // Hidden of items 1 to 5, "-" for one that is gone.
    std::string Hidden() {
        std::string out;
        for (int id = 1; id <= 5; ++id) {
            const std::string v =
                Value("SELECT Hidden FROM ZAVIO_MATTER WHERE SeqId=" + std::to_string(id));
            // A row that is gone reads as empty text. One character per item keeps positions
            // fixed: "----1" means items 1 to 4 are removed and item 5 is hidden.
            out += v.empty() ? "-" : v;
        }
        return out;
    }
    // The contents made beyond the stock: title|Matter|Place|Content.
    std::vector<std::string> Made() {
        std::vector<std::string> out;
        auto rs = site_.Direct(
            "SELECT Title,Matter,Place,Content,StapleId FROM ZAVIO_CONTENT WHERE SeqId NOT IN "
            "(100,101,102,103) "
            "ORDER BY SeqId");
        for (; !rs->Eof(); rs->MoveNext()) {
            // Every case that succeeds in making contents names section 5, so a row in another
            // section is an error.
            EXPECT_EQ(shared::ToLng(rs->Field(4)), 5);
            out.push_back(shared::ToStr(rs->Field(0)) + "|" + shared::ToStr(rs->Field(1)) + "|" +
                          shared::ToStr(rs->Field(2)) + "|" + shared::ToStr(rs->Field(3)));
        }
        rs->Close();
        return out;
    }
};

TEST_P(MatterActionsTest, EachActionLeavesTheRowsFilesAndStoredPagesItShould) {
    enum Who { kFull, kOwnGroupOnly, kWithoutRight };
    const std::string day = std::string("/") + kDay + "/content_";
    // What item 1 appears on: content 100 by its Matter and content 102 by its tag, with the
    // indexes of their sections 5 and 8 and the front page. Content 101 shares section 5 but shows
    // item 2, so its page stays.
    const std::set<std::string> shows1 = {
        "cache/index.xml", "cache/staple5/index_1.xml", "cache/staple5" + day + "100_1.xml",
        "cache/staple8/index_1.xml", "cache/staple8" + day + "102_1.xml"};
    // The text expected when several items go into one content: a line per item in id order, each
    // ended by CRLF. The tag name follows the item's category, the id is the mark in hexadecimal,
    // and only the image line has download and imageSize.
    const std::string tags =
        "[image,id=101,download=1,name=1,imageSize=1,fileSize=1,content=0,count=1]\r\n"
        "[video,id=202,name=1,fileSize=1,content=0,count=1]\r\n"
        "[soft,id=303,name=1,fileSize=1,content=0,count=1]\r\n"
        "[ring,id=404,name=1,fileSize=1,content=0,count=1]\r\n";
    // The defaults describe an untouched stock, so a refused request lists only its reply and is
    // still checked for having changed nothing. The reply is compared as a whole, not searched
    // for.
    struct Case {
        std::string name;
        std::string handle;
        std::string fields;
        Who who;
        std::string right;  // the one right lacking, for kWithoutRight
        std::string reply;
        std::string hidden = "00001";     // Hidden of items 1 to 5 after
        std::set<std::string> gone = {};  // files under images/
        std::string matters = "257,514";  // Matter of contents 100 and 101
        std::vector<std::string> made = {};
        std::set<std::string> cleared = {};  // stored front pages
    };
    // Items out of reach are skipped silently: the reply is OK even when nothing was done. Ids
    // that are text, negative, zero or too large count as none given, which change refuses but
    // remove accepts. Titles are trimmed, so a lone space counts as missing. Removing an item sets
    // Matter to 0 in contents that show it, and keeps the contents. Clearing derived pictures
    // reaches every group and takes the D, P and F files under image but only P and F under video,
    // so 202D.gif stays.
    const Case cases[] = {
        {"hide, one of them out of reach",
         "change",
         "SeqId=1,5&Type=0",
         kOwnGroupOnly,
         "",
         "OK",
         "10001",
         {},
         "257,514",
         {},
         shows1},
        {"restore",
         "change",
         "SeqId=5&Type=1",
         kFull,
         "",
         "OK",
         "00000",
         {},
         "257,514",
         {},
         {"cache/index.xml"}},
        {"hide nothing", "change", "SeqId=&Type=0", kFull, "", "请指定您要隐藏的素材"},
        {"restore ids that name nothing", "change", "SeqId=x,-3,0,99999999999&Type=1", kFull, "",
         "请指定您要恢复的素材"},
        {"change without the right", "change", "SeqId=1&Type=0", kWithoutRight, "ModifyMatter",
         "您没有编辑素材的权限"},
        {"remove one of each kind",
         "remove",
         "SeqId=1,2,3,4",
         kFull,
         "",
         "OK",
         "----1",
         {File("image", "101.gif"), File("image", "101D.gif"), File("image", "101P.jpg"),
          File("image", "101F.png"), File("video", "202.3gp"), File("video", "202.gif"),
          File("video", "202P.gif"), File("video", "202F.gif"), File("video", "202D.gif"),
          File("soft", "303.jar"), File("soft", "303.jad"), File("soft", "303.png"),
          File("soft", "303F.png"), File("ring", "404.wav")},
         "0,0",
         {},
         {"cache/index.xml", "cache/staple5/index_1.xml", "cache/staple5" + day + "100_1.xml",
          "cache/staple5" + day + "101_1.xml", "cache/staple8/index_1.xml",
          "cache/staple8" + day + "102_1.xml"}},
        {"remove out of reach", "remove", "SeqId=5", kOwnGroupOnly, "", "OK"},
        {"remove nothing", "remove", "SeqId=", kFull, "", "OK"},
        {"remove without the right", "remove", "SeqId=1", kWithoutRight, "DeleteMatter",
         "您没有删除素材的权限"},
        {"make one content each, skipping another group's",
         "make",
         "SeqId=1,4,5&Staple=5",
         kOwnGroupOnly,
         "",
         "OK",
         "00001",
         {},
         "257,514",
         {"m1|257|2|", "m4|1028|2|"},
         {"cache/index.xml", "cache/staple5/index_1.xml"}},
        {"make one content of several",
         "make",
         "SeqId=1,2,3,4&Category=1&Title=%20%E5%90%88%E8%BE%91%20&Staple=5",
         kFull,
         "",
         "OK",
         "00001",
         {},
         "257,514",
         {"合辑|0|2|" + tags},
         {"cache/index.xml", "cache/staple5/index_1.xml"}},
        {"make one content without a title", "make", "SeqId=1&Category=1&Title=%20&Staple=5", kFull,
         "", "请输入内容标题"},
        {"make into a missing section", "make", "SeqId=1&Staple=99", kFull, "", "找不到目标栏目"},
        {"make into a link section", "make", "SeqId=1&Staple=7", kFull, "",
         "非普通栏目不能生成内容"},
        {"make without the right", "make", "SeqId=1&Staple=5", kWithoutRight, "ModifyMatter",
         "您没有编辑素材的权限"},
        {"clear the derived pictures",
         "cache",
         "",
         kFull,
         "",
         "OK",
         "00001",
         {File("image", "101D.gif"), File("image", "101P.jpg"), File("image", "101F.png"),
          File("video", "202P.gif"), File("video", "202F.gif"), File("soft", "303F.png"),
          File("image", "505P.png")}},
        {"clear without the right", "cache", "", kWithoutRight, "ModifyMatter",
         "您没有清空素材缓存的权限"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases change rows and files, so each one starts from a fresh stock and does not depend
        // on the order of the table.
        Stock();
        std::shared_ptr<IPower> power = c.who == kFull           ? testing::FullPower()
                                        : c.who == kOwnGroupOnly ? testing::PowerWithout({}, 0)
                                                                 : testing::PowerWithout({c.right});
        EXPECT_EQ(Post(c.handle, c.fields, power), c.reply);
        EXPECT_EQ(Hidden(), c.hidden);
        // Comparing the full set of remaining files catches both a file left behind and one
        // removed by mistake.
        std::set<std::string> left = AllFiles();
        for (const std::string& f : c.gone) left.erase(f);
        EXPECT_EQ(MediaFiles(), left);
        EXPECT_EQ(Value("SELECT Matter FROM ZAVIO_CONTENT WHERE SeqId=100") + "," +
                      Value("SELECT Matter FROM ZAVIO_CONTENT WHERE SeqId=101"),
                  c.matters);
        EXPECT_EQ(Count("ZAVIO_CONTENT", "SeqId IN (100,101,102,103)"), 4);
        EXPECT_EQ(Made(), c.made);
        // Checked in both directions: a page is gone exactly when the case lists it. Names in
        // cleared must come from Pages(), as no others are looked at.
        for (const std::string& page : Pages())
            EXPECT_EQ(!Stored(page), c.cleared.contains(page)) << page;
    }
}

TEST_P(MatterActionsTest, EditWindowShowsTheItemWithinReach) {
    Stock();
    // The bracket and the ampersand must come back encoded in the form, and the backslash must
    // survive storing on both engines.
    Sql("UPDATE ZAVIO_MATTER SET Title='a<b',Source='C:\\x&y' WHERE SeqId=3");
    PutMatter(6, 3, "3gp", 0x606, ",Preview", ",'png'");  // its preview file is missing
    struct Case {
        std::string name;
        int id;
        std::shared_ptr<IPower> power;
        std::vector<std::string> shown;
        std::vector<std::string> not_shown;
    };
    // The descriptor is offered because its file exists, even though the settings do not list jad.
    // The file pattern shows Ext as stored, hence *.GIF in capitals. An item of another group and
    // one that does not exist get the same message, and neither shows the form.
    const Case cases[] = {
        {"a software package with its descriptor",
         3,
         testing::FullPower(),
         {R"(name="Title" class="txt" style="width:300px" value="a&lt;b")", "C:\\x&amp;y", "*.jar",
          "ID_JAD_IMG", "rpc_call_remove_file('matter', 'jad', 3, 'ID_JAD_IMG', 'ID_JAD_BTN')",
          "ImageBox.show('/images/soft/19700101/303.jad')", "预览图片", R"(SeqId=3" method="post")",
          "ID_PRE_IMG"},
         {"预览图片已丢失"}},
        {"a video with its preview",
         2,
         testing::FullPower(),
         {"ID_PRE_IMG", "rpc_call_remove_file('matter', 'preview', 2, 'ID_PRE_IMG', 'ID_PRE_BTN')"},
         {"JAD 文件", "预览图片已丢失"}},
        {"a video whose preview is lost",
         6,
         testing::FullPower(),
         {"预览图片已丢失"},
         {"ID_PRE_IMG"}},
        {"a picture", 1, testing::FullPower(), {"*.GIF"}, {"预览图片", "JAD 文件"}},
        {"another group's item",
         5,
         testing::PowerWithout({}, 0),
         {"找不到您要编辑的素材"},
         {"frmMain"}},
        {"a missing item", 99, testing::FullPower(), {"找不到您要编辑的素材"}, {"frmMain"}},
        {"without the right",
         3,
         testing::PowerWithout({"ModifyMatter"}),
         {"您没有编辑素材的权限"},
         {"frmMain"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string page =
            Send("GET", "/admin_matter.asp?Handle=modify&SeqId=" + std::to_string(c.id), {}, {},
                 c.power);
        for (const std::string& text : c.shown)
            EXPECT_NE(page.find(text), std::string::npos) << text;
        // These texts guard against a reply that carries the message and still shows the form or
        // the wrong file block.
        for (const std::string& text : c.not_shown)
            EXPECT_EQ(page.find(text), std::string::npos) << text;
    }
}

TEST_P(MatterActionsTest, EditWindowSavesTitleRemarkAndReplacementFiles) {
    const std::string png = zv::testing::MakePicture("PNG", 20, 10);
    std::string remark;
    // 300 characters, more than the 255 that are kept, and each takes three bytes in UTF-8, so a
    // cut that counted bytes would fail the check below.
    for (int i = 0; i < 300; ++i) remark += "字";
    using P = testing::Part;
    struct Case {
        std::string name;
        int id;
        std::vector<P> files;
        bool jad_allowed;  // the settings list jad as a software type
        std::shared_ptr<IPower> power;
        std::string message;
        std::string preview;                         // of the item after
        std::map<std::string, std::string> written;  // files under images/ and their bytes
    };
    // A refused file does not stop the save: title and remark are stored, the message is success,
    // and the old preview or descriptor stays. A preview of another type is written beside the old
    // one, so 202.gif and 202P.gif remain while Preview changes to png. In the last case the file
    // alone has 1048576 bytes, so the other fields and the part headers push the body over the
    // limit.
    const Case cases[] = {
        {"a new preview of another type",
         2,
         {{"Pre", png, "new.png"}},
         false,
         testing::FullPower(),
         "素材编辑成功",
         "png",
         {{File("video", "202.png"), png},
          {File("video", "202.gif"), "x"},
          {File("video", "202P.gif"), "x"}}},
        {"a preview of a refused type",
         2,
         {{"Pre", "MZ", "a.exe"}},
         false,
         testing::FullPower(),
         "素材编辑成功",
         "gif",
         {{File("video", "202.gif"), "x"}}},
        {"a descriptor where the settings take it",
         3,
         {{"JAD", "MIDlet-Name: g", "g.jad"}},
         true,
         testing::FullPower(),
         "素材编辑成功",
         "png",
         {{File("soft", "303.jad"), "MIDlet-Name: g"}}},
        {"a descriptor where the settings refuse it",
         3,
         {{"JAD", "MIDlet-Name: g", "g.jad"}},
         false,
         testing::FullPower(),
         "素材编辑成功",
         "png",
         {{File("soft", "303.jad"), "x"}}},
        {"another group's item",
         5,
         {},
         false,
         testing::PowerWithout({}, 0),
         "找不到您要编辑的素材",
         "",
         {}},
        {"without the right",
         2,
         {},
         false,
         testing::PowerWithout({"ModifyMatter"}),
         "您没有编辑素材的权限",
         "gif",
         {}},
        {"a body over the limit",
         2,
         // NOLINTNEXTLINE(bugprone-string-constructor): a body just over the limit
         {{"Pre", std::string(1048576, 'x'), "big.png"}},
         false,
         testing::FullPower(),
         "超过最大数据请求长度：1048576",
         "gif",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stock();
        std::string config = kMatterConfig;
        if (c.jad_allowed) config.replace(config.find("jar|zip"), 7, "jar|jad|zip");
        // Set for every case, not only where jad is allowed, or the wider list would carry over
        // into the next case, which expects the refusal.
        UseConfig(config);
        std::vector<P> parts = testing::Fields({{"Title", "新<名"}, {"Content", remark}});
        parts.insert(parts.end(), c.files.begin(), c.files.end());
        const std::string answer = Modify(c.id, parts, c.power);
        // The answer is a page with script, so it is searched rather than compared. The submit
        // button must be enabled again after failures too, or the form could not be sent a second
        // time.
        EXPECT_NE(answer.find(c.message), std::string::npos) << answer;
        EXPECT_NE(answer.find("frm.SubmitButton.disabled = false;"), std::string::npos);
        const std::string where = " FROM ZAVIO_MATTER WHERE SeqId=" + std::to_string(c.id);
        EXPECT_EQ(Value("SELECT Preview" + where), c.preview);
        const bool saved = c.message == "素材编辑成功";
        // The title is stored raw, with its bracket unencoded; encoding belongs to display. A
        // request that was turned down must leave the default title, such as m2.
        EXPECT_EQ(Value("SELECT Title" + where), saved ? "新<名" : "m" + std::to_string(c.id));
        if (saved) {
            std::string cut;
            for (int i = 0; i < 255; ++i) cut += "字";
            EXPECT_EQ(Value("SELECT Content" + where), cut);
        }
        // A missing file reads as "-", so it fails the comparison with a clear value instead of
        // stopping the test.
        for (const auto& [file, bytes] : c.written)
            EXPECT_EQ(platform::fs::ReadFile(Root() + "/images/" + file).value_or("-"), bytes)
                << file;
        // The pages that show a saved item are stored again.
        EXPECT_EQ(!Stored(std::string("cache/staple5/") + kDay + "/content_101_1.xml"),
                  saved && c.id == 2);
        EXPECT_EQ(!Stored("cache/index.xml"), saved);
    }
}

// TEST_P only defines tests; they run once a suite is instantiated with parameters. Deriving from
// MatterLibraryTest does not carry its tests over, so each fixture needs its own instantiation.
INSTANTIATE_TEST_SUITE_P(Engines, MatterActionsTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

INSTANTIATE_TEST_SUITE_P(Engines, MatterLibraryTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin
