// Picture sizes from file headers (GIF, PNG, JFIF JPEG, BMP), read without an image library, and
// fitting pictures into a box with the platform's image tool.
#include "zv/shared/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <unordered_map>

#include "zv/platform/fs.hpp"
#include "zv/platform/image.hpp"
#include "zv/shared/file.hpp"

namespace zv::shared {

namespace {

// A read position over the header bytes. Reads never go past the data: a field that the data
// does not hold whole is reported missing and leaves the position at the end.
class HeaderReader {
public:
    explicit HeaderReader(std::string_view data) noexcept : data_(data) {}

    bool AtEnd() const noexcept { return pos_ >= data_.size(); }
    void Seek(std::size_t pos) noexcept { pos_ = std::min(pos, data_.size()); }
    void Skip(std::size_t count) noexcept { pos_ += std::min(count, data_.size() - pos_); }

    std::optional<std::string_view> Read(std::size_t count) noexcept {
        if (data_.size() - pos_ < count) {
            pos_ = data_.size();
            return std::nullopt;
        }
        const std::string_view out = data_.substr(pos_, count);
        pos_ += count;
        return out;
    }
    std::optional<uint8_t> Byte() noexcept {
        if (AtEnd()) return std::nullopt;
        return static_cast<uint8_t>(data_[pos_++]);
    }

private:
    std::string_view data_;
    std::size_t pos_ = 0;
};

// An unsigned field of 2 or 4 bytes; nullopt when the field is missing.
std::optional<uint32_t> Field(std::optional<std::string_view> bytes, bool little_endian) noexcept {
    if (!bytes) return std::nullopt;
    uint32_t v = 0;
    for (std::size_t i = 0; i < bytes->size(); ++i) {
        const std::size_t at = little_endian ? bytes->size() - 1 - i : i;
        v = (v << 8) | static_cast<uint8_t>((*bytes)[at]);
    }
    return v;
}

// A dimension that does not fit 16 bits signed (or was stored negative) is left at 0; a header
// that ends before both dimensions are read gives no size at all.
ImageSize MakeSize(std::optional<uint32_t> width, std::optional<uint32_t> height) noexcept {
    if (!width || !height) return {};
    auto dim = [](uint32_t v) -> int16_t {
        return v <= 32767 ? static_cast<int16_t>(v) : int16_t{0};
    };
    return {dim(*width), dim(*height)};
}

bool IsStartOfFrame(uint8_t marker) noexcept { return marker >= 0xC0 && marker <= 0xC3; }

ImageSize JpegSize(HeaderReader& r) noexcept {
    // Only a JFIF file (APP0 first, marked "JFIF") is measured.
    r.Seek(4);
    r.Skip(2);
    const auto jfif = r.Read(4);
    if (!jfif || *jfif != "JFIF") return {};
    r.Seek(3);
    for (;;) {
        auto marker = r.Byte();
        if (!marker) return {};
        if (*marker == 0xFF && !r.AtEnd()) marker = r.Byte();  // a fill byte
        if (IsStartOfFrame(*marker)) break;
        const auto length = Field(r.Read(2), false);
        if (!length) return {};
        r.Skip(*length >= 2 ? *length - 2 : 0);
        // On to the next marker's FF.
        for (auto b = r.Byte(); b && *b != 0xFF; b = r.Byte()) {
        }
        if (r.AtEnd()) return {};
    }
    r.Skip(3);  // segment length and sample precision
    const auto height = Field(r.Read(2), false);
    const auto width = Field(r.Read(2), false);
    return MakeSize(width, height);
}

}  // namespace

ImageSize ReadImageSize(std::string_view data) {
    HeaderReader r(data);
    const std::string_view sig = data.substr(0, std::min<std::size_t>(4, data.size()));
    if (sig.substr(0, 3) == "GIF") {
        r.Seek(6);
        const auto width = Field(r.Read(2), true);
        const auto height = Field(r.Read(2), true);
        return MakeSize(width, height);
    }
    if (sig.size() >= 4 && sig.substr(1, 3) == "PNG") {
        // The low halves of the 32-bit width and height of the header chunk.
        r.Seek(18);
        const auto width = Field(r.Read(2), false);
        r.Skip(2);
        const auto height = Field(r.Read(2), false);
        return MakeSize(width, height);
    }
    if (sig == std::string_view("\xFF\xD8\xFF\xE0", 4)) return JpegSize(r);
    if (sig.substr(0, 2) == "BM") {
        r.Seek(18);
        const auto width = Field(r.Read(4), true);
        const auto height = Field(r.Read(4), true);
        return MakeSize(width, height);
    }
    return {};
}

namespace {

// A picture's size as read from its file in this version. Lists show the same pictures on every
// page: a size read before costs one stat instead of reading the file again.
ImageSize SizeOf(const std::string& path, const platform::fs::FileVersion& version) {
    struct Known {
        platform::fs::FileVersion version;
        ImageSize size;
    };
    thread_local std::unordered_map<std::string, Known> known;
    if (const auto it = known.find(path); it != known.end() && it->second.version.Same(version))
        return it->second.size;
    const auto data = platform::fs::ReadFile(path);
    if (!data) return {};
    const ImageSize size = ReadImageSize(*data);
    if (version.settled) {
        if (known.size() >= 1024) known.clear();
        known.insert_or_assign(path, Known{version, size});
    }
    return size;
}

ImageSize Fit(const std::string& path, ImageSize size, int16_t box_width, int16_t box_height) {
    if (size.width <= 0 || size.height <= 0) return size;
    if (size.width > box_width || size.height > box_height) {
        return ScaleImage(path, size.width, size.height, box_width, box_height);
    }
    return size;
}

}  // namespace

ImageSize GetImageSize(const std::string& path) {
    const std::optional<platform::fs::FileVersion> version = platform::fs::VersionOf(path);
    if (!version) return {};
    return SizeOf(path, *version);
}

bool ResizeImage(const std::string& path, int16_t width, int16_t height) {
    // The image tool is called in-process rather than created through the host by name.
    if (!FileExists(path)) return false;
    return platform::image::ResizeInPlace(path, width, height);
}

ImageSize ScaleImage(const std::string& path, int16_t width, int16_t height, int16_t box_width,
                     int16_t box_height) {
    const ImageSize given{width, height};
    if (width <= 0 || height <= 0) return given;
    const double ratio_w = static_cast<double>(box_width) / width;
    const double ratio_h = static_cast<double>(box_height) / height;
    const double ratio = ratio_w <= ratio_h ? ratio_w : ratio_h;
    // Halves go to the even neighbour (the default rounding mode); the box bounds both results.
    const double new_w = std::nearbyint(width * ratio);
    const double new_h = std::nearbyint(height * ratio);
    if (!(new_w >= 1 && new_w <= 32767 && new_h >= 1 && new_h <= 32767)) return given;
    const ImageSize scaled{static_cast<int16_t>(new_w), static_cast<int16_t>(new_h)};
    if (!ResizeImage(path, scaled.width, scaled.height)) return given;
    return scaled;
}

ImageSize FitImage(const std::string& path, int16_t box_width, int16_t box_height) {
    return Fit(path, GetImageSize(path), box_width, box_height);
}

std::optional<ImageSize> FitPresentImage(const std::string& path, int16_t box_width,
                                         int16_t box_height) {
    const std::optional<platform::fs::FileVersion> version = platform::fs::VersionOf(path);
    if (!version) return std::nullopt;
    return Fit(path, SizeOf(path, *version), box_width, box_height);
}

}  // namespace zv::shared
