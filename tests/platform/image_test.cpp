// The image tool: resizing in place, conversion, and refusals that leave the file as it was.
#include "zv/platform/image.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "images.hpp"
#include "testing.hpp"
#include "zv/platform/fs.hpp"

namespace zv::platform::image {
namespace {

// Checks resizing, conversion and format lookup on generated pictures, which are written to a
// temporary folder and read back with testing::InspectPicture. The fixture saves the current
// limits before each test and restores them afterwards, because SetLimits would otherwise carry
// over into the next test. Tests of refusals set files_ to the number of files they put down and
// then call ExpectUntouched. That compares the bytes and counts the folder, so a temporary file
// left behind is noticed as well.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = CurrentLimits(); }
    void TearDown() override { SetLimits(saved_); }

    std::string Put(const std::string& name, const std::string& bytes) {
        dir_.Write(name, bytes);
        return dir_ / name;
    }
    // The file is byte for byte what was written, and nothing else was left in the folder.
    void ExpectUntouched(const std::string& name, const std::string& bytes) {
        EXPECT_EQ(fs::ReadFile(dir_ / name).value_or("<missing>"), bytes) << name;
        const fs::Listing listing = fs::ListFolder(dir_.path());
        EXPECT_EQ(listing.files.size(), files_) << name;
    }

    testing::TempDir dir_;
    // Has to be set before ExpectUntouched is called; left at 0, the count fails as soon as the
    // folder holds a file.
    std::size_t files_ = 0;
    Limits saved_;
};

TEST_F(ImageTest, ResizesWithinTheBoxInItsOwnFormat) {
    struct Case {
        const char* name;
        const char* format;
        int width, height, box_w, box_h, want_w, want_h;
        // The format as read back, which can be named differently from the one asked for: BMP3
        // returns as BMP.
        const char* decoded;
    };
    // The smaller of the two scale factors applies, which keeps the proportions. For 300x200 in a
    // 120x90 box they are 0.4 and 0.45, so the result is 120x80. The 50x25 picture grows by 4 to
    // 200x100, although the box would allow 8 in height.
    const Case cases[] = {
        {"a.png", "PNG", 300, 200, 120, 90, 120, 80, "PNG"},
        {"b.JPG", "JPEG", 640, 480, 176, 208, 176, 132, "JPEG"},
        {"c.bmp", "BMP3", 64, 32, 32, 32, 32, 16, "BMP"},
        {"d.gif", "GIF", 100, 50, 50, 50, 50, 25, "GIF"},
        {"e.jpeg", "JPEG", 50, 25, 200, 200, 200, 100, "JPEG"},  // enlarged too
    };
    for (const Case& c : cases) {
        const std::string path = Put(c.name, testing::MakePicture(c.format, c.width, c.height));
        ASSERT_TRUE(ResizeInPlace(path, c.box_w, c.box_h)) << c.name;
        const testing::PictureInfo info = testing::InspectPicture(path);
        EXPECT_EQ(info.format, c.decoded) << c.name;
        EXPECT_EQ(info.width, c.want_w) << c.name;
        EXPECT_EQ(info.height, c.want_h) << c.name;
    }
    const fs::Listing listing = fs::ListFolder(dir_.path());
    EXPECT_EQ(listing.files.size(), std::size(cases));  // no temporary file left behind
}

TEST_F(ImageTest, ResizesAWbmpNamedByItsExtension) {
    const std::string path = Put("w.wbmp", testing::MakePicture("WBMP", 40, 20));
    ASSERT_TRUE(ResizeInPlace(path, 20, 20));
    // A WBMP file has no signature to tell it by, so the prefix names the format for the reader.
    const testing::PictureInfo info = testing::InspectPicture("wbmp:" + path);
    EXPECT_EQ(info.width, 20);
    EXPECT_EQ(info.height, 10);
}

TEST_F(ImageTest, ResizesEveryFrameOfAnAnimation) {
    const std::string path = Put("anim.gif", testing::MakePicture("GIF", 100, 50, {.frames = 3}));
    ASSERT_TRUE(ResizeInPlace(path, 40, 40));
    const testing::PictureInfo info = testing::InspectPicture(path);
    EXPECT_EQ(info.frames, 3);
    EXPECT_EQ(info.width, 40);
    EXPECT_EQ(info.height, 20);
}

TEST_F(ImageTest, AFailedResizeLeavesTheOriginalIntact) {
    // The first 40 bytes, used for cut.png, hold the 8-byte signature and the 25-byte header
    // chunk, so the size is known but no pixel data follows.
    const std::string png = testing::MakePicture("PNG", 300, 200);
    const std::string gif = testing::MakePicture("GIF", 30, 20);
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"png-named.gif", png},                        // not of its extension's format
        {"text.jpg", "this is not a picture at all"},  //
        {"cut.png", png.substr(0, 40)},                // header without pixels
        {"empty.gif", ""},                             //
        {"pic.tif", gif},                              // a format the site does not use
        {"portable.png", "P6\n2 2\n255\n" + std::string(12, '\x7F')},  // another coder's data
        {"vector.gif", "<svg xmlns='http://www.w3.org/2000/svg' width='9' height='9'/>"},
    };
    // All files are put down before the first attempt, so the folder count stays the same
    // throughout the loop.
    for (const Case& c : cases) Put(c.name, c.bytes);
    files_ = std::size(cases);
    for (const Case& c : cases) {
        EXPECT_FALSE(ResizeInPlace(dir_ / c.name, 10, 10)) << c.name;
        ExpectUntouched(c.name, c.bytes);
    }
    EXPECT_FALSE(ResizeInPlace(dir_ / "missing.png", 10, 10));
    EXPECT_FALSE(fs::Exists(dir_ / "missing.png"));
}

