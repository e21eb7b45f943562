// Front link addresses: the carried parameters added as placeholders when a link is built, and
// filled with the visitor's values when the page ends.
#include <gtest/gtest.h>

#include "front_site.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::RequestBuilder;

constexpr const char* kCarried = "MEMID=%24%28MEMID%29&CoopId=%24%28CoopId%29";

class LinksTest : public ::testing::Test {
protected:
    ICore& Open(std::string home = "/") {
        site_.SetEntry("Zavio.Home", Variant(home));
        page_ = site_.Open(RequestBuilder("/staple.asp?StapleId=5").Header("Host", "wap.example").Build(),
                           home + "staple.asp");
        return *page_.core;
    }
    void TearDown() override {
        if (!page_.core) return;
        page_.core->SetExport(false);
        page_.core->Terminate();
        page_.End();
    }
    FrontSite site_;
    testing::FrontPage page_;
};

TEST_F(LinksTest, BuildMode) {
    ICore& core = Open();
    const std::string carried = kCarried;
    struct Case {
        std::string in;
        std::string out;
    };
    for (const Case& c : {
             Case{"staple.asp?StapleId=5", "/staple.asp?StapleId=5&" + carried},
             Case{"http://wap.example/a/b.asp", "/a/b.asp?" + carried},
             Case{"HTTP://WAP.Example/x.asp", "/x.asp?" + carried},
             Case{"http://other.example/x.asp", "http://other.example/x.asp"},
             Case{"http://other.example/x.asp?", "http://other.example/x.asp"},
             Case{"wtai://wp/mc;13900000000", "wtai://wp/mc;13900000000"},
             Case{"a.asp?", "/a.asp?&" + carried},
             Case{"/root.asp", "/root.asp?" + carried},
             Case{"ftp://files.example/f", "/ftp://files.example/f?" + carried},  // only http:// and wtai:// leave
         }) {
        EXPECT_EQ(core.FormatURL(c.in), c.out) << c.in;
    }
}

TEST_F(LinksTest, BuildModeUnderAHomeFolderAndWithoutCarriedKeys) {
    ICore& core = Open("/wap/");
    EXPECT_EQ(core.FormatURL("index.asp"), "/wap/index.asp?" + std::string(kCarried));
    core.SetQuery("MEMID", Variant());
    core.SetQuery("CoopId", Variant());
    EXPECT_EQ(core.FormatURL("a.asp?"), "/wap/a.asp");
    EXPECT_EQ(core.FormatURL("a.asp"), "/wap/a.asp");
}

TEST_F(LinksTest, FillMode) {
    ICore& core = Open();
    const std::string memid = shared::ToStr(core.Query("MEMID"));
    core.SetQuery("Word", Variant("a b&c"));
    const std::string built = core.FormatURL("query.asp");
    EXPECT_EQ(built, "/query.asp?" + std::string(kCarried) + "&Word=%24%28Word%29");
    EXPECT_EQ(core.FormatURL(built + " value=\"$(MEMID)\"", true),
              "/query.asp?MEMID=" + memid + "&CoopId=0&Word=a+b%26c value=\"" + memid + "\"");

    // A link built while "Referer" was carried gets the page's address after the key is gone.
    core.SetQuery("Referer", Variant(core.Referer()));
    const std::string entry = core.FormatURL("login.asp");
    core.SetQuery("Referer", Variant());
    const std::string filled = core.FormatURL(entry + " " + "%24%28Refer%29", true);
    EXPECT_EQ(filled, "/login.asp?MEMID=" + memid + "&CoopId=0&Word=a+b%26c&Referer=%2Fstaple%2Easp%3FStapleId%3D5 " +
                          "%2Fstaple%2Easp%3FStapleId%3D5");
}

}  // namespace
}  // namespace zv::front
