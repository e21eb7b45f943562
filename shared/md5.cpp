// MD5 message digest (RFC 1321) and the text form the console stores.
#include "zv/shared/md5.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "zv/platform/utf8.hpp"
#include "zv/shared/translate.hpp"

namespace zv::shared {

namespace {

// Computes the MD5 digest of a value's text. GetMD5 reduces the text to one byte per UTF-16 unit,
// Md5Digest cuts the bytes into 64-byte blocks and pads the end, and Transform folds each block
// into State. Blocks must go through in order, since each starts from the state the previous one
// left. PutLE then lays the four words out as the 16 digest bytes.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Indexed by step like kSines, one row for each round of 16 steps.
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// n must lie between 1 and 31, as a shift by 32 is undefined; kShifts holds 4 to 23.
constexpr uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

struct State {
    uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
};

// Reads exactly 64 bytes from block.
void Transform(State& s, const uint8_t* block) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Built by shifts so the result does not depend on the machine's byte order: 01 02 03 04
        // gives 0x04030201. Widening first keeps a high byte out of a signed int's sign bit.
        m[i] = static_cast<uint32_t>(block[i * 4]) |
               (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
               (static_cast<uint32_t>(block[i * 4 + 2]) << 16) |
               (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
    }
    uint32_t a = s.a, b = s.b, c = s.c, d = s.d;
    for (int i = 0; i < 64; ++i) {
        uint32_t f = 0;
        int g = 0;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round visits all 16 words once in its own order; this one starts 1, 6, 11 for
            // steps 16, 17, 18.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The sums rely on unsigned wrap-around modulo 2^32. The value is taken before the
        // rotation of a to d below, which overwrites its inputs.
        const uint32_t next = b + RotateLeft(a + f + kSines[i] + m[g], kShifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    s.a += a;
    s.b += b;
    s.c += c;
    s.d += d;
}

void PutLE(uint8_t* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

std::array<uint8_t, 16> Md5Digest(std::string_view bytes) {
    State s;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t pos = 0;
    // pos never passes n, so the unsigned difference cannot wrap. 130 bytes give two blocks here
    // and a rest of 2.
    for (; n - pos >= 64; pos += 64) Transform(s, data + pos);

    // The tail, the 0x80 marker, zeros to 56 bytes modulo 64 and the bit length in 64 bits.
    uint8_t tail[128] = {};
    const std::size_t rest = n - pos;
    // An empty view may hold a null pointer, which memcpy must not receive even for zero bytes.
    if (rest > 0) std::memcpy(tail, data + pos, rest);
    tail[rest] = 0x80;
    // The marker needs 1 byte and the length 8: a rest of 55 fills one block exactly, 56 needs a
    // second.
    const std::size_t tail_len = rest < 56 ? 64 : 128;
    const uint64_t bits = static_cast<uint64_t>(n) * 8;
    for (int i = 0; i < 8; ++i) tail[tail_len - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
    Transform(s, tail);
    if (tail_len == 128) Transform(s, tail + 64);

    std::array<uint8_t, 16> out{};
    PutLE(out.data(), s.a);
    PutLE(out.data() + 4, s.b);
    PutLE(out.data() + 8, s.c);
    PutLE(out.data() + 12, s.d);
    return out;
}

}  // namespace

std::string GetMD5(const platform::Variant& value) {
    // One byte per UTF-16 code unit: a character beyond U+FFFF is two surrogates.
    const std::u32string text = platform::DecodeUtf8(ToStr(value));
    std::string bytes;
    bytes.reserve(text.size());
    for (const char32_t cp : text) {
        // U+1F600 splits into D83D and DE00, whose low bytes 3D and 00 are kept.
        if (cp > 0xFFFF) {
            const char32_t v = cp - 0x10000;
            bytes.push_back(static_cast<char>(static_cast<uint8_t>(0xD800 + (v >> 10))));
            bytes.push_back(static_cast<char>(static_cast<uint8_t>(0xDC00 + (v & 0x3FF))));
        } else {
            bytes.push_back(static_cast<char>(static_cast<uint8_t>(cp)));
        }
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    // Both digits are written even for small bytes, so 0x0A gives "0a" and the text is always 32
    // long.
    for (const uint8_t b : Md5Digest(bytes)) {
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0x0F]);
    }
    return out;
}

}  // namespace zv::shared
