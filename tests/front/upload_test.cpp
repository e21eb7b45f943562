// Member publishing: the sections and levels that may publish, the form, the refusals that store
// nothing, the attachment as a media item with its fitted picture, and the review wait.
#include <gtest/gtest.h>

#include <filesystem>

#include "images.hpp"
#include "satellite_site.hpp"
#include "zv/front/upload.hpp"
#include "zv/platform/clock.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::Part;
using testing::RequestBuilder;
using testing::RunSatellite;

constexpr int32_t kMember = 40001;

// The database and the folders come from site_, the day from clock_: the fixed time falls on 29
// February 2024, which is the folder name that Stored looks in. Moving the clock breaks the
// picture tests.
class UploadTest : public ::testing::TestWithParam<platform::db::Engine> {
protected:
    void SetUp() override {
        ZV_SKIP_UNLESS_AVAILABLE(site_);
        std::filesystem::create_directories(std::filesystem::path(site_.Root()) / "images");
        site_.Setting("AllowImage", "gif|jpg");
        site_.Setting("AllowRing", "mp3");
        site_.Setting("KeepWidth", "100");
        site_.Setting("KeepHeight", "80");
        testing::AddMember(site_, kMember, "作者");
        testing::AddMember(site_, 40009, "visitor", 100);
        // 1 open to members, 2 open and reviewed, 3 closed, 4 a link section open to members.
        AddStaple("开放", 0, 1, 0);
        AddStaple("审核", 0, 1, 1);
        AddStaple("关闭", 0, 0, 0);
        AddStaple("链接", 1, 1, 0);
        // The next media number is 5001 (hexadecimal 1389).
        site_.SetEntry("Zavio.Matter", Variant(int32_t{5000}));
    }

    // The sections share the template tpl and the group 7, which a publication and its media item
    // take over from their section. No id is given, so the order of the calls in SetUp makes them
    // 1 to 4.
    void AddStaple(const std::string& title, int32_t category, int32_t publish, int32_t examine) {
        site_.Sql(
            "INSERT INTO ZAVIO_STAPLE (Title,Category,Publish,Examine,ContentTemplet,GroupId,Mark) "
            "VALUES ('" +
            title + "'," + std::to_string(category) + "," + std::to_string(publish) + "," +
            std::to_string(examine) + ",'tpl',7,'9_" + title + "')");
    }
    testing::SatelliteOutcome Get(int32_t staple, int32_t member = kMember) {
        return RunSatellite<IUpload>(
            site_,
            RequestBuilder("/upload.asp?StapleId=" + std::to_string(staple) + "&PageNo=3").Build(),
            "/upload.asp", "ZVFront.IUpload", member);
    }
    // The content type names the boundary that separates the parts of the body, so Multipart and
    // MultipartType have to be used together.
    testing::SatelliteOutcome Post(int32_t staple, const std::vector<Part>& parts,
                                   int32_t member = kMember) {
        return RunSatellite<IUpload>(
            site_,
            RequestBuilder("/upload.asp?StapleId=" + std::to_string(staple))
                .Method("POST")
                .Body(testing::Multipart(parts), testing::MultipartType())
                .Build(),
            "/upload.asp", "ZVFront.IUpload", member);
    }
    std::string Value(const std::string& sql) {
        auto page = site_.Open(RequestBuilder("/x.asp").Build(), "/x.asp", false);
        std::string v = shared::ToStr(page.kernel->Execute(sql)->Field(0));
        page.End();
        return v;
    }
    std::filesystem::path Stored(const std::string& name) const {
        return std::filesystem::path(site_.Root()) / "images/image/20240229" / name;
    }
    // Looks for both rows and the file, as a refusal that comes too late can leave any one of
    // them. The one file name it knows is that of the first picture after SetUp, so it suits tests
    // in which no post has succeeded.
    bool NothingStored() {
        return Value("SELECT COUNT(*) FROM ZAVIO_CONTENT") == "0" &&
               Value("SELECT COUNT(*) FROM ZAVIO_MATTER") == "0" &&
               !std::filesystem::exists(Stored("1389.gif"));
    }
    static bool Has(const testing::SatelliteOutcome& o, std::string_view text) {
        return o.xml.find(text) != std::string::npos;
    }

