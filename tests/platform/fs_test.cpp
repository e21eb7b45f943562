// Whole-file replacement through temporary files: their names, and the sweep of those a crash
// left; files taken from a staging folder.
#include "zv/platform/fs.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "testing.hpp"

namespace zv::platform::fs {
namespace {

// Exercises the helpers that replace, sweep and move files, using real folders made by
// testing::TempDir. The naming tests work on strings alone: a name built by TempPathFor has to be
// one that IsTempName accepts, which is how leftovers can be told from site files. The other tests
// lay out a small tree, call the helper, and then look at what is still on disk, so they check
// effects as well as return values.
TEST(TempFilesTest, ATemporaryFileIsHiddenBesideItsTargetAndKeepsTheExtension) {
    const std::string temp = TempPathFor("/site/images/image/20240229/FFP.png");
    const std::filesystem::path path(temp);
    EXPECT_EQ(path.parent_path(), "/site/images/image/20240229");
    EXPECT_EQ(path.extension(), ".png");
    EXPECT_TRUE(path.filename().string().starts_with("."));
    EXPECT_TRUE(IsTempName(path.filename().string()));
    // Two calls for one target must give different names, or two writers of the same file would
    // share a temporary file.
    EXPECT_NE(TempPathFor("/a/x.xml"), TempPathFor("/a/x.xml"));
    EXPECT_TRUE(IsTempName(std::filesystem::path(TempPathFor("bare.xml")).filename().string()));
}

TEST(TempFilesTest, OnlyTheNamesTemporaryFilesGetAreRecognised) {
    struct Case {
        const char* name;
        bool temp;
    };
    // The accepted shape is ".~", digits, "_", digits, "~" and a rest that is not empty. So
    // ".~12_0~" fails for having nothing after the last mark, and ".~12_~a.xml" for lacking the
    // second number. The rest may itself be a temporary name, as in the second case.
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
    // These are only names so far. The loop below writes whole files under them, which leaves the
    // same traces as a crash before the final rename.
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
    // This link is the only way from the swept tree to the outside file. Following it would delete
    // that file and raise the count below from 2 to 3.
    std::filesystem::create_directory_symlink(elsewhere.path(), dir / "images/link");

    EXPECT_EQ(RemoveTempFiles(dir.path()), 2U);
    EXPECT_FALSE(Exists(left_picture));
    EXPECT_FALSE(Exists(left_page));
    EXPECT_TRUE(Exists(dir / "images/image/20240229/FFP.png"));
    EXPECT_TRUE(Exists(dir / "cache/staple3/index_1.xml"));
    EXPECT_TRUE(Exists(dir / ".hidden"));
    EXPECT_TRUE(Exists(outside));
    // A folder that does not exist counts as nothing to remove.
    EXPECT_EQ(RemoveTempFiles(dir / "missing"), 0U);
}

// Staged files: only an ordinary file moves or is read, and a move never replaces a file.
TEST(StagedFilesTest, OnlyOrdinaryFilesMoveAndNothingIsReplaced) {
    testing::TempDir dir;
    dir.Write("secret.txt", "secret");
    dir.Write("temp/a.gif", "GIF89a");
    dir.Write("temp/taken.gif", "new");
    dir.Write("media/taken.gif", "old");
    dir.Write("temp/sub/x.gif", "x");
    // The link points at an ordinary file, so a check that looked through links would let it pass.
    std::filesystem::create_symlink(dir / "secret.txt", dir / "temp/link.gif");
    ASSERT_EQ(::mkfifo((dir / "temp/pipe.gif").c_str(), 0644), 0);
    struct Case {
        const char* name;
        MoveResult result;
        // False for a.gif because it moved, and for missing.gif because it was never there.
        bool source_stays;
    };
    for (const Case& c :
         {Case{"a.gif", MoveResult::kMoved, false}, Case{"link.gif", MoveResult::kNotRegular, true},
          Case{"pipe.gif", MoveResult::kNotRegular, true},
          Case{"sub", MoveResult::kNotRegular, true},
          Case{"taken.gif", MoveResult::kTargetExists, true},
          Case{"missing.gif", MoveResult::kNotRegular, false}}) {
        SCOPED_TRACE(c.name);
        const std::string from = dir / (std::string("temp/") + c.name);
        EXPECT_EQ(MoveRegularFile(from, dir / (std::string("media/") + c.name)), c.result);
        // is_symlink looks at the entry itself, so a link that stayed is counted whatever it
        // points at.
        EXPECT_EQ(Exists(from) || std::filesystem::is_symlink(from), c.source_stays);
    }
    EXPECT_EQ(ReadFile(dir / "media/a.gif").value_or(""), "GIF89a");
    EXPECT_EQ(ReadFile(dir / "media/taken.gif").value_or(""), "old");
    EXPECT_FALSE(std::filesystem::exists(dir / "media/link.gif"));
    EXPECT_EQ(ReadFile(dir / "secret.txt").value_or(""), "secret");

    EXPECT_EQ(ReadRegularFile(dir / "temp/taken.gif").value_or("?"), "new");
    EXPECT_FALSE(ReadRegularFile(dir / "temp/link.gif"));
    EXPECT_FALSE(ReadRegularFile(dir / "temp/pipe.gif"));  // and does not wait for a writer
    EXPECT_FALSE(ReadRegularFile(dir / "temp/sub"));

    // True here means failure: the folder still holds x.gif and stays. Once the file is gone, the
    // same call gives false and the folder disappears. RemoveFile reports in the same way.
    EXPECT_TRUE(RemoveEmptyFolder(dir / "temp/sub"));
    EXPECT_TRUE(Exists(dir / "temp/sub/x.gif"));
    ASSERT_FALSE(RemoveFile(dir / "temp/sub/x.gif"));
    EXPECT_FALSE(RemoveEmptyFolder(dir / "temp/sub"));
    EXPECT_FALSE(Exists(dir / "temp/sub"));
}

}  // namespace
}  // namespace zv::platform::fs
