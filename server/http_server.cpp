// HTTP/1.1 over Boost.Beast: the listener, one session per connection on the network threads,
// and the page workers that run the pages.
#include "zv/server/http_server.hpp"

#include <algorithm>
#include <array>
#include <atomic>
// Asio's scheduler trips GCC 12's -Wnull-dereference when inlined at -O2 and above (a false
// positive inside the library); the warning stays on for this file's own code below.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#pragma GCC diagnostic pop
#include <csignal>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include "request_body.hpp"
#include "zv/platform/clock.hpp"
#include "zv/platform/log.hpp"
#include "zv/platform/utf8.hpp"
#include "zv/server/page_host.hpp"

namespace zv::server {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Tcp = net::ip::tcp;

namespace {

// After a refused request at most this much of its rest is read and dropped.
constexpr std::size_t kMaxDiscard = 1024 * 1024;
// A connection's answer buffer larger than this is given back after the answer.
constexpr std::size_t kKeptBodyCapacity = 256 * 1024;

Reply ServerReply(int status) {
    Reply r;
    r.response = StatusPage(status);
    return r;
}

bool IsHttpError(const beast::error_code& ec) {
    return ec.category() == http::make_error_code(http::error::bad_target).category();
}

// A header that would break the answer's framing (a line break or NUL in it) is never sent.
bool SafeHeader(std::string_view name, std::string_view value) {
    if (name.empty()) return false;
    for (char c : name) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == ':' || c == 0x7F) return false;
    }
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') return false;
    }
    return true;
}

// The Date header changes once a second; each network thread formats it once for that second.
const std::string& CurrentHttpDate() {
    thread_local int64_t second = -1;
    thread_local std::string text;
    const int64_t now = platform::UnixNow();
    if (now != second) {
        text = FormatHttpDate(now);
        second = now;
    }
    return text;
}

std::string AddressText(const Tcp::endpoint& endpoint) {
    net::ip::address a = endpoint.address();
    // A dual-stack listener sees IPv4 visitors as ::ffff:a.b.c.d; pages expect a.b.c.d.
    if (a.is_v6() && a.to_v6().is_v4_mapped())
        a = net::ip::make_address_v4(net::ip::v4_mapped, a.to_v6());
    return a.to_string();
}

}  // namespace

class Session;

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
    Impl(ServerOptions o, RequestHandler h, BodyLimitFor b, QuickHandler q)
        : options(std::move(o)),
          handler(std::move(h)),
          body_limit_for(std::move(b)),
          quick(std::move(q)),
          loops(MakeLoops(std::max(1, options.network_threads))),
          workers(static_cast<std::size_t>(std::max(1, options.threads))),
          acceptor(*loops.front()),
          signals(*loops.front()),
          retry_timer(*loops.front()) {
        idle.reserve(loops.size());
        for (const auto& loop : loops) idle.push_back(net::make_work_guard(*loop));
    }

    static std::vector<std::unique_ptr<net::io_context>> MakeLoops(int count) {
        std::vector<std::unique_ptr<net::io_context>> out;
        out.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) out.push_back(std::make_unique<net::io_context>(1));
        return out;
    }

    // The loop of the next connection, in turn.
    net::io_context& NextLoop() { return *loops[next_loop++ % loops.size()]; }

    void Accept();
    void Stop();

    ServerOptions options;
    RequestHandler handler;
    BodyLimitFor body_limit_for;
    QuickHandler quick;
    // One event loop per network thread: a connection lives on one loop, so that its handlers
    // need no strand and the threads share no queue of their own.
    std::vector<std::unique_ptr<net::io_context>> loops;
    // Keep the loops running while they have no connection, until Stop.
    std::vector<net::executor_work_guard<net::io_context::executor_type>> idle;
    std::atomic<std::size_t> next_loop{0};
    // Pages run here, never on the network threads, so that a slow page does not hold up the
    // connections of others and no more pages run at once than there are cores to run them.
    net::thread_pool workers;
    Tcp::acceptor acceptor;
    net::signal_set signals;
    net::steady_timer retry_timer;
    std::atomic<bool> stopping{false};
    std::atomic<std::size_t> connections{0};  // the sessions counted against max_connections
    std::mutex sessions_mu;
    std::unordered_map<const Session*, std::weak_ptr<Session>> sessions;
};

