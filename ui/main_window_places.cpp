// The main window's remembered places: 类型, each side's last folder and its 最近打开. 操作方式 is not
// among them: every run starts on 覆盖.

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "pools/block_folder.h"
#include "ui/main_window.h"
#include "ui/texts.h"

namespace tessivar::ui {

void MainWindow::saveSettings() noexcept {
    // Remembering is a convenience: a settings file that cannot be written costs the user nothing now.
    try {
        if (settings_) {
            settings_->save();
        }
    } catch (...) {
    }
}

void MainWindow::applyRememberedLayout() {
    if (!settings_ || settings_->settings().layout == 0) {
        return;
    }
    // A value this window does not have (another version's, or edited by hand) leaves entry 0.
    for (int i = 0; controls_.组合框1.itemValue(i) != -1; ++i) {
        if (controls_.组合框1.itemValue(i) == settings_->settings().layout) {
            controls_.组合框1.setSelectedIndex(i);
            return;
        }
    }
}

void MainWindow::rememberLayout() {
    if (!settings_) {
        return;
    }
    int value = controls_.组合框1.itemValue(controls_.组合框1.selectedIndex());
    if (value <= 0 || value == settings_->settings().layout) {
        return;
    }
    settings_->settings().layout = value;
    saveSettings();
}

void MainWindow::rememberFolder(Side which, const std::string& path) {
    if (!settings_) {
        return;
    }
    std::string folder = folderOfPath(path);
    if (folder.empty() || folder == settings_->settings().folder(which)) {
        return;
    }
    settings_->settings().folder(which) = folder;
    saveSettings();
}

void MainWindow::rememberLoaded(Side which, const std::string& path, const std::string& message) {
    if (!settings_) {
        return;
    }
    // Files that read, as pools of either 类型, as a code list or as a block folder; a file that did not read is no
    // place to go back to.
    bool source = which == Side::Source;
    if (message != (source ? texts::kSourceFileOk : texts::kTargetFileOk) &&
        message != (source ? texts::kSourceNoPools : texts::kTargetNoPools) &&
        !(source && message == texts::kCodeListOk) &&
        message != (source ? texts::kSourceBlocksOk : texts::kTargetBlocksOk) &&
        message != messages::kBlockFolderUnknown) {
        return;
    }
    std::string folder = folderOfPath(path);
    if (!folder.empty()) {
        settings_->settings().folder(which) = folder;
    }
    rememberRecent(settings_->settings().recent(which), path);
    saveSettings();
}

std::string MainWindow::startFolder(Side which) const {
    if (!settings_) {
        return {};
    }
    const std::string& folder = settings_->settings().folder(which);
    return !folder.empty() && isDirectory(folder) ? folder : std::string();
}

std::vector<std::string> MainWindow::recentFiles(Side which) const {
    if (!settings_) {
        return {};
    }
    return settings_->settings().recent(which);
}

void MainWindow::onOpenRecent(Side which, std::size_t index) {
    try {
        if (transferRunning_ || !settings_) {
            return;
        }
        std::vector<std::string>& recent = settings_->settings().recent(which);
        if (index >= recent.size()) {
            return;
        }
        std::string path = recent[index];
        // A folder now stands where the file was, or nothing does: either way the file has gone. A block
        // folder is a folder by right.
        if (!pathExists(path) || (isDirectory(path) && !findBlockFolder(path))) {
            recent.erase(recent.begin() + static_cast<std::ptrdiff_t>(index));
            saveSettings();
            controls_.标签2.setCaption(std::string(texts::kRecentFileGone));
            return;
        }
        DropReceiver& receiver = side(which).receiver;
        if (receiver.filesDropped) {
            receiver.filesDropped(path);
        }
    } catch (...) {
        try {
            controls_.标签2.setCaption(std::string(texts::kActionFailed));
        } catch (...) {
        }
    }
}

}  // namespace tessivar::ui
