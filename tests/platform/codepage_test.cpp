// Code page 936 and UTF-8 conversions.
#include <gtest/gtest.h>

#include "zv/platform/codepage.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform {
namespace {

TEST(CodePage, ChineseRoundTripsThroughGb) {
    const std::string text = "中文 abc";
    const std::string gb = ToCodePage(text, kCodePageGb);
    EXPECT_EQ(gb, "\xD6\xD0\xCE\xC4 abc");
    EXPECT_EQ(FromCodePage(gb, kCodePageGb), text);
}

// Answers are kept per thread after the first: asked again, and after other characters, each
// character still gets its own answer.
TEST(CodePage, EncodableAnswersEachCharacterTheSameEveryTime) {
    const std::pair<char32_t, bool> cases[] = {
        {U'中', true}, {U'한', false}, {U'ア', true}, {U'ÿ', false},
        {U'∑', true},  {U'😀', false},  {U'a', true},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& [cp, encodable] : cases) {
            EXPECT_EQ(Encodable(cp, kCodePageGb), encodable) << static_cast<uint32_t>(cp);
            EXPECT_TRUE(Encodable(cp, kCodePageUtf8));
        }
    }
}

TEST(CodePage, UnencodableCharactersBecomeQuestionMarks) {
    EXPECT_EQ(ToCodePage("a\xF0\x9F\x98\x80"
                         "b",
                         kCodePageGb),
              "a?b");                                              // an emoji has no GB form
    EXPECT_EQ(FromCodePage("\xD6", kCodePageGb), "\xEF\xBF\xBD");  // a lone lead byte
    EXPECT_EQ(FromCodePage("a\xFF"
                           "b",
                           kCodePageUtf8),
              "a\xEF\xBF\xBD"
              "b");
}

TEST(CodePage, Utf8DecodingNeverDropsTheRest) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},          // four bytes, one character
        {"\xE4\xB8x", r + r + "x"},                          // a cut sequence
        {"\xC0\x80y", r + r + "y"},                          // an overlong zero
        {"\xD6\xD0z", r + r + "z"},                          // GB2312 bytes read as UTF-8
        {"\xF8\x88\x80\x80\x80w", r + r + r + r + r + "w"},  // a five-byte form
        {"\xED\xA0\x80v", r + r + r + "v"},                  // an encoded surrogate
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(FromCodePage(c.bytes, kCodePageUtf8), c.text);
}

TEST(CodePage, CharsetNames) {
    EXPECT_EQ(CodePageOfCharset("GB2312"), kCodePageGb);
    EXPECT_EQ(CodePageOfCharset("utf-8"), kCodePageUtf8);
    EXPECT_FALSE(CodePageOfCharset("klingon").has_value());
}

TEST(Utf8, CountsAndCutsByCodePoint) {
    EXPECT_EQ(CodePointCount("中a文"), 3u);
    EXPECT_EQ(Utf8Mid("中a文", 2, 1), "a");
    EXPECT_EQ(Utf8Left("中a文", 2), "中a");
    EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98\x80"), std::u32string(1, U'\U0001F600'));
}

}  // namespace
}  // namespace zv::platform
