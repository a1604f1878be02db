// The checked save of a 通达信-layout pool file (also with a note after every entry), one element with very many
// attributes, and the pools listing of a file of many pools. Reading and writing against pugixml is document_bench's.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_files.h"
#include "pools/pool_catalogue.h"
#include "xml/document.h"
#include "xml/xml_tree.h"

namespace {

using bench_files::fileFor;
using bench_files::setSize;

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

// The same pool file with a note after every entry: each note is kept, written back and compared.
void OurRenderForSaveWithNotes(benchmark::State& state) {
    std::string text = fileFor(static_cast<int>(state.range(0)));
    std::string noted;
    noted.reserve(text.size() + text.size() / 8);
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find("/>", at);
        if (end == std::string::npos) {
            noted.append(text, at);
            break;
        }
        noted.append(text, at, end + 2 - at).append("\xB1\xB8\xD7\xA2 &amp; <![CDATA[x]]>");
        at = end + 2;
    }
    tessivar::Document doc;
    if (!doc.read(noted).ok()) {
        state.SkipWithError("read failed");
        return;
    }
    for (auto _ : state) {
        std::string out;
        if (tessivar::renderChecked(doc, noted.size(), {}, out) != tessivar::RenderStatus::Ok) {
            state.SkipWithError("render refused");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
    setSize(state, noted);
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

BENCHMARK(OurRenderForSave)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(OurRenderForSaveWithNotes)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(OurReadManyAttributes)->Args({1000, 1})->Args({100000, 1})->Args({100000, 0})->Unit(benchmark::kMillisecond);
BENCHMARK(PoolsListedAndCounted)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
