// The content markup: the bracket tags of content bodies, their attributes, and the cutting of a
// body into pages and parts that each stay well-formed.
#include "zv/front/content_markup.hpp"

#include <algorithm>
#include <iterator>

#include "body_markup.hpp"
#include "zv/platform/regexp.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::front {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) {
    return IsAsciiLetter(c) || c == '_' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c) || c == '-' || c == '.'; }

// Elements that have no end tag in HTML or WML ("<img src=...>"): written without "/>" they
// are still complete, and the link and image rewriting closes them.
bool IsVoidElement(std::string_view name) {
    for (std::string_view e : {"img", "br", "hr", "input", "meta", "area", "base", "col", "param",
                               "embed", "source", "wbr", "setvar", "postfield", "timer"}) {
        if (platform::IEquals(name, e)) return true;
    }
    return false;
}

enum class UnitKind { kCharacter, kBracketTag, kEntity, kStartTag, kEndTag, kOtherMarkup };

// The smallest piece of a body that a cut may not divide.
struct Unit {
    UnitKind kind = UnitKind::kCharacter;
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string_view name;  // of a start or end tag
};

// The tag, comment, CDATA section or declaration that begins at pos and ends before limit.
std::optional<Unit> MarkupAt(std::string_view text, std::size_t pos, std::size_t limit) {
    const std::string_view rest = text.substr(pos, limit - pos);
    const auto enclosed = [&](std::string_view open,
                              std::string_view close) -> std::optional<Unit> {
        const std::size_t at = rest.find(close, open.size());
        if (at == std::string_view::npos) return std::nullopt;
        return Unit{UnitKind::kOtherMarkup, pos, pos + at + close.size(), {}};
    };
    if (rest.starts_with("<!--")) return enclosed("<!--", "-->");
    if (rest.starts_with("<![CDATA[")) return enclosed("<![CDATA[", "]]>");
    if (rest.size() < 2) return std::nullopt;
    const char first = rest[1];
    const bool end_tag = first == '/';
    if (!end_tag && first != '!' && first != '?' && !IsNameStart(first)) return std::nullopt;

    // To the ">" outside quoted attribute values.
    char quote = 0;
    char last = 0;
    std::size_t i = 1;
    for (; i < rest.size(); ++i) {
        const char c = rest[i];
        if (quote != 0) {
            if (c == quote) quote = 0;
            continue;
        }
        if (c == '>') break;
        if (c == '<') return std::nullopt;
        if ((c == '"' || c == '\'') && last == '=') quote = c;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') last = c;
    }
    if (i >= rest.size()) return std::nullopt;
    Unit unit{UnitKind::kOtherMarkup, pos, pos + i + 1, {}};
    if (first == '!' || first == '?') return unit;
    const std::size_t name_begin = end_tag ? 2 : 1;
    std::size_t name_end = name_begin;
    while (name_end < i && IsNameChar(rest[name_end])) ++name_end;
    if (name_end == name_begin) return std::nullopt;
    unit.name = text.substr(pos + name_begin, name_end - name_begin);
    if (end_tag) {
        unit.kind = UnitKind::kEndTag;
    } else if (rest[i - 1] != '/') {
        unit.kind = UnitKind::kStartTag;
    }
    return unit;
}

// The entity or character reference that begins at pos ("&amp;", "&#20013;", "&#x4E2D;").
std::optional<Unit> EntityAt(std::string_view text, std::size_t pos, std::size_t limit) {
    constexpr std::size_t kLongest = 32;
    std::size_t i = pos + 1;
    if (i < limit && text[i] == '#') {
        ++i;
        if (i < limit && (text[i] == 'x' || text[i] == 'X')) ++i;
    }
    const std::size_t name = i;
    while (i < limit && i - pos < kLongest && (IsAsciiLetter(text[i]) || IsDigit(text[i]))) ++i;
    if (i == name || i >= limit || text[i] != ';') return std::nullopt;
    return Unit{UnitKind::kEntity, pos, i + 1, {}};
}

// Reads a body unit by unit. Bracket tags are found over the whole text first, as the body's
// renderer finds them; markup is looked for only between them.
class Scanner {
public:
    Scanner(std::string_view text, bool markup, bool bracket_tags)
        : text_(text), markup_(markup), bracket_tags_(bracket_tags) {
        if (bracket_tags_) tag_ = FindContentTag(text_, 0);
    }

    bool Next(Unit& unit) {
        if (pos_ >= text_.size()) return false;
        if (tag_ && tag_->begin == pos_) {
            unit = Unit{UnitKind::kBracketTag, pos_, tag_->end, {}};
            pos_ = tag_->end;
            tag_ = FindContentTag(text_, pos_);
            return true;
        }
        const std::size_t limit = tag_ ? tag_->begin : text_.size();
        std::optional<Unit> found;
        if (markup_ && text_[pos_] == '<') found = MarkupAt(text_, pos_, limit);
        if (markup_ && text_[pos_] == '&') found = EntityAt(text_, pos_, limit);
        if (found) {
            unit = *found;
        } else {
            std::size_t next = pos_;
            platform::NextCodePoint(text_, next);
            unit = Unit{UnitKind::kCharacter, pos_, next, {}};
        }
        pos_ = unit.end;
        return true;
    }

private:
    std::string_view text_;
    bool markup_;
    bool bracket_tags_;
    std::size_t pos_ = 0;
    std::optional<ContentTag> tag_;
};

}  // namespace

