// The HTTP fetcher over the platform's client.
#include "zv/shared/http_get.hpp"

#include <exception>

namespace zv::shared {

std::shared_ptr<platform::net::HttpClient> CreateHTTP() {
    // One client type serves here, so there is no list of request objects to try in turn.
    try {
        auto client = std::make_shared<platform::net::HttpClient>();
        if (!client->Valid()) return nullptr;
        platform::net::FetchOptions& o = client->Options();
        o.resolve_timeout = std::chrono::milliseconds(1000);
        o.connect_timeout = std::chrono::milliseconds(3000);
        o.send_timeout = std::chrono::milliseconds(10000);
        o.receive_timeout = std::chrono::milliseconds(30000);
        return client;
    } catch (const std::exception&) {
        return nullptr;
    }
}

platform::Variant HTTPGet(std::string_view url) {
    try {
        const auto client = CreateHTTP();
        if (!client) return {};
        platform::net::FetchResult r = client->Get(url);
        if (!r.Completed() || r.status != 200) return {};
        return platform::Variant(std::move(r.body));
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace zv::shared
