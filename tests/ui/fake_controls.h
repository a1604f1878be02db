#pragma once
// An in-memory main window: controls that keep the rules of the real ones (changes made by code raise
// no event, list selection clamps, item values outside the entries are -1), plus helpers that act as
// the user, raising the event the way the front end would.

#include <algorithm>
#include <chrono>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "ui/controls.h"
#include "ui/failure_mark.h"
#include "ui/main_window.h"
#include "ui/texts.h"

namespace tessivar::testing {

class FakeLabel : public ui::Label {
public:
    explicit FakeLabel(std::string_view initial) : caption_(initial) {}
    void setCaption(const std::string& text) override { caption_ = text; }
    [[nodiscard]] std::string caption() const override { return caption_; }

private:
    std::string caption_;
};

class FakeMark : public ui::Mark {
public:
    void setShown(bool on) override { shown_ = on; }
    [[nodiscard]] bool shown() const override { return shown_; }

private:
    bool shown_ = false;
};

class FakeButton : public ui::Button {
public:
    explicit FakeButton(std::string_view initial) : caption(initial) {}
    void setCaption(const std::string& text) override { caption = text; }
    void setEnabled(bool on) override { enabled = on; }
    std::string caption;
    bool enabled = true;
};

class FakeCheckBox : public ui::CheckBox {
public:
    [[nodiscard]] bool ticked() const override { return ticked_; }
    void setTicked(bool on) override { ticked_ = on; }
    void toggle() { ticked_ = !ticked_; }

private:
    bool ticked_ = false;
};

class FakeDropDownList : public ui::DropDownList {
public:
    explicit FakeDropDownList(std::vector<int> values) : values_(std::move(values)) {}
    [[nodiscard]] int selectedIndex() const override { return selected_; }
    void setSelectedIndex(int index) override {
        selected_ = index >= 0 && index < static_cast<int>(values_.size()) ? index : -1;
    }
    [[nodiscard]] int itemValue(int index) const override {
        return index >= 0 && index < static_cast<int>(values_.size()) ? values_[static_cast<std::size_t>(index)] : -1;
    }

private:
    std::vector<int> values_;
    int selected_ = -1;
};

class FakeListBox : public ui::ListBox {
public:
    explicit FakeListBox(ui::NativeWindow window) : window_(window) {}
    void removeAllLines() override {
        lines.clear();
        selected_ = -1;
    }
    void appendLine(const std::string& line) override { lines.push_back(line); }
    void setLines(const std::vector<std::string>& all) override {
        if (failSetLines) {
            lines.resize(1);  // as far as it got
            throw std::bad_alloc();
        }
        lines = all;
        selected_ = -1;
        ++setLinesCalls;
    }
    [[nodiscard]] int lineCount() const override { return static_cast<int>(lines.size()); }
    [[nodiscard]] int selectedIndex() const override { return selected_; }
    void setSelectedIndex(int index) override {
        selected_ = index < 0 || lines.empty() ? -1 : std::min(index, lineCount() - 1);
    }
    [[nodiscard]] ui::NativeWindow nativeWindow() const override { return window_; }

    std::vector<std::string> lines;
    int setLinesCalls = 0;
    bool failSetLines = false;  // runs out of memory half-way

private:
    ui::NativeWindow window_;
    int selected_ = -1;
};

// The whole window, its controls in their initial state, and the logic over them.
struct FakeWindow {
    FakeWindow() {
        for (ui::DropReceiver* r : {&sourceReceiver, &targetReceiver}) {
            r->registerDropTarget = [this](ui::NativeWindow w) {
                registered.push_back(w);
                return registerSucceeds;
            };
        }
    }

    FakeLabel 标签1{ui::texts::k标签1};
    FakeDropDownList 组合框1{{1, 2}};
    FakeLabel 标签7{ui::texts::k标签7};
    FakeDropDownList 组合框操作{{1, 2, 3}};
    FakeButton 按钮1{ui::texts::k按钮1};
    FakeLabel 标签3{ui::texts::k标签3};
    FakeLabel 合并点击1{ui::texts::k合并点击1};
    FakeLabel 合并点击2{ui::texts::k合并点击2};
    FakeListBox 列表框来源{&sourceWindowTag};
    FakeListBox 列表框目标{&targetWindowTag};
    FakeCheckBox 选择框1;
    FakeLabel 标签4{ui::texts::k标签4};
    FakeLabel 标签5{ui::texts::k标签5};
    FakeLabel 标签2{ui::texts::k标签2};
    FakeMark failureMark;  // the icon beside 标签2
    ui::MarkedMessageLabel markedMessage{标签2, failureMark};
    FakeButton 按钮2{ui::texts::k按钮2};
    FakeLabel 标签10{ui::texts::k标签10};
    FakeLabel 标签11{ui::texts::k标签11};
    ui::DropReceiver sourceReceiver;
    ui::DropReceiver targetReceiver;

