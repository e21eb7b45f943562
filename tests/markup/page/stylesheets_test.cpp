// The site's stylesheets (site/config/*.xsl) on a page tree that uses every element.
#include <gtest/gtest.h>

#include "testing.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"

namespace zv::markup {
namespace {

using platform::Variant;

// Holds what each output must neutralize: a script tag that must stay text, a bare ampersand, and
// dollar signs that WML would take for variables.
constexpr const char* kVisitorText = "欢迎 <script>alert(1)</script> & $(MEMID) $5";

// A front page as the front site builds it: head, paragraphs, links, images, markup text and a
// form.
void BuildPage(IXML& page) {
    // The texts and addresses here are looked up literally by the tests below, so a change to one
    // needs the same change there.
    page.SetMeta("http-equiv", "cache-control", "no-cache");
    page.SetMeta("name", "description", "站点 & 描述");
    page.SetTitle("首页 <标题> & $5");
    page.SetStyle("body", "background-color:#fff;");
    // The sound element is made through the document itself and hung into the head by hand, with
    // its address as text. The stylesheets turn it into an object, a bgsound or nothing.
    auto sound = page.Core()->CreateElement("bgsound");
    sound->SetText("/images/bg.mid");
    page.Head()->AppendChild(sound);

    // The change from center to left starts a second paragraph. The first stays centred for the
    // p[1] checks, and the form ends up in the left-aligned one.
    page.SetAlign("center");
    page.Println(Variant(kVisitorText));
    page.SetAlign("left");
    page.Printf(Variant(page.CreateA("/staple.asp?StapleId=5&MEMID=x", "栏目五", Variant(""))));
    // A dollar sign appears in the link address, its text, the picture address and the alternative
    // text, so that doubling in WML is checked for attributes and text alike.
    page.Println(Variant(
        page.CreateA("/price.asp?v=$9", "价格$9", Variant(page.CreateImg("/images/$.gif", "$")))));
    // A link without text that holds a sized picture; the logo after it has no size, so both forms
    // of img are covered.
    page.Printf(Variant(page.CreateA("/content.asp?ContentId=9", "",
                                     Variant(page.CreateImg("/images/p.gif", "图", 20, 30)))));
    page.Println(Variant(page.CreateImg("/images/logo.gif", "加载中……")));
    // The tags arrive as escaped text in the tree. The input mixes a real reference, &#169;, with
    // two ampersands that start none, so output that escaped all or none of them would fail.
    page.Printf(Variant(page.CreateText(
        "<b>粗体</b><br/>第二行<a href=\"/x.asp?a=1&amp;b=2\" title=\"确定\">内链</a>"
        "R&B &#169; &")));
    // A text block with an element in it, as a filled back link leaves one.
    auto block = page.CreateText("前");
    // Here the link is a true element next to the text. A stylesheet that handled only the text of
    // the block would lose it.
    block->AppendChild(page.CreateA("/index.asp", "首页", Variant("")));
    page.Printf(Variant(block));
    page.Println(Variant(page.CreateString("b|i", Variant("Hot"))));

    // The method is given in capitals and the encoding left empty: the outputs must show post and,
    // in XHTML, no enctype attribute.
    page.SetForm("/msgbox.asp?Handle=Send&UserId=3", "POST", "", true);
    // One field of each kind follows: hidden, text, select, file and submit. The hidden value
    // carries a dollar sign because WML posts it directly from the deck, where it must be doubled.
    page.SetInput("MEMID", "hidden", "abc$1", "", "", false);
    page.SetInput("Title", "text", "默认", "标题：", "", true, 20, 10, "*M");
    page.SetInput("PageNo", "text", "", "1/3页>>跳到", "页", false, 5, 5, "*N");
    page.SetSelect("Category", "分类：", "", true);
    page.SetOption("0", "收件箱");
    page.SetOption("1", "发件箱");
    page.SetInput("Matter", "file", "", "附件：", "", true);
    // The submit button has no name, so that outputs can be checked for leaving out an empty name
    // attribute.
    page.SetInput("", "submit", "确定", "", "", true);
}

struct Output {
    std::string content_type;
    std::string body;
    platform::xml::Document doc;  // the body parsed, the XHTML namespace left out for plain paths
};

// The result goes out through a parameter because a fatal assertion needs a function returning
// void. Callers wrap the call in ASSERT_NO_FATAL_FAILURE, since the failure would otherwise end
// only this function and leave them with an unparsed document.
void Export(std::string_view doctype, std::string_view accept, Output& out) {
    IXML page;
    page.SetDoctype(doctype);
    page.SetAccept(accept);
    // The site's real stylesheets are read from the source tree, not copies made for the test.
    page.SetTranslator(zv::testing::SourceDir() + "/site/config");
    BuildPage(page);
    platform::Response response;
    page.SetExport(response);
    out.content_type = response.ContentType();
    out.body = response.Body();
    // In XPath 1.0 a name without a prefix matches only elements in no namespace, so //a would
    // find nothing in XHTML. The namespace is removed from the parsed copy only; the body keeps
    // it.
    const std::string plain =
        platform::Replace(out.body, " xmlns=\"http://www.w3.org/1999/xhtml\"", "");
    ASSERT_TRUE(out.doc.LoadXml(plain)) << out.doc.ParseErrorReason() << "\n" << out.body;
}

// The text of the first node the path selects, or "<none>".
std::string At(const platform::xml::Document& doc, std::string_view xpath) {
    // A missing node gives a marker and not an empty string, so a node with empty text can be told
    // from no node, and tests can also ask for absence.
    const auto node = doc.SelectSingleNode(xpath);
    return node ? node->Text() : "<none>";
}

// What every markup shows of the page, whatever its form.
void ExpectCommonContent(const Output& out) {
    // Searches in the body see the escaped bytes as sent, while the XPath checks see parsed
    // values. Escaping can be judged only on the body, structure only on the document.
    EXPECT_EQ(out.body.find("<script>"), std::string::npos) << "visitor text is escaped";
    EXPECT_NE(out.body.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp;"), std::string::npos)
        << out.body;
    // SetStyle ends every rule with CR LF, and a plain copy of that text into the output would
    // write each carriage return as a reference.
    EXPECT_EQ(out.body.find("&#13;"), std::string::npos)
        << "no carriage returns as references in styles";
    const auto& d = out.doc;
    EXPECT_EQ(At(d, "//a[@href='/staple.asp?StapleId=5&MEMID=x']"), "栏目五");
    EXPECT_EQ(At(d, "//a[@href='/staple.asp?StapleId=5&MEMID=x']/@title"), "确定");
    EXPECT_EQ(At(d, "//a[@href='/content.asp?ContentId=9']/img[@width='20'][@height='30']/@src"),
              "/images/p.gif");
    EXPECT_EQ(At(d, "//img[@src='/images/logo.gif']/@alt"), "加载中……");
    // The logo was made without sizes, and the stylesheet must not invent empty width or height
    // attributes for it.
    EXPECT_EQ(At(d, "//img[@src='/images/logo.gif'][not(@width) and not(@height)]/@src"),
              "/images/logo.gif");
    // Markup text becomes elements; an element inside a text block stays an element.
    EXPECT_EQ(At(d, "//b[1]"), "粗体");
    // The address was written with &amp; inside the markup text. Finding it with a single
    // ampersand after parsing shows that it was not escaped a second time.
    EXPECT_EQ(At(d, "//a[@href='/x.asp?a=1&b=2']"), "内链");
    EXPECT_EQ(At(d, "//a[@href='/index.asp']"), "首页");
    EXPECT_EQ(At(d, "//b/i"), "Hot");
    EXPECT_EQ(At(d, "//select/option[@value='1']"), "发件箱");
    EXPECT_NE(out.body.find("标题："), std::string::npos);
    EXPECT_NE(out.body.find("1/3页&gt;&gt;跳到"), std::string::npos);
    EXPECT_NE(out.body.find("分类："), std::string::npos);
    EXPECT_NE(out.body.find("第二行"), std::string::npos);
    // Markup text is passed on; only an ampersand that starts no reference is escaped.
    EXPECT_NE(out.body.find("R&amp;B &#169; &amp;"), std::string::npos) << out.body;
}

// The Accept header asks for text/html, yet the explicit doctype decides and WML comes out.
TEST(SiteStylesheets, WmlIsAWellFormedDeckWithItsOwnFormPosting) {
    Output out;
    ASSERT_NO_FATAL_FAILURE(Export("wml", "text/html", out));
    EXPECT_EQ(out.content_type, "text/vnd.wap.wml");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // body begins with this text.
    EXPECT_EQ(out.body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE wml PUBLIC "
                             "\"-//WAPFORUM//DTD WML "
                             "1.1//EN\" \"http://www.wapforum.org/DTD/wml_1.1.xml\">",
                             0),
              0u)
        << out.body;
    ExpectCommonContent(out);
    const auto& d = out.doc;
    EXPECT_EQ(d.DocumentElement()->Name(), "wml");
    // "$" would start a WML variable: every literal one is doubled.
    EXPECT_EQ(At(d, "/wml/card/@title"), "首页 <标题> & $$5");
    // Both dollar signs of the visitor's text are doubled, also the one before the parenthesis, so
    // a browser shows $(MEMID) and does not fill in the card's variable of that name.
    EXPECT_NE(out.body.find("&amp; $$(MEMID) $$5"), std::string::npos) << out.body;
    EXPECT_EQ(At(d, "//a[@href='/price.asp?v=$$9'][@title='确定']"), "价格$$9");
    EXPECT_EQ(At(d, "//img[@src='/images/$$.gif']/@alt"), "$$");
    EXPECT_EQ(At(d, "/wml/head/meta[@http-equiv='cache-control']/@forua"), "true");
    EXPECT_EQ(At(d, "/wml/card/p[1]/@align"), "center");
    // The union covers both elements at once: style rules and background sound are dropped from
    // the deck.
    EXPECT_EQ(At(d, "//style | //bgsound"), "<none>");

    // The form: fields bound to card variables, posted by the submit link.
    EXPECT_NE(d.SelectSingleNode("(//input)[2]"), nullptr);
    EXPECT_EQ(d.SelectSingleNode("(//input)[3]"), nullptr) << "no file field in WML";
    // Found by its format because the stylesheet chooses the variable name. That name is then read
    // from the field and must be the same in the postfield and the setvar.
    const auto title = d.SelectSingleNode("//input[@format='*M']");
    ASSERT_TRUE(title);
    const auto title_input = std::dynamic_pointer_cast<platform::xml::Element>(title);
    EXPECT_EQ(title_input->Attribute("value"), "默认");
    EXPECT_EQ(title_input->Attribute("maxlength"), "20");
    EXPECT_EQ(title_input->Attribute("size"), "10");
    const std::string title_var = title_input->Attribute("name").value_or("");
    const std::string select_var = At(d, "//select/@name");
    const std::string go = "//anchor/go[@href='/msgbox.asp?Handle=Send&UserId=3'][@method='post']";
    // The literal dollar sign in the hidden value is doubled, while those in the next two checks
    // stay single, as they are meant to start variable references.
    EXPECT_EQ(At(d, go + "/postfield[@name='MEMID']/@value"), "abc$$1");
    EXPECT_EQ(At(d, go + "/postfield[@name='Title']/@value"), "$(" + title_var + ")");
    EXPECT_EQ(At(d, go + "/postfield[@name='Category']/@value"), "$(" + select_var + ")");
    EXPECT_EQ(At(d, go + "/postfield[@name='Matter']"), "<none>");
    EXPECT_EQ(At(d, "//anchor"), "确定");
    // Entering the card anew resets the fields to their values.
    EXPECT_EQ(At(d, "/wml/card/onevent[@type='onenterforward']/refresh/setvar[@name='" + title_var +
                        "']/@value"),
              "默认");
    // The select's variable is reset to 0, the value of its first option.
    EXPECT_EQ(At(d, "//setvar[@name='" + select_var + "']/@value"), "0");
}

TEST(SiteStylesheets, XhtmlMobileProfileIsWellFormedWithItsDoctype) {
    Output out;
    // With no doctype the Accept header decides, and mobile XHTML is taken although WML stands
    // first in it.
    ASSERT_NO_FATAL_FAILURE(Export("", "text/vnd.wap.wml, application/vnd.wap.xhtml+xml", out));
    EXPECT_EQ(out.content_type, "application/vnd.wap.xhtml+xml");
    EXPECT_EQ(
        out.body.rfind(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html PUBLIC \"-//WAPFORUM//DTD "
            "XHTML Mobile 1.0//EN\" \"http://www.wapforum.org/DTD/xhtml-mobile10.dtd\">",
            0),
        0u)
        << out.body;
    // Checked on the body, because the parsed document has had its namespace removed.
    EXPECT_NE(out.body.find("<html xmlns=\"http://www.w3.org/1999/xhtml\">"), std::string::npos);
    ExpectCommonContent(out);
    const auto& d = out.doc;
    EXPECT_EQ(At(d, "/html/head/title"), "首页 <标题> & $5");
    // Outside WML a dollar sign has no special meaning, so it must stay single here and in the
    // title.
    EXPECT_EQ(At(d, "//a[@href='/price.asp?v=$9']"), "价格$9");
    EXPECT_EQ(At(d, "/html/head/meta[@name='description']/@content"), "站点 & 描述");
    // Of the CR LF that ended the rule only the line feed is left.
    EXPECT_EQ(At(d, "/html/head/style"), "body{background-color:#fff;}\n");
    EXPECT_EQ(At(d, "//object/@data"), "/images/bg.mid");
    EXPECT_EQ(At(d, "/html/body/p[1]/@style"), "text-align:center");
    EXPECT_NE(out.body.find("&amp; $(MEMID) $5"), std::string::npos);
    // The paragraph that holds the form is a div; the form's fields keep their names.
    const std::string form =
        "/html/body/div[@style='text-align:left']/form[@action='/msgbox.asp?Handle=Send&UserId=3']"
        "[@method='post'][not(@enctype)]/div";
    EXPECT_EQ(At(d, form + "/input[@type='hidden'][@name='MEMID']/@value"), "abc$1");
    // The format goes into a style property of the mobile profile, where WML has a format
    // attribute of its own.
    EXPECT_EQ(At(d, form + "/input[@name='Title'][@maxlength='20'][@size='10']/@style"),
              "-wap-input-format:\"*M\"");
    EXPECT_EQ(At(d, form + "/input[@name='Title']/@value"), "默认");
    EXPECT_EQ(At(d, form + "/select[@name='Category']/option[1]"), "收件箱");
    EXPECT_EQ(At(d, form + "/input[@type='file']/@name"), "Matter");
    EXPECT_EQ(At(d, form + "/input[@type='submit'][not(@name)]/@value"), "确定");
}

TEST(SiteStylesheets, HtmlIsXhtmlThatTextHtmlParsersRead) {
    Output out;
    ASSERT_NO_FATAL_FAILURE(Export("html", "", out));
    EXPECT_EQ(out.content_type, "text/html");
    // The doctype comes first, with no XML declaration before it, unlike the other two outputs.
    EXPECT_EQ(out.body.rfind("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\"", 0),
              0u)
        << out.body;
    ExpectCommonContent(out);
    const auto& d = out.doc;
    EXPECT_EQ(At(d, "/html/head/title"), "首页 <标题> & $5");
    EXPECT_EQ(At(d, "/html/head/bgsound/@src"), "/images/bg.mid");
    EXPECT_EQ(At(d, "/html/body/p[1]/@align"), "center");
    EXPECT_EQ(At(d, "//form[@method='post']/div/input[@name='PageNo'][@maxlength='5']/@size"), "5");
    // Written for text/html parsers: void elements closed with " />", no self-closed others.
    EXPECT_NE(out.body.find("<br />"), std::string::npos);
    // A text/html parser ignores the slash in a self-closed tag of these kinds and would treat all
    // that follows as its content, so they need a separate end tag even when empty.
    for (const char* tag :
         {"<p ", "<a ", "<div", "<select", "<option", "<title", "<form", "<bgsound"}) {
        // Visits every occurrence of the tag, going on one character after the last find, and
        // looks at the character just before the closing bracket.
        for (std::size_t at = out.body.find(tag); at != std::string::npos;
             at = out.body.find(tag, at + 1)) {
            const std::size_t end = out.body.find('>', at);
            EXPECT_NE(out.body[end - 1], '/')
                << "self-closed " << out.body.substr(at, end - at + 1);
        }
    }

    // Plain XHTML uses the same stylesheet, so the two bodies must match byte for byte and only
    // the content type differs.
    Output xhtml;
    ASSERT_NO_FATAL_FAILURE(Export("", "application/xhtml+xml", xhtml));
    EXPECT_EQ(xhtml.content_type, "application/xhtml+xml");
    EXPECT_EQ(xhtml.body, out.body);
}

}  // namespace
}  // namespace zv::markup
