// The loopback HTTP server of the client tests, over POSIX sockets.
#include "http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace zv::testing {

// Listens on a loopback port chosen by the system and answers from a thread of its own, one
// connection at a time. For each connection the thread reads the request head, records the target,
// asks the handler, then sends the raw answer or keeps the socket open unanswered. The list of
// targets is shared with the test under a mutex; the held sockets belong to the thread until it is
// joined.
LoopbackHttpServer::LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listener_);
        // The destructor does not run when a constructor throws, so the socket has to be closed
        // before this.
        throw std::runtime_error("bind failed");
    }
    port_ = ntohs(addr.sin_port);
    // Started last, because Run uses the listener and the other members at once.
    thread_ = std::thread([this] { Run(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // Set before the join, or Run would loop forever. The sockets are closed only after the join,
    // when the thread can no longer use them or add to held_.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    for (int fd : held_) ::close(fd);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
    // The copy is made under the lock, so a caller can walk it while new requests arrive.
    std::lock_guard lock(mu_);
    return requests_;
}

std::string LoopbackHttpServer::Answer(int status, const std::string& body,
                                       const std::string& headers) {
    // Extra headers must each end with their own line break, since the blank line follows them
    // directly.
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" +
           headers + "\r\n" + body;
}

void LoopbackHttpServer::Run() {
    while (!stopping_) {
        pollfd p{listener_, POLLIN, 0};
        // The timeout makes the loop look at stopping_ again at least every 100 ms while idle.
        if (::poll(&p, 1, 100) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The request head: up to the blank line (the clients under test send no body).
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd q{fd, POLLIN, 0};
            // A client that stays silent for two seconds is given up, and whatever has arrived is
            // parsed.
            if (::poll(&q, 1, 2000) <= 0) break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        const size_t sp1 = head.find(' ');
        // Without the test, npos + 1 would wrap to 0 and search from the start. For "GET /a?b
        // HTTP/1.1" the spaces are at 3 and 8, giving "/a?b".
        const size_t sp2 = sp1 == std::string::npos ? sp1 : head.find(' ', sp1 + 1);
        const std::string target =
            sp2 == std::string::npos ? "" : head.substr(sp1 + 1, sp2 - sp1 - 1);
        {
            std::lock_guard lock(mu_);
            // Recorded before answering, so a client that has its answer also finds its request
            // listed.
            requests_.push_back(target);
        }
        // Runs on the server thread with the mutex free, so a handler may call Requests itself.
        const std::optional<std::string> answer = handler_(target);
        if (!answer) {
            held_.push_back(fd);
            continue;
        }
        for (size_t sent = 0; sent < answer->size();) {
            // A send may take only part of the data. MSG_NOSIGNAL turns a client that has gone
            // into an error instead of a signal that ends the process.
            const ssize_t n =
                ::send(fd, answer->data() + sent, answer->size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }
}

}  // namespace zv::testing
