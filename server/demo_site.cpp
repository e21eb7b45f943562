// zavio init --demo: a few themes, sections, contents in Chinese and media items (pictures drawn
// here, a ring tone and a game), so that a new site has something to browse.
#include "zv/server/demo_site.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "zv/platform/clock.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/image.hpp"
#include "zv/shared/time.hpp"

namespace zv::server {

namespace fs = std::filesystem;

namespace {

// A 24-bit BMP of width x height: a colour gradient with a band, different for each seed.
std::string DrawBitmap(int width, int height, int seed) {
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and gets (15 +
    // 3) / 4 * 4 = 16.
    const int row = (width * 3 + 3) / 4 * 4;
    const auto data = static_cast<uint32_t>(row * height);
    // The 54 bytes in front are the 14-byte file header and the 40-byte info header. The zero fill
    // settles the row padding and the header fields not set below, among them compression, where
    // zero means plain pixels.
    std::string out(54 + data, '\0');
    const auto put32 = [&](std::size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + data);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // A positive height means that rows are stored from the bottom up, so y = 0 in the loops is
    // the lowest line of the picture.
    put32(22, static_cast<uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    put32(34, data);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 54 + static_cast<std::size_t>(y * row + x * 3);
            // Diagonal white stripes, moved by 7 for each seed: with seed 1 the corner (0, 0)
            // gives 7 and is white, with seed 2 it gives 14 and takes the gradient.
            const bool band = (x + y + seed * 7) % 40 < 8;
            // The remainder keeps the shifted gradient within a byte: x = 160 of 320 gives 127,
            // and seed 3 makes that 307, which wraps to 51.
            out[at] = static_cast<char>(band ? 255 : (x * 255 / width + seed * 60) % 256);  // blue
            out[at + 1] =
                static_cast<char>(band ? 255 : (y * 255 / height + seed * 90) % 256);  // green
            out[at + 2] = static_cast<char>(
                band ? 255 : ((x + y) * 128 / (width + height) + seed * 40) % 256);
        }
    }
    return out;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Upper-case digits without prefix or leading zeros, as the media files are named: 0x1001 gives
// "1001". Eight digits and the NUL fit the buffer.
std::string Hex(int32_t mark) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", static_cast<uint32_t>(mark));
    return buffer;
}

// An SQL text literal; an apostrophe inside is doubled so that it does not end the literal.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    return out + "'";
}

struct DemoStaple {
    int id;
    int follow;
    // The ids from the top section down to this one, joined by underscores: section 11 under 2
    // under 1 has "1_2_11". It must agree with the follow fields, and contents get a copy of it.
    std::string mark;
    std::string title;
    std::string content;
    int serial;
};

struct DemoMatter {
    int32_t mark;
    // Also the index into kFolders, so it must stay within that array.
    int category;
    std::string ext;
    std::string title;
    std::string content;
    int width;
    int height;
};

struct DemoContent {
    int staple;
    std::string title;
    std::string body;
    int matter;  // mark of the attached item, 0 for none
    int place;
    int length;
};

}  // namespace

