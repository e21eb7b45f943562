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

// The host object, or the "object required" error when no page has started on this thread.
platform::Application& App();
platform::Request& Req();
platform::Response& Resp();
platform::Server& Srv();

}  // namespace zv::shared
