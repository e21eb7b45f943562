// Documents are written out as libxml2's own writer writes the same tree: the pages served
// and the settings saved depend on those bytes. Each case parses one text the way
// Document::LoadXml does, writes the tree with libxml2, and compares.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <memory>
#include <random>
#include <string>

#include "zv/platform/xml.hpp"

namespace zv::platform::xml {
namespace {

struct FreeDoc {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct FreeBuffer {
    void operator()(xmlBuffer* b) const { xmlBufferFree(b); }
};

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// libxml2's writing of every top-level node of the document parsed from `text`.
std::string WrittenByLibxml2(const std::string& text, const char* declared_encoding) {
    std::unique_ptr<xmlDoc, FreeDoc> doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                      XML_PARSE_NONET | XML_PARSE_NODICT | XML_PARSE_IGNORE_ENC |
                          XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!doc) return "<not parsed>";
    if (doc->encoding != nullptr) xmlFree(const_cast<xmlChar*>(doc->encoding));
    doc->encoding = declared_encoding != nullptr ? xmlStrdup(X(declared_encoding)) : nullptr;
    std::string out;
    for (xmlNode* node = doc->children; node != nullptr; node = node->next) {
        std::unique_ptr<xmlBuffer, FreeBuffer> buf(xmlBufferCreate());
        xmlSaveCtxt* save = xmlSaveToBuffer(buf.get(), "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
        xmlSaveTree(save, node);
        xmlSaveClose(save);
        out.append(reinterpret_cast<const char*>(xmlBufferContent(buf.get())),
                   static_cast<std::size_t>(xmlBufferLength(buf.get())));
    }
    return out;
}

// Our writing of the same text, without the declaration that Document writes itself.
std::string WrittenByDocument(const std::string& text) {
    Document doc;
    if (!doc.LoadXml(text)) return "<not loaded: " + doc.ParseErrorReason() + ">";
    std::string out = doc.Xml();
    if (out.rfind("<?xml", 0) == 0) out.erase(0, out.find("?>") + 2);
    return out;
}

void ExpectSameAsLibxml2(const std::string& text) {
    const bool declared = text.rfind("<?xml", 0) == 0;
    EXPECT_EQ(WrittenByDocument(text), WrittenByLibxml2(text, declared ? "UTF-8" : nullptr))
        << "for: " << text;
}

TEST(XmlWrite, EveryKindOfNodeAsLibxml2WritesIt) {
    const char* const cases[] = {
        "<r/>",
        "<r a=\"\" b='x'><e></e><f/></r>",
        // Markup characters, references for white space, and a carriage return in both places.
        "<r a=\"&lt;&amp;&gt;&quot;'&#9;&#10;&#13; z\">&lt;&amp;&gt;\"'&#13;\n\tx</r>",
        // Without a declared encoding an attribute's other characters are written as references;
        // text stays UTF-8.
        "<r t=\"中文 é 😀 \xEF\xBF\xBD\">中文 é 😀</r>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r t=\"中文 é 😀\">中文</r>",
        "<?xml version=\"1.0\" encoding=\"gb2312\"?><r t=\"中文\"/>",
        // A section holding "]]>" is split in two; an empty one is kept.
        "<r><![CDATA[a]]]]><![CDATA[>b<&]]><![CDATA[]]><![CDATA[]]]]><![CDATA[>]]></r>",
        "<r><!--a comment - with <markup>--><?pi?><?pi  data ?><!----></r>",
        "<!--before--><?top level?><r/><!--after-->",
        // Entity references are written as references, in text and in attributes.
        R"(<!DOCTYPE r [<!ENTITY e "x">]><r a="1&e;2">&e;&amp;&e;</r>)",
        // Namespaces: a default one, prefixed ones on elements and attributes, and an href
        // that holds a quote.
        R"(<r xmlns="urn:d" xmlns:p="urn:p" p:a="1" xml:lang="zh"><p:e p:b="2"/><e xmlns=""/></r>)",
        R"(<r xmlns:s="urn:'s'"/>)",
        // Mixed content and deep nesting.
        "<a><b>1<c>2<d>3</d>4</c>5</b><e><f><g><h/></g></f></e>6</a>",
        // An XHTML document type does not make libxml2 write the nodes as XHTML.
        R"(<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML Basic 1.1//EN" "xhtml-basic11.dtd"><html xmlns="http://www.w3.org/1999/xhtml"><head><meta content="a"/></head><br/></html>)",
    };
    for (const char* text : cases) ExpectSameAsLibxml2(text);
}

// A tree built through the element API, as pages build theirs: the attribute written with
// references because the document names no encoding.
TEST(XmlWrite, BuiltTreeAsLibxml2WritesIt) {
    Document doc;
    ASSERT_TRUE(doc.LoadXml("<html/>"));
    auto root = doc.DocumentElement();
    auto a = doc.CreateElement("a");
    a->SetAttribute("href", "/index.asp?Id=1&Title=中文\"x\"");
    a->AppendChild(doc.CreateTextNode("首页 <1> & \r"));
    root->AppendChild(a);
    root->AppendChild(doc.CreateElement("br"));
    EXPECT_EQ(WrittenByDocument(doc.Xml()), doc.Xml());
    EXPECT_EQ(doc.Xml(),
              "<html><a href=\"/index.asp?Id=1&amp;Title=&#x4E2D;&#x6587;&quot;x&quot;\">"
              "首页 &lt;1&gt; &amp; &#13;</a><br/></html>");
    EXPECT_EQ(a->Xml(), WrittenByLibxml2(a->Xml(), nullptr));
}

// Random documents over the characters that the writer treats apart.
TEST(XmlWrite, RandomDocumentsAsLibxml2WritesThem) {
    std::mt19937 random(20261227);
    const char* const pieces[] = {"a",    " ",     "&lt;",   "&gt;",   "&amp;", "&quot;", "'",
                                  "&#9;", "&#10;", "&#13;",  "\n",     "\t",    "中",     "é",
                                  "😀",    "]]",    "]]&gt;", "&#x7F;", "\x7F",  "-",      "?"};
    const auto text = [&](int max) {
        std::string s;
        for (int n = static_cast<int>(random() % static_cast<unsigned>(max)); n > 0; --n) {
            s += pieces[random() % std::size(pieces)];
        }
        return s;
    };
    const auto element = [&](auto&& self, int depth) -> std::string {
        const std::string name = std::string(1, static_cast<char>('a' + random() % 3));
        std::string s = "<" + name;
        for (int n = static_cast<int>(random() % 3); n > 0; --n) {
            s += " " + std::string(1, static_cast<char>('p' + n)) + "=\"" + text(6) + "\"";
        }
        if (random() % 4 == 0) return s + "/>";
        s += ">";
        for (int n = static_cast<int>(random() % 4); n > 0; --n) {
            switch (random() % 5) {
                case 0:
                    if (depth < 6) s += self(self, depth + 1);
                    break;
                case 1: {
                    std::string data;
                    for (int k = static_cast<int>(random() % 4); k > 0; --k) {
                        data += random() % 2 == 0 ? "]]" : "x>";
                    }
                    s += "<![CDATA[" + data + "]]>";
                    break;
                }
                case 2:
                    s += "<!--c" + std::string(random() % 2 == 0 ? " x" : "") + "-->";
                    break;
                default:
                    s += text(8);
                    break;
            }
        }
        return s + "</" + name + ">";
    };
    for (int i = 0; i < 300; ++i) {
        const std::string doc = element(element, 0);
        ExpectSameAsLibxml2(doc);
        ExpectSameAsLibxml2(R"(<?xml version="1.0" encoding="UTF-8"?>)" + doc);
    }
}

}  // namespace
}  // namespace zv::platform::xml