void SeedDemoSite(const std::string& root, const std::string& connection_string) {
    platform::db::Connection db;
    db.Open(connection_string);
    const auto run = [&](const std::string& sql) {
        db.Execute(sql, nullptr, platform::db::kCmdText | platform::db::kExecuteNoRecords);
    };
    // One moment serves all rows and the day folder, so the folder name and Intime agree even when
    // the run passes midnight.
    const shared::Timeval now = shared::DateToStamp(platform::Now());
    const std::string day = shared::FormatDate(shared::StampToDate(now), "YYYYMMDD");

    // The small pictures that the back links, bookmark links and message pages show.
    int seed = 0;
    for (const char* icon :
         {"theme", "staple", "home", "marker", "back", "msgrecv", "msgsend", "msgsys"}) {
        const fs::path drawn = fs::path(root) / "images" / (std::string(icon) + "_src.bmp");
        WriteFile(drawn, DrawBitmap(12, 12, ++seed));
        const bool made = platform::image::Convert(
            drawn.string(), (fs::path(root) / "images" / icon).string() + ".gif");
        // Removed before the result is looked at, so that a failed conversion does not leave the
        // working bitmap among the pictures.
        fs::remove(drawn);
        if (!made)
            throw std::runtime_error("cannot make the demo picture " + std::string(icon) + ".gif");
    }

    // The ids must run from 1 without gaps, in list order: the contents below find their section
    // at position id - 1.
    const std::vector<DemoStaple> staples = {
        {1, 0, "1", "新闻资讯", "每天的新鲜事", 1},
        {2, 1, "1_2", "国内新闻", "", 1},
        {3, 1, "1_3", "国际新闻", "", 2},
        {4, 1, "1_4", "科技前沿", "", 3},
        {5, 0, "5", "图片欣赏", "风景与生活", 2},
        {6, 5, "5_6", "风景图片", "", 1},
        {7, 5, "5_7", "生活随拍", "", 2},
        {8, 0, "8", "下载专区", "铃声与游戏", 3},
        {9, 8, "8_9", "手机铃声", "", 1},
        {10, 8, "8_10", "手机游戏", "", 2},
        {11, 2, "1_2_11", "地方新闻", "各地消息", 1},
    };
    for (const DemoStaple& s : staples) {
        run("INSERT INTO ZAVIO_STAPLE "
            "(SeqId,Follow,Mark,Title,Content,Serial,ContentPage,StapleCount,Intime) VALUES (" +
            std::to_string(s.id) + "," + std::to_string(s.follow) + "," + Quote(s.mark) + "," +
            Quote(s.title) + "," + Quote(s.content) + "," + std::to_string(s.serial) + ",5,2," +
            std::to_string(now) + ")");
    }

    const std::vector<DemoMatter> matters = {
        {0x1001, 1, "jpg", "湖光山色.jpg", "清晨的湖面", 320, 240},
        {0x1002, 1, "gif", "城市夜景.gif", "灯火通明", 200, 150},
        {0x1003, 1, "png", "小猫.png", "午后的小猫", 240, 320},
        {0x1004, 2, "mid", "春天的旋律.mid", "轻快的和弦铃声", 0, 0},
        {0x1005, 4, "jar", "贪吃蛇.jar", "经典小游戏", 0, 0},
    };
    static constexpr const char* kFolders[] = {"", "image", "ring", "video", "soft"};
    for (const DemoMatter& m : matters) {
        const fs::path folder = fs::path(root) / "images" / kFolders[m.category] / day;
        const fs::path file = folder / (Hex(m.mark) + "." + m.ext);
        if (m.category == 1) {
            const fs::path drawn = folder / (Hex(m.mark) + "_src.bmp");
            // The last hexadecimal digit of the mark is the seed, so 0x1001 to 0x1003 are drawn
            // with seeds 1 to 3 and differ.
            WriteFile(drawn, DrawBitmap(m.width, m.height, m.mark & 0xF));
            const bool made = platform::image::Convert(drawn.string(), file.string());
            fs::remove(drawn);
            if (!made) throw std::runtime_error("cannot make the demo picture " + file.string());
        } else if (m.ext == "mid") {
            // A standard MIDI file of one track with a few notes.
            const std::string notes = std::string(
                "\x00\x90\x3C\x40\x60\x80\x3C\x40\x00\x90\x40\x40\x60\x80\x40\x40"
                "\x00\x90\x43\x40\x60\x80\x43\x40\x00\xFF\x2F\x00",
                28);
            // MIDI lengths are big-endian, unlike those of the bitmap: the 28 bytes of notes are
            // written as 00 00 00 1C.
            std::string track = "MTrk";
            const auto size = static_cast<uint32_t>(notes.size());
            for (int i = 3; i >= 0; --i)
                track.push_back(static_cast<char>((size >> (8 * i)) & 0xFF));
            // The header and the notes contain zero bytes, so both strings are built with explicit
            // lengths; without them they would end at the first zero.
            WriteFile(file, std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14)
                                .append(track)
                                .append(notes));
        } else {
            WriteFile(file, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
            // The descriptor lies beside the archive under the same hexadecimal name and points to
            // it by a relative URL. It gets no row of its own.
            WriteFile(folder / (Hex(m.mark) + ".jad"),
                      "MIDlet-Name: Snake\nMIDlet-Version: 1.0\nMIDlet-Jar-URL: " + Hex(m.mark) +
                          ".jar\n");
        }
        // The row follows its file, so a picture that cannot be made leaves no row behind. Mark is
        // stored as a number: 0x1001 becomes 4097 here but 1001 in the file name.
        run("INSERT INTO ZAVIO_MATTER (Mark,Category,Ext,Title,Content,Width,Height,Intime) VALUES "
            "(" +
            std::to_string(m.mark) + "," + std::to_string(m.category) + "," + Quote(m.ext) + "," +
            Quote(m.title) + "," + Quote(m.content) + "," + std::to_string(m.width) + "," +
            std::to_string(m.height) + "," + std::to_string(now) + ")");
    }

    std::string long_text;
    for (int i = 1; i <= 6; ++i) {
        long_text += "第" + std::to_string(i) +
                     "段：今天天气晴朗，城市里的人们早早出门，街道两旁的树木已经发芽，"
                     "公园里传来孩子们的笑声。\n";
    }
    // The bodies refer to the lists above as well: the image tag writes id=1003, the hexadecimal
    // digits of mark 0x1003, and the link names section 5. Renumbering must change these texts
    // too.
    const std::vector<DemoContent> contents = {
        {2, "新年伊始万象更新",
         "新的一年开始了，各地举办了丰富多彩的庆祝活动。\n人们走上街头，共同迎接新年。", 0, 0, 0},
        {2, "春运火车票开始预售", "今年春运的火车票已经开始预售，旅客可以通过多种方式购票。", 0, 0,
         0},
        {2, "城市公园迎来赏花季", long_text, 0x1001, 2, 120},
        {3, "国际科技大会开幕", "来自世界各地的专家齐聚一堂，讨论未来的技术发展。", 0, 0, 0},
        {4, "新一代手机发布",
         "新手机屏幕更大，电池更耐用。[image,id=1003,download=1,name=1,imageSize=1,fileSize=1,"
         "content=0,count=1]\n欢迎下载官方图片。",
         0, 0, 0},
        {6, "湖光山色", "清晨的湖面平静如镜，远处的山峦若隐若现。", 0x1001, 1, 0},
        {6, "城市夜景", "夜幕降临，城市的灯光点亮了天空。", 0x1002, 0, 0},
        {7, "可爱的小猫",
         "午后阳光下，小猫懒洋洋地躺着。[link,href=staple.asp?StapleId=5,text=更多图片]", 0x1003, 1,
         0},
        {9, "春天的旋律", "一段轻快的和弦铃声，适合做来电提示。", 0x1004, 1, 0},
        {10, "贪吃蛇", "经典的贪吃蛇游戏，支持大多数手机。", 0x1005, 1, 0},
        {11, "本地新闻一则", "本地新闻的内容。", 0, 0, 0},
    };
    int id = 0;
    for (const DemoContent& c : contents) {
        ++id;
        const DemoStaple& staple = staples[static_cast<std::size_t>(c.staple - 1)];
        // The section's title and mark are copied into each content row. Intime steps back an hour
        // per row, so with 11 contents the first is ten hours old and the last is from now.
        run("INSERT INTO ZAVIO_CONTENT "
            "(SeqId,StapleId,StapleTitle,Title,Content,Length,Place,Download,Matter,Mark,"
            "Examine,Hit,Intime) VALUES (" +
            std::to_string(id) + "," + std::to_string(c.staple) + "," + Quote(staple.title) + "," +
            Quote(c.title) + "," + Quote(c.body) + "," + std::to_string(c.length) + "," +
            std::to_string(c.place) + ",1," + std::to_string(c.matter) + "," + Quote(staple.mark) +
            ",1," + std::to_string(id * 3) + "," +
            std::to_string(now - 3600 * (static_cast<int>(contents.size()) - id)) + ")");
    }
    // The sections and contents above were given their keys; PostgreSQL's numbering does not see
    // those and would hand the same keys to the next rows the site adds.
    if (db.EngineKind() == platform::db::Engine::kPostgresql) {
        // After setval the next key is the maximum plus one. The column name is in lower case
        // because PostgreSQL takes that argument literally, while it folds the unquoted table
        // name.
        run("SELECT setval(pg_get_serial_sequence('ZAVIO_STAPLE','seqid'),(SELECT MAX(SeqId) FROM "
            "ZAVIO_STAPLE))");
        run("SELECT setval(pg_get_serial_sequence('ZAVIO_CONTENT','seqid'),(SELECT MAX(SeqId) FROM "
            "ZAVIO_CONTENT))");
    }
    db.Close();
}

}  // namespace zv::server
