// What every fuzz target checks of decoded text: it is well-formed UTF-8 and holds no NUL.
#pragma once

#include <cstdlib>
#include <string_view>

#include "zv/platform/utf8.hpp"

namespace zv::markup::io::fuzz {

// Stops the run (libFuzzer records the input) when a property does not hold.
inline void Require(bool ok) {
    if (!ok) std::abort();
}

inline bool IsWellFormedUtf8(std::string_view text) {
    return platform::EncodeUtf8(platform::DecodeUtf8(text)) == text;
}

// A decoded request value: well-formed UTF-8 without a NUL.
inline bool IsCleanText(std::string_view text) {
    return IsWellFormedUtf8(text) && text.find('\0') == std::string_view::npos;
}

}  // namespace zv::markup::io::fuzz