    // Run by runPendingEvents: what the user does while a transfer runs. Each call of it is counted.
    std::function<void()> onPendingEvents;
    int pendingEventRuns = 0;
    // What the open dialog answers (empty: cancelled); each showing of it is recorded.
    std::string chosenFile;
    std::vector<ui::Side> dialogsShown;
    std::vector<std::string> dialogFolders;  // where each one started
    std::vector<bool> busyShown;             // every change of the wait cursor
    int warnings = 0;
    // The clock the transfer's pacing reads; empty: the real one.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // Every stock window opened, and what the save dialog answers (empty: cancelled) with the names it
    // suggested. Texts pass between the code pages unchanged.
    std::vector<ui::StockListing> stockWindows;
    std::string savePath;
    std::vector<std::string> saveNames;
    // What the 是 / 否 box answers, and every question it asked; onConfirm runs while it is open.
    bool confirmAnswer = false;
    std::vector<std::string> questions;
    std::function<void()> onConfirm;
    // What the text box answers (empty: cancelled) and each "prompt|initial" it showed; what the folder
    // dialog answers and how often it showed; whether 通达信 runs, what the 继续 / 取消 box answers and
    // every warning it showed.
    std::string textAnswer;
    std::vector<std::string> prompts;
    std::string chosenFolder;
    int folderDialogs = 0;
    bool tdxRunning = false;
    bool continueAnswer = false;
    std::vector<std::string> continueWarnings;
    // Every history shown, in a new window or an open one.
    std::vector<ui::HistoryListing> histories;
    // What the stock windows answer when the main window closes (empty: none holds edits).
    std::function<bool()> onSettleStockEdits;
    // Run by closeWindow, to look at the window as it is closed.
    std::function<void()> onClose;
    int closeCount = 0;
    bool registerSucceeds = true;
    std::vector<ui::NativeWindow> registered;
    int sourceWindowTag = 0;
    int targetWindowTag = 0;

    ui::MainWindowControls controls{
        .标签1 = 标签1,
        .组合框1 = 组合框1,
        .标签7 = 标签7,
        .组合框操作 = 组合框操作,
        .按钮1 = 按钮1,
        .标签3 = 标签3,
        .合并点击1 = 合并点击1,
        .合并点击2 = 合并点击2,
        .列表框来源 = 列表框来源,
        .列表框目标 = 列表框目标,
        .选择框1 = 选择框1,
        .标签4 = 标签4,
        .标签5 = 标签5,
        .标签2 = markedMessage,
        .按钮2 = 按钮2,
        .标签10 = 标签10,
        .标签11 = 标签11,
        .sourceReceiver = sourceReceiver,
        .targetReceiver = targetReceiver,
        .runPendingEvents =
            [this] {
                ++pendingEventRuns;
                if (onPendingEvents) {
                    onPendingEvents();
                }
            },
        .closeWindow =
            [this] {
                ++closeCount;
                if (onClose) {
                    onClose();
                }
            },
        .chooseFile =
            [this](ui::Side side, const std::string& folder) {
                dialogsShown.push_back(side);
                dialogFolders.push_back(folder);
                return chosenFile;
            },
        .showBusy = [this](bool busy) { busyShown.push_back(busy); },
        .warn = [this] { ++warnings; },
        .now = [this] { return clock ? clock() : std::chrono::steady_clock::now(); },
        .showStocks = [this](ui::StockListing listing) { stockWindows.push_back(std::move(listing)); },
        .chooseSaveFile =
            [this](const std::string& name) {
                saveNames.push_back(name);
                return savePath;
            },
        .fileTextToUtf8 =
            [](std::string_view fileText, std::string& utf8) {
                utf8.assign(fileText);
                return true;
            },
        .utf8ToFileText = [](const std::string& utf8) { return utf8; },
        .confirm =
            [this](const std::string& question) {
                questions.push_back(question);
                if (onConfirm) {
                    onConfirm();
                }
                return confirmAnswer;
            },
        .showHistory = [this](ui::HistoryListing listing) { histories.push_back(std::move(listing)); },
        .askText =
            [this](const std::string& prompt, const std::string& initial) {
                prompts.push_back(prompt + "|" + initial);
                return textAnswer;
            },
        .chooseFolder =
            [this](const std::string&) {
                ++folderDialogs;
                return chosenFolder;
            },
        .askContinue =
            [this](const std::string& warning) {
                continueWarnings.push_back(warning);
                return continueAnswer;
            },
        .tdxRunning = [this] { return tdxRunning; },
        .settleStockEdits = [this] { return onSettleStockEdits ? onSettleStockEdits() : true; }};
    ui::ToolTables tables;
    ui::MainWindow window{controls, tables};

    // The user's actions, raising the events as the front end does.
    void create() { window.onMainWindowCreated(); }
    void dropSource(const std::string& text) { sourceReceiver.filesDropped(text); }
    void dropTarget(const std::string& text) { targetReceiver.filesDropped(text); }
    void selectSource(int index) {
        列表框来源.setSelectedIndex(index);
        window.onSourcePoolSelected();
    }
    void selectTarget(int index) {
        列表框目标.setSelectedIndex(index);
        window.onTargetPoolSelected();
    }
    void clickSync() {
        选择框1.toggle();
        window.onSyncClicked();
    }
    // Picking an entry raises the event only when the selection changes, as the real list does.
    void pickLayout(int index) {
        int before = 组合框1.selectedIndex();
        组合框1.setSelectedIndex(index);
        if (组合框1.selectedIndex() != before) {
            window.onLayoutChanged();
        }
    }
    void pickMode(int index) { 组合框操作.setSelectedIndex(index); }
    // A disabled button ignores clicks.
    void clickExecute() {
        if (按钮1.enabled) {
            window.executeTransfer();
        }
    }
    void clickClear() { window.onClearClicked(); }
    void doubleClickSource() { window.onListDoubleClicked(ui::Side::Source); }
    // A right-click on a line, as the front end forwards it before opening the list's menu.
    void rightClick(ui::Side side, int line) { window.onListRightClicked(side, line); }
};

}  // namespace tessivar::testing