std::optional<ContentTag> FindContentTag(std::string_view text, std::size_t pos) {
    static const platform::RegExp kTag(R"re(\[(image|ring|video|soft|img|link),([^\[\]\r\n]+)\])re",
                                       {.ignore_case = true});
    if (pos > text.size()) return std::nullopt;
    const std::vector<platform::RegExpMatch> found = kTag.Execute(text.substr(pos));
    if (found.empty()) return std::nullopt;
    const platform::RegExpMatch& m = found.front();
    const std::size_t begin = pos + m.ByteOffset();
    return ContentTag{begin, begin + m.Value().size(), m.SubMatches()[0], m.SubMatches()[1]};
}

TagAttributes ParseContentTagAttributes(std::string_view text) {
    TagAttributes pairs;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string_view piece = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
            pairs.emplace_back(std::string(piece.substr(0, eq)), std::string(piece.substr(eq + 1)));
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return pairs;
}

std::string ContentTagAttribute(const TagAttributes& pairs, std::string_view key) {
    for (const auto& [name, value] : pairs) {
        if (name == key) return value;
    }
    return {};
}

std::optional<int32_t> ParseMatterId(std::string_view text) {
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        const int digit = platform::HexDigitValue(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    return static_cast<int32_t>(value);
}

bool ShowsMatter(std::string_view body, int32_t mark) {
    std::size_t pos = 0;
    while (const std::optional<ContentTag> tag = FindContentTag(body, pos)) {
        pos = tag->end;
        // Only a name in lower case renders.
        if (tag->name != "image" && tag->name != "ring" && tag->name != "video" &&
            tag->name != "soft")
            continue;
        const TagAttributes pairs = ParseContentTagAttributes(tag->attributes);
        const std::optional<int32_t> id = ParseMatterId(ContentTagAttribute(pairs, "id"));
        if (id && *id == mark) return true;
    }
    return false;
}

void OpenElements::Feed(std::string_view markup) {
    Scanner scanner(markup, true, false);
    Unit unit;
    while (scanner.Next(unit)) {
        if (unit.kind == UnitKind::kStartTag && !IsVoidElement(unit.name)) {
            Start(std::string(unit.name), markup.substr(unit.begin, unit.end - unit.begin));
        }
        if (unit.kind == UnitKind::kEndTag) End(unit.name);
    }
}

std::string OpenElements::Reopen() const {
    std::string out;
    for (const Element& e : open_) out += e.start_tag;
    return out;
}

std::string OpenElements::Close() const {
    std::string out;
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) out += "</" + it->name + ">";
    return out;
}

void OpenElements::Start(std::string name, std::string_view start_tag) {
    open_.push_back(Element{std::move(name), std::string(start_tag)});
}

void OpenElements::End(std::string_view name) {
    // An end tag closes the innermost element of its name; one that closes nothing is left as it
    // is.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        if (it->name == name) {
            open_.erase(std::next(it).base(), open_.end());
            return;
        }
    }
}

namespace {

// Walks the pages of the body and gives their number; with out set, also the text of page
// wanted (and stops there).
int64_t WalkBodyPages(std::string_view body, int32_t length, bool markup, int64_t wanted,
                      std::string* out) {
    OpenElements open;
    int64_t number = 1;
    std::size_t page_begin = 0;
    int64_t chars = 0;
    Scanner scanner(body, markup, true);
    Unit unit;
    while (scanner.Next(unit)) {
        const std::string_view text = body.substr(unit.begin, unit.end - unit.begin);
        const auto count = static_cast<int64_t>(
            unit.kind == UnitKind::kCharacter ? 1 : platform::CodePointCount(text));
        if (chars > 0 && chars + count > length) {
            if (out && number == wanted) {
                out->append(body.substr(page_begin, unit.begin - page_begin));
                out->append(open.Close());
                return number;
            }
            ++number;
            page_begin = unit.begin;
            chars = 0;
            if (out && number == wanted) *out = open.Reopen();
        }
        chars += count;
        if (unit.kind == UnitKind::kStartTag || unit.kind == UnitKind::kEndTag) open.Feed(text);
    }
    if (out && number == wanted) {
        out->append(body.substr(page_begin));
        out->append(open.Close());
    }
    return number;
}

}  // namespace

BodyPage CutBodyPage(std::string_view body, int32_t length, bool markup, int64_t page) {
    if (length <= 0) return BodyPage{1, std::string(body)};
    // The first walk counts the pages, the second writes only the one shown.
    BodyPage out;
    out.count = WalkBodyPages(body, length, markup, 0, nullptr);
    WalkBodyPages(body, length, markup, std::clamp<int64_t>(page, 1, out.count), &out.text);
    return out;
}

}  // namespace zv::front
