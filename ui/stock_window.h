#pragma once
// The stock window's behaviour over its controls: the filter box and the summary line, the keys, typing
// in the list and the copy. The Windows front end supplies the controls; tests an in-memory double.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pools/pool_entries.h"
#include "ui/controls.h"
#include "ui/stock_editor.h"
#include "ui/stock_rows.h"

namespace tessivar::ui {

enum class SaveAnswer { Save, Discard, Cancel };

// Changes made through these never raise the control's event.
struct StockWindowControls {
    Label& summary;
    // The filter box's text (UTF-8), set and read; and the focus put there.
    std::function<std::string()> filterText;
    std::function<void(const std::string& text)> setFilterText;
    std::function<void()> focusFilter;
    // The list shows rows anew: that many, none selected.
    std::function<void(std::size_t rows)> showRows;
    // The rows selected in the list, in the list's order.
    std::function<std::vector<std::size_t>()> selectedRows;
    // Puts the text (UTF-8) on the clipboard.
    std::function<void(const std::string& text)> copy;
    std::function<void()> close;
    // Selects those rows shown (and no other), the first of them in view.
    std::function<void(const std::vector<std::size_t>& viewRows)> selectRows;
    // The clipboard's text (UTF-8), empty for none.
    std::function<std::string()> pasteText;
    // 添加…: the codes typed (UTF-8), empty when cancelled.
    std::function<std::string()> askCodes;
    // The 保存 / 不保存 / 取消 box over the window.
    std::function<SaveAnswer(const std::string& question)> askSave;
    // What an edit or 保存 tells (UTF-8), as a message box.
    std::function<void(const std::string& message)> tell;
};

// What an editing stock window asks of the main window.
struct StockHost {
    std::function<bool()> transferRunning;
    // Before 保存 writes a file of this layout: the main window's box while 通达信 runs; false is 取消.
    std::function<bool(PoolFormat format)> mayWrite;
    // 保存 wrote the file: the sides showing it are read again and recounted.
    std::function<void(const std::string& filePath)> saved;
    // 发送到目标池: those entries into the target list's selected pool by the main window's mode, or its
    // 预览.
    std::function<void(PoolFormat format, std::vector<EntryRecord> entries, const std::string& file, bool preview)>
        send;
};

// The keys the window gives its handlers, and where the focus was.
enum class StockKey { Find, Escape, Copy, Delete, MoveUp, MoveDown, Paste, Undo, Save };
enum class StockFocus { List, Filter };

class StockWindow {
public:
    // editor (null: the rows cannot be edited, as a preview's or a code list's) must outlive this object.
    StockWindow(StockWindowControls& controls, StockRows& rows, StockEditor* editor = nullptr, StockHost host = {})
        : controls_(controls), rows_(rows), editor_(editor), host_(std::move(host)) {}

    // The window has been made: the summary shows.
    void onOpened();
    // The filter box's text changed (typed, pasted or deleted).
    void onFilterChanged();
    // A key in the window: true when it was the window's; false leaves it to the control with the focus
    // (Ctrl+C in the filter box copies the box's text, as Del there deletes it).
    bool onKey(StockKey key, StockFocus focus);
    // Typed in the list: the first row shown whose code starts with typed, -1 for none.
    [[nodiscard]] long onTyped(std::string_view typed) const;
    // A click on a column head sorts by it.
    void onHeadClicked(std::size_t column);
    // Ctrl+C in the list: the selected rows with the heads first.
    void copySelection();

    // Editing the pool in place (each does nothing in a window that cannot edit). The selected rows go
    // (删除) or move one place (上移 / 下移); the view then shows the pool's order as edited, the rows
    // still selected.
    [[nodiscard]] bool canEdit() const { return editor_ != nullptr; }
    void onRemove();
    void onMoveUp();
    void onMoveDown();
    // 添加… and Ctrl+V: codes in every form a list takes, or rows copied from a stock window.
    void onAdd();
    void onPaste();
    void addCodes(const std::string& text);
    // 排序: the order shown now (by the last click on a head) becomes the pool's order.
    void onSortIntoEdit();
    void onUndo();
    [[nodiscard]] bool unsaved() const { return editor_ && editor_->edits().changed(); }
    [[nodiscard]] bool canSave() const;
    // True when the edits were written (or there were none).
    bool onSave();
    // 发送到目标池: the selected rows' stocks, as the file holds them.
    void onSend(bool preview);
    // Before the window closes: with edits not saved, 保存 / 不保存 / 取消. False keeps it open.
    [[nodiscard]] bool settle();
    // The close box and Esc: closes once settled.
    void requestClose();

private:
    // The rows shown anew from the edits, the filter kept; editRows selected. anew: a new document (the
    // first rows, and after a 保存).
    void showEdits(const std::vector<std::size_t>& editRows, bool anew = false);
    [[nodiscard]] std::vector<std::size_t> selectedEditRows() const;
    void tell(const std::string& message);

    StockWindowControls& controls_;
    StockRows& rows_;
    StockEditor* editor_ = nullptr;
    StockHost host_;
};

}  // namespace tessivar::ui
