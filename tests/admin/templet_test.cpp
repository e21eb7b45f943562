// The page-template registry on both engines: saving, overwriting, renaming and removing with the
// setting, sections and contents that name a template kept in step; refusals; a body or registry
// that cannot be written changes nothing; concurrent creates of one name; bodies GB2312 cannot
// hold; and the manager's views (its page, the list, a body, the advertisement picker).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "members_site.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/md5.hpp"
#include "zv/shared/time.hpp"

namespace zv::admin {
namespace {

using testing::FullPower;
using testing::PowerWithout;

// A template lives in three places that must agree: an entry in the document kept under
// Zavio.Templet, the same entry in config/templet.xml, and a body file in the templet folder named
// by the entry's file value. The setting and the rows refer to it by name. registry_ is the very
// document the pages change, so Shared sees their work without reading the disk, and comparing it
// with OnDisk shows whether the two still match.
class TempletTest : public testing::MembersSite {
protected:
    void SetUp() override {
        MembersSite::SetUp();
        if (IsSkipped()) return;
        UseRegistry(R"(<?xml version="1.0" encoding="utf-8"?><templets></templets>)");
        site_.site.dir.Write("config/config.xml",
                             "<?xml version=\"1.0\" encoding=\"utf-8\"?><config><Templet>"
                             "</Templet></config>");
    }

    // The registry file and the shared document loaded from it, as the server's start places it.
    void UseRegistry(const std::string& xml) {
        site_.site.dir.Write("config/templet.xml", xml);
        // The new document is loaded from the file just written, so file and memory start out
        // equal. It replaces registry_, so a call in the middle of a test drops the entries saved
        // before.
        registry_ = std::make_shared<platform::xml::Document>();
        ASSERT_TRUE(registry_->Load(site_.site.dir / "config/templet.xml"));
        SetEntry("Zavio.Templet", platform::Variant(registry_));
    }

    std::string Send(const std::string& method, const std::string& target,
                     const std::string& body = {}, std::shared_ptr<IPower> power = FullPower()) {
        // Each call builds a page, context and kernel of its own, like a separate request, which
        // also lets several threads send at once; the site is what they share.
        auto page = std::make_unique<Page>();
        zv::testing::RequestBuilder b("/admin_templet.asp" + target);
        b.Method(method).Header("Host", "wap.example");
        if (method == "POST") b.Body(body);
        page->context = site_.site.Context(b.Build(), "/admin_templet.asp");
        page->kernel =
            page->context->Server()->CreateObjectAs<runtime::IRuntime>("ZVRuntime.IRuntime");
        auto console = page->context->Server()->CreateObjectAs<IConsole>("ZVAdmin.ITemplet");
        console->SetKernel(page->kernel);
        console->SetAdmin(AdminRow(*page->kernel));
        console->SetPower(std::move(power));
        console->main();
        return page->Body();
    }
    // Name and body are encoded so that quotes, ampersands and line breaks reach the page as
    // given. Without rewrite the request may only create.
    std::string Save(const std::string& name, const std::string& body, int type,
                     bool rewrite = false, std::shared_ptr<IPower> power = FullPower()) {
        return Send("POST", "?Handle=save",
                    "Name=" + platform::UrlEncode(name) + "&Value=" + platform::UrlEncode(body) +
                        "&Type=" + std::to_string(type) + "&Rewrite=" + (rewrite ? "1" : "0"),
                    std::move(power));
    }
    std::string Rename(const std::string& from, const std::string& to,
                       std::shared_ptr<IPower> power = FullPower()) {
        return Send("POST", "?Handle=rename",
                    "OldName=" + platform::UrlEncode(from) + "&NewName=" + platform::UrlEncode(to),
                    std::move(power));
    }
    std::string Remove(const std::string& name, std::shared_ptr<IPower> power = FullPower()) {
        return Send("POST", "?Handle=delete", "Name=" + platform::UrlEncode(name),
                    std::move(power));
    }

