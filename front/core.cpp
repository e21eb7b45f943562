// ICore: the front page's start (cookie probe, carried parameters, client address, page head,
// visit counter, page numbers), its small properties and its end.
#include "zv/front/core.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstring>
#include <ctime>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

#include "module_state.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/convert.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/runtime/table.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/sql.hpp"
#include "zv/shared/translate.hpp"

namespace zv::front {

using platform::Variant;

namespace {

constexpr const char* kVisitCountEntry = "Zavio.VisitCount";

// The count after one more visit; the counter stops at the largest Long.
Variant NextVisitCount(int32_t count) {
    return Variant(static_cast<int32_t>(
        std::min<int64_t>(int64_t{count} + 1, std::numeric_limits<int32_t>::max())));
}

// What the counter starts from when the store has none: the members' own counts.
int32_t SumOfVisitCounts() {
    return shared::ToLng(Variant(shared::GetFirstValue("SELECT SUM(VisitCount) FROM ZAVIO_USER")));
}

// The local date-time ten years after the given one (29 February becomes the 28th in a year
// without it, as the old date arithmetic gave it).
platform::Date TenYearsAfter(platform::Date date) {
    const auto t = static_cast<std::time_t>(date.seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);  // the Date counts local seconds, so the broken-down form is taken as UTC
    tm.tm_year += 10;
    const int year = tm.tm_year + 1900;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (tm.tm_mon == 1 && tm.tm_mday == 29 && !leap) tm.tm_mday = 28;
    return platform::Date{static_cast<int64_t>(timegm(&tm))};
}

// An address in a comparable form: 16 bytes, IPv4 as its IPv4-mapped IPv6 form.
std::optional<std::array<unsigned char, 16>> ParseAddress(std::string_view text) {
    const std::string s = platform::Trim(text);
    std::array<unsigned char, 16> out{};
    in_addr v4{};
    if (inet_pton(AF_INET, s.c_str(), &v4) == 1) {
        out[10] = 0xFF;
        out[11] = 0xFF;
        std::memcpy(out.data() + 12, &v4, 4);
        return out;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, s.c_str(), &v6) == 1) {
        std::memcpy(out.data(), &v6, 16);
        return out;
    }
    return std::nullopt;
}

// True when the address is one of the reverse proxies that the operator named.
bool IsTrustedProxy(std::string_view address) {
    const auto a = ParseAddress(address);
    if (!a) return false;
    for (const std::string& proxy : shared::Srv().Site().trusted_proxies) {
        if (ParseAddress(proxy) == a) return true;
    }
    return false;
}

// Runs one step of the page's end; its error is logged and the end goes on.
template <class F>
void EndStep(std::string_view step, F&& f) noexcept {
    try {
        f();
    } catch (const std::exception& e) {
        platform::LogWarning("front page end, " + std::string(step) + " skipped: " + e.what());
    } catch (...) {
        platform::LogWarning("front page end, " + std::string(step) + " skipped");
    }
}

}  // namespace

ICore::ICore() = default;

ICore::~ICore() = default;

void ICore::OnStartPage(const platform::ScriptingContext& context) {
    shared::TakeHost(context);
    started_ = true;
}

void ICore::OnEndPage() {
    // A page that left early (a redirection, an error) never reached Terminate: its rows, its
    // tree and the kernel go now, so that nothing of it stays with this thread's next page.
    if (initialized_) ReleasePage();
    if (started_) shared::ReleaseHost();
    started_ = false;
}

void ICore::SetKernel(std::shared_ptr<runtime::IRuntime> kernel) {
    shared::SetKernel(std::move(kernel));
}

