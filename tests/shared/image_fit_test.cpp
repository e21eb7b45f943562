// Fitting pictures into the keep box: scaled down in place only when larger, sizes rounded half
// to even, and the old size kept when the resize fails.
#include <gtest/gtest.h>

#include <string>

#include "image_size_print.hpp"
#include "images.hpp"
#include "testing.hpp"
#include "zv/platform/fs.hpp"
#include "zv/shared/image.hpp"

namespace zv::shared {

namespace {

class ImageFitTest : public ::testing::Test {
protected:
    std::string Put(const std::string& name, const std::string& bytes) {
        dir_.Write(name, bytes);
        return dir_ / name;
    }
    testing::TempDir dir_;
};

TEST_F(ImageFitTest, APictureWithinTheBoxIsLeftAlone) {
    const std::string bytes = testing::MakePicture("GIF", 100, 50);
    const std::string path = Put("a.gif", bytes);
    EXPECT_EQ(FitImage(path, 176, 208), (ImageSize{100, 50}));
    EXPECT_EQ(FitImage(path, 100, 50), (ImageSize{100, 50}));
    EXPECT_EQ(platform::fs::ReadFile(path), bytes);
}

// Sizes read before are known again from the file's version: a picture written again, even to
// the same length and modification time, is read again.
TEST_F(ImageFitTest, APictureWrittenAgainIsReadAgain) {
    std::string bytes = testing::MakePicture("GIF", 100, 50);
    const std::string path = Put("a.gif", bytes);
    const auto settle = [&] { ASSERT_TRUE(platform::fs::SetModifiedTime(path, 1000000000)); };
    settle();
    EXPECT_EQ(GetImageSize(path), (ImageSize{100, 50}));
    EXPECT_EQ(FitPresentImage(path, 176, 208), (ImageSize{100, 50}));
    bytes[6] = 120;  // the width in the header: the same length
    Put("a.gif", bytes);
    settle();
    EXPECT_EQ(GetImageSize(path), (ImageSize{120, 50}));
    EXPECT_EQ(FitPresentImage(path, 110, 208), (ImageSize{110, 46}));  // scaled on a fresh read
    EXPECT_EQ(GetImageSize(path), ReadImageSize(platform::fs::ReadFile(path).value_or("")));
    EXPECT_EQ(FitPresentImage(dir_ / "missing.gif", 176, 208), std::nullopt);
    EXPECT_EQ(FitImage(dir_ / "missing.gif", 176, 208), (ImageSize{}));
}

TEST_F(ImageFitTest, ALargerPictureIsScaledDownInPlace) {
    const std::string path = Put("a.png", testing::MakePicture("PNG", 640, 480));
    EXPECT_EQ(FitImage(path, 176, 208), (ImageSize{176, 132}));
    EXPECT_EQ(GetImageSize(path), (ImageSize{176, 132}));
    const std::string tall = Put("t.jpg", testing::MakePicture("JPEG", 100, 400));
    EXPECT_EQ(FitImage(tall, 176, 208), (ImageSize{52, 208}));
    EXPECT_EQ(GetImageSize(tall), (ImageSize{52, 208}));
}

TEST_F(ImageFitTest, ScaledSizesRoundHalvesToEven) {
    // Ratio 0.5 from the width: 241 / 2 = 120.5 gives 120, 243 / 2 = 121.5 gives 122.
    const std::string a = Put("a.png", testing::MakePicture("PNG", 100, 241));
    EXPECT_EQ(ScaleImage(a, 100, 241, 50, 200), (ImageSize{50, 120}));
    const std::string b = Put("b.png", testing::MakePicture("PNG", 100, 243));
    EXPECT_EQ(ScaleImage(b, 100, 243, 50, 200), (ImageSize{50, 122}));
    // Equal ratios take the width's.
    const std::string c = Put("c.png", testing::MakePicture("PNG", 200, 100));
    EXPECT_EQ(ScaleImage(c, 200, 100, 100, 50), (ImageSize{100, 50}));
}

TEST_F(ImageFitTest, AFailedResizeKeepsTheOldSizeAndTheFile) {
    // A PNG under a .gif name: the header gives its size, the GIF coder refuses it.
    const std::string bytes = testing::MakePicture("PNG", 640, 480);
    const std::string path = Put("wrong.gif", bytes);
    EXPECT_EQ(FitImage(path, 176, 208), (ImageSize{640, 480}));
    EXPECT_EQ(ScaleImage(path, 640, 480, 176, 208), (ImageSize{640, 480}));
    EXPECT_EQ(platform::fs::ReadFile(path), bytes);
}

TEST_F(ImageFitTest, BoxesAndSizesThatCannotBeScaled) {
    const std::string bytes = testing::MakePicture("PNG", 64, 32);
    const std::string path = Put("a.png", bytes);
    // An unset box (0) or one so thin that a side would vanish leaves the picture as it is.
    EXPECT_EQ(FitImage(path, 0, 0), (ImageSize{64, 32}));
    EXPECT_EQ(FitImage(path, 1, 208), (ImageSize{64, 32}));
    EXPECT_EQ(ScaleImage(path, 0, 32, 10, 10), (ImageSize{0, 32}));
    EXPECT_EQ(platform::fs::ReadFile(path), bytes);
    // Unknown and missing files have no size.
    EXPECT_EQ(FitImage(Put("a.txt", "text"), 10, 10), ImageSize{});
    EXPECT_EQ(FitImage(dir_ / "missing.png", 10, 10), ImageSize{});
}

TEST_F(ImageFitTest, ResizingAMissingFileFailsAndCreatesNothing) {
    EXPECT_FALSE(ResizeImage(dir_ / "missing.jpg", 10, 10));
    EXPECT_FALSE(platform::fs::Exists(dir_ / "missing.jpg"));
    const std::string path = Put("a.bmp", testing::MakePicture("BMP3", 64, 32));
    EXPECT_TRUE(ResizeImage(path, 120, 90));  // stretched within the box
    EXPECT_EQ(GetImageSize(path), (ImageSize{120, 60}));
}

}  // namespace
}  // namespace zv::shared
