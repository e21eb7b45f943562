// Front link addresses: the carried parameters added as placeholders when a link is built, and
// filled with the visitor's values when the page ends.
#include <gtest/gtest.h>

#include <utility>

#include "front_site.hpp"
#include "images.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {
namespace {

using platform::Variant;
using testing::FrontSite;
using testing::RequestBuilder;

// These are the placeholders $(MEMID) and $(CoopId) in URL encoding: %24 is the dollar sign, %28
// and %29 are the parentheses. A built link holds them in this order, and FormatURL in its filling
// mode puts the values in.
constexpr const char* kCarried = "MEMID=%24%28MEMID%29&CoopId=%24%28CoopId%29";

// An address as given, and as the link is to carry it.
struct AddressCase {
    std::string in;
    std::string out;
};

// Each test gets a new site and at most one open page in page_. The site is declared first, so it
// is destroyed after the page that uses it.
class LinksTest : public ::testing::Test {
protected:
    // home has to end with a slash, because the script name is joined straight to it. The Host
    // header makes wap.example the site's own host, which the address tests rely on. The returned
    // core is valid until the page is ended.
    ICore& Open(const std::string& home = "/") {
        site_.SetEntry("Zavio.Home", Variant(home));
        page_ = site_.Open(
            RequestBuilder("/staple.asp?StapleId=5").Header("Host", "wap.example").Build(),
            home + "staple.asp");
        return *page_.core;
    }
    void TearDown() override {
        // A test that opened no page, or ended it itself, leaves core null and there is nothing to
        // do.
        if (!page_.core) return;
        page_.core->SetExport(false);
        page_.core->Terminate();
        page_.End();
    }
    FrontSite site_;
    testing::FrontPage page_;
};

// Relative addresses and those on the site's own host become paths on this site and get the
// carried parameters. Addresses of other hosts and wtai links get none, so a visitor's values do
// not go to another site.
TEST_F(LinksTest, BuildMode) {
    ICore& core = Open();
    const std::string carried = kCarried;
    for (const AddressCase& c : {
             AddressCase{"staple.asp?StapleId=5", "/staple.asp?StapleId=5&" + carried},
             AddressCase{"http://wap.example/a/b.asp", "/a/b.asp?" + carried},
             AddressCase{"HTTP://WAP.Example/x.asp", "/x.asp?" + carried},
             AddressCase{"http://other.example/x.asp", "http://other.example/x.asp"},
             AddressCase{"http://other.example/x.asp?", "http://other.example/x.asp"},
             AddressCase{"wtai://wp/mc;13900000000", "wtai://wp/mc;13900000000"},
             AddressCase{"a.asp?", "/a.asp?&" + carried},
             AddressCase{"/root.asp", "/root.asp?" + carried},
             AddressCase{"https://other.example/x.asp", "https://other.example/x.asp"},
             AddressCase{"HTTPS://other.example/", "HTTPS://other.example/"},
             AddressCase{"//other.example/x.asp", "//other.example/x.asp"},
             AddressCase{"/\\other.example/x", "/\\other.example/x"},  // "\" is "/" to a browser
             AddressCase{"http://wap.example//other.example/x",
                         "http://wap.example//other.example/x"},
             AddressCase{"http://wap.example.other/x", "http://wap.example.other/x"},
             AddressCase{"http://wap.example@other.example/", "http://wap.example@other.example/"},
             AddressCase{"http://wap.example", "/?" + carried},
             AddressCase{"http://wap.example?a=1", "/?a=1&" + carried},
             // No scheme but http, https and wtai is kept; the address goes.
             AddressCase{"javascript:alert(1)", ""},
             AddressCase{" JavaScript:alert(1)", ""},
             AddressCase{"java\tscript:alert(1)", ""},
             AddressCase{"data:text/html,<b>x</b>", ""},
             AddressCase{"ftp://files.example/f", ""},
             // Character references count as the characters they stand for in markup of texts.
             AddressCase{"/&#47;other.example/x", "/&#47;other.example/x"},
             AddressCase{"&sol;&sol;other.example/x", "&sol;&sol;other.example/x"},
             AddressCase{"javascript&#x3A;alert(1)", ""},
             AddressCase{"&#106;avascript:alert(1)", ""},
             AddressCase{"a&amp;b.asp", "/a&amp;b.asp?" + carried},
             AddressCase{"a.asp?next=http://x", "/a.asp?next=http://x&" + carried},
         }) {
        EXPECT_EQ(core.FormatURL(c.in), c.out) << c.in;
    }
}

// Only the first characters of an address decide its kind, read as a browser reads them: a
// reference counts where it stands among those, and nowhere after them.
TEST_F(LinksTest, ReferencesCountOnlyAmongTheDecidingCharacters) {
    ICore& core = Open();
    const std::string carried = kCarried;
    // In the first case &#32; and &Tab; are a leading space and tab. Past them the address starts
    // with two slashes, so it names another host and is returned as written. &#X9; is a tab as
    // well, and a tab within the word does not hide javascript:. Named references are matched with
    // their case, so &tab; is plain text, and that address is treated as a relative one.
    for (const AddressCase& c : {
             AddressCase{"&#32;&Tab;//other.example/x", "&#32;&Tab;//other.example/x"},
             AddressCase{"&#x20;javascript:alert(1)", ""},
             AddressCase{"/&bsol;other.example/x", "/&bsol;other.example/x"},
             AddressCase{"&bsol;/other.example/x", "&bsol;/other.example/x"},
             AddressCase{"java&Tab;script&colon;x", ""},
             AddressCase{"java&NewLine;script:x", ""},
             AddressCase{"java&#X9;script:x", ""},
             AddressCase{"ht&#116;p://other.example/", "ht&#116;p://other.example/"},
             AddressCase{"&#104;ttps&#58;//other.example/", "&#104;ttps&#58;//other.example/"},
             // Not references: "&" as it is, which no scheme holds.
             AddressCase{"java&#;script:x", "/java&#;script:x?" + carried},
             AddressCase{"java&#0;script:x", "/java&#0;script:x?" + carried},
             AddressCase{"java&#200;script:x", "/java&#200;script:x?" + carried},
             AddressCase{"java&tab;script:x", "/java&tab;script:x?" + carried},
             AddressCase{"&", "/&?" + carried},
             AddressCase{"&#", "/&#?" + carried},
             AddressCase{"a&amp;javascript:x", "/a&amp;javascript:x?" + carried},
             // After the first character that no scheme holds nothing decides any more.
             AddressCase{"a?b=&#106;avascript:x", "/a?b=&#106;avascript:x&" + carried},
             AddressCase{"a/&colon;b", "/a/&colon;b?" + carried},
             AddressCase{"&#x2F;&#x2F;other.example/", "&#x2F;&#x2F;other.example/"},
         }) {
        // The expected texts still hold their references: decoding serves only to decide the kind
        // of address, and the result keeps the original spelling.
        EXPECT_EQ(core.FormatURL(c.in), c.out) << c.in;
    }
    // An image address takes no wtai: scheme, also when written with references.
    EXPECT_EQ(core.getImagePath("wtai&#58;//wp/mc;1"), "");
    // As a link the same text is allowed. &#58; is the colon, so the scheme reads as wtai: and the
    // address comes back unchanged.
    EXPECT_EQ(core.FormatURL("wtai&#58;//wp/mc;1"), "wtai&#58;//wp/mc;1");
}

TEST_F(LinksTest, BuildModeUnderAHomeFolderAndWithoutCarriedKeys) {
    ICore& core = Open("/wap/");
    EXPECT_EQ(core.FormatURL("index.asp"), "/wap/index.asp?" + std::string(kCarried));
    // Setting a key to an Empty Variant stops it from being carried. With both keys gone there is
    // nothing to append, and the lone question mark of a.asp? is dropped, whereas BuildMode keeps
    // it because parameters follow.
    core.SetQuery("MEMID", Variant());
    core.SetQuery("CoopId", Variant());
    EXPECT_EQ(core.FormatURL("a.asp?"), "/wap/a.asp");
    EXPECT_EQ(core.FormatURL("a.asp"), "/wap/a.asp");
}

// A link passes through FormatURL twice: the first call adds placeholders, the second, with true,
// replaces them by the values the page holds at that time.
TEST_F(LinksTest, FillMode) {
    ICore& core = Open();
    // The value is read from the page because the request sends none, so the test cannot know it
    // beforehand.
    const std::string memid = shared::ToStr(core.Query("MEMID"));
    // The space and the ampersand show the encoding of a filled value: a b&c becomes a+b%26c, so
    // the ampersand cannot start another parameter. A key set here is appended after the two that
    // the page already carries.
    core.SetQuery("Word", Variant("a b&c"));
    const std::string built = core.FormatURL("query.asp");
    EXPECT_EQ(built, "/query.asp?" + std::string(kCarried) + "&Word=%24%28Word%29");
    // The filling mode takes any text, not just one address. Both the encoded placeholder in the
    // link and the plain $(MEMID) in the attribute after it are replaced, and the rest stays as it
    // is.
    EXPECT_EQ(core.FormatURL(built + " value=\"$(MEMID)\"", true),
              "/query.asp?MEMID=" + memid + "&CoopId=0&Word=a+b%26c value=\"" + memid + "\"");

    // A link built while "Referer" was carried gets the page's address after the key is gone.
    core.SetQuery("Referer", Variant(core.Referer()));
    const std::string entry = core.FormatURL("login.asp");
    core.SetQuery("Referer", Variant());
    // The placeholder named Refer is filled with the page's own address although no query key of
    // that name was set. The value is encoded in full: / becomes %2F, . becomes %2E, ? becomes %3F
    // and = becomes %3D.
    const std::string filled = core.FormatURL(entry + " " + "%24%28Refer%29", true);
    EXPECT_EQ(filled, "/login.asp?MEMID=" + memid +
                          "&CoopId=0&Word=a+b%26c&Referer=%2Fstaple%2Easp%3FStapleId%3D5 " +
                          "%2Fstaple%2Easp%3FStapleId%3D5");
}

// A type that the handset accepts is kept, in lower case. Otherwise an accepted type is chosen,
// and gif is the answer when the Accept header names no known image type: text/html with bmp gives
// gif.
TEST_F(LinksTest, ImageTypeOfTheHandset) {
    struct Case {
        std::string accept;
        std::string ext;
        std::string out;
    };
    for (const Case& c : {
             Case{"image/gif,image/png", "PNG", "png"},
             Case{"image/vnd.wap.wbmp", "JPG", "wbmp"},
             Case{"", "jpg", "gif"},
             Case{"image/jpeg", "jpg", "jpg"},
             Case{"image/jpeg", "jpeg", "jpg"},  // "jpeg" is replaced like any other extension
             Case{"image/png,image/jpg", "gif", "png"},
             Case{"text/html", "bmp", "gif"},
         }) {
        // The accepted types belong to the request, so each case needs a page of its own. This
        // local page is not the fixture's page_, and TearDown would not end it, so the loop does
        // that itself.
        auto page =
            site_.Open(RequestBuilder("/").Header("Accept", c.accept).Build(), "/index.asp");
        EXPECT_EQ(page.core->getImageExt(c.ext), c.out) << c.accept << " " << c.ext;
        page.core->SetExport(false);
        page.core->Terminate();
        page.End();
    }
}

// Adds to LinksTest a page whose Accept header the test chooses, on a site that allows four image
// types.
class ImagePathTest : public LinksTest {
protected:
    ICore& OpenWith(std::string accept) {
        // The setting has to be written before Open, because a page reads the configuration when
        // it starts. Assigning to page_ replaces the page held there, so an earlier one has to be
        // ended first.
        site_.Setting("AllowImage", "gif|jpg|png|wbmp");
        page_ = site_.Open(RequestBuilder("/")
                               .Header("Host", "wap.example")
                               .Header("Accept", std::move(accept))
                               .Build(),
                           "/index.asp");
        return *page_.core;
    }
};

// A bare file name is looked for under /images/, while a path from the root stays as it is. The
// own host is cut off as for links, but no parameters are carried. A png on another host is left
// alone although this handset accepts only gif.
TEST_F(ImagePathTest, AddressesOfImages) {
    ICore& core = OpenWith("image/gif");
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"logo.gif", "/images/logo.gif"},
             {"/skin/a.gif", "/skin/a.gif"},
             {"http://wap.example/skin/a.gif", "/skin/a.gif"},
             {"http://other.example/a.png", "http://other.example/a.png"},
             {"https://other.example/a.png", "https://other.example/a.png"},
             {"//other.example/a.png", "//other.example/a.png"},
             {"javascript:alert(1)", ""},
             {"data:image/gif;base64,R0lGOD", ""},
         }) {
        EXPECT_EQ(core.getImagePath(in), out) << in;
    }
}

