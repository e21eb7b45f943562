// The media import on both engines: staged files in images/temp (one content per file) and its
// sub-folders (one content each), uploaded files and a remote address, with what each refuses
// and the rows, files and answers after it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "http_server.hpp"
#include "images.hpp"
#include "staple_site.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/shared/time.hpp"

namespace zv::admin {
namespace {

namespace stdfs = std::filesystem;
using testing::Part;

// Runs the administrator's media import as full multipart requests and checks the answer, the
// rows, the files and the mark counter afterwards. SetUp prepares the sections, the configuration
// and a known counter, so that the mark of each item, and with it its file name, can be foretold.
// SendMatter posts a form to ZVAdmin.IMatter, and ImportStaged does so for files placed with
// Stage; Items, MediaFiles and Left then read back what was recorded, stored and left behind. The
// Attach field picks the source: 0 for the staging folder, 1 for uploads and 2 for a remote
// address.
constexpr const char* kMatterConfig =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><config>"
    "<AllowImage>gif|jpg|png</AllowImage><AllowRing>mid</AllowRing>"
    "<AllowVideo>3gp</AllowVideo><AllowSoft>jar|zip</AllowSoft>"
    "<KeepWidth>20</KeepWidth><KeepHeight>20</KeepHeight></config>";

// The mark the next item gets: the counter is set just below it.
constexpr int kFirstMark = 0x1001;

// Stored files are named by their mark in upper-case hexadecimal without a prefix, so 0x1001 gives
// 1001 and 0x100A gives 100A. Database columns hold the same mark in decimal.
std::string Hex(int mark) {
    char out[16];
    std::snprintf(out, sizeof out, "%X", static_cast<unsigned>(mark));
    return out;
}

// Media files lie in a folder per kind and, below it, one per day named with these eight digits.
std::string Today() { return shared::FormatDate(platform::Now(), "YYYYMMDD"); }

// The tags a folder's content lists its items with.
std::string ImageTag(int mark) {
    // Pictures carry download and imageSize settings that the other kinds lack. The line end
    // belongs to the tag, because further tags or text may follow it in the same content.
    return "[image,id=" + Hex(mark) +
           ",download=1,name=1,imageSize=1,fileSize=1,content=0,count=1]\r\n";
}
// The kind is the word that also names the media folder, such as soft or video.
std::string KindTag(const std::string& kind, int mark) {
    return "[" + kind + ",id=" + Hex(mark) + ",name=1,fileSize=1,content=0,count=1]\r\n";
}

class MatterImportTest : public testing::StapleSite {
protected:
    void SetUp() override {
        StapleSite::SetUp();
        // A skip in the base SetUp only ends that function, so this one has to stop by itself
        // before it touches a site that was not set up.
        if (IsSkipped()) return;
        UseConfig(kMatterConfig);
        Put(1, 0, "1");
        // Section 5 is the ordinary one; its name 铃声, its mark 1_5 and its template t1 are
        // expected again in the contents made for it. Section 7 gets Category 1, which makes it a
        // section that takes no contents.
        Put(5, 1, "1_5", "铃声", ",ContentTemplet", ",'t1'");
        Put(7, 1, "1_7", "", ",Category", ",1");
        // The counter holds the last mark used, so 0x1000 here makes the first item 0x1001.
        site_.Set("Zavio.Matter", platform::Variant(kFirstMark - 1));
        // At 40x10 the picture is wider than the 20x20 box from the configuration. Fitted with its
        // proportions kept it becomes 20x5, the size expected throughout.
        gif_ = zv::testing::MakePicture("GIF", 40, 10);
    }

