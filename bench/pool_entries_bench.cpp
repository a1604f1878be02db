// Listing a pool's entries against counting them, both from the file on disk, and reading and writing
// code lists of as many lines.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_files.h"
#include "pools/code_list.h"
#include "pools/pool_catalogue.h"
#include "pools/pool_entries.h"
#include "transfer/export_xlsx.h"
#include "ui/stock_rows.h"
#include "ui/stock_view.h"
#include "xml/xml_tree.h"

namespace {

using bench_files::benchFolder;
using bench_files::writeFile;

using tessivar::CodeListKind;
using tessivar::PoolFormat;

// Where poolFile puts its one pool. Every listing and count here uses it, so it has to change
// along with the layout of the generated file.
constexpr const char* kPoolPath = "@1/@1/@1/@1";

// The pool file of n entries, written once per size.
std::string poolFilePath(int n) {
    const std::filesystem::path path = benchFolder() / ("pool-" + std::to_string(n) + ".xml");
    // A file already there is used as it is, so the benchmarks of one size share it. The name
    // holds only n: after a change to the generator, old files have to be deleted by hand.
    if (!std::filesystem::exists(path)) {
        writeFile(path, bench_files::poolFile(PoolFormat::Tdx, 0, n));
    }
    return path.string();
}

// Input for the list and workbook benchmarks, made before their timed loops. A failure shows as an
// empty vector, never as a partly filled one.
std::vector<tessivar::EntryRecord> poolEntries(int n) {
    tessivar::XmlTree tree;
    std::vector<tessivar::EntryRecord> records;
    if (!tree.load(poolFilePath(n)) || !tessivar::readPoolEntries(tree, kPoolPath, PoolFormat::Tdx, records)) {
        records.clear();
    }
    return records;
}

void listEntries(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = poolFilePath(n);
    for (auto _ : state) {
        // Tree and records are made anew in each iteration, so parsing, allocation and release are
        // all timed.
        tessivar::XmlTree tree;
        std::vector<tessivar::EntryRecord> records;
        // The size check keeps a listing that stops short from passing as a fast one.
        if (!tree.load(path) || !tessivar::readPoolEntries(tree, kPoolPath, PoolFormat::Tdx, records) ||
            static_cast<int>(records.size()) != n) {
            state.SkipWithError("listing failed");
            break;
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The listing alone, from a document loaded once.
void listLoadedEntries(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // Loaded outside the loop, so the gap between this figure and LoadAndList is roughly the cost
    // of loading.
    tessivar::XmlTree tree;
    if (!tree.load(poolFilePath(n))) {
        state.SkipWithError("no pool file");
        return;
    }
    for (auto _ : state) {
        std::vector<tessivar::EntryRecord> records;
        if (!tessivar::readPoolEntries(tree, kPoolPath, PoolFormat::Tdx, records) ||
            static_cast<int>(records.size()) != n) {
            state.SkipWithError("listing failed");
            break;
        }
        benchmark::DoNotOptimize(records.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// What the stock window does: the file loaded, the pool's entries found, the first screen of rows read.
void showEntries(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = poolFilePath(n);
    for (auto _ : state) {
        tessivar::ui::StockListing listing;
        // The row count is checked here because the listing is moved into the rows just below.
        if (!tessivar::ui::listPoolFromFile(PoolFormat::Tdx, path, kPoolPath, listing) ||
            static_cast<int>(listing.rows()) != n) {
            state.SkipWithError("listing failed");
            break;
        }
        const tessivar::ui::StockRows rows(std::move(listing));
        // Only 40 rows are read however large the pool is, so work put off until a cell is shown
        // is paid for 40 rows and not for n. The pool must hold at least that many, as both
        // registered sizes do.
        for (std::size_t row = 0; row < 40; ++row) {
            for (std::size_t column = 0; column < rows.columns().size(); ++column) {
                benchmark::DoNotOptimize(rows.cell(row, column));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void countEntries(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = poolFilePath(n);
    for (auto _ : state) {
        // Starts from zero each time, so a count left from the last iteration can't satisfy the
        // check against n.
        int count = 0;
        // Takes the path rather than a loaded tree, so loading is included and the figure compares
        // with LoadAndList.
        if (!tessivar::countPoolStocks(PoolFormat::Tdx, path, kPoolPath, count) || count != n) {
            state.SkipWithError("count failed");
            break;
        }
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Lists of n lines as the writer makes them from the pool's entries: the CSV with every field's value.
void readList(benchmark::State& state, CodeListKind kind) {
    const int n = static_cast<int>(state.range(0));
    // Written once before the loop, so only the reading is timed. The reader must give back n
    // stocks, which also checks that the writer's output reads again in the same kind.
    const tessivar::CodeListWrite list = tessivar::writeCodeList(poolEntries(n), kind, PoolFormat::Tdx);
    if (list.status != tessivar::CodeListWriteStatus::Written) {
        state.SkipWithError("no list to read");
        return;
    }
    for (auto _ : state) {
        const tessivar::CodeListRead read = tessivar::readCodeList(list.bytes, kind);
        if (read.status != tessivar::CodeListReadStatus::Read || static_cast<int>(read.stocks.size()) != n) {
            state.SkipWithError("list did not read");
            break;
        }
        benchmark::DoNotOptimize(read.stocks.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
    // Bytes are those of the code list, not of the pool file it came from, so the rate differs
    // between kinds with the length of their lines.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(list.bytes.size()));
}

void writeList(benchmark::State& state, CodeListKind kind) {
    const int n = static_cast<int>(state.range(0));
    // Loaded once and only read from then on, so every iteration writes the same list and the
    // loading stays out of the figure.
    const std::vector<tessivar::EntryRecord> entries = poolEntries(n);
    for (auto _ : state) {
        const tessivar::CodeListWrite list = tessivar::writeCodeList(entries, kind, PoolFormat::Tdx);
        if (list.status != tessivar::CodeListWriteStatus::Written) {
            state.SkipWithError("list not written");
            break;
        }
        benchmark::DoNotOptimize(list.bytes.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The workbook of an .xlsx export, written by libxlsxwriter to a file as the export has it write one.
void writeWorkbook(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<tessivar::EntryRecord> records = poolEntries(n);
    // Handed to the writer by address below, and built from records, so both stay alive for the
    // whole loop.
    const tessivar::RecordValues entries(records);
    const std::string file = (benchFolder() / "out.xlsx").string();
    for (auto _ : state) {
        // Each iteration writes the same path again, so the timing includes replacing the previous
        // workbook, except when none is there yet.
        if (!tessivar::writeXlsxWorkbook(file, {PoolFormat::Tdx, &entries, nullptr, 1}, {})) {
            state.SkipWithError("workbook not written");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    // The size of the last workbook written, given as a plain number and not as a rate; the
    // entries are the same each time.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(file));
}

// The pool benchmarks run at 10,000 and 100,000 entries, which shows whether the time grows in
// step with the pool; the code lists and the workbook run at the larger size alone.
void registerAll() {
    benchmark::RegisterBenchmark("PoolEntries/Tdx/LoadAndList", listEntries)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PoolEntries/Tdx/ListLoaded", listLoadedEntries)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PoolEntries/Tdx/LoadAndShow", showEntries)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PoolEntries/Tdx/LoadAndCount", countEntries)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    // One row per kind gives a read and a write benchmark, such as CodeList/Read/Csv/100000. The
    // kind is copied into the registered benchmark, so this local table may go once registration
    // ends.
    const struct {
        const char* name;
        CodeListKind kind;
    } kinds[] = {{"Blk", CodeListKind::Blk}, {"Txt", CodeListKind::Txt}, {"Csv", CodeListKind::Csv}};
    for (const auto& k : kinds) {
        benchmark::RegisterBenchmark((std::string("CodeList/Read/") + k.name).c_str(), readList, k.kind)
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("CodeList/Write/") + k.name).c_str(), writeList, k.kind)
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond);
    }
    // Outside the table because the workbook has its own writer and no reading counterpart here.
    benchmark::RegisterBenchmark("CodeList/Write/Xlsx", writeWorkbook)->Arg(100000)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_files::runBenchmarks(argc, argv, registerAll);
}
