#pragma once
// Undoing a transfer: the target and its undo copy (target + ".bak") swap their contents, so a second
// undo redoes.

#include <string>
#include <string_view>

namespace tessivar {

enum class UndoResult {
    Done,
    TargetMissing,
    TargetUnreadable,
    TargetInUse,
    TargetReadOnly,  // refused before anything was written
    TargetChanged,   // another program wrote the target while the undo ran; its text stays
    NoBackup,        // no target + ".bak"
    BackupNotAFile,  // a folder or a device stands at the name
    BackupUnreadable,
    BackupReadOnly,
    BackupInUse,
    BackupChanged,    // another program wrote the .bak while the undo ran; its text stays
    TransferRunning,  // another transfer or undo holds the folder's lock
    LeftoverSwap,     // a swap file from an earlier undo that cannot be told apart: left for the user
    NotSaved,         // nothing changed
    NotFinished,      // stopped half way; the next run finishes it from the swap file
    OutOfMemory,
};

// The swap file beside the target: the target's text while the undo runs.
std::string undoSwapPath(const std::string& target);

// Swaps the target's and its undo copy's contents, each by the safe save, under the lock a transfer
// takes. At every moment each text exists complete in the target, the .bak or the swap file, and a swap
// found half done is finished first.
UndoResult undoTransfer(const std::string& target);

// Finishes or rolls back a swap left half done by an interrupted undo; the target's content is never
// changed by it. The caller holds the folder's lock. True when no swap file is left.
bool settleUndo(const std::string& target);

// What the window and the command line say, UTF-8; empty for Done.
std::string_view undoMessage(UndoResult result);

}  // namespace tessivar
