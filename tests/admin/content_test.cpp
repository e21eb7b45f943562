// The content page on both engines: the markup preview's lines for each tag kind, the batch
// actions with the rows, files and caches after them, and saving with each attachment source.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "content/content.hpp"
#include "content_site.hpp"
#include "http_server.hpp"
#include "images.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/shared/time.hpp"

namespace zv::admin {
namespace {

using testing::Day;
using testing::Hex;

class ContentTest : public testing::ContentSite {};

TEST_P(ContentTest, TheContentPageHandsTheScriptsTheirSettingsAndWritesItsForms) {
    std::string config = testing::kStapleConfig;
    config.replace(config.find("<AllowImage>gif|jpg|png"), 23, "<AllowImage>gif|jpg");
    config.replace(config.find("<AllowVideo>3gp"), 15, "<AllowVideo>3gp|mp4");
    config.replace(config.find("<AllowSoft>jar|zip"), 18, "<AllowSoft>jar|sis");
    config.insert(config.find("</config>"), "<AllowRing>mid</AllowRing>");
    UseConfig(config);
    Sql("UPDATE ZAVIO_ADMIN SET GroupId=4 WHERE Name='admin'");
    const std::string body = GetContent("?Option=2&SeqId=9");
    EXPECT_NE(
        body.find("jsnx.Caption = \"Zavio\";\r\njsnx.Option = 2;\r\njsnx.SeqId = 9;\r\n"
                  "jsnx.Allow = \"3gp|mp4|jar|sis\";\r\njsnx.Share = 0;\r\njsnx.Group = 4;\r\n"
                  "jsnx.Power = 1;\r\n"),
        std::string::npos)
        << body;
    EXPECT_NE(body.find(R"(<script language="javascript" src="images/zv_content.js"></script>)"
                        "\r\n"
                        R"(<script language="javascript" src="images/zv_contentx.js"></script>)"),
              std::string::npos);
    EXPECT_NE(body.find(" - 内容管理</title>"), std::string::npos);
    for (const char* form : {"frmMain_0", "frmMain_1", "frmMain_2"})
        EXPECT_NE(body.find(std::string("<form id=\"") + form + "\""), std::string::npos) << form;
    EXPECT_NE(body.find("4、支持gif、jpg、mid、3gp、mp4、jar、sis等格式的文件"), std::string::npos);
    // The new-content form's defaults.
    EXPECT_NE(body.find(R"(name="Length" class="txt" style="width:50px" value="512")"),
              std::string::npos);
    EXPECT_NE(body.find(R"(<option value="2" selected="true">内容之下</option>)"),
              std::string::npos);
    EXPECT_NE(body.find(R"(name="Download" value="1" checked="true")"), std::string::npos);
    for (const char* box : {"Commend", "Hot", "IsWML"})
        EXPECT_NE(body.find(std::string("name=\"") + box + "\" value=\"1\" />"), std::string::npos)
            << box;
    EXPECT_NE(body.find(R"(<iframe id="console" name="console")"), std::string::npos);

    for (const char* query : {"", "?Option=x&SeqId=y"}) {
        const std::string plain = GetContent(query);
        EXPECT_NE(plain.find("jsnx.Option = 0;\r\njsnx.SeqId = 0;"), std::string::npos) << query;
    }
    // Without the right to add, the second tab stays empty; the list and the import are there.
    const std::string refused = GetContent("", testing::PowerWithout({"AddContent"}));
    EXPECT_EQ(refused.find("frmMain_1"), std::string::npos);
    EXPECT_NE(refused.find("<form id=\"frmMain_0\""), std::string::npos);
    EXPECT_NE(refused.find("<form id=\"frmMain_2\""), std::string::npos);
}

TEST_P(ContentTest, PreviewRendersEachTagKindAndEscapesTheRest) {
    PutMatter(0x10000001, 2, "mid");
    struct Case {
        std::string text;
        std::string line;
    };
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
    for (const Case& c : cases) EXPECT_EQ(Preview(c.text), c.line + "\r\n") << c.text;
}

// The settings a preview of media reads: the box pictures are fitted into and the width from
// which a preview shows them narrower.
std::string PreviewConfig() {
    std::string config = testing::kStapleConfig;
    config.insert(
        config.find("</config>"),
        "<KeepWidth>300</KeepWidth><KeepHeight>300</KeepHeight><PrevWidth>120</PrevWidth>");
    return config;
}

TEST_P(ContentTest, PreviewShowsEachMediaKindFromItsRowAndFiles) {
    UseConfig(PreviewConfig());
    const std::string day = "images/%s/" + Day(0) + "/";
    auto at = [&](const char* folder, const std::string& name) {
        std::string path = day;
        path.replace(path.find("%s"), 2, folder);
        return path + name;
    };
    // A picture within the box (its file is never read for its size), one larger than the box,
    // a video with its preview picture, and two software packages, one with its JAD beside it.
    PutMatter(0x30, 1, "GIF", "p<1>", 0, 0, ",Width,Height,Content,Download", ",200,100,'r&',7");
    site_.site.dir.Write(at("image", "30.gif"), std::string(2560, 'x'));
    PutMatter(0x31, 1, "gif", "big", 0, 0, ",Width,Height", ",600,400");
    site_.site.dir.Write(at("image", "31.gif"), zv::testing::MakePicture("GIF", 600, 400));
    PutMatter(0x32, 3, "3gp", "v", 0, 0, ",Preview", ",'gif'");
    site_.site.dir.Write(at("video", "32.3gp"), std::string(1234567, 'v'));
    site_.site.dir.Write(at("video", "32.gif"), zv::testing::MakePicture("GIF", 130, 20));
    PutMatter(0x33, 4, "JAR", "j");
    site_.site.dir.Write(at("soft", "33.jar"), "PK");
    site_.site.dir.Write(at("soft", "33.jad"), "MIDlet");
    PutMatter(0x34, 4, "jar", "k");

    auto src = [&](const char* folder, const std::string& name) { return "/" + at(folder, name); };
    const std::string jar = R"(<font color="#0000FF">下载JAR文件</font><br/>)";
    const std::string phone = R"(<font color="#0000FF">下载到手机</font><br/>)";
    struct Case {
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"[image,id=00000030,download=1,name=1,imageSize=1,fileSize=1,content=1,count=1]",
         "<img src=\"" + src("image", "30.gif") +
             R"(" alt="p&lt;1&gt;" width="120" /><br/>图片名称：p&lt;1&gt;<br/>)"
             "图片尺寸：200x100<br/>图片大小：2.50 KB<br/>图片说明：r&amp;<br/>下载次数：7<br/>" +
             phone},
        // Without download=1 the picture stands alone, whatever the other switches say.
        {"[image,id=00000030,download=0,name=1]",
         "<img src=\"" + src("image", "30.gif") + R"(" alt="p&lt;1&gt;" width="120" /><br/>)"},
        // The row's category decides, not the tag's kind.
        {"[ring,id=00000030]",
         "<img src=\"" + src("image", "30.gif") + R"(" alt="p&lt;1&gt;" width="120" /><br/>)"},
        {"[video,id=00000032,fileSize=1]",
         "<img src=\"" + src("video", "32.gif") +
             R"(" alt="v" width="120" /><br/>文件大小：1,205.63 KB<br/>)" + phone},
        {"[soft,id=00000033,name=1]",
         "文件名称：j<br/><font color=\"#0000FF\">下载JAD文件</font><br/>" + jar},
        {"[soft,id=00000034,fileSize=1]", "文件大小：0.00 KB<br/>" + jar},
        // Ids that name nothing: unreadable, or longer than a mark, shown as written.
        {"[image,id=<x>]", "<li><font color=\"#FF0000\">素材（&lt;x&gt;）丢失</font></li>"},
        {"[soft,id=000000030]", "<li><font color=\"#FF0000\">素材（000000030）丢失</font></li>"},
        {"[image,name=1]", "<li><font color=\"#FF0000\">素材（）丢失</font></li>"},
    };
    for (const Case& c : cases) EXPECT_EQ(Preview(c.text), c.line + "\r\n") << c.text;

