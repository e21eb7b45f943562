// Log lines on standard error, whole lines at a time.
#include "zv/platform/log.hpp"

#include <unistd.h>

#include <ctime>
#include <string>

namespace zv::platform {

void LogLine(std::string_view level, std::string_view message) noexcept {
    try {
        char stamp[32];
        const std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
        std::string line;
        line.reserve(message.size() + 48);
        line.append(stamp).append(" [").append(level).append("] ");
        for (char c : message) line.push_back(c == '\n' || c == '\r' ? ' ' : c);
        line.push_back('\n');
        // One write per line keeps lines of concurrent threads apart.
        [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, line.data(), line.size());
    } catch (...) {
    }
}

}  // namespace zv::platform
