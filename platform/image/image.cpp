// The image tool over Magick++: explicit coders, resource limits, a time limit and atomic writes.
#include "zv/platform/image.hpp"

#include <Magick++.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <list>
#include <mutex>
#include <optional>

#include "zv/platform/fs.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform::image {

namespace {

using Clock = std::chrono::steady_clock;

// Guards the stored limits and the library-wide settings made from them. SetLimits and InitOnce
// hold it while applying, CurrentLimits while copying.
std::mutex& LimitsMutex() {
    static std::mutex mu;
    return mu;
}
Limits& TheLimits() {
    static Limits limits;
    return limits;
}

// Turns the limits into process-wide library settings; both callers hold LimitsMutex. Negative
// sizes become 0 and the frame count is at least 1, because a negative number cast to the unsigned
// type would turn into a huge limit.
void ApplyResourceLimits(const Limits& limits) {
    const auto bytes =
        static_cast<MagickCore::MagickSizeType>(std::max<int64_t>(limits.max_memory_bytes, 0));
    Magick::ResourceLimits::memory(bytes);
    Magick::ResourceLimits::map(bytes);
    // Pixels beyond memory are refused rather than spilled to a disk cache.
    Magick::ResourceLimits::disk(bytes);
    Magick::ResourceLimits::area(
        static_cast<MagickCore::MagickSizeType>(std::max<int64_t>(limits.max_pixels, 0)));
    Magick::ResourceLimits::width(16384);
    Magick::ResourceLimits::height(16384);
    Magick::ResourceLimits::listLength(
        static_cast<MagickCore::MagickSizeType>(std::max(limits.max_frames, 1)));
    // One page runs on one worker thread; the library's own thread team would multiply that.
    Magick::ResourceLimits::thread(1);
}

void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        Magick::InitializeMagick(nullptr);
        std::lock_guard lock(LimitsMutex());
        ApplyResourceLimits(TheLimits());
    });
}

// "a/b.JPG" gives "jpg"; a name without an extension gives "", for which FormatOfExtension has no
// format.
std::string LowerExtension(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    return LCase(ext);
}

// The library's progress callback stops any decode, resize or encode that runs past the time.
struct Deadline {
    // The time runs from construction, so one budget covers reading, decoding, resizing and
    // encoding together.
    explicit Deadline(std::chrono::milliseconds budget) : until(Clock::now() + budget) {}
    Clock::time_point until;
    std::atomic<bool> expired{false};
};

// MagickFalse tells the library to stop. The expired flag stays set, so later callbacks stop at
// once, and callers must test it because a stopped operation can return without throwing.
MagickCore::MagickBooleanType OnProgress(const char*, const MagickCore::MagickOffsetType,
                                         const MagickCore::MagickSizeType, void* client) noexcept {
    auto* deadline = static_cast<Deadline*>(client);
    if (Clock::now() <= deadline->until && !deadline->expired.load()) return MagickCore::MagickTrue;
    deadline->expired.store(true);
    return MagickCore::MagickFalse;
}

// The BMP coder names a picture by its header version.
bool DecodedBy(const std::string& decoded, const std::string& format) {
    if (IEquals(decoded, format)) return true;
    // A file asked for as "BMP" may come back as "BMP3", but "BMP3" is refused when "PNG" was
    // asked for.
    return format == "BMP" && (IEquals(decoded, "BMP2") || IEquals(decoded, "BMP3"));
}

// The decoded frames of a picture read with its own coder only, or nullopt.
struct Decoded {
    std::list<Magick::Image> frames;
};

// Checks run from cheap to costly: file length, header dimensions, then the full decode. A refusal
// gives nullopt, while library errors are thrown for ResizeInPlace and Convert to catch.
std::optional<Decoded> Decode(const std::string& path, const std::string& format,
                              bool first_frame_only, const Limits& limits, Deadline& deadline) {
    const auto size = fs::FileSize(path);
    if (!size || *size <= 0 || *size > limits.max_file_bytes) return std::nullopt;
    const auto data = fs::ReadFile(path);
    if (!data) return std::nullopt;
    // Reading from memory keeps the library from interpreting the file name ("x[0]", "fmt:x").
    const Magick::Blob blob(data->data(), data->size());

    // The header first: a picture over the pixel limit is refused before its pixels are decoded.
    Magick::Image probe;
    probe.quiet(true);
    probe.magick(format);
    probe.ping(blob);
    const auto columns = static_cast<int64_t>(probe.columns());
    const auto rows = static_cast<int64_t>(probe.rows());
    // A header of 5000 by 4000 counts as 20,000,000 pixels against max_pixels.
    if (columns <= 0 || rows <= 0 || columns * rows > limits.max_pixels) return std::nullopt;

    Magick::ReadOptions options;
    options.quiet(true);
    MagickCore::ImageInfo* info = options.imageInfo();
    // A prefix such as "PNG:" with no file name after it makes SetImageInfo choose that coder.
    MagickCore::FormatLocaleString(info->filename, MaxTextExtent, "%.64s:", format.c_str());
    MagickCore::ExceptionInfo* exception = MagickCore::AcquireExceptionInfo();
    MagickCore::SetImageInfo(info, 1, exception);
    // Released before the test below, so that its early return leaks nothing; success is judged by
    // the coder name alone.
    exception = MagickCore::DestroyExceptionInfo(exception);
    if (LCase(info->magick) != LCase(format)) return std::nullopt;
    // Holds the library to this coder instead of letting it detect one from the data.
    info->affirm = MagickCore::MagickTrue;
    if (first_frame_only) {
        info->scene = 0;
        info->number_scenes = 1;
    }
    MagickCore::SetImageInfoProgressMonitor(info, OnProgress, &deadline);

    Decoded out;
    Magick::readImages(&out.frames, blob, options);
    if (deadline.expired.load() || out.frames.empty()) return std::nullopt;
    if (static_cast<int64_t>(out.frames.size()) > limits.max_frames) return std::nullopt;
    // The header check saw one picture only, so the sum is limited too: 50 frames of 1000 by 800
    // make 40,000,000 pixels, though each has just 800,000.
    int64_t total = 0;
    for (Magick::Image& frame : out.frames) {
        // Only the coder asked for may have produced the picture.
        if (!DecodedBy(frame.magick(), format)) return std::nullopt;
        if (frame.columns() == 0 || frame.rows() == 0) return std::nullopt;
        total += static_cast<int64_t>(frame.columns()) * static_cast<int64_t>(frame.rows());
    }
    if (total > limits.max_total_pixels) return std::nullopt;
    // The scene settings are a request to the coder; this guarantees a single frame whatever it
    // returned.
    if (first_frame_only && out.frames.size() > 1) out.frames.resize(1);
    return out;
}

