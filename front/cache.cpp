// ICore: storing the finished page unfilled (SetExpires) and taking a stored page back.

#include <string>

#include "module_state.hpp"
#include "zv/front/core.hpp"
#include "zv/markup/ixml.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/error.hpp"
#include "zv/platform/fs.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/platform/xml.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/shared/app_cache.hpp"
#include "zv/shared/page_cache.hpp"
#include "zv/shared/time.hpp"

namespace zv::front {

void ICore::SetExpires(std::string_view name, int32_t minutes, bool cache, int32_t id,
                       int32_t follow, int32_t time) {
    markup::IXML& tree = Tree();
    // Once per page: a page stored twice (or served from a stored copy and stored again) must
    // not carry two beacons, which would count its views twice, or two body styles.
    if (!decorated_) {
        decorated_ = true;
        ApplyBodyStyle();
        ExportLogBeacon();
    }

    const std::string kind = platform::LCase(name);
    const int32_t page = kind == "content" ? page_id_ : page_no_;
    if (kind != "index" && kind != "staple" && kind != "content") return;

    if (cache) {
        const std::string entry = shared::StoredPageName(kind, id, page);
        shared::SetAppCache(entry, platform::Variant(tree.Core()->Xml()));
        const platform::Date expires{platform::Now().seconds + int64_t{minutes} * 60};
        shared::SetAppCache(entry + ".Expires", platform::Variant(expires));
        return;
    }

    runtime::IRuntime& kernel = Kernel();
    if (kind == "index") {
        tree.Save(kernel.MapPath("cache/index.xml"));
    } else if (kind == "staple") {
        const std::string folder = kernel.MapPath("cache/staple" + std::to_string(id));
        platform::fs::MakeFolder(folder, "ICore");
        tree.Save(folder + "/index_" + std::to_string(page) + ".xml");
    } else {
        const std::string section = kernel.MapPath("cache/staple" + std::to_string(follow));
        platform::fs::MakeFolder(section, "ICore");
        const std::string day =
            section + "/" + shared::FormatDate(shared::StampToDate(time), "YYYYMMDD");
        platform::fs::MakeFolder(day, "ICore");
        tree.Save(day + "/content_" + std::to_string(id) + "_" + std::to_string(page) + ".xml");
    }
}

bool ICore::LoadStoredPage(std::string_view text) {
    const bool loaded = Tree().LoadStored(text);
    AdoptCandidate(loaded);
    if (!loaded) return false;
    decorated_ = true;  // the stored page carries its body style and hit beacon
    return true;
}

bool ICore::LoadStoredFile(const std::string& path) {
    const bool loaded = Tree().LoadStoredFile(path);
    AdoptCandidate(loaded);
    if (!loaded) return false;
    decorated_ = true;
    return true;
}

void ICore::AdoptCandidate(bool loaded) noexcept {
    // Only a stored page that is now the page's tree has its final bytes kept (ServeRendered).
    if (loaded && !candidate_key_.empty()) {
        pending_key_ = std::move(candidate_key_);
        pending_stamp_ = std::move(candidate_stamp_);
    }
    candidate_key_.clear();
    candidate_stamp_.clear();
}

}  // namespace zv::front
