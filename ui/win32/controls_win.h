#pragma once
// The window logic's controls over USER32 standard controls. Each holds the HWND it was attached to;
// once the window is gone the HWND is cleared and every operation becomes a no-op.

#include <windows.h>

#include <string>
#include <vector>

#include "ui/controls.h"
#include "ui/failure_mark.h"

namespace tessivar::ui::win32 {

class Win32Label final : public Label {
public:
    void attach(HWND hwnd) {
        hwnd_ = hwnd;
        tooltip_ = nullptr;
    }
    [[nodiscard]] HWND hwnd() const { return hwnd_; }
    // From now on the tooltip shows the whole caption when the mouse rests on the label (the label
    // itself may cut it off). tooltip is a tooltip window of the label's parent.
    void showCaptionAsTooltip(HWND tooltip);
    void setCaption(const std::string& text) override;
    // Kept here rather than read back from the window, so it is exactly the bytes last set.
    [[nodiscard]] std::string caption() const override { return text_; }

private:
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    std::string text_;
};

class Win32Button final : public Button {
public:
    void attach(HWND hwnd) { hwnd_ = hwnd; }
    [[nodiscard]] HWND hwnd() const { return hwnd_; }
    void setCaption(const std::string& text) override;
    void setEnabled(bool enabled) override;

private:
    HWND hwnd_ = nullptr;
    bool focusOnEnable_ = false;
};

// The failure icon beside 标签2: shown or hidden, never focused.
class Win32Mark final : public Mark {
public:
    void attach(HWND hwnd) { hwnd_ = hwnd; }
    [[nodiscard]] HWND hwnd() const { return hwnd_; }
    void setShown(bool shown) override {
        shown_ = shown;
        if (hwnd_) {
            ShowWindow(hwnd_, shown ? SW_SHOWNA : SW_HIDE);
        }
    }
    [[nodiscard]] bool shown() const override { return shown_; }

private:
    HWND hwnd_ = nullptr;
    bool shown_ = false;
};

class Win32CheckBox final : public CheckBox {
public:
    void attach(HWND hwnd) { hwnd_ = hwnd; }
    [[nodiscard]] HWND hwnd() const { return hwnd_; }
    [[nodiscard]] bool ticked() const override;
    void setTicked(bool ticked) override;

private:
    HWND hwnd_ = nullptr;
};

class Win32DropDownList final : public DropDownList {
public:
    void attach(HWND hwnd) { hwnd_ = hwnd; }
    [[nodiscard]] HWND hwnd() const { return hwnd_; }
    void addEntry(const std::string& text, int value);
    [[nodiscard]] int selectedIndex() const override;
    void setSelectedIndex(int index) override;
    [[nodiscard]] int itemValue(int index) const override;

private:
    HWND hwnd_ = nullptr;
};

class Win32ListBox final : public ListBox {
public:
    void attach(HWND hwnd) {
        hwnd_ = hwnd;
        widest_ = 0;
    }
    [[nodiscard]] HWND hwnd() const { return hwnd_; }
    void removeAllLines() override;
    void appendLine(const std::string& line) override;
    void setLines(const std::vector<std::string>& lines) override;
    // After a new font: tab stops and the sideways scroll range follow it.
    void fontChanged();
    [[nodiscard]] int lineCount() const override;
    [[nodiscard]] int selectedIndex() const override;
    void setSelectedIndex(int index) override;
    [[nodiscard]] NativeWindow nativeWindow() const override { return hwnd_; }

private:
    // Widens the sideways scroll range to the widest of lines as drawn.
    void widenFor(const std::vector<std::wstring>& lines);

    HWND hwnd_ = nullptr;
    int widest_ = 0;  // pixels of the widest line
};

}  // namespace tessivar::ui::win32
