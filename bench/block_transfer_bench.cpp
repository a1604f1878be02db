// A 5,000-stock custom block into a 100,000-stock pool and the pool back into the block, against the same
// 5,000 stocks moved between two pools: each a whole transfer with every check, the .bak and a version.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_files.h"
#include "pools/block_file.h"
#include "pools/code_list.h"
#include "transfer/block_transfer.h"
#include "transfer/transfer.h"
#include "transfer/transfer_plan.h"

namespace {

using bench_files::benchFolder;
using bench_files::poolFile;
using bench_files::writeFile;

using tessivar::MergeMode;
using tessivar::PoolFormat;

// Times three whole transfers on files in the bench folder: a block appended to a pool, a pool
// appended to a block, and a pool appended to a pool. Each benchmark builds its file contents
// once, then rewrites the target with the clock paused before every iteration, because the
// transfer before it has changed that file. The pool holds keys 0 to 99999 and the added stocks
// start at key 100000, so the two sets don't overlap. A transfer that isn't Done ends its
// benchmark with an error.
constexpr int kPool = 100000;
constexpr int kBlock = 5000;

// Every pool file here is addressed by the same path inside it, so rows differ in their file
// alone.
tessivar::PoolRow rowOf(const std::filesystem::path& file) {
    return {file.string(), "@1/@1/@1/@1", "cell", "1", "8", "pool"};
}

// The block's stocks are those of keys kPool … kPool + kBlock − 1 in the bench files' numbering (setcode
// key % 2): all new to the pool.
std::vector<tessivar::ListedStock> blockStocks() {
    std::vector<tessivar::ListedStock> stocks;
    for (int key = kPool; key < kPool + kBlock; ++key) {
        // The remainder has at most six digits, which keeps 6 - code.size() from wrapping below
        // zero in the padding. Keys 100000 to 104999 already have six, so nothing is added to
        // them.
        std::string code = std::to_string(key % 1000000);
        code.insert(0, 6 - code.size(), '0');
        stocks.push_back({key % 2 == 0 ? tessivar::Market::Sz : tessivar::Market::Sh, code});
    }
    return stocks;
}

void blockIntoPool(benchmark::State& state) {
    const std::filesystem::path pool = benchFolder() / "block-target.xml";
    const std::filesystem::path block = benchFolder() / "TSV1.blk";
    const std::string poolText = poolFile(PoolFormat::Tdx, 0, kPool);
    writeFile(block, tessivar::writeBlockFile(blockStocks()));
    for (auto _ : state) {
        state.PauseTiming();
        // Without this reset the second iteration would append stocks that the first had already
        // put in the pool.
        writeFile(pool, poolText);
        state.ResumeTiming();
        std::vector<tessivar::ListedStock> stocks;
        std::string problem;
        // Reading the block is part of the measured time, and the || makes sure that the transfer
        // starts only once the block has been read into stocks.
        if (!tessivar::blockAsSource(block.string(), stocks, problem) ||
            tessivar::transferFrom(PoolFormat::Tdx, rowOf(pool),
                                   tessivar::TransferSource::list(tessivar::listEntries(PoolFormat::Tdx, stocks)),
                                   MergeMode::Append) != tessivar::TransferResult::Done) {
            // SkipWithError marks the run as failed but doesn't leave the loop, so the break is
            // needed.
            state.SkipWithError("the transfer failed");
            break;
        }
    }
}

void poolIntoBlock(benchmark::State& state) {
    const std::filesystem::path pool = benchFolder() / "block-source.xml";
    const std::filesystem::path block = benchFolder() / "TSV2.blk";
    // The pool is the source here and is written once; the block is the target that each iteration
    // restores.
    writeFile(pool, poolFile(PoolFormat::Tdx, 0, kPool));
    const std::string blockText = tessivar::writeBlockFile(blockStocks());
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(block, blockText);
        state.ResumeTiming();
        tessivar::BlockSource source;
        std::string problem;
        if (!tessivar::poolAsBlockSource(PoolFormat::Tdx, rowOf(pool), source, problem) ||
            tessivar::transferIntoBlock(block.string(), "b", source, MergeMode::Append, false).result !=
                tessivar::TransferResult::Done) {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
}

void poolIntoPool(benchmark::State& state) {
    const std::filesystem::path target = benchFolder() / "pool-target.xml";
    const std::filesystem::path source = benchFolder() / "pool-source.xml";
    const std::string targetText = poolFile(PoolFormat::Tdx, 0, kPool);
    // Keys 100000 to 104999, the same 5,000 that blockStocks() lists, so that this run and the
    // block run add equal stocks to equal pools.
    writeFile(source, poolFile(PoolFormat::Tdx, kPool, kBlock));
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(target, targetText);
        state.ResumeTiming();
        if (tessivar::transferPool(PoolFormat::Tdx, rowOf(target), rowOf(source), MergeMode::Append) !=
            tessivar::TransferResult::Done) {
            state.SkipWithError("the transfer failed");
            break;
        }
    }
}

void registerAll() {
    benchmark::RegisterBenchmark("Block/5000BlockInto100000Pool", blockIntoPool)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Block/100000PoolInto5000Block", poolIntoBlock)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Block/5000PoolInto100000Pool", poolIntoPool)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_files::runBenchmarks(argc, argv, registerAll);
}