    FrontSite site_{GetParam()};
    testing::FixedClock clock_;
};

TEST_P(UploadTest, SectionsThatTakeNoPublication) {
    // The closing digit tells the cases apart: 1 no such section, 2 a link section, 3 a section
    // closed to publishing. Section 4 has Publish set to 1, so its refusal comes from its category
    // alone.
    EXPECT_TRUE(Has(Get(99), "找不到您要发布内容的目的栏目1"));
    EXPECT_TRUE(Has(Get(4), "找不到您要发布内容的目的栏目2"));
    EXPECT_TRUE(Has(Get(3), "找不到您要发布内容的目的栏目3"));
    EXPECT_FALSE(Has(Get(3), "标题："));
}

TEST_P(UploadTest, FormListsTheAllowedFormats) {
    const auto page = Get(1);
    // The list joins AllowImage and AllowRing in that order, with 、 in place of each | of the
    // settings.
    EXPECT_TRUE(Has(page, "支持如下格式的附件：gif、jpg、mp3"));
    EXPECT_TRUE(Has(page, "enctype=\"multipart/form-data\""));
    EXPECT_TRUE(Has(page, "/upload.asp?StapleId=1&amp;PageNo=3"));
    EXPECT_TRUE(Has(page, "type=\"file\""));
    EXPECT_TRUE(Has(page, "返回开放"));
    EXPECT_TRUE(Has(page, "/staple.asp?StapleId=1&amp;PageNo=3"));
    EXPECT_TRUE(Has(page, "$(BackHome,1,"));
}

TEST_P(UploadTest, VisitorsGetThePromptAlsoOnAPost) {
    // 0 is a guest; 40009 has a user row but is refused like one. The title is filled and the file
    // is an allowed picture, so only the user can be the reason for the refusal.
    for (int32_t member : {0, 40009}) {
        const auto page = Post(1,
                               {{"Title", std::nullopt, "t"},
                                {"Matter", "a.gif", testing::MakePicture("GIF", 10, 10)}},
                               member);
        EXPECT_TRUE(Has(page, "只有注册用户才能发布内容"));
    }
    EXPECT_TRUE(NothingStored());
}

TEST_P(UploadTest, PublicationWithoutAFile) {
    // nullopt marks a plain field, an empty file name a file input that was left blank. The latter
    // counts as no attachment: Matter is 0 and no media row appears.
    const auto page = Post(
        1,
        {{"Title", std::nullopt, " 标题 "}, {"Content", std::nullopt, "正文"}, {"Matter", "", ""}});
    EXPECT_TRUE(Has(page, "内容发布成功"));
    EXPECT_FALSE(Has(page, "标题："));
    EXPECT_EQ(Value("SELECT Title FROM ZAVIO_CONTENT"), "标题");
    EXPECT_EQ(Value("SELECT Matter FROM ZAVIO_CONTENT"), "0");
    // Examine runs opposite ways in the section and in the row: section 1 has 0, no review, and
    // its rows get 1 at once; section 2 has 1, and its rows wait at 0.
    EXPECT_EQ(Value("SELECT Examine FROM ZAVIO_CONTENT"), "1");
    EXPECT_EQ(Value("SELECT Templet FROM ZAVIO_CONTENT"), "tpl");
    EXPECT_EQ(Value("SELECT UserName FROM ZAVIO_CONTENT"), "作者");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_MATTER"), "0");
}

