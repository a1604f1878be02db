/*
 * Maps each transfer result to its fixed text; the views refer to constants, so a caller may keep
 * them without copying.
 */
#include "ui/transfer_messages.h"

#include "ui/texts.h"

namespace tessivar::ui {

std::string_view transferMessage(TransferResult result) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a result added without a message.
    switch (result) {
        case TransferResult::Done:
            return texts::kTransferDone;
        case TransferResult::TargetFileMissing:
            return texts::kTargetFileMissing;
        case TransferResult::SourceFileMissing:
            return texts::kSourceFileMissing;
        case TransferResult::TargetFileUnreadable:
            return texts::kTargetFileUnreadable;
        case TransferResult::SourceFileUnreadable:
            return texts::kSourceFileUnreadable;
        case TransferResult::TargetPoolChanged:
            return texts::kTargetPoolChanged;
        case TransferResult::SourcePoolChanged:
            return texts::kSourcePoolChanged;
        case TransferResult::TargetNotSaved:
            return texts::kTargetNotSaved;
    }
    return texts::kTargetNotSaved;  // a value the engine never gives: say the target was not written
}

}  // namespace tessivar::ui
