// The zavio command line: parsing, "serve" and "init".
#include "zv/server/command_line.hpp"

#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/address.hpp>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "zv/admin/register.hpp"
#include "zv/front/register.hpp"
#include "zv/markup/register.hpp"
#include "zv/platform/db.hpp"
#include "zv/platform/log.hpp"
#include "zv/runtime/runtime.hpp"
#include "zv/server/dispatcher.hpp"
#include "zv/server/hit_log.hpp"
#include "zv/server/http_server.hpp"
#include "zv/server/site_init.hpp"
#include "zv/server/startup.hpp"

namespace zv::server {

namespace {

namespace fs = std::filesystem;

// Turns the program's arguments into either a running server or a new site folder, and every
// outcome into an exit code. Main picks the command by its first argument; Serve and Init each
// have ReadOptions split the rest into name and value pairs, then fetch and check them through
// Single, Required and Number. Bad input is thrown as UsageError from any depth and caught in Main
// alone, so the helpers return only usable values. Serve sets the time zone, builds the site,
// application, pages and dispatcher, and then blocks in the HTTP server until it stops.
constexpr const char* kUsage =
    "usage: zavio serve --root DIR --listen HOST:PORT [--threads N] [--timezone TZ]\n"
    "                   [--trusted-proxy ADDR]... [--connection STR] [--home /PATH/]\n"
    "                   [--max-connections N] [--body-deadline SECONDS]\n"
    "       zavio init --root DIR [--source SITE_DIR] [--admin-password PW] [--demo]\n"
    "                  [--connection STR]\n";

// A mistake on the command line: reported with the usage text, exit code 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The "--name VALUE" and "--name=VALUE" options after the command; every option takes a value.
using Options = std::vector<std::pair<std::string, std::string>>;

// Starts at 1 because args[0] is the command itself. Order and repeats are kept in the result:
// Single rejects a repeat when the option is fetched, while Serve walks the list itself to collect
// each --trusted-proxy.
Options ReadOptions(const std::vector<std::string>& args,
                    const std::vector<std::string_view>& known) {
    Options out;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg.rfind("--", 0) != 0) throw UsageError("unexpected argument: " + arg);
        std::string name = arg.substr(2);
        std::optional<std::string> value;
        // Only the first "=" splits, so a value may hold more of them: "--connection=a=b" gives
        // the name "connection" and the value "a=b". The value is copied out before resize cuts it
        // off the name.
        if (const std::size_t eq = name.find('='); eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        // Checked before a value is looked for, so a misspelt option in last place is reported as
        // unknown and not as lacking a value.
        if (std::find(known.begin(), known.end(), name) == known.end())
            throw UsageError("unknown option --" + name);
        if (!value) {
            if (i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
            // Takes the next argument whatever it looks like, and moves i past it so that the loop
            // does not read it again as an option.
            value = args[++i];
        }
        out.emplace_back(std::move(name), std::move(*value));
    }
    return out;
}

// Scans the whole list instead of stopping at the first match, since a second one must be an error
// and not silently win or lose. An option given with an empty value comes back as an empty string,
// which is distinct from nullopt.
std::optional<std::string> Single(const Options& options, std::string_view name) {
    std::optional<std::string> found;
    for (const auto& [k, v] : options) {
        if (k != name) continue;
        if (found) throw UsageError("--" + std::string(name) + " given twice");
        found = v;
    }
    return found;
}

// A whole number from low to high given as --name; nullopt when the option is absent.
std::optional<int> Number(const Options& options, std::string_view name, int low, int high) {
    const auto text = Single(options, name);
    if (!text) return std::nullopt;
    const std::string wants = "--" + std::string(name) + " wants a number from " +
                              std::to_string(low) + " to " + std::to_string(high);
    // Nine digits at most keep the number within int (999999999 is below 2147483647), so stoi
    // below cannot throw. Signs and spaces fail the digit test; leading zeros pass, so "008" is 8.
    if (text->empty() || text->size() > 9 ||
        text->find_first_not_of("0123456789") != std::string::npos) {
        throw UsageError(wants);
    }
    const int n = std::stoi(*text);
    if (n < low || n > high) throw UsageError(wants);
    return n;
}

std::string Required(const Options& options, std::string_view name) {
    auto v = Single(options, name);
    // An empty value counts as missing here: "--root=" fails just as leaving --root out does.
    if (!v || v->empty()) throw UsageError("--" + std::string(name) + " is required");
    return *v;
}

// "127.0.0.1:8080", "[::1]:8080", "localhost:8080".
void ParseListen(const std::string& text, ServerOptions& out) {
    std::string host;
    std::string port;
    if (!text.empty() && text.front() == '[') {
        // Searches for "]:" together, so an address in brackets without a port is refused. For
        // "[::1]:8080" close is 4, which makes the host "::1" and the port "8080".
        const std::size_t close = text.find("]:");
        if (close == std::string::npos) throw UsageError("--listen wants HOST:PORT, not " + text);
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        // The last colon separates the port, so an IPv6 address without brackets also splits:
        // "::1:8080" gives "::1" and "8080".
        const std::size_t colon = text.rfind(':');
        if (colon == std::string::npos) throw UsageError("--listen wants HOST:PORT, not " + text);
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host == "localhost") host = "127.0.0.1";
    boost::system::error_code ec;
    // Parsed only to test it; the text itself is what gets stored. No name is resolved, which is
    // why "localhost" is replaced beforehand, and an empty host as in ":8080" is refused.
    boost::asio::ip::make_address(host, ec);
    if (ec) throw UsageError("--listen: " + host + " is no IP address");
    // The length and digit tests come first so that stoi sees one to five digits and cannot throw;
    // "70000" then fails the range test. Port 0 is accepted.
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535) {
        throw UsageError("--listen: " + port + " is no port number");
    }
    out.address = host;
    out.port = static_cast<uint16_t>(std::stoi(port));
}

// The home path as the pages see it: begins and ends with "/", plain segments only.
std::string ParseHome(std::string home) {
    if (home.empty() || home.front() != '/') throw UsageError("--home must begin with /");
    // The slash is added before the segment tests below because they look for segments closed on
    // both sides: "/wap/.." becomes "/wap/../" and is caught by the search for "/../".
    if (home.back() != '/') home.push_back('/');
    for (char c : home) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // refused as control characters; with it, UTF-8 text in the path is let through.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '?' || c == '#' ||
            c == '%' || c == '\\') {
            throw UsageError("--home holds a character that cannot stand in a URL path");
        }
    }
    if (home.find("//") != std::string::npos || home.find("/./") != std::string::npos ||
        home.find("/../") != std::string::npos) {
        throw UsageError("--home must be a plain path such as / or /wap/");
    }
    return home;
}