void ICore::Initialize() {
    runtime::IRuntime& kernel = Kernel();
    platform::Request& request = shared::Req();

    shared::KernelEnv().data_type = shared::GetDataType();
    xml_ = std::make_shared<markup::IXML>();
    user_ = kernel.Table("ZAVIO_USER");
    guest_from_store_ = false;
    kept_hit_.reset();
    query_.clear();
    home_.reset();
    coop_.reset();
    staple_.reset();
    mapping_.reset();
    content_.reset();
    initialized_ = true;

    SendCookieProbe();

    filtered_query_ = FilterQueryString(request.ServerVariables("QUERY_STRING"));
    referer_ = request.ServerVariables("SCRIPT_NAME");
    if (!filtered_query_.empty()) referer_ += "?" + filtered_query_;
    site_base_ = "http://" + request.ServerVariables("HTTP_HOST");
    ip_addr_ = GetClientIP();

    export_ = true;
    decorated_ = false;
    partner_root_searched_ = false;
    partner_root_ = 0;

    InitPageHead();
    LoadVisitor();
    DetectImageTypes();
    LoadCoop();

    back_color_.clear();
    back_image_.clear();

    counted_visit_ = platform::LCase(request.ServerVariables("SCRIPT_NAME")) ==
                     platform::LCase(kernel.PathName("index.asp"));
    if (counted_visit_) CountVisit();

    page_no_ = ReadPageNumber(request.QueryString().Get("PageNo"));
    page_id_ = ReadPageNumber(request.QueryString().Get("PageId"));

    LoadMiscStaples();
}

void ICore::Terminate() noexcept {
    if (!initialized_) return;
    if (rendered_body_ && export_) {
        EndStep("export", [&] {
            platform::Response& response = shared::Resp();
            response.SetContentType(rendered_type_);
            response.SetCharset("utf-8");
            response.BinaryWrite(*rendered_body_);
        });
        ReleasePage();
        return;
    }
    if (!decorated_) {
        EndStep("body style", [&] { ApplyBodyStyle(); });
        EndStep("hit beacon", [&] { ExportLogBeacon(); });
    }
    if (export_ && xml_) {
        std::shared_ptr<RenderedPage> kept;
        std::optional<std::string> failure;
        std::optional<std::string> built;
        const std::size_t written_before = shared::Resp().Body().size();
        EndStep("placeholders", [&] {
            const std::shared_ptr<platform::xml::Document> doc = xml_->Core();
            const std::string unfilled = doc->Xml();
            // A page whose text was built before for this kind of visitor: its kept bytes, with
            // this visitor's values, without filling, loading and transforming it again.
            EndStep("kept bytes", [&] { built = ServeBuilt(unfilled); });
            if (built) return;
            if (!pending_key_.empty()) {
                EndStep("kept bytes", [&] { kept = MakeRendered(unfilled); });
            }
            const std::string filled = FillPlaceholders(unfilled);
            // A text that does not load gives the visitor the parser's reason, never an empty page.
            if (!doc->LoadXml(filled)) failure = doc->ParseErrorReason();
        });
        if (built) {
            EndStep("export", [&] {
                platform::Response& response = shared::Resp();
                response.SetContentType(rendered_type_);
                response.SetCharset("utf-8");
                response.BinaryWrite(*built);
            });
        } else if (failure) {
            platform::LogWarning("front page end: the filled page does not load: " + *failure);
            EndStep("export", [&] { markup::IXML::ExportFailure(shared::Resp(), *failure); });
            kept.reset();
        } else {
            EndStep("export", [&] { xml_->SetExport(shared::Resp()); });
        }
        if (kept) {
            EndStep("kept bytes", [&] {
                const std::string& body = shared::Resp().Body();
                if (body.size() >= written_before) {
                    KeepRendered(std::move(kept), std::string_view(body).substr(written_before));
                }
            });
        }
    }
    ReleasePage();
}

void ICore::ReleasePage() noexcept {
    rendered_body_.reset();
    kept_hit_.reset();
    candidate_key_.clear();
    candidate_stamp_.clear();
    pending_key_.clear();
    pending_stamp_.clear();
    xml_.reset();
    coop_.reset();
    content_.reset();
    staple_.reset();
    mapping_.reset();
    query_.clear();
    home_.reset();
    user_.reset();
    shared::ReleaseKernel();
    initialized_ = false;
}

void ICore::SendCookieProbe() { cookie_ = ProbeCookie(); }

