#include "transfer/undo.h"

#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "pools/block_file.h"
#include "pools/block_folder.h"
#include "pools/block_manage.h"
#include "transfer/command_results.h"
#include "transfer/undo_also.h"
#include "xml/xml_tree.h"

namespace tessivar {
namespace {

enum class Found { Ok, Missing, NotAFile, Unreadable, InUse };

Found found(ReadStatus status) {
    switch (status) {
        case ReadStatus::Ok:
            return Found::Ok;
        case ReadStatus::Missing:
            return Found::Missing;
        case ReadStatus::NotRegular:
            return Found::NotAFile;
        case ReadStatus::InUse:
            return Found::InUse;
        case ReadStatus::Unreadable:
            break;
    }
    return Found::Unreadable;
}

Found readText(const std::string& path, std::string& bytes, FileSnapshot* snapshot = nullptr) {
    return found(readRegularFile(path, bytes, snapshot));
}

// The .bak and the swap file are read as entries: a link planted there would hand its file's text to
// the pool file (and the pool's text to that file).
Found readEntry(const std::string& path, std::string& bytes, FileSnapshot* snapshot = nullptr) {
    return found(readRegularEntry(path, bytes, snapshot));
}

bool wellFormed(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    XmlTree tree;
    return tree.loadText(std::string(text));
}

bool matches(std::string_view text, std::uint64_t size, std::uint64_t hash) {
    return text.size() == size && textHash(text) == hash;
}

std::string lastComponent(const std::string& path) {
#ifdef _WIN32
    const std::size_t cut = path.find_last_of("/\\");
#else
    const std::size_t cut = path.find_last_of('/');
#endif
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// An undo left half done by an older build, which swapped through target + ".undo" in four steps:
// (1) the target's text to the swap file, (2) the .bak's text into the target, (3) the swap file's text
// into the .bak, (4) the swap file removed. What was found tells how far it came. A swap file that is no
// pool text, or a link, was not made by an undo and is left alone.
enum class Settled { Clean, RolledBack, Finished, Stuck };

Settled settle(const std::string& target, const std::string& bak, const std::string& swap) {
    std::string swapText;
    switch (readEntry(swap, swapText)) {
        case Found::Ok:
            break;
        case Found::Missing:
        case Found::NotAFile:
            return Settled::Clean;
        default:
            return Settled::Stuck;
    }
    if (!wellFormed(swapText)) {
        return Settled::Clean;
    }
    std::string targetText;
    std::string bakText;
    FileSnapshot bakRead;
    if (readText(target, targetText) != Found::Ok) {
        return Settled::Stuck;
    }
    const Found bakFound = readEntry(bak, bakText, &bakRead);
    if (bakFound != Found::Ok && bakFound != Found::Missing) {
        return Settled::Stuck;
    }
    // Stopped before step 2: the target is still whole, so the undo is rolled back.
    if (swapText == targetText) {
        return removeFile(swap) ? Settled::RolledBack : Settled::Stuck;
    }
    // Stopped after step 3: finished but for the removal.
    if (bakFound == Found::Ok && swapText == bakText) {
        return removeFile(swap) ? Settled::Finished : Settled::Stuck;
    }
    // Stopped after step 2: the target holds the .bak's text; the swap file's text goes into the .bak.
    if (bakFound == Found::Ok && targetText == bakText) {
        return replaceIfUnchanged(bak, swapText, bakText, bakRead) == CommitStatus::Done && removeFile(swap)
                   ? Settled::Finished
                   : Settled::Stuck;
    }
    // All three differ: a file was changed since, so which text belongs where is the user's call.
    return Settled::Stuck;
}

UndoResult alsoResult(AlsoStatus status) {
    switch (status) {
        case AlsoStatus::Done:
            return UndoResult::Done;
        case AlsoStatus::Stands:
            return UndoResult::BlockFileStands;
        case AlsoStatus::Blocked:
            return UndoResult::BlockFileBlocked;
        case AlsoStatus::VersionGone:
            return UndoResult::BlockVersionGone;
        case AlsoStatus::Failed:
            break;
    }
    return UndoResult::NotSaved;
}

// Why a file may not be replaced; the target's reasons or the .bak's.
UndoResult refusal(CommitStatus status, bool target) {
    switch (status) {
        case CommitStatus::ReadOnly:
            return target ? UndoResult::TargetReadOnly : UndoResult::BackupReadOnly;
        case CommitStatus::InUse:
            return target ? UndoResult::TargetInUse : UndoResult::BackupInUse;
        case CommitStatus::Changed:
            return target ? UndoResult::TargetChanged : UndoResult::BackupChanged;
        case CommitStatus::BackupNotAFile:
            return UndoResult::BackupNotAFile;
        case CommitStatus::BackupReadOnly:
            return UndoResult::BackupReadOnly;
        case CommitStatus::BackupNotOurs:
            return UndoResult::BackupNotOurs;
        case CommitStatus::BackupInUse:
            return UndoResult::BackupInUse;
        default:
            return UndoResult::NotSaved;
    }
}

// Everything an undo of the file finds before it writes: the texts, and whether and why it may go on.
struct Examined {
    UndoResult result = UndoResult::NotSaved;
    bool forceable = false;  // result is a refusal that force overrides
    std::string targetText;
    FileSnapshot targetRead;
    std::string bakText;
    FileSnapshot bakRead;
    bool recorded = false;  // the .bak is the version from before the last recorded change
    ChangeRecord last;
};

Examined examine(const std::string& target) {
    Examined e;
    switch (readText(target, e.targetText, &e.targetRead)) {
        case Found::Ok:
            break;
        case Found::Missing:
            e.result = UndoResult::TargetMissing;
            return e;
        case Found::InUse:
            e.result = UndoResult::TargetInUse;
            return e;
        default:
            e.result = UndoResult::TargetUnreadable;
            return e;
    }
    switch (readEntry(target + ".bak", e.bakText, &e.bakRead)) {
        case Found::Ok:
            break;
        case Found::Missing:
            e.result = UndoResult::NoBackup;
            return e;
        case Found::NotAFile:
            e.result = UndoResult::BackupNotAFile;
            return e;
        case Found::InUse:
            e.result = UndoResult::BackupInUse;
            return e;
        default:
            e.result = UndoResult::BackupUnreadable;
            return e;
    }
    // Refused forced or not, so that a refusal never suggests a force that would be refused too.
    if (!puttableText(target, e.bakText)) {
        e.result = UndoResult::BackupDamaged;
        return e;
    }
    // What no force can get past comes before what only force may: neither file is written if either
    // cannot be replaced.
    if (const CommitStatus status = checkCommit(target); status != CommitStatus::Done) {
        e.result = refusal(status, true);
        return e;
    }
    if (const CommitStatus status = checkReplaceable(target, e.targetText, e.targetRead);
        status != CommitStatus::Done) {
        e.result = refusal(status, true);
        return e;
    }
    if (const CommitStatus status = checkReplaceable(target + ".bak", e.bakText, e.bakRead);
        status != CommitStatus::Done) {
        e.result = refusal(status, false);
        return e;
    }
    const bool hasRecord = lastChange(target, e.last);
    e.recorded = hasRecord && matches(e.bakText, e.last.sizeBefore, e.last.hashBefore);
    e.forceable = true;
    if (hasRecord && !matches(e.targetText, e.last.sizeAfter, e.last.hashAfter)) {
        e.result = UndoResult::ChangedSince;
    } else if (!e.recorded) {
        e.result = UndoResult::NotRecorded;
    } else {
        e.result = UndoResult::Done;
    }
    return e;
}

UndoResult run(const std::string& given, bool force, UndoDone* done) {
    const std::string target = resolvedPath(given);
    if (target.empty() || !pathExists(target)) {
        return UndoResult::TargetMissing;
    }

    FolderLock lock;
    if (const UndoResult locked =
            detail::lockResult<UndoResult>(lock.acquire(target), {.held = UndoResult::Done,
                                                                  .busy = UndoResult::TransferRunning,
                                                                  .notAFile = UndoResult::LockNotAFile,
                                                                  .failed = UndoResult::NotSaved});
        locked != UndoResult::Done) {
        return locked;
    }
    if (!lock.held()) {
        return UndoResult::NotSaved;  // a status added later never goes on unlocked
    }
    // A commit cut short by a kill is settled first: its previous .bak may still be under a temporary name.
    settleLeftovers(target);
    if (isBlockCatalogue(target)) {
        settleBlockFiles(folderPartOf(target));
    }
    switch (settle(target, target + ".bak", undoSwapPath(target))) {
        case Settled::Clean:
        case Settled::RolledBack:
            break;
        case Settled::Finished:
            return UndoResult::Done;  // the undo that was cut short is the one asked for again
        case Settled::Stuck:
            return UndoResult::LeftoverSwap;
    }

    Examined e = examine(target);
    if (e.result != UndoResult::Done && !(force && e.forceable)) {
        return e.result;
    }
    if (e.targetText == e.bakText) {
        return UndoResult::Done;
    }
    // A block's file made or taken away by the change comes back to its state before it, with the cfg.
    std::vector<AlsoFile> also;
    if (e.recorded && isBlockCatalogue(target)) {
        if (const UndoResult prepared = alsoResult(prepareAlso(target, alsoStatesOf(e.last), also));
            prepared != UndoResult::Done) {
            return prepared;
        }
    }
    ChangeRecord record;
    record.action = "undo";
    if (e.recorded) {
        record.poolId = e.last.poolId;
        record.poolText = e.last.poolText;
        // Counts are the undone change's, reversed, only while the file still holds what that change wrote.
        if (e.result == UndoResult::Done) {
            record.before = e.last.after;
            record.after = e.last.before;
        }
    }
    if (const UndoResult placed = alsoResult(placeAlso(also)); placed != UndoResult::Done) {
        return placed;
    }
    recordAlso(also, record);
    // The commit keeps the current text as a version and leaves it in the .bak, so a second undo redoes.
    const CommitStatus status = commitRecorded(target, e.bakText, e.targetText, e.targetRead, record);
    const bool cleared = finishAlso(also, status == CommitStatus::Done);
    if (status != CommitStatus::Done) {
        return refusal(status, true);
    }
    if (done != nullptr) {
        done->fileName = lastComponent(given);
        done->time = e.recorded ? e.last.time : std::string();
        done->fileLeft = !cleared;
    }
    return UndoResult::Done;
}

// 2026-12-25T14:03:07+08:00 as a trader reads it: 2026-12-25 14:03:07.
std::string shownTime(std::string_view time) {
    if (time.size() < 19 || time[10] != 'T') {
        return std::string(time);
    }
    std::string shown(time.substr(0, 19));
    shown[10] = ' ';
    return shown;
}

}  // namespace

std::string undoSwapPath(const std::string& target) {
    return target + ".undo";
}

bool settleUndo(const std::string& target) {
    try {
        const std::string path = resolvedPath(target);
        settleLeftovers(path);
        return settle(path, path + ".bak", undoSwapPath(path)) != Settled::Stuck;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

UndoCheck checkUndo(const std::string& target) {
    UndoCheck check;
    try {
        check.fileName = lastComponent(target);
        const std::string path = resolvedPath(target);
        if (path.empty() || !pathExists(path)) {
            check.result = UndoResult::TargetMissing;
            return check;
        }
        const Examined e = examine(path);
        check.result = e.result;
        if (e.recorded) {
            check.time = e.last.time;
        }
    } catch (const std::bad_alloc&) {
        check.result = UndoResult::OutOfMemory;
    }
    return check;
}

UndoResult undoTransfer(const std::string& target, bool force, UndoDone* done) {
    try {
        return run(target, force, done);
    } catch (const std::bad_alloc&) {
        return UndoResult::OutOfMemory;
    } catch (...) {
        // The one write is a commit, which leaves both files as they were on anything but success.
        return UndoResult::NotSaved;
    }
}

std::string undoDoneMessage(const UndoDone& done) {
    if (done.fileLeft) {
        return std::string(messages::kBlockFileLeft);
    }
    if (done.time.empty()) {
        return "已将 " + done.fileName + " 恢复到备份（.bak）中的内容，再次撤销可恢复";
    }
    return "已将 " + done.fileName + " 恢复到 " + shownTime(done.time) + " 执行前的内容，再次撤销可恢复";
}

bool puttableText(const std::string& path, std::string_view text) {
    if (isBlockFileName(path)) {
        return readBlockFile(text).ok;
    }
    if (isBlockCatalogue(path)) {
        return readBlockCatalogue(text).has_value();
    }
    return wellFormed(text);
}

std::string_view undoMessage(UndoResult result) {
    switch (result) {
        case UndoResult::Done:
            return {};
        case UndoResult::TargetMissing:
            return "目标文件不存在";
        case UndoResult::TargetUnreadable:
            return "目标文件无法读取";
        case UndoResult::TargetInUse:
            return "目标文件正被其他程序使用，请关闭该程序后再撤销";
        case UndoResult::TargetReadOnly:
            return "目标文件是只读的，请取消只读后再撤销";
        case UndoResult::TargetChanged:
            return "目标文件在撤销中被其他程序改动，未撤销，请重新撤销";
        case UndoResult::NoBackup:
            return "目标文件没有备份（.bak），无法撤销";
        case UndoResult::BackupNotAFile:
            return "目标文件的备份（.bak）不是普通文件，无法撤销";
        case UndoResult::BackupUnreadable:
            return "目标文件的备份（.bak）无法读取，未撤销";
        case UndoResult::BackupReadOnly:
            return "目标文件的备份（.bak）是只读的，请取消只读后再撤销";
        case UndoResult::BackupInUse:
            return "目标文件的备份（.bak）正被其他程序使用，请关闭该程序后再撤销";
        case UndoResult::BackupChanged:
            return "目标文件的备份（.bak）在撤销中被其他程序改动，未撤销，请重新撤销";
        case UndoResult::TransferRunning:
            return "另一个转移正在改写该文件夹中的文件，请稍后再撤销";
        case UndoResult::LeftoverSwap:
            return "目标文件旁有上次未完成的撤销留下的 .undo 文件，请检查后移走再撤销";
        case UndoResult::NotSaved:
            return "撤销失败，目标文件和备份均未改动";
        case UndoResult::NotFinished:
            return "撤销未完成，目标文件原内容保存在 .undo 文件中，再次撤销即可完成";
        case UndoResult::OutOfMemory:
            return "内存不足，撤销未完成，文件未改动";
        case UndoResult::LockNotAFile:
            return "文件夹中的锁文件 .tessivar.lock 不是普通文件，请删除它后再撤销";
        case UndoResult::NotRecorded:
            return "目标文件的备份（.bak）不是本工具的执行留下的，未撤销；确需撤销请用 --force";
        case UndoResult::ChangedSince:
            return "目标文件在上次执行后已被其他程序改动，撤销会丢失这些改动";
        case UndoResult::BackupNotOurs:
            return "目标文件的备份（.bak）属于其他用户，无法替换，请让该用户或管理员移走后再撤销";
        case UndoResult::BackupDamaged:
            return "目标文件的备份（.bak）是空的或不是完整的状态池文件，不能用来撤销，目标文件未改动";
        case UndoResult::BlockFileStands:
            return std::string_view(messages::kBlockFileStands);
        case UndoResult::BlockFileBlocked:
            return std::string_view(messages::kBlockFileBlocked);
        case UndoResult::BlockVersionGone:
            return std::string_view(messages::kBlockVersionGone);
    }
    return "撤销失败，目标文件和备份均未改动";
}

}  // namespace tessivar
