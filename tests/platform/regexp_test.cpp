// Regular expressions: matching, positions in characters, the replacement forms, and errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "zv/platform/error.hpp"
#include "zv/platform/regexp.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform {
namespace {

// A match written as FirstIndex:Length:Value, then each sub-match after "|".
std::string Describe(const RegExpMatch& m) {
    // A group that took no part adds only its bar: (\d+)-(x)? on "ab12-" gives "2:3:12-|12|".
    std::string out =
        std::to_string(m.FirstIndex()) + ":" + std::to_string(m.Length()) + ":" + m.Value();
    for (const std::string& s : m.SubMatches()) out += "|" + s;
    return out;
}

std::vector<std::string> Matches(const RegExp& re, std::string_view text) {
    std::vector<std::string> out;
    for (const RegExpMatch& m : re.Execute(text)) out.push_back(Describe(m));
    return out;
}

// Options not named here keep their defaults, so each constant differs from a plain RegExp only in
// the flags shown.
constexpr RegExpOptions kGlobal{.global = true};
constexpr RegExpOptions kGlobalCaseless{.ignore_case = true, .global = true};

TEST(RegExp, ExecuteFindsMatchesWithCharacterPositions) {
    struct Case {
        std::string pattern;
        RegExpOptions options;
        std::string text;
        std::vector<std::string> matches;
    };
    // Positions count characters from 0, not bytes. In the last row 正文 takes 0 and 1, the first
    // tag 13 characters from 2 to 14, 和 is 15, and so the second tag starts at 16.
    const Case cases[] = {
        {"a+", kGlobal, "caaab aa", {"1:3:aaa", "6:2:aa"}},
        {"a+", {}, "caaab aa", {"1:3:aaa"}},  // without Global only the first
        {"ABC", {}, "xabc", {}},
        {"ABC", {.ignore_case = true}, "xabc", {"1:3:abc"}},
        {"好+", kGlobal, "你好好的好", {"1:2:好好", "4:1:好"}},
        {"b",
         {},
         "\xF0\x9F\x98\x80"
         "b",
         {"1:1:b"}},  // a character beyond U+FFFF counts one
        {"b",
         {},
         "\xFF"
         "b",
         {"1:1:b"}},                                         // so does an invalid byte
        {"a*", kGlobal, "baa", {"0:0:", "1:2:aa", "3:0:"}},  // empty matches move on by one
        {"^b", kGlobal, "a\nb", {}},
        {"^b", {.global = true, .multiline = true}, "a\nb", {"2:1:b"}},
        {"a$", {}, "a\n", {}},  // "$" is the very end
        {"a$", {.multiline = true}, "a\n", {"0:1:a"}},
        {"a.b", kGlobal, "a\nb a\rb", {"4:3:a\rb"}},  // "." stops only at a line feed
        {"(\\d+)-(x)?", {}, "ab12-", {"2:3:12-|12|"}},
        {"(a)?b\\1", {}, "cb", {"1:1:b|"}},  // a group that did not take part matches nothing
        {"\\u4E2D\\x41", {}, "中A", {"0:2:中A"}},
        {"\\w+", kGlobal, "中ab_1文", {"1:4:ab_1"}},  // \w is ASCII
        {"é", {.ignore_case = true}, "CAFÉ", {"3:1:É"}},
        {"[^]", {}, "\n", {"0:1:\n"}},
        // The content markup's tags, as the pages read them.
        {R"(\[(image|ring|video|soft|img|link),([^\[\]\r\n]+)\])",
         kGlobalCaseless,
         "正文[image,id=1F]和[LINK,href=a=b]",
         {"2:13:[image,id=1F]|image|id=1F", "16:15:[LINK,href=a=b]|LINK|href=a=b"}},
    };
    for (const Case& c : cases) {
        const RegExp re(c.pattern, c.options);
        EXPECT_EQ(Matches(re, c.text), c.matches) << c.pattern << " on " << c.text;
        // Test must agree with Execute on every row, whether or not Global is set.
        EXPECT_EQ(re.Test(c.text), !c.matches.empty()) << c.pattern << " on " << c.text;
    }
}

TEST(RegExp, PositionsCutTheTextWithMid) {
    const std::string text = "前言 [img,src=p.gif] 后记 [img,src=q.gif]";
    const RegExp re(R"(\[img,([^\]]+)\])", kGlobal);
    for (const RegExpMatch& m : re.Execute(text)) {
        // Utf8Mid counts from 1 and FirstIndex from 0, hence the + 1. The first tag has index 3
        // and is cut from character 4.
        EXPECT_EQ(Utf8Mid(text, static_cast<std::size_t>(m.FirstIndex()) + 1,
                          static_cast<std::size_t>(m.Length())),
                  m.Value());
        // The byte offset is what substr needs: 7 for the first tag, as 前言 takes six bytes and the
        // space one.
        EXPECT_EQ(text.substr(m.ByteOffset(), m.Value().size()), m.Value());
    }
}

TEST(RegExp, ReplaceTextForms) {
    struct Case {
        std::string pattern;
        RegExpOptions options;
        std::string text;
        std::string replacement;
        std::string out;
    };
    // Without Global only the first match is replaced and the rest is kept: in the first row "one
    // two" is swapped and " three" stays. An empty match inserts without removing anything, so
    // "x*" puts a dash before each letter and one at the end.
    const Case cases[] = {
        {R"((\S+)(\s+)(\S+))", {}, "one two three", "$3$2$1", "two one three"},
        {"o", kGlobal, "foo boo", "0", "f00 b00"},
        {"o", {}, "foo boo", "0", "f0o boo"},
        {"b+", kGlobal, "abbc", "[$&]", "a[bb]c"},
        {"b", {}, "abc", "<$`|$'>", "a<a|c>c"},
        {"b", {}, "abc", "$$1", "a$1c"},
        {"(b)", {}, "abc", "$0$2$", "a$0$2$c"},  // no such group: written as it stands
        {"(b)", {}, "abc", "$10", "ab0c"},       // one group: $1 and a 0
        {"(b)", {}, "abc", "$01", "abc"},        // two digits naming group 1
        {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", {}, "abcdefghij", "$10$9", "ji"},
        {"x*", kGlobal, "abc", "-", "-a-b-c-"},
        {"好", kGlobal, "好好学习", "坏", "坏坏学习"},
        {"z", kGlobal, "abc", "$1", "abc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RegExp(c.pattern, c.options).Replace(c.text, c.replacement), c.out)
            << c.pattern << " " << c.replacement;
    }
}

TEST(RegExp, ReplaceByFunction) {
    const RegExp re("<b>([^<]*)</b>", kGlobalCaseless);
    // The index given to the function refers to the original text, not to the output built so far:
    // "x<B>one</B>y" is 12 characters long, so the second match reports 12.
    const std::string out = re.Replace("x<B>one</B>y<b>two</b>", [](const RegExpMatch& m) {
        return "[" + std::to_string(m.FirstIndex()) + "," + m.SubMatches().at(0) + "]";
    });
    EXPECT_EQ(out, "x[1,one]y[12,two]");
}

TEST(RegExp, FlagsAndPatternSetLaterTakeEffect) {
    RegExp re;
    // A default object has an empty pattern, which matches the empty string at 0.
    EXPECT_EQ(Matches(re, "ab"), std::vector<std::string>{"0:0:"});  // the empty pattern
    re.SetPattern("B");
    EXPECT_FALSE(re.Test("ab"));
    // The pattern has already been used once, so anything kept from that use must not outlive the
    // change of flag.
    re.SetIgnoreCase(true);
    EXPECT_TRUE(re.Test("ab"));
    re.SetGlobal(true);
    EXPECT_EQ(re.Replace("abAB", "x"), "axAx");

    // A copy is a value of its own.
    RegExp copy = re;
    // Changing the copy must leave the original's pattern and flags alone, which the lines below
    // check both ways.
    copy.SetPattern("a");
    EXPECT_EQ(copy.Replace("abAB", "x"), "xbxB");
    EXPECT_EQ(re.Replace("abAB", "x"), "axAx");
    EXPECT_EQ(re.Pattern(), "B");
}

TEST(RegExp, BadPatternsFailWhenUsedAndRunawayMatchesStop) {
    RegExp re;
    // The last entry is a byte that is no UTF-8. In a text it counts as one character, but in a
    // pattern it is a syntax error.
    for (const char* bad : {"(", "a)", "[a", "a{2,1}", "\\", "*a", "\xFF"}) {
        re.SetPattern(bad);  // setting never fails
        try {
            re.Test("a");
            // Without this a pattern that was wrongly accepted would pass unnoticed. It does not
            // end the test, so the remaining patterns still run.
            ADD_FAILURE() << bad;
        } catch (const ComError& e) {
            EXPECT_EQ(e.Number(), err::kRegExpSyntax) << bad;
        }
    }
    // Nested quantifiers over a long text that does not match: the engine's limits end it.
    const RegExp runaway("^(\\w+\\s?)*$");
    try {
        // The 40 letters can be shared out among the repeats in exponentially many ways, and the
        // "!" makes each of them fail.
        runaway.Test(std::string(40, 'a') + "!");
        ADD_FAILURE() << "no limit reached";
    } catch (const ComError& e) {
        // Hitting the limit raises an error of its own instead of returning false, so a caller can
        // tell it from a text that does not match.
        EXPECT_EQ(e.Number(), err::kOutOfStackSpace);
    }
}

TEST(RegExp, OnePatternServesManyThreads) {
    const RegExp re("(\\d+)元", kGlobal);
    const std::string text = "苹果3元，梨12元，桃100元";
    std::vector<std::thread> threads;
    threads.reserve(8);
    // Each thread writes only its own element, so no lock is needed; the elements are read after
    // the joins.
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const auto m = re.Execute(text);
                // The digits of 100 start at character 11: 苹果3元， takes 0 to 4, 梨12元， takes 5 to 9,
                // and 桃 is 10.
                if (m.size() != 3 || m[2].SubMatches()[0] != "100" || m[2].FirstIndex() != 11) {
                    ++wrong[t];
                }
            }
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(std::count(wrong.begin(), wrong.end(), 0), 8);
}

}  // namespace
}  // namespace zv::platform
