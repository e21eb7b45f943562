// A small HTTP server on loopback for client tests: each request's target picks a canned answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zv::testing {

class LoopbackHttpServer {
public:
    // The whole raw answer for a request target ("/path?query"), or nullopt to never answer
    // (the connection is held open until the server stops).
    using Handler = std::function<std::optional<std::string>(const std::string& target)>;

    explicit LoopbackHttpServer(Handler handler);
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;
    ~LoopbackHttpServer();

    uint16_t Port() const noexcept { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string Url(const std::string& path) const;
    // Targets requested so far, in order.
    std::vector<std::string> Requests() const;

    // An answer with a status line, Content-Length and the body.
    static std::string Answer(int status, const std::string& body, const std::string& headers = {});

private:
    void Run();

    Handler handler_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<int> held_;
    mutable std::mutex mu_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace zv::testing
