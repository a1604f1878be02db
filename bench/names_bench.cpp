// Reading an install's name tables, as the first stock window or listing of a run does: 30,000 records
// (a full install's count) split over the three markets, once in the 360-byte layout, once in the 314-byte
// one; and both layouts side by side in one folder, where the two tables of each market are read.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "bench/bench_files.h"
#include "pools/stock_names.h"

namespace {

using bench_files::benchFolder;
using bench_files::writeFile;

constexpr int kRecords = 30000;

struct Layout {
    const char* name;
    char letter;
    std::size_t record;
    std::size_t nameAt;
};

constexpr Layout kLayouts[] = {{"Record360", 's', 360, 31}, {"Record314", 'm', 314, 23}};

// 银行 and a number, GBK: a name of the usual length, distinct per record.
std::string table(const Layout& layout, int first, int count) {
    std::string bytes(50, '\0');
    bytes.reserve(50 + static_cast<std::size_t>(count) * layout.record);
    for (int i = 0; i < count; ++i) {
        std::string record(layout.record, '\0');
        char code[8];
        std::snprintf(code, sizeof code, "%06d", (first + i) % 1000000);
        record.replace(0, 6, code);
        const std::string name = "\xD2\xF8\xD0\xD0" + std::to_string(i);
        record.replace(layout.nameAt, name.size(), name);
        bytes += record;
    }
    return bytes;
}

void writeTables(const std::filesystem::path& install, const Layout& layout) {
    const std::filesystem::path cache = install / "T0002" / "hq_cache";
    std::filesystem::create_directories(cache);
    const struct {
        const char* market;
        int first;
        int count;
    } markets[] = {{"sh", 600000, kRecords / 2}, {"sz", 0, kRecords * 2 / 5}, {"bj", 920000, kRecords / 10}};
    for (const auto& m : markets) {
        writeFile(cache / (std::string(m.market) + layout.letter + ".tnf"), table(layout, m.first, m.count));
    }
}

void readTables(benchmark::State& state, const std::string& install) {
    std::size_t found = 0;
    for (auto _ : state) {
        const auto names = tessivar::readStockNames(install);
        found = names->find('1', "600001") != nullptr ? 1 : 0;
        benchmark::DoNotOptimize(names);
    }
    if (found == 0) {
        state.SkipWithError("the tables gave no names");
    }
}

void registerAll() {
    const std::filesystem::path both = benchFolder() / "both";
    for (const Layout& layout : kLayouts) {
        const std::filesystem::path install = benchFolder() / layout.name;
        writeTables(install, layout);
        writeTables(both, layout);
        benchmark::RegisterBenchmark((std::string("ReadNameTables/") + layout.name).c_str(), readTables,
                                     install.string())
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("ReadNameTables/BothLayouts", readTables, both.string())
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_files::runBenchmarks(argc, argv, registerAll);
}
