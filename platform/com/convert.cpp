// Conversions of the old automation runtime.
#include "zv/platform/convert.hpp"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "zv/platform/error.hpp"

namespace zv::platform {

namespace {

// Line ends are not blanks, so "12\n" is not a number to ParseNumber.
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The noreturn on these three lets switch cases below end in a call without break or return.
[[noreturn]] void Overflow() { throw ComError(err::kOverflow, "溢出"); }
[[noreturn]] void Mismatch() { throw ComError(err::kTypeMismatch, "类型不匹配"); }
[[noreturn]] void NullUse() { throw ComError(err::kInvalidUseOfNull, "无效使用 Null"); }

}  // namespace

// Checks the whole shape by hand before strtod sees it, since strtod alone would also take
// hexadecimal, "inf" and "nan". " -1.5e3 " gives -1500.
std::optional<double> ParseNumber(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    std::string_view s = text.substr(b, e - b);
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    // Digits on both sides of the point count together, so ".5" and "5." pass while "." and "" do
    // not.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        std::size_t exp_digits = 0;
        while (j < s.size() && IsDigit(s[j])) ++j, ++exp_digits;
        // An "e" must be followed by digits: "1e" and "1e+" are refused.
        if (exp_digits == 0) return std::nullopt;
        i = j;
    }
    if (i != s.size()) return std::nullopt;
    // strtod needs a terminating zero, which a string_view does not promise.
    std::string copy(s);
    errno = 0;
    double d = std::strtod(copy.c_str(), nullptr);
    // A value too large for a double, such as "1e999", comes back infinite and is refused.
    if (std::isinf(d)) return std::nullopt;
    return d;
}

// A string is numeric exactly when ParseNumber takes it, so CDbl converts such a string without a
// mismatch.
bool IsNumeric(const Variant& v) {
    if (v.IsNumberKind()) return true;
    if (v.IsString()) return ParseNumber(v.AsString()).has_value();
    return false;
}

std::string DoubleToText(double d) {
    // Also catches negative zero, which would print as "-0".
    if (d == 0) return "0";
    char buf[40];
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3". From 1E+15 on the
    // exponent form appears.
    std::snprintf(buf, sizeof buf, "%.15G", d);
    return buf;
}

std::string DateToText(Date d) {
    using namespace std::chrono;
    const sys_seconds t{seconds{d.seconds}};
    // floor, not truncation, keeps times before 1970 on the right day: -1 gives "1969-12-31
    // 23:59:59".
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%d-%u-%u", static_cast<int>(ymd.year()),
                          static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    // Midnight prints the date alone: 0 gives "1970-1-1" and 3661 gives "1970-1-1 1:01:01".
    if (hms.to_duration().count() != 0) {
        std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), " %d:%02d:%02d",
                      static_cast<int>(hms.hours().count()),
                      static_cast<int>(hms.minutes().count()),
                      static_cast<int>(hms.seconds().count()));
    }
    return buf;
}

std::string CStr(const Variant& v) {
    switch (v.Type()) {
        case VarType::kEmpty:
            return {};
        case VarType::kNull:
            NullUse();
        case VarType::kBoolean:
            return v.AsBool() ? "True" : "False";
        case VarType::kInteger:
        case VarType::kLong:
            return std::to_string(v.AsInt32());
        case VarType::kDouble:
            return DoubleToText(v.AsDouble());
        case VarType::kDate:
            return DateToText(v.AsDate());
        case VarType::kString:
            return v.AsString();
        case VarType::kBytes: {
            // The bytes are copied unchanged, with no character conversion.
            const Bytes& b = v.AsBytes();
            return std::string(b.begin(), b.end());
        }
        case VarType::kArray:
        case VarType::kObject:
            Mismatch();
    }
    Mismatch();
}

double CDbl(const Variant& v) {
    switch (v.Type()) {
        case VarType::kEmpty:
            return 0;
        case VarType::kNull:
            NullUse();
        case VarType::kBoolean:
            // True is -1 as a number, so CLng and CInt give -1 for it too.
            return v.AsBool() ? -1 : 0;
        case VarType::kInteger:
        case VarType::kLong:
            return v.AsInt32();
        case VarType::kDouble:
            return v.AsDouble();
        case VarType::kString:
            // An empty string has no digits and is a mismatch, unlike an empty value, which is 0.
            if (auto d = ParseNumber(v.AsString())) return *d;
            Mismatch();
        default:
            Mismatch();
    }
}

int32_t RoundToLong(double d) {
    // NaN compares false with both limits below, so without this test it would reach the cast,
    // whose result is undefined.
    if (std::isnan(d)) Overflow();
    // 2.5 gives 2 and 3.5 gives 4. The range is tested after rounding, so 2147483647.4 still fits
    // while 2147483647.5 overflows.
    const double r = std::nearbyint(d);  // the default rounding mode rounds halves to even
    if (r < static_cast<double>(std::numeric_limits<int32_t>::min()) ||
        r > static_cast<double>(std::numeric_limits<int32_t>::max())) {
        Overflow();
    }
    return static_cast<int32_t>(r);
}

// Whole numbers skip the detour over double; everything else takes the errors of CDbl and the
// rounding of RoundToLong.
int32_t CLng(const Variant& v) {
    switch (v.Type()) {
        case VarType::kInteger:
        case VarType::kLong:
            return v.AsInt32();
        default:
            return RoundToLong(CDbl(v));
    }
}

int16_t CInt(const Variant& v) {
    // Rounding comes before the narrower check: 32767.4 fits, 32767.5 becomes 32768 and overflows.
    const int32_t l = CLng(v);
    if (l < std::numeric_limits<int16_t>::min() || l > std::numeric_limits<int16_t>::max())
        Overflow();
    return static_cast<int16_t>(l);
}

bool CBool(const Variant& v) {
    if (v.IsString()) {
        const std::string& s = v.AsString();
        // Setting bit 0x20 lower-cases a letter, so "TRUE" and "True" both match. Blanks are not
        // trimmed here, so " true" goes on to CDbl and is a mismatch.
        if (s.size() == 4 && (s[0] | 0x20) == 't' && (s[1] | 0x20) == 'r' && (s[2] | 0x20) == 'u' &&
            (s[3] | 0x20) == 'e') {
            return true;
        }
        if (s.size() == 5 && (s[0] | 0x20) == 'f' && (s[1] | 0x20) == 'a' && (s[2] | 0x20) == 'l' &&
            (s[3] | 0x20) == 's' && (s[4] | 0x20) == 'e') {
            return false;
        }
    }
    if (v.Type() == VarType::kBoolean) return v.AsBool();
    // Other strings must be numeric: "0" is false, "2" is true and "yes" throws. An empty value is
    // false, and Null throws.
    return CDbl(v) != 0;
}

}  // namespace zv::platform
