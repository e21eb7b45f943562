// The site's front pages over the real server on loopback: each page for a WML handset, an XHTML
// Mobile Profile handset and a desktop browser, each answer well-formed in its markup; on both
// database engines.
#include <gtest/gtest.h>

#include "server_fixture.hpp"
#include "testing.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {


class FrontPagesTest : public testing::OnEachEngine<testing::LoopbackSiteTest> {
protected:
    void SetUp() override {
        InitOptions init;
        init.root = tmp_ / "site";
        StartServer(init);
    }
};

struct Handset {
    std::string name;
    std::string accept;
    std::string content_type;
    std::string root;  // the root element of the page
};

TEST_P(FrontPagesTest, EachPageForEachKindOfHandset) {
    const std::vector<Handset> handsets = {
        {"WML", "text/vnd.wap.wml, image/vnd.wap.wbmp", "text/vnd.wap.wml", "wml"},
        {"XHTML MP", "application/vnd.wap.xhtml+xml, application/xhtml+xml, text/html, image/gif",
         "application/vnd.wap.xhtml+xml", "html"},
        {"desktop", "text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8",
         "application/xhtml+xml", "html"},
    };
    for (const char* target : {"/", "/index.asp?PageNo=-2", "/staple.asp?StapleId=1&PageNo=99999999999",
                               "/content.asp?ContentId=1&PageId=abc"}) {
        for (const Handset& h : handsets) {
            const auto r = Get(target, h.accept);
            ASSERT_TRUE(r) << target << " " << h.name;
            EXPECT_EQ(r->status, 200) << target << " " << h.name;
            EXPECT_EQ(r->Header("Content-Type"), h.content_type + "; charset=utf-8") << target << " " << h.name;
            platform::xml::Document page;
            ASSERT_TRUE(page.LoadXml(r->body)) << target << " " << h.name << ": " << page.ParseErrorReason() << "\n"
                                               << r->body;
            EXPECT_EQ(page.DocumentElement()->Name(), h.root) << target << " " << h.name;
            EXPECT_NE(r->body.find("我的WAP站"), std::string::npos) << target << " " << h.name << "\n" << r->body;
            EXPECT_EQ(r->body.find("$("), std::string::npos) << r->body;
        }
    }
    // Twelve requests, six of them for the home page.
    EXPECT_EQ(shared::ToLng(application_->Get(shared::GetAppCacheKey("Zavio.VisitCount"))), 6);
}

ZV_ON_EACH_ENGINE(FrontPagesTest);

}  // namespace
}  // namespace zv::server
