// MD5 digests: the test suite of RFC 1321 and the one-byte-per-character rule for other text.
#include "zv/shared/md5.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zv::shared {
namespace {

struct Vector {
    const char* text;
    const char* digest;
};

TEST(GetMD5, MatchesTheRfc1321TestSuite) {
    const Vector vectors[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Vector& v : vectors) EXPECT_EQ(GetMD5(v.text), v.digest) << '"' << v.text << '"';
}

TEST(GetMD5, PaddingAcrossTheBlockBoundary) {
    // 55 bytes fit one block with the length; 56 push the length into a second block; 64 fill one.
    EXPECT_EQ(GetMD5(std::string(55, 'a')), "ef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(GetMD5(std::string(56, 'a')), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(GetMD5(std::string(64, 'a')), "014842d480b571495a4a0363793f7367");
    EXPECT_EQ(GetMD5(std::string(1000, 'a')), "cabe45dcc9ae5b66ba86600cca6b8ba8");
}

TEST(GetMD5, TakesTheLowByteOfEachCharacter) {
    // U+4E2D contributes the byte 2D ("-"), U+00E9 the byte E9.
    EXPECT_EQ(GetMD5("中"), "336d5ebc5436534e61d16e63ddfca327");
    EXPECT_EQ(GetMD5("\xC3\xA9"), "3406877694691ddd1dfb0aca54681407");
    // A character beyond U+FFFF is two UTF-16 code units, D83D DE00: the bytes 3D 00.
    EXPECT_EQ(GetMD5("\xF0\x9F\x98\x80"), "c151c5fa0f424dbf71e349896c45ec16");
}

TEST(GetMD5, ConvertsValuesToText) {
    EXPECT_EQ(GetMD5(platform::Variant(int32_t{123})), GetMD5("123"));
    EXPECT_EQ(GetMD5(platform::Variant()), GetMD5(""));
    EXPECT_EQ(GetMD5(platform::Variant(platform::kDbNull)), GetMD5(""));
}

}  // namespace
}  // namespace zv::shared
