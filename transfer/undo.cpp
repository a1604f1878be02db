#include "transfer/undo.h"

#include <new>
#include <string>

#include "platform/file_io.h"

namespace tessivar {
namespace {

enum class Found { Ok, Missing, NotAFile, Unreadable, InUse };

Found readText(const std::string& path, std::string& bytes) {
    switch (readRegularFile(path, bytes)) {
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
    if (readText(target, targetText) != Found::Ok)
        return Settled::Stuck;
    const Found bakFound = readText(bak, bakText);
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
        return replaceFileContent(bak, swapText) && removeFile(swap) ? Settled::Finished : Settled::Stuck;
    // All three differ: a file was changed since, so which text belongs where is the user's call.
    return Settled::Stuck;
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
    switch (readText(target, targetText)) {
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
    switch (readText(bak, bakText)) {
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

    if (!replaceFileContent(swap, targetText)) {
        removeFile(swap);  // the safe save leaves no part of it, but an older one may stand there
        return UndoResult::NotSaved;
    }
    if (!replaceFileContent(target, bakText))
        return removeFile(swap) ? UndoResult::NotSaved : UndoResult::NotFinished;
    if (!replaceFileContent(bak, targetText)) {
        // Back to where it started: the target takes its own text again.
        if (replaceFileContent(target, targetText) && removeFile(swap))
            return UndoResult::NotSaved;
        return UndoResult::NotFinished;
    }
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
        case UndoResult::NoBackup:
            return "目标文件没有备份（.bak），无法撤销";
        case UndoResult::BackupNotAFile:
            return "目标文件的备份（.bak）不是普通文件，无法撤销";
        case UndoResult::BackupUnreadable:
            return "目标文件的备份（.bak）无法读取，未撤销";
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
    }
    return "撤销失败，目标文件和备份均未改动";
}

}  // namespace tessivar