    // Goes through the console object itself and returns the whole body. The query is appended to
    // Handle=add, so it must be empty or begin with an ampersand.
    std::string SendMatter(const std::string& query, const std::vector<Part>& parts,
                           std::shared_ptr<IPower> power = testing::FullPower()) {
        auto page = std::make_unique<Page>();
        zv::testing::RequestBuilder b("/admin_matter.asp?Handle=add" + query);
        b.Method("POST").Header("Host", "wap.example");
        // The boundary in the header must be the one that Multipart put between the parts, or the
        // form could not be taken apart.
        b.Body(testing::Multipart(parts),
               std::string("multipart/form-data; boundary=") + testing::kBoundary);
        page->context = site_.site.Context(b.Build(), "/admin_matter.asp");
        // The kernel is created by the context's server, so the context comes first; kernel,
        // administrator and power must all be set before main() runs.
        page->kernel =
            page->context->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        auto console = page->context->Server()->CreateObjectAs<IConsole>("ZVAdmin.IMatter");
        console->SetKernel(page->kernel);
        console->SetAdmin(AdminRow(*page->kernel));
        console->SetPower(std::move(power));
        console->main();
        return page->Body();
    }
    // An import from the staging folder posted by the library page's form 2.
    std::string ImportStaged(const std::string& staple, const std::string& keep = "0") {
        // With Keep at 0 titles lose their extension, so a.gif is titled a; with 1 they keep it.
        return SendMatter(
            "&Option=2",
            testing::Fields({{"Attach", "0"}, {"Staple", staple}, {"Keep", keep}, {"Place", "1"}}));
    }
    // The name may include a sub-folder, as in pack/game.jar.
    void Stage(const std::string& rel, const std::string& data) {
        site_.site.dir.Write("images/temp/" + rel, data);
    }
    std::string Temp(const std::string& rel = {}) const {
        return Root() + "/images/temp" + (rel.empty() ? "" : "/" + rel);
    }
    // Files under images/ outside the staging folder, relative to images/.
    std::set<std::string> MediaFiles() const {
        // Walks everything below images/, so images/ must exist; the tests write a .keep file
        // there first and it is left out of the result. A set makes the order in which the folder
        // is read irrelevant.
        std::set<std::string> out;
        for (const auto& e : stdfs::recursive_directory_iterator(Root() + "/images")) {
            const std::string rel =
                e.path().lexically_relative(Root() + "/images").generic_string();
            if (e.is_regular_file() && !rel.starts_with("temp/") && rel != ".keep") out.insert(rel);
        }
        return out;
    }
    // Names left in a staging folder, links and pipes included.
    std::set<std::string> Left(const std::string& rel = {}) const {
        std::set<std::string> out;
        std::error_code ec;
        // With the error code a missing folder gives an empty result instead of an exception, so
        // an empty set can mean either an empty folder or none at all.
        for (const auto& e : stdfs::directory_iterator(Temp(rel), ec))
            out.insert(e.path().filename().string());
        return out;
    }
    // "Category Ext Title Preview WidthxHeight" of each item by mark.
    std::map<int, std::string> Items() {
        std::map<int, std::string> out;
        auto rs =
            site_.Direct("SELECT Mark,Category,Ext,Title,Preview,Width,Height FROM ZAVIO_MATTER");
        for (; !rs->Eof(); rs->MoveNext()) {
            auto f = [&](int i) { return shared::ToStr(rs->Field(i)); };
            // An item without a preview leaves two blanks before its size, as in "1 png logo
            // 8x8". Files that are not pictures show 0x0.
            out[shared::ToLng(rs->Field(0))] =
                f(1) + " " + f(2) + " " + f(3) + " " + f(4) + " " + f(5) + "x" + f(6);
        }
        rs->Close();
        return out;
    }
    // The message line of the answer, as its script literal writes it.
    static std::string Hint(const std::string& message) {
        // Includes the closing quote, so the message must match to its very end: an expected text
        // without the failure line does not match an answer that has one.
        return "MSG_HINT, \"" + platform::ScriptStringEncode(message) + "\"";
    }
    // The first figure counts the files found, the second those accepted and the third the
    // contents created. They can differ: a picture imported without a section gives 1, 1, 0.
    static std::string Counters(int found, int valid, int made) {
        return "素材导入完毕<br/>获取文件" + std::to_string(found) + "个<br/>有效文件" +
               std::to_string(valid) + "个<br/>生成内容" + std::to_string(made) + "条";
    }

