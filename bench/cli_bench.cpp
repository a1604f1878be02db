// The command line's listings of a pool, as text and as JSON, and a transfer's dry run as JSON: a script
// reads these from pools of any size.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "bench/bench_files.h"
#include "pools/pool_format.h"

namespace {

using tessivar::PoolFormat;

// The pool file of n entries (keys from first), written once per size.
std::string poolFilePath(int first, int n) {
    const std::filesystem::path path =
        bench_files::benchFolder() / ("cli-" + std::to_string(first) + "-" + std::to_string(n) + ".xml");
    if (!std::filesystem::exists(path)) {
        bench_files::writeFile(path, bench_files::poolFile(PoolFormat::Tdx, first, n));
    }
    return path.string();
}

void runCli(benchmark::State& state, const std::vector<std::string>& args) {
    for (auto _ : state) {
        std::string out;
        std::string err;
        if (tessivar::cli::runCommand(args, out, err) != tessivar::cli::kExitOk) {
            state.SkipWithError(err.c_str());
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void stocks(benchmark::State& state, bool json) {
    const std::string file = poolFilePath(0, static_cast<int>(state.range(0)));
    std::vector<std::string> args = {"stocks", "--format", "tdx", file, "id:1"};
    if (json) {
        args.emplace_back("--json");
    }
    runCli(state, args);
}

// Half the source's stocks are new to the target and half of the target's leave: both lists are long.
void dryRunJson(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    runCli(state, {"transfer", "--dry-run", "--json", "--format", "tdx", "--mode", "overwrite", poolFilePath(0, n),
                   "id:1", poolFilePath(n / 2, n), "id:1"});
}

void registerAll() {
    for (bool json : {false, true}) {
        benchmark::RegisterBenchmark(json ? "Cli/Stocks/Json" : "Cli/Stocks/Text", stocks, json)
            ->Arg(10000)
            ->Arg(100000)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Cli/Transfer/DryRunJson", dryRunJson)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_files::runBenchmarks(argc, argv, registerAll);
}
