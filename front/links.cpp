// ICore: the addresses of front links, built once with the carried parameters as placeholders
// and filled per visitor when the page ends.
#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Replace;

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

std::string ICore::FormatURL(std::string_view in, bool fill) {
    platform::Server& server = shared::Srv();
    if (fill) {
        std::string text(in);
        for (const auto& [key, value] : query_) {
            text = Replace(text, server.URLEncode("$(" + key + ")"), server.URLEncode(shared::ToStr(value)));
        }
        for (const auto& [key, value] : query_) {
            text = Replace(text, "$(" + key + ")", server.URLEncode(shared::ToStr(value)));
        }
        // Return addresses of links built while "Referer" or "Refer" was carried.
        const std::string referer = server.URLEncode(referer_);
        text = Replace(text, server.URLEncode("$(Referer)"), referer);
        return Replace(text, server.URLEncode("$(Refer)"), referer);
    }

    std::string url(in);
    if (StartsWith(platform::LCase(url), platform::LCase(site_base_))) url.erase(0, site_base_.size());
    const std::string lower = platform::LCase(url);
    if (!StartsWith(lower, "wtai://") && !StartsWith(lower, "http://")) {
        // A site path: every carried key with its placeholder, then the site root.
        std::string separator = url.find('?') == std::string::npos ? "?" : "&";
        for (const auto& entry : query_) {
            url += separator + server.URLEncode(entry.first) + "=" + server.URLEncode("$(" + entry.first + ")");
            separator = "&";
        }
        url = Kernel().PathName(url);
    }
    if (!url.empty() && url.back() == '?') url.pop_back();
    return url;
}

}  // namespace zv::front
