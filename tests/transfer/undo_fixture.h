#pragma once
// A file after a recorded transfer, and what a refusal must leave unchanged: shared by the undo tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/history.h"
#include "support/recorded_change.h"
#include "support/temp_dir.h"

namespace tessivar::testing::undo_fixture {

inline constexpr std::string_view kOld = "<root>old\r\n</root>";
inline constexpr std::string_view kNew = "<root>new</root>\r\n";
inline constexpr std::string_view kOther = "<root>saved by a stock program</root>";

inline bool exists(const std::string& path) {
    return std::filesystem::exists(fromPathText(path));
}

// The change a transfer makes: the version of the old text, the commit with its .bak, the record.
inline void recordChange(const std::string& target, std::string_view newText) {
    ChangeRecord record;
    record.action = "transfer";
    record.mode = "append";
    record.poolId = "2";
    record.poolText = "短线";
    record.before = 1;
    record.after = 3;
    ASSERT_EQ(commitAsRead(target, newText, record), CommitStatus::Done);
}

// kOld in the target, then a recorded transfer to kNew: target kNew, .bak kOld.
inline std::string transferred(const TempDir& dir, std::string_view name = "t.xml") {
    const std::string target = dir.write(name, kOld);
    recordChange(target, kNew);
    return target;
}

// Every file under the folder (the history too) with its bytes, the lock left out: equal before and after
// a refusal means nothing was written.
inline std::map<std::string, std::string> everything(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (entry.is_symlink() || !entry.is_regular_file() || entry.path().filename() == ".tessivar.lock") {
            continue;
        }
        files[pathText(entry.path())] = readBytes(pathText(entry.path()));
    }
    return files;
}

// The texts the history holds for the file: every version still there.
inline std::set<std::string> versionTexts(const std::string& target) {
    std::set<std::string> texts;
    for (const HistoryVersion& v : fileHistory(target)) {
        texts.insert(readBytes(v.path));
    }
    return texts;
}

}  // namespace tessivar::testing::undo_fixture
