// Safe conversions, the UTF-8 writer and the display-width cut.
#include <gtest/gtest.h>

#include "testing.hpp"
#include "zv/platform/error.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/translate.hpp"

namespace zv::shared {
namespace {

using platform::Variant;

// Checks how loose values become numbers, text and bytes, and how text is written to a response or
// cut to a display width. The conversions turn unusable input into 0 or empty text, but a number
// out of range is an error. The echo test needs a host taken first, since Echo is given no
// response.
TEST(Translate, ToLngAndToIntFollowTheSafeRules) {
    struct Case {
        Variant in;
        // Halves go to the even neighbour, so 2.5 gives 2 while 4.6 gives 5. Text that only begins
        // with a number, such as 12a, gives 0.
        int32_t lng;
    } cases[] = {{Variant("abc"), 0}, {Variant(""), 0},       {Variant(" 42 "), 42},
                 {Variant("2.5"), 2}, {Variant("-2.5"), -2},  {Variant(platform::kDbNull), 0},
                 {Variant(), 0},      {Variant("1e3"), 1000}, {Variant("4.6"), 5},
                 {Variant("12a"), 0}};
    for (const auto& c : cases) EXPECT_EQ(ToLng(c.in), c.lng) << ToStr(c.in);

    EXPECT_EQ(ToInt(Variant("123")), 123);
    EXPECT_EQ(ToInt(Variant("abc")), 0);
    // Only the low 16 bits count: 70000 - 65536 = 4464.
    EXPECT_EQ(ToInt(Variant(70000)), 4464);
    // The low 16 bits of these are 65535, 32768 and 32768, all above the 16-bit maximum of 32767.
    for (int32_t bad : {-1, 32768, 98304}) {
        try {
            ToInt(Variant(bad));
            ADD_FAILURE() << bad;
        } catch (const platform::ComError& e) {
            EXPECT_EQ(e.Number(), platform::err::kOverflow);
        }
    }
    EXPECT_THROW(ToLng(Variant("3000000000")), platform::ComError);
    EXPECT_EQ(ToStr(Variant(platform::kDbNull)), "");
    EXPECT_EQ(ToDouble(Variant("x")), 0);
}

TEST(Translate, Utf8Bytes) {
    EXPECT_EQ(StringToUTF8("中"), platform::Bytes({0xE4, 0xB8, 0xAD}));
    EXPECT_EQ(StringToUTF8("A"), platform::Bytes({0x41}));
    // The explicit length keeps the zero byte in the string; the conversion stops there and drops
    // the b.
    EXPECT_EQ(StringToUTF8(std::string("a\0b", 3)), platform::Bytes({'a'}));
}

TEST(Translate, EchoChoosesUtf8OrTheCodePage) {
    testing::TestSite site;
    auto ctx = site.Context(testing::RequestBuilder().Build());
    TakeHost(*ctx);
    ctx->Response()->SetCharset("UTF-8");
    EchoLine(Variant("中"));
    EXPECT_EQ(ctx->Response()->Body(), "\xE4\xB8\xAD\r\n");
    ctx->Response()->Clear();
    // The charset is looked up at each write, so changing it switches the encoding within one
    // page.
    ctx->Response()->SetCharset("gb2312");
    Echo(Variant("中"));
    Echo(Variant());
    EXPECT_EQ(ctx->Response()->Body(), "\xD6\xD0");
    ReleaseHost();
}

TEST(Translate, MidWidthCutsByDisplayColumns) {
    // A Chinese character takes two columns. One that begins inside the limit is kept whole, so
    // nine letters and 中 fill 11 columns of 10. A start in its second column also takes it whole,
    // and length 0 returns the full text.
    struct Case {
        const char* text;
        int32_t start, length;
        const char* out;
    } cases[] = {
        {"abcdefghijkl", 1, 10, "abcdefghij"},
        {"中文中文中文中文", 1, 10, "中文中文中"},
        {"abcdefghi中", 1, 10, "abcdefghi中"},
        {"abc", 2, 1, "b"},
        {"abc", 2, 0, "abc"},
        {"abc", 5, 1, ""},
        {"abc", 0, 2, "ab"},
        {"中b", 2, 1, "中"},
    };
    for (const auto& c : cases) EXPECT_EQ(MidWidth(c.text, c.start, c.length), c.out) << c.text;
}

}  // namespace
}  // namespace zv::shared
