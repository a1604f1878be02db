// What editing a 100,000-stock pool in the stock window costs: opening it for editing (the pool read
// anew and the rows made), and one key (Del on a row, or Alt+↓ on a row with others moved before, the
// rows shown anew with their marks).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/bench_files.h"
#include "ui/stock_editor.h"
#include "ui/stock_rows.h"
#include "ui/stock_view.h"

namespace {

using tessivar::PoolFormat;

constexpr int kStocks = 100000;

tessivar::ui::StockOrigin origin() {
    const std::filesystem::path path = bench_files::benchFolder() / "stock-editor.xml";
    if (!std::filesystem::exists(path)) {
        bench_files::writeFile(path, bench_files::poolFile(PoolFormat::Tdx, 0, kStocks));
    }
    tessivar::ui::StockOrigin o;
    o.row = {path.string(), "@1/@1/@1/@1", "cell", "1", "8", "pool"};
    return o;
}

void openForEditing(benchmark::State& state) {
    const tessivar::ui::StockOrigin o = origin();
    for (auto _ : state) {
        tessivar::ui::StockEditor editor(PoolFormat::Tdx, o);
        tessivar::ui::StockRows rows(editor.listing({}));
        benchmark::DoNotOptimize(rows.size());
        if (!editor.open() || rows.size() != kStocks) {
            state.SkipWithError("the pool did not read");
            break;
        }
    }
}

void removeOneRow(benchmark::State& state) {
    tessivar::ui::StockEditor editor(PoolFormat::Tdx, origin());
    tessivar::ui::StockRows rows(editor.listing({}));
    std::size_t row = 0;
    for (auto _ : state) {
        if (!editor.edits().remove({row++ % kStocks})) {
            editor.edits().undo();
        }
        rows.relist([&](tessivar::ui::StockListing& listing) { editor.apply(listing); });
        benchmark::DoNotOptimize(rows.size());
    }
}

// Rows moved all over the pool already, so that every key weighs which rows stay in their first order.
void moveOneRow(benchmark::State& state) {
    tessivar::ui::StockEditor editor(PoolFormat::Tdx, origin());
    tessivar::ui::StockRows rows(editor.listing({}));
    for (std::size_t r = 1; r < kStocks; r += kStocks / 100) {
        editor.edits().moveUp({r});
    }
    std::size_t row = 0;
    for (auto _ : state) {
        if (!editor.edits().moveDown({row++ % (kStocks - 1)})) {
            state.SkipWithError("the row did not move");
            break;
        }
        rows.relist([&](tessivar::ui::StockListing& listing) { editor.apply(listing); });
        benchmark::DoNotOptimize(rows.size());
    }
}

}  // namespace

BENCHMARK(openForEditing)->Unit(benchmark::kMillisecond);
BENCHMARK(removeOneRow)->Unit(benchmark::kMillisecond);
BENCHMARK(moveOneRow)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
