#include "transfer/undo.h"

#include <new>
#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace tessivar {
namespace {

enum class Found { Ok, Missing, NotAFile, Unreadable, InUse };

Found readText(const std::string& path, std::string& bytes, FileSnapshot* snapshot = nullptr) {
    switch (readRegularFile(path, bytes, snapshot)) {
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

// The undo's steps: (1) the target's text to the swap file, (2) the .bak's text into the target,
// (3) the swap file's text into the .bak, (4) the swap file removed. A swap file therefore always
// holds the target's text from before the undo, and what was found tells how far the undo came.
enum class Settled { Clean, RolledBack, Finished, Stuck };

Settled settle(const std::string& target, const std::string& bak, const std::string& swap) {
    std::string swapText;
    switch (readText(swap, swapText)) {
        case Found::Ok:
            break;
        case Found::Missing:
            return Settled::Clean;
        default:
            return Settled::Stuck;
    }
    std::string targetText;
    std::string bakText;
    FileSnapshot bakRead;
    if (readText(target, targetText) != Found::Ok)
        return Settled::Stuck;
    const Found bakFound = readText(bak, bakText, &bakRead);
    if (bakFound != Found::Ok && bakFound != Found::Missing)
        return Settled::Stuck;
    // Stopped before step 2: the target is still whole, so the undo is rolled back.
    if (swapText == targetText)
        return removeFile(swap) ? Settled::RolledBack : Settled::Stuck;
    // Stopped after step 3: finished but for the removal.
    if (bakFound == Found::Ok && swapText == bakText)
        return removeFile(swap) ? Settled::Finished : Settled::Stuck;
    // Stopped after step 2: the target holds the .bak's text; the swap file's text goes into the .bak.
    if (bakFound == Found::Ok && targetText == bakText)
        return replaceIfUnchanged(bak, swapText, bakText, bakRead) == CommitStatus::Done && removeFile(swap)
                   ? Settled::Finished
                   : Settled::Stuck;
    // All three differ: a file was changed since, so which text belongs where is the user's call.
    return Settled::Stuck;
}

// Why a file of the swap may not be replaced; the target's reasons or the .bak's.
UndoResult refusal(CommitStatus status, bool target) {
    switch (status) {
        case CommitStatus::ReadOnly:
            return target ? UndoResult::TargetReadOnly : UndoResult::BackupReadOnly;
        case CommitStatus::InUse:
            return target ? UndoResult::TargetInUse : UndoResult::BackupInUse;
        case CommitStatus::Changed:
            return target ? UndoResult::TargetChanged : UndoResult::BackupChanged;
        default:
            return UndoResult::NotSaved;
    }
}

// After the .bak could not take the target's text: the target, which holds the .bak's text, takes its
// own again, unless another program wrote it meanwhile. True when the swap is fully undone.
bool rollBack(const std::string& target, const std::string& swap, std::string_view targetText,
              std::string_view bakText) {
    std::string now;
    FileSnapshot read;
    return readText(target, now, &read) == Found::Ok && now == bakText &&
           replaceIfUnchanged(target, targetText, bakText, read) == CommitStatus::Done && removeFile(swap);
}

UndoResult run(const std::string& targetPath) {
    const std::string target = resolvedPath(targetPath);
    const std::string bak = target + ".bak";
    const std::string swap = undoSwapPath(target);
    if (target.empty() || !pathExists(target))
        return UndoResult::TargetMissing;

    FolderLock lock;
    switch (lock.acquire(target)) {
        case FolderLock::Status::Held:
            break;
        case FolderLock::Status::Busy:
            return UndoResult::TransferRunning;
        case FolderLock::Status::NotAFile:
            return UndoResult::LockNotAFile;
        case FolderLock::Status::Failed:
            return UndoResult::NotSaved;
    }
    switch (settle(target, bak, swap)) {
        case Settled::Clean:
        case Settled::RolledBack:
            break;
        case Settled::Finished:
            return UndoResult::Done;  // the undo that was cut short is the one asked for again
        case Settled::Stuck:
            return UndoResult::LeftoverSwap;
    }

    std::string targetText;
    FileSnapshot targetRead;
    switch (readText(target, targetText, &targetRead)) {
        case Found::Ok:
            break;
        case Found::Missing:
            return UndoResult::TargetMissing;
        case Found::InUse:
            return UndoResult::TargetInUse;
        default:
            return UndoResult::TargetUnreadable;
    }
    std::string bakText;
    FileSnapshot bakRead;
    switch (readText(bak, bakText, &bakRead)) {
        case Found::Ok:
            break;
        case Found::Missing:
            return UndoResult::NoBackup;
        case Found::NotAFile:
            return UndoResult::BackupNotAFile;
        default:
            return UndoResult::BackupUnreadable;
    }
    if (targetText == bakText)
        return UndoResult::Done;

    // Refused before anything is written, so that a refusal leaves no swap file behind.
    if (const CommitStatus status = checkReplaceable(target, targetText, targetRead); status != CommitStatus::Done)
        return refusal(status, true);
    if (const CommitStatus status = checkReplaceable(bak, bakText, bakRead); status != CommitStatus::Done)
        return refusal(status, false);

    if (!replaceFileContent(swap, targetText)) {
        removeFile(swap);  // the safe save leaves no part of it, but an older one may stand there
        return UndoResult::NotSaved;
    }
    if (const CommitStatus status = replaceIfUnchanged(target, bakText, targetText, targetRead);
        status != CommitStatus::Done) {
        // The target is as it was, or holds what another program wrote since, which supersedes the swap
        // file's copy; only where no readable file is left does that copy stay, for the user.
        if (status == CommitStatus::Changed) {
            std::string scratch;
            if (readText(target, scratch) == Found::Ok)
                removeFile(swap);
            return UndoResult::TargetChanged;
        }
        return removeFile(swap) ? refusal(status, true) : UndoResult::NotFinished;
    }
    if (const CommitStatus status = replaceIfUnchanged(bak, targetText, bakText, bakRead); status != CommitStatus::Done)
        return rollBack(target, swap, targetText, bakText) ? refusal(status, false) : UndoResult::NotFinished;
    return removeFile(swap) ? UndoResult::Done : UndoResult::NotFinished;
}

}  // namespace

std::string undoSwapPath(const std::string& target) {
    return target + ".undo";
}

bool settleUndo(const std::string& target) {
    try {
        const std::string path = resolvedPath(target);
        return settle(path, path + ".bak", undoSwapPath(path)) != Settled::Stuck;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

UndoResult undoTransfer(const std::string& target) {
    try {
        return run(target);
    } catch (const std::bad_alloc&) {
        return UndoResult::OutOfMemory;
    } catch (...) {
        // Every step is a safe save: whatever threw left the texts where the swap file tells.
        return UndoResult::NotFinished;
    }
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
    }
    return "撤销失败，目标文件和备份均未改动";
}

}  // namespace tessivar
