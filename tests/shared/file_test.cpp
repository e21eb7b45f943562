// Whole-file reading and writing, path parsing and folder listing.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "testing.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/fs.hpp"
#include "zv/shared/file.hpp"

namespace zv::shared {
namespace {

// Checks path parsing as plain text work, then reading, writing and listing on real files in a
// temporary folder. Text is converted to and from a named charset on its way to disk, so the tests
// look at the raw bytes through platform::fs::ReadFile as well as at the text that ReadTextFile
// gives back. Failures are expected as plain results: empty text, false, zero or empty lists.
struct PathCase {
    const char* text;
    const char* ext;
    const char* name;
    const char* base;
};

TEST(FilePaths, ExtensionNameAndBaseName) {
    // The extension follows the last dot of the whole text, even one in a folder name:
    // a/b.c/readme gives c/readme. The base name stops at the first dot of the name, so y.tar.gz
    // gives y with extension gz. A query is cut from the name after a slash (y.asp) but stays when
    // there is no separator (img.gif?v=2).
    const PathCase cases[] = {
        {"pic.JPG", "JPG", "pic.JPG", "pic"},
        {"a/b.c/readme", "c/readme", "readme", "readme"},
        {"img.gif?v=2", "gif", "img.gif?v=2", "img"},
        {"noext", "", "noext", "noext"},
        {"C:\\a\\b.txt", "txt", "b.txt", "b"},
        {"/x/y.asp?id=1", "asp", "y.asp", "y"},
        {"plain", "", "plain", "plain"},
        {"/x/y.tar.gz", "gz", "y.tar.gz", "y"},
        {"http://h/d/?q=a/b", "", "b", "b"},
        {"", "", "", ""},
        {"dir/", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileExt(c.text), c.ext) << c.text;
        EXPECT_EQ(GetFileName(c.text), c.name) << c.text;
        EXPECT_EQ(GetFileBaseName(c.text), c.base) << c.text;
    }
}

class FileTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture for each test, so every test starts in its own
    // folder and can check the complete listing.
    testing::TempDir dir_;
};

TEST_F(FileTest, TextIsWrittenAndReadInTheCodePage) {
    const std::string path = dir_ / "t.txt";
    const std::string text = "标题;值=中文 text\r\n第二行";
    // The last argument chooses between replacing the file (true) and adding to its end (false).
    ASSERT_TRUE(WriteTextFile(path, text, "gb2312", true));
    EXPECT_EQ(platform::fs::ReadFile(path), platform::ToCodePage(text, platform::kCodePageGb));
    EXPECT_EQ(ReadTextFile(path, "gb2312"), text);
    EXPECT_EQ(ReadTextFile(path, "GB2312"), text);

    ASSERT_TRUE(WriteTextFile(path, "短", "utf-8", true));  // replaced whole
    EXPECT_EQ(platform::fs::ReadFile(path), "短");
    // The three bytes in front are the UTF-8 byte order mark, which reading must drop.
    dir_.Write("bom.txt", "\xEF\xBB\xBF<a/>");
    EXPECT_EQ(ReadTextFile(dir_ / "bom.txt", "utf-8"), "<a/>");
}

TEST_F(FileTest, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    const std::string path = dir_ / "q.txt";
    // The write still succeeds, and the four UTF-8 bytes of the emoji become one question mark,
    // not four.
    ASSERT_TRUE(WriteTextFile(path, "a😀b", "gb2312", true));
    EXPECT_EQ(ReadTextFile(path, "gb2312"), "a?b");
}

TEST_F(FileTest, FailedReadsGiveTheEmptyText) {
    dir_.Write("ok.txt", "abc");
    std::filesystem::create_directories(dir_ / "folder");
    EXPECT_EQ(ReadTextFile(dir_ / "missing.txt", "gb2312"), "");
    EXPECT_EQ(ReadTextFile(dir_ / "folder", "gb2312"), "");
    // The file is readable and holds abc, so the empty result comes from the charset name alone. A
    // caller can't tell such a failure from an empty file.
    EXPECT_EQ(ReadTextFile(dir_ / "ok.txt", "no-such-charset"), "");
    EXPECT_EQ(ReadTextFile("", "gb2312"), "");
    if (::geteuid() != 0) {  // root reads every file whatever its mode
        ::chmod((dir_ / "ok.txt").c_str(), 0);
        EXPECT_EQ(ReadTextFile(dir_ / "ok.txt", "gb2312"), "");
    }
}

TEST_F(FileTest, FailedWritesAreFalseAndLeaveTheOldFile) {
    dir_.Write("keep.txt", "old");
    EXPECT_FALSE(WriteTextFile(dir_ / "no/such/folder/x.txt", "x", "gb2312", true));
    // An unknown charset must be refused before the file is touched, or the old text would be
    // lost.
    EXPECT_FALSE(WriteTextFile(dir_ / "keep.txt", "new", "no-such-charset", true));
    std::filesystem::create_directories(dir_ / "folder");
    EXPECT_FALSE(WriteBinaryFile(dir_ / "folder", platform::Bytes{1, 2}, true));
    EXPECT_EQ(platform::fs::ReadFile(dir_ / "keep.txt"), "old");
    EXPECT_EQ(platform::fs::ListFolder(dir_.path()).files,
              std::vector<std::string>{"keep.txt"});  // no temp file left
}

TEST_F(FileTest, AppendingCreatesAMissingFileAndKeepsTheOldBytes) {
    const std::string path = dir_ / "log.txt";
    ASSERT_TRUE(WriteTextFile(path, "一", "gb2312", false));
    EXPECT_EQ(ReadTextFile(path, "gb2312"), "一");
    dir_.Write("raw.bin", std::string("\xFF\x01", 2));  // not valid GB2312: must survive as it is
    // Appending must add only the new bytes. Decoding the whole file and encoding it again would
    // alter the \xFF.
    ASSERT_TRUE(WriteTextFile(dir_ / "raw.bin", "二", "gb2312", false));
    EXPECT_EQ(platform::fs::ReadFile(dir_ / "raw.bin"),
              std::string("\xFF\x01", 2) + platform::ToCodePage("二", 936));
    ASSERT_TRUE(WriteBinaryFile(dir_ / "b.bin", platform::Bytes{0, 1, 2}, true));
    ASSERT_TRUE(WriteBinaryFile(dir_ / "b.bin", platform::Bytes{3}, false));
    // The length is given because the first byte is zero, where a plain C string would end.
    EXPECT_EQ(platform::fs::ReadFile(dir_ / "b.bin"), std::string("\0\1\2\3", 4));
}

TEST_F(FileTest, ExistenceAndLength) {
    dir_.Write("five.txt", "12345");
    std::filesystem::create_directories(dir_ / "d");
    EXPECT_TRUE(FileExists(dir_ / "five.txt"));
    EXPECT_TRUE(FileExists(dir_ / "d"));
    EXPECT_FALSE(FileExists(dir_ / "none"));
    EXPECT_FALSE(FileExists(""));
    EXPECT_EQ(GetFileLength(dir_ / "five.txt"), 5);
    EXPECT_EQ(GetFileLength(dir_ / "none"), 0);
    // Zero stands for a folder and a missing path alike, so the length doesn't show whether a file
    // exists.
    EXPECT_EQ(GetFileLength(dir_ / "d"), 0);
}

TEST_F(FileTest, ListFolderSortsNamesAndNeverFollowsLinks) {
    dir_.Write("top/b.xml", "");
    dir_.Write("top/a.xml", "");
    dir_.Write("top/d/inner.txt", "");
    std::filesystem::create_directories(dir_ / "top/c");
    // The link points back at its own parent. Listed as a file, it can't send a caller that walks
    // the folders round in circles.
    std::filesystem::create_directory_symlink(dir_ / "top", dir_ / "top/loop");
    const FolderList list = ListFolder(dir_ / "top");
    EXPECT_EQ(list.files, (std::vector<std::string>{"a.xml", "b.xml", "loop"}));
    EXPECT_EQ(list.folders, (std::vector<std::string>{"c", "d"}));

    const FolderList missing = ListFolder(dir_ / "none");
    EXPECT_TRUE(missing.files.empty());
    EXPECT_TRUE(missing.folders.empty());
}

}  // namespace
}  // namespace zv::shared