TEST_F(ImagePathTest, AHandsetGetsTheTypeItAccepts) {
    site_.Site().dir.Write("images/photo.gif", testing::MakePicture("GIF", 8, 6));
    // The file really exists, so its unchanged address below comes from its type and not from a
    // missing file.
    site_.Site().dir.Write("images/page.asp", "<% x %>");
    {
        ICore& core = OpenWith("image/vnd.wap.wbmp");
        // The call itself makes the file: photo.gif is converted and photo.wbmp is written beside
        // it, which the inspection below reads from the disk.
        EXPECT_EQ(core.getImagePath("photo.gif"), "/images/photo.wbmp");
        const testing::PictureInfo info =
            testing::InspectPicture(site_.Site().dir / "images/photo.wbmp");
        EXPECT_EQ(info.format, "WBMP");
        EXPECT_EQ(info.width, 8);
        // A query stays with the address; the file is the one without it.
        EXPECT_EQ(core.getImagePath("photo.gif?v=2"), "/images/photo.wbmp?v=2");
        EXPECT_EQ(core.getImagePath("page.asp"),
                  "/images/page.asp");  // not an image type of the site
        // No source file exists to convert, so the address keeps its type even though the handset
        // does not accept it.
        EXPECT_EQ(core.getImagePath("missing.gif"), "/images/missing.gif");
        EXPECT_EQ(core.getImagePath("/../outside.gif"),
                  "/../outside.gif");  // outside the site root
        // Ends the first page before OpenWith puts a second one in page_. The framework's own
        // TearDown at the end of the test then deals with the second.
        TearDown();
    }
    // The next handset of that kind gets the file made before.
    site_.Site().dir.Write("images/photo.wbmp", "kept");
    ICore& core = OpenWith("image/vnd.wap.wbmp");
    EXPECT_EQ(core.getImagePath("photo.gif"), "/images/photo.wbmp");
    // The text written above is not a picture. Finding it unchanged proves that an existing target
    // is used and that no second conversion overwrites it.
    EXPECT_EQ(*platform::fs::ReadFile(site_.Site().dir / "images/photo.wbmp"), "kept");
}

