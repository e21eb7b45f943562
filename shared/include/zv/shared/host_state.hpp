// The host objects of the page now running on this thread, as this deliverable's OnStartPage
// took them. Each deliverable links its own copy, as the old per-module state was per library.
#pragma once

#include <memory>

#include "zv/platform/host.hpp"

namespace zv::shared {

struct HostObjects {
    std::shared_ptr<platform::Application> application;
    std::shared_ptr<platform::Request> request;
    std::shared_ptr<platform::Response> response;
    std::shared_ptr<platform::Server> server;
    std::shared_ptr<platform::Session> session;
};

HostObjects& Host() noexcept;
void TakeHost(const platform::ScriptingContext& context);
void ReleaseHost() noexcept;

// The context's host objects for the code of the including deliverable, on this thread until the
// end of the scope: for code that runs outside a page's objects (the network threads' answers).
// Inline, so that each deliverable takes its own copy.
class HostScope {
public:
    explicit HostScope(const platform::ScriptingContext& context) { TakeHost(context); }
    HostScope(const HostScope&) = delete;
    HostScope& operator=(const HostScope&) = delete;
    ~HostScope() { ReleaseHost(); }
};

// The host object, or the "object required" error when no page has started on this thread.
platform::Application& App();
platform::Request& Req();
platform::Response& Resp();
platform::Server& Srv();

}  // namespace zv::shared
