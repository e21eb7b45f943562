// Comparison and printing of picture sizes for the image suites.
#pragma once

#include <ostream>

#include "zv/shared/image.hpp"

namespace zv::shared {

inline bool operator==(const ImageSize& a, const ImageSize& b) {
    return a.width == b.width && a.height == b.height;
}
inline void PrintTo(const ImageSize& s, std::ostream* os) {
    *os << "(" << s.width << ", " << s.height << ")";
}

}  // namespace zv::shared
