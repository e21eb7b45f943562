// RegExp over PCRE2 (8-bit code units, UTF mode): compiling once per pattern and flags, matching
// as the old scripting engine did, and its replacement-text forms.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "zv/platform/regexp.hpp"

#include <pcre2.h>

#include <algorithm>
#include <utility>

#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform {

namespace {

// Compiles a pattern with its flags into a PCRE2 program and runs searches with it. The
// constructors and the setters that change something go through Compile, which installs a new
// Compiled; a bad pattern is only recorded there and raises ComError at the first search. Test,
// Execute and both forms of Replace are callbacks around ForEachMatch, which alone walks the text.
// PCRE2 works in bytes while callers see positions in characters, so each match carries both.
struct CodeFree {
    void operator()(pcre2_code* c) const noexcept { pcre2_code_free(c); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeFree>;

struct CompileContextFree {
    void operator()(pcre2_compile_context* c) const noexcept { pcre2_compile_context_free(c); }
};
using CompileContextPtr = std::unique_ptr<pcre2_compile_context, CompileContextFree>;

struct MatchDataFree {
    void operator()(pcre2_match_data* m) const noexcept { pcre2_match_data_free(m); }
};
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataFree>;

std::string ErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) {
        return "error " + std::to_string(code);
    }
    return reinterpret_cast<const char*>(buffer);
}

PCRE2_SPTR Subject(std::string_view text) { return reinterpret_cast<PCRE2_SPTR>(text.data()); }

// The byte length of the character at pos; an invalid byte counts as one character of one byte.
std::size_t CharacterLength(std::string_view text, std::size_t pos) {
    std::size_t next = pos;
    NextCodePoint(text, next);
    return next - pos;
}

}  // namespace

struct RegExp::Compiled {
    CodePtr code;
    std::string error;  // why the pattern did not compile; code is null then
    uint32_t groups = 0;
};

// first_index and length count characters, byte_offset counts bytes: for "a" found in "中a" they
// are 1, 1 and 3.
RegExpMatch::RegExpMatch(int32_t first_index, int32_t length, std::size_t byte_offset,
                         std::string value, std::vector<std::string> sub_matches)
    : first_index_(first_index),
      length_(length),
      byte_offset_(byte_offset),
      value_(std::move(value)),
      sub_matches_(std::move(sub_matches)) {}

// Compiles at once, because ForEachMatch uses compiled_ without a null check.
RegExp::RegExp() { Compile(); }

RegExp::RegExp(std::string_view pattern, RegExpOptions options)
    : pattern_(pattern), options_(options) {
    Compile();
}

RegExp::~RegExp() = default;
// Copies share one compiled program; a setter on one of them gives it a new program and leaves the
// others as they were.
RegExp::RegExp(const RegExp&) = default;
RegExp& RegExp::operator=(const RegExp&) = default;
RegExp::RegExp(RegExp&&) noexcept = default;
RegExp& RegExp::operator=(RegExp&&) noexcept = default;

void RegExp::SetPattern(std::string_view pattern) {
    if (pattern == pattern_) return;
    pattern_ = std::string(pattern);
    Compile();
}

void RegExp::SetIgnoreCase(bool value) {
    if (value == options_.ignore_case) return;
    options_.ignore_case = value;
    Compile();
}

void RegExp::SetMultiline(bool value) {
    if (value == options_.multiline) return;
    options_.multiline = value;
    Compile();
}

