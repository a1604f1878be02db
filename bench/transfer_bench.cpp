// A whole transfer on files on disk: load both, move the pool, keep the .bak, save; beside it the same
// transfer only computed, as a dry run and the window's preview compute it.
// Target and source pools of n entries each, half of the source's keys already in the target.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <utility>

#ifdef __unix__
#include <sys/resource.h>
#endif

#include "bench/bench_files.h"
#include "platform/file_io.h"
#include "pools/pool_catalogue.h"
#include "transfer/transfer.h"
#include "transfer/transfer_plan.h"
#include "ui/stock_view.h"

namespace {

using bench_files::benchFolder;
using bench_files::poolFile;
using bench_files::writeFile;

using tessivar::MergeMode;
using tessivar::PoolFormat;

// Minor page faults so far: where a large transfer's time goes beyond its share of work is mostly
// into memory touched for the first time.
double pageFaults() {
#ifdef __unix__
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
#else
    return 0;
#endif
}

void countFaults(benchmark::State& state, double before) {
    state.counters["faults"] = benchmark::Counter(pageFaults() - before, benchmark::Counter::kAvgIterations);
}

class NoLines final : public tessivar::PoolLines {
public:
    void removeAllLines() override {}
    void appendLine(const std::string&) override {}
};

// What the command line does before it hands the files to the engine: read, parse and list each once.
bool readAndList(const std::string& path, PoolFormat format, bool keepBytes, tessivar::ReadFile& file) {
    std::string bytes;
    if (tessivar::readRegularFile(path, bytes, &file.snapshot) != tessivar::ReadStatus::Ok) {
        return false;
    }
    if (!(keepBytes ? file.tree.loadKeepingBytes(std::move(bytes)) : file.tree.loadText(std::move(bytes)))) {
        return false;
    }
    NoLines lines;
    tessivar::PoolTable table;
    return tessivar::listPoolCatalogue(file.tree, lines, table, format) == tessivar::CatalogueStatus::Listed;
}

// A target of n stocks and a source whose first half overlaps its second, with their rows.
struct TransferFiles {
    TransferFiles(PoolFormat format, int stocks)
        : n(stocks),
          target(benchFolder() / "target.xml"),
          source(benchFolder() / "source.xml"),
          targetBytes(poolFile(format, 0, n)) {
        writeFile(source, poolFile(format, n / 2, n));
        const std::string poolPath = format == PoolFormat::Tdx ? "@1/@1/@1/@1" : "@1/@1/@1";
        const char* type = format == PoolFormat::Tdx ? "8" : "200";
        targetRow = {target.string(), poolPath, "cell", "1", type, "pool"};
        sourceRow = {source.string(), poolPath, "cell", "1", type, "pool"};
    }

