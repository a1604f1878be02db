#pragma once
// The main window's keyboard shortcuts. None of them shows in a caption; each acts only in the main
// window, and only for a key newly pressed: a held Ctrl+Z must not undo and redo in turn.

#include <functional>

#include "ui/main_window.h"

namespace tessivar::ui {

// Virtual-key values as Windows numbers them; letters are their capitals.
inline constexpr unsigned kKeyEnter = 0x0D;
inline constexpr unsigned kKeyF1 = 0x70;

struct KeyStroke {
    unsigned key = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool repeat = false;  // the key was down already: auto-repeat
};

// Which control has the keyboard focus in the main window.
enum class Focus { SourceList, TargetList, Elsewhere };

enum class Shortcut {
    None,
    OpenSource,  // Ctrl+O
    OpenTarget,  // Ctrl+Shift+O
    Preview,     // Ctrl+P
    Undo,        // Ctrl+Z, the target's last 执行
    History,     // Ctrl+H, of the focused list, else of the target
    Guide,       // F1
    ShowStocks,  // Enter on a list
};

Shortcut shortcutFor(const KeyStroke& key, Focus focus);

// What the front end supplies beside the window's logic.
struct ShortcutActions {
    std::function<void()> openGuide;  // empty: F1 does nothing
};

// Runs what key stands for; true when the key is a shortcut (also a repeated one, which does nothing),
// and then the key goes no further.
bool runShortcut(MainWindow& window, const KeyStroke& key, Focus focus, const ShortcutActions& actions);

}  // namespace tessivar::ui
