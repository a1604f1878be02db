#pragma once

#include "platform/file_io.h"

namespace tessivar::detail {

// A result each command must name: a table that leaves one out does not compile, rather than quietly
// mapping that status to the enum's first value (which is Done).
template <typename Result>
struct Named {
    Named(Result r) : value(r) {}  // implicit, so that a table reads as plain values
    Result value;
};

template <typename Result>
struct LockResults {
    Named<Result> held, busy, notAFile, failed;
};

// How a command answers each way its folder lock can end; a status it does not know is a failure.
template <typename Result>
Result lockResult(FolderLock::Status status, const LockResults<Result>& results) {
    switch (status) {
        case FolderLock::Status::Held:
            return results.held.value;
        case FolderLock::Status::Busy:
            return results.busy.value;
        case FolderLock::Status::NotAFile:
            return results.notAFile.value;
        case FolderLock::Status::Failed:
            break;
    }
    return results.failed.value;
}

template <typename Result>
struct CommitResults {
    Named<Result> done, readOnly, inUse, changed, nameTooLong, backupNotAFile, backupReadOnly, backupNotOurs,
        backupInUse, failed;
};

// How a command answers each way a commit can end; a status it does not know is a failure.
template <typename Result>
Result commitResult(CommitStatus status, const CommitResults<Result>& results) {
    switch (status) {
        case CommitStatus::Done:
            return results.done.value;
        case CommitStatus::ReadOnly:
            return results.readOnly.value;
        case CommitStatus::InUse:
            return results.inUse.value;
        case CommitStatus::Changed:
            return results.changed.value;
        case CommitStatus::NameTooLong:
            return results.nameTooLong.value;
        case CommitStatus::BackupNotAFile:
            return results.backupNotAFile.value;
        case CommitStatus::BackupReadOnly:
            return results.backupReadOnly.value;
        case CommitStatus::BackupNotOurs:
            return results.backupNotOurs.value;
        case CommitStatus::BackupInUse:
            return results.backupInUse.value;
        case CommitStatus::Failed:
            break;
    }
    return results.failed.value;
}

}  // namespace tessivar::detail
