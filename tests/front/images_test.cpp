// The front site's image procedures: size-variant addresses, conversions of real pictures and
// the character tests.
#include <gtest/gtest.h>

#include "front_site.hpp"
#include "images.hpp"
#include "zv/front/images.hpp"
#include "zv/platform/fs.hpp"
#include "zv/shared/time.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::RequestBuilder;

// The address is Home, then images, a folder for the kind, the local date as yyyymmdd, and the id
// in upper-case hexadecimal followed directly by the size letter. The extension is put in lower
// case.
TEST(FrontImagesTest, VariantAddress) {
    FrontSite site;
    site.SetEntry("Zavio.Home", Variant("/wap/"));
    auto page = site.Open(RequestBuilder("/").Build(), "/wap/index.asp", false);
    // 2024-02-29 12:34:56 local time.
    const int32_t intime = shared::DateToStamp(platform::Date{1709210096});
    // 255 is FF in hexadecimal, and the size letter F after it gives FFF. In the next case 0x1A2B
    // and P give 1A2BP, and kind 3 selects the video folder instead of image.
    EXPECT_EQ(GetMatterVariantURL(1, intime, 255, "F", "JPG"),
              "/wap/images/image/20240229/FFF.jpg");
    EXPECT_EQ(GetMatterVariantURL(3, intime, 0x1A2B, "P", "gif"),
              "/wap/images/video/20240229/1A2BP.gif");
    // The page was opened without Initialize, so it is ended without Terminate.
    page.End();
}

TEST(FrontImagesTest, Conversion) {
    testing::TempDir dir;
    dir.Write("anim.gif", testing::MakePicture("GIF", 10, 7, {.frames = 3}));
    dir.Write("photo.jpg", testing::MakePicture("JPEG", 12, 9));

    // A GIF to another type: only its first frame.
    ASSERT_TRUE(ConvertImage(dir / "anim.gif", dir / "anim.png"));
    testing::PictureInfo info = testing::InspectPicture(dir / "anim.png");
    EXPECT_EQ(info.format, "PNG");
    EXPECT_EQ(info.frames, 1);
    EXPECT_EQ(info.width, 10);

    // The same type is copied, every frame with it.
    ASSERT_TRUE(ConvertImage(dir / "anim.gif", dir / "copy.GIF"));
    // The files are compared byte for byte, so decoding and encoding again would show up even if
    // the picture looked the same. The target's upper-case GIF also shows that case does not
    // matter when the types are compared.
    EXPECT_EQ(*platform::fs::ReadFile(dir / "copy.GIF"), *platform::fs::ReadFile(dir / "anim.gif"));

    ASSERT_TRUE(ConvertImage(dir / "photo.jpg", dir / "photo.wbmp"));
    info = testing::InspectPicture(dir / "photo.wbmp");
    EXPECT_EQ(info.format, "WBMP");
    EXPECT_EQ(info.height, 9);

    // A source that does not exist gives false, not an exception, and leaves no target file
    // behind.
    EXPECT_FALSE(ConvertImage(dir / "missing.gif", dir / "missing.png"));
    EXPECT_FALSE(platform::fs::Exists(dir / "missing.png"));
    // The text begins with a GIF signature but holds no picture, so a matching signature and
    // extension are not enough for a conversion.
    dir.Write("broken.gif", "GIF89a not really");
    EXPECT_FALSE(ConvertImage(dir / "broken.gif", dir / "broken.png"));
    // The source is good here, but the target's folder does not exist. ConvertImage does not
    // create it and reports false.
    EXPECT_FALSE(ConvertImage(dir / "photo.jpg", dir / "no-such-folder/photo.png"));
}

TEST(FrontImagesTest, CharacterTests) {
    EXPECT_TRUE(IsDigitCode('0'));
    EXPECT_TRUE(IsDigitCode('9'));
    // The slash and the colon are the direct neighbours of 0 and 9 in ASCII, codes 47 and 58, so a
    // range that is one too wide fails here. The letter checks below use the neighbours of A, Z, a
    // and z in the same way.
    EXPECT_FALSE(IsDigitCode('/'));
    EXPECT_FALSE(IsDigitCode(':'));
    EXPECT_TRUE(IsLetterCode('A') && IsLetterCode('z') && IsLetterCode('Z') && IsLetterCode('a'));
    EXPECT_FALSE(IsLetterCode('@') || IsLetterCode('[') || IsLetterCode('`') || IsLetterCode('{'));
    EXPECT_TRUE(IsLetterOrDigitCode('5') && IsLetterOrDigitCode('q'));
    EXPECT_FALSE(IsLetterOrDigitCode('_'));
    // A text counts as digits only if it is not empty and holds nothing but ASCII 0 to 9. A sign,
    // a space or full-width digits make it false, while leading zeros are fine.
    for (const auto& [text, digits] : std::vector<std::pair<std::string, bool>>{{"007", true},
                                                                                {"", false},
                                                                                {"1a", false},
                                                                                {"1 2", false},
                                                                                {"１２", false},
                                                                                {"-1", false}}) {
        EXPECT_EQ(IsDigits(text), digits) << text;
    }
}

}  // namespace
}  // namespace zv::front
