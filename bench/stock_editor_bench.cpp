// What editing a 100,000-stock pool in the stock window costs: opening it for editing (the pool read
// once for the view, the editor taking its entries from there, and the rows made), and one key (Del on a
// row, or Alt+↓ on a row with others moved before, the rows shown anew with their marks).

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

// The pool as 查看股票 lists it for an editing window.
tessivar::ui::StockListing listed(const tessivar::ui::StockOrigin& o) {
    tessivar::ui::StockListing listing;
    tessivar::ui::listPoolFromFile(PoolFormat::Tdx, o.row.filePath, o.row.poolPath, listing);
    listing.origin = o;
    return listing;
}

void openForEditing(benchmark::State& state) {
    const tessivar::ui::StockOrigin o = origin();
    for (auto _ : state) {
        const tessivar::ui::StockListing listing = listed(o);
        tessivar::ui::StockEditor editor(listing);
        tessivar::ui::StockRows rows(editor.listing(listing));
        benchmark::DoNotOptimize(rows.size());
        if (!editor.open() || rows.size() != kStocks) {
            state.SkipWithError("the pool did not read");
            break;
        }
    }
}

void removeOneRow(benchmark::State& state) {
    const tessivar::ui::StockListing listing = listed(origin());
    tessivar::ui::StockEditor editor(listing);
    tessivar::ui::StockRows rows(editor.listing(listing));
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
    const tessivar::ui::StockListing listing = listed(origin());
    tessivar::ui::StockEditor editor(listing);
    tessivar::ui::StockRows rows(editor.listing(listing));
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
