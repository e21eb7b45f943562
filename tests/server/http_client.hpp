// A small HTTP/1.1 client over a raw loopback socket, so tests can send exactly the bytes they
// mean.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "zv/platform/host.hpp"

namespace zv::server::testing {

struct ClientResponse {
    int status = 0;
    platform::HeaderList headers;
    std::string body;
    std::string Header(std::string_view name) const;
};

class HttpClient {
public:
    // Connects to 127.0.0.1:port; Connected() tells whether it worked.
    explicit HttpClient(uint16_t port);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    bool Connected() const noexcept { return fd_ >= 0; }
    // Sends the bytes; false when the connection refused them.
    bool Send(std::string_view bytes);
    // Reads one answer (for a HEAD request: without body). nullopt when the connection closed or
    // nothing came within the cap.
    std::optional<ClientResponse> Read(bool head = false);
    // True when the server closed the connection (end of stream or reset) within the cap.
    bool WaitClosed();

    // GET (or another method) with Host and the extra header lines ("Name: value\r\n" each).
    static std::string Request(std::string_view method, std::string_view target,
                               std::string_view extra = {}, std::string_view body = {});

private:
    // Appends what arrives to pending_; false on end of stream, error or time-out.
    bool Fill();

    int fd_ = -1;
    std::string pending_;
    std::chrono::milliseconds cap_{30000};
};

}  // namespace zv::server::testing
