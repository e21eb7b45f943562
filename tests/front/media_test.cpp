// Media items as page elements and the content markup: which bracket tags render and how, file
// details and download links by category, the addresses of the media page and thumbnails.
#include <gtest/gtest.h>

#include <filesystem>

#include "images.hpp"
#include "page_fixture.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {
namespace {

using platform::Variant;

// Renders media items and content markup through ICoreInternals and checks the page body, the
// preview files written to disk and the media addresses. A test adds rows with AddMatter, which
// stores given bytes through WriteFile, then opens the content page with OpenContent and renders
// into it. Rows, folders and expected paths all depend on this one time stamp: a file is found
// under the day of its row, so Day must be used wherever a path is built.
constexpr int32_t kIntime = 1700000000;

class MediaTest : public PageFixture {
protected:
    void SetUp() override {
        // The box that larger stored pictures are fitted into; a picture of 300x200 becomes
        // 176x117 in a test below.
        site_.Setting("KeepWidth", "176");
        site_.Setting("KeepHeight", "208");
        site_.Setting("AllowImage", "gif|jpg|png");
        site_.Setting("IsRewrite", "0");
        // OpenContent asks for this section, and its CheckStaple expects to find it.
        AddStaple(12, 0, "12", "S");
    }
    static std::string Day() {
        return shared::FormatDate(shared::StampToDate(kIntime), "YYYYMMDD");
    }
    // A media row and, when bytes are given, its stored file.
    void AddMatter(int32_t mark, int category, const std::string& ext, const std::string& title,
                   const std::string& more = "", const std::string& values = "",
                   const std::string& bytes = "") {
        // The extra columns and values need their leading comma, and the title is pasted in
        // unescaped, so it must not contain a quote.
        site_.Sql("INSERT INTO ZAVIO_MATTER (Mark,Category,Ext,Title,Intime" + more + ") VALUES (" +
                  std::to_string(mark) + "," + std::to_string(category) + ",'" + ext + "','" +
                  title + "'," + std::to_string(kIntime) + values + ")");
        // Without bytes there is a row and no file, which is enough where just an address is
        // built.
        if (!bytes.empty()) WriteFile(category, mark, ext, bytes);
    }
    void WriteFile(int category, int32_t mark, const std::string& ext, const std::string& bytes) {
        // Indexed by the category, with a blank entry so that 1 is image and 4 is soft. A category
        // above 4 would read past the end.
        static const char* const kFolders[] = {"", "image", "ring", "video", "soft"};
        char hex[16];
        // The file is named by its mark in upper-case hex without leading zeros, so 31 becomes 1F,
        // the same form that the Matter parameter has.
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(mark));
        const std::string folder = std::string("images/") + kFolders[category] + "/" + Day();
        std::filesystem::create_directories(site_.Root() + "/" + folder);
        site_.Site().dir.Write(folder + "/" + hex + "." + ext, bytes);
    }
    ICore& OpenContent(const std::string& accept = "text/vnd.wap.wml, image/gif") {
        // No content row 34 exists. A test that needs the content fills a table and hands it over
        // with SetContent.
        ICore& core = Open("/content.asp?StapleId=12&ContentId=34", accept);
        EXPECT_TRUE(core.CheckStaple());
        return core;
    }
    // The body with the media page's fixed query parts shortened.
    std::string Shown() const {
        std::string body = Body();
        body = platform::Replace(body, "&amp;Referer=%24%28Referer%29", "");
        return body;
    }
};

