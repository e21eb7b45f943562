// IRuntime: page start and end, the shared settings document, product information, site paths.
#include "zv/runtime/runtime.hpp"

#include "zv/runtime/host_scope.hpp"

#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/memroy.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/file.hpp"
#include "zv/shared/host_state.hpp"
#include "zv/shared/translate.hpp"

namespace zv::runtime {

using platform::Variant;

namespace {

// Opens and closes one page around the host's calls. InitPage takes the settings document from the
// application cache, or LoadConfig reads it from the file and puts it there; then the product
// table is filled, the memory object made and the connection state reset. Config and SetConfig
// work on that document, and a change only sets a flag until EndPage writes the file. EndPage runs
// from OnEndPage or else from the destructor, and gives the host back last, since saving still
// maps paths through it.
constexpr const char* kConfigEntry = "Zavio.Config";
constexpr const char* kConfigPath = "config/config.xml";

}  // namespace

// Repeats until the search text is gone, which one pass may not manage: "a|||b" with "||" to "|"
// gives "a||b" first and "a|b" next. An empty search is found in any text, so it has to leave
// before the loop, and the replacement must not contain the search text, or the loop would not
// end.
std::string ReplaceAll(std::string_view text, std::string_view search,
                       std::string_view replacement) {
    std::string out = platform::Replace(text, search, replacement);
    if (search.empty()) return out;
    while (out.find(search) != std::string::npos) out = platform::Replace(out, search, replacement);
    return out;
}

HostScope::HostScope(const platform::ScriptingContext& context) { shared::TakeHost(context); }

HostScope::~HostScope() { shared::ReleaseHost(); }

IRuntime::IRuntime() = default;

IRuntime::~IRuntime() {
    if (started_) EndPage();
}

void IRuntime::OnStartPage(const platform::ScriptingContext& context) {
    shared::TakeHost(context);
    InitPage();
    started_ = true;
}

void IRuntime::OnEndPage() {
    if (!started_) return;
    EndPage();
}

void IRuntime::InitPage() {
    const Variant entry = shared::GetAppCache(kConfigEntry);
    config_ = entry.ObjectAs<platform::xml::Document>();
    if (!config_) LoadConfig();
    config_changed_ = false;
    LoadProductInfo();
    memory_ = std::make_shared<IMemroy>();
    ResetConnectionState();
}

void IRuntime::LoadConfig() {
    const std::string path = MapPath(kConfigPath);
    auto doc = std::make_shared<platform::xml::Document>();
    doc->Load(path);
    // A missing file passes silently; one that exists but did not parse is logged. Both go on with
    // an empty document, which is cached as well, so that later pages find it there instead of
    // reading the file again.
    if (doc->ParseErrorCode() != 0 || !doc->HasRoot()) {
        if (platform::fs::Exists(path)) {
            platform::LogError("settings file " + path +
                               " did not parse: " + doc->ParseErrorReason());
        }
        doc->Reset("Zavio", "utf-8");
    }
    shared::SetAppCache(kConfigEntry, Variant(doc));
    config_ = std::move(doc);
}

void IRuntime::LoadProductInfo() {
    product_info_[0] = {"ProName", ZV_PRO_NAME};
    product_info_[1] = {"ProMajor", "1"};
    product_info_[2] = {"ProMinor", "3"};
    product_info_[3] = {"ProBuild", "20061101"};
    product_info_[4] = {"ProVName", product_info_[0].second + " v" + product_info_[1].second + "." +
                                        product_info_[2].second};
    product_info_[5] = {"ProLName", ZV_PRO_LNAME};
    product_info_[6] = {"ProDesign", ZV_PRO_DESIGN};
    product_info_[7] = {"MainAddr", ZV_PRO_MAIN_ADDR};
    product_info_[8] = {"WAPAddr", ZV_PRO_WAP_ADDR};
    product_info_[9] = {"BBSAddr", ZV_PRO_BBS_ADDR};
    product_info_[10] = {"EmailAddr", ZV_PRO_EMAIL};
    product_info_[11] = {"MSNAddr", ZV_PRO_MSN};
    product_info_[12] = {"QQAddr", ZV_PRO_QQ};
    product_info_[13] = {"PhoneAddr", ZV_PRO_PHONE};
}

// EndPage and the destructor that may call it must not throw, so an error here ends as a log
// entry.
void IRuntime::SaveConfig() noexcept {
    try {
        const std::string path = MapPath(kConfigPath);
        // A broken file is set aside first, so that an operator's settings that failed to parse
        // are never lost to a document holding only the keys written since.
        shared::KeepUnparsableXml(path, "settings file");
        if (!config_->Save(path))
            platform::LogError("settings file " + path + " could not be written");
    } catch (const std::exception& e) {
        platform::LogError(std::string("settings not saved: ") + e.what());
    }
}

void IRuntime::EndPage() noexcept {
    // Cleared first, so that the destructor does not end the page again after OnEndPage.
    started_ = false;
    // The memory goes first, so that a failure later in the teardown cannot cost the visitor it.
    if (memory_) memory_->Finish();
    memory_.reset();
    if (config_changed_ && config_) SaveConfig();
    config_changed_ = false;
    config_.reset();
    CloseConnection();
    shared::ReleaseHost();
}

std::string IRuntime::PathName(std::string_view path) const {
    // No slash is put between the two parts: "/site/" as home and "config/config.xml" give
    // "/site/config/config.xml".
    if (!path.empty() && path.front() == '/') return std::string(path);
    return shared::ToStr(shared::GetAppCache("Zavio.Home")) + std::string(path);
}

std::string IRuntime::MapPath(std::string_view path) const {
    return shared::Srv().MapPath(PathName(path));
}

Variant IRuntime::Cache(std::string_view name) const { return shared::GetAppCache(name); }

void IRuntime::SetCache(std::string_view name, Variant value) {
    shared::SetAppCache(name, std::move(value));
}

Variant IRuntime::Config(std::string_view key) const {
    // This key is put together from four others. An empty one in the middle leaves a double bar,
    // which is squeezed: "jpg", "", "avi" and "zip" give "jpg||avi|zip", then "jpg|avi|zip".
    if (key == "AllowAttach") {
        const std::string joined =
            shared::ToStr(Config("AllowImage")) + "|" + shared::ToStr(Config("AllowRing")) + "|" +
            shared::ToStr(Config("AllowVideo")) + "|" + shared::ToStr(Config("AllowSoft"));
        return Variant(ReplaceAll(joined, "||", "|"));
    }
    if (!config_)
        throw platform::ComError(platform::err::kObjectRequired, "缺少对象: 设置文档", "IRuntime");
    auto text = config_->ChildText(key);
    if (!text) return Variant();
    return Variant(std::move(*text));
}

void IRuntime::SetConfig(std::string_view key, const Variant& value) {
    if (!config_)
        throw platform::ComError(platform::err::kObjectRequired, "缺少对象: 设置文档", "IRuntime");
    // Values are kept as text, so Config returns text whatever type was set.
    config_->SetChildText(key, shared::ToStr(value));
    config_changed_ = true;
}

std::string IRuntime::Env(std::string_view key) const {
    for (const auto& [k, v] : product_info_) {
        if (k == key) return v;
    }
    return {};
}

}  // namespace zv::runtime
