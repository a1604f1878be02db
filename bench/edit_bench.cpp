// Removing 1,000 stocks from a 100,000-stock pool in place, against an intersect transfer that leaves
// the same pool: both read, check, render, read back and commit one file with its .bak and version. And
// the same for a 通达信 block: 1,000 stocks removed from a 5,000-stock block, against the intersect
// transfer into it that leaves the same block.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "pools/block_file.h"
#include "pools/code_list.h"
#include "transfer/block_edit.h"
#include "transfer/block_transfer.h"
#include "transfer/pool_edit.h"
#include "transfer/transfer.h"

namespace {

using bench_files::benchFolder;
using bench_files::poolFile;
using bench_files::writeFile;

using tessivar::PoolFormat;

// Compares two ways of shrinking a stock list on disk: an edit that removes named stocks, and an
// intersect transfer whose source holds only what should stay. The pair is run once on a
// 100,000-stock pool, which ends with 99,000, and once on a 5,000-stock block, which ends with
// 4,000. Stock lists and file texts are prepared before the loops, and the target is rewritten
// with the clock paused before each iteration, since the one before has already shrunk it. A
// result other than Done stops the benchmark with an error.
constexpr int kStocks = 100000;
constexpr int kRemoved = 1000;

tessivar::PoolRow rowOf(const std::filesystem::path& file) {
    return {file.string(), "@1/@1/@1/@1", "cell", "1", "8", "pool"};
}

// The stocks of keys 0, 100, 200, …: spread over the pool, as a trader's picks would be.
std::vector<tessivar::ListedStock> removed() {
    std::vector<tessivar::ListedStock> stocks;
    for (int k = 0; k < kRemoved; ++k) {
        // The step is 100000 / 1000 = 100, so the keys run from 0 to 99900 and stay inside the
        // pool.
        const int key = k * (kStocks / kRemoved);
        std::string code = std::to_string(key);
        // Pads to six digits: key 100 becomes 000100 and key 99900 becomes 099900. No key here is
        // longer than six digits, so the count of zeros can't wrap below zero.
        code.insert(0, 6 - code.size(), '0');
        stocks.push_back({key % 2 == 0 ? tessivar::Market::Sz : tessivar::Market::Sh, code});
    }
    return stocks;
}

void removeInPlace(benchmark::State& state) {
    const std::filesystem::path target = benchFolder() / "edit-target.xml";
    const std::string text = poolFile(PoolFormat::Tdx, 0, kStocks);
    const std::vector<tessivar::ListedStock> stocks = removed();
    for (auto _ : state) {
        state.PauseTiming();
        // On an unrestored file the second iteration would look for stocks that are already gone,
        // and time a different job.
        writeFile(target, text);
        state.ResumeTiming();
        const tessivar::EditOutcome outcome = tessivar::editPool(
            PoolFormat::Tdx, rowOf(target),
            [&](const tessivar::EntryValues& pool) {
                // The list of stocks to remove is made once outside the loop, but matching it
                // against the pool's entries happens inside the edit and is timed.
                return tessivar::removeStocks(PoolFormat::Tdx, pool, stocks, {});
            },
            false);
        if (outcome.result != tessivar::TransferResult::Done) {
            state.SkipWithError("the edit failed");
            break;
        }
    }
}

// The pool less as many stocks, by 交集 with a source that holds all the others.
void intersectTransfer(benchmark::State& state) {
    const std::filesystem::path target = benchFolder() / "transfer-target.xml";
    const std::filesystem::path source = benchFolder() / "transfer-source.xml";
    const std::string text = poolFile(PoolFormat::Tdx, 0, kStocks);
    // Holds keys 1000 to 99999, so the first 1,000 stocks of the target find no match and 99,000
    // remain. These are other stocks than removed() picks, but equally many.
    writeFile(source, poolFile(PoolFormat::Tdx, kRemoved, kStocks - kRemoved));
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(target, text);
        state.ResumeTiming();
        if (tessivar::transferPool(PoolFormat::Tdx, rowOf(target), rowOf(source), tessivar::MergeMode::Intersect) !=
            tessivar::TransferResult::Done) {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
}

constexpr int kBlock = 5000;
// Has to divide kBlock exactly, as blockStocks() uses the quotient as its step. With 1500 the step
// would be 3, and 1,667 stocks would be picked instead of 1,500.
constexpr int kBlockRemoved = 1000;

// The block's stocks, and every fifth of them as the ones removed.
std::vector<tessivar::ListedStock> blockStocks(bool removedOnly, bool keptOnly) {
    std::vector<tessivar::ListedStock> stocks;
    for (int key = 0; key < kBlock; ++key) {
        const bool removedOne = key % (kBlock / kBlockRemoved) == 0;
        // With both flags false all 5,000 stocks pass; removedOnly gives the 1,000 with keys 0, 5,
        // 10 and so on, and keptOnly gives the other 4,000. Setting both would give an empty list.
        if ((removedOnly && !removedOne) || (keptOnly && removedOne)) {
            continue;
        }
        stocks.push_back({tessivar::Market::Sh, std::to_string(600000 + key)});
    }
    return stocks;
}

void removeFromBlock(benchmark::State& state) {
    // Both block benchmarks name their file TSV1.blk, so each has a subfolder of its own. Creating
    // one that already exists is not an error.
    const std::filesystem::path block = benchFolder() / "edit-block" / "TSV1.blk";
    std::filesystem::create_directories(block.parent_path());
    const std::string text = tessivar::writeBlockFile(blockStocks(false, false));
    const std::vector<tessivar::ListedStock> stocks = blockStocks(true, false);
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(block, text);
        state.ResumeTiming();
        const tessivar::BlockEditOutcome outcome = tessivar::editBlock(
            block.string(), "block",
            [&](const tessivar::EntryValues& entries) {
                return tessivar::removeStocks(PoolFormat::Tdx, entries, stocks, {});
            },
            false);
        // Done alone doesn't show how many stocks went, so the edited list must also hold 5000 -
        // 1000 = 4,000 entries. The cast matches the unsigned size().
        if (outcome.result != tessivar::TransferResult::Done ||
            outcome.request.edit.entries.size() != static_cast<std::size_t>(kBlock - kBlockRemoved)) {
            state.SkipWithError("the edit failed");
            break;
        }
    }
}

void intersectIntoBlock(benchmark::State& state) {
    const std::filesystem::path block = benchFolder() / "transfer-block" / "TSV1.blk";
    std::filesystem::create_directories(block.parent_path());
    const std::string text = tessivar::writeBlockFile(blockStocks(false, false));
    // The source is the 4,000 stocks to keep, built in memory before the loop, so unlike the pool
    // transfer this one has no source file to read while the clock runs.
    const tessivar::BlockSource source{blockStocks(false, true), "kept.txt", "", "", ""};
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(block, text);
        state.ResumeTiming();
        if (tessivar::transferIntoBlock(block.string(), "block", source, tessivar::MergeMode::Intersect, false)
                .result != tessivar::TransferResult::Done) {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
}

void registerAll() {
    benchmark::RegisterBenchmark("Edit/Remove1000Of100000", removeInPlace)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Edit/IntersectTransferOf100000", intersectTransfer)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Edit/Remove1000Of5000Block", removeFromBlock)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Edit/IntersectIntoBlockOf5000", intersectIntoBlock)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_files::runBenchmarks(argc, argv, registerAll);
}
