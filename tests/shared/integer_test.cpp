// Shifts, hexadecimal text and integers of byte strings.
#include "zv/shared/integer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "zv/platform/error.hpp"

namespace zv::shared {
namespace {

// Checks the integer helpers against values worked out by hand, most of them at the edges of the
// int32_t range. Results that fit are compared directly. Calls whose result cannot fit go through
// OverflowNumber, which runs the call and turns a thrown ComError into its number, or gives 0 when
// nothing was thrown, so one comparison covers both the throw and its reason.
int32_t OverflowNumber(auto&& call) {
    try {
        call();
    } catch (const platform::ComError& e) {
        return e.Number();
    }
    return 0;
}

TEST(ShiftLeft, MultipliesExactlyAndOverflowsOutsideThe32BitRange) {
    EXPECT_EQ(ShiftLeft(1, 30), 1073741824);
    EXPECT_EQ(ShiftLeft(-1, 31), INT32_MIN);
    EXPECT_EQ(ShiftLeft(0x7FFFFF, 8), 0x7FFFFF00);
    // Zero fits after a shift by any count, so a large count is not an overflow in itself.
    EXPECT_EQ(ShiftLeft(0, 1000), 0);
    EXPECT_EQ(ShiftLeft(5, 0), 5);
    EXPECT_EQ(ShiftLeft(6, -1), 3);
    EXPECT_EQ(ShiftLeft(5, -1), 2);  // 2.5 rounds to even
    EXPECT_EQ(OverflowNumber([] { ShiftLeft(1, 31); }), platform::err::kOverflow);
    // 0x800000 * 256 is 2^31, one more than INT32_MAX; 0x7FFFFF above is the largest value that
    // survives a shift by 8.
    EXPECT_EQ(OverflowNumber([] { ShiftLeft(0x800000, 8); }), platform::err::kOverflow);
    EXPECT_EQ(OverflowNumber([] { ShiftLeft(1, 32767); }), platform::err::kOverflow);
    EXPECT_EQ(OverflowNumber([] { ShiftLeft(-2, 31); }), platform::err::kOverflow);
}

TEST(BinToHex, WritesEachByteWithoutPadding) {
    EXPECT_EQ(BinToHex(std::string("\x89PNG", 4)), "89504E47");
    // 0A gives the single digit "A", so the text no longer shows where each byte begins.
    EXPECT_EQ(BinToHex(std::string("\x47\x0A", 2)), "47A");
    EXPECT_EQ(BinToHex(platform::Bytes{0x00, 0xFF}), "0FF");
    EXPECT_EQ(BinToHex(std::string()), "");
}

TEST(BinToInt, ReadsEitherByteOrder) {
    const platform::Bytes b{0x10, 0x02};
    // Low byte first: 0x10 + 0x02 * 256 = 528. High byte first: 0x10 * 256 + 0x02 = 4098.
    EXPECT_EQ(BinToIntLE(b), 528);
    EXPECT_EQ(BinToIntBE(b), 4098);
    EXPECT_EQ(BinToIntLE(platform::Bytes{}), 0);
    EXPECT_EQ(BinToIntBE(platform::Bytes{}), 0);
    EXPECT_EQ(BinToIntLE(platform::Bytes{0xFF, 0xFF, 0xFF}), 0xFFFFFF);
    EXPECT_EQ(BinToIntLE(platform::Bytes{0xFF, 0xFF, 0xFF, 0x7F}), INT32_MAX);
    EXPECT_EQ(BinToIntBE(platform::Bytes{0x7F, 0xFF, 0xFF, 0xFF}), INT32_MAX);
    // Leading zero bytes beyond four still give the value.
    EXPECT_EQ(BinToIntBE(platform::Bytes{0, 0, 0, 0, 1}), 1);
}

TEST(BinToInt, FourBytesWithTheTopBitSetOverflow) {
    EXPECT_EQ(OverflowNumber([] {
                  BinToIntLE(platform::Bytes{0, 0, 0, 0x80});
              }),
              platform::err::kOverflow);
    EXPECT_EQ(OverflowNumber([] {
                  BinToIntBE(platform::Bytes{0x80, 0, 0, 0});
              }),
              platform::err::kOverflow);
    // The value 2^32 overflows here, not the length: five bytes with leading zeros are accepted
    // above.
    EXPECT_EQ(OverflowNumber([] {
                  BinToIntBE(platform::Bytes{1, 0, 0, 0, 0});
              }),
              platform::err::kOverflow);
}

}  // namespace
}  // namespace zv::shared
