// Advertisements on front pages: the chosen one and one drawn by the database, each kind written
// through the click counter, and every advertisement written counted once.
#include <gtest/gtest.h>

#include "satellite_site.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/error.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::Occurrences;
using testing::RequestBuilder;

// Renders advertisements through ExportAds and checks both the markup and the Look counter. AddAds
// stores a row and returns its id, Show opens a front page, exports one advertisement and returns
// the body as XML, and Look reads the counter back through a page of its own. Tests therefore add
// rows first, call Show, and compare counters last, since each Show that writes an advertisement
// also raises its count.
class AdsTest : public ::testing::TestWithParam<platform::db::Engine> {
protected:
    void SetUp() override { ZV_SKIP_UNLESS_AVAILABLE(site_); }

    // The texts go between single quotes as they are, so callers must pass none that contain an
    // apostrophe.
    int32_t AddAds(int32_t category, const std::string& title, const std::string& content) {
        site_.Sql("INSERT INTO ZAVIO_ADS (Category,Title,Content) VALUES (" +
                  std::to_string(category) + ",'" + title + "','" + content + "')");
        // The highest SeqId is the row just inserted, because ids rise and nothing else adds rows
        // in between.
        return shared::ToLng(Variant(Value("SELECT MAX(SeqId) FROM ZAVIO_ADS")));
    }
    // Expects a query that yields a row and returns its first column as text. The value is copied
    // out before the page ends.
    std::string Value(const std::string& sql) {
        auto page = site_.Open(RequestBuilder("/x.asp").Build(), "/x.asp", false);
        std::string v = shared::ToStr(page.kernel->Execute(sql)->Field(0));
        page.End();
        return v;
    }
    int32_t Look(int32_t id) {
        return shared::ToLng(
            Variant(Value("SELECT Look FROM ZAVIO_ADS WHERE SeqId=" + std::to_string(id))));
    }
    // The page's body after ExportAds of the id.
    std::string Show(const std::string& id) {
        auto page = site_.Open(RequestBuilder("/index.asp").Build(), "/index.asp");
        page.core->ExportAds(id);
        // The body is taken as text before the page is shut down, so the result does not depend on
        // the closed page.
        std::string xml = page.core->XMLParser()->Body()->Xml();
        page.core->SetExport(false);
        page.core->Terminate();
        page.End();
        return xml;
    }

    // GoogleTest builds a new fixture for each test, so every test has its own site object for its
    // engine.
    FrontSite site_{GetParam()};
};

TEST_P(AdsTest, LinkGoesThroughTheCounterWithTheWholeAddress) {
    const int32_t id = AddAds(0, "去看看", "http://other.example/p?a=1&b=2");
    AddAds(0, "别的", "http://x.example/");
    const std::string xml = Show(std::to_string(id));
    // The target is encoded as a whole, dots included: its "&b=2" becomes "%26b%3D2" and stays
    // part of the URL parameter instead of starting a new one. The counter link's own ampersands
    // appear as &amp; because the body is XML.
    EXPECT_NE(xml.find("/ads.asp?id=" + std::to_string(id) +
                       "&amp;URL=http%3A%2F%2Fother%2Eexample%2Fp%3Fa%3D1%26b%3D2"
                       "&amp;MEMID=%24%28MEMID%29&amp;CoopId=%24%28CoopId%29"),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find("去看看"), std::string::npos);
    EXPECT_EQ(xml.find("别的"), std::string::npos);
    EXPECT_EQ(Look(id), 1);
    // The second row was inserted right after the first and so has the next id; it was not shown
    // and must stay at zero.
    EXPECT_EQ(Look(id + 1), 0);
}

// For category 2 the title holds the image path and the content holds the address to link to.
TEST_P(AdsTest, ImagesWithAndWithoutAnAddress) {
    const int32_t linked = AddAds(2, "/images/ad.gif", "http://shop.example/");
    const int32_t alone = AddAds(2, "/images/ad2.gif", "");
    const std::string with_link = Show(std::to_string(linked));
    EXPECT_NE(with_link.find("<a href=\"/ads.asp?id=" + std::to_string(linked)), std::string::npos)
        << with_link;
    EXPECT_NE(with_link.find("src=\"/images/ad.gif\""), std::string::npos);
    EXPECT_NE(with_link.find("加载中……"), std::string::npos);
    const std::string image = Show(std::to_string(alone));
    // Without an address the image is written bare, with no anchor around it, yet it still counts
    // as shown below.
    EXPECT_EQ(image.find("<a "), std::string::npos) << image;
    EXPECT_NE(image.find("src=\"/images/ad2.gif\""), std::string::npos);
    EXPECT_EQ(Look(linked), 1);
    EXPECT_EQ(Look(alone), 1);
}

