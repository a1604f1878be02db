#include "ui/failure_mark.h"

#include "ui/texts.h"

namespace tessivar::ui {

namespace {

// The start of an undo's, a restore's or an export's done message, which names the file.
constexpr std::string_view kPutBackPrefix = "已将 ";
// What joins a failure found afterwards to a done message (a file read again that no longer reads).
constexpr std::string_view kAddedFailure = "；";

}  // namespace

bool isFailureMessage(std::string_view message) {
    // A transfer's progress, with or without the note that the window closes after it.
    if (message.starts_with(texts::kProgressPrefix)) {
        return false;
    }
    for (std::string_view fine :
         {std::string_view(), texts::k标签2, texts::kSourceFileOk, texts::kTargetFileOk, texts::kCodeListOk,
          texts::kReloaded, texts::kTransferDone, texts::kSyncRule, texts::kUndoCancelled, texts::kRestoreCancelled}) {
        if (message == fine) {
            return false;
        }
    }
    const bool done = message.starts_with(kPutBackPrefix);
    return !done || message.find(kAddedFailure) != std::string_view::npos;
}

}  // namespace tessivar::ui