TEST_F(LinksTest, ElementBuilders) {
    ICore& core = Open();
    const std::string carried = kCarried;
    // The placeholder $(SiteName) in the link text is filled from the site's settings, here 测试站.
    // The image address goes in as given, without the /images/ that getImagePath would add. Xml()
    // escapes the ampersands, so the expected parameters are escaped too.
    EXPECT_EQ(core.CreateA("a.asp", "$(SiteName)", Variant("logo.gif"))->Xml(),
              "<a href=\"/a.asp?" + platform::Replace(carried, "&", "&amp;") +
                  "\" title=\"确定\"><img src=\"logo.gif\" alt=\"\"/>测试站</a>");
    EXPECT_EQ(core.CreateA("http://other.example/", "x", Variant(""))->Xml(),
              "<a href=\"http://other.example/\" title=\"确定\">x</a>");
    // An element given as the image goes in as it is.
    EXPECT_EQ(core.CreateA("http://o.example/", "x", Variant(core.CreateImg("i.png", "t")))->Xml(),
              "<a href=\"http://o.example/\" title=\"确定\"><img src=\"i.png\" alt=\"t\"/>x</a>");
    // CreateImg does not encode the address: the space in the file name stays a space.
    EXPECT_EQ(core.CreateImg("a b.gif", "t")->Xml(), "<img src=\"a b.gif\" alt=\"t\"/>");
}

