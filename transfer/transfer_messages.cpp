#include "transfer/transfer_messages.h"

namespace tessivar {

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
    }
    return kTargetNotSaved;  // a value the engine never gives: say the target was not written
}

}  // namespace tessivar
