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

constexpr const char* kMatterConfig =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><config>"
    "<AllowImage>gif|jpg|png</AllowImage><AllowRing>mid</AllowRing><AllowVideo>3gp</AllowVideo>"
    "<AllowSoft>jar|zip</AllowSoft><KeepWidth>400</KeepWidth><KeepHeight>400</KeepHeight>"
    "<MatterGroup>1</MatterGroup><StapleGroup>0</StapleGroup></config>";

// The day folder of Intime 0 (1970-01-01 08:00:00).
constexpr const char* kDay = "19700101";

// The list's rows: the ids of its checkboxes in the order shown.
std::vector<int> ListedIds(const std::string& fragment) {
    static const std::regex box("name=\"SeqId\" value=\"(\\d+)\"");
    std::vector<int> ids;
    for (std::sregex_iterator it(fragment.begin(), fragment.end(), box), end; it != end; ++it)
        ids.push_back(std::stoi((*it)[1]));
    return ids;
}

class MatterLibraryTest : public testing::StapleSite {
protected:
    void SetUp() override {
        StapleSite::SetUp();
        if (IsSkipped()) return;
        UseConfig(kMatterConfig);
        group_ = Value("SELECT GroupId FROM ZAVIO_ADMIN WHERE Name='admin'");
        Put(1, 0, "1");
        Put(5, 1, "1_5");
        Put(7, 1, "1_7", "", ",Category", ",1");
    }

    std::string Send(const std::string& method, const std::string& target,
                     const std::string& body, const std::string& content_type,
                     std::shared_ptr<IPower> power = testing::FullPower()) {
        auto page = std::make_unique<Page>();
        zv::testing::RequestBuilder b(target);
        b.Method(method).Header("Host", "wap.example");
        if (!body.empty() || method == "POST") b.Body(body, content_type);
        page->context = site_.site.Context(b.Build(), "/admin_matter.asp");
        page->kernel =
            page->context->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        auto console = page->context->Server()->CreateObjectAs<IConsole>("ZVAdmin.IMatter");
        console->SetKernel(page->kernel);
        console->SetAdmin(AdminRow(*page->kernel));
        console->SetPower(std::move(power));
        console->main();
        return page->Body();
    }
    std::string Post(const std::string& handle, const std::string& fields,
                     std::shared_ptr<IPower> power = testing::FullPower()) {
        return Send("POST", "/admin_matter.asp?Handle=" + handle, fields,
                    "application/x-www-form-urlencoded", std::move(power));
    }
    std::string List(const std::string& query, std::shared_ptr<IPower> power = testing::FullPower()) {
        return Send("GET", "/admin_matter.asp?Handle=list" + query, {}, {}, std::move(power));
    }
    std::string Modify(int id, const std::vector<testing::Part>& parts,
                       std::shared_ptr<IPower> power = testing::FullPower()) {
        return Send("POST", "/admin_matter.asp?Handle=modify&SeqId=" + std::to_string(id),
                    testing::Multipart(parts),
                    std::string("multipart/form-data; boundary=") + testing::kBoundary,
                    std::move(power));
    }
    // A library row; the other group's when foreign.
    void PutMatter(int id, int category, const std::string& ext, int mark,
                   const std::string& more_columns = {}, const std::string& more_values = {},
                   bool foreign = false) {
        const bool titled = more_columns.find(",Title") != std::string::npos;
        Sql("INSERT INTO ZAVIO_MATTER (SeqId,Category,Ext,Mark,Intime,GroupId" +
            std::string(titled ? "" : ",Title") + more_columns + ") VALUES (" +
            std::to_string(id) + "," + std::to_string(category) + ",'" + ext + "'," +
            std::to_string(mark) + ",0," + (foreign ? group_ + "+1" : group_) +
            (titled ? "" : ",'m" + std::to_string(id) + "'") + more_values + ")");
    }
    std::set<std::string> MediaFiles() {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::recursive_directory_iterator(Root() + "/images"))
            if (e.is_regular_file() && e.path().filename() != ".keep")
                out.insert(std::filesystem::relative(e.path(), Root() + "/images").generic_string());
        return out;
    }
    void Write(const std::string& file, const std::string& data = "x") {
        site_.site.dir.Write("images/" + file, data);
    }
    bool Stored(const std::string& file) { return platform::fs::Exists(Root() + "/" + file); }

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
        const std::string fragment =
            List(c.query, c.restricted ? testing::PowerWithout({}, 0) : testing::FullPower());
        EXPECT_EQ(ListedIds(fragment), c.ids);
        EXPECT_EQ(fragment.find("尚无任何素材") != std::string::npos, c.ids.empty());
        EXPECT_NE(fragment.find("id=\"_keyword_\""), std::string::npos);
        EXPECT_EQ(fragment.find("条信息") != std::string::npos, !c.ids.empty());
    }
}

