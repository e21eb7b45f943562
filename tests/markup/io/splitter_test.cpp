// The body reader and the multipart splitter on their own: bodies delivered in pieces split at
// every byte, type sniffing, picture headers cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bodies.hpp"
#include "decode.hpp"
#include "multipart.hpp"

namespace zv::markup::io {
namespace {

using testing::Gif;
using testing::Jpeg;
using testing::Multipart;

// A client that sends the body in the given pieces; it checks that no read asks for more
// than what remains of the body.
class PieceSource {
public:
    PieceSource(std::string body, std::vector<std::size_t> cuts)
        : body_(std::move(body)), cuts_(std::move(cuts)) {}
    std::string Read(int32_t want) {
        EXPECT_GT(want, 0);
        EXPECT_LE(static_cast<std::size_t>(want), body_.size() - pos_) << "a read past the body";
        std::size_t end = pos_ + static_cast<std::size_t>(want);
        for (std::size_t cut : cuts_) {
            if (cut > pos_ && cut < end) end = cut;
        }
        end = std::min(end, body_.size());
        std::string piece = body_.substr(pos_, end - pos_);
        pos_ = end;
        ++reads_;
        return piece;
    }
    int Reads() const { return reads_; }

private:
    std::string body_;
    std::vector<std::size_t> cuts_;
    std::size_t pos_ = 0;
    int reads_ = 0;
};

std::string Summary(const std::vector<BodyPart>& parts) {
    std::string out;
    for (const BodyPart& p : parts) {
        out += p.name + "|" + std::to_string(p.is_file) + "|" + p.data + "|" + p.file_name + "|" +
               p.ext + "|" + std::to_string(p.width) + "x" + std::to_string(p.height) + "|" +
               std::to_string(p.status) + "\n";
    }
    return out;
}

TEST(BodyReader, SplitAtEveryByteGivesTheSameParts) {
    const std::string body = Multipart(
        "AaB03x",
        {{"title", std::nullopt, "中文\r\n"}, {"pic", "a.gif", Gif(3, 4)}, {"empty", "", ""}});
    const std::string whole = Summary(ParseMultipart(body, "AaB03x", "gif"));
    ASSERT_NE(whole, "");
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
        PieceSource source(body, {cut});
        const std::string read = ReadBody(static_cast<int32_t>(body.size()),
                                          [&](int32_t want) { return source.Read(want); });
        ASSERT_EQ(read, body) << cut;
        EXPECT_EQ(Summary(ParseMultipart(read, FindBoundary("multipart/form-data", read), "gif")),
                  whole)
            << cut;
    }
    std::vector<std::size_t> every_byte;
    for (std::size_t k = 1; k < body.size(); ++k) every_byte.push_back(k);
    PieceSource bytewise(body, every_byte);
    EXPECT_EQ(ReadBody(static_cast<int32_t>(body.size()),
                       [&](int32_t want) { return bytewise.Read(want); }),
              body);
    EXPECT_EQ(bytewise.Reads(), static_cast<int>(body.size()));
}

TEST(BodyReader, ReadsInPiecesAndStopsWhenTheClientDoes) {
    const std::string body(3 * kPieceSize + 5, 'b');
    std::vector<int32_t> asked;
    std::size_t pos = 0;
    const std::string read = ReadBody(static_cast<int32_t>(body.size()), [&](int32_t want) {
        asked.push_back(want);
        std::string piece = body.substr(pos, static_cast<std::size_t>(want));
        pos += piece.size();
        return piece;
    });
    EXPECT_EQ(read, body);
    EXPECT_EQ(asked, (std::vector<int32_t>{kPieceSize, kPieceSize, kPieceSize, 5}));

    // The client goes away after ten bytes: the body is what came.
    int calls = 0;
    EXPECT_EQ(
        ReadBody(1000,
                 [&](int32_t) { return ++calls == 1 ? std::string(10, 'x') : std::string(); }),
        std::string(10, 'x'));
    EXPECT_EQ(calls, 2);
    // A host that delivers more than asked is cut to what was asked.
    EXPECT_EQ(ReadBody(4, [](int32_t) { return std::string("toolong"); }), "tool");
}

// A name that decodes to nothing (empty, or NUL bytes only) is no name: the walk ends there, and
// no part is ever read with an empty name.
TEST(Multipart, ANameOfNothingEndsTheWalk) {
    for (const std::string& name : {std::string(), std::string(1, '\0'), std::string(3, '\0')}) {
        const std::string body = Multipart(
            "AaB03x",
            {{"a", std::nullopt, "1"}, {name, std::nullopt, "2"}, {"b", std::nullopt, "3"}});
        EXPECT_EQ(Summary(ParseMultipart(body, "AaB03x", "gif")), "a|0|1|||0x0|0\n") << name.size();
    }
}

TEST(FileType, FirstBytesDecide) {
    struct Case {
        std::string data;
        const char* type;
    };
    const Case cases[] = {
        {"MZ\x90\x01", "exe"},
        {"BM\x36\x01", "bmp"},
        {"\xFF\xFB\x90\x64", "mp3"},
        {"\xFF\xFA\x90\x64", "mp3"},
        {"\xFF\xF3\x90\x64", ""},
        {"Rar!", "rar"},
        {"GIF8", "gif"},
        {"FWS\x06", "swf"},
        {"CWS\x06", "swf"},
        {"\x89PNG", "png"},
        {"%PDF-1.4", "pdf"},
        {"RIFF\x24\x01\x01\x01"
         "AVI ",
         "wav"},  // every RIFF file, a video too
        {".RMF", "rm"},
        {"ITSF", "chm"},
        {std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "jpg"},
        {std::string("\xFF\xD8\xFF\xE0\0\x10JFI", 9), ""},
        {std::string("\xFF\xD8\xFF\xE1\0\x10"
                     "Exif",
                     10),
         ""},
        {std::string("\xD0\xCF\x11\xE0", 4), ""},  // too short to tell
        {"PK\x03\x04", ""},
        {"GIF", ""},  // fewer than 4 bytes
    };
    for (const Case& c : cases) EXPECT_EQ(DetectFileType(c.data), c.type) << c.data;
}

TEST(PictureSize, CutHeadersGiveZero) {
    const std::string jpeg = Jpeg(640, 480);
    for (std::size_t n = 0; n < jpeg.size(); ++n) {
        const PictureSize size = GetJpegSize(jpeg.substr(0, n));
        // A frame header cut before its width is never half read.
        EXPECT_TRUE((size.width == 0 && size.height == 0) ||
                    (size.width == 640 && size.height == 480))
            << n;
    }
    EXPECT_EQ(GetPictureSize("gif", Gif(5, 6).substr(0, 10)).width, 0);
    EXPECT_EQ(GetPictureSize("gif", Gif(5, 6).substr(0, 11)).width, 5);
    EXPECT_EQ(GetPictureSize("png", std::string(24, 'x')).width, 0);
    EXPECT_EQ(GetPictureSize("exe", Gif(5, 6)).width, 0);
    // A segment length of zero still moves the walk on.
    EXPECT_EQ(GetJpegSize(std::string("\xFF\xD8\xFF\xE0\0\0\0\0\0\0\0\0\0\0\0\0", 16)).width, 0);
}

TEST(AllowedTypes, EmptyEntriesMatchNothing) {
    EXPECT_TRUE(IsAllowedExt("GIF", "jpg|gif"));
    EXPECT_TRUE(IsAllowedExt("gif", "JPG|GIF|"));
    EXPECT_FALSE(IsAllowedExt("", "|gif"));
    EXPECT_FALSE(IsAllowedExt("", "gif|"));
    EXPECT_FALSE(IsAllowedExt("", "gif||jpg"));
    EXPECT_FALSE(IsAllowedExt("", ""));
    EXPECT_FALSE(IsAllowedExt("gi", "gif"));
    EXPECT_EQ(GetExtension("C:\\pics\\cat.Jpg"), "Jpg");
    EXPECT_EQ(GetExtension("a.tar.gz"), "gz");
    EXPECT_EQ(GetExtension("dir.v2/readme"), "");
    EXPECT_EQ(GetExtension("readme"), "");
}

TEST(UrlDecoding, MergedValuesKeepNamedCharactersInPlace) {
    RawValue a = UrlDecode("x%u4E2Dy");
    a.Append(", ");
    a.Append(UrlDecode("%u0041%D6%D0"));
    EXPECT_EQ(DecodeBytes(a, 936), "x中y, A中");
    EXPECT_EQ(AnsiBytes(a), "x\xD6\xD0y, A\xD6\xD0");
    EXPECT_EQ(DecodeBytes(UrlDecode("%u00E9"), 936), "é");  // kept though GB2312 lacks it
    EXPECT_EQ(AnsiBytes(UrlDecode("%u0E01")), "?");
    EXPECT_EQ(DecodeBytes(UrlDecode("%uD800x"), 65001),
              "\xEF\xBF\xBD"
              "x");  // a lone surrogate
}

}  // namespace
}  // namespace zv::markup::io
