// The main window's handlers around a file's history: 撤销上次执行, 撤销板块改动 and 历史… of either list, 恢复 in a
// history window, and the right-click that selects the line its menu is for.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "pools/block_folder.h"
#include "transfer/restore.h"
#include "transfer/undo.h"
#include "ui/guarded.h"
#include "ui/history_view.h"
#include "ui/main_window.h"
#include "ui/texts.h"

namespace tessivar::ui {

using detail::guarded;

namespace {

std::string text(std::string_view s) {
    return std::string(s);
}

// The version now at versionPath in the file's history; number 0 when it is no longer there.
HistoryVersion findVersion(const std::string& file, const std::string& versionPath) {
    // The caller names a version by its path because a version's number can move when the history
    // changes. No match gives a default HistoryVersion, which callers test by its number 0.
    for (HistoryVersion& v : fileHistory(file)) {
        if (v.path == versionPath) {
            return std::move(v);
        }
    }
    return {};
}

}  // namespace

// Looks at both sides, since one file can be open as source and target at once. What goes wrong is
// appended to message, so the caller's own outcome stays in front, and the caller must set the
// caption after this call.
void MainWindow::rereadFile(const std::string& path, std::string& message) {
    for (Side which : {Side::Source, Side::Target}) {
        SideControls s = side(which);
        SideState& st = state(which);
        if (!st.hasFile || st.codeList) {
            continue;
        }
        if (st.blocks) {
            // A block's file or the cfg: the folder's list and the count are read again.
            if (folderOfPath(path) == st.blockFolder || sameFile(folderOfPath(path), st.blockFolder)) {
                relistBlocks(st.blockFolder, {});
            }
            continue;
        }
        std::string shown = s.fileLabel.caption();
        // Two spellings of one path still count as the same file through sameFile, which is asked
        // when the texts differ.
        if (shown != path && !sameFile(shown, path)) {
            continue;
        }
        int selected = s.list.selectedIndex();
        std::string read = loadSide(which, shown);
        // loadSide reports by its text alone, so anything but this side's success text is a
        // problem to pass on. "A" then becomes "A；B".
        if (read != (which == Side::Source ? texts::kSourceFileOk : texts::kTargetFileOk)) {
            message += "；" + read;
        }
        s.list.setSelectedIndex(selected);
        // The index is read back because the reloaded list may be shorter. With no line selected
        // there is no pool to count, and the label returns to its bare caption.
        if (s.list.selectedIndex() >= 0) {
            showPoolCount(which);
        } else {
            s.countLabel.setCaption(text(which == Side::Source ? texts::k标签4 : texts::k标签5));
        }
    }
}

// An empty result means there is no file to act on; canUndoFile and canShowHistory both turn it
// into a refusal.
std::string MainWindow::historyFile(Side which) {
    if (!state(which).blocks) {
        return side(which).fileLabel.caption();
    }
    // A block's stocks have the history of its .blk; no block selected: none.
    const PoolRow* block = selectedBlock(which);
    return block != nullptr ? block->poolPath : std::string();
}

// Empty for a side that shows no block folder, which makes canUndoFile refuse an undo of a block
// change there.
std::string MainWindow::catalogueFile(Side which) {
    return state(which).blocks ? blockPath(state(which).blockFolder, kBlockCatalogueName) : std::string();
}

// One gate for both kinds of undo. undoFile asks it again after its first box, so it must depend
// on the current state alone.
bool MainWindow::canUndoFile(Side which, bool blockChange) {
    const SideState& st = state(which);
    if (transferRunning_ || !st.hasFile || st.codeList) {
        return false;
    }
    std::string path = blockChange ? catalogueFile(which) : historyFile(which);
    // For "a.xml" this looks for "a.xml.bak". It tells that a backup stands there, not that it can
    // be put back; checkUndo judges that in undoFile.
    return !path.empty() && pathExists(path + ".bak");
}

bool MainWindow::canUndo(Side which) {
    return canUndoFile(which, false);
}

bool MainWindow::canUndoBlockChange(Side which) {
    return canUndoFile(which, true);
}

void MainWindow::onUndo(Side which) {
    undoFile(which, false);
}

void MainWindow::onUndoBlockChange(Side which) {
    undoFile(which, true);
}

// Runs up to two boxes before it writes, and after each one checks again that what the user agreed
// to still holds. The caption is set last, once rereadFile has added its part.
void MainWindow::undoFile(Side which, bool blockChange) {
    guarded(controls_.标签2, [&] {
        if (!canUndoFile(which, blockChange)) {
            return;
        }
        // A function rather than a value, so the same choice of file can be made again after the
        // box and compared with the path from before it.
        const auto fileNow = [&] { return blockChange ? catalogueFile(which) : historyFile(which); };
        const std::string path = fileNow();
        if (!continueDespiteTdx(isTdxFile(path))) {
            return;
        }
        // The box ran the window's events: a transfer may run now, or the side show another file.
        if (!canUndoFile(which, blockChange) || fileNow() != path) {
            return;
        }
        auto refuse = [&](const std::string& message) {
            controls_.标签2.setCaption(message);
            if (controls_.warn) {
                controls_.warn();
            }
        };
        // Done means the undo may go ahead without a question. NotRecorded and ChangedSince can be
        // forced by a yes; every other result is refused outright.
        UndoCheck check = checkUndo(path);
        bool force = false;
        if (check.result == UndoResult::NotRecorded || check.result == UndoResult::ChangedSince) {
            // With no confirm callback set, the answer counts as no, so nothing is forced unasked.
            if (!controls_.confirm || !controls_.confirm(forcedUndoQuestion(check))) {
                controls_.标签2.setCaption(text(texts::kUndoCancelled));
                return;
            }
            // The box runs the window's events: a transfer may have run, or the file changed, meanwhile.
            if (transferRunning_) {
                return;
            }
            UndoCheck again = checkUndo(path);
            // The yes covers the state the question described. If that was NotRecorded and the
            // second check says ChangedSince, or the time differs, the undo is refused instead of
            // forced.
            if (again.result != check.result || again.time != check.time) {
                return refuse(text(texts::kUndoChangedMeanwhile));
            }
            force = true;
        } else if (check.result != UndoResult::Done) {
            return refuse(text(undoMessage(check.result)));
        }
        UndoDone done;
        UndoResult result = undoTransfer(path, force, &done);
        std::string message = result == UndoResult::Done ? undoDoneMessage(done) : text(undoMessage(result));
        // Also done when the undo failed, so that the lists show what the file holds now.
        rereadFile(path, message);
        controls_.标签2.setCaption(message);
        if (result != UndoResult::Done && controls_.warn) {
            controls_.warn();
        }
    });
}

// Unlike an undo, this is allowed while a transfer runs.
bool MainWindow::canShowHistory(Side which) {
    const SideState& st = state(which);
    return st.hasFile && !st.codeList && !historyFile(which).empty();
}

void MainWindow::onShowHistory(Side which) {
    guarded(controls_.标签2, [&] {
        if (!canShowHistory(which) || !controls_.showHistory) {
            return;
        }
        controls_.showHistory(listHistory(historyFile(which)));
    });
}

void MainWindow::onRestoreVersion(const std::string& file, const std::string& versionPath) {
    guarded(controls_.标签2, [&] {
        // The box would stall a running transfer; the message line is the transfer's meanwhile.
        if (transferRunning_) {
            if (controls_.showHistory) {
                controls_.showHistory(listHistory(file, text(texts::kRestoreWhileRunning)));
            }
            return;
        }
        // The message is copied into the caption first and moved into the history listing last.
        // Each call lists the history anew, so the window shows the versions as they stand after
        // the attempt.
        auto tell = [&](std::string message, bool failed) {
            controls_.标签2.setCaption(message);
            if (failed && controls_.warn) {
                controls_.warn();
            }
            if (controls_.showHistory) {
                controls_.showHistory(listHistory(file, std::move(message)));
            }
        };
        HistoryVersion version = findVersion(file, versionPath);
        if (version.number == 0) {
            return tell(text(texts::kRestoreVersionGone), true);
        }
        RestorePlan plan = planRestore(file, version.number);
        if (plan.result != RestoreResult::Done) {
            return tell(text(restoreMessage(plan.result)), true);
        }
        // The order matters: transferRunning_ is read after the box has closed, so a transfer
        // started meanwhile is noticed.
        if (!continueDespiteTdx(isTdxFile(file)) || transferRunning_) {
            return;
        }
        const std::string name = lastPathPart(file);
        const std::string time = shownTime(version.record.time);
        if (!controls_.confirm || !controls_.confirm(restoreQuestion(name, time, plan.pools))) {
            controls_.标签2.setCaption(text(texts::kRestoreCancelled));
            return;
        }
        if (transferRunning_) {
            return;
        }
        // A change made while the box was open moves the numbers: what was compared is no longer
        // what would be put back.
        if (findVersion(file, versionPath).number != version.number) {
            return tell(text(texts::kRestoreChangedMeanwhile), true);
        }
        RestoreResult result = restoreVersion(file, version.number);
        std::string message =
            result == RestoreResult::Done ? restoreDoneMessage(name, time) : text(restoreMessage(result));
        // Must come before tell, so that a failed reload is named in both the caption and the
        // history window.
        rereadFile(file, message);
        tell(std::move(message), result != RestoreResult::Done);
    });
}

void MainWindow::onListRightClicked(Side which, int line) {
    guarded(controls_.标签2, [&] {
        ListBox& list = side(which).list;
        // A click outside the lines leaves the selection as it was.
        if (line < 0 || line >= list.lineCount()) {
            return;
        }
        list.setSelectedIndex(line);
        onPoolSelected(which, which == Side::Source ? Side::Target : Side::Source);
    });
}

}  // namespace tessivar::ui