// One connection: reads a request (header, then body), has it answered, writes the answer, and
// waits for the next request while the client keeps the connection.
class Session : public std::enable_shared_from_this<Session> {
public:
    // A counted session holds one of the server's max_connections until it ends.
    Session(Tcp::socket socket, net::io_context& loop, std::shared_ptr<HttpServer::Impl> server,
            bool counted)
        : stream_(std::move(socket)), loop_(loop), server_(std::move(server)), counted_(counted) {
        beast::error_code ec;
        stream_.socket().set_option(Tcp::no_delay(true), ec);
        const Tcp::endpoint remote = stream_.socket().remote_endpoint(ec);
        if (!ec) remote_addr_ = AddressText(remote);
        const Tcp::endpoint local = stream_.socket().local_endpoint(ec);
        if (!ec) {
            local_addr_ = AddressText(local);
            local_port_ = local.port();
        }
    }

    ~Session() {
        if (counted_) --server_->connections;
        std::lock_guard lock(server_->sessions_mu);
        server_->sessions.erase(this);
    }

    void Start() {
        {
            std::lock_guard lock(server_->sessions_mu);
            server_->sessions.emplace(this, weak_from_this());
        }
        net::dispatch(stream_.get_executor(),
                      beast::bind_front_handler(&Session::ReadHeader, shared_from_this()));
    }

    // A connection over the server's limit: told so at once, then closed.
    void StartBusy() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            Reply reply = ServerReply(503);
            reply.response.headers.emplace_back("Retry-After", "5");
            self->Send(std::move(reply), 11, false, After::kLinger);
        });
    }

    // On stop: a connection waiting for a request closes now; one with a request in hand finishes
    // it.
    void StopIfIdle() {
        net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
            if (self->state_ == State::kReadingHeader) self->stream_.cancel();
        });
    }