// Encodes into memory first and touches the target only once the result is complete, so an expired
// deadline or a library error leaves the old file in place.
bool Encode(std::list<Magick::Image>& frames, const std::string& format, const std::string& target,
            Deadline& deadline) {
    for (Magick::Image& frame : frames) {
        frame.magick(format);
        MagickCore::SetImageProgressMonitor(frame.image(), OnProgress, &deadline);
    }
    Magick::Blob blob;
    Magick::writeImages(frames.begin(), frames.end(), &blob, true);
    if (deadline.expired.load() || blob.length() == 0) return false;
    return fs::WriteFileAtomic(
        target, std::string_view(static_cast<const char*>(blob.data()), blob.length()));
}

}  // namespace

void SetLimits(const Limits& limits) {
    // Must come before the lock: InitOnce takes the same non-recursive mutex on its first run and
    // would deadlock.
    InitOnce();
    std::lock_guard lock(LimitsMutex());
    TheLimits() = limits;
    ApplyResourceLimits(limits);
}

Limits CurrentLimits() {
    std::lock_guard lock(LimitsMutex());
    return TheLimits();
}

// Takes the extension without its dot. An empty result means unsupported, and callers refuse the
// file; the other results serve as coder names in Decode and Encode.
std::string FormatOfExtension(std::string_view ext) {
    const std::string e = LCase(ext);
    if (e == "gif") return "GIF";
    if (e == "png") return "PNG";
    if (e == "jpg" || e == "jpeg") return "JPEG";
    if (e == "bmp") return "BMP";
    if (e == "wbmp") return "WBMP";
    return {};
}

bool ResizeInPlace(const std::string& path, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return false;
    const std::string format = FormatOfExtension(LowerExtension(path));
    if (format.empty()) return false;
    InitOnce();
    const Limits limits = CurrentLimits();
    // Declared outside the try block so that it outlives the frames, whose progress callbacks
    // point to it.
    Deadline deadline(limits.max_time);
    try {
        auto decoded = Decode(path, format, false, limits, deadline);
        if (!decoded) return false;
        std::list<Magick::Image>& frames = decoded->frames;
        if (frames.size() > 1) {
            // Frames of an animation may cover only part of the canvas: resize whole frames.
            std::list<Magick::Image> whole;
            Magick::coalesceImages(&whole, frames.begin(), frames.end());
            frames.swap(whole);
        }
        // The box is an upper bound and the proportions are kept: 800 by 600 in a 200 by 200 box
        // becomes 200 by 150. Smaller pictures are enlarged to fit.
        const Magick::Geometry box(static_cast<size_t>(width), static_cast<size_t>(height));
        for (Magick::Image& frame : frames) {
            MagickCore::SetImageProgressMonitor(frame.image(), OnProgress, &deadline);
            frame.resize(box);
            if (deadline.expired.load() || frame.columns() == 0) return false;
            // Drops the canvas size and offset from before the resize, which could otherwise be
            // written with the smaller frame.
            frame.page(Magick::Geometry(0, 0, 0, 0));
        }
        return Encode(frames, format, path, deadline);
    } catch (const std::exception& e) {
        // Only thrown errors are logged; refusals by Decode and an expired deadline just return
        // false.
        LogWarning(std::string("image resize failed: ") + path + ": " + e.what());
        return false;
    }
}

// Both formats come from the extensions, and only the first frame is kept, so an animated GIF
// becomes a still picture.
bool Convert(const std::string& source, const std::string& target) {
    const std::string from = FormatOfExtension(LowerExtension(source));
    const std::string to = FormatOfExtension(LowerExtension(target));
    if (from.empty() || to.empty()) return false;
    InitOnce();
    const Limits limits = CurrentLimits();
    Deadline deadline(limits.max_time);
    try {
        auto decoded = Decode(source, from, true, limits, deadline);
        if (!decoded) return false;
        // Decode never returns an empty list, so front() is valid here.
        decoded->frames.front().page(Magick::Geometry(0, 0, 0, 0));
        return Encode(decoded->frames, to, target, deadline);
    } catch (const std::exception& e) {
        LogWarning(std::string("image conversion failed: ") + source + ": " + e.what());
        return false;
    }
}

}  // namespace zv::platform::image
