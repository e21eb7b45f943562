// The front page's life cycle: filtered query and return address, visit counter, cookie probe,
// carried parameters, page numbers, client address, page head, decorations and the page's end.
#include <gtest/gtest.h>

#include <latch>
#include <limits>
#include <thread>
#include <vector>

#include "front_site.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::RequestBuilder;

// Opens pages on a test site and checks the core's state, its markup and the finished response.
// Open() hands back the core and the kernel; a test then calls Terminate(), which closes the page
// and drops the core's objects, and End(), which gives the response. Values needed after the end
// must therefore be read before Terminate(). SetExport(false) keeps the page's text out of the
// response where a test has no use for it.
class CoreTest : public ::testing::Test {
protected:
    // The Set-Cookie line of the cookie probe, "" when the answer sets none.
    static std::string ProbeCookie(const platform::HttpResponse& r) {
        for (const auto& [name, value] : r.headers) {
            // The header name is compared without regard to case, but the value must start with
            // exactly "COOKIE=", so other cookies set by the same response are passed over.
            if (platform::IEquals(name, "Set-Cookie") && value.rfind("COOKIE=", 0) == 0)
                return value;
        }
        return {};
    }

    FrontSite site_;
    // Keeps the time still. The expiry expected in CookieProbe, 28 February 2034 04:34:56 GMT,
    // holds only because this clock stands ten years earlier, on 29 February 2024.
    testing::FixedClock clock_;
};

// A raw query string and what must be left of it once the carried keys are taken out.
struct QueryCase {
    std::string query;
    std::string filtered;
};

class FilteredQueryTest : public CoreTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(FilteredQueryTest, CarriedKeysLeaveTheReturnAddress) {
    const QueryCase& c = GetParam();
    auto page =
        site_.Open(RequestBuilder("/staple.asp" + (c.query.empty() ? "" : "?" + c.query)).Build(),
                   "/staple.asp");
    EXPECT_EQ(ICoreInternals::FilteredQuery(*page.core), c.filtered);
    // When nothing is left of the query, the return address has no trailing "?".
    EXPECT_EQ(page.core->Referer(),
              c.filtered.empty() ? "/staple.asp" : "/staple.asp?" + c.filtered);
    page.core->Terminate();
    page.End();
}

// MEMID, CoopId and Referer are dropped in any spelling of case, with or without a value, but
// "Refer" stays because whole names are compared. Empty parts between "&" vanish, while a bare "b"
// is kept. A name ends at the first "=", so "memid=1=2" goes as one piece and "Id==3" stays whole.
// Kept parts are not decoded: "%26y%3D" comes out as it went in.
INSTANTIATE_TEST_SUITE_P(
    Queries, FilteredQueryTest,
    ::testing::Values(QueryCase{"PageNo=3&MEMID=abc&coopid=5&Refer=x", "PageNo=3&Refer=x"},
                      QueryCase{"", ""}, QueryCase{"&&a=1&REFERER=%2Fx&MEMID&b", "a=1&b"},
                      QueryCase{"x=%26y%3D&memid=1=2&Id==3", "x=%26y%3D&Id==3"}));

TEST_F(CoreTest, OnlyTheHomePageCountsVisits) {
    // No members besides the guest: the counter starts from the members' sum, 0.
    {
        auto page = site_.Open(RequestBuilder("/").Build(), "/index.asp");
        // The page already shows its own visit: the count goes from 0 to 1 before the content is
        // made.
        EXPECT_EQ(page.core->getVariables("$(VisitCount)", true), "1");
        page.core->Terminate();
        page.End();
    }
    EXPECT_EQ(shared::ToLng(site_.Entry("Zavio.VisitCount")), 1);
    // The whole path has to match, so a longer name or an index.asp in a subfolder does not count.
    for (const char* script : {"/staple.asp", "/content.asp", "/index.asp.bak", "/sub/index.asp"}) {
        auto page = site_.Open(RequestBuilder(script).Build(), script);
        page.core->Terminate();
        page.End();
    }
    EXPECT_EQ(shared::ToLng(site_.Entry("Zavio.VisitCount")), 1);
    {
        // The path is compared without regard to case, so this is the home page again.
        auto page = site_.Open(RequestBuilder("/INDEX.ASP").Build(), "/INDEX.ASP");
        page.core->Terminate();
        page.End();
    }
    EXPECT_EQ(shared::ToLng(site_.Entry("Zavio.VisitCount")), 2);
}