TEST_P(UploadTest, RefusalsStoreNothing) {
    const std::string gif = testing::MakePicture("GIF", 10, 10);
    struct Case {
        std::vector<Part> parts;
        std::string message;
    };
    // The length 12 is given because the program's data holds a zero byte, where a plain literal
    // would end. The last file alone has as many bytes as the limit, 5242880, so the multipart
    // lines around it push the request over.
    const std::vector<Case> cases = {
        // An empty title refuses the post before its file is kept.
        {{{"Title", std::nullopt, "   "}, {"Matter", "a.gif", gif}}, "请输入标题"},
        {{{"Title", std::nullopt, "t"}, {"Matter", "a.exe", std::string("MZ\x90\x00 program", 12)}},
         "不支持的文件格式"},
        {{{"Title", std::nullopt, "t"}, {"Matter", "big.gif", std::string(5242880, 'x')}},
         "超过最大数据请求长度：5242880"},
    };
    // The cases share one site, so anything one of them leaves behind also fails those after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto page = Post(1, c.parts);
        EXPECT_TRUE(Has(page, c.message));
        EXPECT_TRUE(Has(page, "type=\"file\""));
        EXPECT_TRUE(NothingStored());
    }
}

TEST_P(UploadTest, PictureIsFittedIntoTheBox) {
    const auto page =
        Post(1, {{"Title", std::nullopt, "图"},
                 {"Matter", "C:\\album\\photo.gif", testing::MakePicture("GIF", 200, 100)}});
    EXPECT_TRUE(Has(page, "内容发布成功"));
    // 200 by 100 goes into 100 by 80: the width needs a factor of 1/2, the height only 4/5. The
    // smaller one is applied to both sides, which gives 100 by 50 and keeps the proportions.
    const testing::PictureInfo info = testing::InspectPicture(Stored("1389.gif").string());
    EXPECT_EQ(info.width, 100);
    EXPECT_EQ(info.height, 50);
    EXPECT_EQ(Value("SELECT Width FROM ZAVIO_MATTER"), "100");
    EXPECT_EQ(Value("SELECT Height FROM ZAVIO_MATTER"), "50");
    EXPECT_EQ(Value("SELECT Mark FROM ZAVIO_MATTER"), "5001");
    // The title is what follows the last backslash of the client's path; Source keeps the whole
    // path.
    EXPECT_EQ(Value("SELECT Title FROM ZAVIO_MATTER"), "photo.gif");
    EXPECT_EQ(Value("SELECT Source FROM ZAVIO_MATTER"), "C:\\album\\photo.gif");
    EXPECT_EQ(Value("SELECT Category FROM ZAVIO_MATTER"), "1");
    EXPECT_EQ(Value("SELECT GroupId FROM ZAVIO_MATTER"), "7");
    EXPECT_EQ(Value("SELECT Matter FROM ZAVIO_CONTENT"), "5001");
}

TEST_P(UploadTest, FileThatCannotBeWrittenGivesAnErrorAndNoRow) {
    // A folder where the file should go: the write fails.
    std::filesystem::create_directories(Stored("1389.gif"));
    const auto page = Post(1, {{"Title", std::nullopt, "t"},
                               {"Matter", "a.gif", testing::MakePicture("GIF", 10, 10)}});
    EXPECT_TRUE(Has(page, "附件保存失败"));
    EXPECT_TRUE(Has(page, "type=\"file\""));
    // NothingStored cannot be used here: the folder made above stands at the very path it looks
    // for, so it would report a stored file.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_CONTENT"), "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM ZAVIO_MATTER"), "0");
}

TEST_P(UploadTest, ReviewedSectionKeepsThePublicationWaiting) {
    const auto page = Post(2, {{"Title", std::nullopt, "待审"}});
    EXPECT_TRUE(Has(page, "内容发布成功，请等待站长审核"));
    EXPECT_EQ(Value("SELECT Examine FROM ZAVIO_CONTENT"), "0");
    const std::string id = Value("SELECT SeqId FROM ZAVIO_CONTENT");
    // The front site's content check does not let it through before the review.
    auto content = site_.Open(RequestBuilder("/content.asp?StapleId=2&ContentId=" + id).Build(),
                              "/content.asp");
    EXPECT_FALSE(content.core->CheckContent());
    // The page was opened for the check alone; its export is turned off before Terminate ends it.
    content.core->SetExport(false);
    content.core->Terminate();
    content.End();
}

INSTANTIATE_TEST_SUITE_P(Engines, UploadTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::front
