// Whole-file replacement through temporary files: their names, and the sweep of those a crash left.
#include "zv/platform/fs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testing.hpp"

namespace zv::platform::fs {
namespace {

TEST(TempFilesTest, ATemporaryFileIsHiddenBesideItsTargetAndKeepsTheExtension) {
    const std::string temp = TempPathFor("/site/images/image/20240229/FFP.png");
    const std::filesystem::path path(temp);
    EXPECT_EQ(path.parent_path(), "/site/images/image/20240229");
    EXPECT_EQ(path.extension(), ".png");
    EXPECT_TRUE(path.filename().string().starts_with("."));
    EXPECT_TRUE(IsTempName(path.filename().string()));
    EXPECT_NE(TempPathFor("/a/x.xml"), TempPathFor("/a/x.xml"));
    EXPECT_TRUE(IsTempName(std::filesystem::path(TempPathFor("bare.xml")).filename().string()));
}

TEST(TempFilesTest, OnlyTheNamesTemporaryFilesGetAreRecognised) {
    struct Case {
        const char* name;
        bool temp;
    };
    for (const Case& c :
         {Case{".~12_0~index_1.xml", true}, Case{".~7_35~.~7_34~FFP.png", true},
          Case{"index_1.xml", false}, Case{"index_1.xml.tmp12_0", false}, Case{".~12_0~", false},
          Case{".~_0~a.xml", false}, Case{".~12_~a.xml", false}, Case{".~12-0~a.xml", false},
          Case{".~1a_0~a.xml", false}, Case{"~12_0~a.xml", false}, Case{".hidden", false},
          Case{"", false}}) {
        EXPECT_EQ(IsTempName(c.name), c.temp) << c.name;
    }
}

TEST(TempFilesTest, AReplacementLeavesOnlyTheFile) {
    testing::TempDir dir;
    ASSERT_TRUE(WriteFileAtomic(dir / "page.xml", "<a/>"));
    ASSERT_TRUE(WriteFileAtomic(dir / "page.xml", "<b/>"));
    EXPECT_EQ(ReadFile(dir / "page.xml").value_or(""), "<b/>");
    EXPECT_EQ(ListFolder(dir.path()).files, std::vector<std::string>{"page.xml"});
}

TEST(TempFilesTest, TheSweepRemovesLeftTemporaryFilesAtEveryDepthAndNothingElse) {
    testing::TempDir dir;
    const std::string left_picture = TempPathFor(dir / "images/image/20240229/FFP.png");
    const std::string left_page = TempPathFor(dir / "cache/staple3/index_1.xml");
    dir.Write("images/image/20240229/FFP.png", "picture");
    dir.Write("cache/staple3/index_1.xml", "<page/>");
    dir.Write(".hidden", "kept");
    for (const std::string& path : {left_picture, left_page})
        ASSERT_TRUE(WriteFileAtomic(path, "half"));
    // A link to a folder elsewhere is not followed.
    testing::TempDir elsewhere;
    const std::string outside = TempPathFor(elsewhere / "x.gif");
    ASSERT_TRUE(WriteFileAtomic(outside, "other"));
    std::filesystem::create_directory_symlink(elsewhere.path(), dir / "images/link");

    EXPECT_EQ(RemoveTempFiles(dir.path()), 2U);
    EXPECT_FALSE(Exists(left_picture));
    EXPECT_FALSE(Exists(left_page));
    EXPECT_TRUE(Exists(dir / "images/image/20240229/FFP.png"));
    EXPECT_TRUE(Exists(dir / "cache/staple3/index_1.xml"));
    EXPECT_TRUE(Exists(dir / ".hidden"));
    EXPECT_TRUE(Exists(outside));
    EXPECT_EQ(RemoveTempFiles(dir / "missing"), 0U);
}

}  // namespace
}  // namespace zv::platform::fs