    // A picture larger than the box is fitted into it before it is shown, file and row alike.
    EXPECT_EQ(Preview("[image,id=31]"), "<img src=\"" + src("image", "31.gif") +
                                            R"(" alt="big" width="120" /><br/>)" + "\r\n");
    EXPECT_EQ(Value("SELECT Width FROM ZAVIO_MATTER WHERE Mark=49") + "x" +
                  Value("SELECT Height FROM ZAVIO_MATTER WHERE Mark=49"),
              "300x200");
    const zv::testing::PictureInfo fitted =
        zv::testing::InspectPicture(Root() + "/" + at("image", "31.gif"));
    EXPECT_EQ(std::to_string(fitted.width) + "x" + std::to_string(fitted.height), "300x200");
}

TEST_P(ContentTest, PreviewCutsTheRenderedTextAtWholeCharacters) {
    EXPECT_EQ(Preview(std::string(1030, 'x')), std::string(1024, 'x') + "\r\n");
    std::string chinese;
    for (int i = 0; i < 1030; ++i) chinese += "中";
    std::string cut;
    for (int i = 0; i < 1024; ++i) cut += "中";
    EXPECT_EQ(Preview(chinese), cut + "\r\n");
    // The cut counts the rendered text: each "<" becomes four characters.
    EXPECT_EQ(Preview(std::string(300, '<')), [] {
        std::string out;
        for (int i = 0; i < 256; ++i) out += "&lt;";
        return out + "\r\n";
    }());
}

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
    Put(7, 1, "1_7", "", ",Category", ",1");
    Put(8, 1, "1_8");
    site_.site.dir.Write("cache/staple5/index_1.xml", "x");
    EXPECT_EQ(Post("change", "SeqId=100,x&Type=0"), "OK");
    EXPECT_EQ(Value("SELECT Hidden FROM ZAVIO_CONTENT WHERE SeqId=100"), "1");
    EXPECT_FALSE(platform::fs::Exists(Root() + "/cache/staple5/index_1.xml"));
    EXPECT_EQ(Post("change", "SeqId=&Type=2"), "请指定您要恢复的栏目");
    EXPECT_EQ(Post("move", "Content=100&Staple=99"), "请选择您要移动的目标栏目");
    EXPECT_EQ(Post("move", "Content=100&Staple=7"), "不能将内容移动到非普通栏目下");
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
    Sql("UPDATE ZAVIO_CONTENT SET Matter=32, Content='[image,id=00000020,a=1]'");
    EXPECT_EQ(Post("remove", "SeqId=100&Type=1"), "OK");
    EXPECT_EQ(Count("ZAVIO_CONTENT", "SeqId=100"), 0);
    EXPECT_EQ(Count("ZAVIO_MATTER"), 0);
    EXPECT_FALSE(platform::fs::Exists(Root() + "/images/image/19700101/20.gif"));
    EXPECT_EQ(Value("SELECT Matter FROM ZAVIO_CONTENT WHERE SeqId=101"), "0");
    EXPECT_EQ(Post("remove", "SeqId=101", testing::PowerWithout({"DeleteContent"})),
              "您没有删除内容的权限");
}