TEST_F(ImageTest, BadBoxesAreRefused) {
    const std::string bytes = testing::MakePicture("PNG", 30, 20);
    const std::string path = Put("a.png", bytes);
    files_ = 1;
    EXPECT_FALSE(ResizeInPlace(path, 0, 10));
    EXPECT_FALSE(ResizeInPlace(path, 10, -1));
    ExpectUntouched("a.png", bytes);
}

TEST_F(ImageTest, LimitsRefuseWithoutTouchingTheFile) {
    const std::string bytes = testing::MakePicture("GIF", 100, 50, {.frames = 3});
    const std::string path = Put("a.gif", bytes);
    files_ = 1;
    struct Case {
        const char* what;
        void (*change)(Limits&);
        bool first_frame_fits;  // a conversion, which decodes one frame, still succeeds
    };
    // One frame has 100 * 50 = 5000 pixels, and all three have 15000. A total limit of 10000
    // therefore stops the resize but lets a one-frame conversion through. The frame limit of 2
    // refuses both, since it goes by the frames in the file. A time of -1 ms is already over at
    // the start.
    const Case cases[] = {
        {"pixels", [](Limits& l) { l.max_pixels = 100 * 50 - 1; }, false},
        {"total pixels", [](Limits& l) { l.max_total_pixels = 100 * 50 * 2; }, true},
        {"frames", [](Limits& l) { l.max_frames = 2; }, false},
        {"file size", [](Limits& l) { l.max_file_bytes = 16; }, false},
        {"time", [](Limits& l) { l.max_time = std::chrono::milliseconds(-1); }, false},
    };
    for (const Case& c : cases) {
        // Each case starts from the saved limits, so only one of them is tightened at a time.
        Limits limits = saved_;
        c.change(limits);
        SetLimits(limits);
        EXPECT_FALSE(ResizeInPlace(path, 10, 10)) << c.what;
        ExpectUntouched("a.gif", bytes);
        EXPECT_EQ(Convert(path, dir_ / "out.png"), c.first_frame_fits) << c.what;
        EXPECT_EQ(fs::Exists(dir_ / "out.png"), c.first_frame_fits) << c.what;
        // Removed so that the next case finds one file in the folder again and its Exists check
        // speaks for that case alone.
        std::remove((dir_ / "out.png").c_str());
    }
    SetLimits(saved_);
    // The same file is accepted under the saved limits, which shows that the refusals came from
    // the changed ones.
    EXPECT_TRUE(ResizeInPlace(path, 10, 10));
}

