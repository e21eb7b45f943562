// XML documents, node handles, code pages of saved files, and stylesheets with their cache.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "testing.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/xml.hpp"

namespace zv::platform::xml {
namespace {

using zv::testing::TempDir;

// Exercises XML documents, the node handles they give out, and compiled stylesheets, mostly by
// comparing the text written out. Document tests build or parse a tree, change it through handles
// and read it back; once a load replaces the tree, its old handles throw. Stylesheet tests share a
// temporary folder and one parsed source: they write a sheet into the folder, compile it or take
// it from the cache, and run it into a Response. Misused nodes and failed transformations throw
// ComError, while failed loads and compilations return a result with a reason.
std::string Read(const std::string& path) { return fs::ReadFile(path).value_or("<missing>"); }

TEST(XmlDocument, BuildsAndWritesAsTheOldDomDid) {
    Document doc;
    // The first argument names the root element that Reset creates, the second the encoding
    // written in the declaration.
    doc.Reset("xml", "gb2312");
    auto root = doc.DocumentElement();
    auto e = doc.CreateElement("e");
    e->SetAttribute("z", "1");
    e->SetAttribute("a", "<&\"'>");
    e->SetAttribute("z", "2");  // replaced where it stands
    root->AppendChild(e);
    root->AppendChild(doc.CreateTextNode("x < y & z > w"));
    root->AppendChild(doc.CreateTextNode(""));
    root->AppendChild(doc.CreateTextNode("中文"));
    root->AppendChild(doc.CreateElement("empty"));
    // In an attribute the double quote is escaped and the single quote is not. The result is
    // Unicode text even though the declaration names gb2312.
    EXPECT_EQ(
        doc.Xml(),
        "<?xml version=\"1.0\" encoding=\"gb2312\"?><xml><e z=\"2\" a=\"&lt;&amp;&quot;'&gt;\"/>"
        "x &lt; y &amp; z &gt; w中文<empty/></xml>");
    // Adjacent text nodes stay apart, and every handle stays usable.
    EXPECT_EQ(root->ChildNodes().size(), 5u);
    // The empty text node writes nothing but still counts as a child, at index 2, which puts 中文 at
    // 3.
    EXPECT_EQ(root->ChildNodes()[3]->Text(), "中文");
    EXPECT_EQ(e->Xml(), "<e z=\"2\" a=\"&lt;&amp;&quot;'&gt;\"/>");
    EXPECT_EQ(e->Attributes().front().first, "z");
}

TEST(XmlDocument, NodeOperations) {
    Document doc;
    // An empty encoding leaves only the version in the declaration.
    doc.Reset("r", "");
    auto root = doc.DocumentElement();
    auto a = doc.CreateElement("a");
    auto b = doc.CreateElement("b");
    root->AppendChild(a);
    root->AppendChild(b);
    b->AppendChild(a);  // moved, not copied
    EXPECT_EQ(doc.Xml(), "<?xml version=\"1.0\"?><r><b><a/></b></r>");
    EXPECT_TRUE(a->Parent()->IsSameNode(*b));
    // By now a is inside b, so putting b into a would close a cycle.
    EXPECT_THROW(a->AppendChild(b), ComError);  // an ancestor
    EXPECT_THROW(a->SetAttribute("not a name", "x"), ComError);
    EXPECT_THROW(doc.CreateElement("1x"), ComError);

    a->SetText("one");
    a->SetText("two");
    EXPECT_EQ(a->Text(), "two");
    // Empty text leaves the element written as an empty tag.
    a->SetText("");
    EXPECT_EQ(a->Xml(), "<a/>");
    a->SetAttribute("k", "v");
    EXPECT_EQ(a->Attribute("k"), "v");
    // A missing attribute gives nullopt, which keeps it apart from one with an empty value.
    EXPECT_EQ(a->Attribute("none"), std::nullopt);
    a->RemoveAttribute("k");
    EXPECT_EQ(a->Attribute("k"), std::nullopt);
    EXPECT_TRUE(b->ChildElement("a")->IsSameNode(*a));
    EXPECT_EQ(b->ChildElement("x"), nullptr);
    b->RemoveChild(a);
    // The removed node keeps a working handle but has no parent, which is why removing it a second
    // time throws.
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(doc.Xml(), "<?xml version=\"1.0\"?><r><b/></r>");
    EXPECT_THROW(b->RemoveChild(a), ComError);

    Document other;
    other.Reset("o", "");
    // A node belongs to the document that made it and cannot be appended to another one's tree.
    EXPECT_THROW(other.DocumentElement()->AppendChild(b), ComError);
}

TEST(XmlDocument, AttributesOfEveryKindOfName) {
    struct Case {
        const char* source;
        std::string name;
        std::string value;
        const char* xml;
    };
    // A new attribute goes to the end and an existing one keeps its place. The prefix is part of
    // the identity, so setting k beside p:k adds a second attribute. A value ends at its first
    // NUL, and a prefix that no namespace declares is written as it stands.
    const Case cases[] = {
        {R"(<r a="1"/>)", "b", "2", R"(<r a="1" b="2"/>)"},
        {R"(<r a="1" b="2"/>)", "a", "3", R"(<r a="3" b="2"/>)"},
        {"<r/>", "e", "", R"(<r e=""/>)"},
        {"<r/>", "_x.y-1", "v", R"(<r _x.y-1="v"/>)"},
        // Without a declared encoding libxml2 writes what is not ASCII in a value as references.
        {"<r/>", "名", "中文", R"(<r 名="&#x4E2D;&#x6587;"/>)"},
        {"<r/>", "v", std::string("a\0b", 3), R"(<r v="a"/>)"},
        {R"(<r xmlns:p="urn:p" p:k="0"/>)", "p:k", "1", R"(<r xmlns:p="urn:p" p:k="1"/>)"},
        {R"(<r xmlns:p="urn:p" p:k="0"/>)", "k", "1", R"(<r xmlns:p="urn:p" p:k="0" k="1"/>)"},
        {"<r/>", "q:k", "1", R"(<r q:k="1"/>)"},
    };
    for (const Case& c : cases) {
        Document doc;
        ASSERT_TRUE(doc.LoadXml(c.source)) << c.source;
        doc.DocumentElement()->SetAttribute(c.name, c.value);
        EXPECT_EQ(doc.DocumentElement()->Xml(), c.xml) << c.source << " " << c.name;
    }
    // The last name is built with its length, so that it really holds a NUL followed by a letter.
    for (const std::string& name :
         std::vector<std::string>{"", "1a", "a b", "-a", std::string("\0a", 2)}) {
        Document doc;
        doc.Reset("r", "");
        EXPECT_THROW(doc.DocumentElement()->SetAttribute(name, "v"), ComError) << name;
    }
    // A document type that makes an attribute an ID makes the value set one too.
    Document typed;
    ASSERT_TRUE(typed.LoadXml("<!DOCTYPE r [<!ATTLIST e key ID #IMPLIED>]><r><e/></r>"));
    typed.DocumentElement()->ChildElement("e")->SetAttribute("key", "k1");
    // An assertion, because the next line dereferences the result. id() finds an element only
    // through an attribute known as an ID, so the value must have been registered when it was set.
    ASSERT_NE(typed.SelectSingleNode("id('k1')"), nullptr);
    EXPECT_EQ(typed.SelectSingleNode("id('k1')")->Name(), "e");
}

TEST(XmlDocument, NodesOutOfTheTreeLiveAsLongAsTheirDocument) {
    Document doc;
    doc.Reset("r", "");
    auto root = doc.DocumentElement();
    auto holder = doc.CreateElement("holder");  // never in the tree, with children below it
    std::vector<std::shared_ptr<Node>> removed;
    // The order of steps matters: a multiple of 21 is first removed from the root and then put
    // into the holder, so it is both in the removed list and below the holder.
    for (int i = 0; i < 3000; ++i) {
        auto e = doc.CreateElement("e");
        e->AppendChild(doc.CreateTextNode(std::to_string(i)));
        root->AppendChild(e);
        if (i % 3 == 0) removed.push_back(root->RemoveChild(e));
        if (i % 7 == 0) holder->AppendChild(e);
        if (i % 11 == 0) e->SetText("t");  // the old text node leaves its parent
        if (i % 13 == 0) {
            e->SetAttribute("a", "1");
            e->RemoveAttribute("a");
        }
    }
    // removed[j] holds element 3j, so every second entry is a multiple of 6: 500 elements go back
    // to the root, and the 72 multiples of 42 among them leave the holder.
    for (std::size_t i = 0; i < removed.size(); i += 2) root->AppendChild(removed[i]);
    // 3000 less 1000 removed, less the 286 multiples of 7 that are not multiples of 3, plus the
    // 500 put back.
    EXPECT_EQ(root->ChildNodes().size(), 2214u);
    // 429 multiples of 7 went in and 72 were taken back out.
    EXPECT_EQ(holder->ChildNodes().size(), 357u);
    // Element 0 was the first one in, but it went back to the root, so 7 now leads.
    EXPECT_EQ(holder->ChildNodes().front()->Xml(), "<e>7</e>");
    EXPECT_EQ(removed[1]->Xml(), "<e>3</e>");
    EXPECT_EQ(removed[11]->Xml(), "<e>t</e>");          // 33, in no parent
    EXPECT_EQ(removed[7]->Parent()->Name(), "holder");  // 21
    // Attaching the holder brings its whole subtree along.
    root->AppendChild(holder);
    EXPECT_EQ(doc.DocumentElement()->ChildElement("holder")->ChildNodes().size(), 357u);
}

TEST(XmlDocument, SelectsSingleNodes) {
    Document doc;
    ASSERT_TRUE(doc.LoadXml("<r><s n=\"1\">x</s><s n=\"2\">y</s></r>"));
    // The path starts at the document, not at the root element, so it has to name r.
    EXPECT_EQ(doc.SelectSingleNode("r/s[@n='2']")->Text(), "y");
    EXPECT_EQ(doc.SelectSingleNode("//s")->Text(), "x");
    EXPECT_EQ(doc.SelectSingleNode("//s/@n")->Type(), NodeType::kAttribute);
    EXPECT_EQ(doc.SelectSingleNode("//t"), nullptr);
    auto s = doc.SelectSingleNode("//s[2]");
    // A search from a node is relative to that node: the second s finds the first as its sibling.
    EXPECT_EQ(s->SelectSingleNode("preceding-sibling::s")->Text(), "x");
    // A malformed expression throws, whereas one that finds nothing gives null.
    EXPECT_THROW(doc.SelectSingleNode("//s["), ComError);
}

TEST(XmlDocument, HandlesOfAReplacedTreeRefuseUse) {
    Document doc;
    ASSERT_TRUE(doc.LoadXml("<a><b/></a>"));
    auto b = doc.DocumentElement()->ChildElement("b");
    // Never attached to the tree, yet it falls with it: a handle is bound to the tree its document
    // held when it was made.
    auto orphan = doc.CreateElement("c");
    ASSERT_TRUE(doc.LoadXml("<a/>"));
    EXPECT_FALSE(b->Valid());
    EXPECT_THROW(b->Text(), ComError);
    EXPECT_THROW(orphan->SetAttribute("x", "y"), ComError);
    EXPECT_TRUE(doc.DocumentElement()->Valid());
}

TEST(XmlDocument, ParseErrorsAreReportedNotPrinted) {
    Document doc;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(doc.LoadXml("<a><b></a>"));
    // libxml2 prints errors to standard error by default, so an empty capture shows that they were
    // taken over.
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    EXPECT_NE(doc.ParseErrorCode(), 0);
    EXPECT_NE(doc.ParseErrorReason(), "");
    // A failed load leaves the document empty, not with part of a tree.
    EXPECT_FALSE(doc.HasRoot());
    EXPECT_EQ(doc.Xml(), "");
    // The next successful load clears the earlier error.
    ASSERT_TRUE(doc.LoadXml("<a/>"));
    EXPECT_EQ(doc.ParseErrorCode(), 0);
    EXPECT_EQ(doc.ParseErrorReason(), "");

    EXPECT_FALSE(doc.Load("/nonexistent/file.xml"));
    EXPECT_EQ(doc.ParseErrorReason(), "系统找不到指定的文件。");
}

// Characters outside the code page of the declaration: U+1F600 is in no Chinese code page.
constexpr const char* kChinese = "中文测试，镕 and 😀";

TEST(XmlDocument, SavesInTheDeclaredEncodingAndReadsItBack) {
    TempDir dir;
    Document doc;
    // The same text goes into an attribute and an element, since both have to survive the
    // conversion.
    ASSERT_TRUE(doc.LoadXml(std::string("<?xml version=\"1.0\" encoding=\"gb2312\"?><r a=\"") +
                            kChinese + "\">" + kChinese + "</r>"));
    // The text form is Unicode while the declaration still names gb2312.
    EXPECT_EQ(doc.Xml().substr(0, 39), "<?xml version=\"1.0\" encoding=\"gb2312\"?>");
    EXPECT_NE(doc.Xml().find(kChinese), std::string::npos);

    const std::string path = dir / "page.xml";
    ASSERT_TRUE(doc.Save(path));
    const std::string bytes = Read(path);
    // The declaration is plain ASCII, 39 characters long, so it looks the same in the file as in
    // the text form.
    EXPECT_EQ(bytes.substr(0, 39), "<?xml version=\"1.0\" encoding=\"gb2312\"?>");
    EXPECT_NE(bytes.find("\xD6\xD0\xCE\xC4"), std::string::npos) << "中文 in code page 936";
    EXPECT_EQ(bytes.find("中文"), std::string::npos) << "no UTF-8 in the file";
    // U+1F600 is 128512 in decimal. A character the code page lacks is saved as a reference
    // instead of being lost.
    EXPECT_NE(bytes.find("&#128512;"), std::string::npos) << bytes;

    Document again;
    ASSERT_TRUE(again.Load(path)) << again.ParseErrorReason();
    EXPECT_EQ(again.DocumentElement()->Text(), kChinese);
    EXPECT_EQ(again.DocumentElement()->Attribute("a"), kChinese);
    // Reading back restores the reference to the character itself, so both documents give the same
    // text.
    EXPECT_EQ(again.Xml(), doc.Xml());
}

TEST(XmlDocument, WithoutDeclarationSavesUtf8WithoutOne) {
    TempDir dir;
    Document doc;
    ASSERT_TRUE(doc.LoadXml("<r>中</r>"));
    EXPECT_EQ(doc.Xml(), "<r>中</r>");
    ASSERT_TRUE(doc.Save(dir / "r.xml"));
    EXPECT_EQ(Read(dir / "r.xml"), "<r>中</r>");
    // Save reports failure through its result and does not create the missing folder.
    EXPECT_FALSE(doc.Save(dir / "missing/r.xml"));
}

TEST(XmlDocument, SettingsAccessorsChangeTextInPlace) {
    Document doc;
    doc.Reset("Zavio", "utf-8");
    doc.SetChildText("SiteName", "a");
    // A handle to the text node itself, not to its element: it shows below that the second
    // SetChildText changes this node and does not put a new one in its place.
    auto text = doc.DocumentElement()->ChildElement("SiteName")->ChildNodes().front();
    doc.SetChildText("SiteName", "b&c");
    EXPECT_EQ(text->Text(), "b&c");
    EXPECT_EQ(doc.ChildText("SiteName"), "b&c");
    doc.SetChildText("SiteName", "");
    EXPECT_EQ(doc.Xml(), "<?xml version=\"1.0\" encoding=\"utf-8\"?><Zavio><SiteName/></Zavio>");
    EXPECT_EQ(doc.ChildText("Other"), std::nullopt);
}

// Settings texts are remembered per thread: each way of changing the tree, on this thread or
// another, and a second document, must be read back as it now stands.
TEST(XmlDocument, SettingsReadsFollowEveryChangeOfTheTree) {
    Document doc;
    ASSERT_TRUE(doc.LoadXml("<Zavio><A>1</A><B>x</B></Zavio>"));
    // It has an element of the same name, so a text remembered by name alone would leak from one
    // document into the other.
    Document other;
    ASSERT_TRUE(other.LoadXml("<Zavio><A>other</A></Zavio>"));
    EXPECT_EQ(doc.ChildText("A"), "1");
    // Asked before the element exists, so that a remembered absence would show up once it is added
    // below.
    EXPECT_EQ(doc.ChildText("Missing"), std::nullopt);

    doc.SetChildText("A", "2");
    EXPECT_EQ(doc.ChildText("A"), "2");
    EXPECT_EQ(other.ChildText("A"), "other");
    EXPECT_EQ(doc.ChildText("A"), "2");

    // Changes the text through a node handle, without going through SetChildText.
    doc.SelectSingleNode("/Zavio/A")->SetText("3");
    EXPECT_EQ(doc.ChildText("A"), "3");
    doc.DocumentElement()->AppendChild(doc.CreateElement("Missing"))->SetText("now");
    EXPECT_EQ(doc.ChildText("Missing"), "now");
    doc.DocumentElement()->RemoveChild(doc.SelectSingleNode("/Zavio/B"));
    EXPECT_EQ(doc.ChildText("B"), std::nullopt);

    // The join completes the write before this thread reads again, and what this thread remembers
    // is by then out of date.
    std::thread([&] { doc.SetChildText("A", "from another thread"); }).join();
    EXPECT_EQ(doc.ChildText("A"), "from another thread");

    // Replaces the whole tree, as Reset does below; texts remembered from the old one must not be
    // returned.
    ASSERT_TRUE(doc.LoadXml("<Zavio><A>reloaded</A></Zavio>"));
    EXPECT_EQ(doc.ChildText("A"), "reloaded");
    doc.Reset("Zavio", "utf-8");
    EXPECT_EQ(doc.ChildText("A"), std::nullopt);
}

// A stylesheet test folder with a tree to transform.
class XsltTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(source_.LoadXml("<r><v>中文 &amp; text</v></r>")); }

