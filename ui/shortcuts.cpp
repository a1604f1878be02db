/*
 * Turns a key press into one of the main window's commands. shortcutFor is the pure half: it maps
 * key, modifiers and focus to a Shortcut and touches nothing. runShortcut asks it first, then
 * calls the matching handler of the window or of actions, and its result tells the caller whether
 * the key is used up.
 */
#include "ui/shortcuts.h"

namespace tessivar::ui {

Shortcut shortcutFor(const KeyStroke& key, Focus focus) {
    // Tested before Ctrl because Windows reports AltGr as Ctrl+Alt: a character typed with AltGr
    // must not run a command.
    if (key.alt) {
        return Shortcut::None;
    }
    if (key.ctrl) {
        switch (key.key) {
            case 'O':
                return key.shift ? Shortcut::OpenTarget : Shortcut::OpenSource;
            case 'P':
                return key.shift ? Shortcut::None : Shortcut::Preview;
            case 'Z':
                return key.shift ? Shortcut::None : Shortcut::Undo;
            case 'H':
                return key.shift ? Shortcut::None : Shortcut::History;
            default:
                return Shortcut::None;
        }
    }
    if (key.shift) {
        return Shortcut::None;
    }
    if (key.key == kKeyF1) {
        return Shortcut::Guide;
    }
    // Elsewhere Enter keeps its own meaning: it presses the focused button.
    if (key.key == kKeyEnter && focus != Focus::Elsewhere) {
        return Shortcut::ShowStocks;
    }
    return Shortcut::None;
}

bool runShortcut(MainWindow& window, const KeyStroke& key, Focus focus, const ShortcutActions& actions) {
    Shortcut shortcut = shortcutFor(key, focus);
    if (shortcut == Shortcut::None) {
        return false;
    }
    if (key.repeat) {
        return true;
    }
    // Elsewhere counts as the target. That matters for History alone, as ShowStocks is only
    // returned with a list in focus.
    Side focused = focus == Focus::SourceList ? Side::Source : Side::Target;
    switch (shortcut) {
        case Shortcut::OpenSource:
            window.onOpenFile(Side::Source);
            break;
        case Shortcut::OpenTarget:
            window.onOpenFile(Side::Target);
            break;
        case Shortcut::Preview:
            window.onPreview();
            break;
        case Shortcut::Undo:
            window.onUndo(Side::Target);
            break;
        case Shortcut::History:
            window.onShowHistory(focused);
            break;
        case Shortcut::Guide:
            if (actions.openGuide) {
                actions.openGuide();
            }
            break;
        case Shortcut::ShowStocks:
            window.onShowStocks(focused);
            break;
        case Shortcut::None:
            break;
    }
    return true;
}

}  // namespace tessivar::ui
