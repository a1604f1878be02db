#pragma once
// A stock window opened from the main window on a pool or a block, editing it over in-memory controls and
// reporting to that main window, as the Windows front end wires it.

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pools/pool_entries.h"
#include "ui/fake_controls.h"
#include "ui/stock_editor.h"
#include "ui/stock_rows.h"
#include "ui/stock_view.h"
#include "ui/stock_window.h"

namespace tessivar::testing {

using ui::SaveAnswer;
using ui::StockListing;

// The codes (labels for 大智慧) of the pool at poolPath, in order.
inline std::vector<std::string> codesIn(PoolFormat format, const std::string& path, const std::string& poolPath) {
    std::vector<EntryRecord> entries;
    std::vector<std::string> codes;
    if (!ui::readPoolEntriesFromFile(format, path, poolPath, entries)) {
        return {"(does not read)"};
    }
    for (const EntryRecord& entry : entries) {
        for (const EntryAttribute& a : entry) {
            if (a.name == (format == PoolFormat::Tdx ? "code" : "label")) {
                codes.push_back(a.value);
            }
        }
    }
    return codes;
}

// A stock window opened from the main window on a pool, editing it, reporting to that main window.
struct EditWindow {
    EditWindow(FakeWindow& main, StockListing listing)
        : editor(std::make_unique<ui::StockEditor>(listing)),
          rows(std::move(listing)),
          window(controls, rows, editor.get(),
                 {.transferRunning = [this] { return transferRunning; },
                  .mayWrite = [&main](PoolFormat format) { return main.window.mayWriteStocks(format); },
                  .saved = [&main](const std::string& file) { main.window.onStockEditsSaved(file); },
                  .send = [&main](
                              PoolFormat format, std::vector<EntryRecord> entries, const std::string& file,
                              bool preview) { main.window.onSendStocks(format, std::move(entries), file, preview); }}) {
        window.onOpened();
    }

    // The codes shown, each with its mark ("600001:移除").
    [[nodiscard]] std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            out.push_back(rows.cell(r, 1) + ":" + rows.cell(r, 0));
        }
        return out;
    }
    void select(std::vector<std::size_t> viewRows) { selected = std::move(viewRows); }

    FakeLabel summary{""};
    std::string filter;
    std::vector<std::size_t> selected;
    std::string clipboard;
    std::vector<SaveAnswer> answers;  // what the 保存 / 不保存 / 取消 box answers, in turn
    std::vector<std::string> questions;
    std::vector<std::string> told;
    int closed = 0;
    bool transferRunning = false;
    ui::StockWindowControls controls{
        .summary = summary,
        .filterText = [this] { return filter; },
        .setFilterText = [this](const std::string& text) { filter = text; },
        .focusFilter = [] {},
        .showRows = [](std::size_t) {},
        .selectedRows = [this] { return selected; },
        .copy = [this](const std::string& text) { clipboard = text; },
        .close = [this] { ++closed; },
        .selectRows = [this](const std::vector<std::size_t>& viewRows) { selected = viewRows; },
        .pasteText = [this] { return clipboard; },
        .askCodes = [] { return std::string("000001"); },
        .askSave =
            [this](const std::string& question) {
                questions.push_back(question);
                SaveAnswer answer = answers.empty() ? SaveAnswer::Cancel : answers.front();
                if (!answers.empty()) {
                    answers.erase(answers.begin());
                }
                return answer;
            },
        .tell = [this](const std::string& message) { told.push_back(message); },
    };
    std::unique_ptr<ui::StockEditor> editor;
    ui::StockRows rows;
    ui::StockWindow window;
};

}  // namespace tessivar::testing
