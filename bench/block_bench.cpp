// 通达信 custom blocks: a 5,000-stock block read and written, and a folder of 2,000 blocks listed with
// every count, as `tessivar-cli blocks` and the window's block list do it.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pools/block_file.h"
#include "pools/block_folder.h"

namespace {

using tessivar::ListedStock;
using tessivar::Market;

// Times encoding and decoding one 5,000-stock block in memory, then listing a folder of block
// files on disk. The benchmarks share this generator, which alternates Sh and Sz and counts codes
// up from 600000, so three stocks are Sh 600000, Sz 600001 and Sh 600002. Input is built ahead of
// each timed loop, which leaves just the library call inside it.
std::vector<ListedStock> stocks(int count) {
    std::vector<ListedStock> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        list.push_back({k % 2 == 0 ? Market::Sh : Market::Sz, std::to_string(600000 + k)});
    }
    return list;
}

void BM_ReadBlock5000(benchmark::State& state) {
    const std::string bytes = tessivar::writeBlockFile(stocks(5000));
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessivar::readBlockFile(bytes));
    }
}
BENCHMARK(BM_ReadBlock5000)->Unit(benchmark::kMicrosecond);

void BM_WriteBlock5000(benchmark::State& state) {
    const std::vector<ListedStock> list = stocks(5000);
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessivar::writeBlockFile(list));
    }
}
BENCHMARK(BM_WriteBlock5000)->Unit(benchmark::kMicrosecond);

// 2,000 blocks of 50 stocks each, and 自选股.
class Folder {
public:
    // The random suffix keeps two runs at the same time from writing into, or deleting, each
    // other's directory.
    Folder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("tessivar-bench-blocks-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
        const std::string block = tessivar::writeBlockFile(stocks(50));
        std::vector<tessivar::BlockRecord> records;
        for (int k = 1; k <= 2000; ++k) {
            const std::string stem = "ZX" + std::to_string(k);
            // The stem goes both into the record and into the file name, so record B7 carries ZX7
            // and its stocks lie in ZX7.blk.
            records.push_back({"B" + std::to_string(k), stem});
            std::ofstream(path_ / (stem + ".blk"), std::ios::binary) << block;
        }
        std::ofstream(path_ / "zxg.blk", std::ios::binary) << block;
        std::ofstream(path_ / "blocknew.cfg", std::ios::binary) << tessivar::writeBlockCatalogue(records);
    }
    ~Folder() {
        // With an error_code a failed removal is reported here and ignored; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would hold the same path, and whichever was destroyed first would delete the
    // directory under the other.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    [[nodiscard]] std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

void BM_ListFolder2000(benchmark::State& state) {
    const Folder folder;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessivar::readBlockFolder(folder.path(), state.range(0) != 0));
    }
    state.SetLabel(state.range(0) != 0 ? "with counts" : "records only");
}
BENCHMARK(BM_ListFolder2000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
