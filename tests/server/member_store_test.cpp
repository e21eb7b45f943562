// The member pages' building blocks: the site paths a return address or a bookmark may name, and
// the stored form of a password.
#include "../../server/pages/member_store.hpp"

#include <gtest/gtest.h>

#include "../../server/pages/password.hpp"

namespace zv::server::pages {
namespace {

TEST(SitePagePath, KeepsOnlyPathsOfThisSiteWithoutTheCarriedIds) {
    // An empty path means refused. In accepted addresses the other parameters keep their order,
    // and empty parts and a question mark with nothing after it vanish: "/a.asp?%4DEMID=x&&b=1&"
    // becomes "/a.asp?b=1", as %4D is an encoded M. The dollar sign is encoded so that "$(MEMID)"
    // does not stay a placeholder. An address outside home is refused even when it lies on the
    // same host.
    const struct {
        const char* address;
        const char* home;
        const char* path;
    } cases[] = {
        {"/content.asp?StapleId=1&ContentId=2", "/", "/content.asp?StapleId=1&ContentId=2"},
        {"/index.asp", "/", "/index.asp"},
        {"/", "/", "/"},
        {"/staple.asp?MEMID=ABC&StapleId=1&coopid=3&Referer=%2Fx", "/", "/staple.asp?StapleId=1"},
        {"/a.asp?%4DEMID=x&&b=1&", "/", "/a.asp?b=1"},
        {"/a.asp?MEMID=x", "/", "/a.asp"},
        {"/index.asp?x=$(MEMID)", "/", "/index.asp?x=%24(MEMID)"},
        {"/wap/index.asp", "/wap/", "/wap/index.asp"},
        {"/index.asp", "/wap/", ""},
        {"", "/", ""},
        {"content.asp", "/", ""},
        {"//evil.example/", "/", ""},
        {"/\\evil.example", "/", ""},
        {"/a\\b", "/", ""},
        {"http://evil.example/", "/", ""},
        {"HTTP://wap.example/index.asp", "/", ""},
        {"javascript:alert(1)", "/", ""},
        {"/a.asp\r\nSet-Cookie: x=1", "/", ""},
        {"/a.asp\tb", "/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SitePagePath(c.address, c.home), c.path) << c.address << " under " << c.home;
    }
    // The slash counts towards the length: 1 + 1023 is just accepted, and one more is refused
    // whole, not cut.
    EXPECT_EQ(SitePagePath("/" + std::string(1023, 'a'), "/").size(), 1024u);
    EXPECT_EQ(SitePagePath("/" + std::string(1024, 'a'), "/"), "");
}

TEST(Password, TheStoredFormIsSaltedSlowAndMatchesOnlyItsPassword) {
    const std::string stored = HashPassword("密码 secret");
    EXPECT_TRUE(stored.starts_with("$argon2id$")) << stored;
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    EXPECT_NE(HashPassword("密码 secret"), stored);  // a salt of its own each time
    EXPECT_TRUE(VerifyPassword(stored, "密码 secret"));
    // Near misses: another case, a trailing blank, nothing at all, and only the beginning.
    for (const char* other : {"密码 secreT", "密码 secret ", "", "密码"})
        EXPECT_FALSE(VerifyPassword(stored, other)) << other;
    // Stored forms that are none match nothing.
    for (const std::string& bad : {std::string(), stored.substr(0, stored.size() - 4),
                                   std::string("secret"), std::string(200, '$')}) {
        // A shortened hash, plain text and a run of dollar signs must each give false, not an
        // exception.
        EXPECT_FALSE(VerifyPassword(bad, "密码 secret")) << bad;
    }
}

}  // namespace
}  // namespace zv::server::pages
