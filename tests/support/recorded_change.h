#pragma once
// A change as a command makes it: the file read as it stands, then the new text committed with its record.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/file_io.h"
#include "platform/history.h"

namespace tessivar::testing {

// A file that cannot be read first fails the test and is not committed to (CommitStatus::Failed).
inline CommitStatus commitAsRead(const std::string& path, std::string_view newText, ChangeRecord record) {
    std::string old;
    FileSnapshot loaded;
    if (readRegularFile(path, old, &loaded) != ReadStatus::Ok) {
        ADD_FAILURE() << path << " could not be read before its change";
        return CommitStatus::Failed;
    }
    return commitRecorded(path, newText, old, loaded, std::move(record));
}

}  // namespace tessivar::testing