TEST_F(LinksTest, TextsKeepTheirMarkupWithRewrittenLinksAndImages) {
    ICore& core = Open();
    // The links stand in markup, where the ampersand between two parameters is written as &amp;.
    const std::string carried = platform::Replace(kCarried, "&", "&amp;");
    struct Case {
        std::string in;
        std::string markup;  // the text of the element
    };
    for (const Case& c : {
             // A plain link, with its address in double quotes and only text inside, is rebuilt:
             // names go to lower case, class is dropped, the title is added, and the address
             // passes through the link rules. A line break in the text becomes a br element. When
             // the address is refused, a link leaves its text, so bad! remains, while an image
             // disappears. In the other forms only the unsafe address attribute is removed: the
             // title that reads javascript:ok stays, since a title is no address, and the
             // single-quoted link to o.example gets no title.
             Case{"one\n<A HREF=\"b.asp?x=1\" class=\"k\">two</a> $(SiteName)",
                  "one<br/><a href=\"/b.asp?x=1&amp;" + carried +
                      "\" title=\"确定\">two</a> 测试站"},
             Case{"<a href=\"http://other.example/\">o</a>",
                  "<a href=\"http://other.example/\" title=\"确定\">o</a>"},
             Case{"<a href=\"javascript:alert(1)\">bad</a>!", "bad!"},
             Case{"<a href=\"x.asp\"><b>no</b></a>",
                  "<a href=\"x.asp\"><b>no</b></a>"},  // markup inside: left
             Case{R"(<img src="p.gif" width="3">)", R"(<img src="p.gif" alt="" />)"},
             Case{"<img src=\"data:image/gif;base64,R0\" />x", "x"},
             Case{"<img src=\"p.gif", "<img src=\"p.gif\" />"},  // unclosed: closed
             // Addresses in markup of any other form lose an unsafe scheme too; the markup is
             // written back well-formed.
             Case{"<a href='javascript:alert(1)' class=k>x</a>", "<a class=\"k\">x</a>"},
             Case{"<A  HREF = \"data:text/html,x\">y</A>", "<a>y</a>"},
             Case{"<iframe src=javascript:alert(1)>", "<iframe></iframe>"},
             Case{"<form action=\"&#106;avascript:x\"><b title='javascript:ok'>",
                  "<form><b title=\"javascript:ok\"></b></form>"},
             Case{"1 < 2 <a", "1 &lt; 2 <a></a>"},
             Case{"<a href='http://o.example/'>o</a>", "<a href=\"http://o.example/\">o</a>"},
         }) {
        // Text() is compared, not Xml(), because the element holds the finished markup as its
        // text. Xml() would escape it once more.
        EXPECT_EQ(core.createText(c.in)->Text(), c.markup) << c.in;
    }
}

