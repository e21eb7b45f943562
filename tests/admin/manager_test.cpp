// IManager's parts below the pages: the disk-usage walk on small trees (a symbolic link loop
// included), the megabyte figure, and the last super administrator kept when another request
// has changed the rows since the login check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console_site.hpp"
#include "shell/manager.hpp"
#include "zv/shared/translate.hpp"

namespace zv::admin {
namespace {

namespace stdfs = std::filesystem;

TEST(MeasureFolder, CountsFoldersFilesAndBytesBelowTheStart) {
    zv::testing::TempDir root;
    IManager::SpaceUsage empty;
    IManager::MeasureFolder(root.path(), empty);
    EXPECT_EQ(empty.folders, 0);
    EXPECT_EQ(empty.files, 0);
    EXPECT_EQ(IManager::Megabytes(empty.bytes), "0");

    root.Write("images/one.bin", std::string(1048576, 'x'));
    IManager::SpaceUsage one;
    IManager::MeasureFolder(root.path(), one);
    EXPECT_EQ(one.folders, 1);
    EXPECT_EQ(one.files, 1);
    EXPECT_EQ(IManager::Megabytes(one.bytes), "1");

    IManager::SpaceUsage missing;
    IManager::MeasureFolder(root / "nothing here", missing);
    EXPECT_EQ(missing.folders + missing.files, 0);
}

TEST(MeasureFolder, LinksAreCountedAsFilesAndNeverFollowed) {
    zv::testing::TempDir root;
    zv::testing::TempDir outside;
    outside.Write("big.bin", std::string(300000, 'x'));
    outside.Write("deep/more.bin", std::string(1000, 'x'));
    root.Write("a/b/c.txt", "12345");
    root.Write("a/d.txt", "123");
    // A loop back to the top, a link to a folder outside and one to a file outside.
    stdfs::create_directory_symlink(root.path(), root / "a/b/loop");
    stdfs::create_directory_symlink(outside.path(), root / "a/out");
    stdfs::create_symlink(outside / "big.bin", root / "big.bin");
    stdfs::create_symlink(root / "gone", root / "dangling");

    IManager::SpaceUsage usage;
    IManager::MeasureFolder(root.path(), usage);
    EXPECT_EQ(usage.folders, 2);  // a, a/b
    EXPECT_EQ(usage.files, 6);    // c.txt, d.txt and the four links
    EXPECT_EQ(usage.bytes, 8);
}

TEST(Megabytes, RoundsToOneDecimalInTheShortestForm) {
    struct Case {
        int64_t bytes;
        const char* shown;
    };
    constexpr int64_t kMb = 1048576;
    const Case cases[] = {
        {0, "0"},
        {1, "0"},
        {kMb * 126 / 100, "1.3"},
        {kMb * 1204 / 100, "12"},
        {kMb * 12345 / 10, "1234.5"},
        {kMb / 4, "0.2"},      // 0.25 exactly: half to even
        {kMb * 3 / 4, "0.8"},  // 0.75 exactly: half to even
        {kMb * 3 / 4 - 1, "0.7"},
        {kMb * 5000 * 1024, "5120000"},  // beyond 4 GiB, counted exactly
    };
    for (const Case& c : cases) EXPECT_EQ(IManager::Megabytes(c.bytes), c.shown) << c.bytes;
}

class LastSuperTest : public testing::ConsoleTest {
protected:
    // The first administrator's request, his login checked while his row was still enabled.
    std::string Post(const std::string& target, const std::string& body) {
        auto page = StartPage("POST", target, body);
        auto manager = page->context->Server()->CreateObjectAs<IConsole>("ZVAdmin.IManager");
        manager->SetKernel(page->kernel);
        manager->SetAdmin(AdminRow(*page->kernel));
        auto power = std::make_shared<IPower>();
        power->SetStatus(1);
        manager->SetPower(power);
        manager->main();
        return page->Body();
    }
    std::string Value(const std::string& sql) { return shared::ToStr(site_.Direct(sql)->Field(0)); }
};

TEST_F(LastSuperTest, ADisabledCallerCannotTakeTheLastEnabledSuperAdministratorWithHim) {
    // boss is super through the super group alone; another request has just disabled the caller.
    site_.Direct("INSERT INTO ZAVIO_ADMIN_GROUP (Name,Intro,Power) VALUES ('plain','','')");
    const std::string plain = Value("SELECT SeqId FROM ZAVIO_ADMIN_GROUP WHERE Name='plain'");
    site_.Direct("INSERT INTO ZAVIO_ADMIN (Name,Passwd,Power,GroupId) VALUES ('boss','x',''," +
                 Value("SELECT GroupId FROM ZAVIO_ADMIN WHERE Name='admin'") + ")");
    const std::string boss = Value("SELECT SeqId FROM ZAVIO_ADMIN WHERE Name='boss'");
    site_.Direct("UPDATE ZAVIO_ADMIN SET Forbid=1 WHERE Name='admin'");

    EXPECT_EQ(Post("/admin_manager.asp?Handle=Change", "Type=0&SeqId=" + boss),
              "boss为最后一位可用的超级管理员，不能禁用<br/>");
    EXPECT_EQ(Post("/admin_manager.asp?Handle=Remove", "SeqId=" + boss),
              "boss为最后一位可用的超级管理员，不能删除<br/>");
    EXPECT_NE(
        Post("/admin_manager.asp?Handle=Modify&SeqId=" + boss, "Passwd=&CfmPwd=&Group=" + plain)
            .find("MSG_WARNING, \"不能取消最后一位可用的超级管理员的权限\");"),
        std::string::npos);
    EXPECT_EQ(
        Value("SELECT COUNT(*) FROM ZAVIO_ADMIN WHERE Name='boss' AND Forbid=0 AND GroupId<>" +
              plain),
        "1");

    // With the caller enabled again, boss is no longer the last one.
    site_.Direct("UPDATE ZAVIO_ADMIN SET Forbid=0 WHERE Name='admin'");
    EXPECT_EQ(Post("/admin_manager.asp?Handle=Change", "Type=0&SeqId=" + boss), "OK");
    EXPECT_EQ(Value("SELECT Forbid FROM ZAVIO_ADMIN WHERE Name='boss'"), "1");
}

}  // namespace
}  // namespace zv::admin