TEST_P(MatterLibraryTest, ListRowsShowPicturesSizesMembersAndEncodedTexts) {
    UseConfig(std::string(kMatterConfig)
                  .replace(std::string(kMatterConfig).find("<KeepWidth>400"), 14, "<KeepWidth>300"));
    const std::string dir = std::string("image/") + kDay + "/";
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
    Write(std::string("ring/") + kDay + "/25.mid", std::string(1536, 'm'));
    PutMatter(5, 2, "mid", 0x25, ",UserId,UserName,Title,Source,Content",
              ",12345,'<Tom>','a<b&c','s&','r<'");
    const std::string fragment = List("");
    auto row = [&](int id) {
        const std::size_t at = fragment.find("name=\"SeqId\" value=\"" + std::to_string(id) + "\"");
        EXPECT_NE(at, std::string::npos) << id;
        const std::size_t start = fragment.rfind("<tr", at);
        return fragment.substr(start, fragment.find("</tr>", at) - start);
    };
    EXPECT_NE(row(1).find(R"(align="absBottom" width="150" />)"), std::string::npos);
    EXPECT_EQ(row(2).find("width=\"150\""), std::string::npos);
    EXPECT_NE(row(2).find(">120x90<"), std::string::npos);
    EXPECT_NE(row(3).find(">300x150<"), std::string::npos);
    EXPECT_EQ(Value("SELECT Width FROM ZAVIO_MATTER WHERE SeqId=3") + "x" +
                  Value("SELECT Height FROM ZAVIO_MATTER WHERE SeqId=3"),
              "300x150");
    const shared::ImageSize fitted = shared::GetImageSize(Root() + "/images/" + dir + "23.png");
    EXPECT_EQ(fitted.width, 300);
    EXPECT_EQ(fitted.height, 150);
    EXPECT_EQ(Value("SELECT Width FROM ZAVIO_MATTER WHERE SeqId=4") + "x" +
                  Value("SELECT Height FROM ZAVIO_MATTER WHERE SeqId=4"),
              "200x100");
    const std::string ring = row(5);
    EXPECT_NE(ring.find(R"~(onclick="getUserDetail(12345)">&lt;Tom&gt;</a>)~"), std::string::npos);
    EXPECT_NE(ring.find(
                  "title=\"名称：a&lt;b&amp;c\r\n来自：s&amp;\r\n备注：r&lt;\r\n时间：1970-01-01\r\n\""),
              std::string::npos);
    EXPECT_NE(ring.find("target=\"_blank\">a&lt;b&amp;c</a>"), std::string::npos);
    EXPECT_NE(ring.find(">1.50 KB<"), std::string::npos);
    EXPECT_NE(ring.find(R"(<option value="2">隐藏</option>)"), std::string::npos);
    EXPECT_NE(row(1).find("<td>&nbsp;</td>"), std::string::npos);
}

TEST_P(MatterLibraryTest, ListPagesByTwenty) {
    for (int id = 1; id <= 45; ++id) PutMatter(id, 2, "mid", 0x100 + id);
    auto page = [&](int n) { return ListedIds(List("&Page=" + std::to_string(n))); };
    EXPECT_EQ(page(1).size(), 20u);
    EXPECT_EQ(page(2).front(), 21);
    EXPECT_EQ(page(3), (std::vector<int>{41, 42, 43, 44, 45}));
    EXPECT_NE(List("&Page=3").find("共45条信息"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Engines, MatterLibraryTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin
