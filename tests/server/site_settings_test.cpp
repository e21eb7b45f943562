// The site settings page through the page host on both engines: which settings each form's save
// stores (and for whom), the refusals, the options that name no form, the site's uploaded files
// and the order in which they replace the old ones, the MIME tables of config/mime.xml, the two
// answers of the page's script, and the page with the current values.
#include <gtest/gtest.h>

#include <map>

#include "images.hpp"
#include "settings_site.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::server {
namespace {

using testing::FormBody;

// The keys of each form, in the order of its save; the keys after the ninth of form 0 are saved
// only for a full administrator.
const std::vector<std::vector<std::string>> kFormKeys = {
    {"SiteName", "SiteIntro", "SiteEmail", "SitePhone", "SiteCopy", "ForbidName", "ForbidWord",
     "CheckXHTML", "IsRewrite", "Timeout", "StapleGroup", "MatterGroup", "CacheIndex",
     "CacheStaple", "CacheContent", "Description", "Keywords"},
    {"Templet", "BackColor", "IndexCSS"},
    {"IsQuery",        "QueryTitle",   "QueryStaple",   "QueryDepth", "IsBook",      "BookTitle",
     "IsBookPublic",   "IsBookWrite",  "BookInterval",  "BookTotal",  "IsMsgbox",    "MsgboxTitle",
     "MsgboxMaxIn",    "MsgboxMaxOut", "IsBBS",         "BBSTitle",   "ArtInterval", "ArtTotal",
     "RemarkInterval", "RemarkTotal",  "TradeInterval", "TradeTotal", "IsMarker",    "MarkerTitle",
     "MarkerTotal",    "IsCoop"},
    {"AllowImage", "AllowRing", "AllowVideo", "AllowSoft", "KeepWidth", "KeepHeight", "DownType",
     "DownWidth", "DownHeight", "DownConfig", "PrevWidth", "PrevHeight", "FrontWidth",
     "FrontHeight", "DownOrig", "ImageFront", "StapleList"},
    {"IPRule", "IPRule0", "IPRule1"},
    {"UARule"},
};
// Zero-based place in form 0's list: SiteName is 0 and IsRewrite is 8, so Timeout at 9 is the
// first key that needs status 1. A key inserted before Timeout moves this boundary and the
// constant must move with it.
constexpr std::size_t kFullAdministratorOnlyFrom = 9;

// Indexed by the Option number, in the same order as kFormKeys, so entry 3 answers the save of the
// form that holds AllowImage.
const char* const kSuccess[] = {"基本配置保存成功",   "首页配置保存成功",
                                "插件配置保存成功",   "上传下载配置保存成功",
                                "IP访问规则保存成功", "用户终端规则保存成功"};
// Also indexed by the Option number. The refusal test pairs entry n with the nth right of
// SettingsRights(), so those two orders must agree as well.
const char* const kRefusal[] = {"您没有修改基本配置的权限",   "您没有修改首页配置的权限",
                                "您没有修改插件配置的权限",   "您没有修改上传下载配置的权限",
                                "您没有修改IP访问规则的权限", "您没有修改用户终端规则的权限"};

// One body with a field for every key of every form, each value marked with the run; the check
// boxes CheckXHTML and IsCoop are left unchecked (not posted), IPRule0 arrives as two options
// and UARule as none.
FormBody EveryField(const std::string& mark, bool multipart) {
    // The caller picks the encoding to match the page, where forms 0 and 1 are multipart and the
    // other four are plain.
    FormBody form(multipart);
    for (const auto& keys : kFormKeys) {
        for (const std::string& key : keys) {
            if (key == "CheckXHTML" || key == "IsCoop" || key == "UARule" || key == "IPRule0")
                continue;
            // The run and the key together make each value unique, for example r1-SiteName, so a
            // value stored under the wrong key or left over from an earlier run can be told apart.
            form.Field(key, std::string(mark).append("-").append(key));
        }
    }
    form.Field("IPRule0", "10.0.0.1").Field("IPRule0", "192.168.*.*");
    return form;
}

// What the save of a form must have stored for a key it saves.
std::string Expected(const std::string& mark, const std::string& key) {
    // A key that its form saves but the body lacks is stored as an empty text and does not keep
    // its old value. That is how unchecking a box switches a setting off.
    if (key == "CheckXHTML" || key == "IsCoop" || key == "UARule") return "";
    if (key == "IPRule0") return "10.0.0.1|192.168.*.*";
    return mark + "-" + key;
}

// The script line with which an answer sends the browser back to the form that was posted. Tests
// compare it with the option the page settled on, which can differ from the one in the query.
std::string Navigation(int option) {
    return "location.replace(\"admin_base.asp?Option=" + std::to_string(option) + "\");";
}

// Fixture for the settings page, run once per engine. It adds views of the three places where a
// save leaves its traces: the MIME file on disk, the shared settings document and the stored home
// page in the application cache.
class SiteSettingsTest : public testing::SettingsSite {
protected:
    // Parses the file anew on each call, so it sees what was really written. Three results must
    // stay distinct: (unreadable) for a file that does not load, (none) for an absent entry, and
    // an empty text for an entry stored without a type.
    std::string Mime(std::string_view ext) const {
        platform::xml::Document doc;
        if (!doc.Load(Path("config/mime.xml"))) return "(unreadable)";
        return doc.ChildText("mime_" + std::string(ext)).value_or("(none)");
    }
    // The live settings document that every page of the site shares.
    std::shared_ptr<platform::xml::Document> Live() const {
        // The pointer is to the document in the cache, not to a copy, so SetChildText on it sets
        // up a test's starting values without going through a form.
        return application_->Get(shared::GetAppCacheKey("Zavio.Config"))
            .ObjectAs<platform::xml::Document>();
    }
    bool HomePageStored() const {
        return !application_->Get(shared::GetAppCacheKey("Zavio.Index")).IsEmpty();
    }
    // Requests the public index page and relies on that request to fill the cache. The assertion
    // leaves only this helper when it fails; the calling test carries on with the failure
    // recorded.
    void StoreHomePage() const {
        Run(Get("/index.asp"));
        ASSERT_TRUE(HomePageStored());
    }
};

// Each run posts the keys of all the forms at once and then looks at every key, so a save that
// copied a field belonging to another form would be caught, not just one that missed its own.
TEST_P(SiteSettingsTest, EachFormStoresItsOwnKeysAndTheFullAdministratorTheRest) {
    struct Case {
        int option;
        int status;
    };
    int run = 0;
    // Form 0 runs with both statuses because only there the status changes which keys are saved.
    // Forms 2 and 4 come again with status 1 to show that a full administrator's save also keeps
    // to the posted form.
    for (const Case c : {Case{0, 0}, Case{0, 1}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{4, 0},
                         Case{5, 0}, Case{2, 1}, Case{4, 1}}) {
        SCOPED_TRACE("option " + std::to_string(c.option) + ", status " + std::to_string(c.status));
        Grant(c.status, SettingsRights());
        // Values of earlier runs stay in the settings, so every run needs a mark of its own: r1
        // for the first case up to r9 for the last.
        const std::string mark = "r" + std::to_string(++run);
        // Run 2 saves form 0 as a full administrator and leaves the text r2-CacheIndex here.
        // Putting a number back before each run gives StoreHomePage the same start every time.
        Live()->SetChildText("CacheIndex", "60");
        StoreHomePage();
        const Answer a =
            Save("?Option=" + std::to_string(c.option), EveryField(mark, c.option <= 1));
        EXPECT_EQ(a.status, 200);
        EXPECT_TRUE(a.Shows(std::string("MsgBox.show(MSG_HINT, \"") + kSuccess[c.option] + "\");"))
            << a.body;
        EXPECT_TRUE(a.Shows(Navigation(c.option))) << a.body;
        // Only the forms of the home page drop the stored home page.
        EXPECT_EQ(HomePageStored(), c.option > 1);
        for (std::size_t form = 0; form < kFormKeys.size(); ++form) {
            for (std::size_t i = 0; i < kFormKeys[form].size(); ++i) {
                const std::string& key = kFormKeys[form][i];
                // With option 0 and status 0, IsRewrite at place 8 counts as saved and Timeout at
                // place 9 does not; with status 1 both do. For the forms other than 0 the place in
                // the list plays no part.
                const bool saved = static_cast<int>(form) == c.option &&
                                   (form != 0 || i < kFullAdministratorOnlyFrom || c.status == 1);
                if (saved) {
                    EXPECT_EQ(Stored(key), Expected(mark, key)) << key;
                } else {
                    // Searching backwards from position 0 can match only at the start, so this
                    // asks whether the value begins with this run's mark. Whatever an earlier run
                    // stored is accepted.
                    EXPECT_EQ(Stored(key).rfind(mark + "-", 0), std::string::npos)
                        << key << " = " << Stored(key);
                }
            }
        }
    }
}

// The account holds every settings right except the one under test. A save that checked for just
// any of the rights, or for a neighbour's, would go through here and fail the test.
TEST_P(SiteSettingsTest, EachSaveIsRefusedWithoutItsRight) {
    const std::vector<std::string> all = SettingsRights();
    for (int option = 0; option < 6; ++option) {
        SCOPED_TRACE("option " + std::to_string(option));
        std::vector<std::string> others;
        for (const std::string& right : all) {
            if (right != all[static_cast<std::size_t>(option)]) others.push_back(right);
        }
        Grant(0, others);
        // The home page is stored first so that a refused save of form 0 or 1, which would drop it
        // on success, can be seen to have left it alone.
        StoreHomePage();
        const Answer a =
            Save("?Option=" + std::to_string(option), EveryField("refused", option <= 1));
        EXPECT_TRUE(a.Shows(std::string("MsgBox.show(MSG_WARNING, \"") + kRefusal[option] + "\");"))
            << a.body;
        EXPECT_TRUE(a.Shows(Navigation(option)));
        EXPECT_TRUE(HomePageStored());
        for (const std::string& key : kFormKeys[static_cast<std::size_t>(option)]) {
            EXPECT_EQ(Stored(key).rfind("refused-", 0), std::string::npos) << key;
        }
    }
}

// Separates two kinds of odd option. A number outside the forms saves nothing, even where the
// answer leads back to form 0, while a text that is not a number is taken as 0 and does save form
// 0.
TEST_P(SiteSettingsTest, OptionsThatNameNoFormSaveNothingAndNeverFail) {
    struct Case {
        const char* option;
        int back;  // the form the answer leads back to
    };
    // 65536 is 2 to the 16th and would become 0 if cut to 16 bits, which would save the first
    // form. 7 is kept as it is in the link back, while the larger and negative values fall back to
    // 0.
    for (const Case& c :
         {Case{"7", 7}, Case{"99999", 0}, Case{"-1", 0}, Case{"65536", 0}, Case{"1e10", 0}}) {
        SCOPED_TRACE(c.option);
        const Answer a = Save(std::string("?Option=") + c.option, EveryField("none", false));
        EXPECT_EQ(a.status, 200) << a.body;
        EXPECT_TRUE(a.Shows("MsgBox.show(MSG_WARNING, \"无错误\");")) << a.body;
        EXPECT_TRUE(a.Shows(Navigation(c.back))) << a.body;
        // The name the site starts with must still be there after each of these posts. This has to
        // be checked before the save with abc below, which overwrites it.
        EXPECT_EQ(Stored("SiteName"), "我的WAP站");
    }
    // A text that is no number reads as 0, the first form.
    EXPECT_TRUE(Save("?Option=abc", EveryField("word", false)).Shows("基本配置保存成功"));
    EXPECT_EQ(Stored("SiteName"), "word-SiteName");

    struct Shown {
        const char* query;
        const char* line;
    };
    // The second entry writes the parameter in small letters, so its name is matched in any case.
    // The line breaks around the expected text make it match a whole line of the page's script.
    for (const Shown& s :
         {Shown{"?Option=3", "jsnx.Option = 3;"}, Shown{"?option=5", "jsnx.Option = 5;"},
          Shown{"?Option=abc", "jsnx.Option = 0;"}, Shown{"?Option=99999", "jsnx.Option = 0;"},
          Shown{"", "jsnx.Option = 0;"}}) {
        const Answer page = Page(s.query);
        EXPECT_EQ(page.status, 200) << s.query;
        EXPECT_TRUE(page.Shows(std::string("\r\n") + s.line + "\r\n")) << s.query;
    }
}

// The same limit is checked from both sides: the dispatcher must announce it for this address, and
// the page must apply it with the exact byte as the last one accepted.
TEST_P(SiteSettingsTest, ASaveReadsABodyOfExactly1MiBAndRefusesOneByteMore) {
    // The server reads that much for the page and hands it a longer body unread.
    EXPECT_EQ(dispatcher_->BodyLimit("/admin_base.asp?Option=2"), 1048576u);
    for (const std::size_t size : {std::size_t{1048576}, std::size_t{1048577}}) {
        SCOPED_TRACE(size);
        // The padding is worked out from the head so that the whole body has exactly the wanted
        // size: the head is 28 bytes, which leaves 1048548 for the first body and 1048549 for the
        // second.
        const std::string head = "QueryTitle=bound" + std::to_string(size) + "&Pad=";
        const Answer a = Run(
            Post("/admin_base.asp?Option=2", head + std::string(size - head.size(), 'x'), memid_));
        EXPECT_EQ(a.status, 200);
        if (size == 1048576) {
            EXPECT_TRUE(a.Shows("MsgBox.show(MSG_HINT, \"插件配置保存成功\");")) << a.body;
        } else {
            EXPECT_TRUE(a.Shows("MsgBox.show(MSG_WARNING, \"超过最大数据请求长度\");")) << a.body;
        }
    }
    // The longer body carried bound1048577, so finding the first value shows that nothing of the
    // refused body was stored.
    EXPECT_EQ(Stored("QueryTitle"), "bound1048576");
}

// A body without a byte gets the same message as one over the limit, although nothing was too
// long, and the answer still leads back to the form in the query.
TEST_P(SiteSettingsTest, AnEmptyBodyIsRefusedAsTooLong) {
    const Answer a = Run(Post("/admin_base.asp?Option=2", "", memid_));
    EXPECT_TRUE(a.Shows("MsgBox.show(MSG_WARNING, \"超过最大数据请求长度\");")) << a.body;
    EXPECT_TRUE(a.Shows(Navigation(2)));
}

// Each case starts with an old file and its setting, uploads one file and checks both. When a file
// is taken, the old ones with allowed types go; when it is not, everything stays as it was and the
// rest of the form is still saved.
TEST_P(SiteSettingsTest, ASiteFileReplacesTheOldOnesOnlyWhenItIsAPictureOrSoundOfAnAllowedType) {
    const std::string png = zv::testing::MakePicture("PNG", 4, 3);
    // A JPEG with an Exif header, which the reader types by its name alone.
    const std::string exif =
        std::string("\xFF\xD8\xFF\xE1\x00\x10", 6) + "Exif" + std::string(40, '\0');
    const std::string wbmp = zv::testing::MakePicture("WBMP", 4, 3);
    // The length is given because the header contains zero bytes, at which a plain literal would
    // end: 4 bytes of MThd, 4 for the length field and 6 of header data make 14.
    const std::string midi = std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60", 14) + "MTrk";
    struct Case {
        const char* what;
        const char* field;
        const char* client_name;
        std::string bytes;
        const char* stored;  // the file under images/ afterwards, "" when nothing was taken
        const char* key;     // the setting afterwards
    };
    // The content decides where it can be recognised: shot.GIF holding a PNG becomes logo.png. The
    // Exif file is typed by its name, so the capitals of photo.JPG survive in both file name and
    // setting. In the refused cases the expected setting is simply the old one, gif for pictures
    // and wav for sound.
    const Case cases[] = {
        {"a PNG, whatever its name says", "SiteLogo", "shot.GIF", png, "logo.png", "png"},
        {"a JPEG named in capitals", "SiteLogo", "photo.JPG", exif, "logo.JPG", "JPG"},
        {"a background picture", "BackImage", "bg.PNG", png, "backimage.png", "png"},
        {"a MIDI sound", "BackSound", "tune.mid", midi, "backsound.mid", "mid"},
        {"a WBMP under its own type", "SiteLogo", "logo.wbmp", wbmp, "logo.wbmp", "wbmp"},
        {"a WBMP's header under another type", "SiteLogo", "logo.gif", wbmp, "", "gif"},
        {"a script named as a picture", "SiteLogo", "shell.gif", "<?php system($_GET['c']); ?>", "",
         "gif"},
        {"a text named as a sound", "BackSound", "tune.mid", "not a sound at all", "", "wav"},
        {"a picture in the sound's field", "BackSound", "tune.mid", png, "", "wav"},
        {"a type that is not letters and digits", "SiteLogo", "x.g-if", exif, "", "gif"},
        {"an empty file field", "SiteLogo", "", "", "", "gif"},
    };
    // The allowed picture types are set once for all cases, since forms 0 and 1 do not save that
    // key. With g-if on the list, the refusal of x.g-if can come only from its characters.
    auto config = Live();
    // An allowed type typed with a character that has no place in a file name.
    config->SetChildText("AllowImage", "gif|jpg|png|bmp|wbmp|g-if");
    const auto image = [&](const std::string& name) {
        return platform::fs::Exists(Path("images/" + name));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string field = c.field;
        const int option = field == "SiteLogo" ? 0 : 1;
        // The file on disk has a fixed base name that differs from the name of the setting:
        // SiteLogo is stored as logo plus its type, and the setting keeps only the type.
        const std::string base =
            field == "SiteLogo" ? "logo" : (field == "BackImage" ? "backimage" : "backsound");
        const std::string old_key = base == "backsound" ? "wav" : "gif";
        // The old file, one of another allowed type in capitals, and files that are not this one's.
        const std::string old_file = std::string(base).append(".").append(old_key);
        const std::string capitals = base + (base == "backsound" ? ".MP3" : ".BMP");
        // Four files stand ready: the current one, one in capitals that must go along with it, one
        // whose type is not a picture or sound, and one whose base name merely begins the same
        // way. The last two must survive every case.
        for (const std::string& name : {old_file, capitals, base + ".txt", base + "x.gif"}) {
            tmp_.Write("site/images/" + name, "old");
        }
        // The setting has to name the old file's type, otherwise the case would start from a
        // setting and a folder that do not agree.
        config->SetChildText(field, old_key);

        FormBody form(true);
        form.Field("SiteName", "站名").Field("Templet", "");
        form.File(field, c.client_name, c.bytes);
        const Answer a = Save("?Option=" + std::to_string(option), form);
        // A file that is not taken does not turn the save into a failure: the success message
        // appears in all the cases, so only the setting and the folder tell whether the file was
        // accepted.
        EXPECT_TRUE(a.Shows(option == 0 ? "基本配置保存成功" : "首页配置保存成功")) << a.body;
        EXPECT_EQ(Stored(field), c.key);
        if (*c.stored) {
            EXPECT_EQ(platform::fs::ReadFile(Path(std::string("images/") + c.stored)).value_or(""),
                      c.bytes);
            EXPECT_FALSE(image(old_file));
            EXPECT_FALSE(image(capitals));
        } else {
            EXPECT_EQ(platform::fs::ReadFile(Path("images/" + old_file)).value_or(""), "old");
            EXPECT_TRUE(image(capitals));
        }
        EXPECT_TRUE(image(base + ".txt"));
        EXPECT_TRUE(image(base + "x.gif"));
        // Checks that no temporary file is left over and then clears everything beginning with
        // this base, the two survivors included, so the next case meets only the files it writes
        // itself.
        for (const std::string& name : platform::fs::ListFolder(Path("images")).files) {
            EXPECT_FALSE(platform::fs::IsTempName(name)) << name;
            if (name.rfind(base, 0) == 0) platform::fs::RemoveFile(Path("images/" + name));
        }
    }
}

TEST_P(SiteSettingsTest, AFailedWriteKeepsTheOldFileAndIsReportedAsAFailure) {
    tmp_.Write("site/images/logo.gif", "old logo");
    Live()->SetChildText("SiteLogo", "gif");
    // A folder where the new file would go: the rename into place fails.
    platform::fs::MakeFolder(Path("images/logo.png"), "test");
    FormBody form(true);
    form.Field("SiteName", "新站名")
        .File("SiteLogo", "new.png", zv::testing::MakePicture("PNG", 2, 2));
    const Answer a = Save("?Option=0", form);
    EXPECT_TRUE(a.Shows("MsgBox.show(MSG_WARNING, \"站点LOGO保存失败\");")) << a.body;
    EXPECT_FALSE(a.Shows("保存成功"));
    // The old file is not removed before the new one is in place. As the rename fails, the file
    // and the setting still belong together and the site keeps its logo.
    EXPECT_EQ(*platform::fs::ReadFile(Path("images/logo.gif")), "old logo");
    EXPECT_EQ(Stored("SiteLogo"), "gif");
    // The fields copied before the file stay saved, as the form's other settings always did.
    EXPECT_EQ(Stored("SiteName"), "新站名");
    for (const std::string& name : platform::fs::ListFolder(Path("images")).files) {
        EXPECT_FALSE(platform::fs::IsTempName(name)) << name;
    }
}

// Follows one save of form 3 into its three effects: the entries of the MIME file, the category of
// items already in the database, and the rows the page shows afterwards.
TEST_P(SiteSettingsTest, MimeTablesRoundTripAndMoveStoredItemsIntoTheirCategory) {
    // The table as installed: the image row shows the types of the shipped file.
    Answer page = Page("?Option=3");
    EXPECT_TRUE(page.Shows(
        "          <td>gif<input type=\"hidden\" name=\"image_name\" value=\"gif\" /></td>\r\n"
        "          <td><input type=\"text\" name=\"image_mime\" value=\"image/gif\" size=\"40\" "
        "class=\"txt\" /></td>\r\n"))
        << page.body;
    const std::string installed = *platform::fs::ReadFile(Path("config/mime.xml"));

    int mark = 0;
    // All four items start in category 3. GIF is in capitals while the form posts gif, jpg matches
    // exactly, png is left out of the form, and the doubled quote is the SQL spelling of o'k.
    for (const char* row : {"'GIF'", "'jpg'", "'png'", "'o''k'"}) {
        Sql(std::string("INSERT INTO ZAVIO_MATTER (Category,Ext,Title,Mark) VALUES (3,") + row +
            ",'t'," + std::to_string(++mark) + ")");
    }
    FormBody form;
    form.Field("AllowImage", "gif|jpg")
        .Field("AllowRing", "mid")
        .Field("AllowVideo", "")
        .Field("AllowSoft", "");
    // Names and types are separate repeated fields paired by their position, so the first
    // image_name belongs to the first image_mime. The order of these calls is therefore part of
    // the test.
    form.Field("image_name", "gif").Field("image_mime", "image/x-gif");
    form.Field("image_name", "jpg").Field("image_mime", "image/jpeg");
    // Hostile extensions: a quote, a path expression and a name with a slash reach neither the
    // statement nor the table.
    for (const char* hostile : {"o'k", "*|//x", "a/b", "mime"})
        form.Field("ring_name", hostile).Field("ring_mime", "x/y");
    // Four names with four types came before it, so this fifth name finds no partner. It must be
    // stored with an empty type and not take the one before it.
    form.Field("ring_name", "mid");  // no type at its position: the empty type
    const Answer a = Save("?Option=3", form);
    EXPECT_TRUE(a.Shows("上传下载配置保存成功")) << a.body;

    EXPECT_EQ(Mime("gif"), "image/x-gif");
    EXPECT_EQ(Mime("jpg"), "image/jpeg");
    EXPECT_EQ(Mime("mid"), "");
    EXPECT_EQ(Mime("png"), "image/png");  // an entry no longer listed stays
    EXPECT_EQ(Mime("mime"), "x/y");       // letters only: a plain extension like any other
    platform::xml::Document saved;
    ASSERT_TRUE(saved.Load(Path("config/mime.xml")));
    // Only elements are entries; other nodes, such as the white space between them, are passed
    // over.
    for (const auto& node : saved.DocumentElement()->ChildNodes()) {
        if (node->Type() != platform::xml::NodeType::kElement) continue;
        EXPECT_EQ(node->Name().rfind("mime_", 0), 0u) << node->Name();
    }
    // Stored items move by their extension in any letter case, on both engines.
    EXPECT_EQ(Value("SELECT Category FROM ZAVIO_MATTER WHERE Ext='GIF'"), "1");
    EXPECT_EQ(Value("SELECT Category FROM ZAVIO_MATTER WHERE Ext='jpg'"), "1");
    EXPECT_EQ(Value("SELECT Category FROM ZAVIO_MATTER WHERE Ext='png'"), "3");
    EXPECT_EQ(Value("SELECT Category FROM ZAVIO_MATTER WHERE Ext='o''k'"), "3");
    // Listing an extension changes items that exist and creates none, so the query finds no row
    // for mid and gives an empty text.
    EXPECT_EQ(Value("SELECT Category FROM ZAVIO_MATTER WHERE Ext='mid'"), "");

    // The page shows the new table; reading it never writes the file.
    const std::string before = *platform::fs::ReadFile(Path("config/mime.xml"));
    // Shows that the save really changed the file. Without this, the last comparison could hold
    // for a file that had never been written.
    EXPECT_NE(before, installed);
    page = Page("?Option=3");
    EXPECT_TRUE(page.Shows("name=\"image_mime\" value=\"image/x-gif\"")) << page.body;
    EXPECT_TRUE(page.Shows("name=\"image_mime\" value=\"image/jpeg\""));
    EXPECT_FALSE(page.Shows("name=\"soft_name\""));  // an empty list has no rows
    EXPECT_EQ(*platform::fs::ReadFile(Path("config/mime.xml")), before);
}

// Takes the file through three states in turn: absent, not well formed, and impossible to write.
// The first two must not stop the page or the save; only the third is reported.
TEST_P(SiteSettingsTest, AMissingOrBrokenMimeFileIsAnEmptyTableAndABrokenOneIsKeptAside) {
    const auto save = [&] {
        FormBody form;
        form.Field("AllowImage", "gif").Field("image_name", "gif").Field("image_mime", "image/gif");
        return Save("?Option=3", form);
    };
    platform::fs::RemoveFile(Path("config/mime.xml"));
    Answer page = Page("?Option=3");
    EXPECT_EQ(page.status, 200);
    // The rows come from the allowed types and the values from the table, so gif still has its row
    // here, with an empty type because there is no table to read.
    EXPECT_TRUE(page.Shows("name=\"image_mime\" value=\"\"")) << page.body;
    EXPECT_TRUE(save().Shows("上传下载配置保存成功"));
    EXPECT_EQ(Mime("gif"), "image/gif");

    tmp_.Write("site/config/mime.xml", "<mime><mime_gif>image/gif</mime_g");
    page = Page("?Option=3");
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.Shows("name=\"image_mime\" value=\"\"")) << page.body;
    EXPECT_TRUE(save().Shows("上传下载配置保存成功"));
    EXPECT_EQ(Mime("gif"), "image/gif");
    bool kept = false;
    for (const std::string& name : platform::fs::ListFolder(Path("config")).files) {
        // The part of the name after the prefix is not fixed, so the file set aside is searched
        // for by its beginning and then compared byte for byte with the broken text.
        if (name.rfind("mime.xml.broken-", 0) != 0) continue;
        kept = true;
        EXPECT_EQ(*platform::fs::ReadFile(Path("config/" + name)),
                  "<mime><mime_gif>image/gif</mime_g");
    }
    // The loop checks nothing when no such file exists, so the flag is what makes a missing one
    // fail the test.
    EXPECT_TRUE(kept);

