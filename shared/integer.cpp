// Shifts and integers of byte strings.
#include "zv/shared/integer.hpp"

#include <cmath>

#include "zv/platform/convert.hpp"

namespace zv::shared {

int32_t ShiftLeft(int32_t value, int16_t bits) {
    // ldexp is exact for every result in range, and 0 stays 0 however large bits is.
    return platform::RoundToLong(std::ldexp(static_cast<double>(value), bits));
}

std::string BinToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        if (b >= 0x10) out.push_back(kDigits[b >> 4]);
        out.push_back(kDigits[b & 0x0F]);
    }
    return out;
}

int32_t BinToIntLE(std::string_view bytes) {
    int32_t value = 0;
    for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
        value = ShiftLeft(value, 8) + static_cast<uint8_t>(*it);
    }
    return value;
}

int32_t BinToIntBE(std::string_view bytes) {
    int32_t value = 0;
    for (const char c : bytes) value = ShiftLeft(value, 8) + static_cast<uint8_t>(c);
    return value;
}

}  // namespace zv::shared