TEST_F(CoreTest, AnEmptyCounterStartsFromTheMembersSum) {
    site_.Sql(
        "INSERT INTO ZAVIO_USER (UserId,Nick,Status,VisitCount) VALUES (20000001,'a',9999,30)");
    site_.Sql(
        "INSERT INTO ZAVIO_USER (UserId,Nick,Status,VisitCount) VALUES (20000002,'b',9999,11)");
    auto page = site_.Open(RequestBuilder("/").Build(), "/index.asp");
    // The members' sum is 30 + 11 = 41, and this visit makes it 42. It is read before Terminate(),
    // so the visit is counted when the page opens.
    EXPECT_EQ(shared::ToLng(site_.Entry("Zavio.VisitCount")), 42);
    page.core->Terminate();
    page.End();
}

TEST_F(CoreTest, HomePagesServedAtOnceEachCount) {
    // The counter starts empty, so the pages also race to start it from the members' sum.
    site_.Sql(
        "INSERT INTO ZAVIO_USER (UserId,Nick,Status,VisitCount) VALUES (20000001,'a',9999,30)");
    constexpr int kThreads = 6;
    constexpr int kPages = 15;
    // The latch holds each thread until all six have arrived, so that their first pages meet the
    // empty counter together.
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < kPages; ++i) {
                auto page = site_.Open(RequestBuilder("/").Build(), "/index.asp");
                page.core->Terminate();
                page.End();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // 30 from the member plus 6 * 15 = 90 visits gives 120. A lost increment would leave less, and
    // so would a second start that put the counter back to 30 after visits had been counted.
    EXPECT_EQ(shared::ToLng(site_.Entry("Zavio.VisitCount")), 30 + kThreads * kPages);
}

TEST_F(CoreTest, TheCounterStopsAtTheLargestLong) {
    // One below the limit: the first page reaches 2147483647 and the second must leave it there.
    // The type is checked as well, since the count may neither wrap to a negative number nor widen
    // to another type.
    site_.SetEntry("Zavio.VisitCount", Variant(std::numeric_limits<int32_t>::max() - 1));
    for (int i = 0; i < 2; ++i) {
        auto page = site_.Open(RequestBuilder("/").Build(), "/index.asp");
        page.core->Terminate();
        page.End();
    }
    const Variant count = site_.Entry("Zavio.VisitCount");
    EXPECT_EQ(count.Type(), platform::VarType::kLong);
    EXPECT_EQ(count.AsInt32(), std::numeric_limits<int32_t>::max());
}

TEST_F(CoreTest, CookieProbe) {
    struct Case {
        std::string cookie_header;
        bool carried;
    };
    // Only the exact value "1" proves that the browser returns cookies, whether it comes alone or
    // among others. "COOKIE=" sends an empty value, while "" sends no Cookie header at all.
    for (const Case& c : {Case{"COOKIE=1", true}, Case{"MEMID=x; COOKIE=1", true},
                          Case{"COOKIE=2", false}, Case{"COOKIE=", false}, Case{"", false}}) {
        RequestBuilder request("/staple.asp");
        if (!c.cookie_header.empty()) request.Header("Cookie", c.cookie_header);
        auto page = site_.Open(request.Build(), "/staple.asp");
        EXPECT_EQ(page.core->Cookie(), c.carried) << c.cookie_header;
        // This holds back the page's text but not its headers, so the probe cookie is still
        // expected below.
        page.core->SetExport(false);
        page.core->Terminate();
        const std::string probe = ProbeCookie(page.End());
        if (c.carried) {
            EXPECT_EQ(probe, "") << c.cookie_header;
        } else {
            // Ten years on, and 29 February becomes the 28th in a year without it.
            EXPECT_NE(probe.find("COOKIE=1"), std::string::npos) << probe;
            EXPECT_NE(probe.find("expires=Tue, 28-Feb-2034 04:34:56 GMT"), std::string::npos)
                << probe;
            EXPECT_NE(probe.find("path=/"), std::string::npos) << probe;
        }
    }
}