bool ICore::ProbeCookie() {
    if (shared::Req().Cookies().Get("COOKIE") == "1") return true;
    platform::Cookie& probe = shared::Resp().Cookies("COOKIE");
    probe.value = "1";
    probe.expires = TenYearsAfter(platform::Now());
    probe.path = shared::ToStr(shared::GetAppCache("Zavio.Home"));
    return false;
}

void ICore::SetQuery(std::string_view key, const Variant& value) {
    auto it = query_.begin();
    while (it != query_.end() && it->first != key) ++it;
    if (value.IsEmpty()) {
        if (it != query_.end()) query_.erase(it);
        return;
    }
    if (it != query_.end()) {
        it->second = value;
    } else {
        query_.emplace_back(std::string(key), value);
    }
    if (key == "Referer") {
        std::string text = shared::ToStr(value);
        if (!text.empty()) referer_ = std::move(text);
    }
}

Variant ICore::Query(std::string_view key) {
    for (const auto& [name, value] : query_) {
        if (name == key) return value;
    }
    query_.emplace_back(std::string(key), Variant());
    return Variant();
}

markup::IXML& ICore::Tree() const {
    if (!xml_)
        throw platform::ComError(platform::err::kObjectRequired, "缺少对象: XMLParser", "ICore");
    return *xml_;
}

void ICore::SetBackSound(std::string_view value) {
    markup::IXML& tree = Tree();
    const auto head = tree.Head();
    std::shared_ptr<platform::xml::Element> sound = head->ChildElement("bgsound");
    if (!sound) {
        sound = tree.Core()->CreateElement("bgsound");
        head->AppendChild(sound);
    }
    sound->SetText(Kernel().PathName("images/" + std::string(value)));
}

void ICore::SetCSS(std::string_view value) {
    markup::IXML& tree = Tree();
    const auto head = tree.Head();
    std::shared_ptr<platform::xml::Element> style = head->ChildElement("style");
    if (!style) {
        // Made as the page tree makes its one style element, so that both add to the same one.
        style = tree.Core()->CreateElement("style");
        style->SetAttribute("type", "text/css");
        head->AppendChild(style);
    }
    style->AppendChild(tree.Core()->CreateTextNode(std::string(value) + "\r\n"));
}

void ICore::Redirect(std::string_view url) {
    // The host's Redirect drops what was written and ends the response at once, so the old
    // Clear after it has nothing left to do.
    shared::Resp().Redirect(url);
}

void ICore::setQuery() {
    markup::IXML& tree = Tree();
    tree.SetInput("MEMID", "hidden", "$(MEMID)", "", "", false);
    tree.SetInput("CoopId", "hidden", "$(CoopId)", "", "", false);
}

void ICore::InitPageHead() {
    runtime::IRuntime& kernel = Kernel();
    xml_->SetDoctype(shared::ToStr(kernel.Config("CheckXHTML")) == "1" ? "" : "wml");
    xml_->SetAccept(shared::Req().ServerVariables("HTTP_ACCEPT"));
    xml_->SetTranslator(kernel.MapPath("config"));
    xml_->SetMeta("http-equiv", "cache-control", "no-cache");
    xml_->SetMeta("http-equiv", "cache-control", "max-age=0");
    const std::string description = shared::ToStr(kernel.Config("Description"));
    if (!description.empty()) xml_->SetMeta("name", "description", description);
    const std::string keywords = shared::ToStr(kernel.Config("Keywords"));
    if (!keywords.empty()) xml_->SetMeta("name", "keywords", keywords);
    xml_->SetTitle(shared::ToStr(kernel.Config("SiteName")));
}

void ICore::DetectImageTypes() {
    const std::string accept = platform::LCase(shared::Req().ServerVariables("HTTP_ACCEPT"));
    const auto has = [&](std::string_view type) { return accept.find(type) != std::string::npos; };
    accept_gif_ = has("image/gif");
    accept_png_ = has("image/png");
    accept_jpg_ = has("image/jpg") || has("image/jpeg");
    accept_wbmp_ = has("image/vnd.wap.wbmp");
}

std::string ICore::FilterQueryString(std::string_view query) {
    std::string out;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view piece = query.substr(start, end - start);
        start = end + 1;
        if (piece.empty()) continue;
        const std::string_view name = piece.substr(0, piece.find('='));
        if (shared::InList("MEMID|CoopId|Referer", name, false)) continue;
        if (!out.empty()) out.push_back('&');
        out.append(piece);
    }
    return out;
}

