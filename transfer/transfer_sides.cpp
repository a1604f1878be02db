#include "transfer/transfer_sides.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "transfer/command_results.h"
#include "transfer/undo.h"
#include "xml/xml_tree.h"

namespace tessivar::detail {
namespace {

// Missing or unreadable, for a path that names no file: too long a path is not a missing file.
bool reportedMissing(const std::string& path) {
    std::string none;
    const ReadStatus status = readRegularFile(path, none);
    return status != ReadStatus::Unreadable && status != ReadStatus::NotRegular;
}

// A text the reader refused is told with the place of its fault; one it would not take at all (too
// large) keeps the plain words.
TransferResult loadFailure(const XmlTree& tree, bool source, TextPosition& at) {
    const ParseResult& parsed = tree.lastParse();
    if (!parsed.placed()) {
        return source ? TransferResult::SourceFileUnreadable : TransferResult::TargetFileUnreadable;
    }
    at = parsed.at;
    return source ? TransferResult::SourceFileMalformed : TransferResult::TargetFileMalformed;
}

// A file the caller read serves while the path still names the file it was read from; a change of its
// content since is the save's to find, right before the replace.
bool takeRead(const std::string& path, ReadFile& file, bool needBytes, XmlTree& tree, FileSnapshot* snapshot) {
    if (!file.tree.loaded() || (needBytes && file.tree.loadedBytes().empty())) {
        return false;
    }
    FileIdentity identity;
    if (!fileIdentity(path, identity) || !(identity == file.snapshot.identity)) {
        return false;
    }
    tree = std::move(file.tree);
    if (snapshot != nullptr) {
        *snapshot = file.snapshot;
    }
    return true;
}

// A list's entries as a pool of their own, so that every mode runs on them as on a pool of a file.
bool listAsPool(const std::vector<EntryRecord>& entries, XmlTree& tree) {
    if (!tree.load(XmlBytes("<list/>"))) {
        return false;
    }
    Document& doc = tree.document();
    for (const EntryRecord& record : entries) {
        const NodeId e = doc.appendChild(doc.root(), kStockEntryName, {}, false);
        if (e == kNoNode) {
            return false;
        }
        for (const EntryAttribute& attribute : record) {
            if (attribute.name.empty() || !doc.addAttribute(e, attribute.name, attribute.value, TextForm::Plain)) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

TransferResult checkFiles(const PoolRow& target, const TransferSource& source, std::string& targetPath) {
    // Known by the file each names, not by its spelling: links followed, relative paths made absolute.
    targetPath = resolvedPath(target.filePath);
    if (namesDevice(targetPath)) {
        return TransferResult::DeviceName;
    }
    if (targetPath.empty() || !pathExists(targetPath)) {
        return reportedMissing(targetPath) ? TransferResult::TargetFileMissing : TransferResult::TargetFileUnreadable;
    }
    if (!source.isList) {
        const std::string sourcePath = resolvedPath(source.row.filePath);
        if (namesDevice(sourcePath)) {
            return TransferResult::DeviceName;
        }
        if (sourcePath.empty() || !pathExists(sourcePath)) {
            return reportedMissing(sourcePath) ? TransferResult::SourceFileMissing
                                               : TransferResult::SourceFileUnreadable;
        }
    }
    return TransferResult::Done;
}

TransferResult readTarget(const std::string& targetPath, ReadFile& read, XmlTree& tree, FileSnapshot& loaded,
                          TextPosition& faultAt) {
    if (takeRead(targetPath, read, true, tree, &loaded)) {
        return TransferResult::Done;
    }
    std::string bytes;
    const ReadStatus status = readRegularFile(targetPath, bytes, &loaded);
    if (status != ReadStatus::Ok) {
        return targetReadFailure(status, targetPath);
    }
    if (!tree.loadKeepingBytes(std::move(bytes))) {
        return loadFailure(tree, false, faultAt);
    }
    return TransferResult::Done;
}

TransferResult readSource(const TransferSource& source, const std::string& targetPath, const XmlTree& targetTree,
                          ReadFile& read, XmlTree& tree, TextPosition& faultAt) {
    if (source.isList) {
        return listAsPool(source.entries, tree) ? TransferResult::Done : TransferResult::SourceFileUnreadable;
    }
    const std::string sourcePath = resolvedPath(source.row.filePath);
    // Restoring from the undo copy would replace that very copy by the target's current text.
    if (sameFile(sourcePath, targetPath + ".bak")) {
        return TransferResult::SourceIsBackup;
    }
    if (takeRead(sourcePath, read, false, tree, nullptr)) {
        return TransferResult::Done;  // parsed by the caller
    }
    if (sameFile(sourcePath, targetPath)) {
        return tree.load(XmlBytes(targetTree.loadedBytes())) ? TransferResult::Done
                                                             : TransferResult::SourceFileUnreadable;
    }
    std::string bytes;
    const ReadStatus status = readRegularFile(sourcePath, bytes);
    if (status != ReadStatus::Ok) {
        return sourceReadFailure(status, sourcePath);
    }
    if (!tree.loadText(std::move(bytes))) {
        return loadFailure(tree, true, faultAt);
    }
    return TransferResult::Done;
}

TransferResult targetReadFailure(ReadStatus status, const std::string& path) {
    switch (status) {
        case ReadStatus::Missing:
            return TransferResult::TargetFileMissing;
        case ReadStatus::InUse:
            return TransferResult::TargetInUse;
        case ReadStatus::NotRegular:
            return namesDevice(path) ? TransferResult::DeviceName : TransferResult::TargetFileUnreadable;
        default:
            return TransferResult::TargetFileUnreadable;
    }
}

TransferResult sourceReadFailure(ReadStatus status, const std::string& path) {
    switch (status) {
        case ReadStatus::Missing:
            return TransferResult::SourceFileMissing;
        case ReadStatus::InUse:
            return TransferResult::SourceInUse;
        case ReadStatus::NotRegular:
            return namesDevice(path) ? TransferResult::DeviceName : TransferResult::SourceFileUnreadable;
        default:
            return TransferResult::SourceFileUnreadable;
    }
}

TransferResult lockResult(FolderLock::Status status) {
    return detail::lockResult<TransferResult>(status, {.held = TransferResult::Done,
                                                       .busy = TransferResult::TransferRunning,
                                                       .notAFile = TransferResult::LockNotAFile,
                                                       .failed = TransferResult::TargetNotSaved});
}

TransferResult commitResult(CommitStatus status) {
    return detail::commitResult<TransferResult>(status, {.done = TransferResult::Done,
                                                         .readOnly = TransferResult::TargetReadOnly,
                                                         .inUse = TransferResult::TargetInUse,
                                                         .changed = TransferResult::TargetChangedMeanwhile,
                                                         .nameTooLong = TransferResult::TargetNameTooLong,
                                                         .backupNotAFile = TransferResult::BackupNotAFile,
                                                         .backupReadOnly = TransferResult::BackupReadOnly,
                                                         .backupNotOurs = TransferResult::BackupNotOurs,
                                                         .backupInUse = TransferResult::BackupInUse,
                                                         .failed = TransferResult::TargetNotSaved});
}

TransferResult openTarget(const std::string& file, bool dryRun, OpenedTarget& target) {
    target.path = resolvedPath(file);
    if (namesDevice(target.path)) {
        return TransferResult::DeviceName;
    }
    // Asked before the lock: in a folder that is gone no lock can be made, and that is no failed save.
    if (target.path.empty() || !pathExists(target.path)) {
        return TransferResult::TargetFileMissing;
    }
    // Held from the read to the replace, so that a second command cannot read the same old text and have
    // its change silently overwritten.
    const TransferResult locked = lockResult(dryRun ? probeFolderLock(target.path) : target.lock.acquire(target.path));
    if (locked != TransferResult::Done) {
        return locked;
    }
    if (!dryRun) {
        settleUndo(target.path);
    }
    const ReadStatus read = readRegularFile(target.path, target.bytes, &target.loaded);
    return read == ReadStatus::Ok ? TransferResult::Done : targetReadFailure(read, target.path);
}

TransferResult saveRefusal(const std::string& path, std::string_view read, std::string_view text,
                           const FileSnapshot& loaded) {
    if (text == read) {
        return TransferResult::Done;
    }
    if (const CommitStatus status = checkCommit(path); status != CommitStatus::Done) {
        return commitResult(status);
    }
    // A file held open against replacing (on Windows) is refused by the save as well.
    const CommitStatus replaceable = checkReplaceable(path, read, loaded);
    return replaceable == CommitStatus::Changed ? TransferResult::Done : commitResult(replaceable);
}

}  // namespace tessivar::detail
