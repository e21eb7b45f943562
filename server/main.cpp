// The zavio executable: everything but the entry point lives in zv_server_core.
#include "zv/server/command_line.hpp"

int main(int argc, char** argv) { return zv::server::Main(argc, argv); }