void RegExp::Compile() {
    auto compiled = std::make_shared<Compiled>();
    // Invalid UTF-8 in a subject is matched around rather than refused; \C could split a
    // character; [] and [^] mean what they mean in the old engine's language.
    uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C |
                       PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS |
                       PCRE2_DOLLAR_ENDONLY;
    if (options_.ignore_case) options |= PCRE2_CASELESS;
    // With this flag ^ and $ also match at line breaks, and PCRE2 then ignores
    // PCRE2_DOLLAR_ENDONLY. Without it $ matches at the very end only, so "a$" does not match
    // "a\n".
    if (options_.multiline) options |= PCRE2_MULTILINE;
    const CompileContextPtr context(pcre2_compile_context_create(nullptr));
    if (!context) throw ComError(err::kOutOfMemory, "内存不足", "RegExp");
    // The library's default newline is chosen when it is built, so it is fixed here: only \n ends
    // a line, and "." matches \r.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    compiled->code.reset(
        pcre2_compile(Subject(pattern_), pattern_.size(), options, &error, &offset, context.get()));
    if (!compiled->code) {
        // PCRE2 gives the error's place in bytes; the message shows it in characters. For the
        // pattern "中(" the offset 4 becomes "(2)".
        compiled->error = ErrorText(error) + " (" +
                          std::to_string(CodePointCount(std::string_view(pattern_).substr(
                              0, std::min<std::size_t>(offset, pattern_.size())))) +
                          ")";
    } else {
        pcre2_pattern_info(compiled->code.get(), PCRE2_INFO_CAPTURECOUNT, &compiled->groups);
    }
    compiled_ = std::move(compiled);
}

// Calls on_match for each match from left to right until it returns false, or once when global is
// off. The callback must not change this object's pattern or flags, as the loop holds a reference
// into the current program.
void RegExp::ForEachMatch(std::string_view text,
                          const std::function<bool(const RegExpMatch&)>& on_match) const {
    const Compiled& compiled = *compiled_;
    if (!compiled.code) {
        throw ComError(err::kRegExpSyntax, "正则表达式语法错误: " + compiled.error, "RegExp");
    }
    // Made per call, so searches running at once on a shared program do not overwrite each other's
    // offsets.
    const MatchDataPtr data(pcre2_match_data_create_from_pattern(compiled.code.get(), nullptr));
    if (!data) throw ComError(err::kOutOfMemory, "内存不足", "RegExp");

    // Characters are counted once over the text, from one match start to the next.
    std::size_t counted_bytes = 0;
    int32_t counted_chars = 0;
    std::size_t start = 0;
    // The end of the text is a valid start too: "x*" on an empty text gives one empty match.
    while (start <= text.size()) {
        // The whole text is passed with an offset, not cut at start, so that ^ and lookbehind see
        // what comes before: "^a" on "aa" matches once even with global on.
        const int rc = pcre2_match(compiled.code.get(), Subject(text), text.size(), start, 0,
                                   data.get(), nullptr);
        if (rc == PCRE2_ERROR_NOMATCH) return;
        if (rc < 0) {
            if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT ||
                rc == PCRE2_ERROR_HEAPLIMIT) {
                throw ComError(err::kOutOfStackSpace, "堆栈溢出: " + ErrorText(rc), "RegExp");
            }
            throw ComError(err::kInvalidCall, "无效的过程调用或参数: " + ErrorText(rc), "RegExp");
        }
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        const std::size_t begin = ovector[0];
        const std::size_t end = ovector[1];
        std::vector<std::string> groups;
        groups.reserve(compiled.groups);
        for (uint32_t g = 1; g <= compiled.groups; ++g) {
            // rc is one more than the highest group that was set. For "(a)|(b)" on "a" it is 2,
            // which rules out group 2; on "b" it is 3 and group 1 is PCRE2_UNSET. Both give "", so
            // every match has an entry for each group.
            const bool took_part = static_cast<int>(g) < rc && ovector[2 * g] != PCRE2_UNSET;
            groups.push_back(took_part ? std::string(text.substr(
                                             ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]))
                                       : std::string());
        }
        // For "a" in "中a中a" the matches begin at bytes 3 and 7: the first adds 1 character, the
        // second the 2 of "a中", giving indexes 1 and 3.
        counted_chars +=
            static_cast<int32_t>(CodePointCount(text.substr(counted_bytes, begin - counted_bytes)));
        counted_bytes = begin;
        const std::string_view value = text.substr(begin, end - begin);
        const RegExpMatch match(counted_chars, static_cast<int32_t>(CodePointCount(value)), begin,
                                std::string(value), std::move(groups));
        if (!on_match(match) || !options_.global) return;
        if (end > begin) {
            start = end;
        } else if (end < text.size()) {
            // After an empty match the search must move on or it would find the same one forever.
            // It moves a whole character, as UTF matching needs a start on a character boundary:
            // "x*" on "中a" matches at bytes 0, 3 and 4.
            start = end + CharacterLength(text, end);
        } else {
            return;
        }
    }
}