private:
    enum class State { kBusy, kReadingHeader, kClosed };
    enum class After { kNextRequest, kClose, kLinger };

    const ServerOptions& Options() const { return server_->options; }

    void ReadHeader() {
        if (server_->stopping) return Close();
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(Options().header_limit));
        // The body's limit is the target's, known once the header has come (OnHeader). (This
        // Beast compares an unset limit as smaller than any length, so the widest is set.)
        parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        auto& body = parser_->get().body();
        body.memory_limit = Options().body_memory_limit;
        body.spool_folder = Options().spool_folder;
        unread_.reset();
        state_ = State::kReadingHeader;
        stream_.expires_after(Options().header_timeout);
        http::async_read_header(stream_, buffer_, *parser_,
                                beast::bind_front_handler(&Session::OnHeader, shared_from_this()));
    }

    void OnHeader(beast::error_code ec, std::size_t) {
        state_ = State::kBusy;
        if (ec) return OnReadError(ec);
        if (parser_->is_done()) return Handle();
        const auto& req = parser_->get();
        body_cap_ = BodyCap({req.target().data(), req.target().size()});
        if (const auto length = parser_->content_length(); length && *length > body_cap_) {
            // Not read at all: the page hears how long it was and answers with its own refusal.
            unread_ = *length;
            return Handle();
        }
        parser_->body_limit(body_cap_);
        body_deadline_ = std::chrono::steady_clock::now() + Options().body_deadline;
        const auto expect = req[http::field::expect];
        if (req.version() >= 11 &&
            platform::IEquals({expect.data(), expect.size()}, "100-continue")) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            stream_.expires_after(Options().write_timeout);
            net::async_write(stream_, net::buffer(kContinue),
                             [self = shared_from_this()](beast::error_code wec, std::size_t) {
                                 if (wec) return self->Close();
                                 self->ReadBody();
                             });
            return;
        }
        ReadBody();
    }

    // The target's limit within the server's.
    std::size_t BodyCap(std::string_view target) const {
        std::size_t cap = Options().body_limit;
        if (server_->body_limit_for) cap = std::min(cap, server_->body_limit_for(target));
        return cap;
    }

    void ReadBody() {
        // Each read gets the idle time-out, but never beyond the body's deadline.
        const auto now = std::chrono::steady_clock::now();
        if (now >= body_deadline_) return Close();
        stream_.expires_after(std::min<std::chrono::steady_clock::duration>(Options().body_timeout,
                                                                            body_deadline_ - now));
        http::async_read_some(stream_, buffer_, *parser_,
                              beast::bind_front_handler(&Session::OnBody, shared_from_this()));
    }

    void OnBody(beast::error_code ec, std::size_t) {
        if (ec) return OnReadError(ec);
        if (parser_->is_done()) return Handle();
        ReadBody();
    }

    void OnReadError(const beast::error_code& ec) {
        if (ec == http::error::header_limit) return Refuse(431);
        if (ec == http::error::body_limit) {
            if (!parser_->is_header_done()) return Refuse(413);
            // A chunked body that outgrew the target's limit: left unread from here, as a too
            // long declared one is.
            unread_ = static_cast<uint64_t>(body_cap_) + 1;
            return Handle();
        }
        if (IsBodyStoreError(ec)) {
            platform::LogWarning("request body: no room for it in the spool folder");
            return Refuse(503);
        }
        // A broken message is answered; a closed, reset, timed-out or cancelled connection is not.
        if (IsHttpError(ec) && ec != http::error::end_of_stream &&
            ec != http::error::partial_message) {
            return Refuse(400);
        }
        Close();
    }

    void Handle() {
        auto& req = parser_->get();
        platform::HttpRequest request;
        request.method = std::string(req.method_string());
        request.target = std::string(req.target());
        for (const auto& field : req) {
            request.headers.emplace_back(std::string(field.name_string()),
                                         std::string(field.value()));
        }
        if (unread_) {
            request.unread_body_length = *unread_;
        } else {
            MoveBodyInto(req.body(), request);
        }
        request.remote_addr = remote_addr_;
        request.local_addr = local_addr_;
        request.local_port = local_port_;
        const bool head = req.method() == http::verb::head;
        const unsigned version = req.version();
        const bool keep_alive = req.keep_alive();
        parser_.reset();

        // The rest of an unread body is still on its way: drained for a while, then closed.
        const bool unread = unread_.has_value();
        if (server_->quick) {
            std::optional<Reply> quick;
            try {
                quick = server_->quick(request);
            } catch (const std::exception& e) {
                platform::LogError(std::string("request handler: ") + e.what());
                quick = ServerReply(500);
            }
            if (quick) return Answer(std::move(*quick), version, head, keep_alive, unread);
        }
        // The guard keeps the network threads running while the page is away on a worker.
        net::post(server_->workers,
                  [self = shared_from_this(), request = std::move(request), head, version,
                   keep_alive, unread, guard = net::make_work_guard(loop_)]() mutable {
                      Reply reply = self->RunPage(std::move(request));
                      net::post(self->stream_.get_executor(), [self, reply = std::move(reply), head,
                                                               version, keep_alive, unread,
                                                               guard = std::move(guard)]() mutable {
                          self->Answer(std::move(reply), version, head, keep_alive, unread);
                      });
                  });
    }

    void Answer(Reply reply, unsigned version, bool head, bool keep_alive, bool unread) {
        const bool keep = keep_alive && !server_->stopping && !unread;
        Send(std::move(reply), version, head,
             keep     ? After::kNextRequest
             : unread ? After::kLinger
                      : After::kClose);
    }

    Reply RunPage(platform::HttpRequest request) noexcept {
        try {
            return server_->handler(std::move(request));
        } catch (const std::exception& e) {
            platform::LogError(std::string("request handler: ") + e.what());
        } catch (...) {
            platform::LogError("request handler: unknown error");
        }
        return ServerReply(500);
    }

    // The status answer of a request that is not read to its end; the connection closes after it.
    void Refuse(int status) { Send(ServerReply(status), 11, false, After::kLinger); }

    template <class Body>
    void FillHead(http::response<Body>& res, const platform::HttpResponse& from, unsigned version,
                  bool keep) {
        res.version(version);
        res.result(static_cast<unsigned>(from.status));
        for (const auto& [name, value] : from.headers) {
            if (SafeHeader(name, value)) {
                res.insert(name, value);
            } else {
                platform::LogWarning("header dropped from the answer: " + name.substr(0, 64));
            }
        }
        res.set(http::field::date, CurrentHttpDate());
        res.keep_alive(keep);
    }

    void Send(Reply reply, unsigned version, bool head, After after) {
        const int status = reply.response.status;
        const bool bodiless = status < 200 || status == 204 || status == 304;
        const bool keep = after == After::kNextRequest;
        if (reply.file && !head && !bodiless) {
            auto res = std::make_shared<http::response<http::file_body>>();
            FillHead(*res, reply.response, version, keep);
            beast::file file;
            file.native_handle(reply.file.Release());
            beast::error_code ec;
            res->body().reset(std::move(file), ec);
            if (ec) {
                platform::LogError("file answer: " + ec.message());
                return Send(ServerReply(500), version, head, After::kClose);
            }
            res->content_length(reply.file_size);
            return Write(std::move(res), after);
        }
        // Text and kept bytes go out as the header block and the body, written straight from
        // this connection's buffers.
        std::optional<uint64_t> length;
        if (!bodiless) {
            // HEAD answers carry the length of the body they leave out.
            length = reply.file          ? reply.file_size
                     : reply.shared_body ? reply.shared_body->size()
                                         : reply.response.body.size();
        }
        WriteHead(out_head_, reply.response, version, keep, length);
        out_body_.clear();
        out_shared_.reset();
        if (!head && !bodiless) {
            if (reply.shared_body) {
                out_shared_ = std::move(reply.shared_body);
            } else {
                out_body_ = std::move(reply.response.body);
            }
        }
        out_done_ = 0;
        WriteText(after);
    }

    // The status line and header fields as the file answers' serializer writes them.
    static void WriteHead(std::string& out, const platform::HttpResponse& from, unsigned version,
                          bool keep, std::optional<uint64_t> length) {
        out.clear();
        out += version >= 11 ? "HTTP/1.1 " : "HTTP/1.0 ";
        out += std::to_string(from.status);
        out += ' ';
        const auto reason = http::obsolete_reason(static_cast<http::status>(from.status));
        out.append(reason.data(), reason.size());
        out += "\r\n";
        for (const auto& [name, value] : from.headers) {
            // The framing is the server's own.
            if (platform::IEquals(name, "Content-Length") ||
                platform::IEquals(name, "Transfer-Encoding") ||
                platform::IEquals(name, "Connection") || platform::IEquals(name, "Date")) {
                continue;
            }
            if (!SafeHeader(name, value)) {
                platform::LogWarning("header dropped from the answer: " + name.substr(0, 64));
                continue;
            }
            out += name;
            out += ": ";
            out += value;
            out += "\r\n";
        }
        out += "Date: ";
        out += CurrentHttpDate();
        out += "\r\n";
        if (length) {
            out += "Content-Length: ";
            out += std::to_string(*length);
            out += "\r\n";
        }
        if (version >= 11 && !keep) out += "Connection: close\r\n";
        if (version < 11 && keep) out += "Connection: keep-alive\r\n";
        out += "\r\n";
    }

    // Writes what is left of the header block and the body, part by part, so that the time-out
    // bounds a stalled client, not a long answer.
    void WriteText(After after) {
        const std::string_view body = out_shared_ ? std::string_view(*out_shared_) : out_body_;
        const std::size_t head_done = std::min(out_done_, out_head_.size());
        const std::size_t body_done = out_done_ - head_done;
        const std::array<net::const_buffer, 2> parts{
            net::buffer(out_head_.data() + head_done, out_head_.size() - head_done),
            net::buffer(body.data() + body_done, body.size() - body_done)};
        stream_.expires_after(Options().write_timeout);
        stream_.async_write_some(
            parts, [self = shared_from_this(), after](beast::error_code ec, std::size_t n) {
                if (ec) return self->Close();
                self->out_done_ += n;
                const std::size_t total =
                    self->out_head_.size() +
                    (self->out_shared_ ? self->out_shared_->size() : self->out_body_.size());
                if (self->out_done_ < total) return self->WriteText(after);
                self->out_shared_.reset();
                // A connection keeps a page's worth of buffer for the next answer, not a
                // download's.
                if (self->out_body_.capacity() > kKeptBodyCapacity) {
                    std::string().swap(self->out_body_);
                } else {
                    self->out_body_.clear();
                }
                self->AfterWrite(after);
            });
    }

    template <class Body>
    void Write(std::shared_ptr<http::response<Body>> res, After after) {
        auto serializer = std::make_shared<http::response_serializer<Body>>(*res);
        WriteSome(std::move(res), std::move(serializer), after);
    }

    // Writes part by part, so that the time-out bounds a stalled client, not a long download.
    template <class Body>
    void WriteSome(std::shared_ptr<http::response<Body>> res,
                   std::shared_ptr<http::response_serializer<Body>> sr, After after) {
        stream_.expires_after(Options().write_timeout);
        auto& serializer = *sr;
        http::async_write_some(stream_, serializer,
                               [self = shared_from_this(), res = std::move(res), sr = std::move(sr),
                                after](beast::error_code ec, std::size_t) mutable {
                                   if (ec) return self->Close();
                                   if (!sr->is_done())
                                       return self->WriteSome(std::move(res), std::move(sr), after);
                                   self->AfterWrite(after);
                               });
    }

    void AfterWrite(After after) {
        switch (after) {
            case After::kNextRequest:
                return ReadHeader();
            case After::kClose:
                return Close();
            case After::kLinger:
                return Linger();
        }
    }

    // Closes the sending side and drops what the client still sends for a short while, so that a
    // client still sending its body reads the answer instead of a reset connection.
    void Linger() {
        beast::error_code ec;
        stream_.socket().shutdown(Tcp::socket::shutdown_send, ec);
        if (ec) return Close();
        discarded_ = 0;
        Discard();
    }

    void Discard() {
        stream_.expires_after(Options().linger_timeout);
        stream_.async_read_some(net::buffer(discard_),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->discarded_ += n;
                                    if (ec || self->discarded_ > kMaxDiscard) return self->Close();
                                    self->Discard();
                                });
    }

    void Close() {
        state_ = State::kClosed;
        beast::error_code ec;
        stream_.socket().shutdown(Tcp::socket::shutdown_send, ec);
        stream_.close();
    }

    beast::tcp_stream stream_;
    net::io_context& loop_;  // the loop that runs this connection's handlers
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<SpoolBody>> parser_;
    std::shared_ptr<HttpServer::Impl> server_;
    bool counted_;
    std::size_t body_cap_ = 0;
    std::chrono::steady_clock::time_point body_deadline_;
    std::optional<uint64_t> unread_;  // the length of a body left unread (over the target's limit)
    State state_ = State::kBusy;
    std::string remote_addr_;
    std::string local_addr_;
    uint16_t local_port_ = 0;
    std::string out_head_;                           // the answer's status line and header
    std::string out_body_;                           // its body text, or
    std::shared_ptr<const std::string> out_shared_;  // its body shared with a cache
    std::size_t out_done_ = 0;                       // how much of both is written
    std::array<char, 4096> discard_{};
    std::size_t discarded_ = 0;
};