    std::string gif_;
};

TEST_P(MatterImportTest, StagedFilesWithTheirRefusalsAndFailures) {
    const std::string day = Today();
    // Already smaller than the box, so it keeps its 8x8 instead of being enlarged.
    const std::string png = zv::testing::MakePicture("PNG", 8, 8);
    struct Staged {
        std::string name;
        std::string data;  // "link", "pipe" and "collide" make the entry of that kind
    };
    struct Case {
        std::string name;
        std::vector<Staged> files;
        std::string staple;
        std::string keep;
        std::string message;  // the counters and what follows them
        std::map<int, std::string> items;
        std::set<std::string> media;  // files under images/ after, outside the staging folder
        std::set<std::string> left;   // names left in images/temp
        int contents;
    };
    const std::string m1 = Hex(kFirstMark);
    const std::string m2 = Hex(kFirstMark + 1);
    // In the first case the descriptor and the preview travel with the package under its mark
    // 1001, and the separate picture gets 1002. Four files are therefore found and valid, but only
    // two items and two contents come of them.
    const Case cases[] = {
        {"a package with its descriptor and preview, and a picture",
         {{"game.jar", "PK"}, {"game.jad", "jad"}, {"game.gif", gif_}, {"logo.png", png}},
         "5",
         "0",
         Counters(4, 4, 2),
         {{kFirstMark, "4 jar game gif 0x0"}, {kFirstMark + 1, "1 png logo  8x8"}},
         {"soft/" + day + "/" + m1 + ".jar", "soft/" + day + "/" + m1 + ".jad",
          "soft/" + day + "/" + m1 + ".gif", "image/" + day + "/" + m2 + ".png"},
         {},
         2},
        {"two preview candidates: the first listed picture kind wins, the other is an item",
         {{"game.jar", "PK"}, {"game.png", png}, {"game.gif", gif_}},
         "5",
         "0",
         Counters(3, 3, 2),
         {{kFirstMark, "4 jar game gif 0x0"}, {kFirstMark + 1, "1 png game  8x8"}},
         {"soft/" + day + "/" + m1 + ".jar", "soft/" + day + "/" + m1 + ".gif",
          "image/" + day + "/" + m2 + ".png"},
         {},
         2},
        {"a picture is fitted into the box; titles keep the extension when asked",
         {{"Song.MID", "MThd"}, {"wide.gif", gif_}},
         "5",
         "1",
         Counters(2, 2, 2),
         {{kFirstMark, "2 MID Song.MID  0x0"}, {kFirstMark + 1, "1 gif wide.gif  20x5"}},
         {"ring/" + day + "/" + m1 + ".mid", "image/" + day + "/" + m2 + ".gif"},
         {},
         2},
        {"a text becomes a content of its own and leaves the folder",
         {{"note.txt", platform::ToCodePage("通知", 936)}},
         "5",
         "0",
         Counters(1, 1, 1),
         {},
         {},
         {},
         1},
        {"without a section items come in, texts stay",
         {{"a.gif", gif_}, {"note.txt", "x"}},
         "0",
         "0",
         Counters(2, 1, 0),
         {{kFirstMark, "1 gif a  20x5"}},
         {"image/" + day + "/" + m1 + ".gif"},
         {"note.txt"},
         0},
        {"a section that is not ordinary takes no contents",
         {{"a.gif", gif_}, {"note.txt", "x"}},
         "7",
         "0",
         Counters(2, 1, 0),
         {{kFirstMark, "1 gif a  20x5"}},
         {"image/" + day + "/" + m1 + ".gif"},
         {"note.txt"},
         0},
        {"a file of no kind stays and is only found",
         {{"setup.exe", "MZ"}},
         "5",
         "0",
         Counters(1, 0, 0),
         {},
         {},
         {"setup.exe"},
         0},
        {"a link is never followed nor moved",
         {{"secret.gif", "link"}, {"secret.txt", "link"}},
         "5",
         "0",
         Counters(2, 0, 0) + "<br/>导入失败2个",
         {},
         {},
         {"secret.gif", "secret.txt"},
         0},
        {"a pipe is no file",
         {{"pipe.gif", "pipe"}},
         "5",
         "0",
         Counters(1, 0, 0) + "<br/>导入失败1个",
         {},
         {},
         {"pipe.gif"},
         0},
        {"a media file already at the item's place is never replaced",
         {{"a.gif", "collide"}, {"b.gif", gif_}},
         "5",
         "0",
         Counters(2, 1, 1) + "<br/>导入失败1个",
         {{kFirstMark + 1, "1 gif b  20x5"}},
         {"image/" + day + "/" + m1 + ".gif", "image/" + day + "/" + m2 + ".gif"},
         {"a.gif"},
         1},
    };
    // This is exactly where the first picture of a pass will be stored, so a file put here
    // beforehand collides with mark 1001.
    const std::string earlier = "images/image/" + day + "/" + m1 + ".gif";
    zv::testing::TempDir outside;
    outside.Write("secret", "do not take");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from empty tables, the same counter and a fresh images folder;
        // otherwise marks and files of the case before would show up in its results.
        Sql("DELETE FROM ZAVIO_CONTENT");
        Sql("DELETE FROM ZAVIO_MATTER");
        site_.Set("Zavio.Matter", platform::Variant(kFirstMark - 1));
        stdfs::remove_all(Root() + "/images");
        site_.site.dir.Write("images/.keep", "");
        // Neither a symbolic link nor a pipe creates its parent folders, so the staging folder has
        // to exist before the loop below.
        stdfs::create_directories(Temp());
        for (const Staged& f : c.files) {
            if (f.data == "link") {
                // The target is an ordinary readable file, so the refusal can only come from the
                // entry being a link.
                stdfs::create_symlink(outside / "secret", Temp(f.name));
            } else if (f.data == "pipe") {
                // Opening a pipe that has no writer normally blocks, so an import that read it
                // like a file would hang here.
                ASSERT_EQ(::mkfifo(Temp(f.name).c_str(), 0644), 0);
            } else if (f.data == "collide") {
                Stage(f.name, "staged");
                site_.site.dir.Write(earlier, "earlier");
            } else {
                Stage(f.name, f.data);
            }
        }
        const std::string answer = ImportStaged(c.staple, c.keep);
        EXPECT_NE(answer.find(Hint(c.message)), std::string::npos) << answer;
        EXPECT_EQ(Items(), c.items);
        EXPECT_EQ(MediaFiles(), c.media);
        // Refused and failed entries must still be in the staging folder, while imported ones must
        // have left it.
        EXPECT_EQ(Left(), c.left);
        EXPECT_EQ(Count("ZAVIO_CONTENT"), c.contents);
        // Checked after each case, as the links point at this file: it must be neither moved nor
        // altered.
        EXPECT_EQ(platform::fs::ReadFile(outside / "secret").value_or(""), "do not take");
        // Marks are drawn only for ordinary files of a pass (the collision burns one).
        const bool collides = c.files.front().data == "collide";
        // In the collision case one item plus the burnt mark move the counter from 0x1000 to
        // 0x1002. For links, pipes and files of no kind it stays at 0x1000.
        EXPECT_EQ(shared::ToLng(Entry("Zavio.Matter")),
                  kFirstMark - 1 + static_cast<int>(c.items.size()) + (collides ? 1 : 0));
    }
    // The collision left the earlier file as it was.
    EXPECT_EQ(platform::fs::ReadFile(Root() + "/" + earlier), "earlier");
}

TEST_P(MatterImportTest, PerFileContentsCarryTheSectionAndClearItsPages) {
    Stage("Song.mid", "MThd");
    // The file is in code page 936 and must arrive in the database as the same text. Its quote
    // also has to survive the INSERT, both in the content and as data.
    Stage("note.txt", platform::ToCodePage("通知'一", 936));
    // Cached pages are planted for the target section 5 and for section 9, along with a cached
    // index entry. The import must drop those of section 5 and the index, and leave section 9
    // alone.
    site_.site.dir.Write("cache/staple5/index_1.xml", "x");
    site_.site.dir.Write("cache/staple9/index_1.xml", "x");
    site_.Set("Zavio.Index", platform::Variant("page"));
    const std::string answer = ImportStaged("5");
    EXPECT_NE(answer.find("prt.jsnx.Simulator.open(\"staple.asp?StapleId=5\");"),
              std::string::npos);
    // The answer has to enable the submit button of form 2 again, the form this import was posted
    // from.
    EXPECT_NE(answer.find("getElementById(\"frmMain_2\");\r\n    frm.SubmitButton.disabled = "
                          "false;"),
              std::string::npos);
    // The answer shows what the staging folder gave.
    EXPECT_NE(answer.find("// images/temp：获取文件2个，有效文件2个，生成内容2条\r\n"),
              std::string::npos)
        << answer;
    auto rs = site_.Direct(
        "SELECT StapleId,StapleTitle,Category,Title,Content,Length,Place,Download,Templet,Commend,"
        "Hot,IsWML,Price,Matter,Mark,Examine,Hidden,RemarkTotal FROM ZAVIO_CONTENT ORDER BY "
        "Matter");
    std::vector<std::string> rows;
    for (; !rs->Eof(); rs->MoveNext()) {
        std::string row;
        // Joins the 18 selected columns with bars; the number must follow the column list of the
        // query.
        for (int i = 0; i < 18; ++i) row += (i ? "|" : "") + shared::ToStr(rs->Field(i));
        rows.push_back(row);
    }
    rs->Close();
    // The template, section title and 1_5 come from section 5, the title from the file name. A
    // text fills Content and leaves Matter at 0, whereas an item leaves Content empty and is
    // referred to by its mark in decimal, 4097 for 0x1001.
    EXPECT_EQ(rows, (std::vector<std::string>{"5|铃声|0|note|通知'一|512|1|1|t1|0|0|0||0|1_5|1|0|0",
                                              "5|铃声|0|Song||512|1|1|t1|0|0|0||" +
                                                  std::to_string(kFirstMark) + "|1_5|1|0|0"}));
    EXPECT_FALSE(platform::fs::Exists(Root() + "/cache/staple5/index_1.xml"));
    EXPECT_TRUE(platform::fs::Exists(Root() + "/cache/staple9/index_1.xml"));
    EXPECT_TRUE(Entry("Zavio.Index").IsEmpty());
    EXPECT_TRUE(Left().empty());
}

// Files directly in the staging folder still become one content each; only the sub-folders are
// gathered into a single content named after the folder.
TEST_P(MatterImportTest, EachSubFolderBecomesOneContentListingItsItems) {
    const std::string png = zv::testing::MakePicture("PNG", 8, 8);
    for (const char* folder : {"pack", "story", "mixed"}) stdfs::create_directories(Temp(folder));
    Stage("pack/game.jar", "PK");
    Stage("pack/game.jad", "jad");
    Stage("pack/game.gif", gif_);
    Stage("pack/logo.png", png);
    Stage("story/readme.txt", platform::ToCodePage("从前", 936));
    Stage("story/clip.3gp", "3gp");
    Stage("mixed/a.gif", gif_);
    Stage("mixed/other.exe", "MZ");
    // A folder inside a sub-folder is not entered, is not counted as a file, and keeps its parent
    // from being removed.
    stdfs::create_directories(Temp("mixed/nested"));
    Stage("top.gif", gif_);

    const std::string answer = ImportStaged("5");
    // top.gif first (the staging folder itself), then the folders in name order.
    const int mixed_gif = kFirstMark + 1;
    // Marks follow name order: top.gif takes 0x1001, mixed 0x1002, pack 0x1003 and 0x1004, story
    // 0x1005. The descriptor, the preview and the text draw none.
    const int game = kFirstMark + 2;
    const int logo = kFirstMark + 3;
    const int clip = kFirstMark + 4;
    // Found: 1 on top, 2 in mixed, 4 in pack and 2 in story, 9 in all. Only other.exe is not
    // valid, which leaves 8. One content for top.gif and one for each of three folders make 4.
    EXPECT_NE(answer.find(Hint(Counters(9, 8, 4) + "<br/>保留子目录1个：mixed")), std::string::npos)
        << answer << answer;
    // The folder keeps other.exe and nested, so it is reported as retained, while pack was emptied
    // and is reported as removed.
    EXPECT_NE(
        answer.find("// images/temp/mixed：获取文件2个，有效文件1个，生成内容1条，仍有文件，保留"),
        std::string::npos);
    EXPECT_NE(answer.find("// images/temp/pack：获取文件4个，有效文件4个，生成内容1条，已移除"),
              std::string::npos);
    std::map<std::string, std::string> bodies;
    auto rs = site_.Direct("SELECT Title,Content,Matter FROM ZAVIO_CONTENT");
    for (; !rs->Eof(); rs->MoveNext()) {
        bodies[shared::ToStr(rs->Field(0))] = shared::ToStr(rs->Field(1));
        // A folder's content refers to its items through the tags in its body, so its Matter stays
        // 0; only top refers to its item by Matter.
        if (shared::ToStr(rs->Field(0)) != "top") {
            EXPECT_EQ(shared::ToLng(rs->Field(2)), 0);
        }
    }
    rs->Close();
    // In story the tag of the clip comes first and the converted text of readme.txt follows it.
    EXPECT_EQ(bodies,
              (std::map<std::string, std::string>{{"top", ""},
                                                  {"mixed", ImageTag(mixed_gif)},
                                                  {"pack", KindTag("soft", game) + ImageTag(logo)},
                                                  {"story", KindTag("video", clip) + "从前"}}));
    EXPECT_EQ(Left(), (std::set<std::string>{"mixed"}));
    EXPECT_EQ(Left("mixed"), (std::set<std::string>{"nested", "other.exe"}));
    // The preview is recorded by its extension alone, since it lies beside the package under the
    // same mark, as the descriptor does.
    EXPECT_EQ(Value("SELECT Preview FROM ZAVIO_MATTER WHERE Mark=" + std::to_string(game)), "gif");
    EXPECT_TRUE(
        platform::fs::Exists(Root() + "/images/soft/" + Today() + "/" + Hex(game) + ".jad"));

    // Without a section that takes contents the folders are left alone.
    stdfs::create_directories(Temp("later"));
    Stage("later/b.gif", gif_);
    // Section 7 takes no contents, so the files in the folder are not even counted as found.
    EXPECT_NE(ImportStaged("7").find(Hint(Counters(0, 0, 0))), std::string::npos);
    EXPECT_EQ(Left("later"), (std::set<std::string>{"b.gif"}));
}

TEST_P(MatterImportTest, UploadedFilesWithTheirRefusals) {
    const std::string upload = "&Option=1";
    // Puts the form's fields before the files, with Place at 2 so that it can be told apart from
    // the value the staged imports send.
    auto form = [](std::vector<Part> files) {
        std::vector<Part> parts =
            testing::Fields({{"Attach", "1"}, {"Staple", "5"}, {"Keep", "0"}, {"Place", "2"}});
        parts.insert(parts.end(), files.begin(), files.end());
        return parts;
    };
    // A picture and then a ring tone, a refused type and an empty box.
    std::string answer = SendMatter(upload, form({{"Attach1", gif_, "C:\\pics\\a.b.GIF"},
                                                  {"Attach1", "MThd", "tone.mid"},
                                                  {"Attach1", "MZ", "setup.exe"},
                                                  {"Attach1", "", ""}}));
    // The refused type and the empty box are found but not valid, giving 4 and 2. Neither counts
    // as failed, so the message ends after the counters.
    EXPECT_NE(answer.find(Hint(Counters(4, 2, 2))), std::string::npos) << answer;
    // The upload named a.b.GIF is titled a and its extension is stored in lower case.
    EXPECT_EQ(Items(), (std::map<int, std::string>{{kFirstMark, "1 gif a  20x5"},
                                                   {kFirstMark + 1, "2 mid tone  0x0"}}));
    // The source keeps the name as the browser sent it, with folder and upper-case extension.
    EXPECT_EQ(Value("SELECT Source FROM ZAVIO_MATTER WHERE Mark=" + std::to_string(kFirstMark)),
              "C:\\pics\\a.b.GIF");
    EXPECT_EQ(Value("SELECT Place FROM ZAVIO_CONTENT WHERE Matter=" + std::to_string(kFirstMark)),
              "2");

    // More files than the form's ten boxes: the rest are not taken.
    std::vector<Part> many;
    // Eleven files are one more than the form has boxes.
    many.reserve(11);
    for (int i = 0; i < 11; ++i)
        many.push_back({"Attach1", "MThd", "t" + std::to_string(i) + ".mid"});
    answer = SendMatter(upload, form(many));
    // All eleven are counted as found, ten are imported and the one left over is reported as
    // failed.
    EXPECT_NE(answer.find(Hint(Counters(11, 10, 10) + "<br/>导入失败1个")), std::string::npos);

    // A file that cannot be written is counted failed, and nothing is recorded for it.
    Sql("DELETE FROM ZAVIO_MATTER");
    // With a plain file in place of the ring folder, no day folder can be created below it, so the
    // write fails whatever rights the process runs with.
    stdfs::remove_all(Root() + "/images/ring");
    site_.site.dir.Write("images/ring", "a file where the folder belongs");
    answer = SendMatter(upload, form({{"Attach1", "MThd", "tone.mid"}}));
    EXPECT_NE(answer.find(Hint(Counters(1, 0, 0) + "<br/>导入失败1个")), std::string::npos);
    // The table was emptied just before this upload, so a row here could only come from the failed
    // file.
    EXPECT_EQ(Count("ZAVIO_MATTER"), 0);

    // Refusals: the right, and a body the reader will not take.
    answer = SendMatter(upload, form({{"Attach1", gif_, "a.gif"}}),
                        testing::PowerWithout({"AddMatter"}));
    EXPECT_NE(answer.find("MSG_WARNING, \"您没有导入素材的权限\""), std::string::npos);
    // NOLINTNEXTLINE(bugprone-string-constructor): a body just over the limit
    answer = SendMatter(upload, form({{"Attach1", std::string(10485760, 'x'), "a.gif"}}));
    // 10485760 is 10 * 1024 * 1024. The file's data alone is that long, so the part headers and
    // the other fields take the body over the limit.
    EXPECT_NE(answer.find("MSG_WARNING, \"超过最大数据请求长度：10485760\""), std::string::npos);
    EXPECT_EQ(Count("ZAVIO_MATTER"), 0);
}

TEST_P(MatterImportTest, RemoteAddressesWithTheirRefusalsAndFailures) {
    // One byte more than 10 MB, the smallest size that must be refused.
    const std::string big(10 * 1024 * 1024 + 1, 'x');
    const std::string jpeg = zv::testing::MakePicture("JPEG", 40, 10);
    // The handler captures the two payloads by reference, so they are declared before the server
    // and outlive it.
    zv::testing::LoopbackHttpServer remote(
        [&](const std::string& target) -> std::optional<std::string> {
            using S = zv::testing::LoopbackHttpServer;
            // Compared by its beginning because the request target includes the query ?x=1;
            // /dir/b.jpg matches nothing and falls through to the 404.
            if (target.starts_with("/dir/a.jpg")) return S::Answer(200, jpeg);
            // Answered with success, so that the refusal can only be about the type.
            if (target == "/setup.exe") return S::Answer(200, "MZ");
            if (target == "/big.gif") return S::Answer(200, big);
            // Redirects to itself, so the download ends only if the number of redirects it follows
            // is limited.
            if (target == "/loop.gif") return S::Answer(302, "", "Location: /loop.gif\r\n");
            return S::Answer(404, "none");
        });
    struct Case {
        std::string name;
        std::string url;
        bool block_folder;  // a file stands where the picture folder must be
        std::shared_ptr<IPower> power;
        std::string reply;
        int items;
    };
    // Without an Option the answer is a bare text, so the replies are compared whole, unlike the
    // script answers of the other imports. Failures to fetch, whatever their cause, share one
    // message; a wrong type and a failed write have their own.
    const Case cases[] = {
        {"a picture", remote.Url("/dir/a.jpg?x=1"), false, testing::FullPower(), "OK", 1},
        {"not there", remote.Url("/dir/b.jpg"), false, testing::FullPower(), "文件不存在", 0},
        {"another scheme", "ftp://127.0.0.1/a.gif", false, testing::FullPower(), "文件不存在", 0},
        {"over 10 MB", remote.Url("/big.gif"), false, testing::FullPower(), "文件不存在", 0},
        {"redirected without end", remote.Url("/loop.gif"), false, testing::FullPower(),
         "文件不存在", 0},
        {"of no kind", remote.Url("/setup.exe"), false, testing::FullPower(), "不支持的文件类型",
         0},
        {"cannot be written", remote.Url("/dir/a.jpg"), true, testing::FullPower(), "文件保存失败",
         0},
        {"without the right", remote.Url("/dir/a.jpg"), false, testing::PowerWithout({"AddMatter"}),
         "您没有导入素材的权限", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sql("DELETE FROM ZAVIO_CONTENT");
        Sql("DELETE FROM ZAVIO_MATTER");
        stdfs::remove_all(Root() + "/images");
        // Writing images/image as a file blocks the folder that pictures go into; otherwise .keep
        // merely brings images/ back.
        site_.site.dir.Write(c.block_folder ? "images/image" : "images/.keep", "");
        EXPECT_EQ(SendMatter("",
                             testing::Fields({{"Attach", "2"},
                                              {"Staple", "5"},
                                              {"Keep", "0"},
                                              {"Place", "0"},
                                              {"URL", c.url}}),
                             c.power),
                  c.reply);
        EXPECT_EQ(Count("ZAVIO_MATTER"), c.items);
        // Section 5 takes contents, so one imported picture gives one item and one content, and a
        // refusal gives neither.
        EXPECT_EQ(Count("ZAVIO_CONTENT"), c.items);
    }
    // The picture of the first case: named without the query, fitted, its URL as the source.
    SendMatter("", testing::Fields(
                       {{"Attach", "2"}, {"Staple", "0"}, {"URL", remote.Url("/dir/a.jpg?x=1")}}));
    // Staple 0 names no section, so the picture is recorded as an item but no content is made for
    // it.
    EXPECT_EQ(Count("ZAVIO_CONTENT"), 0);
    const std::map<int, std::string> items = Items();
    // Must stop the test on failure, because the next line reads the first element.
    ASSERT_EQ(items.size(), 1U);
    EXPECT_EQ(items.begin()->second, "1 jpg a  20x5");
    // The query is dropped from the title but kept in the source address.
    EXPECT_EQ(Value("SELECT Source FROM ZAVIO_MATTER"), remote.Url("/dir/a.jpg?x=1"));
}

// Runs each test once per database engine, with the engine's name in the test's name.
INSTANTIATE_TEST_SUITE_P(Engines, MatterImportTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer{});

}  // namespace
}  // namespace zv::admin
