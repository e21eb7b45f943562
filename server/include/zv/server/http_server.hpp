// The HTTP/1.1 server: a listener with a few network threads that read and write the connections,
// and a pool of page workers, sized to the cores, that run the pages. Limits and time-outs are
// settings with safe defaults.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "zv/server/static_files.hpp"

namespace zv::server {

struct ServerOptions {
    std::string address = "127.0.0.1";     // IPv4 or IPv6 literal
    uint16_t port = 8080;                  // 0 takes a free port (see HttpServer::Port)
    int threads = 4;                       // page workers
    int network_threads = 1;               // threads that read requests and write answers
    std::size_t header_limit = 16 * 1024;  // request line and header fields
    // The largest request body, whatever the target reads (see BodyLimitFor).
    std::size_t body_limit = 32 * 1024 * 1024;
    // A body larger than this is kept in an unnamed temporary file in spool_folder ("" for the
    // system's temporary folder) while it arrives, so that bodies in flight hold little memory.
    std::size_t body_memory_limit = 64 * 1024;
    std::string spool_folder;
    // The whole header must arrive within this time, which also bounds an idle keep-alive
    // connection.
    std::chrono::milliseconds header_timeout{20000};
    // Each part of a body or of an answer must move within this time.
    std::chrono::milliseconds body_timeout{30000};
    // The whole body must have arrived this long after its header; a slower client is dropped.
    std::chrono::milliseconds body_deadline{120000};
    std::chrono::milliseconds write_timeout{30000};
    // Connections open at once; one more is answered 503 and closed.
    std::size_t max_connections = 512;
    // After refusing a request, how long its unread rest is drained so that the client reads the
    // answer.
    std::chrono::milliseconds linger_timeout{3000};
};

using RequestHandler = std::function<Reply(platform::HttpRequest request)>;
// Answers on the network thread what needs no page (a public file, a target that names nothing);
// nullopt sends the request on to a page worker.
using QuickHandler = std::function<std::optional<Reply>(const platform::HttpRequest& request)>;

// The most body that the request target reads. A larger body is not read: the request goes to
// the handler with its unread_body_length set, and the connection closes after the answer.
using BodyLimitFor = std::function<std::size_t(std::string_view target)>;

class HttpServer {
public:
    // Binds and listens at once; throws std::system_error when the address cannot be used.
    // Without body_limit_for every target reads up to options.body_limit; without quick every
    // request goes to a page worker.
    HttpServer(ServerOptions options, RequestHandler handler, BodyLimitFor body_limit_for = {},
               QuickHandler quick = {});
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    uint16_t Port() const noexcept;

    // Makes SIGINT and SIGTERM call Stop. Call before Run.
    void StopOnSignals();
    // Serves on the network threads (this one included) and the page workers until Stop, then
    // returns when every request in flight has been answered.
    void Run();
    // Stops accepting, closes idle connections and lets the pages in flight finish; their
    // connections close after the answer. Safe from any thread, more than once.
    void Stop();

    struct Impl;  // the listener's state, shared with its sessions

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace zv::server
