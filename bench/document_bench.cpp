// The document core against pugixml, side by side in one run: reading and writing a 通达信-layout pool
// file held in memory, and the tree's load with the checked render of a save. After the runs a summary gives
// each time over pugixml's, the allocations of one read and write, and the peak memory of one read
// and write measured in a child process of its own.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <vector>

#ifdef __linux__
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bench/bench_files.h"
#include "xml/document.h"
#include "xml/document_path.h"
#include "xml/xml_tree.h"

namespace {

std::atomic<std::size_t> allocations{0};

void* counted(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void* pugiAllocate(std::size_t size) {
    return counted(size);
}
void pugiDeallocate(void* p) {
    std::free(p);
}

}  // namespace

// Every allocation is counted: the replaced operators pair malloc with free, which GCC's check of
// new and delete pairs cannot see through once they are inlined into the library's code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    void* p = counted(size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

#ifdef __GLIBC__
// The document's record arrays grow by realloc, which the replaced operators do not see; each call
// counts as an allocation.
extern "C" void* __libc_realloc(void* p, std::size_t size);
extern "C" void* realloc(void* p, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
#endif

namespace {

using bench_files::fileFor;
using bench_files::setSize;

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// One whole read and write of each kind; false when something failed.
bool documentReadWrite(const std::string& text, std::string& out) {
    tessivar::Document doc;
    if (!doc.read(text).ok()) {
        return false;
    }
    return doc.write(out, tessivar::outputBound(text.size()));
}

bool pugiLoadSave(const std::string& text, std::string& out) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) {
        return false;
    }
    StringWriter writer;
    doc.save(writer, "\t", pugi::format_default, pugi::encoding_auto);
    out = std::move(writer.out);
    return true;
}

// What a save of the tool costs: the tree's load, then the checked render (write, read back, compare).
bool treeLoadRender(const std::string& text, std::string& out) {
    tessivar::XmlTree tree;
    return tree.loadText(text) && tree.render(text.size(), out) == tessivar::RenderStatus::Ok;
}

using Operation = bool (*)(const std::string&, std::string&);

void runOperation(benchmark::State& state, Operation op) {
    const std::string& text = fileFor(static_cast<int>(state.range(0)));
    std::size_t perRun = 0;
    for (auto _ : state) {
        std::string out;
        const std::size_t before = allocations.load();
        if (!op(text, out)) {
            state.SkipWithError("read failed");
            return;
        }
        perRun = allocations.load() - before;
        benchmark::DoNotOptimize(out);
    }
    state.counters["allocs"] = static_cast<double>(perRun);
    setSize(state, text);
}

void DocumentRead(benchmark::State& state) {
    const std::string& text = fileFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tessivar::Document doc;
        if (!doc.read(text).ok()) {
            state.SkipWithError("read failed");
            return;
        }
        benchmark::DoNotOptimize(doc);
    }
    setSize(state, text);
}

void DocumentWrite(benchmark::State& state) {
    const std::string& text = fileFor(static_cast<int>(state.range(0)));
    tessivar::Document doc;
    if (!doc.read(text).ok()) {
        state.SkipWithError("read failed");
        return;
    }
    for (auto _ : state) {
        std::string out;
        doc.write(out, tessivar::outputBound(text.size()));
        benchmark::DoNotOptimize(out);
    }
    setSize(state, text);
}

void PugiLoad(benchmark::State& state) {
    const std::string& text = fileFor(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size())) {
            state.SkipWithError("pugixml parse failed");
            return;
        }
        benchmark::DoNotOptimize(doc);
    }
    setSize(state, text);
}

void PugiSave(benchmark::State& state) {
    const std::string& text = fileFor(static_cast<int>(state.range(0)));
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size())) {
        state.SkipWithError("pugixml parse failed");
        return;
    }
    for (auto _ : state) {
        StringWriter writer;
        doc.save(writer, "\t", pugi::format_default, pugi::encoding_auto);
        benchmark::DoNotOptimize(writer.out);
    }
    setSize(state, text);
}

void DocumentReadWrite(benchmark::State& state) {
    runOperation(state, documentReadWrite);
}
void PugiLoadSave(benchmark::State& state) {
    runOperation(state, pugiLoadSave);
}
void TreeLoadRender(benchmark::State& state) {
    runOperation(state, treeLoadRender);
}

// Every entry of the last pool by its path, as a path-addressed pass visits them: a position is
// resolved through the child index, so the walk is linear in the entries.
constexpr std::string_view kLastPool = "@1/@1/@2/@20/@";

void DocumentPathWalk(benchmark::State& state) {
    tessivar::Document doc;
    if (!doc.read(fileFor(static_cast<int>(state.range(0)))).ok()) {
        state.SkipWithError("read failed");
        return;
    }
    const std::uint32_t n = doc.childCount(tessivar::findPath(doc, kLastPool.substr(0, kLastPool.size() - 2)));
    std::string path;
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::uint32_t k = 1; k <= n; ++k) {
            path.assign(kLastPool);
            path += std::to_string(k);
            found += tessivar::findPath(doc, path) != tessivar::kNoNode ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["entries"] = n;
}