TEST_F(CoreTest, CarriedParameters) {
    auto page = site_.Open(RequestBuilder("/staple.asp").Build(), "/staple.asp");
    ICore& core = *page.core;
    // Reads the carried list afresh on each call and keeps its order, so the checks below cover
    // order as well as content.
    const auto keys = [&] {
        std::string out;
        for (const auto& [key, value] : ICoreInternals::Carried(core))
            out += key + "=" + shared::ToStr(value) + ";";
        return out;
    };
    // The request brought no MEMID, yet the core already carries one of 24 characters.
    const std::string memid = shared::ToStr(core.Query("MEMID"));
    EXPECT_EQ(memid.size(), 24U);
    EXPECT_EQ(keys(), "MEMID=" + memid + ";CoopId=0;");

    // Reading a key that is not carried gives the empty value and carries it from then on.
    EXPECT_TRUE(core.Query("Missing").IsEmpty());
    EXPECT_EQ(keys(), "MEMID=" + memid + ";CoopId=0;Missing=;");
    // The address gets placeholders, not values: "%24%28MEMID%29" is "$(MEMID)" encoded. A value
    // set later in the page can thus still reach links that were written earlier.
    EXPECT_EQ(core.FormatURL("a.asp"),
              "/a.asp?MEMID=%24%28MEMID%29&CoopId=%24%28CoopId%29&Missing=%24%28Missing%29");

    // The empty text is a value; the empty value removes the key; keys keep their first place.
    core.SetQuery("Key", Variant(""));
    // Keys here are case-sensitive: "key" is added beside "Key", and removing "Key" further down
    // leaves "key" in place.
    core.SetQuery("key", Variant(int32_t{7}));
    core.SetQuery("Missing", Variant("m"));
    EXPECT_EQ(keys(), "MEMID=" + memid + ";CoopId=0;Missing=m;Key=;key=7;");
    core.SetQuery("Key", Variant());
    // Removing a key that was never carried changes nothing; unlike Query(), it does not add the
    // key.
    core.SetQuery("Absent", Variant());
    EXPECT_EQ(keys(), "MEMID=" + memid + ";CoopId=0;Missing=m;key=7;");

    // "Referer" in that spelling also moves the return address; removing it leaves the address.
    core.SetQuery("referer", Variant("/other.asp"));
    EXPECT_EQ(core.Referer(), "/staple.asp");
    core.SetQuery("Referer", Variant("/marker.asp?Id=1"));
    EXPECT_EQ(core.Referer(), "/marker.asp?Id=1");
    core.SetQuery("Referer", Variant());
    EXPECT_EQ(core.Referer(), "/marker.asp?Id=1");
    EXPECT_EQ(keys(), "MEMID=" + memid + ";CoopId=0;Missing=m;key=7;referer=/other.asp;");
    core.Terminate();
    page.End();
}

