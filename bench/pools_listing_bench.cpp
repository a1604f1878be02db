// The listing of a file with 40,000 pools, as `tessivar-cli pools` gives it: the names converted through
// one converter against a conversion opened for every field, and the whole command. Each case reports its
// time and its allocations per run; every malloc, calloc and realloc counts, the system converter's
// own included, which the replaced operator new alone would not see.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/cli/cli.h"
#include "bench/bench_files.h"
#include "platform/text.h"
#include "pools/pool_catalogue.h"
#include "xml/xml_tree.h"

namespace {

std::atomic<std::size_t> allocations{0};

}  // namespace

#ifdef __GLIBC__
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t n, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void free(void* p) {
    __libc_free(p);
}
}
#endif

namespace {

constexpr int kPools = 40000;

// A 通达信 catalogue of n pools, each with a name in GBK (自选 and its number) and one stock.
std::string manyPools(int n) {
    std::string out = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root>\r\n\t<catalog>\r\n";
    out += "\t\t<config ver=\"2\"/>\r\n\t\t<cells>\r\n";
    for (int k = 1; k <= n; ++k) {
        const std::string id = std::to_string(k);
        out += "\t\t\t<cell id=\"" + id + "\" type=\"8\" text=\"\xD7\xD4\xD1\xA1" + id + "\">\r\n";
        out += "\t\t\t\t<stk setcode=\"1\" code=\"600000\"/>\r\n\t\t\t</cell>\r\n";
    }
    out += "\t\t</cells>\r\n\t</catalog>\r\n</root>\r\n";
    return out;
}

const std::string& poolsPath() {
    static const std::string path = [] {
        const auto p = bench_files::benchFolder() / "pools.xml";
        bench_files::writeFile(p, manyPools(kPools));
        return p.string();
    }();
    return path;
}

class NoLines final : public tessivar::PoolLines {
public:
    void removeAllLines() override {}
    void appendLine(const std::string&) override {}
};

const tessivar::PoolTable& listedTable() {
    static const tessivar::PoolTable table = [] {
        tessivar::XmlTree tree;
        tessivar::PoolTable t;
        NoLines lines;
        tree.load(poolsPath());
        tessivar::listPoolCatalogue(tree, lines, t, tessivar::PoolFormat::Tdx);
        return t;
    }();
    return table;
}

void reportAllocations(benchmark::State& state, std::size_t total) {
    state.counters["allocs/run"] = static_cast<double>(total) / static_cast<double>(state.iterations());
}

// The five texts of every row of the JSON listing, one conversion opened for each.
void NamesPerCall(benchmark::State& state) {
    const tessivar::PoolTable& table = listedTable();
    std::string out;
    std::size_t total = 0;
    for (auto _ : state) {
        const std::size_t before = allocations.load();
        out.clear();
        for (const tessivar::PoolRow& row : table) {
            for (const std::string* field : {&row.poolPath, &row.cellName, &row.id, &row.type, &row.text}) {
                out += tessivar::gbkToUtf8(*field);
            }
        }
        total += allocations.load() - before;
        benchmark::DoNotOptimize(out.data());
    }
    reportAllocations(state, total);
}

// The same texts through one converter kept for the listing.
void NamesOneConverter(benchmark::State& state) {
    const tessivar::PoolTable& table = listedTable();
    std::string out;
    std::size_t total = 0;
    for (auto _ : state) {
        const std::size_t before = allocations.load();
        out.clear();
        tessivar::GbkToUtf8 names;
        for (const tessivar::PoolRow& row : table) {
            for (const std::string* field : {&row.poolPath, &row.cellName, &row.id, &row.type, &row.text}) {
                out += names.shown(*field);
            }
        }
        total += allocations.load() - before;
        benchmark::DoNotOptimize(out.data());
    }
    reportAllocations(state, total);
}

// The whole command: read, parse, list, count and print; Arg(1) for --json.
void PoolsCommand(benchmark::State& state) {
    std::vector<std::string> args = {"pools", "--format", "tdx", poolsPath()};
    if (state.range(0) == 1) {
        args.emplace_back("--json");
    }
    std::size_t total = 0;
    for (auto _ : state) {
        std::string out;
        std::string err;
        const std::size_t before = allocations.load();
        if (tessivar::cli::runCommand(args, out, err) != tessivar::cli::kExitOk) {
            state.SkipWithError("the listing failed");
            break;
        }
        total += allocations.load() - before;
        benchmark::DoNotOptimize(out.data());
    }
    reportAllocations(state, total);
}

void registerAll() {
    benchmark::RegisterBenchmark("NamesPerCall", NamesPerCall)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("NamesOneConverter", NamesOneConverter)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PoolsCommand", PoolsCommand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_files::runBenchmarks(argc, argv, registerAll);
}
