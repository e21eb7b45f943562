// zavio for the load benchmark: the same command line, plus the page "bench.asp" that writes
// 1024 bytes, the size of the static file the benchmark compares it with.
#include <string>

#include "zv/server/command_line.hpp"

int main(int argc, char** argv) {
    return zv::server::Main(argc, argv, [](zv::server::PageTable& table) {
        table.Add("bench.asp", [](zv::platform::ScriptingContext& ctx) {
            static const std::string kBody(1024, 'x');
            ctx.Response()->SetCodePage(65001);
            ctx.Response()->SetContentType("text/plain");
            ctx.Response()->Write(kBody);
        });
    });
}
