#pragma once
// The generated pool files the benchmarks read, the folder they are written to, and the benchmarks' main.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <system_error>

#include "pools/pool_format.h"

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

inline std::string poolEntry(tessivar::PoolFormat format, int key) {
    char code[16];
    std::snprintf(code, sizeof code, "%06d", key);
    const std::string k = code;
    if (format == tessivar::PoolFormat::Tdx) {
        return "<stk setcode=\"" + std::to_string(key % 2) + "\" code=\"" + k +
               "\" indate=\"20240102\" intime=\"93000\" inprice=\"12.34\" income=\"0.00\" now=\"12.50\" rise=\"1.30\" "
               "volume=\"123456\"/>";
    }
    return "<stk p=\"12.34\" t=\"20240102\" label=\"SH" + k + "\"/>";
}

// One pool node (a 通达信 one with a header) with n entries whose keys run from first to first + n - 1,
// beside a second, small pool.
inline std::string poolFile(tessivar::PoolFormat format, int first, int n) {
    const bool tdx = format == tessivar::PoolFormat::Tdx;
    std::string pool;
    pool.reserve(static_cast<std::size_t>(n) * 160);
    if (tdx) {
        pool += "<head ver=\"2\"/>";
    }
    for (int i = 0; i < n; ++i) {
        pool += poolEntry(format, first + i);
    }
    const char* type = tdx ? "8" : "200";
    std::string cells = std::string("<cells><cell id=\"1\" type=\"") + type + "\" text=\"pool\">" + pool +
                        "</cell><cell id=\"2\" type=\"" + type + "\" text=\"other\">" + poolEntry(format, 1) +
                        "</cell></cells>";
    if (tdx) {
        return "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<root><catalogue>" + cells + "</catalogue></root>";
    }
    return "<root>" + cells + "</root>";
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A folder of this run's own, removed by runBenchmarks at the end.
inline std::filesystem::path benchFolder() {
    static const std::filesystem::path dir = [] {
        std::random_device rd;
        auto d = std::filesystem::temp_directory_path() / ("tessivar-bench-" + std::to_string(rd()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// The main of a benchmark program that registers its cases at run time.
inline int runBenchmarks(int argc, char** argv, void (*registerAll)()) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(benchFolder(), ec);
    return 0;
}

}  // namespace bench_files