    // The entries of the registry file on disk as "name|type|file", in order.
    std::vector<std::string> OnDisk() const {
        // Parsed afresh from the file, so it shows what a server started now would load.
        platform::xml::Document doc;
        EXPECT_TRUE(doc.Load(site_.site.dir / "config/templet.xml"));
        return EntriesOf(doc);
    }
    std::vector<std::string> Shared() const { return EntriesOf(*registry_); }
    static std::vector<std::string> EntriesOf(const platform::xml::Document& doc) {
        std::vector<std::string> out;
        // Child nodes that are not elements are passed over, and a missing attribute reads as an
        // empty string. A template A of type 3 with file f gives A|3|f.
        for (const auto& node : doc.DocumentElement()->ChildNodes()) {
            const auto e = std::dynamic_pointer_cast<platform::xml::Element>(node);
            if (!e) continue;
            out.push_back(e->Attribute("name").value_or("") + "|" +
                          e->Attribute("type").value_or("") + "|" +
                          e->Attribute("file").value_or(""));
        }
        return out;
    }
    std::string FileOf(const std::string& name) const {
        for (const std::string& entry : Shared()) {
            // The bar after the name keeps A from matching AB, and case counts, so A and a are
            // told apart. The file is what follows the last bar: A|3|f gives f. An unknown name
            // gives an empty string.
            if (entry.starts_with(name + "|")) return entry.substr(entry.rfind('|') + 1);
        }
        return {};
    }
    // The body file's bytes decoded from GB2312; nullopt when there is none.
    std::optional<std::string> BodyOf(const std::string& file) const {
        // A missing file stays nullopt, so it cannot pass for an empty body in a comparison.
        const auto bytes = platform::fs::ReadFile(site_.site.dir / ("templet/" + file + ".tpl"));
        if (!bytes) return std::nullopt;
        return platform::FromCodePage(*bytes, 936);
    }
    std::vector<std::string> BodyFiles() const {
        std::vector<std::string> out;
        for (const auto& f : platform::fs::ListFolder(site_.site.dir / "templet").files)
            out.push_back(f);
        return out;
    }
    std::string Setting() const {
        const auto text = platform::fs::ReadFile(site_.site.dir / "config/config.xml");
        // This is the raw text between the tags, not decoded, so an escaped quote and a plain one
        // are different answers here.
        return Between(text.value_or(""), "<Templet>", "</Templet>");
    }