TEST_F(LinksTest, AdvertisementMarkup) {
    ICore& core = Open();
    const std::string carried = platform::Replace(kCarried, "&", "&amp;");
    // The lambda reads the whole body anew at each call. Since RewriteAdsLinks appends to it, the
    // second comparison also contains the text of the first advertisement.
    const auto body = [&] { return core.XMLParser()->Body()->Xml(); };
    ICoreInternals::RewriteAdsLinks(core, 7, "plain & simple");
    EXPECT_EQ(body(), "<body><p align=\"left\"><text>plain &amp; simple</text></p></body>");
    // The link is led through ads.asp with the advertisement's id, and the original address
    // becomes the URL parameter. Its own & is encoded as %26, so b=2 stays part of that address
    // and does not become a parameter of ads.asp. The text before and after the link goes into
    // text elements of its own.
    ICoreInternals::RewriteAdsLinks(
        core, 8, R"(Buy <a href="http://shop.example/?a=1&b=2" class="x">now</a>!)");
    // Both links get the same id, 9. The text starts with a link, and no empty text element is put
    // before it, but one follows the last link, hence the <text/> at the end of the expected body.
    ICoreInternals::RewriteAdsLinks(core, 9, R"(<a href="u1">A</a> or <a href="u2">B</a>)");
    EXPECT_EQ(body(),
              "<body><p align=\"left\"><text>plain &amp; simple</text><text>Buy </text><a "
              "href=\"/ads.asp?id=8&amp;URL="
              "http%3A%2F%2Fshop%2Eexample%2F%3Fa%3D1%26b%3D2&amp;" +
                  carried +
                  "\" title=\"确定\">now</a>"
                  "<text>!</text><a href=\"/ads.asp?id=9&amp;URL=u1&amp;" +
                  carried +
                  "\" title=\"确定\">A</a>"
                  "<text> or </text><a href=\"/ads.asp?id=9&amp;URL=u2&amp;" +
                  carried +
                  "\" title=\"确定\">B</a>"
                  "<text/></p></body>");
}

TEST_F(LinksTest, PublishLinkOfASection) {
    // No id is given. The database is new, so this first row gets id 1, which is the StapleId the
    // request asks for.
    site_.Sql("INSERT INTO ZAVIO_STAPLE (Title,Publish,Mark) VALUES ('s',1,'1')");
    site_.SetEntry("Zavio.Home", Variant("/"));
    page_ = site_.Open(RequestBuilder("/staple.asp?StapleId=1&PageNo=3").Build(), "/staple.asp");
    ICore& core = *page_.core;
    // The publish link belongs to the section that CheckStaple finds, so the test stops here if
    // there is none. TearDown still ends the page.
    ASSERT_TRUE(core.CheckStaple());
    ICoreInternals::ExportPublishLink(core);
    const std::string xml = core.XMLParser()->Body()->Xml();
    // Only the start of the link and its closing part are searched for, so the test does not
    // depend on what follows MEMID= or on what else the body holds. PageNo=3 comes from the
    // request and is passed on to the upload page.
    EXPECT_NE(xml.find("<a href=\"/upload.asp?StapleId=1&amp;PageNo=3&amp;MEMID="),
              std::string::npos)
        << xml;
    EXPECT_NE(xml.find(">[发布内容]</a><br/>"), std::string::npos) << xml;
}

}  // namespace
}  // namespace zv::front