TEST_P(AdsTest, TextKeepsItsWordsAroundTheCountedLink) {
    // For category 1 the content is markup, and the address inside its anchor is the one sent
    // through the counter.
    const int32_t id = AddAds(1, "", "买前<a href=\"http://a.example/x\">点这里</a>买后");
    const std::string xml = Show(std::to_string(id));
    const std::size_t before = xml.find("买前");
    const std::size_t link = xml.find("URL=http%3A%2F%2Fa%2Eexample%2Fx");
    const std::size_t after = xml.find("买后");
    // These must be assertions: npos is the largest value, so a missing closing text would
    // otherwise pass the order check below.
    ASSERT_NE(before, std::string::npos) << xml;
    ASSERT_NE(link, std::string::npos) << xml;
    ASSERT_NE(after, std::string::npos) << xml;
    EXPECT_LT(before, link);
    EXPECT_LT(link, after);
    EXPECT_NE(xml.find("点这里"), std::string::npos);
    EXPECT_EQ(Look(id), 1);
}

TEST_P(AdsTest, UnknownKindIsCountedButNotWritten) {
    // No output is defined for category 5, so neither title nor address may appear, but the
    // showing is counted all the same.
    const int32_t id = AddAds(5, "t5", "http://five.example/");
    const std::string xml = Show(std::to_string(id));
    EXPECT_EQ(xml.find("five"), std::string::npos);
    EXPECT_EQ(xml.find("t5"), std::string::npos);
    EXPECT_EQ(Look(id), 1);
}

TEST_P(AdsTest, RandomChoiceDrawsFromTheWholeTable) {
    // No advertisement: nothing written, nothing counted.
    EXPECT_EQ(Show("").find("ads.asp"), std::string::npos);
    const int32_t first = AddAds(0, "A1", "http://a.example/");
    const int32_t second = AddAds(0, "A2", "http://b.example/");
    // An empty id, zero and text that is no number all mean a random draw. Three draws give the
    // sum of 3 checked below.
    for (const char* id : {"", "0", "abc"})
        EXPECT_EQ(Occurrences(Show(id), "ads.asp?id="), 1) << id;
    // Each draw counted exactly one showing, whichever it drew.
    EXPECT_EQ(Look(first) + Look(second), 3);
    // Many draws reach both rows: the order is the database's RANDOM().
    for (int i = 0; i < 60 && (Look(first) == 0 || Look(second) == 0); ++i) Show("");
    // The loop stops once both rows have been seen. With even odds, 60 further draws would miss
    // one row with a chance of about 1 in 2^60, so a failure here points to the draw and not to
    // bad luck.
    EXPECT_GT(Look(first), 0);
    EXPECT_GT(Look(second), 0);
}

TEST_P(AdsTest, MissingIdWritesNothingAndNegativeIdIsAnError) {
    AddAds(0, "A1", "http://a.example/");
    EXPECT_EQ(Show("9999").find("ads.asp"), std::string::npos);
    // The page is opened by hand instead of through Show, so that it can still be closed after the
    // exception.
    auto page = site_.Open(RequestBuilder("/index.asp").Build(), "/index.asp");
    EXPECT_THROW(page.core->ExportAds("-2"), platform::ComError);
    page.core->SetExport(false);
    page.core->Terminate();
    page.End();
}

// The statements of the other dialects, as the database error that carries them shows them.
TEST_P(AdsTest, StatementsOfTheOtherDialects) {
    AddAds(0, "A1", "http://a.example/");
    // A first page stores the guest record, so that the pages below read no row of their own.
    Show("9999");
    // Each statement asks for one random row in its dialect's own way. In the last, the sort sits
    // in an inner query because ROWNUM is assigned before ORDER BY applies; a flat query would
    // pick a row first and sort afterwards.
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0, "SELECT TOP 1 *,RND(SeqId) FROM ZAVIO_ADS ORDER BY RND(SeqId)"},
        {1, "SELECT TOP 1 * FROM ZAVIO_ADS ORDER BY NEWID()"},
        {2, "SELECT * FROM (SELECT * FROM ZAVIO_ADS ORDER BY SYS_GUID()) WHERE ROWNUM<=1"},
    };
    for (const auto& [dialect, statement] : cases) {
        // Set before the page is opened, so that the page works with this dialect from its start.
        site_.SetEntry("Zavio.DataType", Variant(dialect));
        auto page = site_.Open(RequestBuilder("/index.asp").Build(), "/index.asp");
        try {
            page.core->ExportAds("");
            ADD_FAILURE() << "dialect " << dialect << " ran on this engine";
        } catch (const platform::db::DbError& e) {
            // The engines under test cannot run these statements, and the error they raise carries
            // the exact SQL to compare.
            EXPECT_EQ(e.Statement(), statement);
        }
        if (dialect == 1) {
            try {
                // A chosen id replaces the random order with a WHERE on SeqId, while the TOP 1
                // form stays.
                page.core->ExportAds("7");
            } catch (const platform::db::DbError& e) {
                EXPECT_EQ(e.Statement(), "SELECT TOP 1 * FROM ZAVIO_ADS WHERE SeqId=7");
            }
        }
        // The page is closed after the failed statement too, before the next dialect opens
        // another.
        page.core->SetExport(false);
        page.core->Terminate();
        page.End();
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, AdsTest, ::testing::ValuesIn(testing::AllEngines()),
                         testing::EngineNamer());

}  // namespace
}  // namespace zv::front
