// Picture sizes read from the headers of real GIF, PNG, JPEG and BMP files, and of broken ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image_size_print.hpp"
#include "images.hpp"
#include "testing.hpp"
#include "zv/shared/image.hpp"

namespace zv::shared {

namespace {

struct Segment {
    uint8_t marker;
    std::string bytes;  // marker and payload
};

// The segments of a JPEG stream from after SOI up to (not including) SOS, and the rest.
std::vector<Segment> SplitJpeg(const std::string& jpeg, std::string& rest) {
    std::vector<Segment> out;
    std::size_t pos = 2;
    while (pos + 4 <= jpeg.size() && static_cast<uint8_t>(jpeg[pos]) == 0xFF) {
        const auto marker = static_cast<uint8_t>(jpeg[pos + 1]);
        if (marker == 0xDA) break;
        const std::size_t len =
            (static_cast<uint8_t>(jpeg[pos + 2]) << 8) | static_cast<uint8_t>(jpeg[pos + 3]);
        out.push_back({marker, jpeg.substr(pos, 2 + len)});
        pos += 2 + len;
    }
    rest = jpeg.substr(pos);
    return out;
}

// Bytes needed to hold the frame header's height and width.
std::size_t JpegHeaderEnd(const std::string& jpeg) {
    std::string rest;
    std::size_t pos = 2;
    for (const Segment& s : SplitJpeg(jpeg, rest)) {
        if (s.marker >= 0xC0 && s.marker <= 0xC3) return pos + 9;
        pos += s.bytes.size();
    }
    return std::string::npos;
}

// The same stream with every Huffman table placed before the frame header.
std::string TablesBeforeFrame(const std::string& jpeg) {
    std::string rest;
    const std::vector<Segment> segments = SplitJpeg(jpeg, rest);
    std::string out = jpeg.substr(0, 2);
    for (const Segment& s : segments) {
        if (s.marker == 0xC4) continue;
        if (s.marker == 0xC0) {
            for (const Segment& t : segments) {
                if (t.marker == 0xC4) out += t.bytes;
            }
        }
        out += s.bytes;
    }
    return out + rest;
}

uint8_t Marker(const std::string& jpeg, uint8_t wanted) {
    std::string rest;
    for (const Segment& s : SplitJpeg(jpeg, rest)) {
        if (s.marker == wanted) return wanted;
    }
    return 0;
}

ImageSize SizeOf(std::string_view bytes) {
    // An exact-size heap copy, so that a read past the data is a reported fault under ASan.
    std::vector<char> copy(bytes.begin(), bytes.end());
    return ReadImageSize(std::string_view(copy.data(), copy.size()));
}

struct Sample {
    const char* name;
    std::string bytes;
    ImageSize size;
    std::size_t header_end;  // the shortest prefix that holds both dimensions
};

std::vector<Sample> RealPictures() {
    const std::string jpeg = testing::MakePicture("JPEG", 40, 30);
    std::vector<Sample> out;
    out.push_back({"gif", testing::MakePicture("GIF", 100, 50), {100, 50}, 10});
    out.push_back({"png", testing::MakePicture("PNG", 300, 200), {300, 200}, 24});
    out.push_back({"bmp", testing::MakePicture("BMP3", 64, 32), {64, 32}, 26});
    out.push_back({"jpeg", jpeg, {40, 30}, JpegHeaderEnd(jpeg)});
    const std::string reordered = TablesBeforeFrame(jpeg);
    out.push_back({"jpeg tables first", reordered, {40, 30}, JpegHeaderEnd(reordered)});
    const std::string progressive = testing::MakePicture("JPEG", 33, 17, {.progressive = true});
    out.push_back({"jpeg progressive", progressive, {33, 17}, JpegHeaderEnd(progressive)});
    return out;
}

TEST(GetImageSize, ReadsRealPictures) {
    for (const Sample& s : RealPictures()) EXPECT_EQ(SizeOf(s.bytes), s.size) << s.name;
}

TEST(GetImageSize, TheSamplesAreWhatTheyClaim) {
    const std::vector<Sample> samples = RealPictures();
    EXPECT_EQ(samples[0].bytes.substr(0, 6), "GIF89a");
    EXPECT_EQ(static_cast<uint8_t>(samples[2].bytes[28]), 24);  // bits per pixel of the BMP
    const std::string& jpeg = samples[3].bytes;
    EXPECT_EQ(jpeg.substr(6, 4), "JFIF");
    EXPECT_EQ(Marker(jpeg, 0xC0), 0xC0);
    EXPECT_EQ(Marker(jpeg, 0xDB), 0xDB);
    // Quantisation and Huffman tables both come before the frame header in the reordered stream.
    const std::string& reordered = samples[4].bytes;
    std::string rest;
    const auto segments = SplitJpeg(reordered, rest);
    std::size_t dqt = 99, dht = 99, sof = 99;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].marker == 0xDB && dqt == 99) dqt = i;
        if (segments[i].marker == 0xC4 && dht == 99) dht = i;
        if (segments[i].marker == 0xC0) sof = i;
    }
    EXPECT_LT(dqt, sof);
    EXPECT_LT(dht, sof);
    EXPECT_EQ(Marker(samples[5].bytes, 0xC2), 0xC2);
}

