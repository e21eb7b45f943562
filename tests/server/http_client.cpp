// The test client.
#include "http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "zv/platform/utf8.hpp"

namespace zv::server::testing {

// Builds raw HTTP/1.1 requests, sends them over a loopback socket and parses the answers. What
// Fill receives gathers in pending_; Read takes one answer off its front and leaves the rest for
// the next Read, so Reads must follow the order of the requests. WaitClosed drops whatever it
// receives, so it belongs after the last Read.
std::string ClientResponse::Header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
        if (platform::IEquals(k, name)) return v;
    }
    return {};
}

HttpClient::HttpClient(uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure fd_ goes back to -1, which Connected() reports and which keeps the destructor
    // from closing the descriptor a second time.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

HttpClient::~HttpClient() {
    if (fd_ >= 0) ::close(fd_);
}

bool HttpClient::Send(std::string_view bytes) {
    while (!bytes.empty()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer
        // an error return instead of a SIGPIPE that would end the test program.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool HttpClient::Fill() {
    pollfd p{fd_, POLLIN, 0};
    // The cap bounds each wait for data, not the whole answer.
    if (::poll(&p, 1, static_cast<int>(cap_.count())) <= 0) return false;
    char buf[16384];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending_.append(buf, static_cast<std::size_t>(n));
    return true;
}

std::optional<ClientResponse> HttpClient::Read(bool head) {
    std::size_t end;
    while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
        if (!Fill()) return std::nullopt;
    }
    ClientResponse out;
    const std::string head_text = pending_.substr(0, end);
    pending_.erase(0, end + 4);
    std::size_t line_end = head_text.find("\r\n");
    const std::string status_line = head_text.substr(0, line_end);
    // "HTTP/1.1 200" has 12 characters, with the status code from offset 9.
    if (status_line.size() < 12) return std::nullopt;
    out.status = std::atoi(status_line.c_str() + 9);
    while (line_end != std::string::npos) {
        const std::size_t start = line_end + 2;
        line_end = head_text.find("\r\n", start);
        const std::string line = head_text.substr(
            start, line_end == std::string::npos ? std::string::npos : line_end - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        out.headers.emplace_back(line.substr(0, colon),
                                 platform::Trim(std::string_view(line).substr(colon + 1)));
    }
    // These answers have no body even when they give a length: waiting for the 15 bytes a HEAD
    // answer announces would run into the cap.
    if (head || out.status == 304 || out.status == 204 || out.status < 200) return out;
    const std::string length = out.Header("Content-Length");
    if (!length.empty()) {
        const std::size_t n = std::stoul(length);
        while (pending_.size() < n) {
            if (!Fill()) return std::nullopt;
        }
        out.body = pending_.substr(0, n);
        pending_.erase(0, n);
    } else {
        // Without a length the body lasts until Fill fails, on a close or a time-out alike.
        while (Fill()) {
        }
        out.body = std::move(pending_);
        pending_.clear();
    }
    return out;
}

bool HttpClient::WaitClosed() {
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(cap_.count())) <= 0) return false;
        char buf[4096];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // Zero is an orderly end and a negative value a reset; both count as closed.
        if (n <= 0) return true;
    }
}

std::string HttpClient::Request(std::string_view method, std::string_view target,
                                std::string_view extra, std::string_view body) {
    std::string out;
    out.append(method)
        .append(" ")
        .append(target)
        .append(" HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        .append(extra);
    if (!body.empty())
        out.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
    out.append("\r\n").append(body);
    return out;
}

}  // namespace zv::server::testing