// Sets the process's time zone; must run before any thread starts (setenv is not thread-safe).
void SetTimeZone(const std::string& zone) {
    const char* dir = std::getenv("TZDIR");
    const fs::path zone_dir = dir && *dir ? dir : "/usr/share/zoneinfo";
    // Joining an absolute path to zone_dir would discard zone_dir, and ".." could climb out of it,
    // so both are refused before the file is looked up.
    if (zone.empty() || zone.front() == '/' || zone.find("..") != std::string::npos ||
        !fs::is_regular_file(zone_dir / zone)) {
        throw UsageError("--timezone: unknown time zone " + zone);
    }
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
}

void RegisterComponents() {
    runtime::RegisterClasses();
    markup::RegisterClasses();
    front::RegisterClasses();
    admin::RegisterClasses();
}

int Serve(const std::vector<std::string>& args, const PageRegistrar& extra_pages) {
    const Options options =
        ReadOptions(args, {"root", "listen", "threads", "timezone", "trusted-proxy", "connection",
                           "home", "max-connections", "body-deadline"});
    // Comes before anything else is built, because SetTimeZone changes the environment and no
    // other thread may be running then.
    SetTimeZone(Single(options, "timezone").value_or("Asia/Shanghai"));

    ServerOptions server_options;
    ParseListen(Required(options, "listen"), server_options);
    // hardware_concurrency may return 0 when the count is unknown; max keeps at least one worker.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // One page worker per core: more runnable pages than cores only queue on the locks they share.
    server_options.threads = static_cast<int>(cores);
    server_options.network_threads = static_cast<int>(cores);
    // Replaces the number of page workers only; network_threads stays at the core count whatever
    // --threads says.
    if (const auto threads = Number(options, "threads", 1, 1024)) server_options.threads = *threads;
    if (const auto n = Number(options, "max-connections", 1, 1000000)) {
        server_options.max_connections = static_cast<std::size_t>(*n);
    }
    if (const auto seconds = Number(options, "body-deadline", 1, 86400)) {
        server_options.body_deadline = std::chrono::seconds(*seconds);
    }

    std::error_code ec;
    // canonical needs an existing path and resolves symbolic links, so the rest of the setup works
    // with one absolute root. A root that does not exist ends with exit code 1 and no usage text,
    // unlike a missing --root.
    const fs::path root = fs::canonical(Required(options, "root"), ec);
    if (ec || !fs::is_directory(root)) {
        throw std::runtime_error("site root " + Required(options, "root") +
                                 " is not a folder (make one with zavio init)");
    }

    // Large request bodies wait in the site's private data folder, never in a public one.
    if (fs::is_directory(root / "data", ec)) server_options.spool_folder = (root / "data").string();

    auto site = std::make_shared<platform::SiteInfo>();
    site->root = root.string();
    site->virtual_root = ParseHome(Single(options, "home").value_or("/"));
    for (const auto& [name, value] : options) {
        if (name != "trusted-proxy") continue;
        boost::system::error_code aec;
        const auto address = boost::asio::ip::make_address(value, aec);
        if (aec) throw UsageError("--trusted-proxy: " + value + " is no IP address");
        // Stores the parsed address written back as text, so different spellings become one:
        // "0:0:0:0:0:0:0:1" is kept as "::1".
        site->trusted_proxies.push_back(address.to_string());
    }

    RemoveLeftoverTempFiles(site->root);
    RegisterComponents();
    auto application = std::make_shared<platform::Application>();
    StartupOptions startup;
    startup.root = site->root;
    startup.home = site->virtual_root;
    startup.connection = Single(options, "connection").value_or("");
    PlaceStartupSettings(*application, startup);
    // Pages count hits in memory; the log writes them every few seconds and at the stop.
    const auto hits = std::make_shared<HitLog>(HitLogOptions{ConnectionFor(startup)});
    // The application gets the log before any request is served, and hits stays held here so that
    // Serve can stop it after the server has finished.
    HitLog::Place(*application, hits);

    auto pages = std::make_shared<PageTable>();
    RegisterSitePages(*pages);
    // Runs after the site's own pages are registered, and is skipped when the caller passed an
    // empty function.
    if (extra_pages) extra_pages(*pages);
    auto dispatcher =
        std::make_shared<Dispatcher>(std::make_shared<PageHost>(site, application, pages),
                                     std::make_shared<StaticFiles>(site->root));

    // Each handler holds its own copy of the dispatcher pointer, so the dispatcher, and with it
    // the page host and static files, lives as long as the server can call them.
    HttpServer server(
        server_options,
        [dispatcher](platform::HttpRequest request) {
            return dispatcher->Handle(std::move(request));
        },
        [dispatcher](std::string_view target) { return dispatcher->BodyLimit(target); },
        [dispatcher](const platform::HttpRequest& request) {
            return dispatcher->HandleWithoutPage(request);
        });
    // Must precede Run, which does not return until the server stops.
    server.StopOnSignals();
    // Puts an IPv6 address back in brackets for the URL, since its colons would otherwise run into
    // the port: "::1" is shown as "[::1]".
    const std::string shown_host = server_options.address.find(':') != std::string::npos
                                       ? "[" + server_options.address + "]"
                                       : server_options.address;
    platform::LogInfo("serving " + site->root + " at http://" + shown_host + ":" +
                      std::to_string(server.Port()) + site->virtual_root + " with " +
                      std::to_string(server_options.threads) + " page workers");
    server.Run();
    // Every request in flight has been answered: the last hits can be written.
    hits->Stop();
    platform::LogInfo("stopped");
    return 0;
}

