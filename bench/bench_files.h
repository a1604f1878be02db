#pragma once
// The generated pool files the benchmarks read: a 通达信 layout with ten pools sharing the stocks.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace bench_files {

// One catalogue with a few non-pool cells and ten pools sharing the stock entries.
inline std::string tdxFile(int stocks) {
    std::string out = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root>\r\n\t<catalog>\r\n";
    out.reserve(static_cast<std::size_t>(stocks) * 160 + 4096);  // one block: no freed copies left behind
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

inline const std::string& fileFor(int stocks) {
    static std::map<int, std::string> files;
    auto it = files.find(stocks);
    if (it == files.end()) {
        it = files.emplace(stocks, tdxFile(stocks)).first;
    }
    return it->second;
}

inline void setSize(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

}  // namespace bench_files
