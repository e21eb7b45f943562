// The media page over the real server on loopback: which item a link may fetch through which
// content, pictures made for a size while other handsets ask for the same one, and the temporary
// files of those pictures, which no public folder serves and the next start removes; on both
// database engines.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "images.hpp"
#include "server_fixture.hpp"
#include "testing.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/fs.hpp"
#include "zv/server/startup.hpp"
#include "zv/shared/time.hpp"

namespace zv::server {
namespace {

using testing::HttpClient;

// One stamp serves each row and, through SetUp, the day folder, so file paths, rows and addresses
// agree whatever day the test runs.
constexpr shared::Timeval kIntime = 1700000000;
// Names neither JPEG nor WBMP, though the size test also asks for those two by extension and
// expects status 200.
constexpr const char* kAccept = "application/vnd.wap.xhtml+xml, image/gif, image/png";

// Upper-case hexadecimal without padding, so 0x1A0 gives "1A0". The file on disk, the Matter
// parameter and the download address all use this form, while the SQL rows hold the same mark in
// decimal.
std::string Hex(int32_t mark) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(mark));
    return buffer;
}

// Builds a small site for each test: AddPicture stores a file and its row, AddContent ties items
// to a text, and Download spells the address that asks for one through the other.
class MediaPageTest : public testing::OnEachEngine<testing::LoopbackSiteTest> {
protected:
    void SetUp() override {
        InitOptions init;
        init.root = root_;
        StartServer(init);
        day_ = shared::FormatDate(shared::StampToDate(kIntime), "YYYYMMDD");
        // AddContent and the request addresses have staple 1 written into them, so this row must
        // exist before any content is requested.
        Sql("INSERT INTO ZAVIO_STAPLE (SeqId,Title,Mark) VALUES (1,'图片','1')");
    }

    // A picture item of 400 x 300 with its file; user 0 is the site's own library.
    void AddPicture(int32_t mark, int user_id = 0, int hidden = 0) {
        const std::filesystem::path folder = root_ / "images/image" / day_;
        std::filesystem::create_directories(folder);
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its row is inserted.
        std::ofstream(folder / (Hex(mark) + ".png"), std::ios::binary)
            << zv::testing::MakePicture("PNG", 400, 300);
        // Width and Height repeat the real size of the file written above, so change both
        // together. Mark 0x100 is stored here as 256, while its file is 100.png.
        Sql("INSERT INTO ZAVIO_MATTER (Mark,Category,Ext,Title,Width,Height,Hidden,UserId,Intime) "
            "VALUES (" +
            std::to_string(mark) + ",1,'png','p.png',400,300," + std::to_string(hidden) + "," +
            std::to_string(user_id) + "," + std::to_string(kIntime) + ")");
    }
    // A matter of 0 attaches nothing, and an examine of 0 leaves the content awaiting review. The
    // body goes into the SQL literal as it is, so it must not hold an apostrophe.
    void AddContent(int id, int32_t matter, const std::string& body, int examine = 1,
                    int user_id = 0) {
        Sql("INSERT INTO ZAVIO_CONTENT "
            "(SeqId,StapleId,Mark,Title,Content,Matter,Examine,UserId,Intime) VALUES (" +
            std::to_string(id) + ",1,'1','c','" + body + "'," + std::to_string(matter) + "," +
            std::to_string(examine) + "," + std::to_string(user_id) + "," +
            std::to_string(kIntime) + ")");
    }
    // The extension is the format asked for, not the stored one, which is PNG. Download(1, 0x200,
    // 128, 160, "gif") ends in /128/160/200/p.gif.
    std::string Download(int content, int32_t mark, int width, int height,
                         const std::string& ext) const {
        return "/download/1/" + std::to_string(content) + "/image/" + day_ + "/" +
               std::to_string(width) + "/" + std::to_string(height) + "/" + Hex(mark) + "/p." + ext;
    }

    std::filesystem::path root_ = tmp_ / "site";
    std::string day_;
};

TEST_P(MediaPageTest, AnItemComesOnlyThroughAContentItBelongsTo) {
    AddPicture(0x100);         // attached to content 1
    AddPicture(0x101);         // shown in the text of content 1
    AddPicture(0x102, 50001);  // a member's upload awaiting review with content 2
    AddPicture(0x103);         // in the library, in no content
    AddPicture(0x104, 0, 1);   // hidden, attached to content 4
    AddPicture(0x105, 50003);  // a member's upload whose content 5 was approved
    // The id inside a tag is the hexadecimal mark, so id=101 means item 0x101.
    AddContent(1, 0x100, "看图[image,id=101,download=1]");
    AddContent(2, 0x102, "待审", 0, 50001);
    AddContent(3, 0, "别人的图[image,id=102]", 1, 50002);
    AddContent(4, 0x104, "");
    AddContent(5, 0x105, "", 1, 50003);
    // Three near misses for item 0x101: the tag in capitals, a longer id that merely begins with
    // 101, and the same characters inside the text of a link.
    AddContent(6, 0, "[IMAGE,id=101][image,id=1010][link,href=x,text=id=101]");
    struct Case {
        int content;
        int32_t mark;
        int status;
        const char* why;
    };
    for (const Case& c : {
             Case{1, 0x100, 200, "its attachment"},
             Case{1, 0x101, 200, "an item its text shows"},
             Case{1, 0x103, 404, "an item of no content, named through a visible one"},
             Case{1, 0x102, 404, "another member's upload awaiting review"},
             Case{2, 0x102, 404, "the content awaits review"},
             Case{3, 0x102, 404, "the text shows an item whose own content awaits review"},
             Case{4, 0x104, 404, "a hidden item"},
             Case{5, 0x105, 200, "a member's upload once its content is approved"},
             Case{6, 0x101, 404, "a tag that renders nothing, or another id, or text"},
         }) {
        // Each case goes through three addresses: the view page, a download at the stored size and
        // format, and a download that needs a new size and format. A rule kept on only one of
        // these paths fails here.
        for (const std::string& target :
             {"/view.asp?Type=1&StapleId=1&ContentId=" + std::to_string(c.content) +
                  "&Matter=" + Hex(c.mark) + "&Width=400&Height=300",
              Download(c.content, c.mark, 400, 300, "png"),
              Download(c.content, c.mark, 128, 160, "gif")}) {
            const auto r = Get(target, kAccept);
            ASSERT_TRUE(r) << target;
            EXPECT_EQ(r->status, c.status) << c.why << ": " << target;
        }
    }
}

