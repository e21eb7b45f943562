// The pool of open connections that pages take and give back.
#include <mutex>
#include <unordered_map>
#include <vector>

#include "zv/platform/db.hpp"

namespace zv::platform::db {

struct ConnectionPool::Impl {
    mutable std::mutex mu;
    std::unordered_map<std::string, std::vector<ConnectionPtr>> idle;
};

ConnectionPool::ConnectionPool() : impl_(std::make_unique<Impl>()) {}
ConnectionPool::~ConnectionPool() = default;

ConnectionPool& ConnectionPool::Shared() {
    // Never destroyed: pages of other threads may give connections back while the process ends.
    static auto* pool = new ConnectionPool();
    return *pool;
}

ConnectionPtr ConnectionPool::Take(std::string_view connection_string) {
    {
        std::lock_guard lock(impl_->mu);
        const auto it = impl_->idle.find(std::string(connection_string));
        if (it != impl_->idle.end() && !it->second.empty()) {
            ConnectionPtr c = std::move(it->second.back());
            it->second.pop_back();
            return c;
        }
    }
    auto c = std::make_shared<Connection>();
    c->Open(connection_string);
    return c;
}

void ConnectionPool::Give(ConnectionPtr connection) noexcept {
    if (!connection) return;
    // Held elsewhere too (a page kept the object), it is not ours to hand to another page; it
    // is closed, as the end of a page closes its connection.
    if (connection.use_count() != 1 || !connection->IsOpen() || !connection->ResetForReuse()) {
        connection->Close();
        return;
    }
    try {
        std::lock_guard lock(impl_->mu);
        std::size_t total = 0;
        for (const auto& [key, list] : impl_->idle) total += list.size();
        if (total >= kMaxIdleTotal) {
            // Connections to other databases (a site moved, tests with their own files) go first.
            std::erase_if(impl_->idle, [&](const auto& entry) {
                return entry.first != connection->ConnectionString();
            });
        }
        auto& list = impl_->idle[connection->ConnectionString()];
        if (list.size() < kMaxIdle) {
            list.push_back(std::move(connection));
            return;
        }
    } catch (...) {
        // Out of memory for the list: the connection is simply closed.
    }
    if (connection) connection->Close();
}

void ConnectionPool::Clear() noexcept {
    std::unordered_map<std::string, std::vector<ConnectionPtr>> closing;
    {
        std::lock_guard lock(impl_->mu);
        closing.swap(impl_->idle);
    }
}

std::size_t ConnectionPool::IdleCount(std::string_view connection_string) const {
    std::lock_guard lock(impl_->mu);
    const auto it = impl_->idle.find(std::string(connection_string));
    return it == impl_->idle.end() ? 0 : it->second.size();
}

}  // namespace zv::platform::db