void HttpServer::Impl::Accept() {
    net::io_context& loop = NextLoop();
    acceptor.async_accept(
        net::any_io_executor(loop.get_executor()),
        [self = shared_from_this(), &loop](beast::error_code ec, Tcp::socket socket) {
            if (self->stopping || ec == net::error::operation_aborted) return;
            if (ec) {
                // Out of descriptors or a similar fault: try again shortly instead of spinning.
                platform::LogWarning("accept: " + ec.message());
                self->retry_timer.expires_after(std::chrono::milliseconds(100));
                self->retry_timer.async_wait([self](beast::error_code tec) {
                    if (!tec && !self->stopping) self->Accept();
                });
                return;
            }
            if (self->connections >= self->options.max_connections) {
                std::make_shared<Session>(std::move(socket), loop, self, false)->StartBusy();
            } else {
                ++self->connections;
                std::make_shared<Session>(std::move(socket), loop, self, true)->Start();
            }
            self->Accept();
        });
}

void HttpServer::Impl::Stop() {
    if (stopping.exchange(true)) return;
    net::post(*loops.front(), [self = shared_from_this()] {
        beast::error_code ec;
        self->acceptor.close(ec);
        self->signals.cancel(ec);
        self->retry_timer.cancel();
        std::vector<std::shared_ptr<Session>> open;
        {
            std::lock_guard lock(self->sessions_mu);
            for (const auto& [key, weak] : self->sessions) {
                if (auto s = weak.lock()) open.push_back(std::move(s));
            }
        }
        for (const auto& s : open) s->StopIfIdle();
        // Each loop ends once its last connection has.
        for (auto& guard : self->idle) guard.reset();
    });
}