    std::shared_ptr<platform::xml::Document> registry_;
};

TEST_P(TempletTest, SavingCreatesOnceAndOverwritesOnlyWhenAsked) {
    EXPECT_EQ(Save(" A ", "@SiteName()\r\n首页 <b>", 3), "OK");
    ASSERT_EQ(Shared().size(), 1U);
    const std::string file = FileOf("A");
    // The file id is 32 lower-case hex digits, the form of an MD5 digest, so the template's name,
    // whatever it holds, does not become a file name.
    EXPECT_EQ(file.size(), 32U);
    EXPECT_EQ(file.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(Shared(), std::vector<std::string>{"A|3|" + file});
    EXPECT_EQ(OnDisk(), Shared());
    EXPECT_EQ(BodyOf(file), "@SiteName()\r\n首页 <b>");

    EXPECT_EQ(Save("A", "other", 1), "同名模版已存在");
    EXPECT_EQ(BodyOf(file), "@SiteName()\r\n首页 <b>");
    // Overwriting changes type and body under the same file id. The blanks around the body are
    // part of it, while those around a name are cut off.
    EXPECT_EQ(Save("A", " new body ", 4, true), "OK");
    EXPECT_EQ(OnDisk(), std::vector<std::string>{"A|4|" + file});
    EXPECT_EQ(BodyOf(file), " new body ");
    // Overwriting a name that is free creates it; two templates may share a default type.
    EXPECT_EQ(Save("B", "b", 4, true), "OK");
    EXPECT_EQ(Shared().size(), 2U);
    EXPECT_EQ(Shared()[1], "B|4|" + FileOf("B"));
    EXPECT_NE(FileOf("B"), file);
}

TEST_P(TempletTest, RenamingAndRemovingKeepTheNamesInStep) {
    // The apostrophe would end an SQL literal and the double quote an XML attribute, so the name
    // breaks wherever it is written without escaping.
    const std::string name = "it's \"x\"";
    ASSERT_EQ(Save(name, "x", 2), "OK");
    ASSERT_EQ(Save("other", "y", 0), "OK");
    const std::string file = FileOf(name);
    site_.site.dir.Write("config/config.xml",
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?><config><Templet>it's "
                         "&quot;x&quot;</Templet></config>");
    // The entry is emptied so that the next page reads the settings file just written and not a
    // copy kept from before.
    SetEntry("Zavio.Config", platform::Variant());
    Sql("INSERT INTO ZAVIO_STAPLE (Title,Templet,ContentTemplet) VALUES ('s1'," + Quoted(name) +
        "," + Quoted(name) + ")");
    Sql("INSERT INTO ZAVIO_STAPLE (Title,Templet,ContentTemplet) VALUES ('s2','other','')");
    Sql("INSERT INTO ZAVIO_CONTENT (Title,Templet) VALUES ('c1'," + Quoted(name) + ")");

    // Once trimmed, the two names differ only in letter case, which is enough for a new name. The
    // entry keeps its place, type and file id, so the body stays in the same file.
    EXPECT_EQ(Rename(" " + name + " ", " It's \"X\" "), "OK");
    EXPECT_EQ(Shared()[0], "It's \"X\"|2|" + file);
    EXPECT_EQ(OnDisk(), Shared());
    EXPECT_EQ(Setting(), "It's \"X\"");
    EXPECT_EQ(Column("SELECT Templet FROM ZAVIO_STAPLE ORDER BY SeqId"),
              (std::vector<std::string>{"It's \"X\"", "other"}));
    // The default of new contents is not a reference that follows the template.
    EXPECT_EQ(Value("SELECT ContentTemplet FROM ZAVIO_STAPLE WHERE Title='s1'"), name);
    EXPECT_EQ(Value("SELECT Templet FROM ZAVIO_CONTENT"), "It's \"X\"");

    EXPECT_EQ(Remove("It's \"X\""), "OK");
    EXPECT_EQ(Shared(), std::vector<std::string>{"other|0|" + FileOf("other")});
    EXPECT_EQ(OnDisk(), Shared());
    EXPECT_FALSE(BodyOf(file));
    EXPECT_EQ(Setting(), "");
    // Rows that named the removed template stay and have the name emptied; the one that names
    // another is left alone.
    EXPECT_EQ(Column("SELECT Templet FROM ZAVIO_STAPLE ORDER BY SeqId"),
              (std::vector<std::string>{"", "other"}));
    EXPECT_EQ(Value("SELECT Templet FROM ZAVIO_CONTENT"), "");

    // A template whose body file is already gone is removed all the same.
    std::filesystem::remove(site_.site.dir / ("templet/" + FileOf("other") + ".tpl"));
    EXPECT_EQ(Remove("other"), "OK");
    EXPECT_TRUE(Shared().empty());
    EXPECT_EQ(Value("SELECT Templet FROM ZAVIO_STAPLE WHERE Title='s2'"), "");
}

TEST_P(TempletTest, RefusalsChangeNothing) {
    ASSERT_EQ(Save("A", "a", 1), "OK");
    ASSERT_EQ(Save("a", "a", 1), "OK");
    const auto before = Shared();
    struct Case {
        std::string answer;
        std::string expected;
    };
    // The calls run here, from top to bottom, while the array is being built, so the state has to
    // be copied before it, and the answers are only compared afterwards. Saving needs both the
    // right to add and the right to modify. The new name with a blank in front is trimmed first
    // and so counts as the old name.
    const Case cases[] = {
        {Save("B", "b", 1, false, PowerWithout({"AddTemplet"})), "您没有添加/修改模版的权限"},
        {Save("B", "b", 1, false, PowerWithout({"ModifyTemplet"})), "您没有添加/修改模版的权限"},
        {Save("  ", "b", 1), "请先输入模版名称"},
        {Save("B", "", 1), "不能保存空模版"},
        {Rename("A", "B", PowerWithout({"ModifyTemplet"})), "您没有修改模版的权限"},
        {Rename(" ", "B"), "请选择您要重命名的模版"},
        {Rename("A", " "), "请输入新的模版名称"},
        {Rename("A", " A"), "新名称不能与旧名称同名"},
        {Rename("A", "a"), "新的名称已被占用"},
        {Rename("C", "D"), "找不到您要重命名的模版[C]"},
        {Remove("A", PowerWithout({"DeleteTemplet"})), "您没有删除模版的权限"},
        {Remove(" "), "请选择您要删除的模版"},
        {Remove("C"), "找不到您要删除的模版"},
        {Send("POST", "?Handle=other", "Name=A"), "未知操作\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected);
    EXPECT_EQ(Shared(), before);
    EXPECT_EQ(OnDisk(), before);
    EXPECT_EQ(BodyFiles().size(), 2U);
    // Only the letter case differs: a free name.
    EXPECT_EQ(Remove("a"), "OK");
    EXPECT_EQ(Rename("A", "a"), "OK");
}

TEST_P(TempletTest, TextThatGb2312CannotHoldIsRefusedNotStoredAsQuestionMarks) {
    const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600
    const std::string thai = "\xE0\xB8\x81";       // U+0E01
    const std::string body_refusal =
        "模版内容含有GB2312编码无法保存的字符“" + emoji + "”，请删除或替换后再保存";
    // The text holds two characters outside GB2312, and the answer names the first, the emoji, not
    // the Thai letter after it.
    EXPECT_EQ(Save("A", "ok 中文 " + emoji + " then " + thai, 1), body_refusal);
    EXPECT_EQ(Save("A" + thai, "body", 1),
              "模版名称含有GB2312编码无法保存的字符“" + thai + "”，请删除或替换后再保存");
    // A refused save leaves neither an entry nor a body file.
    EXPECT_TRUE(Shared().empty());
    EXPECT_TRUE(BodyFiles().empty());
    ASSERT_EQ(Save("A", "first", 1), "OK");
    EXPECT_EQ(Save("A", emoji, 1, true), body_refusal);
    EXPECT_EQ(BodyOf(FileOf("A")), "first");
    EXPECT_EQ(Rename("A", "B" + emoji),
              "模版名称含有GB2312编码无法保存的字符“" + emoji + "”，请删除或替换后再保存");
    EXPECT_EQ(FileOf("A").size(), 32U);
}

TEST_P(TempletTest, ABodyOrRegistryThatCannotBeWrittenChangesNothing) {
    ASSERT_EQ(Save("A", "first", 1), "OK");
    const std::string file = FileOf("A");
    const auto before = Shared();
    Sql("INSERT INTO ZAVIO_STAPLE (Title,Templet) VALUES ('s1','A')");

    // The body folder is a file: no body can be written there.
    const std::string folder = site_.site.dir / "templet";
    const std::string aside = folder + ".aside";
    std::filesystem::rename(folder, aside);
    site_.site.dir.Write("templet", "not a folder");
    EXPECT_EQ(Save("B", "b", 2), "模版文件保存失败，模版未作任何修改");
    EXPECT_EQ(Save("A", "second", 3, true), "模版文件保存失败，模版未作任何修改");
    EXPECT_EQ(Shared(), before);
    EXPECT_EQ(OnDisk(), before);
    std::filesystem::remove(folder);
    std::filesystem::rename(aside, folder);

    // The registry's name is a folder: the registry file cannot be replaced.
    const std::string registry = site_.site.dir / "config/templet.xml";
    const std::string kept = registry + ".kept";
    std::filesystem::rename(registry, kept);
    std::filesystem::create_directory(registry);
    // With something inside, the folder cannot be replaced or removed the way an empty one could.
    std::filesystem::create_directory(registry + "/x");
    const std::string failed = "模版登记文件保存失败，模版未作任何修改";
    // The templet folder is back in place, so here only the registry fails, and A must still have
    // its first body afterwards.
    EXPECT_EQ(Save("B", "b", 2), failed);
    EXPECT_EQ(Save("A", "second", 3, true), failed);
    EXPECT_EQ(Rename("A", "C"), failed);
    EXPECT_EQ(Remove("A"), failed);
    EXPECT_EQ(Shared(), before);
    EXPECT_EQ(BodyOf(file), "first");
    EXPECT_EQ(BodyFiles(), std::vector<std::string>{file + ".tpl"});
    // The rename and the removal would have changed this row, so the names in the tables may not
    // move unless the registry is written.
    EXPECT_EQ(Value("SELECT Templet FROM ZAVIO_STAPLE"), "A");
    std::filesystem::remove_all(registry);
    std::filesystem::rename(kept, registry);
    EXPECT_EQ(OnDisk(), before);
}

TEST_P(TempletTest, AFileIdThatIsTakenIsNeverOverwritten) {
    // Every id of the name drawn in this second is taken by a stray file.
    const shared::Timeval now = shared::DateToStamp(platform::Now());
    // An id is the MD5 of the name, an at sign and the time in seconds. With the one for now
    // taken, the next second's is tried, so A gets the digest for now + 1. If the clock moves on
    // by one second before the save, the result is the same.
    const std::string taken = shared::GetMD5(platform::Variant("A@" + std::to_string(now)));
    site_.site.dir.Write("templet/" + taken + ".tpl", "stray");
    EXPECT_EQ(Save("A", "mine", 1), "OK");
    EXPECT_EQ(BodyOf(taken), "stray");
    EXPECT_EQ(FileOf("A"), shared::GetMD5(platform::Variant("A@" + std::to_string(now + 1))));
    EXPECT_EQ(BodyOf(FileOf("A")), "mine");
}

TEST_P(TempletTest, EveryChangeClearsTheStoredFrontPages) {
    // Plants a home page entry, a stored list page and a content page one folder deeper, so
    // clearing only the files directly in the staple folder would not be enough. It runs again
    // before each change, since the change before has just cleared them.
    const auto store = [&] {
        SetEntry("Zavio.Index", platform::Variant("<page/>"));
        SetEntry("Zavio.Index.Expires", platform::Variant(99999.0));
        site_.site.dir.Write("cache/staple4/index_1.xml", "<page/>");
        site_.site.dir.Write("cache/staple4/20231115/content_9_1.xml", "<page/>");
    };
    const auto cleared = [&](const std::string& what) {
        EXPECT_TRUE(Entry("Zavio.Index").IsEmpty()) << what;
        EXPECT_FALSE(platform::fs::Exists(site_.site.dir / "cache/staple4/index_1.xml")) << what;
        EXPECT_FALSE(
            platform::fs::Exists(site_.site.dir / "cache/staple4/20231115/content_9_1.xml"))
            << what;
    };
    store();
    ASSERT_EQ(Save("A", "a", 1), "OK");
    cleared("save");
    store();
    ASSERT_EQ(Save("A", "b", 2, true), "OK");
    cleared("overwrite");
    store();
    ASSERT_EQ(Rename("A", "B"), "OK");
    cleared("rename");
    store();
    ASSERT_EQ(Remove("B"), "OK");
    cleared("remove");
    // A refused change leaves them.
    store();
    EXPECT_EQ(Remove("B"), "找不到您要删除的模版");
    EXPECT_FALSE(Entry("Zavio.Index").IsEmpty());
}

TEST_P(TempletTest, ConcurrentCreatesOfOneNameMakeOneEntry) {
    constexpr int kWriters = 6;
    // Sized before the threads start, and each writes its own element, so no lock is needed.
    std::vector<std::string> answers(kWriters);
    {
        // A jthread joins when it is destroyed, so the inner block makes sure the answers are
        // complete before they are counted.
        std::vector<std::jthread> writers;
        writers.reserve(kWriters);
        for (int i = 0; i < kWriters; ++i) {
            // i is captured by value because the loop changes it while the threads run.
            writers.emplace_back(
                [&, i] { answers[i] = Save("A", "body " + std::to_string(i), 1); });
        }
    }
    // One writer wins and the other five meet its entry. The single body file at the end shows
    // that the losers left none.
    EXPECT_EQ(std::count(answers.begin(), answers.end(), "OK"), 1);
    EXPECT_EQ(std::count(answers.begin(), answers.end(), "同名模版已存在"), kWriters - 1);
    EXPECT_EQ(Shared().size(), 1U);
    EXPECT_EQ(OnDisk(), Shared());
    EXPECT_EQ(BodyFiles().size(), 1U);
}

TEST_P(TempletTest, TheManagerPageAndTheList) {
    const std::string page = Send("GET", "");
    EXPECT_TRUE(Has(page, "<title>Zavio v1.3 - 模版管理</title>")) << page;
    EXPECT_TRUE(Has(page, "jsnx.ImageFront = 0;\r\njsnx.Share = 0;\r\njsnx.Group = "));
    EXPECT_TRUE(Has(page, "jsnx.Power = 1;\r\n-->"));
    EXPECT_TRUE(Has(page, "<script language=\"javascript\" src=\"images/zv_templet.js\">"));
    EXPECT_TRUE(Has(page, "<body class=\"system2\">\r\n</body>"));
    // A GET with an unknown Handle falls back to the manager page, where a POST is answered with
    // an error text.
    EXPECT_EQ(Send("GET", "?Handle=whatever"), page);

    const std::string empty = Send("GET", "?Handle=open");
    EXPECT_TRUE(Has(empty, "<td width=\"160\"><b>管理</b></td>\r\n    </tr>\r\n</table>")) << empty;

    UseRegistry(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><templets>"
        "<templet name=\"a'b&lt;\\&quot;c&gt;\" type=\"7\" file=\"f\"/>"
        "<templet name=\"home\" type=\"1\" file=\"g\"/></templets>");
    const std::string list = Send("GET", "?Handle=OPEN");
    // As text in a cell the name has its angle brackets and double quote escaped for HTML, while
    // the apostrophe and backslash stay. Type 7 is shown as an ordinary template.
    EXPECT_TRUE(Has(list, "<td>a'b&lt;\\&quot;c&gt;</td>\r\n        <td>普通模版</td>")) << list;
    EXPECT_TRUE(Has(list, "onclick=\"Templet.callRename('a\\'b\\u003C\\\\\\&quot;c&gt;')\""))
        << list;
    EXPECT_TRUE(Has(
        list,
        R"x(<input type="button" class="btn" value="编辑" onclick="Templet.callModify('home')" /> )x"
        R"x(<input type="button" class="btn" value="重命名" onclick="Templet.callRename('home')" /> )x"
        R"x(<input type="button" class="btn" value="删除" onclick="Templet.callRemove('home')" />)x"));
    EXPECT_TRUE(Has(list, "<td>home</td>\r\n        <td>默认首页模版</td>"));
    EXPECT_LT(list.find("a'b"), list.find("<td>home</td>"));
}

TEST_P(TempletTest, LoadingABody) {
    ASSERT_EQ(Save("T", "line 1\r\n中文 $$$ x", 2), "OK");
    ASSERT_EQ(Save("gone", "x", 1), "OK");
    std::filesystem::remove(site_.site.dir / ("templet/" + FileOf("gone") + ".tpl"));
    // A good answer is the type, three dollar signs and the body. The body here holds the same
    // three signs, so a reader must split at the first ones only. Case counts, so t does not find
    // T, and an entry whose body file is gone has an answer of its own.
    const std::pair<std::string, std::string> cases[] = {
        {"?Handle=load", "请选择您要编辑的模版"},
        {"?Handle=load&Name=", "请选择您要编辑的模版"},
        {"?Handle=load&Name=t", "找不到您要编辑的模版"},
        {"?Handle=load&Name=gone", "找不到您要编辑的模版文件"},
        {"?Handle=load&Name=T", "2$$$line 1\r\n中文 $$$ x"},
    };
    for (const auto& [query, answer] : cases) EXPECT_EQ(Send("GET", query), answer) << query;
}

TEST_P(TempletTest, TheAdsPickerOffersTheRandomAdFirstAndPagesNewestFirst) {
    const std::string empty = Send("GET", "?Handle=ads");
    const std::string random =
        "    <tr class=\"winT4\">\r\n        <td align=\"center\"><input type=\"radio\" "
        "name=\"AdsId\" value=\"0\" checked=\"true\" /></td>\r\n        <td "
        "colspan=\"5\">使用随机广告</td>\r\n    </tr>\r\n";
    // Even with no ads the random choice comes first, already checked, followed by a row saying
    // there are none and no paging line.
    EXPECT_TRUE(Has(empty, "<td width=\"8%\"><b>点击</b></td>\r\n    </tr>\r\n" + random +
                               "    <tr class=\"winT4\">\r\n        <td "
                               "colspan=\"6\">尚无任何广告</td>"))
        << empty;
    EXPECT_FALSE(Has(empty, "条信息"));

    // Category is i modulo 3, except that ad 3 gets 5, which the page shows as unknown. Look is
    // ten times Hit, so two swapped columns would show.
    for (int i = 1; i <= 25; ++i) {
        Sql("INSERT INTO ZAVIO_ADS (Category,Title,Content,Look,Hit) VALUES (" +
            std::to_string(i == 3 ? 5 : i % 3) + ",'ad " + std::to_string(i) + " <b>','x&y'," +
            std::to_string(i * 10) + "," + std::to_string(i) + ")");
    }
    const std::string second = Send("GET", "?Handle=ads&Page=2");
    std::vector<std::string> ids;
    const std::string radio = R"(<input type="radio" name="AdsId" value=")";
    for (auto at = second.find(radio); at != std::string::npos; at = second.find(radio, at + 1))
        ids.push_back(second.substr(at + radio.size(),
                                    second.find('"', at + radio.size()) - at - radio.size()));
    // Twenty ads fill a page, newest first: page one holds 25 to 6 and page two 5 to 1. The random
    // choice, 0, leads both pages.
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "5", "4", "3", "2", "1"})) << second;
    EXPECT_TRUE(Has(second,
                    "value=\"3\" /></td>\r\n        <td align=\"center\">未知</td>\r\n"
                    "        <td>ad 3 &lt;b&gt;</td>\r\n        <td>x&amp;y</td>\r\n"
                    "        <td align=\"right\">30</td>\r\n        <td "
                    "align=\"right\">3</td>"))
        << second;
    // 5 modulo 3 is 2, a picture; on the first page 24 gives 0, a link, and 25 gives 1, a text.
    EXPECT_TRUE(Has(second, "<td align=\"center\">图片</td>\r\n        <td>ad 5 &lt;b&gt;</td>"));
    EXPECT_TRUE(Has(second, "<td colspan=\"6\" align=\"right\">共25条信息"));
    EXPECT_TRUE(Has(second, "2/2页"));
    EXPECT_TRUE(Has(second, "onclick=\"jsnx.Ads.doPage(1)\">首  页</a>"));
    const std::string first = Send("GET", "?Handle=ads");
    EXPECT_TRUE(Has(first, random + "    <tr class=\"winT4\">\r\n        <td align=\"center\">"
                                    "<input type=\"radio\" name=\"AdsId\" value=\"25\" />"));
    EXPECT_TRUE(Has(first, "<td align=\"center\">连接</td>\r\n        <td>ad 24 "));
    EXPECT_TRUE(Has(first, "<td align=\"center\">文本</td>\r\n        <td>ad 25 "));
}

INSTANTIATE_TEST_SUITE_P(Engines, TempletTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::admin
