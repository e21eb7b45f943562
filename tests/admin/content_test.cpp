// The content page on both engines: the markup preview's lines for each tag kind, the batch
// actions with the rows, files and caches after them, and saving with each attachment source.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "content/content.hpp"
#include "http_server.hpp"
#include "images.hpp"
#include "staple_site.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/shared/time.hpp"

namespace zv::admin {
namespace {

// Drives the admin content page with in-process requests on every database engine and compares the
// answers with the rows, media files and cache files left behind. The fixture's Post, Preview and
// SaveAdd build a body and pass it to SendContent, which hands it to the site fixture; Value,
// Count and MediaFiles then read the state back. The site and its database are shared by all steps
// of a test, so later requests build on the rows left by earlier ones. One plain test calls the
// markup functions directly, without a site.
std::string Hex(int mark) {
    char out[16];
    std::snprintf(out, sizeof out, "%X", static_cast<unsigned>(mark));
    return out;
}

class ContentTest : public testing::StapleSite {
protected:
    // The base must run first because Put writes into the site it sets up. A skip raised inside
    // the base SetUp leaves just that function, so IsSkipped has to be asked again here or Put
    // would run without a usable site. The third argument is the section's path: "1_5" is section
    // 5 under topic 1.
    void SetUp() override {
        StapleSite::SetUp();
        if (IsSkipped()) return;
        Put(1, 0, "1");
        Put(5, 1, "1_5");
    }
    Reply SendContent(const std::string& method, const std::string& target, const std::string& body,
                      const std::string& content_type,
                      std::shared_ptr<IPower> power = testing::FullPower()) {
        return SendTo("ZVAdmin.IContent", "/admin_content.asp", method, target, body, content_type,
                      std::move(power));
    }
    // The fields go out exactly as given, so a caller must percent-encode special characters
    // itself, unlike Preview, which encodes its text. The handle travels in the query, not in the
    // body.
    std::string Post(const std::string& handle, const std::string& fields,
                     std::shared_ptr<IPower> power = testing::FullPower()) {
        return SendContent("POST", "/admin_content.asp?Handle=" + handle, fields,
                           "application/x-www-form-urlencoded", std::move(power))
            .body;
    }
    // Encoding keeps markup characters inside the one field: the text "<b>&" sent raw would end
    // the Content value at its ampersand.
    std::string Preview(const std::string& text) {
        return SendContent("POST", "/admin_content.asp?Handle=preview",
                           "Content=" + platform::UrlEncode(text),
                           "application/x-www-form-urlencoded")
            .body;
    }
    // A new content posted as the section page's form number 1 does.
    std::string SaveAdd(const std::vector<testing::Part>& parts) {
        // The boundary named in the header has to be the one that separates the parts in the body,
        // otherwise the receiver finds no fields at all.
        return SendContent("POST", "/admin_content.asp?Handle=add&Option=1",
                           testing::Multipart(parts),
                           std::string("multipart/form-data; boundary=") + testing::kBoundary)
            .body;
    }
    // Every file under images/ but the placeholder, relative to the site root.
    std::set<std::string> MediaFiles() {
        std::set<std::string> out;
        // The iterator throws when images/ does not exist, so a caller has to create the folder
        // first; the saving test does so with its .keep file. generic_string gives forward slashes
        // on every platform, which lets the result be compared with literal paths.
        for (const auto& e : std::filesystem::recursive_directory_iterator(Root() + "/images"))
            if (e.is_regular_file() && e.path().filename() != ".keep")
                out.insert(std::filesystem::relative(e.path(), Root()).generic_string());
        return out;
    }
    // The title holds the mark in decimal, while tags and file names use hexadecimal: mark 0x20
    // gets the title "m32" but the file 20.gif. Intime 0 puts the row's file in the day folder
    // 19700101. The extension is pasted into the SQL unescaped, so it must not hold a quote.
    void PutMatter(int mark, int category, const std::string& ext) {
        Sql("INSERT INTO ZAVIO_MATTER (Category,Ext,Title,Mark,Intime) VALUES (" +
            std::to_string(category) + ",'" + ext + "','m" + std::to_string(mark) + "'," +
            std::to_string(mark) + ",0)");
    }
};

TEST_P(ContentTest, PreviewRendersEachTagKindAndEscapesTheRest) {
    // 0x10000001 is 268435457, hence the title m268435457 in the ring case. The mark is chosen for
    // the nine-digit case too: 0x110000001 cut to 32 bits is 0x10000001, so a parser that wrapped
    // would find this row instead of reporting the media as missing.
    PutMatter(0x10000001, 2, "mid");
    struct Case {
        std::string text;
        std::string line;
    };
    // Script and data addresses are expected to leave an empty href or src while the rest of the
    // element stays. The IMAGE tag names the row that the ring tag renders in full, yet its line
    // comes out empty.
    const Case cases[] = {
        {"a\r\nb", "a<br/>b"},
        {"<b>&", "&lt;b&gt;&amp;"},
        {"[link,href=a,b,text=c]", "<a href=\"a\" title=\"确定\" target=\"_blank\">c</a>"},
        {"[img,src=x.gif,text=t]", R"(<img src="x.gif" alt="t" />)"},
        {"[img,src=x.gif,text=t,href=u]",
         "<a href=\"u\" title=\"确定\" target=\"_blank\"><img src=\"x.gif\" alt=\"t\" /></a>"},
        {"[link,href=javascript:alert(1),text=c]",
         "<a href=\"\" title=\"确定\" target=\"_blank\">c</a>"},
        {"[img,src=data:image/gif;base64=AA,text=t]", R"(<img src="" alt="t" />)"},
        {"[IMAGE,id=10000001,name=1]", ""},
        {"[image,id=ABCDEF12]", "<li><font color=\"#FF0000\">素材（ABCDEF12）丢失</font></li>"},
        // More than eight digits reads as missing, never as a wrapped number.
        {"[image,id=110000001]", "<li><font color=\"#FF0000\">素材（110000001）丢失</font></li>"},
        {"[ring,id=10000001,name=1,count=1]",
         "文件名称：m268435457<br/>下载次数：0<br/><font color=\"#0000FF\">下载到手机</font><br/>"},
    };
    // The answer ends each rendered line with CRLF, so even a tag that renders to nothing yields
    // "\r\n" and not an empty body. The line break inside the first text does not split the
    // output; it has become a br element.
    for (const Case& c : cases) EXPECT_EQ(Preview(c.text), c.line + "\r\n") << c.text;
}

// The cut counts characters, not bytes: three characters of the first string are "ab中", five bytes
// in UTF-8. Of the three tags just the one with an eight-digit id counts as a reference, 000000FF
// giving 255; ids of three and nine digits are passed over. TagMark answers 0 both for a
// non-hexadecimal digit and for nine digits.
TEST(ContentMarkup, CutsAndReferences) {
    EXPECT_EQ(CutCharacters("ab中文", 3), "ab中");
    EXPECT_EQ(CutCharacters(std::string(1030, 'x'), 1024).size(), 1024u);
    EXPECT_EQ(ReferencedMarks("[image,id=000000FF,a=1][soft,id=FFF,a=1][ring,id=123456789,a=1]"),
              std::vector<int32_t>{255});
    EXPECT_EQ(TagMark("G1"), 0);
    EXPECT_EQ(TagMark("FFFFFFFFF"), 0);
}

TEST_P(ContentTest, BatchActionsChangeRowsAndClearTheFrontPages) {
    PutContent(100, 5, "1_5");
    PutContent(101, 5, "1_5");
    // Section 7 gets Category 1 and so is not an ordinary section, which makes it the refused move
    // target; section 8 is the accepted one.
    Put(7, 1, "1_7", "", ",Category", ",1");
    Put(8, 1, "1_8");
    site_.site.dir.Write("cache/staple5/index_1.xml", "x");
    // The "x" in the id list is dropped without failing the request, and content 100 is still
    // changed. Type=0 hides, which is why Hidden reads 1 afterwards.
    EXPECT_EQ(Post("change", "SeqId=100,x&Type=0"), "OK");
    EXPECT_EQ(Value("SELECT Hidden FROM ZAVIO_CONTENT WHERE SeqId=100"), "1");
    EXPECT_FALSE(platform::fs::Exists(Root() + "/cache/staple5/index_1.xml"));
    EXPECT_EQ(Post("change", "SeqId=&Type=2"), "请指定您要恢复的栏目");
    EXPECT_EQ(Post("move", "Content=100&Staple=99"), "请选择您要移动的目标栏目");
    EXPECT_EQ(Post("move", "Content=100&Staple=7"), "不能将内容移动到非普通栏目下");
    // The change above already deleted this cached page. Without writing it again, the check after
    // the move would pass even if the move cleared nothing. Section 5 is the one the content
    // leaves.
    site_.site.dir.Write("cache/staple5/index_1.xml", "x");
    EXPECT_EQ(Post("move", "Content=100&Staple=8"), "OK");
    EXPECT_EQ(Value("SELECT Mark FROM ZAVIO_CONTENT WHERE SeqId=100"), "1_8");
    EXPECT_FALSE(platform::fs::Exists(Root() + "/cache/staple5/index_1.xml"));
    EXPECT_EQ(Post("examine", "SeqId=101", testing::PowerWithout({"ModifyContent"})),
              "您没有审核内容的权限");
    EXPECT_EQ(Post("examine", "SeqId=101"), "OK");

    // Removing a content with its media clears Matter in every other content naming it.
    PutMatter(0x20, 1, "gif");
    site_.site.dir.Write("images/image/19700101/20.gif", "GIF89a");
    // The missing WHERE is intended: contents 100 and 101 must both name the media, so that
    // removing 100 can be seen to reset Matter in 101.
    Sql("UPDATE ZAVIO_CONTENT SET Matter=32, Content='[image,id=00000020,a=1]'");
    EXPECT_EQ(Post("remove", "SeqId=100&Type=1"), "OK");
    EXPECT_EQ(Count("ZAVIO_CONTENT", "SeqId=100"), 0);
    EXPECT_EQ(Count("ZAVIO_MATTER"), 0);
    EXPECT_FALSE(platform::fs::Exists(Root() + "/images/image/19700101/20.gif"));
    EXPECT_EQ(Value("SELECT Matter FROM ZAVIO_CONTENT WHERE SeqId=101"), "0");
    EXPECT_EQ(Post("remove", "SeqId=101", testing::PowerWithout({"DeleteContent"})),
              "您没有删除内容的权限");
}

TEST_P(ContentTest, SavingWithEachAttachmentSourceAndItsFailures) {
    const std::string gif = zv::testing::MakePicture("GIF", 12, 8);
    // 10 * 1024 * 1024 + 1 is 10485761 bytes, one more than 10 MB, so the remote case fails on the
    // limit itself and not on some far larger size.
    const std::string big(10 * 1024 * 1024 + 1, 'x');
    zv::testing::LoopbackHttpServer remote(
        [&](const std::string& target) -> std::optional<std::string> {
            using S = zv::testing::LoopbackHttpServer;
            // A prefix match, because the requested target still carries "?x=1". The GIF bytes are
            // served under a .jpg name on purpose: the expected extension "jpg" shows that it
            // comes from the address and not from the data.
            if (target.starts_with("/dir/a.jpg")) return S::Answer(200, gif);
            if (target == "/big.gif") return S::Answer(200, big);
            if (target == "/loop.gif") return S::Answer(302, "", "Location: /loop.gif\r\n");
            return S::Answer(404, "none");
        });
    struct Case {
        std::string name;
        std::vector<testing::Part> attachment;
        bool block_folder;  // a file stands where the picture folder must be
        std::string message;
        int contents;        // rows of ZAVIO_CONTENT after
        std::string ext;     // of the matter row made, "" for none
        std::string matter;  // the content's Matter when no matter row is made
    };
    using P = testing::Part;
    // Attach picks the source and Attach0, Attach1 or Attach2 carries its value. A refused kind or
    // a failed download still saves the content, with Matter 0, whereas a file that cannot be
    // written stops the save and leaves no content. The library case stores 4660 though no such
    // media row exists; "12ab" gives 0, not the 12 a lenient parse would return. In the last case
    // the attachment alone has 10485760 bytes, so the other parts push the body over the cap.
    const Case cases[] = {
        {"upload",
         {{"Attach", "0", {}}, {"Attach0", gif, "C:\\pics\\a.GIF"}},
         false,
         "内容新建成功",
         1,
         "gif",
         ""},
        {"upload of a refused kind",
         {{"Attach", "0", {}}, {"Attach0", "MZ", "a.exe"}},
         false,
         "内容新建成功",
         1,
         "",
         "0"},
        {"remote",
         {{"Attach", "1", {}}, {"Attach1", remote.Url("/dir/a.jpg?x=1"), {}}},
         false,
         "内容新建成功",
         1,
         "jpg",
         ""},
        {"remote answering 404",
         {{"Attach", "1", {}}, {"Attach1", remote.Url("/dir/b.jpg"), {}}},
         false,
         "内容新建成功",
         1,
         "",
         "0"},
        {"remote of another scheme",
         {{"Attach", "1", {}}, {"Attach1", "ftp://127.0.0.1/a.gif", {}}},
         false,
         "内容新建成功",
         1,
         "",
         "0"},
        {"remote over 10 MB",
         {{"Attach", "1", {}}, {"Attach1", remote.Url("/big.gif"), {}}},
         false,
         "内容新建成功",
         1,
         "",
         "0"},
        {"remote redirected without end",
         {{"Attach", "1", {}}, {"Attach1", remote.Url("/loop.gif"), {}}},
         false,
         "内容新建成功",
         1,
         "",
         "0"},
        {"library",
         {{"Attach", "2", {}}, {"Attach2", "4660", {}}},
         false,
         "内容新建成功",
         1,
         "",
         "4660"},
        {"library with letters",
         {{"Attach", "2", {}}, {"Attach2", "12ab", {}}},
         false,
         "内容新建成功",
         1,
         "",
         "0"},
        {"upload that cannot be written",
         {{"Attach", "0", {}}, {"Attach0", gif, "a.gif"}},
         true,
         "附件保存失败：a.gif",
         0,
         "",
         ""},
        {"remote that cannot be written",
         {{"Attach", "1", {}}, {"Attach1", remote.Url("/dir/a.jpg"), {}}},
         true,
         "附件保存失败：" + remote.Url("/dir/a.jpg"),
         0,
         "",
         ""},
        {"body over the cap",
         // NOLINTNEXTLINE(bugprone-string-constructor): a body just over the page's cap
         {{"Attach", "0", {}}, {"Attach0", std::string(10485760, 'x'), "a.gif"}},
         false,
         "超过最大数据请求长度：10485760",
         0,
         "",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected counts are absolute, so each case starts with empty tables and no media
        // files.
        Sql("DELETE FROM ZAVIO_CONTENT");
        Sql("DELETE FROM ZAVIO_MATTER");
        std::filesystem::remove_all(Root() + "/images");
        // A regular file named images/image keeps a folder of that name from being created, which
        // forces the write failure. The old tree has to be removed before this, since an earlier
        // case may have left a real folder there. In the other cases .keep makes images/ exist for
        // MediaFiles.
        site_.site.dir.Write(c.block_folder ? "images/image" : "images/.keep", "");
        std::vector<P> parts =
            testing::Fields({{"StapleId", "5"}, {"Title", "标题"}, {"Content", "正文"}});
        parts.insert(parts.end(), c.attachment.begin(), c.attachment.end());
        EXPECT_NE(SaveAdd(parts).find(c.message), std::string::npos) << c.message;
        EXPECT_EQ(Count("ZAVIO_CONTENT"), c.contents);
        if (c.ext.empty()) {
            EXPECT_EQ(Count("ZAVIO_MATTER"), 0);
            // With the folder blocked, the blocking file itself would be listed by MediaFiles, so
            // the check is left out.
            if (!c.block_folder) {
                EXPECT_TRUE(MediaFiles().empty());
            }
            if (c.contents == 1) {
                EXPECT_EQ(Value("SELECT Matter FROM ZAVIO_CONTENT"), c.matter);
            }
            continue;
        }
        ASSERT_EQ(Count("ZAVIO_MATTER"), 1);
        // Mark and time are set during the save, so they are read back and used to work out the
        // file's expected name. The mark must not be 0, because 0 in Matter is what a content
        // without attachment holds.
        const int mark = shared::ToLng(platform::Variant(Value("SELECT Mark FROM ZAVIO_MATTER")));
        const auto intime = static_cast<shared::Timeval>(
            shared::ToLng(platform::Variant(Value("SELECT Intime FROM ZAVIO_MATTER"))));
        EXPECT_NE(mark, 0);
        EXPECT_EQ(Value("SELECT Matter FROM ZAVIO_CONTENT"), std::to_string(mark));
        EXPECT_EQ(Value("SELECT Ext FROM ZAVIO_MATTER"), c.ext);
        EXPECT_EQ(Value("SELECT Title FROM ZAVIO_MATTER"), c.ext == "gif" ? "a.GIF" : "a.jpg");
        EXPECT_EQ(Value("SELECT Width FROM ZAVIO_MATTER") + "x" +
                      Value("SELECT Height FROM ZAVIO_MATTER"),
                  "12x8");
        const std::string file = "images/image/" +
                                 shared::FormatDate(shared::StampToDate(intime), "YYYYMMDD") + "/" +
                                 Hex(mark) + "." + c.ext;
        // Comparing the whole set, not just the expected name, also catches a temporary or second
        // file left behind.
        EXPECT_EQ(MediaFiles(), std::set<std::string>{file});
        EXPECT_EQ(platform::fs::ReadFile(Root() + "/" + file).value_or(""), gif);
        // Source keeps the full address with its query, although the title was cut down to
        // "a.jpg".
        if (c.ext == "jpg") {
            EXPECT_EQ(Value("SELECT Source FROM ZAVIO_MATTER"), remote.Url("/dir/a.jpg?x=1"));
        }
    }
}

// The list's rows: the ids of its checkboxes in the order shown.
std::vector<int> ListedIds(const std::string& fragment) {
    // Just the digits are captured, and static keeps the pattern from being compiled again on each
    // call.
    static const std::regex box("name=\"SeqId\" value=\"(\\d+)\"");
    std::vector<int> ids;
    for (std::sregex_iterator it(fragment.begin(), fragment.end(), box), end; it != end; ++it)
        ids.push_back(std::stoi((*it)[1]));
    return ids;
}

TEST_P(ContentTest, ListFiltersSortsAndHoldsRestrictedAdministratorsToTheirGroup) {
    const std::string group = Value("SELECT GroupId FROM ZAVIO_ADMIN WHERE Name='admin'");
    Put(6, 1, "1_6", "", ",GroupId", "," + group);
    // After this, section 6 is the one section in the administrator's own group, so a restricted
    // list can hold contents 12 and 14 alone.
    Sql("UPDATE ZAVIO_STAPLE SET GroupId=" + group + "+1 WHERE SeqId<>6");
    // id, section, Category, Commend, Hot, Hidden, Examine, Hit, title
    Sql("INSERT INTO ZAVIO_CONTENT "
        "(SeqId,StapleId,Mark,Category,Commend,Hot,Hidden,Examine,Hit,Title,Content) VALUES "
        "(10,5,'1_5',0,0,0,0,0,3,'plain','x'),(11,5,'1_5',1,0,0,0,1,9,'link','http://a'),"
        "(12,6,'1_6',0,1,0,1,0,1,'O''Neil','y'),(13,1,'1',0,0,1,0,1,5,'topic','z'),"
        "(14,6,'1_6',0,0,0,0,0,7,'own','has O''Neil inside')");
    // Every filter on "any" but the ones given.
    auto filters = [](std::map<std::string, std::string> own) {
        // The value 100 means no restriction. It has to be sent for each filter left open, since a
        // filter that is absent counts as 0. The map is taken by value because operator[] needs a
        // modifiable one.
        std::string q;
        for (const char* name : {"Category", "Commend", "Hot", "Stat", "Examine"})
            q += std::string("&") + name + "=" + (own.contains(name) ? own[name] : "100");
        return q;
    };
    const std::string any = filters({});
    struct Case {
        std::string query;
        bool restricted;  // a non-full administrator under the group rule
        std::vector<int> ids;
    };
    // With all filters at 0, content 11 drops out by Category and Examine, 12 by Commend and
    // Hidden, and 13 by Hot and Examine, leaving 10 and 14. Stat filters on Hidden. The keyword
    // matches the title of 12 and the text of 14, and its quote must survive the query. SortType=1
    // is descending: by Hit 9, 7, 5, 3, 1 that is 11, 14, 13, 10, 12. Lower-case "hit" is not
    // taken as that column and the order falls back to the id.
    const Case cases[] = {
        {"", false, {10, 14}},  // absent filters count as 0, not as any
        {any, false, {10, 11, 12, 13, 14}},
        {filters({{"Category", "1"}}), false, {11}},
        {filters({{"Stat", "1"}}), false, {12}},
        {filters({{"Examine", "1"}, {"Hot", "1"}}), false, {13}},
        {filters({{"Commend", "1"}}), false, {12}},
        {any + "&Parent=1", false, {13}},  // the topic's own contents, none of its sections'
        {any + "&Keyword=O%27Neil", false, {12, 14}},
        {any + "&Keyword=%E6%97%A0", false, {}},
        {any + "&Sort=Hit&SortType=1", false, {11, 14, 13, 10, 12}},
        {any + "&Sort=Hit", false, {12, 10, 13, 14, 11}},
        {any + "&Sort=hit&SortType=1", false, {14, 13, 12, 11, 10}},
        {any, true, {12, 14}},
    };
    // The 14 characters replaced are the opening tag and its 0. This turns the group rule on for
    // all cases, yet the full administrator still sees every section. Should the configuration
    // lose this text, find gives npos and replace throws, so the test cannot pass with the rule
    // left off.
    UseConfig(std::string(testing::kStapleConfig)
                  .replace(std::string(testing::kStapleConfig).find("<StapleGroup>0"), 14,
                           "<StapleGroup>1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + (c.restricted ? " restricted" : ""));
        const std::string fragment =
            SendContent("GET", "/admin_content.asp?Handle=list" + c.query, {}, {},
                        c.restricted ? testing::PowerWithout({}, 0) : testing::FullPower())
                .body;
        EXPECT_EQ(ListedIds(fragment), c.ids);
        EXPECT_EQ(fragment.find("尚无任何内容") != std::string::npos, c.ids.empty());
    }
    // A group without sections sees nothing.
    Sql("UPDATE ZAVIO_STAPLE SET GroupId=" + group + "+1");
    EXPECT_TRUE(ListedIds(SendContent("GET", "/admin_content.asp?Handle=list" + any, {}, {},
                                      testing::PowerWithout({}, 0))
                              .body)
                    .empty());
}

TEST_P(ContentTest, ListPagesByTwenty) {
    // 45 contents make pages of 20, 20 and 5, so page 2 opens with 21 and page 3 holds 41 to 45.
    for (int id = 1; id <= 45; ++id) PutContent(id, 5, "1_5");
    auto page = [&](int n) {
        return ListedIds(
            SendContent("GET", "/admin_content.asp?Handle=list&Page=" + std::to_string(n), {}, {})
                .body);
    };
    EXPECT_EQ(page(1).size(), 20u);
    EXPECT_EQ(page(2).front(), 21);
    EXPECT_EQ(page(3), (std::vector<int>{41, 42, 43, 44, 45}));
    EXPECT_EQ(page(9), page(3));  // beyond the last: the last
}

// Each TEST_P above runs once per engine, and the namer puts the engine into the test's name; the
// plain ContentMarkup test runs once.
INSTANTIATE_TEST_SUITE_P(Engines, ContentTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin
