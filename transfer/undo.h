#pragma once
// Undoing the last recorded change of a file: the text from before it, which its undo copy (target +
// ".bak") holds, goes back in place by a recorded commit that leaves the replaced text in the .bak, so a
// second undo redoes.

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
    NotRecorded,    // the .bak (or the file's last change) was not made by a recorded change: refused unless forced
    ChangedSince,   // another program saved the file after its last recorded change: refused unless forced
    BackupDamaged,  // the text to put back is empty or not well-formed XML: never put in place
    BackupNotOurs,  // the .bak is another user's in a folder where only its owner may replace it
    LockNotAFile,   // something that is no regular file stands at the folder's lock file
    // Of a block's file that the undo of a blocknew.cfg change brings back or takes away with it:
    BlockFileStands,   // it must come back, but a file with another text stands at its name
    BlockFileBlocked,  // a link, folder, device, read-only file or one held open stands at its name
    BlockVersionGone,  // the version it comes back from is gone or no longer holds its text
};

// What an undo of the file would do, without writing: result Done when it may go ahead unforced;
// NotRecorded or ChangedSince when only a forced undo would; another result when none may. time is the
// local time (RFC 3339) of the change it undoes, empty when there is no record.
struct UndoCheck {
    UndoResult result = UndoResult::NotSaved;
    std::string time;
    std::string fileName;  // the last path component, as the confirmation box names it
};
UndoCheck checkUndo(const std::string& target);

// What a finished undo put back: the time of the change it undid (empty for a forced undo of an
// unrecorded .bak), for the message 已将 <文件名> 恢复到 <时间> 执行前的内容，再次撤销可恢复.
struct UndoDone {
    std::string time;
    std::string fileName;
    bool fileLeft = false;  // a block's file that the undo takes away could not leave the folder
};

// The swap file beside the target in which an older build kept the target's text while its undo ran.
std::string undoSwapPath(const std::string& target);

// Under the lock a transfer takes, with what killed commands left settled first (settleUndo), the undo
// puts back the version from before the file's last recorded change, only while the file still
// holds exactly the text that change wrote and the .bak matches that version; force goes ahead anyway,
// after keeping the current text as a version. The undo is itself a recorded change ("undo"), committed
// as a transfer commits, so on anything but Done target, .bak and history are as they were. A .bak that is
// empty, no well-formed XML or a link is never put in place, forced or not.
UndoResult undoTransfer(const std::string& target, bool force = false, UndoDone* done = nullptr);

// 已将 <文件名> 恢复到 <时间> 执行前的内容，再次撤销可恢复 (a forced undo of an unrecorded .bak names no time).
std::string undoDoneMessage(const UndoDone& done);

// What killed commands left beside the target, settled before a command writes it: settleLeftovers (a
// commit cut short, temporaries), then a swap an older build's undo left half done, finished or rolled
// back (a .undo that is no pool text, or a link, is left alone). The target's content is never changed by
// it. The caller holds the folder's lock. True when no swap file of an undo is left.
bool settleUndo(const std::string& target);

// Whether text may be put back into the file at path by an undo or a restore: for a 通达信 block (.blk,
// .ebk) a text that reads as a block, an empty one included; for blocknew.cfg whole records with a stem
// each (none included); for any other file a non-empty, well-formed XML text.
bool puttableText(const std::string& path, std::string_view text);

// What the window and the command line say, UTF-8; empty for Done.
std::string_view undoMessage(UndoResult result);

namespace messages {
inline constexpr std::string_view kBlockFileStands = "要恢复的板块文件已存在且内容不同，未改动任何文件";
inline constexpr std::string_view kBlockFileBlocked =
    "板块文件的位置上不是普通文件、是只读的或正被其他程序使用，未改动任何文件";
inline constexpr std::string_view kBlockVersionGone = "板块文件在历史中的版本已不在或已损坏，未改动任何文件";
inline constexpr std::string_view kBlockFileLeft = "已恢复板块目录，但板块文件无法从文件夹中移走（它的内容已存入历史）";
}  // namespace messages

}  // namespace tessivar
