// The request reader on large bodies: how long IIO.Parse takes per MiB of body, for the bodies
// whose time once grew with the square of their size. Run from a Release build:
//   zv_reader_bench [MiB ...]        (default 1 2 4 8)
// A kind whose run takes longer than ZV_BENCH_BUDGET seconds (default 120) skips its larger sizes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zv/markup/io.hpp"
#include "zv/markup/register.hpp"
#include "zv/platform/host.hpp"

namespace {

using zv::markup::IIO;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr const char* kBoundary = "----b7MA4YWxkTrZu0gW";

// Parts whose headers never end, and one blank line at the very end of the body.
std::string UnendedPartHeaders(std::size_t size) {
    const std::string part =
        std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"f\"\r\n";
    std::string body;
    body.reserve(size + part.size() + 64);
    while (body.size() < size) body += part;
    body += "\r\n\r\nx\r\n--" + std::string(kBoundary) + "--\r\n";
    return body;
}

// Many small fields, each of its own name.
std::string DistinctMultipartFields(std::size_t size) {
    std::string body;
    body.reserve(size + 256);
    for (std::size_t i = 0; body.size() < size; ++i) {
        body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"f" +
                std::to_string(i) + "\"\r\n\r\nv\r\n";
    }
    body += "--" + std::string(kBoundary) + "--\r\n";
    return body;
}

// a0=1&a1=1&...: every name distinct.
std::string DistinctPairs(std::size_t size) {
    std::string body;
    body.reserve(size + 32);
    for (std::size_t i = 0; body.size() < size; ++i) body += "a" + std::to_string(i) + "=1&";
    return body;
}

// One name repeated: the merge appends to one value.
std::string RepeatedPairs(std::size_t size) {
    std::string body;
    body.reserve(size + 32);
    while (body.size() < size) body += "a=12345678&";
    return body;
}

struct Kind {
    const char* name;
    const char* content_type;
    std::function<std::string(std::size_t)> make;
};

// Seconds for one Parse of the body through a page's reader.
double TimeParse(const std::string& body, const std::string& content_type) {
    auto application = std::make_shared<zv::platform::Application>();
    auto site = std::make_shared<zv::platform::SiteInfo>();
    site->root = "/nonexistent";
    zv::platform::HttpRequest request;
    request.method = "POST";
    request.target = "/bench.asp";
    request.headers.emplace_back("Content-Type", content_type);
    request.body = body;
    zv::platform::ScriptingContext context(std::move(request), application, site, "/bench.asp");
    auto io = context.Server()->CreateObjectAs<IIO>("ZVMarkup.IIO");
    const auto start = std::chrono::steady_clock::now();
    const int16_t result = io->Parse(static_cast<int32_t>(body.size()));
    const auto end = std::chrono::steady_clock::now();
    if (result != IIO::kParsed) {
        std::fprintf(stderr, "Parse gave %d\n", result);
        std::exit(1);
    }
    context.EndPage();
    return std::chrono::duration<double>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    zv::markup::RegisterClasses();
    std::vector<double> sizes;
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atof(argv[i]));
    if (sizes.empty()) sizes = {1, 2, 4, 8};
    const char* budget_text = std::getenv("ZV_BENCH_BUDGET");
    const double budget = budget_text ? std::atof(budget_text) : 120.0;

    const std::string multipart = std::string("multipart/form-data; boundary=") + kBoundary;
    const Kind kinds[] = {
        {"multipart, unended part headers", multipart.c_str(), UnendedPartHeaders},
        {"multipart, distinct field names", multipart.c_str(), DistinctMultipartFields},
        {"url-encoded, distinct names", "application/x-www-form-urlencoded", DistinctPairs},
        {"url-encoded, one repeated name", "application/x-www-form-urlencoded", RepeatedPairs},
    };
    std::printf("%-34s %8s %12s %12s\n", "body", "MiB", "seconds", "ms per MiB");
    for (const Kind& kind : kinds) {
        for (double mib : sizes) {
            const std::string body = kind.make(static_cast<std::size_t>(mib * kMiB));
            const double seconds = TimeParse(body, kind.content_type);
            const double real_mib = static_cast<double>(body.size()) / kMiB;
            std::printf("%-34s %8.2f %12.3f %12.2f\n", kind.name, real_mib, seconds,
                        1000 * seconds / real_mib);
            std::fflush(stdout);
            if (seconds > budget) {
                std::printf("%-34s (larger sizes skipped: over the budget of %.0f s)\n", kind.name,
                            budget);
                break;
            }
        }
    }
    return 0;
}
