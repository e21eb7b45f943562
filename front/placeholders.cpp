// ICore: the per-visitor filling of a finished page's XML text (entry links, visitor and request
// values, back links, carried values, image addresses, the content phone), and the hit beacon.
#include <exception>
#include <optional>

#include "address.hpp"
#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/host.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Replace;
using platform::Variant;

namespace {

constexpr int32_t kMemberStatus = 9999;

// Where a piece of the page's XML text lies: inside a tag (its attributes), in the character
// data of an element, or in the character data of a "text" element, which the stylesheets write
// out unescaped as markup (a value there is escaped twice, once for the XML and once for the
// markup, so that it shows as written).
enum class Place { kTag, kData, kMarkup };

std::string EscapeFor(Place place, std::string_view value) {
    return place == Place::kMarkup ? platform::HtmlEncode(platform::HtmlEncode(value))
                                   : platform::HtmlEncode(value);
}

// Calls f(piece, place) for consecutive pieces of the XML text, which together make the text.
template <class F>
void ForEachPiece(std::string_view xml, F&& f) {
    std::vector<bool> in_text;  // per open element: whether it is a "text" element
    std::size_t pos = 0;
    while (pos < xml.size()) {
        if (xml[pos] != '<') {
            const std::size_t lt = std::min(xml.find('<', pos), xml.size());
            f(xml.substr(pos, lt - pos),
              !in_text.empty() && in_text.back() ? Place::kMarkup : Place::kData);
            pos = lt;
            continue;
        }
        std::size_t end;
        if (xml.substr(pos, 4) == "<!--") {
            end = xml.find("-->", pos);
            end = end == std::string_view::npos ? xml.size() : end + 3;
        } else if (xml.substr(pos, 9) == "<![CDATA[") {
            end = xml.find("]]>", pos);
            end = end == std::string_view::npos ? xml.size() : end + 3;
        } else {
            end = xml.find('>', pos);
            end = end == std::string_view::npos ? xml.size() : end + 1;
            const std::string_view tag = xml.substr(pos, end - pos);
            if (tag.size() >= 2 && tag[1] == '/') {
                if (!in_text.empty()) in_text.pop_back();
            } else if (tag.size() >= 2 && tag[1] != '?' && tag[1] != '!' &&
                       !(tag.size() >= 3 && tag[tag.size() - 2] == '/')) {
                const std::size_t name_end = tag.find_first_of(" \t\r\n/>", 1);
                in_text.push_back(tag.substr(1, name_end - 1) == "text");
            }
        }
        f(xml.substr(pos, end - pos), Place::kTag);
        pos = end;
    }
}

// Every placeholder in the XML text replaced by the value escaped for its place.
std::string ReplaceEscaped(std::string_view xml, std::string_view placeholder,
                           std::string_view value) {
    std::string out;
    out.reserve(xml.size());
    ForEachPiece(xml, [&](std::string_view piece, Place place) {
        if (piece.find(placeholder) == std::string_view::npos) {
            out.append(piece);
        } else {
            out += Replace(piece, placeholder, EscapeFor(place, value));
        }
    });
    return out;
}

// A back-link field as written into the placeholder, and read back.
std::string EncodeField(std::string_view field, bool percent) {
    std::string out = percent ? Replace(field, "%", "%25") : std::string(field);
    out = Replace(out, ",", "%2C");
    return Replace(out, ")", "%29");
}

std::string DecodeTitle(std::string_view field) {
    std::string out = Replace(field, "%2C", ",");
    out = Replace(out, "%29", ")");
    return Replace(out, "%25", "%");
}

// Runs one step of the filling; a failing step is logged and the page goes on with the next.
template <class F>
void FillStep(std::string_view step, std::string& text, F&& f) noexcept {
    try {
        std::string filled = f(std::string(text));
        text = std::move(filled);
    } catch (const std::exception& e) {
        platform::LogWarning("page placeholders, " + std::string(step) +
                             " left unfilled: " + e.what());
    } catch (...) {
        platform::LogWarning("page placeholders, " + std::string(step) + " left unfilled");
    }
}

}  // namespace