    // A table that cannot be written is a failure, not a success.
    platform::fs::RemoveFile(Path("config/mime.xml"));
    // A folder takes the file's name, after the file itself was removed, so the finished table
    // cannot be put there.
    platform::fs::MakeFolder(Path("config/mime.xml"), "test");
    const Answer failed = save();
    EXPECT_TRUE(failed.Shows("MsgBox.show(MSG_WARNING, \"MIME类型保存失败\");")) << failed.body;
}

// Goes through all the refused calls first, while the files and the home page are in place, then
// through the calls that succeed. The later steps build on the state the earlier ones leave.
TEST_P(SiteSettingsTest, TheScriptsAnswersRemoveASiteFileAndClearAKindOfStoredPages) {
    tmp_.Write("site/images/logo.PNG", "logo");
    tmp_.Write("site/images/logo.gif", "older logo");
    tmp_.Write("site/images/backsound.mid", "sound");
    auto config = Live();
    config->SetChildText("SiteLogo", "PNG");
    config->SetChildText("BackSound", "mid");
    const auto exists = [&](const char* rel) { return platform::fs::Exists(Path(rel)); };

    struct Case {
        const char* what;
        std::vector<std::string> rights;
        const char* handle;
        const char* body;
        const char* reply;
    };
    // Replies start with a digit, 0 for a refusal and 1 for success, followed by the message. The
    // encoded %2F is a slash, so two of the values are relative paths: names and kinds must match
    // a fixed list and are not used as paths. Each file needs the right of the form it belongs to.
    const Case cases[] = {
        {"a name outside the list", SettingsRights(), "RemoveFile",
         "Kind=site&Name=..%2Fconfig%2Fconfig", "0无效的文件"},
        {"a kind outside the list", SettingsRights(), "RemoveFile", "Kind=images&Name=logo",
         "0无效的文件"},
        {"the sound without its form's right",
         {"ConfigWeb"},
         "RemoveFile",
         "Kind=site&Name=backsound",
         "0您没有修改首页配置的权限"},
        {"the logo without its form's right",
         {"ConfigIndex"},
         "RemoveFile",
         "Kind=site&Name=logo",
         "0您没有修改基本配置的权限"},
        {"a cache kind outside the list", SettingsRights(), "ClearCache", "Kind=..%2Fcache",
         "0无效的缓存类型"},
        {"a cache without the right",
         {"ConfigIndex"},
         "ClearCache",
         "Kind=index",
         "0您没有修改基本配置的权限"},
    };
    StoreHomePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grant(0, c.rights);
        const Answer a = Script(c.handle, c.body);
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, c.reply);
        EXPECT_TRUE(exists("images/logo.PNG"));
        EXPECT_TRUE(exists("images/backsound.mid"));
        EXPECT_TRUE(HomePageStored());
    }
    // A GET never removes anything: it is the page.
    EXPECT_TRUE(Run(Get("/admin_base.asp?Handle=RemoveFile&Kind=site&Name=logo", memid_))
                    .Shows("frmMain_0"));
    EXPECT_TRUE(exists("images/logo.PNG"));

    Grant(0, {"ConfigWeb"});
    // The handle is written in small letters here and still works. One call removes logo.PNG and
    // the older logo.gif alike, empties the setting and drops the stored home page, which may show
    // the logo.
    EXPECT_EQ(Script("removefile", "Kind=site&Name=logo").body, "1站点LOGO已删除");
    EXPECT_FALSE(exists("images/logo.PNG"));
    EXPECT_FALSE(exists("images/logo.gif"));
    EXPECT_EQ(Stored("SiteLogo"), "");
    EXPECT_FALSE(HomePageStored());
    EXPECT_TRUE(exists("images/backsound.mid"));

    // The stored pages of every section, or of every content, go with their Application copies.
    for (const char* rel : {"site/cache/staple12/index_1.xml", "site/cache/Staple3/Index_2.xml",
                            "site/cache/staple12/20240101/content_5_1.xml",
                            "site/cache/staple3/20240102/content_9_2.xml",
                            "site/cache/staple12/notes.txt", "site/cache/stapleX/index_1.xml"}) {
        // The first four are pages to be removed, one of them with capitals in its path. The last
        // two must stay: notes.txt is no page, and stapleX has no number after the word.
        tmp_.Write(rel, "<page/>");
    }
    // The keys mirror the files: Staple.12.1 goes with staple12/index_1.xml, and Content.5.1 with
    // content_5_1.xml. Clearing a kind must remove both sides, or the old page would still be
    // served from memory.
    application_->Set(shared::GetAppCacheKey("Zavio.Staple.12.1"), platform::Variant("<page/>"));
    application_->Set(shared::GetAppCacheKey("Zavio.Content.5.1"), platform::Variant("<page/>"));
    // Clears only the section pages lying directly in the numbered folders. The content pages in
    // the dated folders below them belong to the other kind and must wait for their own call.
    EXPECT_EQ(Script("ClearCache", "Kind=staple").body, "1栏目缓存已清除");
    EXPECT_FALSE(exists("cache/staple12/index_1.xml"));
    EXPECT_FALSE(exists("cache/Staple3/Index_2.xml"));
    EXPECT_TRUE(exists("cache/staple12/20240101/content_5_1.xml"));
    EXPECT_TRUE(exists("cache/staple12/notes.txt"));
    EXPECT_TRUE(exists("cache/stapleX/index_1.xml"));
    EXPECT_TRUE(application_->Get(shared::GetAppCacheKey("Zavio.Staple.12.1")).IsEmpty());
    EXPECT_FALSE(application_->Get(shared::GetAppCacheKey("Zavio.Content.5.1")).IsEmpty());
    EXPECT_EQ(Script("ClearCache", "Kind=content").body, "1内容缓存已清除");
    EXPECT_FALSE(exists("cache/staple12/20240101/content_5_1.xml"));
    EXPECT_FALSE(exists("cache/staple3/20240102/content_9_2.xml"));
    EXPECT_TRUE(application_->Get(shared::GetAppCacheKey("Zavio.Content.5.1")).IsEmpty());
    // Removing the logo dropped the home page earlier, so it has to be stored again before its own
    // clearing can prove anything.
    StoreHomePage();
    EXPECT_EQ(Script("ClearCache", "Kind=index").body, "1首页缓存已清除");
    EXPECT_FALSE(HomePageStored());

    // Without a login the script's calls are refused before the page runs.
    EXPECT_EQ(Run(Post("/admin_base.asp?Handle=ClearCache", "Kind=index")).status, 403);
}

