// The main window's handlers around a pool's stocks: 查看股票, 导出…, 预览 and a code list as the source.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "pools/code_list.h"
#include "pools/code_list_messages.h"
#include "pools/pool_view.h"
#include "pools/stock_names.h"
#include "transfer/block_transfer.h"
#include "transfer/export_pool.h"
#include "transfer/transfer_messages.h"
#include "transfer/transfer_plan.h"
#include "transfer/undo_also.h"
#include "ui/guarded.h"
#include "ui/main_window.h"
#include "ui/stock_view.h"
#include "ui/texts.h"

namespace tessivar::ui {

using detail::guarded;

namespace {

std::string text(std::string_view s) {
    return std::string(s);
}

PoolFormat selectedFormat(const MainWindowControls& c) {
    return static_cast<PoolFormat>(c.组合框1.itemValue(c.组合框1.selectedIndex()));
}

// A block's entries turned into the entries of another layout, stock by stock, as an import makes them;
// false with problem when one tells no stock or the layout cannot take it.
bool stocksInLayout(PoolFormat from, PoolFormat into, std::vector<EntryRecord>& entries, std::string& problem) {
    // The stocks are gathered apart and entries is replaced at the very end, so a refusal leaves
    // the caller's entries untouched.
    std::vector<ListedStock> stocks;
    for (const EntryRecord& entry : entries) {
        std::optional<ListedStock> stock = entryStock(from, entry);
        if (!stock) {
            // problem is not written here: the caller sees the text it put there beforehand, as
            // onSendStocks does with kSendLayoutChanged.
            return false;
        }
        stocks.push_back(std::move(*stock));
    }
    if (const ListedStock* refused = stockNotFor(into, stocks); refused != nullptr) {
        problem = stockNotForMessage(into, *refused);
        return false;
    }
    entries = listEntries(into, stocks);
    return true;
}

std::string_view modeName(MergeMode mode) {
    switch (mode) {
        case MergeMode::Overwrite:
            return texts::kModeOverwrite;
        case MergeMode::Append:
            return texts::kModeAppend;
        case MergeMode::Intersect:
            return texts::kModeIntersect;
    }
    // Reached when the value cast from the combo box is none of the three modes; the name is then
    // empty.
    return {};
}

// The last part of a path, after its last "/" or "\".
std::string fileName(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    // "C:\a/b.txt" gives "b.txt", a path without a separator is returned whole, and one that ends
    // in a separator gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A pool's name as a file name: the characters Windows does not allow in one become "_".
std::string safeFileName(std::string name) {
    for (char& c : name) {
        // "A/B:1" becomes "A_B_1". The cast keeps the bytes of UTF-8 characters from 0x80 up,
        // which are negative where char is signed, from passing as control characters.
        if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos || static_cast<unsigned char>(c) < 0x20) {
            c = '_';
        }
    }
    return name.empty() ? std::string("stocks") : name;
}

}  // namespace

// Without a converter the text comes back unchanged, so callers need no check of their own.
std::string MainWindow::toUtf8(const std::string& fileText) const {
    if (!controls_.fileTextToUtf8) {
        return fileText;
    }
    std::string utf8;
    controls_.fileTextToUtf8(fileText, utf8);  // shown: what did not convert is replaced
    return utf8;
}

// A code list can stand on the source side alone, so the target gives false whatever is loaded. A
// list without its line selected gives false too.
bool MainWindow::codeListSelected(Side which) {
    return which == Side::Source && sourceState_.codeList && controls_.列表框来源.selectedIndex() >= 0;
}

// An empty return means success. stocks is assigned on that path alone; with a message returned it
// keeps what it held.
std::string MainWindow::readCodeListFile(const std::string& path, CodeListKind kind, std::vector<ListedStock>& stocks) {
    std::string bytes;
    switch (readRegularFile(path, bytes)) {
        case ReadStatus::Ok:
            break;
        case ReadStatus::Missing:
            return text(texts::kSourceFileMissing);
        default:
            return text(texts::kSourceFileUnreadable);
    }
    CodeListRead read = readCodeList(bytes, kind);
    if (read.status != CodeListReadStatus::Read) {
        return codeListReadMessage(read, controls_.fileTextToUtf8);
    }
    stocks = std::move(read.stocks);
    return {};
}

// Works in two stages. Reading the file and building the texts come first and touch no control;
// then the controls, the table and the state change together. A failure in the second stage
// empties the side rather than leaving a mix of old and new.
std::string MainWindow::loadCodeList(const std::string& path, CodeListKind kind) {
    std::vector<ListedStock> stocks;
    // A list that does not read leaves the side as it was: nothing of it would be usable.
    if (std::string message = readCodeListFile(path, kind, stocks); !message.empty()) {
        return message;
    }
    std::size_t count = stocks.size();
    std::string name = fileName(path);
    // Row texts are kept in the files' encoding, as onShowStocks and onPreview pass them through
    // toUtf8 again. The name is therefore converted here, and so is each word of the line, to keep
    // the line in one encoding.
    std::string shownName = controls_.utf8ToFileText ? controls_.utf8ToFileText(name) : name;
    // For 12 stocks this is the list word, a tab, "12", the count word and the file name. The tab
    // and the digits are ASCII and need no conversion.
    std::string line =
        (controls_.utf8ToFileText ? controls_.utf8ToFileText(text(texts::kCodeListWord)) : text(texts::kCodeListWord)) +
        "\t" + std::to_string(count) +
        (controls_.utf8ToFileText ? controls_.utf8ToFileText(text(texts::kCodeListCount))
                                  : text(texts::kCodeListCount)) +
        shownName;
    // The one line of the list gets a one-row table: canShowStocks accepts a selected line if the
    // table has a row at the same index.
    PoolTable table(1);
    table[0].text = shownName;
    try {
        // The line goes in before the table is swapped, and if either this or a caption throws,
        // the handler below clears both, so line and table cannot disagree.
        controls_.列表框来源.setLines({line});
        tables_.source.swap(table);
        controls_.标签10.setCaption(path);
        controls_.标签4.setCaption(text(texts::k标签4));
    } catch (...) {
        // Clearing can throw as well. Each part has its own try, so that a failure in one does not
        // keep the table and the state from being reset.
        try {
            controls_.列表框来源.removeAllLines();
        } catch (...) {
        }
        tables_.source.clear();
        try {
            controls_.标签10.setCaption("");
            controls_.标签4.setCaption(text(texts::k标签4));
        } catch (...) {
        }
        sourceState_ = {};
        return text(texts::kSourceLoadFailed);
    }
    // Set once the controls have taken the list. Starting from an empty state drops what the
    // previous file left, such as its block folder.
    sourceState_ = {};
    sourceState_.hasFile = true;
    sourceState_.codeList = true;
    sourceState_.listKind = kind;
    // Kept for prepareTransfer, which reads the file again and refuses the transfer if the stocks
    // are no longer these.
    sourceState_.listStocks = std::move(stocks);
    return text(texts::kCodeListOk);
}

bool MainWindow::canShowStocks(Side which) {
    SideControls s = side(which);
    int k = s.list.selectedIndex();
    // Line k stands for row k of the table. The signed check comes first because -1, no selection,
    // would turn into a huge index in the cast.
    return k >= 0 && static_cast<std::size_t>(k) < s.table.size();
}

// Gets the rows in one of three ways, for a block, a code list or a pool, then gives them the same
// title, count and names. A source that cannot be read ends in a message, and no window is opened.
void MainWindow::onShowStocks(Side which) {
    guarded(controls_.标签2, [&] {
        if (!canShowStocks(which) || !controls_.showStocks) {
            return;
        }
        SideControls s = side(which);
        const PoolRow& row = s.table[static_cast<std::size_t>(s.list.selectedIndex())];
        PoolFormat format = selectedFormat(controls_);
        StockListing listing;
        if (state(which).blocks) {
            std::vector<ListedStock> stocks;
            std::string problem;
            if (!blockAsSource(row.poolPath, stocks, problem)) {
                controls_.标签2.setCaption(problem);
                return;
            }
            // A block is listed in the Tdx layout whatever 类型 says, while a code list and a pool
            // use the selected one.
            fillRows(PoolFormat::Tdx, listEntries(PoolFormat::Tdx, stocks), listing);
        } else if (codeListSelected(which)) {
            std::vector<ListedStock> stocks;
            // Read from the file again, not taken from listStocks, so the window shows what the
            // file holds now.
            if (std::string message = readCodeListFile(s.fileLabel.caption(), sourceState_.listKind, stocks);
                !message.empty()) {
                controls_.标签2.setCaption(message);
                return;
            }
            fillRows(format, listEntries(format, stocks), listing);
        } else if (!listPoolFromFile(format, s.fileLabel.caption(), row.poolPath, listing)) {
            // As the count does: a file that has gone must not look like an empty pool.
            controls_.标签2.setCaption(text(texts::kStocksPoolLost));
            return;
        }
        listing.title = toUtf8(row.text) + text(texts::kStocksTitleSuffix);
        listing.summary =
            text(texts::kStockCountPrefix) + std::to_string(listing.rows()) + text(texts::kStockCountSuffix);
        listing.names = stockNamesFor(s.fileLabel.caption());
        // A pool can be edited, a block unless its folder is read-only, and a code list never.
        // Without an origin the listing names no place to save to.
        const bool editable = state(which).blocks ? !state(which).blocksReadOnly : !codeListSelected(which);
        if (editable) {
            // A block is edited by its file; one of a folder whose layout is not known is only shown.
            StockOrigin origin;
            origin.row = row;
            // A block row's poolPath is the path of its own file, so that becomes the file to
            // edit; for a pool it is the file the side shows.
            origin.row.filePath = state(which).blocks ? row.poolPath : s.fileLabel.caption();
            origin.target = which == Side::Target;
            origin.block = state(which).blocks;
            origin.blockName = origin.block ? toUtf8(row.text) : std::string();
            listing.origin = std::move(origin);
        }
        controls_.showStocks(std::move(listing));
    });
}

bool MainWindow::canExport(Side which) {
    // The save dialog is modal, and a transfer running meanwhile would stall behind it.
    return !transferRunning_ && canShowStocks(which) && !codeListSelected(which) && !state(which).blocks;
}

void MainWindow::onExportPool(Side which) {
    guarded(controls_.标签2, [&] {
        if (transferRunning_ || !controls_.chooseSaveFile) {
            return;
        }
        // A running transfer has already returned silently above, so this message appears just
        // when the side has no pool that can be exported.
        if (!canExport(which)) {
            controls_.标签2.setCaption(text(texts::kExportNoPool));
            return;
        }
        SideControls s = side(which);
        // Copied now: the table and the labels may change while the dialog is open.
        PoolRow row = s.table[static_cast<std::size_t>(s.list.selectedIndex())];
        std::string filePath = s.fileLabel.caption();
        PoolFormat format = selectedFormat(controls_);
        std::string out = controls_.chooseSaveFile(safeFileName(toUtf8(row.text)));
        // An empty path means no file was chosen. The dialog may have let a transfer start, hence
        // the second look at the flag.
        if (out.empty() || transferRunning_) {
            return;
        }
        // Checked before the pool is read, so a name of an unknown kind costs no work and writes
        // nothing.
        if (!isExportName(out)) {
            controls_.标签2.setCaption(text(messages::kExportUnknownKind));
            return;
        }
        // Written straight from the document: no entry is copied out first.
        XmlTree tree;
        // A file that does not load and a pool that is no longer in it both end as a view that
        // found nothing. The view reads from tree, which must live until the export is done.
        const PoolView view = tree.load(filePath) ? viewPath(tree, row.poolPath, format) : PoolView();
        if (!view.found()) {
            controls_.标签2.setCaption(text(texts::kStocksPoolLost));
            return;
        }
        const ExportRequest request{format, filePath, row.id, row.text, out};
        const ExportOutcome outcome = exportPoolTo(request, PoolValues(view), controls_.fileTextToUtf8);
        controls_.标签2.setCaption(exportMessage(request, outcome, controls_.fileTextToUtf8));
    });
}

// Shared first step that turns the selections into a target and a source. An empty return means
// both are filled; with a message, target is already set but source must not be used. The caller
// must have checked that a target is selected, and a source too unless sendSource_ is set.
std::string MainWindow::prepareTransfer(PoolRow& target, TransferSource& source) {
    int sourceIndex = controls_.列表框来源.selectedIndex();
    int targetIndex = controls_.列表框目标.selectedIndex();
    // List lines count from 0 and copyPoolRow is given a position from 1, so the first line is
    // passed as 1.
    target = copyPoolRow(tables_.target, targetIndex + 1, controls_.标签11.caption());
    if (sendSource_) {
        // Copied, not moved: onPreview still tests sendSource_ for the title, and onSendStocks
        // clears it at the end.
        source = *sendSource_;
        return {};
    }
    if (sourceState_.blocks) {
        // A block into a pool goes as an import's list, with the checks of a list.
        std::vector<ListedStock> stocks;
        std::string problem;
        const PoolRow& row = tables_.source.at(static_cast<std::size_t>(sourceIndex));
        if (!blockAsSource(row.poolPath, stocks, problem)) {
            return problem;
        }
        // One stock the target's layout cannot take stops the whole transfer, and the message
        // names that stock; the rest are not sent without it.
        if (const ListedStock* refused = stockNotFor(selectedFormat(controls_), stocks)) {
            return stockNotForMessage(selectedFormat(controls_), *refused);
        }
        source = TransferSource::list(listEntries(selectedFormat(controls_), stocks), row.poolPath);
        return {};
    }
    if (!sourceState_.codeList) {
        source = TransferSource::pool(copyPoolRow(tables_.source, sourceIndex + 1, controls_.标签10.caption()));
        return {};
    }
    // The list's check before writing: it still reads to the stocks it showed when it was dropped.
    std::vector<ListedStock> stocks;
    if (std::string message = readCodeListFile(controls_.标签10.caption(), sourceState_.listKind, stocks);
        !message.empty()) {
        return message;
    }
    // The comparison goes element by element, so a changed order or a repeated stock counts as a
    // change just as a new one does.
    if (stocks != sourceState_.listStocks) {
        return text(texts::kCodeListChanged);
    }
    if (const ListedStock* refused = stockNotFor(selectedFormat(controls_), stocks)) {
        return stockNotForMessage(selectedFormat(controls_), *refused);
    }
    source = TransferSource::list(listEntries(selectedFormat(controls_), stocks), controls_.标签10.caption());
    return {};
}

// Goes through prepareTransfer and planTransfer, then turns the plan into a listing for the stock
// window. A refusal at any step goes through fail, which sets the message line and warns.
void MainWindow::onPreview() {
    guarded(controls_.标签2, [&] {
        if (transferRunning_ || !controls_.showStocks) {
            return;
        }
        auto fail = [&](std::string_view message) {
            controls_.标签2.setCaption(text(message));
            if (controls_.warn) {
                controls_.warn();
            }
        };
        // Sent stocks stand in for the source selection, so then just the target is required and
        // the message asks for that alone.
        if ((controls_.列表框来源.selectedIndex() < 0 && !sendSource_) || controls_.列表框目标.selectedIndex() < 0) {
            return fail(sendSource_ ? texts::kSelectTarget : texts::kSelectBoth);
        }
        // Must come before prepareTransfer, which builds its target as a pool row of the target
        // file.
        if (targetState_.blocks) {
            previewIntoBlock();
            return;
        }
        PoolRow target;
        TransferSource source;
        if (std::string message = prepareTransfer(target, source); !message.empty()) {
            return fail(message);
        }
        PoolFormat format = selectedFormat(controls_);
        MergeMode mode = static_cast<MergeMode>(controls_.组合框操作.itemValue(controls_.组合框操作.selectedIndex()));
        TransferPlan plan = planTransfer(format, target, source, mode);
        if (plan.result != TransferResult::Done) {
            return fail(transferMessage(plan.result, plan.faultAt));
        }
        StockListing listing;
        // The sent stocks are tested first, because the source side may still have a code list
        // loaded that plays no part in this preview.
        const std::string sourceName = sendSource_ ? std::string(texts::kSentStocks)
                                       : sourceState_.codeList && !tables_.source.empty() ? tables_.source[0].text
                                                                                          : source.row.text;
        listing.title = text(modeName(mode)) + " " + toUtf8(sourceName) + text(texts::kPreviewArrow) +
                        toUtf8(target.text) + text(texts::kPreviewTitleSuffix);
        listing.summary = "执行前 " + std::to_string(plan.before) + " 支，执行后 " + std::to_string(plan.after) +
                          " 支，新增 " + std::to_string(plan.added.size()) + " 支，移除 " +
                          std::to_string(plan.removed.size()) + " 支，改变 " + std::to_string(plan.changed.size()) +
                          " 支";
        fillPreviewRows(format, plan, listing);
        if (changedRows(listing) > 0) {
            // The values a change replaces, for the cells' tooltips: the pool as the file holds it now.
            std::vector<EntryRecord> before;
            // If the pool cannot be read here, the preview is still shown, without the previous
            // values.
            if (readPoolEntriesFromFile(format, target.filePath, target.poolPath, before)) {
                notePreviousEntries(format, before, listing);
            }
        }
        listing.names = stockNamesFor(target.filePath);
        controls_.showStocks(std::move(listing));
    });
}

void MainWindow::onStockEditsSaved(const std::string& filePath) {
    guarded(controls_.标签2, [&] {
        std::string message;
        // message starts empty, so the caption is the saved text alone, or that text followed by
        // "；" and what went wrong in reading the file again.
        rereadFile(filePath, message);
        controls_.标签2.setCaption(text(texts::kStockEditsSaved) + message);
    });
}

// Lends the stock window's entries to the ordinary preview or transfer: they are put in
// sendSource_, which prepareTransfer prefers to the source list, and taken out again afterwards.
void MainWindow::onSendStocks(PoolFormat format, std::vector<EntryRecord> entries, const std::string& file,
                              bool preview) {
    guarded(controls_.标签2, [&] {
        if (transferRunning_) {
            controls_.标签2.setCaption(text(texts::kStockSendWhileTransfer));
            return;
        }
        // The entries are of the layout the stock window was opened with; a block's are stocks whatever
        // 类型 says, and go in the layout of the pool they are sent to.
        if (const PoolFormat into = selectedFormat(controls_); format != into) {
            // The default reason. It stands when the entries are not from a block file or one of
            // them tells no stock; stocksInLayout replaces it when it can name the stock the
            // layout refuses.
            std::string problem = text(texts::kSendLayoutChanged);
            // The file name is tested first, so entries of a pool are never converted to another
            // layout.
            if (!isBlockFileName(file) || !stocksInLayout(format, into, entries, problem)) {
                controls_.标签2.setCaption(problem);
                if (controls_.warn) {
                    controls_.warn();
                }
                return;
            }
            format = into;
        }
        sendSource_ = TransferSource::list(std::move(entries), file);
        // Clears sendSource_ however this handler is left, by return or by exception. Left set, it
        // would make the next ordinary preview or transfer take these stocks instead of the
        // selected source.
        struct Reset {
            std::optional<TransferSource>& source;
            ~Reset() { source.reset(); }
        } reset{sendSource_};
        if (preview) {
            onPreview();
        } else {
            executeTransfer();
        }
    });
}

}  // namespace tessivar::ui
