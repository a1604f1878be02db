// Reading and writing a 通达信-layout pool file held in memory, next to pugixml parsing and saving the
// same bytes; the checked save, one element with very many attributes, and the pools listing. After the runs a summary
// gives our time over pugixml's for each size.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "pools/pool_catalogue.h"
#include "xml/document.h"
#include "xml/xml_tree.h"

namespace {

// One catalogue with a few non-pool cells and ten pools sharing the stock entries.
std::string tdxFile(int stocks) {
    std::string out = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root>\r\n\t<catalog>\r\n";
    out += "\t\t<config ver=\"2\"/>\r\n\t\t<cells>\r\n";
    constexpr int kPools = 10;
    int written = 0;
    for (int pool = 1; pool <= kPools; ++pool) {
        out += "\t\t\t<cell id=\"" + std::to_string(100 + pool) + "\" type=\"1\" text=\"\xB0\xE5\xBF\xE9\"/>\r\n";
        // 自选 in GBK
        out += "\t\t\t<cell id=\"" + std::to_string(pool) + "\" type=\"8\" text=\"\xD7\xD4\xD1\xA1" +
               std::to_string(pool) + "\">\r\n";
        const int share = pool == kPools ? stocks - written : stocks / kPools;
        for (int k = 0; k < share; ++k, ++written) {
            const int code = 600000 + written;
            char line[320];
            std::snprintf(line, sizeof line,
                          "\t\t\t\t<stk setcode=\"%d\" code=\"%06d\" indate=\"20240105\" intime=\"%02d%02d%02d\" "
                          "inprice=\"%d.%02d\" income=\"%d.%02d\" now=\"%d.%02d\" rise=\"-%d.%02d\" "
                          "volume=\"%d\"/>\r\n",
                          written % 2, code % 1000000, 9 + written % 6, written % 60, (written * 7) % 60,
                          5 + written % 40, written % 100, written % 13, (written * 3) % 100, 6 + written % 37,
                          (written * 11) % 100, written % 9, (written * 5) % 100, 1000 + (written * 37) % 900000);
            out += line;
        }
        out += "\t\t\t</cell>\r\n";
    }
    out += "\t\t</cells>\r\n\t</catalog>\r\n</root>\r\n";
    return out;
}

const std::string& fileFor(int stocks) {
    static std::map<int, std::string> files;
    auto it = files.find(stocks);
    if (it == files.end()) {
        it = files.emplace(stocks, tdxFile(stocks)).first;
    }
    return it->second;
}

void setSize(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void OurRead(benchmark::State& state) {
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

void OurWrite(benchmark::State& state) {
    const std::string& text = fileFor(static_cast<int>(state.range(0)));
    tessivar::Document doc;
    if (!doc.read(text).ok()) {
        state.SkipWithError("read failed");
        return;
    }
    for (auto _ : state) {
        std::string out = doc.write();
        benchmark::DoNotOptimize(out);
    }
    setSize(state, text);
}

// The checked save of the transfer: the text, read back and compared with the tree.
void OurRenderForSave(benchmark::State& state) {
    const std::string& text = fileFor(static_cast<int>(state.range(0)));
    tessivar::Document doc;
    if (!doc.read(text).ok()) {
        state.SkipWithError("read failed");
        return;
    }
    for (auto _ : state) {
        std::string out;
        if (tessivar::renderChecked(doc, text.size(), {}, out) != tessivar::RenderStatus::Ok) {
            state.SkipWithError("render refused");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
    setSize(state, text);
}

// One element with range(0) attributes, quoted (range(1) = 1) or not; the duplicate check is what
// grows with the count.
void OurReadManyAttributes(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    const bool quoted = state.range(1) != 0;
    std::string text = "<a";
    for (std::size_t i = 0; i < count; ++i) {
        text += " n" + std::to_string(i) + (quoted ? "=\"" : "=") + std::to_string(i) + (quoted ? "\"" : "");
    }
    text += "/>";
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

// What the command line's pools does for a file of range(0) pools (a header child and five stocks
// each): one load, the catalogue, and every count taken from that one tree.
class NoLines final : public tessivar::PoolLines {
public:
    void removeAllLines() override {}
    void appendLine(const std::string&) override {}
};

std::string manyPoolsFile(int pools) {
    std::string out = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root>\r\n\t<catalog>\r\n\t\t<cells>\r\n";
    for (int p = 0; p < pools; ++p) {
        out += "\t\t\t<cell id=\"" + std::to_string(p) + "\" type=\"8\" text=\"pool" + std::to_string(p) +
               "\">\r\n\t\t\t\t<head v=\"1\"/>\r\n";
        for (int k = 0; k < 5; ++k) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "\t\t\t\t<stk setcode=\"1\" code=\"%06d\" indate=\"20240105\" intime=\"093000\" "
                          "inprice=\"10.5\" income=\"0\" now=\"10.6\" rise=\"1\" volume=\"100\"/>\r\n",
                          (p * 5 + k) % 1000000);
            out += line;
        }
        out += "\t\t\t</cell>\r\n";
    }
    out += "\t\t</cells>\r\n\t</catalog>\r\n</root>\r\n";
    return out;
}

void PoolsListedAndCounted(benchmark::State& state) {
    const std::string text = manyPoolsFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        tessivar::XmlTree tree;
        if (!tree.load(tessivar::XmlBytes(text))) {
            state.SkipWithError("read failed");
            return;
        }
        NoLines lines;
        tessivar::PoolTable table;
        tessivar::listPoolCatalogue(tree, lines, table, tessivar::PoolFormat::Tdx);
        long total = 0;
        for (const tessivar::PoolRow& row : table) {
            total += tessivar::countPoolStocks(tessivar::PoolFormat::Tdx, tree, row.poolPath);
        }
        if (total != 5L * state.range(0)) {
            state.SkipWithError("wrong count");
            return;
        }
    }
    setSize(state, text);
}

void PugiParse(benchmark::State& state) {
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

struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};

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

BENCHMARK(OurRead)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(OurWrite)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(OurRenderForSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(OurReadManyAttributes)->Args({1000, 1})->Args({100000, 1})->Args({100000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(PoolsListedAndCounted)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(PugiParse)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(PugiSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Keeps each run's time per iteration so that the summary can compare them.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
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
        if (at("OurRead") <= 0 || at("OurWrite") <= 0 || at("PugiParse") <= 0 || at("PugiSave") <= 0) {
            continue;  // a filtered run: nothing to compare
        }
        const double ours = at("OurRead") + at("OurWrite");
        const double pugi = at("PugiParse") + at("PugiSave");
        {
            std::printf(
                "%s stocks: read %.2f ms, write %.2f ms; pugixml parse %.2f ms, save %.2f ms; "
                "read/parse %.2f, write/save %.2f, read+write over parse+save %.2f\n",
                size, at("OurRead"), at("OurWrite"), at("PugiParse"), at("PugiSave"), at("OurRead") / at("PugiParse"),
                at("OurWrite") / at("PugiSave"), ours / pugi);
        }
    }
    return 0;
}
