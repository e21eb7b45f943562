// ICore: the site and visitor values that front texts name as placeholders, and the small
// markup builders and XML escape that the page's end and the partner elements use.
#include <algorithm>

#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Replace;
using platform::Variant;

namespace {

// A visitor value as it goes into the page's XML text: &, <, > and the double quote as entity
// references, so that a name like "<&>" shows as written and keeps the page well-formed.
std::string EscapeXmlValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c); break;
        }
    }
    return out;
}

// An element of an Application array that the site's statistics pages keep.
std::string StatisticsElement(std::string_view entry, int32_t index) {
    const Variant value = shared::GetAppCache(entry);
    if (!value.IsArray()) {
        throw platform::ComError(platform::err::kTypeMismatch, "类型不匹配: '" + std::string(entry) + "'", "ICore");
    }
    return shared::ToStr(value.AsArray()(index));
}

}  // namespace

std::string ICore::getVariables(std::string_view in, bool visitor) {
    if (visitor) return FillVisitorValues(std::string(in), ValueEscape::kPlain);
    return FillSiteValues(std::string(in));
}

std::string ICore::FillSiteValues(std::string text) const {
    runtime::IRuntime& kernel = Kernel();
    const auto setting = [&](std::string_view key) { return shared::ToStr(kernel.Config(key)); };
    text = Replace(text, "$(SiteName)", setting("SiteName"));
    text = Replace(text, "$(ServerName)", shared::Req().ServerVariables("SERVER_NAME"));
    const std::string logo = setting("SiteLogo");
    text = Replace(text, "$(SiteLogo)", logo.empty() ? std::string() : "logo." + logo);
    text = Replace(text, "$(SiteIntro)", setting("SiteIntro"));
    text = Replace(text, "$(SiteEmail)", setting("SiteEmail"));
    text = Replace(text, "$(SitePhone)", setting("SitePhone"));
    text = Replace(text, "$(SiteCopy)", setting("SiteCopy"));
    return Replace(text, "$(HomeAddr)", site_base_ + kernel.PathName("index.asp"));
}

std::string ICore::FillVisitorValues(std::string text, ValueEscape escape) const {
    if (!user_) throw platform::ComError(platform::err::kObjectRequired, "缺少对象: User", "ICore");
    const auto put = [&](std::string_view value) {
        return escape == ValueEscape::kXml ? EscapeXmlValue(value) : std::string(value);
    };
    text = Replace(text, "$(UserCount)", put(StatisticsElement("Zavio.Env.Day", 2)));
    text = Replace(text, "$(UserName)", put(shared::ToStr(user_->Item("Nick"))));
    text = Replace(text, "$(VisitCount)", std::to_string(std::max(0, GetVisitCount())));
    text = Replace(text, "$(OnlineCount)", put(StatisticsElement("Zavio.Env.Minute", 0)));
    // The format of a time placeholder stands in the text already in the text's own form, and
    // the date fields are digits, so the formatted time goes in as it is.
    text = ReplaceTimeVariables(platform::Now(), text);
    return Replace(text, "$(SMSCount)", std::to_string(std::max(0, shared::ToLng(user_->Item("MsgNew")))));
}

std::string ICore::ReplaceTimeVariables(platform::Date date, std::string_view text) {
    // Every match of \$\(Time\((.*)\)\) without regard to case, "." not crossing a line feed: on
    // each line the first "$(Time(" up to the last "))" of that line is one match, its inside the
    // format.
    constexpr std::string_view kOpen = "$(time(";
    std::string out;
    out.reserve(text.size());
    std::size_t line_start = 0;
    while (true) {
        const std::size_t feed = text.find('\n', line_start);
        const std::string_view line =
            text.substr(line_start, feed == std::string_view::npos ? std::string_view::npos : feed - line_start);
        const std::size_t open = platform::LCase(line).find(kOpen);
        const std::size_t close = open == std::string_view::npos ? std::string_view::npos : line.rfind("))");
        if (close != std::string_view::npos && close >= open + kOpen.size()) {
            out.append(line.substr(0, open));
            out += shared::FormatDate(date, line.substr(open + kOpen.size(), close - open - kOpen.size()));
            out.append(line.substr(close + 2));
        } else {
            out.append(line);
        }
        if (feed == std::string_view::npos) break;
        out.push_back('\n');
        line_start = feed + 1;
    }
    return out;
}

std::string ICore::BuildLinkMarkup(std::string_view address, std::string_view text, std::string_view image,
                                   bool encode) {
    std::string out = R"html(<a href="$(Href)" title="确定">$(Image)$(Text)</a>)html";
    out = Replace(out, "$(Href)", encode ? platform::HtmlEncode(address) : std::string(address));
    out = Replace(out, "$(Text)", encode ? platform::HtmlEncode(text) : std::string(text));
    return Replace(out, "$(Image)", image.empty() ? std::string() : BuildImageMarkup(image, "", encode));
}

std::string ICore::BuildImageMarkup(std::string_view address, std::string_view alt, bool encode) {
    std::string out = R"html(<img src="$(Src)" alt="$(Alt)" />)html";
    out = Replace(out, "$(Src)", encode ? platform::HtmlEncode(address) : std::string(address));
    return Replace(out, "$(Alt)", encode ? platform::HtmlEncode(alt) : std::string(alt));
}

std::string ICore::EscapeXML(std::string_view text) {
    std::string out = Replace(text, "&", "&amp;");
    out = Replace(out, "<", "&lt;");
    return Replace(out, ">", "&gt;");
}

}  // namespace zv::front