std::string ICore::FillPlaceholders(std::string text) {
    // The order matters: entry links and back links hold placeholders that later steps fill.
    // A step that fails leaves its own placeholders and the next steps still run; when a step
    // fails, the text as it was before the step goes on.
    std::string& work = text;
    FillStep("user entry", work, [&](std::string t) {
        const Variant entry = shared::GetAppCache("Zavio.User.Entry");
        if (!entry.IsArray() || t.find("$(UserEntry)") == std::string::npos) return t;
        const int32_t index = shared::ToLng(user_->Item("Status")) >= kMemberStatus ? 1 : 0;
        return Replace(t, "$(UserEntry)", shared::ToStr(entry.AsArray()(index)));
    });
    FillStep("visitor values", work, [&](const std::string& t) { return FillPageValues(t); });
    for (const char* name : {"BackStaple", "BackTheme", "BackHome"}) {
        FillStep(name, work, [&](std::string t) { return ResolveBackLink(name, std::move(t)); });
    }
    FillStep("carried values", work, [&](const std::string& t) { return FormatURL(t, true); });
    FillStep("image sources", work,
             [&](const std::string& t) { return RewriteImageSources(t, false); });
    FillStep("image sources in texts", work,
             [&](const std::string& t) { return RewriteImageSources(t, true); });
    FillStep("content phone", work, [&](std::string t) { return FillContentPhone(std::move(t)); });
    return work;
}

std::vector<ICore::PageValue> ICore::CollectPageValues() const {
    std::vector<PageValue> values;
    // The request's host, kept out of stored pages (FillSiteValues).
    values.push_back(PageValue{"$(ServerName)", shared::Req().ServerVariables("SERVER_NAME")});
    values.push_back(PageValue{"$(HomeAddr)", site_base_ + Kernel().PathName("index.asp")});
    std::vector<PageValue> visitor;
    try {
        visitor = ReadVisitorValues(true);
    } catch (const std::exception& e) {
        platform::LogWarning(std::string("visitor values left unfilled: ") + e.what());
    }
    for (PageValue& v : visitor) values.push_back(std::move(v));
    return values;
}

std::string ICore::DropXmlForbidden(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t begin = pos;
        const char32_t cp = platform::NextCodePoint(text, pos);
        // A byte that starts no UTF-8 character reads as U+FFFD: it is dropped, while a real
        // U+FFFD (three bytes) stays.
        if (cp == 0xFFFD && pos - begin == 1) continue;
        const bool allowed = cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
                             (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
        if (allowed) out.append(text.substr(begin, pos - begin));
    }
    return out;
}

std::string ICore::FillPageValues(const std::string& text) const {
    std::vector<PageValue> values = CollectPageValues();
    for (PageValue& v : values) {
        // A value XML cannot hold (a control character in a nick, a broken Host header) would
        // keep the whole page from loading.
        if (v.value) v.value = DropXmlForbidden(*v.value);
    }

    const platform::Date now = platform::Now();
    std::string out;
    out.reserve(text.size());
    ForEachPiece(text, [&](std::string_view piece, Place place) {
        if (piece.find("$(") == std::string_view::npos) {
            out.append(piece);
            return;
        }
        std::string p(piece);
        for (const PageValue& v : values) {
            if (v.placeholder.empty()) {
                // The formatted time holds digits and the format's own characters, which stand in
                // the piece already in its escaped form.
                if (splice_slots_ != nullptr) {
                    p = ReplaceTimeFormats(p, [&](std::string_view format) {
                        return SpliceMarker(
                            SpliceSlot{SpliceSlot::Kind::kTime, std::string(format)});
                    });
                } else {
                    p = ReplaceTimeVariables(now, p);
                }
            } else if (splice_slots_ != nullptr) {
                if (p.find(v.placeholder) != std::string::npos) {
                    p = Replace(p, v.placeholder,
                                SpliceMarker(SpliceSlot{SpliceSlot::Kind::kValue, v.placeholder}));
                }
            } else if (v.value) {
                p = Replace(p, v.placeholder, EscapeFor(place, *v.value));
            }
        }
        out += p;
    });
    return out;
}

std::string ICore::MakeBackLinkPlaceholder(std::string_view name, std::string_view prefix,
                                           std::string_view address, std::string_view title) {
    // "%2C" and "%29" mean "," and ")" to every server, so the address keeps its meaning as it is.
    return "$(" + std::string(name) + "," + EncodeField(prefix, true) + "," +
           EncodeField(address, false) + "," + EncodeField(title, true) + ")";
}

