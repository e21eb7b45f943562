// The login pages' guards: same-site posts, the failure throttle, constant-time comparison.
#include <gtest/gtest.h>

#include "../../server/pages/security.hpp"
#include "testing.hpp"

namespace zv::server::pages {
namespace {

using zv::testing::RequestBuilder;

struct PostCase {
    const char* method;
    const char* origin;
    const char* referer;
    bool allowed;
};

TEST(SameSitePost, AllowsOnlyPostsFromTheRequestsOwnHost) {
    const PostCase cases[] = {
        {"GET", "", "", true},
        {"POST", "http://wap.example:8080", "", true},
        {"POST", "HTTPS://WAP.example:8080", "", true},
        {"POST", "", "http://wap.example:8080/admin_login.asp?x=1", true},
        {"POST", "", "", false},
        {"POST", "null", "http://wap.example:8080/", false},
        {"POST", "http://evil.example", "http://wap.example:8080/", false},
        {"POST", "http://wap.example", "", false},  // another port is another site
        {"POST", "http://wap.example:8080.evil.example", "", false},
        {"POST", "", "http://wap.example:8080@evil.example/", false},
        {"POST", "", "/admin_login.asp", false},
        {"post", "http://evil.example", "", false},
    };
    zv::testing::TestSite site;
    for (const PostCase& c : cases) {
        RequestBuilder b("/admin_login.asp");
        b.Method(c.method).Header("Host", "wap.example:8080");
        if (*c.origin) b.Header("Origin", c.origin);
        if (*c.referer) b.Header("Referer", c.referer);
        auto context = site.Context(b.Build(), "/admin_login.asp");
        EXPECT_EQ(IsSameSitePost(*context->Request()), c.allowed)
            << c.method << " " << c.origin << " " << c.referer;
        // The front site's forms also take a post that names no origin at all (old handsets).
        const bool names_none = !*c.origin && !*c.referer;
        EXPECT_EQ(IsSameSitePost(*context->Request(), MissingOrigin::kAllow),
                  c.allowed || names_none)
            << c.method;
    }
}

TEST(FailureThrottle, BlocksAfterTheLimitUntilTheWindowPasses) {
    using namespace std::chrono_literals;
    FailureThrottle throttle(3, 15min, 4);
    const auto t0 = FailureThrottle::Clock::time_point{} + 1h;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(throttle.Blocked("admin", t0));
        throttle.RecordFailure("admin", t0 + std::chrono::seconds(i));
    }
    EXPECT_TRUE(throttle.Blocked("admin", t0 + 14min));
    EXPECT_FALSE(throttle.Blocked("other", t0 + 14min));
    EXPECT_FALSE(throttle.Blocked("admin", t0 + 15min));

    throttle.RecordFailure("a", t0);
    throttle.RecordFailure("a", t0);
    throttle.RecordFailure("a", t0);
    throttle.Reset("a");
    EXPECT_FALSE(throttle.Blocked("a", t0));

    // Many distinct keys never grow the table past its bound, and the newest count is kept.
    for (int i = 0; i < 100; ++i) throttle.RecordFailure("k" + std::to_string(i), t0);
    for (int i = 0; i < 3; ++i) throttle.RecordFailure("last", t0);
    EXPECT_TRUE(throttle.Blocked("last", t0));
}

TEST(ConstantTimeEquals, ComparesWholeValues) {
    EXPECT_TRUE(ConstantTimeEquals("", ""));
    EXPECT_TRUE(ConstantTimeEquals("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEquals("abc", "abcd"));
    EXPECT_FALSE(ConstantTimeEquals(std::string_view("ab\0", 3), "ab"));
}

}  // namespace
}  // namespace zv::server::pages