TEST_F(ImageTest, ConvertsTheFirstFrameIntoTheTargetsFormat) {
    const std::string gif = Put("anim.gif", testing::MakePicture("GIF", 100, 50, {.frames = 3}));
    ASSERT_TRUE(Convert(gif, dir_ / "anim.png"));
    testing::PictureInfo info = testing::InspectPicture(dir_ / "anim.png");
    EXPECT_EQ(info.format, "PNG");
    EXPECT_EQ(info.frames, 1);
    EXPECT_EQ(info.width, 100);

    ASSERT_TRUE(Convert(gif, dir_ / "copy.gif"));
    // Only the first frame is kept even when source and target are both GIF.
    EXPECT_EQ(testing::InspectPicture(dir_ / "copy.gif").frames, 1);

    ASSERT_TRUE(Convert(dir_ / "anim.png", dir_ / "anim.wbmp"));
    // The "/" binds tighter than "+", so the path is joined first and the prefix is put in front
    // of the whole.
    info = testing::InspectPicture("wbmp:" + dir_ / "anim.wbmp");
    EXPECT_EQ(info.width, 100);
    EXPECT_EQ(info.height, 50);

    ASSERT_TRUE(Convert(dir_ / "anim.wbmp", dir_ / "back.JPG"));
    EXPECT_EQ(testing::InspectPicture(dir_ / "back.JPG").format, "JPEG");
}

TEST_F(ImageTest, AFailedConversionLeavesTheTargetAsItWas) {
    const std::string gif = Put("a.gif", testing::MakePicture("GIF", 10, 10));
    const std::string old_target = testing::MakePicture("PNG", 5, 5);
    Put("t.png", old_target);
    // It begins like a GIF, so a look at the signature is not enough to refuse it.
    Put("bad.gif", "GIF89a but nothing after");
    files_ = 3;
    EXPECT_FALSE(Convert(dir_ / "bad.gif", dir_ / "t.png"));
    EXPECT_FALSE(Convert(gif, dir_ / "t.tiff"));
    EXPECT_FALSE(Convert(dir_ / "missing.gif", dir_ / "t.png"));
    // The count of 3 also shows that the refused t.tiff was not created.
    ExpectUntouched("t.png", old_target);
}

TEST_F(ImageTest, PagesMayResizeAtTheSameTime) {
    // Pages on several worker threads, each with its own picture.
    std::vector<std::string> paths;
    paths.reserve(6);
    for (int i = 0; i < 6; ++i) {
        paths.push_back(Put("p" + std::to_string(i) + (i % 2 ? ".png" : ".jpg"),
                            testing::MakePicture(i % 2 ? "PNG" : "JPEG", 200, 100)));
    }
    // Sized before the threads start, so no element moves while they write. It holds int because
    // vector<bool> packs its elements together, and writes to neighbours from different threads
    // would then collide.
    std::vector<int> ok(paths.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The index is captured by value, since the loop goes on changing i while the thread runs.
        threads.emplace_back([&, i] { ok[i] = ResizeInPlace(paths[i], 50, 50) ? 1 : 0; });
    }
    for (std::thread& t : threads) t.join();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(ok[i], 1) << paths[i];
        EXPECT_EQ(testing::InspectPicture(paths[i]).width, 50) << paths[i];
    }
}

TEST(ImageFormats, OnlyTheSitesFormatsHaveACoder) {
    EXPECT_EQ(FormatOfExtension("GIF"), "GIF");
    EXPECT_EQ(FormatOfExtension("jpg"), "JPEG");
    EXPECT_EQ(FormatOfExtension("Jpeg"), "JPEG");
    EXPECT_EQ(FormatOfExtension("wbmp"), "WBMP");
    // An empty result means that there is no coder for the extension. "jp" shows that the
    // beginning of a known extension does not count.
    for (const char* other : {"", "svg", "mvg", "msl", "ps", "pdf", "tif", "txt", "ppm", "jp"}) {
        EXPECT_EQ(FormatOfExtension(other), "") << other;
    }
}

}  // namespace
}  // namespace zv::platform::image