HttpServer::HttpServer(ServerOptions options, RequestHandler handler, BodyLimitFor body_limit_for,
                       QuickHandler quick)
    : impl_(std::make_shared<Impl>(std::move(options), std::move(handler),
                                   std::move(body_limit_for), std::move(quick))) {
    if (impl_->options.threads < 1) impl_->options.threads = 1;
    if (impl_->options.network_threads < 1) impl_->options.network_threads = 1;
    const Tcp::endpoint endpoint(net::ip::make_address(impl_->options.address),
                                 impl_->options.port);
    auto& acceptor = impl_->acceptor;
    acceptor.open(endpoint.protocol());
    acceptor.set_option(net::socket_base::reuse_address(true));
    acceptor.bind(endpoint);
    acceptor.listen(net::socket_base::max_listen_connections);
}

HttpServer::~HttpServer() = default;

uint16_t HttpServer::Port() const noexcept {
    beast::error_code ec;
    return impl_->acceptor.local_endpoint(ec).port();
}

void HttpServer::StopOnSignals() {
    impl_->signals.add(SIGINT);
    impl_->signals.add(SIGTERM);
    impl_->signals.async_wait([impl = impl_](beast::error_code ec, int signal_number) {
        if (ec) return;
        platform::LogInfo("signal " + std::to_string(signal_number) +
                          ": finishing the requests in flight");
        impl->Stop();
    });
}

void HttpServer::Run() {
    if (!impl_->stopping) impl_->Accept();
    auto work = [impl = impl_](std::size_t index) {
        for (;;) {
            try {
                impl->loops[index]->run();
                return;
            } catch (const std::exception& e) {
                platform::LogError(std::string("server thread: ") + e.what());
            }
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(impl_->loops.size() - 1);
    for (std::size_t i = 1; i < impl_->loops.size(); ++i) pool.emplace_back(work, i);
    work(0);
    for (auto& t : pool) t.join();
    // Every page in flight held the network threads until its answer was sent: none is left.
    impl_->workers.join();
}

void HttpServer::Stop() { impl_->Stop(); }

}  // namespace zv::server