TEST_P(ContentTest, BatchActionsClearTheFrontPagesTheyShowOn) {
    constexpr int kIntime = 400000000;
    Put(8, 1, "1_8");
    struct Case {
        std::string handle;
        std::string fields;
        std::shared_ptr<IPower> power;
        std::string reply;
        bool cleared;  // the content's pages, its section's lists and the home page
    };
    const Case cases[] = {
        {"change", "SeqId=100&Type=0", testing::FullPower(), "OK", true},
        {"change", "SeqId=100&Type=2", testing::FullPower(), "OK", true},
        {"examine", "SeqId=100", testing::FullPower(), "OK", true},
        {"move", "Content=100&Staple=8", testing::FullPower(), "OK", true},
        {"remove", "SeqId=100&Type=0", testing::FullPower(), "OK", true},
        {"change", "SeqId=100&Type=0", testing::PowerWithout({"ModifyContent"}),
         "您没有编辑内容的权限", false},
        {"move", "Content=100&Staple=8", testing::PowerWithout({"ModifyContent"}),
         "您没有编辑内容的权限", false},
        {"remove", "SeqId=100", testing::PowerWithout({"DeleteContent"}), "您没有删除内容的权限",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle + "?" + c.fields);
        Sql("DELETE FROM ZAVIO_CONTENT");
        PutContent(100, 5, "1_5", kIntime);
        CacheFrontPages(100, 5, kIntime);
        site_.site.dir.Write("cache/staple8/index_1.xml", "x");
        EXPECT_EQ(Post(c.handle, c.fields, c.power), c.reply);
        EXPECT_EQ(ContentCached(100, 5, kIntime), !c.cleared);
        EXPECT_EQ(ListCached(5), !c.cleared);
        EXPECT_EQ(HomeCached(), !c.cleared);
        // Another content's pages stay, and so do the lists of a section the action leaves alone.
        EXPECT_TRUE(Exists("cache/staple5/" + Day(kIntime) + "/content_1000_1.xml"));
        EXPECT_EQ(ListCached(8), !(c.cleared && c.handle == "move"));
    }
}

