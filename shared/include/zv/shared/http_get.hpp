// Fetching a resource by address from the server side, for media taken from another site.
#pragma once

#include <memory>
#include <string_view>

#include "zv/platform/net.hpp"
#include "zv/platform/variant.hpp"

namespace zv::shared {

// A request object with the system's time-outs (1 s resolve, 3 s connect, 10 s send, 30 s
// receive); null when none can be made.
std::shared_ptr<platform::net::HttpClient> CreateHTTP();

// The body as bytes when the GET completes with status 200 (an empty body gives an empty byte
// array); the empty value for any failure or other status. Never throws.
platform::Variant HTTPGet(std::string_view url);

}  // namespace zv::shared
