// Reading a pool file whole, and reading it into a document, with the page faults of each: a command
// reads each large file once, into memory fresh from the system, so every block here is too (malloc's
// threshold is fixed, and a freed large block goes back to the system rather than being reused).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <utility>

#ifdef __unix__
#include <sys/resource.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "bench/bench_files.h"
#include "platform/file_io.h"
#include "pools/pool_format.h"
#include "xml/document.h"

namespace {

double pageFaults() {
#ifdef __unix__
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_minflt);
#else
    return 0;
#endif
}

std::string poolFilePath(int n) {
    const std::filesystem::path path = bench_files::benchFolder() / ("read-" + std::to_string(n) + ".xml");
    if (!std::filesystem::exists(path)) {
        bench_files::writeFile(path, bench_files::poolFile(tessivar::PoolFormat::Tdx, 0, n));
    }
    return path.string();
}

void readFile(benchmark::State& state, bool parse) {
    const std::string path = poolFilePath(static_cast<int>(state.range(0)));
    std::uintmax_t size = std::filesystem::file_size(path);
    const double before = pageFaults();
    for (auto _ : state) {
        std::string bytes;
        if (tessivar::readRegularFile(path, bytes) != tessivar::ReadStatus::Ok) {
            state.SkipWithError("read failed");
            break;
        }
        if (!parse) {
            benchmark::DoNotOptimize(bytes.data());
            continue;
        }
        tessivar::Document doc;
        if (!doc.read(std::move(bytes)).ok()) {
            state.SkipWithError("parse failed");
            break;
        }
        benchmark::DoNotOptimize(doc.text().data());
    }
    state.counters["faults"] = benchmark::Counter(pageFaults() - before, benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void registerAll() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    benchmark::RegisterBenchmark("ReadRegularFile", readFile, false)
        ->Arg(10000)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadDocument", readFile, true)->Arg(100000)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_files::runBenchmarks(argc, argv, registerAll);
}