// The default site folder: site/ of the checkout, found above the executable, else where it was
// built.
std::string DefaultSource() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // Climbs from the executable's folder towards the root and takes the nearest match: for
        // /a/build/bin/zavio it tries /a/build/bin, /a/build, /a and then /.
        for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            if (fs::is_regular_file(dir / "site" / "config" / "config.xml"))
                return (dir / "site").string();
            // The parent of the root folder is the root itself, so the loop would never end
            // without this break.
            if (dir == dir.root_path()) break;
        }
    }
    return ZV_DEFAULT_SITE_DIR;
}

// Takes its own copy of the arguments because it edits them, and relies on Main having checked
// that there is at least the command.
int Init(std::vector<std::string> args) {
    // --demo is the one option without a value.
    const auto demo = std::remove(args.begin() + 1, args.end(), std::string("--demo"));
    // std::remove returns the old end when nothing matched, so a difference means that --demo was
    // there, once or more. It has to be read before erase, which invalidates the iterator.
    const bool with_demo = demo != args.end();
    args.erase(demo, args.end());
    const Options options = ReadOptions(args, {"root", "source", "admin-password", "connection"});
    InitOptions init;
    init.demo = with_demo;
    init.root = Required(options, "root");
    // The argument of value_or is evaluated first, so DefaultSource searches the disk even when
    // --source is given.
    init.source = Single(options, "source").value_or(DefaultSource());
    init.admin_password = Single(options, "admin-password").value_or("");
    init.connection = Single(options, "connection").value_or("");
    InitSite(init);
    std::cout << "zavio: new site root " << fs::absolute(init.root).lexically_normal().string()
              << "\n";
    if (!init.connection.empty()) {
        std::cout << "zavio: its tables are in the "
                  << platform::db::EngineName(platform::db::EngineOf(init.connection))
                  << " database given; serve it with the same --connection\n";
    }
    return 0;
}

}  // namespace

int Main(int argc, const char* const* argv, const PageRegistrar& extra_pages) {
    // Drops the program name; min covers an argc of 0, which leaves args empty and ends in "no
    // command given".
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    try {
        if (args.empty()) throw UsageError("no command given");
        if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
            std::cout << kUsage;
            return 0;
        }
        if (args[0] == "serve") return Serve(args, extra_pages);
        if (args[0] == "init") return Init(args);
        throw UsageError("unknown command " + args[0]);
    } catch (const UsageError& e) {
        // UsageError derives from std::exception through runtime_error, so its handler must stand
        // first; otherwise the general one would take it and return 1 without the usage text.
        std::cerr << "zavio: " << e.what() << "\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "zavio: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace zv::server