TEST_F(CoreTest, PageNumbersOutsideOneTo32767AreTheFirstPage) {
    struct Case {
        std::string value;
        int16_t page;
    };
    // A value is rounded first and then checked against the range. Halves go to the even
    // neighbour: 2.5 gives 2, 3.5 gives 4, and 0.5 gives 0, which is out of range and becomes 1.
    // 65539 must not be cut to 16 bits, which would make it page 3. "1e400" is too large for a
    // double, and "1%2C2" is the text "1,2", which must not be read as 12.
    for (const Case& c :
         {Case{"", 1}, Case{"0", 1}, Case{"word", 1}, Case{"-2", 1}, Case{"-70000", 1},
          Case{"32768", 1}, Case{"65539", 1}, Case{"99999999999999999999", 1}, Case{"1e400", 1},
          Case{"3", 3}, Case{"32767", 32767}, Case{" 12 ", 12}, Case{"2.5", 2}, Case{"3.5", 4},
          Case{"0.5", 1}, Case{"1%2C2", 1}}) {
        const std::string q = "PageNo=" + c.value + "&PageId=" + c.value;
        auto page = site_.Open(RequestBuilder("/content.asp?" + q).Build(), "/content.asp");
        EXPECT_EQ(ICoreInternals::PageNo(*page.core), c.page) << c.value;
        EXPECT_EQ(ICoreInternals::PageId(*page.core), c.page) << c.value;
        page.core->SetExport(false);
        page.core->Terminate();
        page.End();
    }
}

TEST_F(CoreTest, ValidAddresses) {
    for (const char* good : {"10.0.0.1", "1.2.3.4", "255.255.255.255", "001.2.3.004"}) {
        EXPECT_TRUE(ICoreInternals::IsValidIP(good)) << good;
    }
    // The first and the last part may not be 0, and there must be exactly four parts of digits up
    // to 255. The twenty-digit part must be refused and not wrap round to a small number.
    for (const char* bad :
         {"0.1.2.3", "1.2.3.0", "1.2.3", "1.2.3.4.5", "1.2.3.256", "1.2.3.a", "", "1..2.3",
          "1.2.3.", ".1.2.3", " 1.2.3.4", "1.2.3.99999999999999999999", "::1", "1.2.3.-4"}) {
        EXPECT_FALSE(ICoreInternals::IsValidIP(bad)) << bad;
    }
}

TEST_F(CoreTest, ForwardedForIsBelievedOnlyFromATrustedProxy) {
    struct Case {
        std::string remote;
        std::string forwarded;  // "-" for no header
        std::string client;
    };
    // "::1" works as a proxy here although IsValidIP refuses it: the connection's own address is
    // looked up in this list and need not be in dotted form.
    site_.Site().site->trusted_proxies = {"10.0.0.9", "10.0.0.8", "::1"};
    for (const Case& c : {
             Case{"192.0.2.7", "203.0.113.5", "192.0.2.7"},  // anyone may send the header
             Case{"10.0.0.9", "203.0.113.5", "203.0.113.5"},
             Case{"10.0.0.9", "-", "10.0.0.9"},
             Case{"10.0.0.9", "localhost", "10.0.0.9"},
             Case{"10.0.0.9", "1.2.3.256", "10.0.0.9"},
             Case{"10.0.0.9", "0.1.2.3", "10.0.0.9"},
             Case{"10.0.0.9", " 203.0.113.5 ", "203.0.113.5"},
             // The proxy appends what it saw; what the visitor sent before that is not believed.
             Case{"10.0.0.9", "1.1.1.1, 203.0.113.5", "203.0.113.5"},
             Case{"10.0.0.9", "203.0.113.5, 10.0.0.8", "203.0.113.5"},
             Case{"10.0.0.9", "203.0.113.5, unknown", "10.0.0.9"},
             Case{"::1", "198.51.100.2", "198.51.100.2"},
         }) {
        RequestBuilder request("/staple.asp");
        request.Remote(c.remote);
        if (c.forwarded != "-") request.Header("X-Forwarded-For", c.forwarded);
        auto page = site_.Open(request.Build(), "/staple.asp");
        EXPECT_EQ(page.core->IPAddr(), c.client) << c.remote << " / " << c.forwarded;
        page.core->SetExport(false);
        page.core->Terminate();
        page.End();
    }
}