    // Each run gets a fresh Response, so bodies never add up. A ComError from the transformation
    // passes through to the caller.
    std::string Run(const Stylesheet& style) {
        Response response;
        style.TransformInto(source_, response);
        return response.Body();
    }
    // The default output method is text, so expected results need no declaration and no escaping.
    // The body is inserted as is and must be well-formed markup.
    static std::string Sheet(std::string_view body,
                             std::string_view output = "<xsl:output method=\"text\"/>",
                             std::string_view version = "1.0") {
        return "<xsl:stylesheet version=\"" + std::string(version) +
               R"(" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">)" + std::string(output) +
               std::string(body) + "</xsl:stylesheet>";
    }

    TempDir dir_;
    Document source_;
};

TEST_F(XsltTest, TransformsIntoTheResponseInUtf8) {
    dir_.Write(
        "t.xsl",
        Sheet(R"(<xsl:template match="/"><o><xsl:value-of select="r/v"/></o></xsl:template>)",
              R"(<xsl:output method="xml" encoding="gb2312"/>)"));
    const auto compiled = Stylesheet::Compile(dir_ / "t.xsl");
    ASSERT_TRUE(compiled.stylesheet) << compiled.reason;
    // The sheet asks for gb2312, but the result is written and declared as UTF-8.
    EXPECT_EQ(Run(*compiled.stylesheet),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<o>中文 &amp; text</o>\n");
}

TEST_F(XsltTest, FailuresGiveReasons) {
    EXPECT_EQ(Stylesheet::Compile(dir_ / "none.xsl").reason, "系统找不到指定的文件。");
    dir_.Write("broken.xsl", "<xsl:stylesheet");
    ::testing::internal::CaptureStderr();
    // This sheet is not well-formed XML, while the next one is well-formed but no valid
    // stylesheet. Both must fail at compilation, and the capture covers both.
    const auto broken = Stylesheet::Compile(dir_ / "broken.xsl");
    dir_.Write(
        "invalid.xsl",
        Sheet(R"(<xsl:bogus/><xsl:template match="/"><xsl:value-of select="(("/></xsl:template>)"));
    const auto invalid = Stylesheet::Compile(dir_ / "invalid.xsl");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(broken.stylesheet);
    EXPECT_NE(broken.reason, "");
    EXPECT_FALSE(invalid.stylesheet);
    EXPECT_NE(invalid.reason.find("bogus"), std::string::npos) << invalid.reason;

    dir_.Write("stop.xsl",
               Sheet("<xsl:template match=\"/\"><xsl:message terminate=\"yes\">halt</xsl:message>"
                     "</xsl:template>"));
    // A terminating message is legal, so the sheet compiles and fails only when run; its text must
    // reach the error's description.
    const auto stop = Stylesheet::Compile(dir_ / "stop.xsl");
    ASSERT_TRUE(stop.stylesheet);
    try {
        Run(*stop.stylesheet);
        FAIL() << "no error";
    } catch (const ComError& e) {
        EXPECT_NE(e.Description().find("halt"), std::string::npos) << e.Description();
    }
}

TEST_F(XsltTest, TransformationMayNotWriteFilesOrUseTheNetwork) {
    const std::string target = dir_ / "written.txt";
    // xsl:document belongs to the 1.1 version of the language.
    dir_.Write("write.xsl", Sheet(R"(<xsl:template match="/"><xsl:document href=")" + target +
                                      R"(" method="text">x</xsl:document></xsl:template>)",
                                  "<xsl:output method=\"text\"/>", "1.1"));
    const auto write = Stylesheet::Compile(dir_ / "write.xsl");
    ASSERT_TRUE(write.stylesheet) << write.reason;
    // The sheet compiles, so the refusal comes when it runs. The check after it makes sure that no
    // file was left behind despite the error.
    EXPECT_THROW(Run(*write.stylesheet), ComError);
    EXPECT_FALSE(fs::Exists(target));

    dir_.Write("net.xsl", Sheet("<xsl:template match=\"/\"><xsl:copy-of "
                                "select=\"document('http://127.0.0.1:9/x.xml')\"/>"
                                "</xsl:template>"));
    const auto net = Stylesheet::Compile(dir_ / "net.xsl");
    ASSERT_TRUE(net.stylesheet) << net.reason;
    try {
        Run(*net.stylesheet);
        FAIL() << "network read allowed";
    } catch (const ComError& e) {
        // Asking for "denied" tells a refusal apart from a connection that merely failed.
        EXPECT_NE(e.Description().find("denied"), std::string::npos) << e.Description();
    }

    dir_.Write("doc.xml", "<d>local</d>");
    dir_.Write("local.xsl",
               Sheet("<xsl:template match=\"/\"><xsl:value-of select=\"document('doc.xml')/d\"/>"
                     "</xsl:template>"));
    // Reading local files stays allowed. The relative name is resolved against the stylesheet's
    // folder, where doc.xml lies.
    const auto local = Stylesheet::Compile(dir_ / "local.xsl");
    ASSERT_TRUE(local.stylesheet) << local.reason;
    EXPECT_EQ(Run(*local.stylesheet), "local");
}

TEST_F(XsltTest, CacheKeepsTheCompiledStylesheetUntilTheFileChanges) {
    const std::string path = dir_ / "c.xsl";
    dir_.Write("c.xsl", Sheet("<xsl:template match=\"/\">one</xsl:template>"));
    const auto first = Stylesheet::Cached(path);
    ASSERT_TRUE(first.stylesheet);
    // Comparing the pointers shows that the second call compiled nothing anew.
    EXPECT_EQ(Stylesheet::Cached(path).stylesheet, first.stylesheet);
    EXPECT_EQ(Run(*first.stylesheet), "one");

    // Written in place with another size.
    dir_.Write("c.xsl", Sheet("<xsl:template match=\"/\">three</xsl:template>"));
    const auto second = Stylesheet::Cached(path);
    EXPECT_NE(second.stylesheet, first.stylesheet);
    EXPECT_EQ(Run(*second.stylesheet), "three");

    // Replaced by another file of the same size.
    dir_.Write("new.xsl", Sheet("<xsl:template match=\"/\">eerht</xsl:template>"));
    // Both texts have five letters, so the size gives no hint; the renamed file is a different one
    // under the old path.
    std::filesystem::rename(dir_ / "new.xsl", path);
    EXPECT_EQ(Run(*Stylesheet::Cached(path).stylesheet), "eerht");

    // Once it has stood still, written in place to the same size and time.
    ASSERT_TRUE(fs::SetModifiedTime(path, 1000000000));
    const auto settled = Stylesheet::Cached(path);
    EXPECT_EQ(Stylesheet::Cached(path).stylesheet, settled.stylesheet);
    dir_.Write("c.xsl", Sheet("<xsl:template match=\"/\">three</xsl:template>"));
    // Size and modification time now equal those of the settled file, so these two alone cannot
    // reveal the new content.
    ASSERT_TRUE(fs::SetModifiedTime(path, 1000000000));
    EXPECT_EQ(Run(*Stylesheet::Cached(path).stylesheet), "three");

    std::filesystem::remove(path);
    // A sheet compiled earlier must not be served once its file is gone.
    EXPECT_FALSE(Stylesheet::Cached(path).stylesheet);
    EXPECT_EQ(Stylesheet::Cached(path).reason, "系统找不到指定的文件。");
}

TEST_F(XsltTest, OneCompiledStylesheetServesManyThreads) {
    dir_.Write(
        "m.xsl",
        Sheet("<xsl:template match=\"/\"><xsl:for-each select=\"//n\"><xsl:value-of select=\".\"/>"
              "</xsl:for-each></xsl:template>"));
    const auto style = Stylesheet::Cached(dir_ / "m.xsl").stylesheet;
    ASSERT_TRUE(style);
    std::vector<std::thread> threads;
    threads.reserve(8);
    // One counter per thread, so they need no lock and a failure names its thread.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Document and response belong to the round; only the compiled stylesheet is shared.
            for (int i = 0; i < 50; ++i) {
                Document doc;
                // Unique to thread and round, such as "3-7", so output mixed up between threads
                // cannot pass.
                const std::string expected = std::to_string(t) + "-" + std::to_string(i);
                if (!doc.LoadXml("<r><n>" + expected + "</n></r>")) ++failures[t];
                Response response;
                style->TransformInto(doc, response);
                if (response.Body() != expected) ++failures[t];
                // The file never changes here, so the cache must keep handing out the same
                // stylesheet under concurrent calls.
                if (Stylesheet::Cached(dir_ / "m.xsl").stylesheet != style) ++failures[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace zv::platform::xml
