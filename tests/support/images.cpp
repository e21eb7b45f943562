// Test pictures made and inspected with Magick++.
#include "images.hpp"

#include <Magick++.h>

#include <list>
#include <mutex>

namespace zv::testing {

namespace {
// Encodes solid-colour pictures in memory and decodes picture files to report their format, size
// and frame count. Both directions first pass through this one-time set-up of the image library,
// which may be called from several threads.
void Init() {
    static std::once_flag once;
    std::call_once(once, [] { Magick::InitializeMagick(nullptr); });
}
}  // namespace

std::string MakePicture(std::string_view format, int width, int height, PictureOptions options) {
    Init();
    static const char* const kColours[] = {"red", "green", "blue", "yellow"};
    const Magick::Geometry size(static_cast<size_t>(width), static_cast<size_t>(height));
    std::list<Magick::Image> frames;
    for (int i = 0; i < options.frames; ++i) {
        // Neighbouring frames differ in colour; the fifth starts again with red.
        Magick::Image frame(size, Magick::Color(kColours[i % 4]));
        // The format is named on the frame because a blob has no file extension to tell it.
        frame.magick(std::string(format));
        if (format == "BMP3") frame.type(Magick::TrueColorType);
        if (options.progressive) frame.interlaceType(Magick::PlaneInterlace);
        // Counted in hundredths of a second, so 0.1 s.
        frame.animationDelay(10);
        frames.push_back(frame);
    }
    Magick::Blob blob;
    // The last argument joins the frames into one file.
    Magick::writeImages(frames.begin(), frames.end(), &blob, true);
    return std::string(static_cast<const char*>(blob.data()), blob.length());
}

PictureInfo InspectPicture(const std::string& path) {
    Init();
    PictureInfo info;
    try {
        std::list<Magick::Image> frames;
        Magick::readImages(&frames, path);
        if (frames.empty()) return info;
        info.format = frames.front().magick();
        info.width = static_cast<int>(frames.front().columns());
        info.height = static_cast<int>(frames.front().rows());
        info.frames = static_cast<int>(frames.size());
    } catch (const Magick::Exception&) {
        // A failed read leaves no half-filled result.
        info = {};
    }
    return info;
}

}  // namespace zv::testing