    int n;
    std::filesystem::path target;
    std::filesystem::path source;
    std::string targetBytes;
    tessivar::PoolRow targetRow;
    tessivar::PoolRow sourceRow;
};

// asCommand: the whole of `tessivar-cli transfer` (both files listed, then handed to the engine);
// otherwise the engine reading the files itself, as the window calls it.
void wholeTransfer(benchmark::State& state, PoolFormat format, MergeMode mode, bool asCommand) {
    const TransferFiles pools(format, static_cast<int>(state.range(0)));
    const int n = pools.n;
    const std::filesystem::path& target = pools.target;
    const std::filesystem::path& source = pools.source;
    const std::string& targetBytes = pools.targetBytes;
    const tessivar::PoolRow& targetRow = pools.targetRow;
    const tessivar::PoolRow& sourceRow = pools.sourceRow;

    const double faults = pageFaults();
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(target, targetBytes);
        state.ResumeTiming();
        auto result = tessivar::TransferResult::TargetFileUnreadable;
        if (!asCommand) {
            result = tessivar::transferPool(format, targetRow, sourceRow, mode);
        } else {
            tessivar::ReadFiles files;
            if (readAndList(target.string(), format, true, files.target) &&
                readAndList(source.string(), format, false, files.source)) {
                result = tessivar::transferFromRead(format, targetRow, tessivar::TransferSource::pool(sourceRow), mode,
                                                    std::move(files));
            }
        }
        if (result != tessivar::TransferResult::Done) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    countFaults(state, faults);
    state.SetItemsProcessed(state.iterations() * n);
}

// What a dry run of the same transfer costs: every check and the result, nothing written; asPreview:
// the window's 预览, the plan with the pool after made into the rows of the stock window.
void planOnly(benchmark::State& state, PoolFormat format, MergeMode mode, bool asPreview) {
    const TransferFiles pools(format, static_cast<int>(state.range(0)));
    const int n = pools.n;
    const std::filesystem::path& target = pools.target;
    const std::string& targetBytes = pools.targetBytes;
    const tessivar::PoolRow& targetRow = pools.targetRow;
    const tessivar::PoolRow& sourceRow = pools.sourceRow;

    for (auto _ : state) {
        // As the transfer beside it: the target written anew, so that both read a file just written.
        state.PauseTiming();
        writeFile(target, targetBytes);
        state.ResumeTiming();
        tessivar::TransferPlan plan =
            tessivar::planTransfer(format, targetRow, tessivar::TransferSource::pool(sourceRow), mode);
        if (plan.result != tessivar::TransferResult::Done) {
            state.SkipWithError("plan failed");
            break;
        }
        if (asPreview) {
            tessivar::ui::StockListing listing;
            tessivar::ui::fillPreviewRows(format, plan, listing);
            benchmark::DoNotOptimize(listing.rows());
        }
        benchmark::DoNotOptimize(plan.after);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// The anchor: pugixml loading both files from disk and saving both, without any of the checks.
void pugiBoth(benchmark::State& state, PoolFormat format) {
    const int n = static_cast<int>(state.range(0));
    const std::filesystem::path dir = benchFolder();
    const std::filesystem::path target = dir / "pugi-target.xml";
    const std::filesystem::path source = dir / "pugi-source.xml";
    writeFile(target, poolFile(format, 0, n));
    writeFile(source, poolFile(format, n / 2, n));
    const double faults = pageFaults();
    for (auto _ : state) {
        pugi::xml_document t;
        pugi::xml_document s;
        if (!t.load_file(target.c_str()) || !s.load_file(source.c_str())) {
            state.SkipWithError("pugixml parse failed");
            break;
        }
        if (!t.save_file(target.c_str(), "\t") || !s.save_file(source.c_str(), "\t")) {
            state.SkipWithError("pugixml save failed");
            break;
        }
    }
    countFaults(state, faults);
    state.SetItemsProcessed(state.iterations() * n);
}

void registerAll() {
    const struct {
        const char* name;
        PoolFormat format;
    } formats[] = {{"Tdx", PoolFormat::Tdx}, {"Dzh", PoolFormat::Dzh}};
    const struct {
        const char* name;
        MergeMode mode;
    } modes[] = {
        {"Overwrite", MergeMode::Overwrite}, {"Append", MergeMode::Append}, {"Intersect", MergeMode::Intersect}};
    for (const auto& f : formats) {
        benchmark::RegisterBenchmark((std::string("PugiLoadSaveBoth/") + f.name).c_str(), pugiBoth, f.format)
            ->Arg(10000)
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond);
        for (const auto& m : modes) {
            const std::string name = std::string("Transfer/") + f.name + "/" + m.name;
            benchmark::RegisterBenchmark(name.c_str(), wholeTransfer, f.format, m.mode, false)
                ->Arg(1000)
                ->Arg(10000)
                ->Arg(100000)
                ->Unit(benchmark::kMillisecond);
            for (const bool preview : {false, true}) {
                const std::string plan = std::string(preview ? "Preview/" : "Plan/") + f.name + "/" + m.name;
                benchmark::RegisterBenchmark(plan.c_str(), planOnly, f.format, m.mode, preview)
                    ->Arg(1000)
                    ->Arg(10000)
                    ->Arg(100000)
                    ->Unit(benchmark::kMillisecond);
            }
        }
        const std::string name = std::string("CommandTransfer/") + f.name + "/Append";
        benchmark::RegisterBenchmark(name.c_str(), wholeTransfer, f.format, MergeMode::Append, true)
            ->Arg(10000)
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench_files::runBenchmarks(argc, argv, registerAll);
}
