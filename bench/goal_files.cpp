// Writes the pool files of the goal figures into a folder: target-N.xml with one pool of N 通达信
// entries (keys 0 … N-1) and source-N.xml with N entries of which half are already in the target.
//
//   tessivar_goal_files FOLDER N...

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_files.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER N...\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    for (int i = 2; i < argc; ++i) {
        const int n = std::atoi(argv[i]);
        const std::string suffix = "-" + std::to_string(n) + ".xml";
        bench_files::writeFile(folder / ("target" + suffix), bench_files::poolFile(tessivar::PoolFormat::Tdx, 0, n));
        bench_files::writeFile(folder / ("source" + suffix),
                               bench_files::poolFile(tessivar::PoolFormat::Tdx, n / 2, n));
    }
    return 0;
}
