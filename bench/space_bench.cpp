// The disk-usage walk on a site holding many media files: the tree is laid out as the media
// store lays it out (images/<category>/<YYYYMMDD>/<MARK>.<ext>, with a size variant beside every
// fifth file), then walked several times. Run from a Release build:
//   zv_space_bench [files]        (default 100000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "shell/manager.hpp"

namespace {

namespace stdfs = std::filesystem;
using zv::admin::IManager;

// Files of 1 to 4 KiB; their sizes are only read, so what they hold does not matter.
void MakeTree(const stdfs::path& root, int files) {
    static constexpr const char* kCategories[] = {"picture", "ring", "java", "video", "misc"};
    const std::string content(4096, 'x');
    int day = 0;
    for (int n = 0; n < files;) {
        for (const char* category : kCategories) {
            const stdfs::path folder = root / "images" / category / std::to_string(20240101 + day);
            stdfs::create_directories(folder);
            for (int i = 0; i < 100 && n < files; ++i, ++n) {
                char mark[16];
                std::snprintf(mark, sizeof mark, "%X", n + 1);
                const char* ext = i % 5 == 0 ? ".gif" : ".jpg";
                std::ofstream(folder / (std::string(mark) + ext), std::ios::binary)
                    .write(content.data(), 1024 + n % 3072);
            }
        }
        ++day;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    const stdfs::path root =
        stdfs::temp_directory_path() / ("zv_space_bench_" + std::to_string(::getpid()));
    stdfs::create_directories(root);
    const auto made = std::chrono::steady_clock::now();
    MakeTree(root, files);
    std::printf("tree: %d files made in %.1f s under %s\n", files,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count(),
                root.c_str());

    std::vector<double> runs;
    IManager::SpaceUsage usage;
    for (int run = 0; run < 7; ++run) {
        usage = {};
        const auto start = std::chrono::steady_clock::now();
        IManager::MeasureFolder(root.string(), usage);
        runs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::printf("walk: %d folders, %d files, %s MB\n", usage.folders, usage.files,
                IManager::Megabytes(usage.bytes).c_str());
    std::printf("first walk %.1f ms; later walks (page cache warm): ", runs.front());
    std::sort(runs.begin() + 1, runs.end());
    std::printf("median %.1f ms, best %.1f ms, worst %.1f ms; %.2f us per file\n", runs[4], runs[1],
                runs.back(), 1000 * runs[4] / files);
    stdfs::remove_all(root);
    return 0;
}
