// Per-thread host objects of this deliverable.
#include "zv/shared/host_state.hpp"

#include "zv/platform/error.hpp"

namespace zv::shared {

namespace {
// One set per thread, so access takes no lock; its pointers are empty until TakeHost runs on that
// same thread.
thread_local HostObjects t_host;

template <class T>
T& Required(const std::shared_ptr<T>& p, const char* name) {
    if (!p)
        throw platform::ComError(platform::err::kObjectRequired, std::string("缺少对象: ") + name);
    // The reference shares no ownership: don't keep it past ReleaseHost or the next TakeHost.
    return *p;
}
}  // namespace

HostObjects& Host() noexcept { return t_host; }

void TakeHost(const platform::ScriptingContext& context) {
    t_host.application = context.Application();
    t_host.request = context.Request();
    t_host.response = context.Response();
    t_host.server = context.Server();
    t_host.session = context.Session();
}

// Drops this thread's references; App and its siblings throw again until the next TakeHost.
void ReleaseHost() noexcept { t_host = HostObjects{}; }

platform::Application& App() { return Required(t_host.application, "Application"); }
platform::Request& Req() { return Required(t_host.request, "Request"); }
platform::Response& Resp() { return Required(t_host.response, "Response"); }
// The session has no such checked accessor here: through Host() it may be null.
platform::Server& Srv() { return Required(t_host.server, "Server"); }

}  // namespace zv::shared
