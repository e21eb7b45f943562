// Markup fragments read by the HTML parser and written back well-formed through a filter.
#include <gtest/gtest.h>

#include "zv/platform/xml.hpp"

namespace zv::platform::xml {
namespace {

// Keeps everything; with the names of dropped elements and attributes, and an edit of values.
class TestFilter final : public MarkupFilter {
public:
    std::string drop_element;
    std::string drop_attribute;
    std::string events;  // what the filter was asked, in order

    bool OpenElement(std::string_view name) override {
        events += " <" + std::string(name);
        return name != drop_element;
    }
    bool KeepAttribute(std::string_view element, std::string_view name,
                       std::string& value) override {
        events += " " + std::string(element) + "@" + std::string(name);
        if (value == "edit") value = "edited";
        return name != drop_attribute;
    }
    void FilterText(std::string_view element, std::string& text) override {
        events += " " + std::string(element) + "'" + text + "'";
        if (text == "edit") text = "edited";
    }
    void CloseElement(std::string_view name) override { events += " /" + std::string(name); }
};

TEST(MarkupFragment, WrittenBackWellFormed) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"a<br>b<br/>c<hr>", "a<br/>b<br/>c<hr/>"},
        {"<IMG SRC=p.gif ALT=x>", R"(<img src="p.gif" alt="x" />)"},
        {"<p></p><a href=\"x\"></a><b>",
         "<p></p><a href=\"x\"></a><b></b>"},  // no <p/> that HTML would leave open
        {"<b>bold <i>both</b> after", "<b>bold <i>both</i></b> after"},
        {"<p title='a\"&lt;b&gt;&amp;' class=\"t\tu\">x</p>",
         R"(<p title="a&quot;&lt;b&gt;&amp;" class="t&#9;u">x</p>)"},
        {"1 < 2 && 3 > 2", "1 &lt; 2 &amp;&amp; 3 &gt; 2"},
        {"&nbsp;&copy;&#x4E2D;&#25991;", "\xC2\xA0\xC2\xA9中文"},
        {"<input checked disabled>", R"(<input checked="checked" disabled="disabled" />)"},
        {"<a href=x href=y>d</a>", "<a href=\"x\">d</a>"},
        {"<img src=\"p.gif", "<img src=\"p.gif\" />"},  // an unclosed value ends with the fragment
        // The fragment's own frame, comments, instructions and namespaces give only their content.
        {"x</body></html><b>y</b></html>z", "x<b>y</b><p>z</p>"},
        {"<html><head><title>t</title></head><body bgcolor=red>b</body></html>",
         "<title>t</title>b"},
        {"<!-- c --><?php echo 1 ?>t", "t"},
        {R"(<o:p>w</o:p><a xmlns="urn:x" xmlns:x="urn:x" x:y="1" xml:lang="zh">l</a>)",
         "<p>w</p><a xml:lang=\"zh\">l</a>"},
        // What XML cannot hold goes; bytes that are no UTF-8 become U+FFFD.
        {"a\x01"
         "b\x0B"
         "c<b t=\"&#1;\">\x1F</b>",
         "abc<b t=\"\"></b>"},
        {"\xFF<b>中</b>", "\xEF\xBF\xBD<b>中</b>"},
        {"<meta charset=\"latin1\">中文",
         "<meta charset=\"latin1\" />中文"},  // no switch of encoding
        {"", ""},
    };
    for (const Case& c : cases) {
        TestFilter keep;
        EXPECT_EQ(FilterHtmlFragment(c.in, keep), c.out) << c.in;
    }
}

TEST(MarkupFragment, TheFilterDecidesInDocumentOrder) {
    TestFilter filter;
    filter.drop_element = "script";
    filter.drop_attribute = "onclick";
    const std::string out = FilterHtmlFragment(
        R"(<p onclick="x" title="edit">edit<script>alert(1)<b>in</b></script><i>k</i></p>)",
        filter);
    EXPECT_EQ(out, "<p title=\"edited\">edited<i>k</i></p>");
    EXPECT_EQ(filter.events, " <p p@onclick p@title p'edit' <script <i i'k' /i /p");
}

}  // namespace
}  // namespace zv::platform::xml
