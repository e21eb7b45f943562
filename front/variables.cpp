// ICore: the site and visitor values that front texts name as placeholders, and the small
// markup builders and XML escape that the page's end and the partner elements use.
#include <algorithm>
#include <exception>

#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/regexp.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/time.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Replace;
using platform::Variant;

std::string ICore::ReadStatistics(std::string_view entry, int32_t index) {
    const Variant value = shared::GetAppCache(entry);
    if (!value.IsArray()) {
        throw platform::ComError(platform::err::kTypeMismatch,
                                 "类型不匹配: '" + std::string(entry) + "'", "ICore");
    }
    return shared::ToStr(value.AsArray()(index));
}

std::string ICore::getVariables(std::string_view in, bool visitor) {
    if (visitor) return FillVisitorValues(std::string(in));
    return FillSiteValues(std::string(in));
}

std::string ICore::FillSiteValues(std::string text) const {
    if (text.find("$(") == std::string::npos) return text;  // most link texts name no value
    runtime::IRuntime& kernel = Kernel();
    const auto setting = [&](std::string_view key) { return shared::ToStr(kernel.Config(key)); };
    text = Replace(text, "$(SiteName)", setting("SiteName"));
    // "$(ServerName)" and "$(HomeAddr)" come from the request's Host header: they stay in the
    // page and are filled on every delivery, so that a stored page never keeps one visitor's host.
    const std::string logo = setting("SiteLogo");
    text = Replace(text, "$(SiteLogo)", logo.empty() ? std::string() : "logo." + logo);
    text = Replace(text, "$(SiteIntro)", setting("SiteIntro"));
    text = Replace(text, "$(SiteEmail)", setting("SiteEmail"));
    text = Replace(text, "$(SitePhone)", setting("SitePhone"));
    return Replace(text, "$(SiteCopy)", setting("SiteCopy"));
}

std::string ICore::FillVisitorValues(std::string text) const {
    const platform::Date now = platform::Now();
    for (const PageValue& v : ReadVisitorValues(false)) {
        text = v.placeholder.empty() ? ReplaceTimeVariables(now, text)
                                     : Replace(text, v.placeholder, *v.value);
    }
    return text;
}

std::vector<ICore::PageValue> ICore::ReadVisitorValues(bool tolerant) const {
    if (!user_) throw platform::ComError(platform::err::kObjectRequired, "缺少对象: User", "ICore");
    std::vector<PageValue> values;
    const auto read = [&](std::string_view placeholder, auto&& produce) {
        PageValue v{std::string(placeholder), std::nullopt};
        if (!tolerant) {
            v.value = produce();
        } else {
            try {
                v.value = produce();
            } catch (const std::exception& e) {
                platform::LogWarning("page value " + v.placeholder + " left unfilled: " + e.what());
            }
        }
        values.push_back(std::move(v));
    };
    read("$(UserCount)", [] { return ReadStatistics("Zavio.Env.Day", 2); });
    read("$(UserName)", [&] { return shared::ToStr(user_->Item("Nick")); });
    read("$(VisitCount)", [&] { return std::to_string(std::max(0, GetVisitCount())); });
    read("$(OnlineCount)", [] { return ReadStatistics("Zavio.Env.Minute", 0); });
    values.push_back(PageValue{"", std::string()});
    read("$(SMSCount)",
         [&] { return std::to_string(std::max(0, shared::ToLng(user_->Item("MsgNew")))); });
    return values;
}

std::string ICore::ReplaceTimeVariables(platform::Date date, std::string_view text) {
    return ReplaceTimeFormats(
        text, [&](std::string_view format) { return shared::FormatDate(date, format); });
}

std::string ICore::ReplaceTimeFormats(
    std::string_view text, const std::function<std::string(std::string_view)>& format_time) {
    // Each "$(Time(" up to the first "))" after it, its inside the format. The format never runs
    // over a line feed, into markup or into another placeholder, so that one placeholder cannot
    // swallow the text that follows it.
    static const platform::RegExp kTime(R"re(\$\(Time\(((?:(?!\$\()[^\n<])*?)\)\))re",
                                        {.ignore_case = true, .global = true});
    if (text.find("$(") == std::string_view::npos) return std::string(text);
    return kTime.Replace(
        text, [&](const platform::RegExpMatch& m) { return format_time(m.SubMatches()[0]); });
}

std::string ICore::BuildLinkMarkup(std::string_view address, std::string_view text,
                                   std::string_view image, bool encode) {
    std::string out = R"html(<a href="$(Href)" title="确定">$(Image)$(Text)</a>)html";
    out = Replace(out, "$(Href)", encode ? platform::HtmlEncode(address) : std::string(address));
    out = Replace(out, "$(Text)", encode ? platform::HtmlEncode(text) : std::string(text));
    return Replace(out, "$(Image)",
                   image.empty() ? std::string() : BuildImageMarkup(image, "", encode));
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