BENCHMARK(DocumentRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(DocumentWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PugiLoad)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PugiSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(DocumentReadWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PugiLoadSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(TreeLoadRender)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(DocumentPathWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration (the mean over repetitions, when there are some).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.error_occurred) {
                continue;
            }
            if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                times[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

// Peak resident memory that one operation adds, in a child process so that no run before it
// leaves memory behind; -1 where that cannot be measured.
long peakKilobytes(Operation op, const std::string& text) {
#ifdef __linux__
    const auto statusField = [](const char* field) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind(field, 0) == 0) {
                return std::atol(line.c_str() + std::strlen(field));
            }
        }
        return -1L;
    };
    int fds[2];
    if (pipe(fds) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const long base = statusField("VmRSS:");
        std::string out;
        const bool ok = op(text, out);
        const long peak = ok ? statusField("VmHWM:") - base : -1;
        if (write(fds[1], &peak, sizeof peak) != sizeof peak) {
            _exit(1);
        }
        _exit(0);
    }
    close(fds[1]);
    long peak = -1;
    if (read(fds[0], &peak, sizeof peak) != sizeof peak) {
        peak = -1;
    }
    close(fds[0]);
    waitpid(child, nullptr, 0);
    return peak;
#else
    (void)op;
    (void)text;
    return -1;
#endif
}

}  // namespace

// --memory=fresh (the default): every run gets memory from the system, as a command that reads a
// file once does, so that touching new pages is part of the cost. --memory=reused: the allocator
// keeps what was freed, and the runs measure the work alone.
bool chooseMemory(int& argc, char** argv) {
    bool fresh = true;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--memory=fresh" || arg == "--memory=reused") {
            fresh = arg == "--memory=fresh";
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
#ifdef __linux__
    // Fixed thresholds: glibc would otherwise raise them after the first large free, and the runs
    // would then differ by what ran before them.
    mallopt(M_MMAP_THRESHOLD, fresh ? 128 * 1024 : 1 << 30);
    mallopt(M_TRIM_THRESHOLD, fresh ? 128 * 1024 : 1 << 30);
#endif
    return fresh;
}

int main(int argc, char** argv) {
    pugi::set_memory_management_functions(pugiAllocate, pugiDeallocate);
    const bool fresh = chooseMemory(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    std::printf("memory: %s\n", fresh ? "fresh for every run" : "reused between runs");
    // Peak memory first, while the heap holds nothing that the operations could reuse.
    std::vector<std::string> peaks;
    {
        const std::string& text = fileFor(100000);
        const double mib = static_cast<double>(text.size()) / (1 << 20);
        const struct {
            const char* name;
            Operation op;
        } kinds[] = {{"document", documentReadWrite},
                     {"pugixml", pugiLoadSave},
                     {"tree load and checked render", treeLoadRender}};
        for (const auto& k : kinds) {
            const long kb = peakKilobytes(k.op, text);
            if (kb >= 0) {
                char line[200];
                std::snprintf(line, sizeof line,
                              "100000 stocks (%.1f MiB): %s read+write adds a peak of %.1f MiB, %.2f times the file",
                              mib, k.name, static_cast<double>(kb) / 1024, static_cast<double>(kb) / 1024 / mib);
                peaks.emplace_back(line);
            }
        }
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& t = reporter.times;
    for (const char* size : {"10000", "100000"}) {
        const auto at = [&](const char* name) {
            const auto it = t.find(std::string(name) + "/" + size);
            return it == t.end() ? 0.0 : it->second;
        };
        if (at("DocumentReadWrite") > 0 && at("PugiLoadSave") > 0) {
            std::printf("%s stocks: read+write %.2f ms, pugixml load+save %.2f ms: %.2f times", size,
                        at("DocumentReadWrite"), at("PugiLoadSave"), at("DocumentReadWrite") / at("PugiLoadSave"));
            if (at("TreeLoadRender") > 0) {
                std::printf("; the tree's load and checked render %.2f times",
                            at("TreeLoadRender") / at("PugiLoadSave"));
            }
            std::printf("\n");
        }
        if (at("DocumentRead") > 0 && at("PugiLoad") > 0 && at("DocumentWrite") > 0 && at("PugiSave") > 0) {
            std::printf("%s stocks: read/load %.2f, write/save %.2f\n", size, at("DocumentRead") / at("PugiLoad"),
                        at("DocumentWrite") / at("PugiSave"));
        }
    }
    for (const std::string& line : peaks) {
        std::printf("%s\n", line.c_str());
    }
    return 0;
}