TEST(GetImageSize, EveryTruncationGivesNoSizeAndReadsNothingBeyondTheData) {
    for (const Sample& s : RealPictures()) {
        ASSERT_NE(s.header_end, std::string::npos) << s.name;
        for (std::size_t n = 0; n < s.header_end; ++n) {
            EXPECT_EQ(SizeOf(std::string_view(s.bytes).substr(0, n)), ImageSize{})
                << s.name << " cut at " << n;
        }
        EXPECT_EQ(SizeOf(std::string_view(s.bytes).substr(0, s.header_end)), s.size) << s.name;
    }
}

TEST(GetImageSize, ReadsFilesAndGivesNoSizeForOthers) {
    testing::TempDir dir;
    dir.Write("a.gif", testing::MakePicture("GIF", 100, 50));
    dir.Write("a.wbmp", testing::MakePicture("WBMP", 16, 8));
    dir.Write("a.txt", "Just some text, long enough to hold every header field we read.");
    dir.Write("empty.png", "");
    EXPECT_EQ(GetImageSize(dir / "a.gif"), (ImageSize{100, 50}));
    EXPECT_EQ(GetImageSize(dir / "a.wbmp"), ImageSize{});  // no header to recognise
    EXPECT_EQ(GetImageSize(dir / "a.txt"), ImageSize{});
    EXPECT_EQ(GetImageSize(dir / "empty.png"), ImageSize{});
    EXPECT_EQ(GetImageSize(dir / "missing.gif"), ImageSize{});
    EXPECT_EQ(GetImageSize(dir.path()), ImageSize{});  // a folder
}

TEST(GetImageSize, AnExifJpegIsNotMeasured) {
    const std::string jpeg = testing::MakePicture("JPEG", 40, 30);
    const std::string exif = jpeg.substr(0, 2) +
                             std::string(
                                 "\xFF\xE1\x00\x08"
                                 "Exif\0\0",
                                 10) +
                             jpeg.substr(2);
    EXPECT_EQ(SizeOf(exif), ImageSize{});
    // Nor one whose APP0 is not marked JFIF.
    std::string jfxx = jpeg;
    jfxx.replace(6, 4, "JFXX");
    EXPECT_EQ(SizeOf(jfxx), ImageSize{});
}

std::string Png(uint32_t width, uint32_t height) {
    std::string s("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16);
    for (uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8)
            s.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
    return s + std::string("\x08\x02\0\0\0", 5);
}

std::string Bmp(int32_t width, int32_t height) {
    std::string s = "BM" + std::string(16, '\0');
    for (int32_t v : {width, height}) {
        const auto u = static_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8)
            s.push_back(static_cast<char>((u >> shift) & 0xFF));
    }
    return s;
}

TEST(GetImageSize, DimensionsBeyond16BitsSigned) {
    EXPECT_EQ(SizeOf(Png(70000, 20)), (ImageSize{4464, 20}));  // low 16 bits of the width
    EXPECT_EQ(SizeOf(Png(100000, 20)), (ImageSize{0, 20}));    // low 16 bits above 32767
    EXPECT_EQ(SizeOf(Png(32767, 32768)), (ImageSize{32767, 0}));
    EXPECT_EQ(SizeOf(Bmp(64, -32)), (ImageSize{64, 0}));  // a top-down bitmap
    EXPECT_EQ(SizeOf(Bmp(40000, 32)), (ImageSize{0, 32}));
    EXPECT_EQ(SizeOf(std::string("GIF89a\x40\x9C\x05\x00", 10)), (ImageSize{0, 5}));  // 40000 wide
}

TEST(GetImageSize, TheFormatIsTakenFromTheHeaderBytes) {
    // Bytes whose unpadded hexadecimal text merely looks like a signature are not a picture:
    // 04 07 49 46 read as "474946" and 04 02 4D as "424D".
    EXPECT_EQ(SizeOf(std::string("\x04\x07\x49\x46\x40\x00\x20\x00\x10\x00", 10)), ImageSize{});
    EXPECT_EQ(SizeOf(std::string("\x04\x02\x4D") + std::string(30, '\x01')), ImageSize{});
    // PNG is recognised by the three letters after the first byte, whatever that byte is.
    std::string png = Png(12, 34);
    png[0] = 'x';
    EXPECT_EQ(SizeOf(png), (ImageSize{12, 34}));
}

std::string Jfif(const std::string& segments) {
    return std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20) + segments;
}

TEST(GetImageSize, JpegWalkEdges) {
    const std::string sof("\xFF\xC0\x00\x11\x08\x00\x1E\x00\x28\x03", 10);
    EXPECT_EQ(SizeOf(Jfif(sof)), (ImageSize{40, 30}));
    // A fill byte before the marker, and bytes between segments, are skipped.
    EXPECT_EQ(SizeOf(Jfif("\xFF" + sof)), (ImageSize{40, 30}));
    EXPECT_EQ(SizeOf(Jfif(std::string("\xFF\xFE\x00\x04zz", 6) + "junk" + sof)),
              (ImageSize{40, 30}));
    // A segment whose length runs past the end, or no frame header at all.
    EXPECT_EQ(SizeOf(Jfif(std::string("\xFF\xFE\x7F\xFF", 4) + sof)), ImageSize{});
    EXPECT_EQ(SizeOf(Jfif(std::string("\xFF\xD9", 2))), ImageSize{});
    // Lengths below 2 skip nothing and the walk still ends.
    EXPECT_EQ(SizeOf(Jfif(std::string("\xFF\xFE\x00\x00", 4) + sof)), (ImageSize{40, 30}));
    EXPECT_EQ(SizeOf(Jfif(std::string(200, '\xFF'))), ImageSize{});
}

}  // namespace
}  // namespace zv::shared