bool RegExp::Test(std::string_view text) const {
    bool found = false;
    ForEachMatch(text, [&](const RegExpMatch&) {
        found = true;
        return false;
    });
    return found;
}

// The callback never stops the walk, so the global flag alone decides between one match and all of
// them.
std::vector<RegExpMatch> RegExp::Execute(std::string_view text) const {
    std::vector<RegExpMatch> matches;
    ForEachMatch(text, [&](const RegExpMatch& m) {
        matches.push_back(m);
        return true;
    });
    return matches;
}

std::string RegExp::Replace(std::string_view text,
                            const std::function<std::string(const RegExpMatch&)>& replace) const {
    std::string out;
    std::size_t copied = 0;
    ForEachMatch(text, [&](const RegExpMatch& m) {
        // Copies the stretch between the last match and this one, in bytes throughout. Replacing
        // "\d" by "#" in "a1b2" gives "a#b#", or "a#b2" when global is off.
        out.append(text.substr(copied, m.ByteOffset() - copied));
        out += replace(m);
        copied = m.ByteOffset() + m.Value().size();
        return true;
    });
    out.append(text.substr(copied));
    return out;
}

std::string RegExp::Replace(std::string_view text, std::string_view replacement) const {
    if (replacement.find('$') == std::string_view::npos) {
        return Replace(text, [&](const RegExpMatch&) { return std::string(replacement); });
    }
    return Replace(text, [&](const RegExpMatch& m) {
        const std::vector<std::string>& groups = m.SubMatches();
        const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : -1; };
        std::string out;
        for (std::size_t i = 0; i < replacement.size(); ++i) {
            const char c = replacement[i];
            // A "$" at the very end has nothing to select and stays as it is.
            if (c != '$' || i + 1 >= replacement.size()) {
                out.push_back(c);
                continue;
            }
            const char next = replacement[i + 1];
            if (next == '$') {
                out.push_back('$');
                ++i;
            } else if (next == '&') {
                out += m.Value();
                ++i;
            } else if (next == '`') {
                // Taken from the original text, not from the output built so far.
                out.append(text.substr(0, m.ByteOffset()));
                ++i;
            } else if (next == '\'') {
                out.append(text.substr(m.ByteOffset() + m.Value().size()));
                ++i;
            } else if (const int d1 = digit(next); d1 >= 0) {
                // Two digits are tried before one. With a single group "$12" gives group 1
                // followed by "2", with twelve it gives group 12, and "$01" means group 1. Zero in
                // two stands for no usable two-digit number.
                const int d2 = i + 2 < replacement.size() ? digit(replacement[i + 2]) : -1;
                const std::size_t two = d2 >= 0 ? static_cast<std::size_t>(d1 * 10 + d2) : 0;
                if (two >= 1 && two <= groups.size()) {
                    out += groups[two - 1];
                    i += 2;
                } else if (d1 >= 1 && static_cast<std::size_t>(d1) <= groups.size()) {
                    out += groups[static_cast<std::size_t>(d1) - 1];
                    ++i;
                } else {
                    // Only the "$" is written here; the next round copies the digit, so "$0" stays
                    // "$0".
                    out.push_back('$');
                }
            } else {
                out.push_back('$');
            }
        }
        return out;
    });
}

}  // namespace zv::platform