std::string ICore::ResolveBackLink(std::string_view name, std::string text) {
    const std::string open = "$(" + std::string(name) + ",";
    std::optional<std::string> coop_elements;
    std::size_t from = 0;
    while (true) {
        const std::size_t start = text.find(open, from);
        if (start == std::string::npos) break;
        const std::size_t end = text.find(')', start);
        if (end == std::string::npos) break;
        const std::string placeholder = text.substr(start, end - start + 1);
        const std::string_view inner =
            std::string_view(placeholder).substr(open.size(), placeholder.size() - open.size() - 1);

        std::string replacement;
        const std::size_t c1 = inner.find(',');
        const std::size_t c2 = c1 == std::string_view::npos ? c1 : inner.find(',', c1 + 1);
        if (c2 != std::string_view::npos) {
            const std::string prefix = DecodeTitle(inner.substr(0, c1));
            const std::string_view address = inner.substr(c1 + 1, c2 - c1 - 1);
            const std::string title = DecodeTitle(inner.substr(c2 + 1));
            if (name == "BackStaple" && partner_root_ > 0 &&
                shared::RequestLong(shared::Req().QueryString().Get("StapleId")) == partner_root_) {
                // The partner's own root section shows no link back to a section.
            } else if (name == "BackTheme" && partner_root_ > 0) {
            } else if (name == "BackHome" && coop_) {
                if (!coop_elements) coop_elements = GetCoopElements();
                replacement = *coop_elements;
            } else if (ClassifyAddress(address) == AddressKind::kRefused) {
                replacement = title;
            } else {
                // Address and title stand in the XML text already escaped.
                replacement =
                    BuildLinkMarkup(address, title, prefix == "1" ? "theme.gif" : "", false);
            }
        }
        text = Replace(text, placeholder, replacement);
        from = start + replacement.size();
    }
    return text;
}

std::string ICore::RewriteImageSources(std::string_view text, bool escaped) {
    const std::string marker = escaped ? EscapeXML("<img src=\"") : std::string("<img src=\"");
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t found = text.find(marker, pos);
        if (found == std::string_view::npos) break;
        const std::size_t start = found + marker.size();
        out.append(text.substr(pos, start - pos));
        const std::size_t quote = text.find('"', start);
        if (quote == std::string_view::npos) {
            pos = start;
            break;
        }
        out += getImagePath(text.substr(start, quote - start));
        pos = quote;
    }
    out.append(text.substr(pos));
    return out;
}

std::string ICore::FillContentPhone(std::string text) {
    if (text.find("$(ContentPhone)") == std::string::npos) return text;
    if (shared::ToLng(user_->Item("Status")) < kMemberStatus)
        return Replace(text, "$(ContentPhone)", "需要注册才能查看");
    if (!content_) {
        // A member on a page without a current content: there is no number to call.
        return Replace(text, "$(ContentPhone)", "");
    }
    text = Replace(text, "$(ContentPhone)",
                   BuildLinkMarkup("wtai://wp/mc;$(Phone)", "直接拨打", "", true));
    return ReplaceEscaped(text, "$(Phone)",
                          DropXmlForbidden(shared::ToStr(content_->Item("Phone"))));
}

void ICore::ExportLogBeacon() {
    runtime::IRuntime& kernel = Kernel();
    platform::Request& request = shared::Req();
    platform::Server& server = shared::Srv();
    const std::string script = platform::LCase(request.ServerVariables("SCRIPT_NAME"));
    const std::string refer = server.URLEncode(referer_);
    const auto is_page = [&](std::string_view page) {
        return script == platform::LCase(kernel.PathName(page));
    };
    std::string address;
    if (is_page("index.asp")) {
        address = "log.asp?File=index&Refer=" + refer;
    } else if (is_page("staple.asp")) {
        // The id goes encoded, so that a request value cannot add parameters of its own.
        address =
            "log.asp?File=staple&Id=" + server.URLEncode(request.QueryString().Get("StapleId")) +
            "&Refer=" + refer;
    } else if (is_page("content.asp")) {
        address =
            "log.asp?File=content&Id=" + server.URLEncode(request.QueryString().Get("ContentId")) +
            "&Refer=" + refer;
    } else {
        address = "log.asp?File=other&Refer=" + refer;
    }
    markup::IXML& tree = Tree();
    tree.Printf(Variant(tree.CreateImg(FormatURL(address), "", 0, 0)));
}

}  // namespace zv::front
