// The old runtime's conversions.
#include <gtest/gtest.h>

#include "zv/platform/convert.hpp"
#include "zv/platform/error.hpp"

namespace zv::platform {
namespace {

TEST(Convert, NumericTestFollowsTheOldRuntime) {
    struct Case {
        const char* text;
        bool numeric;
    } cases[] = {{"12", true}, {"-3", true},  {"1e3", true},  {" 4.6 ", true}, {".5", true},
                 {"5.", true}, {"+7", true},  {"", false},    {"12a", false},  {"abc", false},
                 {"-", false}, {"1e", false}, {"1 2", false}, {".", false}};
    // Blanks around a number are accepted but not inside it, and a sign, point or exponent needs
    // its digits: "5." passes, "1e" fails.
    for (const auto& c : cases) EXPECT_EQ(IsNumeric(Variant(c.text)), c.numeric) << c.text;
    // An empty Variant counts as numeric although the empty string above does not; Null is not
    // numeric.
    EXPECT_TRUE(IsNumeric(Variant()));
    EXPECT_FALSE(IsNumeric(Variant(kDbNull)));
    EXPECT_TRUE(IsNumeric(Variant(true)));
}

// A tie goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Text is converted by the same
// rule, True is -1 and an empty Variant is 0.
TEST(Convert, WholeNumbersRoundHalfToEven) {
    struct Case {
        Variant in;
        int32_t out;
    } cases[] = {{Variant("2.5"), 2},   {Variant("3.5"), 4},     {Variant(-2.5), -2},
                 {Variant(" 4.6 "), 5}, {Variant("1e3"), 1000},  {Variant(true), -1},
                 {Variant(), 0},        {Variant(int16_t{7}), 7}};
    for (const auto& c : cases) EXPECT_EQ(CLng(c.in), c.out);
}

TEST(Convert, OverflowAndMismatchRaiseNumberedErrors) {
    // Gives the number of the ComError that f raises, or 0 if it returns normally; any other
    // exception escapes and fails the test.
    auto number_of = [](auto f) {
        try {
            f();
        } catch (const ComError& e) {
            return e.Number();
        }
        return 0;
    };
    EXPECT_EQ(number_of([] { CLng(Variant(2147483648.0)); }), err::kOverflow);
    // The range applies after rounding: the tie goes to even 2147483648, one above the int32_t
    // maximum.
    EXPECT_EQ(number_of([] { CLng(Variant(2147483647.5)); }), err::kOverflow);
    EXPECT_EQ(number_of([] { CInt(Variant(32768)); }), err::kOverflow);
    EXPECT_EQ(number_of([] { CLng(Variant("abc")); }), err::kTypeMismatch);
    EXPECT_EQ(number_of([] { CStr(Variant(kDbNull)); }), err::kInvalidUseOfNull);
    EXPECT_EQ(CLng(Variant(-2147483648.0)), std::numeric_limits<int32_t>::min());
}

TEST(Convert, TextOfValues) {
    EXPECT_EQ(CStr(Variant(true)), "True");
    EXPECT_EQ(CStr(Variant(false)), "False");
    EXPECT_EQ(CStr(Variant(42)), "42");
    EXPECT_EQ(CStr(Variant(0.1)), "0.1");
    EXPECT_EQ(CStr(Variant(2.5)), "2.5");
    EXPECT_EQ(CStr(Variant(1e20)), "1E+20");
    EXPECT_EQ(CStr(Variant(0.00001)), "1E-05");
    EXPECT_EQ(CStr(Variant(123456789012345.0)), "123456789012345");
    // Seconds since 1970: 37 years of 365 days, 9 leap days (1972 to 2004), then 75 days from 1
    // January to 17 March.
    EXPECT_EQ(
        CStr(Variant(Date{((2007 - 1970) * 365 + 9 + 75) * 86400LL + 20 * 3600 + 5 * 60 + 9})),
        "2007-3-17 20:05:09");
}

TEST(Convert, ArraysShareUntilChanged) {
    Variant a(Array{Variant(1), Variant("x")});
    Variant b = a;
    // Writing through b must leave a's elements alone, though b began as a copy of a.
    b.MutableArray()(0) = Variant(5);
    EXPECT_EQ(a.AsArray()(0).AsInt32(), 1);
    EXPECT_EQ(b.AsArray()(0).AsInt32(), 5);
    // The arguments are upper bounds, not sizes: indexes run 0 to 2 and 0 to 1, so (2, 1) is the
    // last item and (3, 0) is outside.
    Array grid = Array::WithBounds({2, 1});
    grid(2, 1) = Variant("last");
    EXPECT_EQ(grid.UBound(1), 2);
    EXPECT_EQ(grid.UBound(2), 1);
    EXPECT_EQ(grid.Items().back().AsString(), "last");
    EXPECT_THROW(grid(3, 0), ComError);
}

}  // namespace
}  // namespace zv::platform