TEST_P(ContentTest, MovingRewritesTheSectionAndKeepsTheRest) {
    Put(8, 1, "1_8", "目标''s");
    PutContent(100, 5, "1_5", 1234);
    PutContent(101, 5, "1_5", 1234);
    Sql("UPDATE ZAVIO_CONTENT SET Examine=1,Hidden=1 WHERE SeqId=100");
    EXPECT_EQ(Post("move", "Content=100,x,999&Staple=8"), "OK");
    EXPECT_EQ(Value("SELECT StapleId FROM ZAVIO_CONTENT WHERE SeqId=100") + " " +
                  Value("SELECT StapleTitle FROM ZAVIO_CONTENT WHERE SeqId=100") + " " +
                  Value("SELECT Mark FROM ZAVIO_CONTENT WHERE SeqId=100") + " " +
                  Value("SELECT Intime FROM ZAVIO_CONTENT WHERE SeqId=100") + " " +
                  Value("SELECT Examine FROM ZAVIO_CONTENT WHERE SeqId=100") + " " +
                  Value("SELECT Hidden FROM ZAVIO_CONTENT WHERE SeqId=100"),
              "8 目标's 1_8 1234 1 1");
    EXPECT_EQ(Value("SELECT StapleId FROM ZAVIO_CONTENT WHERE SeqId=101"), "5");
    EXPECT_EQ(Post("change", "SeqId=101,x&Type=0"), "OK");
    EXPECT_EQ(Count("ZAVIO_CONTENT", "Hidden=1"), 2);
}

TEST_P(ContentTest, RemovingWithMediaTakesTheirFilesAndKeepsOtherGroups) {
    const std::string own = Value("SELECT GroupId FROM ZAVIO_ADMIN WHERE Name='admin'");
    const int other = shared::ToLng(platform::Variant(own)) + 1;
    std::string config = testing::kStapleConfig;
    config.insert(config.find("</config>"),
                  "<AllowRing>mid</AllowRing><MatterGroup>1</MatterGroup>");
    UseConfig(config);
    const std::string day = Day(0);
    // The attachment: a picture with its three derived sizes, of the administrator's group.
    PutMatter(0x20, 1, "gif", {}, shared::ToLng(platform::Variant(own)));
    for (const char* name : {"20.gif", "20D.gif", "20P.jpg", "20F.png"})
        site_.site.dir.Write("images/image/" + day + "/" + name, "x");
    // Named in the text: a software package with its JAD and preview (own group), a ring tone
    // named twice (own group), a ring tone of another group, and one (own group) named by an id
    // shorter than eight digits, which does not count as a reference.
    PutMatter(0x21, 4, "jar", {}, shared::ToLng(platform::Variant(own)), 0, ",Preview", ",'gif'");
    for (const char* name : {"21.jar", "21.jad", "21.gif", "21F.gif"})
        site_.site.dir.Write("images/soft/" + day + "/" + name, "x");
    PutMatter(0x22, 2, "mid", {}, shared::ToLng(platform::Variant(own)));
    site_.site.dir.Write("images/ring/" + day + "/22.mid", "x");
    PutMatter(0x23, 2, "mid", {}, other);
    site_.site.dir.Write("images/ring/" + day + "/23.mid", "x");
    PutMatter(0x24, 2, "mid", {}, shared::ToLng(platform::Variant(own)));
    site_.site.dir.Write("images/ring/" + day + "/24.mid", "x");
    const std::string body =
        "[soft,id=00000021,name=1]\r\n[ring,id=00000022,a=1][ring,id=00000022,a=1]"
        "[ring,id=00000023,a=1][ring,id=24,a=1]";
    PutContent(100, 5, "1_5");
    PutContent(101, 5, "1_5");
    PutContent(102, 5, "1_5");
    Sql("UPDATE ZAVIO_CONTENT SET Matter=32 WHERE SeqId IN (100,101)");
    Sql("UPDATE ZAVIO_CONTENT SET Content='" + body + "' WHERE SeqId=100");

    // Without Type 1 only the rows go.
    EXPECT_EQ(Post("remove", "SeqId=102"), "OK");
    EXPECT_EQ(Count("ZAVIO_CONTENT"), 2);
    EXPECT_EQ(Count("ZAVIO_MATTER"), 5);
    EXPECT_EQ(MediaFiles().size(), 11u);

    EXPECT_EQ(Post("remove", "SeqId=100,x&Type=1", testing::PowerWithout({}, 0)), "OK");
    EXPECT_EQ(Count("ZAVIO_CONTENT", "SeqId=100"), 0);
    EXPECT_EQ(Count("ZAVIO_MATTER", "Mark IN (35,36)"), 2);
    EXPECT_EQ(Count("ZAVIO_MATTER"), 2);
    // The JAD goes only with a list that holds its extension; the other group's item stays.
    EXPECT_EQ(MediaFiles(), (std::set<std::string>{"images/ring/" + day + "/23.mid",
                                                   "images/ring/" + day + "/24.mid",
                                                   "images/soft/" + day + "/21.jad"}));
    EXPECT_EQ(Value("SELECT Matter FROM ZAVIO_CONTENT WHERE SeqId=101"), "0");
}

