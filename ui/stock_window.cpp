/*
 * Turns the stock window's keys, clicks and buttons into filtering, sorting and copying and, with
 * an editor, into edits of the pool. An edit maps the selected view rows to rows of the edits,
 * changes those, and has showEdits rebuild the rows, the list, the summary and the selection.
 * onOpened comes first, since it opens the editor or drops it. Saving goes through the editor and
 * then shows a new document, and closing passes through settle so that unsaved edits are asked
 * about.
 */
#include "ui/stock_window.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "pools/code_list_messages.h"
#include "pools/code_paste.h"
#include "transfer/block_transfer.h"
#include "ui/texts.h"

namespace tessivar::ui {

void StockWindow::onOpened() {
    if (editor_ && editor_->open()) {
        // The rows as the editor read them, so that an edit's rows are the rows shown.
        showEdits({}, true);
        return;
    }
    if (editor_) {
        // canEdit(), unsaved() and the edit handlers all test this pointer, so clearing it turns
        // editing off for good in this window.
        editor_ = nullptr;  // the pool no longer reads: shown as listed, not editable
    }
    controls_.summary.setCaption(rows_.summary());
}

// The filter is set before the list and the caption are refreshed, because both the row count and
// the summary depend on it.
void StockWindow::onFilterChanged() {
    rows_.setFilter(controls_.filterText ? controls_.filterText() : std::string());
    if (controls_.showRows) {
        controls_.showRows(rows_.size());
    }
    controls_.summary.setCaption(rows_.summary());
}

bool StockWindow::onKey(StockKey key, StockFocus focus) {
    switch (key) {
        case StockKey::Find:
            if (controls_.focusFilter) {
                controls_.focusFilter();
            }
            return true;
        case StockKey::Escape:
            // A filter is cleared first; only Esc on an empty box closes the window.
            if (controls_.filterText && !controls_.filterText().empty()) {
                controls_.setFilterText({});
                // Setting the box's text through the controls raises no event, so the filter has
                // to be applied from here.
                onFilterChanged();
                return true;
            }
            requestClose();
            return true;
        case StockKey::Copy:
            if (focus != StockFocus::List) {
                return false;
            }
            copySelection();
            return true;
        case StockKey::Delete:
        case StockKey::Undo:
        case StockKey::Paste:
            // In the filter box these keys are the box's own.
            if (focus != StockFocus::List || !canEdit()) {
                return false;
            }
            if (key == StockKey::Delete) {
                onRemove();
            } else if (key == StockKey::Undo) {
                onUndo();
            } else {
                onPaste();
            }
            return true;
        // Unlike Delete, Undo and Paste, these do not ask for the focus: they act on the list's
        // selection from the filter box as well.
        case StockKey::MoveUp:
        case StockKey::MoveDown:
            if (!canEdit()) {
                return false;
            }
            key == StockKey::MoveUp ? onMoveUp() : onMoveDown();
            return true;
        case StockKey::Save:
            if (!canEdit()) {
                return false;
            }
            onSave();
            return true;
    }
    return false;
}

long StockWindow::onTyped(std::string_view typed) const {
    return rows_.findCode(typed);
}

// Sorting changes the order but not the number of rows shown, so the summary stays as it is.
void StockWindow::onHeadClicked(std::size_t column) {
    rows_.sortBy(column);
    if (controls_.showRows) {
        controls_.showRows(rows_.size());
    }
}

void StockWindow::copySelection() {
    if (!controls_.selectedRows || !controls_.copy) {
        return;
    }
    const std::string text = rows_.copyText(controls_.selectedRows());
    // Without a selected row the text is empty, and the clipboard keeps what it had.
    if (!text.empty()) {
        controls_.copy(text);
    }
}

void StockWindow::tell(const std::string& message) {
    if (controls_.tell) {
        controls_.tell(message);
    }
}

// Maps places in the view to indexes in the listing, which are also the indexes of the edits'
// rows; places outside the view are dropped. The result follows the view: if it shows rows 2, 0,
// 1, selecting the first two gives 2, 0.
std::vector<std::size_t> StockWindow::selectedEditRows() const {
    std::vector<std::size_t> rows;
    if (!controls_.selectedRows) {
        return rows;
    }
    for (const std::size_t viewRow : controls_.selectedRows()) {
        if (const std::size_t row = rows_.rowAt(viewRow); row < rows_.total()) {
            rows.push_back(row);
        }
    }
    return rows;
}

void StockWindow::showEdits(const std::vector<std::size_t>& editRows, bool anew) {
    if (anew) {
        // Kept aside because the StockRows that holds them is replaced just below. The new one
        // starts without a filter, so the box's text is applied again.
        StockTexts texts = rows_.texts();
        StockListing listing = editor_->listing(rows_.listing());
        rows_ = StockRows(std::move(listing), std::move(texts));
        rows_.setFilter(controls_.filterText ? controls_.filterText() : std::string());
    } else {
        rows_.relist([this](StockListing& listing) { editor_->apply(listing); });
    }
    if (controls_.showRows) {
        // Has to come before selectRows, as showing the rows anew leaves none selected.
        controls_.showRows(rows_.size());
    }
    controls_.summary.setCaption(rows_.summary());
    if (!controls_.selectRows || editRows.empty()) {
        return;
    }
    // The view is in the edits' order now, so a row's place among those shown only grows with it.
    std::vector<std::size_t> wanted(editRows);
    std::sort(wanted.begin(), wanted.end());
    std::vector<std::size_t> viewRows;
    std::size_t next = 0;
    // Walks both ascending sequences once. With rows 0, 1, 3, 5 shown and 1 and 4 wanted, only
    // view place 1 is selected; row 4 is hidden by the filter and is passed over.
    for (std::size_t v = 0; v < rows_.size() && next < wanted.size(); ++v) {
        const std::size_t row = rows_.rowAt(v);
        while (next < wanted.size() && wanted[next] < row) {
            ++next;
        }
        if (next < wanted.size() && wanted[next] == row) {
            viewRows.push_back(v);
        }
    }
    controls_.selectRows(viewRows);
}

void StockWindow::onRemove() {
    if (!editor_) {
        return;
    }
    const std::vector<std::size_t> rows = selectedEditRows();
    // A changed row count after the removal means that rows have left the edits; the old indexes
    // could then point at other stocks, so nothing is selected.
    const std::size_t before = editor_->edits().rows().size();
    if (editor_->edits().remove(rows)) {
        // A new row goes at once; a listed one stays, marked, and stays selected.
        showEdits(editor_->edits().rows().size() == before ? rows : std::vector<std::size_t>{});
    }
}

// The rows move in the pool's order, not in a sorted view's, and showing the edits drops the sort.
void StockWindow::onMoveUp() {
    if (!editor_) {
        return;
    }
    std::vector<std::size_t> rows = selectedEditRows();
    if (editor_->edits().moveUp(rows)) {
        // The selection follows the stocks: rows 2 and 3 now stand at 1 and 2.
        for (std::size_t& r : rows) {
            --r;
        }
        showEdits(rows);
    }
}

void StockWindow::onMoveDown() {
    if (!editor_) {
        return;
    }
    std::vector<std::size_t> rows = selectedEditRows();
    if (editor_->edits().moveDown(rows)) {
        for (std::size_t& r : rows) {
            ++r;
        }
        showEdits(rows);
    }
}

void StockWindow::onAdd() {
    if (!editor_ || !controls_.askCodes) {
        return;
    }
    const std::string text = controls_.askCodes();
    // An empty answer is a cancelled box and passes without a message, whereas onPaste hands even
    // an empty clipboard to addCodes to be judged there.
    if (!text.empty()) {
        addCodes(text);
    }
}

void StockWindow::onPaste() {
    if (!editor_ || !controls_.pasteText) {
        return;
    }
    addCodes(controls_.pasteText());
}

// Every check comes before the edits are touched, so text that is refused only brings a message.
void StockWindow::addCodes(const std::string& text) {
    if (!editor_) {
        return;
    }
    const CodeListRead read = readPastedCodes(text);
    if (read.status != CodeListReadStatus::Read) {
        // The window's texts are UTF-8 already, as the bad lines then are.
        return tell(codeListReadMessage(read, [](std::string_view in, std::string& out) {
            out.assign(in);
            return true;
        }));
    }
    if (read.stocks.empty()) {
        return tell(std::string(texts::kStockNoCodes));
    }
    // One stock the format cannot take refuses the whole list; nothing is added in part.
    if (const ListedStock* refused = stockNotFor(editor_->format(), read.stocks)) {
        return tell(stockNotForMessage(editor_->format(), *refused));
    }
    // Taken before the add, because new rows go to the end: with 5 rows and 3 added, rows 5, 6 and
    // 7 are selected. The number added, not the number read, sets how many.
    const std::size_t first = editor_->edits().rows().size();
    const std::size_t added = editor_->edits().add(read.stocks);
    if (added == 0) {
        return tell(std::string(editor_->origin().block ? texts::kBlockNothingAdded : texts::kStockNothingAdded));
    }
    std::vector<std::size_t> rows(added);
    for (std::size_t i = 0; i < added; ++i) {
        rows[i] = first + i;
    }
    showEdits(rows);
}

void StockWindow::onSortIntoEdit() {
    if (!editor_ || rows_.sortColumn() < 0) {
        return;
    }
    // Read before the reorder, while the view's places still lead to the old indexes.
    const std::vector<std::size_t> selected = selectedEditRows();
    // A stable sort of the rows as listed: the order() of the view is every row, the filter aside.
    std::vector<std::size_t> order = rows_.order();
    if (!editor_->edits().reorder(order)) {
        return;
    }
    // The inverse of order: it tells where each old row went. For order 2, 0, 1, place is 1, 2, 0,
    // so a selected row 2 is now at 0.
    std::vector<std::size_t> place(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        place[order[i]] = i;
    }
    std::vector<std::size_t> rows;
    rows.reserve(selected.size());
    for (const std::size_t r : selected) {
        rows.push_back(place[r]);
    }
    showEdits(rows);
}

void StockWindow::onUndo() {
    if (editor_ && editor_->edits().undo()) {
        // Nothing is selected, since rows may have moved or gone with the undo.
        showEdits({});
    }
}

// Tests what onSave tests but without a message; mayWrite is left out because asking it can open a
// box.
bool StockWindow::canSave() const {
    return unsaved() && !(host_.transferRunning && host_.transferRunning());
}

bool StockWindow::onSave() {
    if (!unsaved()) {
        // Nothing to write counts as success, so a caller may go on.
        return true;
    }
    if (host_.transferRunning && host_.transferRunning()) {
        tell(std::string(texts::kStockSaveWhileTransfer));
        return false;
    }
    if (host_.mayWrite && !host_.mayWrite(editor_->format())) {
        tell(std::string(texts::kTdxRunningCancelled));
        return false;
    }
    // The box ran the window's events: a transfer may have begun meanwhile.
    if (host_.transferRunning && host_.transferRunning()) {
        tell(std::string(texts::kStockSaveWhileTransfer));
        return false;
    }
    // An empty text means the save succeeded; any other is the message to show, and the view is
    // left as it stands.
    if (std::string problem = editor_->save(); !problem.empty()) {
        tell(problem);
        return false;
    }
    // The view is rebuilt from a new document before the host hears of the save; sort and
    // selection are lost, the filter stays.
    showEdits({}, true);
    if (host_.saved) {
        host_.saved(editor_->origin().row.filePath);
    }
    return true;
}

void StockWindow::onSend(bool preview) {
    if (!editor_ || !host_.send) {
        return;
    }
    std::vector<std::size_t> rows = selectedEditRows();
    // The selection comes in the view's order; sorting the indexes sends the stocks in the pool's
    // order whatever column the view is sorted by.
    std::sort(rows.begin(), rows.end());
    // Rows removed but not yet saved are not sent: they are on their way out.
    std::erase_if(rows, [&](std::size_t r) { return editor_->edits().rows()[r].mark == EditMark::Removed; });
    if (rows.empty()) {
        return;
    }
    host_.send(editor_->format(), editor_->records(rows), editor_->origin().row.filePath, preview);
}

bool StockWindow::settle() {
    if (!unsaved()) {
        return true;
    }
    const SaveAnswer answer =
        controls_.askSave ? controls_.askSave(rows_.listing().title + " " + std::string(texts::kStockSaveQuestion))
                          : SaveAnswer::Cancel;
    switch (answer) {
        case SaveAnswer::Save:
            // A save that fails or is refused returns false, which keeps the window open with its
            // edits.
            return onSave();
        case SaveAnswer::Discard:
            // The edits are not undone here; the answer only lets the window close.
            return true;
        case SaveAnswer::Cancel:
            break;
    }
    return false;
}

void StockWindow::requestClose() {
    if (settle() && controls_.close) {
        controls_.close();
    }
}

}  // namespace tessivar::ui
