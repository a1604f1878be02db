// What the history adds to a transfer: the same 100,000-stock append (read, compute, render, commit)
// once committed with its version and journal record, once with the .bak alone, side by side; and the
// two commits by themselves. Run with --benchmark_repetitions and --benchmark_enable_random_interleaving
// so that the machine's drift falls on both alike.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "bench/bench_files.h"
#include "platform/file_io.h"
#include "platform/history.h"
#include "transfer/transfer.h"
#include "transfer/transfer_plan.h"

namespace {

using bench_files::benchFolder;
using bench_files::poolFile;
using bench_files::writeFile;

using tessivar::MergeMode;
using tessivar::PoolFormat;

// The files of one benchmark arm: the source stays on disk, while the target's bytes are kept in
// memory so that each iteration can put the target back as it was.
struct Folder {
    std::filesystem::path dir;
    std::filesystem::path target;
    std::filesystem::path source;
    std::string targetBytes;
    tessivar::PoolRow targetRow;
    tessivar::PoolRow sourceRow;

    Folder(const char* name, int n) : dir(benchFolder() / name), targetBytes(poolFile(PoolFormat::Tdx, 0, n)) {
        std::error_code ec;
        // The error code keeps a failed removal from throwing; a folder that isn't there yet is no
        // error. What an earlier run left behind would otherwise count in this one.
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir);
        target = dir / "target.xml";
        source = dir / "source.xml";
        // Half the source is already in the target: with n = 100,000 it starts at entry 50,000, so
        // an append adds 50,000 stocks and leaves 150,000.
        writeFile(source, poolFile(PoolFormat::Tdx, n / 2, n));
        targetRow = {target.string(), "@1/@1/@1/@1", "cell", "1", "8", "pool"};
        sourceRow = {source.string(), "@1/@1/@1/@1", "cell", "1", "8", "pool"};
    }
};

// The transfer as the engine runs it, up to the commit, which is the one thing the two arms change.
void appendTransfer(benchmark::State& state, bool withHistory) {
    // Each arm has a folder of its own, so interleaved repetitions never meet the other arm's
    // files.
    const Folder folder(withHistory ? "with-history" : "without-history", static_cast<int>(state.range(0)));
    const std::string target = folder.target.string();
    for (auto _ : state) {
        // The last iteration left the appended result in the target. Without this rewrite the
        // second append would find every source stock already there and time a different transfer;
        // the pause keeps the rewrite out of the figure.
        state.PauseTiming();
        writeFile(folder.target, folder.targetBytes);
        state.ResumeTiming();
        std::string old;
        tessivar::FileSnapshot loaded;
        if (tessivar::readRegularFile(target, old, &loaded) != tessivar::ReadStatus::Ok) {
            state.SkipWithError("target unreadable");
            break;
        }
        // The planner gets the rows and not the bytes read above, so whatever reading it does
        // falls inside the timed part.
        tessivar::TransferPlan plan = tessivar::planTransfer(
            PoolFormat::Tdx, folder.targetRow, tessivar::TransferSource::pool(folder.sourceRow), MergeMode::Append);
        std::string text;
        if (plan.result != tessivar::TransferResult::Done ||
            plan.document.render(old.size(), text) != tessivar::RenderStatus::Ok) {
            state.SkipWithError("transfer failed");
            break;
        }
        // Filled in both arms, though only the recorded commit takes it, so that the arms differ
        // in nothing but the commit call.
        tessivar::ChangeRecord record;
        record.action = "transfer";
        record.mode = "append";
        record.poolId = "1";
        record.poolText = "pool";
        record.before = static_cast<long long>(plan.before);
        record.after = static_cast<long long>(plan.after);
        const tessivar::CommitStatus status =
            withHistory ? tessivar::commitRecorded(target, text, old, loaded, std::move(record))
                        : tessivar::commitWithBackup(target, text, old, loaded);
        if (status != tessivar::CommitStatus::Done) {
            state.SkipWithError("commit failed");
            break;
        }
    }
    // Items are the n stocks of the target before the append, not the larger result.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The commit alone, of the same two texts every time.
void commitOnly(benchmark::State& state, bool withHistory) {
    const Folder folder(withHistory ? "commit-with-history" : "commit-without-history",
                        static_cast<int>(state.range(0)));
    const std::string target = folder.target.string();
    // As many stocks as the append leaves: 100,000 * 3 / 2 = 150,000. Multiplying first keeps the
    // half of an odd count from being lost early.
    const std::string newText = poolFile(PoolFormat::Tdx, 0, static_cast<int>(state.range(0)) * 3 / 2);
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(folder.target, folder.targetBytes);
        tessivar::FileSnapshot loaded;
        std::string old;
        // Read while the timer is paused, since only the commit is measured; a failed read becomes
        // a Failed status below and no commit is tried.
        const bool read = tessivar::readRegularFile(target, old, &loaded) == tessivar::ReadStatus::Ok;
        state.ResumeTiming();
        tessivar::ChangeRecord record;
        record.action = "transfer";
        const tessivar::CommitStatus status =
            !read         ? tessivar::CommitStatus::Failed
            : withHistory ? tessivar::commitRecorded(target, newText, old, loaded, std::move(record))
                          : tessivar::commitWithBackup(target, newText, old, loaded);
        if (status != tessivar::CommitStatus::Done) {
            state.SkipWithError("commit failed");
            break;
        }
    }
}

// Both arms run the same functions and differ by the bound flag, giving names such as
// Commit/BakOnly/100000.
void registerAll() {
    for (const bool withHistory : {false, true}) {
        const std::string arm = withHistory ? "WithHistory" : "BakOnly";
        benchmark::RegisterBenchmark(("AppendTransfer/" + arm).c_str(), appendTransfer, withHistory)
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Commit/" + arm).c_str(), commitOnly, withHistory)
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench_files::runBenchmarks(argc, argv, registerAll);
}
