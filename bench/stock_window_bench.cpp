// The stock window's first screen of a 100,000-stock pool, with names from a 通达信 install against
// without: the file loaded, the table made, the rows a window shows at once read as shown, and a filter
// typed into the box.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "bench/bench_files.h"
#include "platform/text.h"
#include "pools/stock_names.h"
#include "ui/stock_rows.h"
#include "ui/stock_view.h"

namespace {

using tessivar::PoolFormat;

constexpr const char* kPoolPath = "@1/@1/@1/@1";
constexpr int kStocks = 100000;
constexpr std::size_t kScreenRows = 40;

std::string poolFilePath() {
    const std::filesystem::path path = bench_files::benchFolder() / "stock-window.xml";
    if (!std::filesystem::exists(path)) {
        bench_files::writeFile(path, bench_files::poolFile(PoolFormat::Tdx, 0, kStocks));
    }
    return path.string();
}

// The names of a full install, about 30,000 records, held as the tables' reader keeps them; a third of
// the pool's stocks have one.
class TableNames : public tessivar::StockNames {
public:
    TableNames() {
        char code[8];
        for (int i = 0; i < 30000; ++i) {
            const int key = i * 3;
            std::snprintf(code, sizeof code, "%06d", key);
            names_.emplace(std::to_string(key % 2) + code, "\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0");  // 平安银行
        }
    }
    [[nodiscard]] const std::string* find(char market, std::string_view code) const override {
        key_.assign(1, market);
        key_.append(code);
        auto it = names_.find(key_);
        return it == names_.end() ? nullptr : &it->second;
    }
    [[nodiscard]] bool empty() const override { return names_.empty(); }

private:
    std::unordered_map<std::string, std::string> names_;
    mutable std::string key_;
};

tessivar::ui::StockTexts windowTexts() {
    tessivar::ui::StockTexts texts;
    texts.toUtf8 = [](std::string_view gbk, std::string& utf8) { return tessivar::gbkToUtf8(gbk, utf8); };
    texts.toFileText = [](const std::string& utf8, std::string& gbk) { return tessivar::utf8ToGbk(utf8, gbk); };
    return texts;
}

void firstScreen(benchmark::State& state, bool withNames) {
    const std::string path = poolFilePath();
    const std::shared_ptr<const tessivar::StockNames> names = withNames ? std::make_shared<TableNames>() : nullptr;
    for (auto _ : state) {
        tessivar::ui::StockListing listing;
        if (!tessivar::ui::listPoolFromFile(PoolFormat::Tdx, path, kPoolPath, listing) ||
            listing.rows() != static_cast<std::size_t>(kStocks)) {
            state.SkipWithError("listing failed");
            break;
        }
        listing.names = names;
        const tessivar::ui::StockRows rows(std::move(listing), windowTexts());
        for (std::size_t row = 0; row < kScreenRows; ++row) {
            for (std::size_t column = 0; column < rows.columns().size(); ++column) {
                benchmark::DoNotOptimize(rows.cell(row, column));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kStocks);
}

// One key typed into the filter box of the open window: the rows narrowed and the first screen read.
void filterTyped(benchmark::State& state, bool byName) {
    tessivar::ui::StockListing listing;
    if (!tessivar::ui::listPoolFromFile(PoolFormat::Tdx, poolFilePath(), kPoolPath, listing)) {
        state.SkipWithError("listing failed");
        return;
    }
    listing.names = std::make_shared<TableNames>();
    tessivar::ui::StockRows rows(std::move(listing), windowTexts());
    const std::string typed = byName ? "平安" : "0012";
    for (auto _ : state) {
        rows.setFilter(typed);
        for (std::size_t row = 0; row < kScreenRows && row < rows.size(); ++row) {
            for (std::size_t column = 0; column < rows.columns().size(); ++column) {
                benchmark::DoNotOptimize(rows.cell(row, column));
            }
        }
        rows.setFilter({});
    }
    state.SetItemsProcessed(state.iterations() * kStocks);
}

void registerAll() {
    benchmark::RegisterBenchmark("StockWindow/FirstScreen/WithoutNames", firstScreen, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StockWindow/FirstScreen/WithNames", firstScreen, true)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StockWindow/Filter/ByCode", filterTyped, false)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StockWindow/Filter/ByName", filterTyped, true)->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    return bench_files::runBenchmarks(argc, argv, registerAll);
}
