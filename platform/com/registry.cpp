// ProgID registry shared by every deliverable of the process.
#include "zv/platform/registry.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "zv/platform/error.hpp"
#include "zv/platform/utf8.hpp"

namespace zv::platform {

namespace {
// Maps lower-cased ProgIDs to factories in one table per process, written under the exclusive lock
// and searched under the shared one; registering an ID again replaces its factory.
struct Registry {
    std::shared_mutex mu;
    std::map<std::string, ObjectFactory, std::less<>> classes;
};
Registry& TheRegistry() {
    static Registry r;
    return r;
}
}  // namespace

void RegisterClass(std::string_view prog_id, ObjectFactory factory) {
    Registry& r = TheRegistry();
    std::unique_lock lock(r.mu);
    r.classes[LCase(prog_id)] = std::move(factory);
}

ObjectPtr CreateRegisteredObject(std::string_view prog_id) {
    Registry& r = TheRegistry();
    // The factory is copied out and called after the lock is released, since one that itself
    // registers or creates a class would lock mu twice on one thread.
    ObjectFactory factory;
    {
        std::shared_lock lock(r.mu);
        auto it = r.classes.find(LCase(prog_id));
        if (it != r.classes.end()) factory = it->second;
    }
    if (!factory) {
        throw ComError(err::kCannotCreateObject, "无效的 ProgID: " + std::string(prog_id),
                       "Server.CreateObject");
    }
    return factory();
}

}  // namespace zv::platform