TEST_F(MediaTest, WhichBracketTagsRender) {
    // Mark 31 is the 1F of the tags below, and 1536 bytes are the expected 1.50 KB.
    AddMatter(31, 4, "zip", "f.zip", ",Download", ",3", std::string(1536, 'x'));
    struct Case {
        std::string body;
        std::string shown;
    };
    // ContentId is 0 although the address of the page says 34, because no content has been set on
    // the core.
    const std::string item =
        "f.zip<br/>文件大小：1.50 KB<br/>下载次数：3<br/><a "
        "href=\"/view.asp?Type=1&amp;StapleId=12&amp;"
        "ContentId=0&amp;Matter=1F&amp;Width=0&amp;Height=0\">下载到手机</a><br/>";
    // The id may be in lower case, and an image tag also renders a software item. A tag name in
    // upper case or an unknown id makes the tag vanish; a tag without usable parts, without its
    // bracket or broken over two lines stays text. A value starts at the first "=", so "a=b" is
    // kept whole, while a blank before "href" hides that part and the address becomes "/".
    for (const Case& c : {
             Case{"[soft,id=1F,name=1,fileSize=1,count=1]", item + "<br/>"},
             Case{"a[image,id=1f,name=1,fileSize=1,count=1]b", "a<br/>" + item + "b<br/>"},
             Case{"[IMAGE,id=1F,name=1]x", "x<br/>"},
             Case{"[image,] [link]", "[image,] [link]<br/>"},
             Case{"[image,id=xyz]", "<br/>"},
             Case{"[image,id=1F", "[image,id=1F<br/>"},
             Case{"[link,id=1\n]", "[link,id=1<br/>]<br/>"},
             Case{"[link,href=a=b,text=x]", "<a href=\"/a=b\">x</a><br/>"},
             Case{"[link,text=x, href=y]", "<a href=\"/\">x</a><br/>"},
             Case{"[img,src=p.gif,text=t]after", R"(<img src="p.gif" alt="t"/>after<br/>)"},
             Case{"[img,src=p.gif,text=t,href=go.asp]",
                  R"(<a href="/go.asp"><img src="p.gif" alt="t"/></a><br/>)"},
             Case{"", "<br/>"},
         }) {
        // A new page for each case, as the output of one would otherwise precede the next. The
        // media row stays in the database and serves them all.
        ICore& core = OpenContent();
        ICoreInternals::RenderContentBody(core, c.body);
        EXPECT_EQ(Shown(), "<p align=\"left\">" + c.shown + "</p>") << c.body;
        TearDown();
    }
}

TEST_F(MediaTest, SoftwareItemsOfferTheirJadBesideTheJar) {
    AddMatter(0x40, 4, "jar", "game.jar", "", "", "JAR");
    AddMatter(0x41, 4, "jar", "other.jar", "", "", "JAR");
    // The JAD has no row; it is found beside the JAR by the same mark and folder with another
    // extension.
    WriteFile(4, 0x40, "jad", "JAD");
    ICore& core = OpenContent();
    ICoreInternals::RenderContentBody(core, "[soft,id=40][soft,id=41]");
    const std::string body = Shown();
    const std::size_t jad = body.find("下载JAD文件");
    ASSERT_NE(jad, std::string::npos) << body;
    EXPECT_LT(jad, body.find("下载JAR文件"));
    // The JAD's link carries the mark of the item itself, 40.
    EXPECT_NE(body.find("Matter=40&amp;Width=0&amp;Height=0\">下载JAD文件"), std::string::npos)
        << body;
    // The second item has no JAD file: its only link is the JAR's.
    EXPECT_EQ(body.find("下载JAD文件", jad + 1), std::string::npos) << body;
    EXPECT_NE(body.find("Matter=41&amp;Width=0&amp;Height=0\">下载JAR文件"), std::string::npos)
        << body;
}

TEST_F(MediaTest, PreviewsOfVideosOnlyWhenTheirTypeIsAllowedAndNeverOfRings) {
    site_.Setting("PrevWidth", "50");
    site_.Setting("PrevHeight", "50");
    AddMatter(0x50, 2, "mid", "ring.mid", ",Preview", ",'gif'", "MID");
    // The ring has a preview row and a small picture on disk, so a missing image below is due to
    // the category alone.
    WriteFile(2, 0x50, "gif", testing::MakePicture("GIF", 20, 20));
    // The type is stored as "GIF" while the setting and the file have "gif": case must not matter.
    AddMatter(0x51, 3, "3gp", "clip.3gp", ",Preview", ",'GIF'", "3GP");
    WriteFile(3, 0x51, "gif", testing::MakePicture("GIF", 100, 80));
    ICore& core = OpenContent();
    // Checked before the video is rendered, because both go into the same body.
    ICoreInternals::RenderContentBody(core, "[ring,id=50]");
    EXPECT_EQ(Shown().find("<img"), std::string::npos) << Shown();
    ICoreInternals::RenderContentBody(core, "[video,id=51]");
    const std::string body = Shown();
    // The test has not written this file. Rendering creates it, named by the mark with a "P"
    // added.
    const std::string preview = "/images/video/" + Day() + "/51P.gif";
    EXPECT_NE(body.find("<img src=\"" + preview + "\" alt=\"加载中……\"/>"), std::string::npos)
        << body;
    // The preview keeps its proportions: 100x80 is halved to fit 50x50 and gives 50x40.
    const testing::PictureInfo info = testing::InspectPicture(site_.Root() + preview);
    EXPECT_EQ(info.width, 50);
    EXPECT_EQ(info.height, 40);
}