// Saves known values through four of the forms and then reads one page, which must contain all six
// forms filled with them, whichever form was asked for.
TEST_P(SiteSettingsTest, ThePageShowsEveryFormWithTheCurrentValuesToEveryAdministrator) {
    FormBody web;
    // The name holds markup, quotes and an entity that is already written out. The page must
    // escape each character as it stands, so the existing &amp; appears as &amp;amp; and reads
    // back unchanged.
    web.Field("SiteName", "<b>\"站\"&amp;").Field("CheckXHTML", "1");
    ASSERT_TRUE(Save("?Option=0", web).Shows("基本配置保存成功"));
    FormBody plus;
    // An empty IsQuery switches that plug-in off and IsMarker=1 switches the other on, which gives
    // the page one disabled group of fields and one enabled group to show.
    plus.Field("IsQuery", "")
        .Field("IsMarker", "1")
        .Field("MarkerTitle", "书签")
        .Field("IsBookPublic", "2");
    ASSERT_TRUE(Save("?Option=2", plus).Shows("插件配置保存成功"));
    FormBody rules;
    // The two addresses are stored as one joined text and must come back as two options, the
    // second with its angle brackets escaped.
    rules.Field("IPRule", "2").Field("IPRule1", "10.0.0.1").Field("IPRule1", "<x>");
    ASSERT_TRUE(Save("?Option=4", rules).Shows("IP访问规则保存成功"));
    FormBody home;
    home.Field("BackColor", "#00ff00").Field("Templet", "");
    ASSERT_TRUE(Save("?Option=1", home).Shows("首页配置保存成功"));

    // Rights are asked only when saving.
    Grant(0, {});
    // By now the account has no settings right left, and the page must still open with all its
    // values.
    const Answer page = Page("?Option=1");
    ASSERT_EQ(page.status, 200);
    EXPECT_EQ(page.body.rfind("<html>\r\n<head>\r\n", 0), 0u);
    EXPECT_TRUE(page.Shows("<title>Zavio v1.3</title>"));
    EXPECT_TRUE(page.Shows(
        "<script language=\"javascript\" src=\"images/zv_base.js\"></script>\r\n</head>"));
    for (int n = 0; n < 6; ++n) {
        const std::string id = std::to_string(n);
        EXPECT_TRUE(page.Shows("<tr id=\"child_" + id + "\" style=\"display:none\">")) << n;
        std::string form = "<form id=\"frmMain_" + id;
        form.append("\" action=\"admin_base.asp?Option=")
            .append(id)
            .append("\" method=\"post\" onSubmit=\"return(false)\"");
        // Only the first two forms carry file fields, and a browser sends file contents only with
        // this encoding.
        form.append(n < 2 ? " enctype=\"multipart/form-data\">" : ">");
        EXPECT_TRUE(page.Shows(form)) << n;
    }
    for (const char* part : {
             "name=\"SiteName\" value=\"&lt;b&gt;&quot;站&quot;&amp;amp;\"",
             R"(<input type="checkbox" name="CheckXHTML" value="1" checked="true" />)",
             R"(<input type="checkbox" name="IsRewrite" value="1" />)",
             "<td>http://wap.example</td>",
             // A plug-in that is off writes its fields disabled; one that is on does not.
             R"(name="QueryTitle" value="" size="20" class="txt" disabled="true" />)",
             "onclick=\"chkModule(this, this.form.MarkerTitle, this.form.MarkerTotal)\"",
             "name=\"MarkerTitle\" value=\"书签\" size=\"20\" class=\"txt\" />",
             "<option value=\"2\" selected=\"true\">不对任何人公开</option>",
             "合作方注册和管理的URL地址为：http://wap.example/coop/index.asp",
             "style=\"cursor:pointer;background-color:#00ff00\" />",
             // The registry that init ships: the site's own four layouts.
             "<select name=\"Templet\">\r\n<option value=\"\">系统默认模版</option>\r\n"
             "<option value=\"默认首页模版\">默认首页模版</option>\r\n"
             "<option value=\"默认主题模版\">默认主题模版</option>\r\n"
             "<option value=\"默认栏目模版\">默认栏目模版</option>\r\n"
             "<option value=\"默认内容模版\">默认内容模版</option>\r\n</select>",
             // Rule 2 shows the editor of the addresses let in.
             R"(<div id="IP_DIV0" style="position:relative;display:none">)",
             R"(<div id="IP_DIV1" style="position:relative;">)",
             "            <option value=\"2\" selected=\"true\">禁止任何IP访问</option>",
             ("            <option value=\"10.0.0.1\">10.0.0.1</option>\r\n            <option "
              "value=\"&lt;x&gt;\">&lt;x&gt;</option>"),
             // An empty handset list has no options.
             "onchange=\"ChkSelect(this, this.form.UA_delbtn)\">\r\n          </select><br/>",
             "onclick=\"UASubmit(this)\"",
             "onclick=\"IPSubmit(this)\"",
             "onclick=\"delCache('content')\"",
         }) {
        EXPECT_TRUE(page.Shows(part)) << part;
    }
    // Without a stored file there is nothing to preview or delete.
    EXPECT_FALSE(page.Shows("ID_SITELOGO_IMG"));

    tmp_.Write("site/images/logo.gif", "GIF89a");
    // The file and the setting are both needed: the setting supplies the type from which
    // images/logo.gif is built for the preview link.
    Live()->SetChildText("SiteLogo", "gif");
    EXPECT_TRUE(Page("").Shows(
        " <img src=\"images/qd_view0.gif\" id=\"ID_SITELOGO_IMG\" title=\"预览\" "
        "align=\"absMiddle\" "
        "style=\"cursor:pointer\" onclick=\"ImageBox.show('images/logo.gif')\" "
        "onmouseover=\"ImageBox.filter(this, 1)\" "
        "onmouseout=\"ImageBox.filter(this, 0)\" /> <img src=\"images/qd_del0.gif\" "
        "id=\"ID_SITELOGO_BTN\" title=\"删除\" "
        "align=\"absMiddle\" style=\"cursor:pointer\" "
        "onclick=\"rpc_call_remove_file('site','logo',0,'ID_SITELOGO_IMG','ID_SITELOGO_BTN')\" "
        "onmouseover=\"ImageBox.filter(this, 1)\" onmouseout=\"ImageBox.filter(this, 0)\" />"));
}

// Runs every test above once for each database engine, with the engine in the test's name, so a
// difference between the two shows up as a single named failure.
INSTANTIATE_TEST_SUITE_P(Engines, SiteSettingsTest, ::testing::ValuesIn(zv::testing::AllEngines()),
                         zv::testing::EngineNamer());

}  // namespace
}  // namespace zv::server