// Handsets that ask for the same size at the same moment each get the picture in that size,
// made once: never the unresized picture, never an empty or half-written file.
TEST_P(MediaPageTest, HandsetsAskingForANewSizeAtOnceAllGetThatSize) {
    AddPicture(0x200);
    AddContent(1, 0x200, "");
    constexpr int kHandsets = 6;
    struct Size {
        int width;
        int height;
    };
    for (int round = 0; round < 3; ++round) {
        for (const Size size : {Size{128, 160}, Size{176, 208}, Size{240, 320}, Size{400, 300}}) {
            for (const char* ext : {"gif", "png", "jpg", "wbmp"}) {
                const std::string target = Download(1, 0x200, size.width, size.height, ext);
                std::vector<std::unique_ptr<HttpClient>> handsets;
                // Every request is sent before the first answer is read, so the six can overlap on
                // the server. Sending and reading in one loop would serve them one after another.
                for (int i = 0; i < kHandsets; ++i) {
                    handsets.push_back(std::make_unique<HttpClient>(server_->Port()));
                    ASSERT_TRUE(handsets.back()->Send(HttpClient::Request(
                        "GET", target, std::string("Accept: ") + kAccept + "\r\n")));
                }
                for (auto& handset : handsets) {
                    const auto r = handset->Read();
                    ASSERT_TRUE(r) << target;
                    ASSERT_EQ(r->status, 200) << target;
                    const std::string file = tmp_ / "answer";
                    ASSERT_TRUE(platform::fs::WriteFileAtomic(file + "." + ext, r->body));
                    const zv::testing::PictureInfo picture =
                        zv::testing::InspectPicture(file + "." + ext);
                    // 400 x 300 kept in proportion within the box.
                    const int expected_width =
                        size.width * 3 <= size.height * 4 ? size.width : size.height * 4 / 3;
                    // For 128 x 160, 384 <= 640 keeps the width 128; for 400 x 300, 1200 <= 1200
                    // keeps 400. A box wider than 4:3 would take its width from the height
                    // instead. An unresized answer, 400 wide, fails for the three smaller boxes.
                    EXPECT_EQ(picture.width, expected_width)
                        << target << " " << r->body.size() << " bytes";
                    EXPECT_GT(picture.frames, 0) << target;
                }
            }
        }
        // The next round asks for every picture anew.
        for (const auto& entry :
             std::filesystem::directory_iterator(root_ / "images/image" / day_)) {
            // The stored original, 200.png, has no underscore in its name and must survive, since
            // the next round's pictures are made from it.
            if (entry.path().filename().string().find('_') != std::string::npos)
                std::filesystem::remove(entry.path());
        }
    }
    // The count of removed files doubles as the check. The answers saved above lie in tmp_,
    // outside the site root, and do not enter into it.
    EXPECT_EQ(platform::fs::RemoveTempFiles(root_.string()), 0U)
        << "a temporary file was left behind";
}

TEST_P(MediaPageTest, TemporaryFilesAreNeverServedAndTheNextStartRemovesThem) {
    const std::string picture = (root_ / "images/logo.gif").string();
    const std::string half_made = platform::fs::TempPathFor(picture);
    const std::string half_stored =
        platform::fs::TempPathFor((root_ / "cache/staple1/index_1.xml").string());
    std::filesystem::create_directories(root_ / "cache/staple1");
    for (const std::string& path : {picture, half_made, half_stored}) {
        // Writing straight to the temporary names leaves files such as an interrupted write would,
        // next to one finished picture.
        ASSERT_TRUE(platform::fs::WriteFileAtomic(path, zv::testing::MakePicture("GIF", 4, 4)));
    }
    const auto served =
        Get("/images/" + std::filesystem::path(half_made).filename().string(), kAccept);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 404);
    // The finished picture in the same folder is served, which shows that the 404 above comes from
    // the temporary name and not from the folder or the address.
    EXPECT_EQ(Get("/images/logo.gif", kAccept)->status, 200);

    // Called directly in place of a restart. It has to reach both the images and the cache
    // folders, yet leave the finished picture alone.
    RemoveLeftoverTempFiles(root_.string());
    EXPECT_FALSE(platform::fs::Exists(half_made));
    EXPECT_FALSE(platform::fs::Exists(half_stored));
    EXPECT_TRUE(platform::fs::Exists(picture));
}

// TEST_P only defines the test bodies; they run once the suite is instantiated with its
// parameters, here the database engines.
ZV_ON_EACH_ENGINE(MediaPageTest);

}  // namespace
}  // namespace zv::server