TEST_F(MediaTest, PicturesShowTheirDetailsAndTheDownloadSizes) {
    site_.Setting("DownType", "1");
    // Of the four sizes only the first and third can be used: "big" is no size and "-1x5" has a
    // negative side. They are dropped without stopping the rest.
    site_.Setting("DownConfig", "128x160|big|176x220|-1x5");
    site_.Setting("DownOrig", "1");
    // Fitting 300x200 into 176x208 scales by 176/300, which makes the height 117.
    AddMatter(0x60, 1, "jpg", "photo.jpg", ",Content,Download", ",'说明',7",
              testing::MakePicture("JPEG", 300, 200));
    ICore& core = OpenContent();
    ICoreInternals::RenderContentBody(
        core, "[image,id=60,download=1,name=1,imageSize=1,fileSize=0,content=1,count=1]");
    const std::string body = Shown();
    // The stored picture was fitted into the keep box and its new size recorded.
    EXPECT_NE(body.find("图片名称：photo.jpg<br/>图片尺寸：176x117<br/>图片说明：说明<br/"
                        ">下载次数：7<br/>按下列尺寸下载<br/>"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("Width=128&amp;Height=160\">128x160</a><br/>"), std::string::npos) << body;
    EXPECT_NE(body.find("Width=176&amp;Height=220\">176x220</a><br/>"), std::string::npos) << body;
    EXPECT_EQ(body.find(">big<"), std::string::npos) << body;
    EXPECT_EQ(body.find("-1x5"), std::string::npos) << body;
    // The original size on offer is that of the fitted picture, no longer 300x200.
    EXPECT_NE(body.find("Width=176&amp;Height=117\">原始尺寸下载</a>"), std::string::npos) << body;
}

TEST_F(MediaTest, AnAttachedItemFollowsTheContentsDownloadFlag) {
    site_.Setting("PrevWidth", "50");
    site_.Setting("PrevHeight", "50");
    // The picture is smaller than the preview box, and still the page shows a preview file,
    // 70P.gif, and not the stored one.
    AddMatter(0x70, 1, "gif", "pic.gif", ",Width,Height", ",10,10",
              testing::MakePicture("GIF", 10, 10));
    AddMatter(0x71, 4, "zip", "tool.zip", ",Download", ",2", std::string(100, 'z'));
    // With Download 0 the picture shows its preview and no download links, while the zip file
    // keeps its details and its link.
    for (const int32_t mark : {0x70, 0x71}) {
        ICore& core = OpenContent();
        // The content lives in this table object alone; no row is written for it.
        const std::shared_ptr<runtime::ITable> content = page_.kernel->Table("ZAVIO_CONTENT");
        content->SetItem("SeqId", Variant(int32_t{34}));
        content->SetItem("Matter", Variant(mark));
        content->SetItem("Download", Variant(int32_t{0}));
        // Must come before the export, which takes the item's mark and the ContentId of its link
        // from this table.
        ICoreInternals::SetContent(core, content);
        ICoreInternals::ExportContentMatter(core);
        if (mark == 0x70) {
            EXPECT_EQ(Shown(), "<p align=\"left\"><img src=\"/images/image/" + Day() +
                                   "/70P.gif\" alt=\"加载中……\"/><br/></p>");
        } else {
            EXPECT_EQ(Shown(),
                      "<p align=\"left\">文件大小：0.10 KB<br/>下载次数：2<br/><a "
                      "href=\"/view.asp?Type=1&amp;"
                      "StapleId=12&amp;ContentId=34&amp;Matter=71&amp;Width=0&amp;Height=0\">"
                      "下载到手机</a><br/></p>");
        }
        TearDown();
    }
}

TEST_F(MediaTest, MediaPageAddresses) {
    AddMatter(0x4A3B, 1, "jpg", "pic.jpg");
    AddStaple(20, 0, "20", "Fee", ",IsMISC,MISC_Visit,MISC_Fee,MISC_Type", ",1,'/misc/','/fee/',1");
    // Three sections to tell apart: 20 is paid with type 1, 21 lies below it with type 2 and paths
    // of its own, and 22 has nothing of its own.
    AddStaple(21, 20, "20_21", "Monthly", ",IsMISC,MISC_Visit,MISC_Fee,MISC_Type",
              ",1,'/month/','/fee2/',2");
    AddStaple(22, 20, "20_22", "Below");
    site_.Setting("IsRewrite", "1");
    // This visitor accepts PNG but not JPEG, so the jpg item is addressed as pic.png.
    ICore& core = OpenContent("text/vnd.wap.wml, image/png");
    const std::shared_ptr<runtime::ITable> row = page_.kernel->Table("ZAVIO_MATTER");
    // The row is looked up by the decimal mark, 19003, while the address carries 4A3B.
    ASSERT_TRUE(row->Exec("*", "Mark=" + std::to_string(0x4A3B)));
    EXPECT_EQ(ICoreInternals::ViewURL(core, *row, 12, 34, 176, 208, "jpg", "12"),
              "/download/12/34/image/" + Day() + "/176/208/4A3B/pic.png");
    // Type 1 puts the MISC_Fee path in front of the address.
    EXPECT_EQ(ICoreInternals::ViewURL(core, *row, 20, 34, 1, 2, "jpg", "20"),
              "/fee/download/20/34/image/" + Day() + "/1/2/4A3B/pic.png");
    // Type 2 puts MISC_Visit in front, and the section's own values go before those of its parent.
    EXPECT_EQ(ICoreInternals::ViewURL(core, *row, 21, 34, 1, 2, "jpg", "20_21"),
              "/month/download/21/34/image/" + Day() + "/1/2/4A3B/pic.png");
    // Section 22 takes the type and path of section 20, the ancestor in its path "20_22".
    EXPECT_EQ(ICoreInternals::ViewURL(core, *row, 22, 34, 1, 2, "jpg", "20_22"),
              "/fee/download/22/34/image/" + Day() + "/1/2/4A3B/pic.png");
    TearDown();
    site_.Setting("IsRewrite", "0");
    ICore& plain = OpenContent("text/vnd.wap.wml, image/png");
    // Without rewriting, the day, folder and file name are gone and the mark alone identifies the
    // item. The table read on the first page is used again; the shared pointer keeps it.
    EXPECT_EQ(ICoreInternals::ViewURL(plain, *row, 12, 34, 176, 208, "jpg", "12"),
              "/view.asp?Type=1&StapleId=12&ContentId=34&Matter=4A3B&Width=176&Height=208");
}

TEST(MediaTextTest, FileNamesAndSuffixes) {
    // The UTF-8 bytes are encoded one by one, and a blank becomes "%20", not "+".
    EXPECT_EQ(ICoreInternals::EncodeFileName("我的"), "%E6%88%91%E7%9A%84");
    EXPECT_EQ(ICoreInternals::EncodeFileName("a b"), "a%20b");
    EXPECT_EQ(ICoreInternals::EncodeFileName(""), "");
    // The parentheses around $(Hit) are plain text and stay, while the pair inside $(Time(...))
    // encloses the date pattern.
    EXPECT_EQ(ICoreInternals::FormatSuffix(12, kIntime, "($(Hit)) $(Time(MM-DD))"),
              "(12) " + shared::FormatDate(shared::StampToDate(kIntime), "MM-DD"));
}

}  // namespace
}  // namespace zv::front
