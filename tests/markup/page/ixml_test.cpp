// IXML: the page tree's vocabulary, line splitting, paragraphs, the content-type choice, export
// failures and saving.
#include "zv/markup/ixml.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing.hpp"
#include "zv/markup/register.hpp"
#include "zv/platform/codepage.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/registry.hpp"

namespace zv::markup {
namespace {

using platform::ComError;
using platform::Variant;
using zv::testing::TempDir;

// Exactly 39 characters long; the saving test compares that many leading bytes of the file with
// it.
constexpr const char* kDecl = R"(<?xml version="1.0" encoding="gb2312"?>)";

// The body's XML text.
std::string BodyXml(const IXML& page) { return page.Body()->Xml(); }

// Core gives the whole document with its declaration, Root only the xml element. The doctype is
// wml before anything sets it, which the content-type test relies on for its untouched page.
TEST(IXML, NewTreeIsTheDeclarationAndAnEmptyHeadAndBody) {
    IXML page;
    EXPECT_EQ(page.Core()->Xml(), std::string(kDecl) + "<xml><head/><body/></xml>");
    EXPECT_EQ(page.Root()->Name(), "xml");
    EXPECT_EQ(page.Doctype(), "wml");
}

// The ProgID is given in lower case here. The cast makes the check fail for an object of another
// class as well as for a null result.
TEST(IXML, IsRegisteredByProgId) {
    RegisterClasses();
    EXPECT_TRUE(std::dynamic_pointer_cast<IXML>(platform::CreateRegisteredObject("zvmarkup.ixml")));
}

// The paragraph carries align left although no case sets an alignment: printing opens one by
// default.
TEST(IXML, TextIsSplitIntoLines) {
    struct Case {
        const char* text;
        const char* body;
    };
    // Carriage returns vanish and each line feed becomes one br element, so CR LF gives a single
    // break. Leading line feeds give breaks with no text before them. Markup characters in the
    // text are escaped, never parsed.
    const Case cases[] = {
        {"a\r\nb", "<body><p align=\"left\">a<br/>b</p></body>"},
        {"a\n", "<body><p align=\"left\">a<br/></p></body>"},
        {"\n\nx", "<body><p align=\"left\"><br/><br/>x</p></body>"},
        // Empty text appends nothing, though the paragraph is opened first.
        {"\r", "<body><p align=\"left\"/></body>"},
        {"", "<body><p align=\"left\"/></body>"},
        {"<b>&", "<body><p align=\"left\">&lt;b&gt;&amp;</p></body>"},
    };
    // A new page for each case, since a second Printf would add to the paragraph already open.
    for (const auto& c : cases) {
        IXML page;
        page.Printf(Variant(c.text));
        EXPECT_EQ(BodyXml(page), c.body) << c.text;
    }
    IXML page;
    page.Printf(Variant("a\n"));
    // A trailing line feed leaves a line break and an empty text node.
    const auto nodes = page.Body()->ChildElement("p")->ChildNodes();
    // The three nodes are the text a, the break and an empty text. The serialized form cannot show
    // the last one, so the nodes are looked at directly. A wrong count must stop the test before
    // index 2 is read.
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[2]->Type(), platform::xml::NodeType::kText);
    EXPECT_EQ(nodes[2]->Text(), "");
}

// Println adds a break after its value, so empty text leaves just the break. Printf adds none,
// which is why the number, the image and the text node follow each other directly in one
// paragraph.
TEST(IXML, PrintfAndPrintln) {
    IXML page;
    page.Println(Variant(""));
    page.Printf(Variant(12));
    page.Printf(Variant(page.CreateImg("i.gif", "")));
    // A text node made by the page's own document goes in as it is, and its angle brackets are
    // escaped only when the tree is written out.
    page.Printf(Variant(page.Core()->CreateTextNode("<raw>")));
    EXPECT_EQ(BodyXml(page),
              "<body><p align=\"left\"><br/>12<img src=\"i.gif\" alt=\"\"/>&lt;raw&gt;</p></body>");
    // A database null has no text form here: it is refused with an error, not printed as empty.
    EXPECT_THROW(page.Printf(Variant(platform::kDbNull)), ComError);
}

TEST(IXML, ParagraphsAreReusedOnlyForTheSameAlignment) {
    struct Case {
        std::vector<const char*> aligns;
        std::size_t paragraphs;
    };
    // Only the latest paragraph is considered for reuse: center, left, center makes three, as the
    // first is not taken up again. With Center twice, the first call stores center, the second
    // compares Center with center, finds them different and opens another paragraph.
    const Case cases[] = {
        {{"center", "center"}, 1},
        {{"center", "left", "center"}, 3},
        {{"Center", "Center"}, 2},  // compared as given, stored lower-cased
    };
    for (const auto& c : cases) {
        IXML page;
        for (const char* a : c.aligns) {
            page.SetAlign(a);
            page.Printf(Variant("x"));
        }
        EXPECT_EQ(page.Body()->ChildNodes().size(), c.paragraphs) << BodyXml(page);
    }
    // SetAlign by itself already opens the paragraph, so an alignment with no output after it
    // still leaves an empty p in the body.
    IXML page;
    page.SetAlign("CENTER");
    EXPECT_EQ(BodyXml(page), "<body><p align=\"center\"/></body>");
}

// Setting the title again replaces it, while meta and style calls add up. Two meta calls with the
// same key leave two elements, in the order of the calls.
TEST(IXML, HeadMembers) {
    IXML page;
    page.SetTitle("one");
    page.SetTitle("两 & <b>");
    page.SetMeta("http-equiv", "cache-control", "no-cache");
    page.SetMeta("http-equiv", "cache-control", "max-age=0");
    page.SetStyle("a", "color:red");
    page.SetStyle("body", "background-color:#fff;");
    EXPECT_EQ(
        page.Head()->Xml(),
        "<head><title>两 &amp; &lt;b&gt;</title>"
        "<meta http-equiv=\"cache-control\" content=\"no-cache\"/>"
        "<meta http-equiv=\"cache-control\" content=\"max-age=0\"/>"
        "<style "
        "type=\"text/css\">a{color:red}&#13;\nbody{background-color:#fff;}&#13;\n</style></head>");
    // All rules share one style element, and each SetStyle call adds one text node ending in CR
    // LF. The carriage return appears as a character reference in the XML text above, because a
    // parser would otherwise normalize it away on reading.
    const auto style = page.Head()->ChildElement("style");
    EXPECT_EQ(style->ChildNodes().size(), 2u);
    EXPECT_EQ(style->ChildNodes()[0]->Text(), "a{color:red}\r\n");
    // The first argument becomes an attribute name, and a space is not allowed in an XML name.
    EXPECT_THROW(page.SetMeta("bad name", "k", "v"), ComError);
}

TEST(IXML, ElementFactories) {
    IXML page;
    // A size of -1, also the default, leaves the attribute out, while zero is a real size and is
    // written. Here the width is skipped and only height 20 appears.
    EXPECT_EQ(page.CreateImg("s", "t", -1, 20)->Xml(), "<img src=\"s\" alt=\"t\" height=\"20\"/>");
    EXPECT_EQ(page.CreateImg("s", "t")->Xml(), "<img src=\"s\" alt=\"t\"/>");
    EXPECT_EQ(page.CreateImg("s", "t", 0, 0)->Xml(),
              "<img src=\"s\" alt=\"t\" width=\"0\" height=\"0\"/>");

    // The third argument chooses the picture inside the link: an empty string gives none, other
    // text is taken as the address of a new img with a loading text, and an element is put in as
    // it is. The picture comes before the link text, and line feeds in that text become breaks.
    EXPECT_EQ(page.CreateA("u", "x", Variant(""))->Xml(), "<a href=\"u\" title=\"确定\">x</a>");
    EXPECT_EQ(page.CreateA("u", "x\ny", Variant("i.gif"))->Xml(),
              "<a href=\"u\" title=\"确定\"><img src=\"i.gif\" alt=\"loading...\"/>x<br/>y</a>");
    EXPECT_EQ(page.CreateA("u", "", Variant(page.CreateImg("p.png", "")))->Xml(),
              "<a href=\"u\" title=\"确定\"><img src=\"p.png\" alt=\"\"/></a>");

    // The first argument lists tags from the outside in, separated by bars: b|i nests i in b. An
    // empty entry stands for a text element, so b| with a line feed in the value gives a text
    // element inside b, holding the break.
    EXPECT_EQ(page.CreateString("b|i", Variant("Hot"))->Xml(), "<b><i>Hot</i></b>");
    EXPECT_EQ(page.CreateString("", Variant("Hot"))->Xml(), "<text>Hot</text>");
    EXPECT_EQ(page.CreateString("b|", Variant("a\nb"))->Xml(), "<b><text>a<br/>b</text></b>");
    const auto img = page.CreateImg("s", "");
    // With no tag and an element as value there is nothing to wrap, and the very same node comes
    // back. Node identity is checked because a copy would have equal XML.
    EXPECT_TRUE(page.CreateString("", Variant(img))->IsSameNode(*img));
    EXPECT_EQ(page.CreateString("u", Variant(page.CreateImg("s", "")))->Xml(),
              "<u><img src=\"s\" alt=\"\"/></u>");
    // A name may not start with a digit, so the second entry fails even though the first one is
    // valid.
    EXPECT_THROW(page.CreateString("b|1i", Variant("x")), ComError);

    // CreateText turns only line feeds into elements. Tags in its argument stay escaped text in
    // the tree; the site stylesheets make elements of them on output.
    EXPECT_EQ(page.CreateText("<br/>a\nb")->Xml(), "<text>&lt;br/&gt;a<br/>b</text>");
    // Nothing made by a factory is in the page yet.
    EXPECT_EQ(BodyXml(page), "<body/>");
}

// The calls have a required order: a form before its inputs and selects, and a select before its
// options. Each call out of turn throws and leaves nothing behind, as the exact XML further down
// shows.
TEST(IXML, Forms) {
    IXML page;
    EXPECT_THROW(page.SetInput("n", "text", "", "", "", false), ComError);
    EXPECT_THROW(page.SetSelect("s", "", "", false), ComError);
    // Method and encoding are stored in lower case. The last argument asks for a break after the
    // form, and it ends up outside the form, at the end of the paragraph.
    page.SetForm("staple.asp", "GET", "Multipart/Form-Data", true);
    EXPECT_THROW(page.SetOption("1", "one"), ComError);
    page.SetInput("StapleId", "HIDDEN", "7", "", "", false);
    // The flag after the suffix adds a break behind the field. The next two numbers become
    // maxlength and size, and the last argument the format; the hidden field above gives none of
    // them and gets no such attributes.
    page.SetInput("PageNo", "text", "", "2/3页>>跳到", "页", true, 5, 5, "*N");
    page.SetSelect("Box", "a", "b", true);
    // Options go into the select made last, so no select is named here.
    page.SetOption("0", "收件箱");
    page.SetOption("1", "发件箱");
    page.SetInput("", "submit", "GO", "", "", false);
    EXPECT_EQ(BodyXml(page),
              "<body><p align=\"left\"><form action=\"staple.asp\" method=\"get\" "
              "enctype=\"multipart/form-data\">"
              "<input name=\"StapleId\" type=\"hidden\" value=\"7\" prefix=\"\" suffix=\"\"/>"
              "<input name=\"PageNo\" type=\"text\" value=\"\" prefix=\"2/3页&gt;&gt;跳到\" "
              "suffix=\"页\" "
              "maxlength=\"5\" size=\"5\" format=\"*N\"/><br/>"
              "<select name=\"Box\" prefix=\"a\" suffix=\"b\"><option value=\"0\">收件箱</option>"
              "<option value=\"1\">发件箱</option></select><br/>"
              "<input name=\"\" type=\"submit\" value=\"GO\" prefix=\"\" "
              "suffix=\"\"/></form><br/></p></body>");
    // A new form replaces the current one; the paragraph stays.
    page.SetForm("b.asp", "post", "", false);
    // Zero lengths and an empty format count as not given and leave no attributes, just as when
    // the arguments are omitted.
    page.SetInput("x", "text", "", "", "", false, 0, 0, "");
    // Both forms sit in the one paragraph. The new form is its last node because it was made
    // without a trailing break, and the field lands in it, not in the first form.
    EXPECT_EQ(page.Body()->ChildNodes().size(), 1u);
    const auto second = page.Body()->ChildElement("p")->ChildNodes().back();
    EXPECT_EQ(second->Xml(),
              "<form action=\"b.asp\" method=\"post\" enctype=\"\">"
              "<input name=\"x\" type=\"text\" value=\"\" prefix=\"\" suffix=\"\"/></form>");
}

// Loading the XML rebuilds the tree, so the paragraph the page was writing to is no longer part of
// it. The next output must open a new paragraph in the new body; appending to the old node would
// lose the text. The alignment starts again at left.
TEST(IXML, ReloadedTreeGetsNewParagraphs) {
    IXML page;
    page.SetAlign("center");
    page.Printf(Variant("a"));
    ASSERT_TRUE(page.Core()->LoadXml(page.Core()->Xml()));
    page.Printf(Variant("b"));
    EXPECT_EQ(
        page.Core()->Xml(),
        std::string(kDecl) +
            "<xml><head/><body><p align=\"center\">a</p><p align=\"left\">b</p></body></xml>");
}

// Doctype, Accept header, content type and stylesheet.
TEST(IXML, ContentTypeAndStylesheetFollowTheOutputKindAndAccept) {
    TempDir folder;
    for (const char* name : {"wml.xsl", "xhtml.xsl", "html.xsl"}) {
        folder.Write(
            name,
            std::string("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/"
                        "Transform\"><xsl:output method=\"text\"/><xsl:template match=\"/\">") +
                name + "</xsl:template></xsl:stylesheet>");
    }
    struct Case {
        const char* doctype;
        const char* accept;
        const char* content_type;
        const char* stylesheet;
    };
    // An explicit wml or html wins over the Accept header. With xhtml the header picks between the
    // mobile and the plain type, falling back to text/html if it names neither. With an empty or
    // unknown doctype the header decides alone: mobile XHTML is preferred to WML even when WML is
    // listed first. Letter case does not matter in either value.
    const Case cases[] = {
        {"wml", "text/html", "text/vnd.wap.wml", "wml.xsl"},
        {"WML", "application/vnd.wap.xhtml+xml", "text/vnd.wap.wml", "wml.xsl"},
        {"html", "text/vnd.wap.wml", "text/html", "html.xsl"},
        {"xhtml", "text/vnd.wap.wml, application/vnd.wap.xhtml+xml",
         "application/vnd.wap.xhtml+xml", "xhtml.xsl"},
        {"XHTML", "Application/XHTML+XML", "application/xhtml+xml", "html.xsl"},
        {"xhtml", "text/vnd.wap.wml", "text/html", "html.xsl"},
        {"", "Application/XHTML+XML, */*", "application/xhtml+xml", "html.xsl"},
        {"", "text/vnd.wap.wml, application/vnd.wap.xhtml+xml", "application/vnd.wap.xhtml+xml",
         "xhtml.xsl"},
        {"", "text/vnd.wap.wml, image/gif", "text/vnd.wap.wml", "wml.xsl"},
        {"", "", "text/html", "html.xsl"},
        {"other", "*/*", "text/html", "html.xsl"},
    };
    for (const auto& c : cases) {
        IXML page;
        page.SetDoctype(c.doctype);
        page.SetAccept(c.accept);
        page.SetTranslator(folder.path());
        platform::Response response;
        page.SetExport(response);
        EXPECT_EQ(response.ContentType(), c.content_type) << c.doctype << " / " << c.accept;
        EXPECT_EQ(response.Charset(), "utf-8");
        EXPECT_EQ(response.Body(), c.stylesheet) << c.doctype << " / " << c.accept;
    }
    IXML page;
    // The output kind is stored in lower case, whatever the caller writes.
    page.SetDoctype("XHTML");
    EXPECT_EQ(page.Doctype(), "xhtml");
    // Accept is read when set: a later output kind changes nothing.
    page.SetAccept("text/html");
    // Had the header been judged at export time, this change to wml would turn the result into
    // text/vnd.wap.wml.
    page.SetDoctype("wml");
    // The folder may be given with or without a slash at its end; the other pages in this test
    // pass it without.
    page.SetTranslator(folder.path() + "/");
    platform::Response response;
    page.SetExport(response);
    EXPECT_EQ(response.ContentType(), "text/html");

    // A page on which neither the doctype nor the Accept header was set exports as WML.
    IXML fresh;
    fresh.SetTranslator(folder.path());
    platform::Response first;
    fresh.SetExport(first);
    EXPECT_EQ(first.ContentType(), "text/vnd.wap.wml");
    EXPECT_EQ(first.Body(), "wml.xsl");
}

TEST(IXML, AChangedStylesheetTakesEffectOnTheNextPage) {
    TempDir folder;
    auto sheet = [](std::string_view text) {
        return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
               "<xsl:output method=\"text\"/><xsl:template match=\"/\">" +
               std::string(text) + "</xsl:template></xsl:stylesheet>";
    };
    // Every call makes a new page and exports it once, so whatever survives from one call to the
    // next is held outside the page object.
    auto page_body = [&] {
        IXML page;
        page.SetTranslator(folder.path());
        platform::Response response;
        page.SetExport(response);
        return response.Body();
    };
    folder.Write("wml.xsl", sheet("first"));
    EXPECT_EQ(page_body(), "first");
    EXPECT_EQ(page_body(), "first");
    // The two texts have the same length, so the file's size alone cannot reveal the change.
    // Renaming swaps in a complete file, and no page can meet a half-written one.
    folder.Write("next.xsl", sheet("later"));
    std::filesystem::rename(folder / "next.xsl", folder / "wml.xsl");
    EXPECT_EQ(page_body(), "later");
}

TEST(IXML, AMissingOrBrokenStylesheetShowsTheReasonWithoutThePath) {
    TempDir folder;
    struct Case {
        const char* content;  // nullptr: no file
        const char* reason_part;
    };
    // The cases fail at different stages: there is no file, the file is not well-formed, or it
    // parses but imports a sheet that does not exist. The expected part is a fragment, since the
    // rest of the wording belongs to the system or the XML library.
    const Case cases[] = {
        {nullptr, "系统找不到指定的文件。"},
        {R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"><a></b>)",
         "mismatch"},
        {"<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
         "<xsl:import href=\"gone.xsl\"/></xsl:stylesheet>",
         "gone.xsl"},
    };
    for (const auto& c : cases) {
        // Clears the sheet left by the previous case, so that a case without content really has no
        // file. Removing a file that is not there is no error.
        std::filesystem::remove(folder / "wml.xsl");
        if (c.content != nullptr) folder.Write("wml.xsl", c.content);
        IXML page;
        page.SetTranslator(folder.path());
        platform::Response response;
        ::testing::internal::CaptureStderr();
        page.SetExport(response);
        const std::string log = ::testing::internal::GetCapturedStderr();
        // The error page is sent in the GB code page, while the literals in this test are UTF-8,
        // so the body is converted before it is searched.
        const std::string shown = platform::FromCodePage(response.Body(), platform::kCodePageGb);
        // The content type is compared letter for letter, capitals included. The charset differs
        // from the utf-8 of a successful export.
        EXPECT_EQ(response.ContentType(), "text/htML");
        EXPECT_EQ(response.Charset(), "gb2312");
        EXPECT_NE(shown.find(c.reason_part), std::string::npos) << shown;
        // The visitor sees the reason without the server's folder, and the log gets it with the
        // folder. In the import case the name gone.xsl may still be shown, only the path in front
        // of it may not.
        EXPECT_EQ(shown.find(folder.path()), std::string::npos) << shown;
        EXPECT_NE(log.find(folder.path()), std::string::npos)
            << "the full reason goes to the log: " << log;
    }
}

// This sheet loads without trouble and stops only while it runs, through a terminating message.
// Unlike a sheet that cannot be loaded, which is answered with an error page, this reaches the
// caller as an exception.
TEST(IXML, AFailingTransformationIsAnErrorToThePageWithoutThePath) {
    TempDir folder;
    folder.Write(
        "wml.xsl",
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\"><xsl:message terminate=\"yes\">stop</xsl:message></xsl:template>"
        "</xsl:stylesheet>");
    IXML page;
    page.SetTranslator(folder.path());
    platform::Response response;
    ::testing::internal::CaptureStderr();
    // Caught by hand and not with EXPECT_THROW, because the description has to be examined: it
    // must keep the sheet's own message and drop the folder.
    try {
        page.SetExport(response);
        ADD_FAILURE() << "no error";
    } catch (const ComError& e) {
        EXPECT_NE(e.Description().find("stop"), std::string::npos) << e.Description();
        EXPECT_EQ(e.Description().find(folder.path()), std::string::npos) << e.Description();
    }
    (void)::testing::internal::GetCapturedStderr();
}

// The text mixes characters GB2312 has, one it lacks, and markup characters, so encoding and
// escaping are both exercised on the way out and back.
TEST(IXML, SaveWritesGb2312AndReadsBack) {
    TempDir dir;
    const std::string text = "栏目：中文页面 😀 & <end>";
    IXML page;
    page.SetTitle(text);
    page.Println(Variant(text));
    page.Save(dir / "index.xml");
    // A missing file reads as an empty string, which makes the checks below fail instead of
    // stopping the program.
    const std::string bytes = platform::fs::ReadFile(dir / "index.xml").value_or("");
    EXPECT_EQ(bytes.substr(0, 39), kDecl);
    EXPECT_NE(bytes.find(platform::ToCodePage("栏目：中文页面", platform::kCodePageGb)),
              std::string::npos);
    // The emoji is U+1F600, 128512 in decimal. GB2312 has no code for it, so it is written as a
    // numeric reference and no character is lost.
    EXPECT_NE(bytes.find("&#128512;"), std::string::npos) << bytes;

    platform::xml::Document loaded;
    ASSERT_TRUE(loaded.Load(dir / "index.xml")) << loaded.ParseErrorReason();
    // Comparing the whole serialized trees covers the paragraph and the break too; the title is
    // then read alone to show the text came back unescaped.
    EXPECT_EQ(loaded.Xml(), page.Core()->Xml());
    EXPECT_EQ(loaded.SelectSingleNode("/xml/head/title")->Text(), text);

    page.Save(dir / "no/such/folder/x.xml");  // ignored
    EXPECT_FALSE(platform::fs::Exists(dir / "no/such/folder/x.xml"));
}

}  // namespace
}  // namespace zv::markup
