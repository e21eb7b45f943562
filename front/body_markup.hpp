// The content markup inside ZVFront: finding the bracket tags of a body, reading their
// attributes, and cutting a body into pages or parts that each stay well-formed markup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zv::front {

// One bracket tag of a body: "[", a tag name in any case, ",", one or more characters that are
// none of "[", "]", CR and LF, and "]".
struct ContentTag {
    std::size_t begin = 0;
    std::size_t end = 0;  // one past the "]"
    std::string name;
    std::string attributes;
};

// The next tag at or after pos.
std::optional<ContentTag> FindContentTag(std::string_view text, std::size_t pos);

using TagAttributes = std::vector<std::pair<std::string, std::string>>;
// The attribute text split at every ",", each piece at its first "="; pieces without "=" are no
// pairs.
TagAttributes ParseContentTagAttributes(std::string_view text);
// The value of the first pair whose key is exactly the key; "" when there is none.
std::string ContentTagAttribute(const TagAttributes& pairs, std::string_view key);
// A media tag's "id": hexadecimal digits in any case taken as a signed 32-bit value; anything
// else (no digits, another character, more than eight digits) is no item.
std::optional<int32_t> ParseMatterId(std::string_view text);

// The elements that markup leaves open, kept while the markup is read piece by piece, so that a
// piece can be closed at its end and the next one can open them again.
class OpenElements {
public:
    // Reads the tags of a piece of markup.
    void Feed(std::string_view markup);
    // The start tags of the open elements, outermost first.
    std::string Reopen() const;
    // The end tags of the open elements, innermost first.
    std::string Close() const;

private:
    struct Element {
        std::string name;
        std::string start_tag;
    };
    void Start(std::string name, std::string_view start_tag);
    void End(std::string_view name);
    std::vector<Element> open_;
};

struct BodyPage {
    int64_t count = 1;  // pages of the body
    std::string text;   // of the page asked for
};
// The body cut into pages of at most length characters each (markup and tags counted), and the
// text of one of them (the last when page lies beyond it, the first below 1). A cut falls only
// between characters, never inside a bracket tag, and in markup outside every tag, comment and
// entity; a page of markup closes what it leaves open and the next page opens it again. A tag
// longer than a page makes a page of its own. The whole body is one page when length is 0 or less.
BodyPage CutBodyPage(std::string_view body, int32_t length, bool markup, int64_t page);

}  // namespace zv::front