TEST_F(CoreTest, PageHead) {
    site_.Setting("Description", "站点描述");
    // An empty setting leaves its meta element out; the expected head has a description but no
    // keywords.
    site_.Setting("Keywords", "");
    {
        auto page = site_.Open(RequestBuilder("/staple.asp").Build(), "/staple.asp");
        EXPECT_EQ(page.core->XMLParser()->Doctype(), "");
        const std::string head = page.core->XMLParser()->Head()->Xml();
        EXPECT_EQ(head,
                  "<head><meta http-equiv=\"cache-control\" content=\"no-cache\"/>"
                  "<meta http-equiv=\"cache-control\" content=\"max-age=0\"/>"
                  "<meta name=\"description\" content=\"站点描述\"/><title>测试站</title></head>");
        page.core->SetExport(false);
        page.core->Terminate();
        page.End();
    }
    // With the site's initial CheckXHTML value the doctype above is empty; each of these values
    // gives "wml". The setting is changed before Open(), because the doctype is fixed by the time
    // the page is handed back.
    for (const char* other : {"0", "", "yes"}) {
        site_.Setting("CheckXHTML", other);
        auto page = site_.Open(RequestBuilder("/staple.asp").Build(), "/staple.asp");
        EXPECT_EQ(page.core->XMLParser()->Doctype(), "wml") << other;
        page.core->SetExport(false);
        page.core->Terminate();
        page.End();
    }
}

TEST_F(CoreTest, AcceptedImageTypes) {
    // The types are found anywhere in the list and without regard to case, as "Image/JPEG" shows.
    auto page = site_.Open(RequestBuilder("/staple.asp")
                               .Header("Accept", "text/vnd.wap.wml, Image/JPEG, image/vnd.wap.wbmp")
                               .Build(),
                           "/staple.asp");
    EXPECT_FALSE(ICoreInternals::AcceptGif(*page.core));
    EXPECT_FALSE(ICoreInternals::AcceptPng(*page.core));
    EXPECT_TRUE(ICoreInternals::AcceptJpg(*page.core));
    EXPECT_TRUE(ICoreInternals::AcceptWbmp(*page.core));
    page.core->SetExport(false);
    page.core->Terminate();
    page.End();
}

TEST_F(CoreTest, HeadAdditionsBodyStyleAndCarriedFormFields) {
    auto page = site_.Open(RequestBuilder("/staple.asp").Build(), "/staple.asp");
    ICore& core = *page.core;
    // A second sound replaces the first, while style texts add up in call order, each closed by a
    // carriage return and a line feed. The bare "b.mid" is placed under /images/, and the rooted
    // picture path further down stays as given.
    core.SetBackSound("a.mid");
    core.SetBackSound("b.mid");
    core.SetCSS("p{color:red}");
    core.SetCSS("a{color:blue}");
    core.SetBackColor("#FFFFFF");
    core.SetBackImage("/images/bg.gif");
    // The form is opened before setQuery(), which adds a hidden field for each carried key, so
    // that the fields have a form to travel with. Their values are placeholders until the page
    // ends.
    core.XMLParser()->SetForm("msgbox.asp", "post", "", false);
    core.setQuery();
    const auto& xml = core.XMLParser();
    EXPECT_NE(xml->Head()->Xml().find(
                  "<bgsound>/images/b.mid</bgsound><style type=\"text/css\">p{color:red}&#13;\n"
                  "a{color:blue}&#13;\n</style>"),
              std::string::npos)
        << xml->Head()->Xml();
    EXPECT_NE(
        xml->Body()->Xml().find(
            "<input name=\"MEMID\" type=\"hidden\" value=\"$(MEMID)\" prefix=\"\" suffix=\"\"/>"
            "<input name=\"CoopId\" type=\"hidden\" value=\"$(CoopId)\" prefix=\"\" "
            "suffix=\"\"/>"),
        std::string::npos)
        << xml->Body()->Xml();

    // The end of the page adds the body style and fills the carried values into the tree.
    const std::string memid = shared::ToStr(core.Query("MEMID"));
    // Keeps the document alive past Terminate(), which drops the core's parser, so that the filled
    // tree can still be read.
    auto doc = xml->Core();
    core.Terminate();
    const std::string filled = doc->Xml();
    EXPECT_NE(filled.find("body{background-color:#FFFFFF;background-image:url('/images/"
                          "bg.gif');background-repeat:"
                          "no-repeat;background-attachment:fixed;background-position:center;}"),
              std::string::npos)
        << filled;
    EXPECT_NE(filled.find("value=\"" + memid + "\""), std::string::npos) << filled;
    EXPECT_NE(filled.find("name=\"CoopId\" type=\"hidden\" value=\"0\""), std::string::npos)
        << filled;
    page.End();
}

