// Regular expressions as the old scripting engine offered them (Pattern, IgnoreCase, Global,
// Multiline, Test, Execute, Replace), over PCRE2 in UTF-8 mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zv/platform/export.hpp"

namespace zv::platform {

// One match in a text. FirstIndex and Length count characters (code points), as Len, Left and
// Mid of this system do, so Utf8Mid(text, FirstIndex() + 1, Length()) is the match. The old engine
// counted UTF-16 units; the two differ only after a character beyond U+FFFF, which counts one here
// and two there.
class ZV_PLATFORM_API RegExpMatch {
public:
    RegExpMatch(int32_t first_index, int32_t length, std::size_t byte_offset, std::string value,
                std::vector<std::string> sub_matches);

    int32_t FirstIndex() const noexcept { return first_index_; }
    int32_t Length() const noexcept { return length_; }
    const std::string& Value() const noexcept { return value_; }
    // The captured groups in order; a group that took no part in the match is "".
    const std::vector<std::string>& SubMatches() const noexcept { return sub_matches_; }
    // Where the match starts in the UTF-8 text, in bytes, for callers that cut the text themselves.
    std::size_t ByteOffset() const noexcept { return byte_offset_; }

private:
    int32_t first_index_;
    int32_t length_;
    std::size_t byte_offset_;
    std::string value_;
    std::vector<std::string> sub_matches_;
};

struct RegExpOptions {
    bool ignore_case = false;
    bool global = false;     // Execute and Replace take every match, not only the first
    bool multiline = false;  // ^ and $ also match at line feeds
};

// The pattern language is the old engine's (ECMAScript's): "." matches anything but a line feed,
// "$" without Multiline only at the very end, \w \d \s \b are ASCII classes while IgnoreCase folds
// every letter, \uXXXX and \xXX name characters, a back reference to a group that did not take
// part matches the empty text. After an empty match the next search starts one character on.
//
// A pattern that does not compile raises ComError 5017 when it is used (not when it is set), as
// the old engine did; a match that runs out of PCRE2's limits raises ComError 28.
//
// The compiled pattern is made when the pattern or a flag that changes it is set, and is shared
// read-only by copies, so the const members may be used by many threads at once.
class ZV_PLATFORM_API RegExp {
public:
    RegExp();
    explicit RegExp(std::string_view pattern, RegExpOptions options = {});
    ~RegExp();
    RegExp(const RegExp&);
    RegExp& operator=(const RegExp&);
    RegExp(RegExp&&) noexcept;
    RegExp& operator=(RegExp&&) noexcept;

    const std::string& Pattern() const noexcept { return pattern_; }
    void SetPattern(std::string_view pattern);
    bool IgnoreCase() const noexcept { return options_.ignore_case; }
    void SetIgnoreCase(bool value);
    bool Global() const noexcept { return options_.global; }
    void SetGlobal(bool value) noexcept { options_.global = value; }
    bool Multiline() const noexcept { return options_.multiline; }
    void SetMultiline(bool value);

    // Whether the text holds a match (Global plays no part).
    bool Test(std::string_view text) const;
    // The first match, or every match from left to right when Global is set.
    std::vector<RegExpMatch> Execute(std::string_view text) const;
    // The first match, or every match when Global is set, replaced by the replacement text, in
    // which $1 to $99 stand for a group (two digits only when that group exists, and a "$" that
    // names no group stays as written), $& for the match, $` for the text before it, $' for the
    // text after it and $$ for a "$".
    std::string Replace(std::string_view text, std::string_view replacement) const;
    // The same with the replacement made by a function of each match.
    std::string Replace(std::string_view text,
                        const std::function<std::string(const RegExpMatch&)>& replace) const;

private:
    struct Compiled;

    void Compile();
    // Calls on_match for the first match, or each match when Global is set; false from it stops.
    void ForEachMatch(std::string_view text,
                      const std::function<bool(const RegExpMatch&)>& on_match) const;

    std::string pattern_;
    RegExpOptions options_;
    std::shared_ptr<const Compiled> compiled_;
};

}  // namespace zv::platform
