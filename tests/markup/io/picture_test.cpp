// Uploaded pictures made by a real encoder: typed by their first bytes, measured from their
// headers as the request arrives, and saved as files whose headers give the same size.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "bodies.hpp"
#include "images.hpp"
#include "testing.hpp"
#include "zv/markup/io.hpp"
#include "zv/markup/register.hpp"
#include "zv/platform/fs.hpp"
#include "zv/shared/image.hpp"

namespace zv::markup {
namespace {

// Each case goes the whole way from a POST body through parsing to a file on disk. The expected
// extension is lower case whatever the client called the file: shot.PNG comes back as png.
TEST(UploadedPicture, SizeAsItsSavedFileGives) {
    RegisterClasses();
    struct Case {
        const char* format;
        const char* client_name;
        int16_t width;
        int16_t height;
        const char* ext;
        // Progressive JPEGs carry their size under another frame marker than baseline ones, and an
        // animated GIF holds several frames, so both get a case beside the plain pictures.
        zv::testing::PictureOptions options;
    };
    const Case cases[] = {
        {"GIF", "a.gif", 100, 50, "gif", {}},
        {"PNG", "shot.PNG", 300, 200, "png", {}},
        {"BMP3", "b.bmp", 64, 32, "bmp", {}},
        {"JPEG", "photo.jpg", 640, 480, "jpg", {}},
        {"JPEG", "p.jpg", 176, 208, "jpg", {.progressive = true}},
        {"GIF", "anim.gif", 12, 7, "gif", {.frames = 3}},
    };
    // One site serves all cases, so both JPEG cases write saved.jpg and both GIF cases saved.gif.
    // The byte comparison after saving therefore also needs a later upload to replace the earlier
    // file.
    zv::testing::TestSite site;
    for (const Case& c : cases) {
        const std::string picture =
            zv::testing::MakePicture(c.format, c.width, c.height, c.options);
        // The boundary in the content type must be the one the body was built with, or the parts
        // cannot be found.
        const auto request =
            zv::testing::RequestBuilder("/upload.asp")
                .Method("POST")
                .Body(testing::Multipart("AaB03x", {{"pic", c.client_name, picture}}),
                      "multipart/form-data; boundary=AaB03x")
                .Build();
        auto context = site.Context(request);
        auto io = context->Server()->CreateObjectAs<IIO>("ZVMarkup.IIO");
        EXPECT_EQ(io->Parse(1048576), IIO::kParsed) << c.client_name;
        const auto file = io->File("pic");
        ASSERT_TRUE(file) << c.client_name;
        EXPECT_EQ(file->FileExt(), c.ext) << c.client_name;
        EXPECT_EQ(file->Width(), c.width) << c.client_name;
        EXPECT_EQ(file->Height(), c.height) << c.client_name;

        const std::string path = site.dir / (std::string("saved.") + c.ext);
        ASSERT_TRUE(file->Save(path)) << c.client_name;
        // Bytes are compared before the size, so a wrong size below cannot come from a damaged
        // copy.
        EXPECT_EQ(platform::fs::ReadFile(path), picture) << c.client_name;
        const shared::ImageSize saved = shared::GetImageSize(path);
        EXPECT_EQ(saved.width, c.width) << c.client_name;
        EXPECT_EQ(saved.height, c.height) << c.client_name;
        context->EndPage();
    }
}

}  // namespace
}  // namespace zv::markup
