// The access rules of the front pages: which addresses and handsets the lists name, and front
// visitors refused by address and by handset once the settings page saved the rules, with a
// short page in the markup their handset reads.
#include <gtest/gtest.h>

#include "../../server/pages/access_rules.hpp"
#include "settings_site.hpp"
#include "zv/platform/xml.hpp"

namespace zv::server {
namespace {

using testing::FormBody;

TEST(AccessRuleLists, AnAddressIsNamedByItselfOrByWildcardsInItsLastTwoParts) {
    struct Case {
        const char* list;
        const char* address;
        bool named;
    };
    const Case cases[] = {
        {"10.0.0.1", "10.0.0.1", true},
        {"10.0.0.1", "10.0.0.11", false},
        {"10.0.0.2|10.0.0.1", "10.0.0.1", true},
        {"192.168.*.*", "192.168.40.7", true},
        {"192.168.*.*", "192.169.40.7", false},
        {"192.168.1.*", "192.168.1.200", true},
        {"192.168.1.*", "192.168.2.1", false},
        {"192.168.*.9", "192.168.3.9", true},
        // Wildcards count only in the last two parts; elsewhere they are plain text.
        {"*.*.1.1", "2.2.1.1", false},
        {"10.*.*.*", "10.1.2.3", false},
        {" 10.0.0.1 |", "10.0.0.1", true},
        {"10.0.0", "10.0.0.1", false},
        {"10.0.0.1.5", "10.0.0.1", false},
        {"", "10.0.0.1", false},
        {"||", "10.0.0.1", false},
        {"*.*.*.*", "::1", false},
        {"10.0.0.1", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pages::ListNamesAddress(c.list, c.address), c.named)
            << c.list << " / " << c.address;
    }
}

// An entry names a handset when it occurs anywhere in the agent text, whatever the letter case.
// The empty entries that "|" or an empty list yields must be passed over, because an empty text is
// found in every agent and would refuse all visitors.
TEST(AccessRuleLists, AHandsetIsNamedByAPartOfItsUserAgent) {
    struct Case {
        const char* list;
        const char* agent;
        bool named;
    };
    const Case cases[] = {
        {"M3Gate", "M3Gate 0.6", true},
        {"M3Gate", "Mozilla/4.0 (compatible; m3gate/1.0)", true},
        {"Nokia6600|M3Gate", "Nokia6600/1.0 (4.09.1) SymbianOS/7.0s", true},
        {"M3Gate", "Nokia6600/1.0", false},
        {"|", "Nokia6600/1.0", false},
        {"", "M3Gate 0.6", false},
        {"M3Gate", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pages::ListNamesHandset(c.list, c.agent), c.named) << c.list << " / " << c.agent;
    }
}

class AccessRulesTest : public testing::SettingsSite {
protected:
    // Posts both forms of the settings page, so the visits that follow run against rules stored by
    // the site itself. Both address lists are sent whatever the rule number is. The method returns
    // void because the ASSERT macros need that; a failed save leaves this method only, not the
    // test that called it.
    void Rules(const std::string& rule, std::initializer_list<const char*> list0,
               std::initializer_list<const char*> list1,
               std::initializer_list<const char*> handsets) const {
        FormBody ip;
        ip.Field("IPRule", rule).Field("IP0", "").Field("IP1", "");
        // Each entry becomes one more field of the same name, so an empty list posts no such field
        // at all.
        for (const char* entry : list0) ip.Field("IPRule0", entry);
        for (const char* entry : list1) ip.Field("IPRule1", entry);
        ASSERT_TRUE(Save("?Option=4", ip).Shows("IP访问规则保存成功"));
        // The form always posts its text box too, so that its body is never empty.
        FormBody ua;
        ua.Field("UA", "");
        for (const char* entry : handsets) ua.Field("UARule", entry);
        ASSERT_TRUE(Save("?Option=5", ua).Shows("用户终端规则保存成功"));
    }
    // The defaults describe a WML phone. A test overrides only what it is about, and the address
    // has no default because both kinds of rule check depend on knowing it.
    Answer Visit(const std::string& target, const std::string& remote,
                 const std::string& agent = "Nokia6600/1.0",
                 const std::string& accept = "text/vnd.wap.wml") const {
        Call call = Get(target);
        call.remote = remote;
        call.agent = agent;
        call.accept = accept;
        return Run(call);
    }
};

constexpr const char* kAddressRefused = "对不起，您所在的IP地址不允许访问本站。";
constexpr const char* kHandsetRefused = "对不起，您使用的终端不允许访问本站。";

TEST_P(AccessRulesTest, FrontVisitorsAreRefusedByAddressAndByHandset) {
    struct Case {
        const char* what;
        const char* remote;
        const char* agent;
        const char* refusal;  // "" when the visitor is let in
    };
    // list0 holds the addresses refused under rule 1, list1 those admitted under rule 2. Under
    // rule 0 neither is consulted.
    struct Rule {
        const char* rule;
        std::initializer_list<const char*> list0;
        std::initializer_list<const char*> list1;
        std::vector<Case> cases;
    };
    const Rule rules[] = {
        {"0", {"10.0.0.1"}, {}, {{"no rule", "10.0.0.1", "Nokia6600/1.0", ""}}},
        {"1",
         {"10.0.0.1", "192.168.*.*"},
         {"10.0.0.2"},
         {{"an address of the refused list", "10.0.0.1", "Nokia6600/1.0", kAddressRefused},
          {"an address its wildcards name", "192.168.7.8", "Nokia6600/1.0", kAddressRefused},
          {"another address", "10.0.0.2", "Nokia6600/1.0", ""},
          {"an IPv6 address", "::1", "Nokia6600/1.0", ""}}},
        {"2",
         {"10.0.0.3"},
         {"10.0.0.*"},
         {{"an address of the admitted list", "10.0.0.3", "Nokia6600/1.0", ""},
          {"an address outside it", "10.0.1.3", "Nokia6600/1.0", kAddressRefused},
          {"an IPv6 address", "::1", "Nokia6600/1.0", kAddressRefused},
          {"an admitted address on a refused handset", "10.0.0.4", "M3Gate 0.6", kHandsetRefused}}},
    };
    for (const Rule& r : rules) {
        // The handset list is the same for each rule, and the Nokia agent matches neither entry,
        // so its results depend on the address alone.
        Rules(r.rule, r.list0, r.list1, {"M3Gate", "OldEmulator"});
        for (const Case& c : r.cases) {
            SCOPED_TRACE(std::string("rule ") + r.rule + ": " + c.what);
            const Answer a = Visit("/index.asp", c.remote, c.agent);
            if (!*c.refusal) {
                EXPECT_EQ(a.status, 200) << a.body;
                EXPECT_TRUE(a.Shows("我的WAP站")) << a.body;
                continue;
            }
            EXPECT_EQ(a.status, 403);
            EXPECT_TRUE(a.Shows(c.refusal)) << a.body;
            // The front page's own content must be missing too, since a refusal text placed above
            // the normal page would pass the check before this one.
            EXPECT_FALSE(a.Shows("最新内容")) << a.body;
        }
    }
    // With no IP rule, a refused handset is refused whatever its address, in any letter case.
    Rules("0", {}, {}, {"M3Gate"});
    EXPECT_EQ(Visit("/index.asp", "10.9.9.9", "m3gate/2.0").status, 403);
    // The address is the same as in the visit before, so only the agent can account for the
    // different status.
    EXPECT_EQ(Visit("/index.asp", "10.9.9.9", "Nokia6600/1.0").status, 200);
}

TEST_P(AccessRulesTest, EveryFrontPageRefusesInTheMarkupTheHandsetReads) {
    Rules("1", {"10.0.0.1", "127.0.0.1"}, {}, {});
    struct Handset {
        const char* accept;
        const char* content_type;
        const char* root;
    };
    const Handset handsets[] = {
        {"text/vnd.wap.wml", "text/vnd.wap.wml", "wml"},
        {"application/vnd.wap.xhtml+xml, text/html", "application/vnd.wap.xhtml+xml", "html"},
    };
    for (const char* target : {"/index.asp", "/staple.asp?StapleId=1", "/content.asp?ContentId=1",
                               "/login.asp", "/register.asp", "/msgbox.asp", "/trade.asp"}) {
        for (const Handset& h : handsets) {
            SCOPED_TRACE(std::string(target) + " " + h.accept);
            // Both handsets send the same agent text and differ only in Accept, which therefore
            // has to decide the markup.
            const Answer a = Visit(target, "10.0.0.1", "Nokia6600/1.0", h.accept);
            EXPECT_EQ(a.status, 403);
            EXPECT_EQ(a.raw.Header("Content-Type"),
                      std::string(h.content_type) + "; charset=utf-8");
            platform::xml::Document page;
            // The refusal must be well-formed XML in either markup. This is an ASSERT because the
            // next check reads the root element of the parsed document.
            ASSERT_TRUE(page.LoadXml(a.body)) << page.ParseErrorReason() << "\n" << a.body;
            EXPECT_EQ(page.DocumentElement()->Name(), h.root);
            EXPECT_TRUE(a.Shows(kAddressRefused));
            EXPECT_FALSE(a.Shows("$("));
            // An address that is not listed gets 200 for the same target and markup, so the 403
            // above comes from the rule and not from the page.
            EXPECT_EQ(Visit(target, "10.0.0.2", "Nokia6600/1.0", h.accept).status, 200);
        }
    }
    // The console is no front page: its administrators are never refused by these rules.
    EXPECT_EQ(Visit("/index.asp", "127.0.0.1").status, 403);
    EXPECT_EQ(Page("?Option=4").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Engines, AccessRulesTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::server
