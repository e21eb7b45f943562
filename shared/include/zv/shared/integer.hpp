// Byte-level helpers for reading binary headers: shifts, hexadecimal text of bytes, and integers
// read from byte strings in either byte order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zv/platform/variant.hpp"

namespace zv::shared {

// value * 2^bits as an exact product; the overflow error when it leaves the 32-bit signed range
// (negative bits divide, rounding half to even).
int32_t ShiftLeft(int32_t value, int16_t bits);

// Each byte in upper-case hexadecimal without zero padding: 89 50 4E 47 give "89504E47",
// 47 0A give "47A".
std::string BinToHex(std::string_view bytes);
// The bytes as an unsigned number, first byte least (LE) or most (BE) significant. Four bytes
// whose top bit is set do not fit and raise the overflow error; no bytes give 0.
int32_t BinToIntLE(std::string_view bytes);
int32_t BinToIntBE(std::string_view bytes);

inline std::string_view AsByteView(const platform::Bytes& bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}
inline std::string BinToHex(const platform::Bytes& bytes) { return BinToHex(AsByteView(bytes)); }
inline int32_t BinToIntLE(const platform::Bytes& bytes) { return BinToIntLE(AsByteView(bytes)); }
inline int32_t BinToIntBE(const platform::Bytes& bytes) { return BinToIntBE(AsByteView(bytes)); }

}  // namespace zv::shared
