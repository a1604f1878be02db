#pragma once
// The controls of the main window as the window's logic sees them. The Windows front end supplies
// real USER32 controls; tests supply an in-memory double. Changes made through these operations
// never raise the control's event.
//
// Texts: captions are UTF-8; list lines are the pool file's bytes (GBK), converted only for display.

#include <functional>
#include <string>

#include "pools/pool_catalogue.h"

namespace tessivar::ui {

using NativeWindow = void*;  // the HWND of a control on Windows

class Label {
public:
    virtual ~Label() = default;
    virtual void setCaption(const std::string& text) = 0;   // shows the text at once
    [[nodiscard]] virtual std::string caption() const = 0;  // the text last set, unchanged
};

class Button {
public:
    virtual ~Button() = default;
    virtual void setCaption(const std::string& text) = 0;
    virtual void setEnabled(bool enabled) = 0;  // a disabled button ignores clicks
};

class CheckBox {
public:
    virtual ~CheckBox() = default;
    [[nodiscard]] virtual bool ticked() const = 0;
    virtual void setTicked(bool ticked) = 0;
};

class DropDownList {
public:
    virtual ~DropDownList() = default;
    [[nodiscard]] virtual int selectedIndex() const = 0;  // -1 when no entry is selected
    virtual void setSelectedIndex(int index) = 0;
    [[nodiscard]] virtual int itemValue(int index) const = 0;  // -1 outside the entries
};

// removeAllLines leaves no selection; appendLine adds after the last line (lines are never sorted).
class ListBox : public PoolLines {
public:
    [[nodiscard]] virtual int lineCount() const = 0;
    [[nodiscard]] virtual int selectedIndex() const = 0;  // -1 when no line is selected
    // Past the last line selects the last line; -1, or any index on an empty list, selects nothing.
    virtual void setSelectedIndex(int index) = 0;
    [[nodiscard]] virtual NativeWindow nativeWindow() const = 0;
};

// One per list. The front end fills registerDropTarget; the logic fills filesDropped.
struct DropReceiver {
    NativeWindow window = nullptr;  // the bound window; none before the bind
    // Registers window with the shell as a drop target served by this receiver.
    std::function<bool(NativeWindow window)> registerDropTarget;
    // Raised once per drop on the UI thread. The dropped text is the UTF-8 path, or for several
    // paths each one followed by CR LF.
    std::function<void(const std::string& droppedText)> filesDropped;
};

struct MainWindowControls {
    Label& 标签1;
    DropDownList& 组合框1;  // layout: 通达信 = 1, 大智慧 = 2
    Label& 标签7;
    DropDownList& 组合框操作;  // 覆盖 = 1, 追加 = 2, 交集 = 3
    Button& 按钮1;             // 执行
    Label& 标签3;
    Label& 合并点击1;  // source heading
    Label& 合并点击2;  // target heading
    ListBox& 列表框来源;
    ListBox& 列表框目标;
    CheckBox& 选择框1;  // 同步
    Label& 标签4;       // source count
    Label& 标签5;       // target count
    Label& 标签2;       // message
    Button& 按钮2;      // 清空
    Label& 标签10;      // source file
    Label& 标签11;      // target file
    DropReceiver& sourceReceiver;
    DropReceiver& targetReceiver;
    // Handles every pending event to its end before returning; no effect where no window exists.
    std::function<void()> runPendingEvents;
    // Destroys the window, which ends the message loop.
    std::function<void()> closeWindow;
};

}  // namespace tessivar::ui