TEST_P(ContentTest, SavingWithEachAttachmentSourceAndItsFailures) {
    const std::string gif = zv::testing::MakePicture("GIF", 12, 8);
    const std::string big(10 * 1024 * 1024 + 1, 'x');
    zv::testing::LoopbackHttpServer remote(
        [&](const std::string& target) -> std::optional<std::string> {
            using S = zv::testing::LoopbackHttpServer;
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
        Sql("DELETE FROM ZAVIO_CONTENT");
        Sql("DELETE FROM ZAVIO_MATTER");
        std::filesystem::remove_all(Root() + "/images");
        site_.site.dir.Write(c.block_folder ? "images/image" : "images/.keep", "");
        std::vector<P> parts =
            testing::Fields({{"StapleId", "5"}, {"Title", "标题"}, {"Content", "正文"}});
        parts.insert(parts.end(), c.attachment.begin(), c.attachment.end());
        EXPECT_NE(SaveAdd(parts).find(c.message), std::string::npos) << c.message;
        EXPECT_EQ(Count("ZAVIO_CONTENT"), c.contents);
        if (c.ext.empty()) {
            EXPECT_EQ(Count("ZAVIO_MATTER"), 0);
            if (!c.block_folder) {
                EXPECT_TRUE(MediaFiles().empty());
            }
            if (c.contents == 1) {
                EXPECT_EQ(Value("SELECT Matter FROM ZAVIO_CONTENT"), c.matter);
            }
            continue;
        }
        ASSERT_EQ(Count("ZAVIO_MATTER"), 1);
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
        EXPECT_EQ(MediaFiles(), std::set<std::string>{file});
        EXPECT_EQ(platform::fs::ReadFile(Root() + "/" + file).value_or(""), gif);
        if (c.ext == "jpg") {
            EXPECT_EQ(Value("SELECT Source FROM ZAVIO_MATTER"), remote.Url("/dir/a.jpg?x=1"));
        }
    }
}

// The list's rows: the ids of its checkboxes in the order shown.
std::vector<int> ListedIds(const std::string& fragment) {
    static const std::regex box("name=\"SeqId\" value=\"(\\d+)\"");
    std::vector<int> ids;
    for (std::sregex_iterator it(fragment.begin(), fragment.end(), box), end; it != end; ++it)
        ids.push_back(std::stoi((*it)[1]));
    return ids;
}

TEST_P(ContentTest, ListFiltersSortsAndHoldsRestrictedAdministratorsToTheirGroup) {
    const std::string group = Value("SELECT GroupId FROM ZAVIO_ADMIN WHERE Name='admin'");
    Put(6, 1, "1_6", "", ",GroupId", "," + group);
    Sql("UPDATE ZAVIO_STAPLE SET GroupId=" + group + "+1 WHERE SeqId<>6");
    // id, section, Category, Commend, Hot, Hidden, Examine, Hit, title
    Sql("INSERT INTO ZAVIO_CONTENT "
        "(SeqId,StapleId,Mark,Category,Commend,Hot,Hidden,Examine,Hit,Title,Content) VALUES "
        "(10,5,'1_5',0,0,0,0,0,3,'plain','x'),(11,5,'1_5',1,0,0,0,1,9,'link','http://a'),"
        "(12,6,'1_6',0,1,0,1,0,1,'O''Neil','y'),(13,1,'1',0,0,1,0,1,5,'topic','z'),"
        "(14,6,'1_6',0,0,0,0,0,7,'own','has O''Neil inside')");
    // Every filter on "any" but the ones given.
    auto filters = [](std::map<std::string, std::string> own) {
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

INSTANTIATE_TEST_SUITE_P(Engines, ContentTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin
