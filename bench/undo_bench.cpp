// What an undo and a restore of a 100,000-stock pool file cost, as the window and the command line run
// them: the check the window asks first, the undo itself (each one a recorded change, so that the next
// redoes it), and the restore's dry run with its per-pool comparison.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "bench/bench_files.h"
#include "platform/file_io.h"
#include "platform/history.h"
#include "transfer/restore.h"
#include "transfer/undo.h"

namespace {

using tessivar::PoolFormat;

// A file whose last recorded change replaced half of its stocks: target new, .bak old, a version of it.
std::string changedFile(const char* name, int n) {
    const std::filesystem::path dir = bench_files::benchFolder() / name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "target.xml";
    bench_files::writeFile(path, bench_files::poolFile(PoolFormat::Tdx, 0, n));
    const std::string target = path.string();
    std::string old;
    tessivar::FileSnapshot loaded;
    tessivar::ChangeRecord record;
    record.action = "transfer";
    if (tessivar::readRegularFile(target, old, &loaded) != tessivar::ReadStatus::Ok ||
        tessivar::commitRecorded(target, bench_files::poolFile(PoolFormat::Tdx, n / 2, n), old, loaded, record) !=
            tessivar::CommitStatus::Done) {
        return {};
    }
    return target;
}

void checkUndo(benchmark::State& state) {
    const std::string target = changedFile("check", static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (tessivar::checkUndo(target).result != tessivar::UndoResult::Done) {
            state.SkipWithError("undo refused");
            break;
        }
    }
}

void undo(benchmark::State& state) {
    const std::string target = changedFile("undo", static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (tessivar::undoTransfer(target) != tessivar::UndoResult::Done) {
            state.SkipWithError("undo refused");
            break;
        }
    }
}

void planRestore(benchmark::State& state) {
    const std::string target = changedFile("plan", static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (tessivar::planRestore(target, 1).result != tessivar::RestoreResult::Done) {
            state.SkipWithError("restore refused");
            break;
        }
    }
}

void registerAll() {
    benchmark::RegisterBenchmark("CheckUndo", checkUndo)->Arg(100000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Undo", undo)->Arg(100000)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PlanRestore", planRestore)->Arg(100000)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_files::runBenchmarks(argc, argv, registerAll);
}