std::string ICore::GetClientIP() const {
    const platform::Request& request = shared::Req();
    std::string remote = request.ServerVariables("REMOTE_ADDR");
    // Anyone can send the header: it tells the visitor's address only when it comes from a
    // proxy the operator named, and then the proxy's own entry (the last one not itself a
    // trusted proxy) is the one to believe.
    if (!IsTrustedProxy(remote)) return remote;
    std::vector<std::string> items;
    const std::string forwarded = request.ServerVariables("HTTP_X_FORWARDED_FOR");
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = forwarded.find(',', start);
        const std::size_t length = comma == std::string::npos ? std::string::npos : comma - start;
        items.push_back(platform::Trim(std::string_view(forwarded).substr(start, length)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::size_t i = items.size() - 1;
    while (i > 0 && IsTrustedProxy(items[i])) --i;
    return IsValidIP(items[i]) ? items[i] : remote;
}

bool ICore::IsValidIP(std::string_view text) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part =
            text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
        ++parts;
        if (parts > 4 || part.empty()) return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
            if (value > 255) return false;  // also ends the count before it could overflow
        }
        const bool last = dot == std::string_view::npos;
        if ((parts == 1 || last) && value == 0) return false;
        if (last) break;
        start = dot + 1;
    }
    return parts == 4;
}

int32_t ICore::GetVisitCount() {
    const Variant entry = shared::GetAppCache(kVisitCountEntry);
    if (!entry.IsEmpty()) return shared::ToLng(entry);
    const int32_t sum = SumOfVisitCounts();
    // A page that counted while the sum was read has seeded the entry already: its count stands.
    const Variant stored = shared::UpdateAppCache(
        kVisitCountEntry, [&](const Variant& current) -> std::optional<Variant> {
            if (!current.IsEmpty()) return std::nullopt;
            return Variant(sum);
        });
    return shared::ToLng(stored);
}

bool ICore::TryCountVisit() {
    bool counted = false;
    const std::optional<Variant> after = shared::TryUpdateAppCache(
        kVisitCountEntry, [&](const Variant& current) -> std::optional<Variant> {
            if (current.IsEmpty()) return std::nullopt;  // seeding reads the database
            counted = true;
            return NextVisitCount(shared::ToLng(current));
        });
    return after && counted;
}

void ICore::CountVisit() {
    // One step in the store, so that home pages served at once each count.
    std::optional<int32_t> seed;
    for (;;) {
        bool unseeded = false;
        shared::UpdateAppCache(
            kVisitCountEntry, [&](const Variant& current) -> std::optional<Variant> {
                if (current.IsEmpty() && !seed) {
                    unseeded = true;
                    return std::nullopt;
                }
                return NextVisitCount(current.IsEmpty() ? *seed : shared::ToLng(current));
            });
        if (!unseeded) return;
        // The database is read outside the store's lock, and the step is tried again.
        seed = SumOfVisitCounts();
    }
}

int16_t ICore::ReadPageNumber(std::string_view value) {
    // A page number is 1 to 32767; anything else a visitor may type (a word, 0, a negative or a
    // huge number) is the first page rather than an error page.
    const std::optional<double> number = platform::ParseNumber(value);
    if (!number || !(*number > -1.0 && *number < 32768.0)) return 1;
    const int32_t n = platform::RoundToLong(*number);
    return n >= 1 && n <= 32767 ? static_cast<int16_t>(n) : int16_t{1};
}

void ICore::ApplyBodyStyle() {
    if (back_color_.empty() && back_image_.empty()) return;
    std::string style;
    if (!back_color_.empty()) style += "background-color:" + back_color_ + ";";
    if (!back_image_.empty()) {
        style += "background-image:url('" + getImagePath(back_image_) +
                 "');background-repeat:no-repeat;background-attachment:fixed;background-position:"
                 "center;";
    }
    Tree().SetStyle("body", style);
}

}  // namespace zv::front
