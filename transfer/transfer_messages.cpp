/*
 * Turns the outcome of a transfer into the sentence the user reads. The overload with a position
 * handles the two malformed results itself when a position is known, through malformedFileMessage,
 * and hands the rest to the plain overload, which picks a fixed text.
 */
#include "transfer/transfer_messages.h"

#include <string>

namespace tessivar {

// The views returned point at constants with static storage, so a caller may keep them. The switch
// has no default, which lets a compiler warn when a new TransferResult has no case here.
std::string_view transferMessage(TransferResult result) {
    using namespace messages;
    switch (result) {
        case TransferResult::Done:
            return kTransferDone;
        case TransferResult::TargetFileMissing:
            return kTargetFileMissing;
        case TransferResult::SourceFileMissing:
            return kSourceFileMissing;
        case TransferResult::TargetFileUnreadable:
            return kTargetFileUnreadable;
        case TransferResult::SourceFileUnreadable:
            return kSourceFileUnreadable;
        case TransferResult::DeviceName:
            return kDeviceName;
        case TransferResult::TargetPoolChanged:
            return kTargetPoolChanged;
        case TransferResult::SourcePoolChanged:
            return kSourcePoolChanged;
        case TransferResult::TargetNotSaved:
            return kTargetNotSaved;
        case TransferResult::TargetReadOnly:
            return kTargetReadOnly;
        case TransferResult::TargetInUse:
            return kTargetInUse;
        case TransferResult::BackupInUse:
            return kBackupInUse;
        case TransferResult::SourceInUse:
            return kSourceInUse;
        case TransferResult::TargetChangedMeanwhile:
            return kTargetChangedMeanwhile;
        case TransferResult::TransferRunning:
            return kTransferRunning;
        case TransferResult::TargetNotReadBack:
            return kTargetNotReadBack;
        case TransferResult::TargetTooLarge:
            return kTargetTooLarge;
        case TransferResult::TargetNameTooLong:
            return kTargetNameTooLong;
        case TransferResult::BackupNotAFile:
            return kBackupNotAFile;
        case TransferResult::BackupReadOnly:
            return kBackupReadOnly;
        case TransferResult::BackupNotOurs:
            return kBackupNotOurs;
        case TransferResult::SourceIsBackup:
            return kSourceIsBackup;
        case TransferResult::OutOfMemory:
            return kOutOfMemory;
        case TransferResult::LockNotAFile:
            return kLockNotAFile;
        // Without a position a malformed file gets the same words as an unreadable one; the
        // overload below says more.
        case TransferResult::TargetFileMalformed:
            return kTargetFileUnreadable;
        case TransferResult::SourceFileMalformed:
            return kSourceFileUnreadable;
    }
    return kTargetNotSaved;  // a value the engine never gives: say the target was not written
}

std::string transferMessage(TransferResult result, TextPosition at) {
    if (at.line != 0 && result == TransferResult::TargetFileMalformed) {
        return malformedFileMessage("目标", at);
    }
    if (at.line != 0 && result == TransferResult::SourceFileMalformed) {
        return malformedFileMessage("来源", at);
    }
    return std::string(transferMessage(result));
}

std::string malformedFileMessage(std::string_view side, TextPosition at) {
    return std::string(side) + "文件第 " + std::to_string(at.line) + " 行第 " + std::to_string(at.column) +
           " 列格式错误，无法读取";
}

}  // namespace tessivar