TEST_F(CoreTest, TerminateWithoutExportWritesNothingAndReleasesEverything) {
    auto page = site_.Open(RequestBuilder("/staple.asp").Build(), "/staple.asp");
    // Taken while the core still holds the kernel; exactly one reference fewer is expected after
    // Terminate().
    const long kernel_refs = page.kernel.use_count();
    page.core->XMLParser()->Println(Variant("text"));
    page.core->SetExport(false);
    page.core->Terminate();
    EXPECT_EQ(page.core->XMLParser(), nullptr);
    EXPECT_EQ(page.core->User(), nullptr);
    EXPECT_EQ(page.core->Coop(), nullptr);
    EXPECT_EQ(ICoreInternals::Carried(*page.core).size(), 0U);
    EXPECT_EQ(page.kernel.use_count(), kernel_refs - 1);  // the library's own reference is gone
    page.core->Terminate();                               // a second end does nothing
    const platform::HttpResponse r = page.End();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "");
}

TEST_F(CoreTest, RedirectEndsTheResponseAndTheHostStillEndsThePage) {
    auto page = site_.Open(RequestBuilder("/staple.asp").Build(), "/staple.asp");
    page.core->XMLParser()->Println(Variant("dropped"));
    // Redirect() leaves by an exception, so a page script does not reach its own Terminate() and
    // the host has to do the clean-up.
    EXPECT_THROW(page.core->Redirect("/index.asp"), platform::ResponseEnded);
    // The weak pointer watches the core without keeping it alive. The kernel is held by one local
    // reference, and the page's own pointers are dropped, so a count of 1 after EndPage() means
    // that nobody else holds it.
    std::weak_ptr<ICore> core = page.core;
    std::shared_ptr<runtime::IRuntime> kernel = page.kernel;
    page.core.reset();
    page.kernel.reset();
    page.context->EndPage();
    EXPECT_EQ(kernel.use_count(), 1);  // neither the host nor the library holds it any more
    EXPECT_TRUE(core.expired());
    const platform::HttpResponse r = page.context->Response()->Finish();
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.Header("Location"), "/index.asp");
    EXPECT_EQ(r.body.find("dropped"), std::string::npos);
}

TEST_F(CoreTest, NothingIsUsableBeforeInitialize) {
    // The last argument leaves out Initialize(), so the core exists but has not started.
    auto page = site_.Open(RequestBuilder("/staple.asp").Build(), "/staple.asp", false);
    EXPECT_THROW(page.core->SetCSS("p{}"), platform::ComError);
    EXPECT_THROW(page.core->setQuery(), platform::ComError);
    EXPECT_THROW(page.core->getVariables("$(UserName)", true), platform::ComError);
    // Without a kernel, Initialize() itself must fail with a ComError.
    page.core->SetKernel(nullptr);
    EXPECT_THROW(page.core->Initialize(), platform::ComError);
    page.core->Terminate();  // an ICore that never started ends quietly
    page.End();
}

}  // namespace
}  // namespace zv::front
