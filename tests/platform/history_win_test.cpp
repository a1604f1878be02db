// The history on Windows: its folder hidden, and a version that stays as it was made though another
// program holds the old file open for writing.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/history.h"
#include "support/recorded_change.h"
#include "support/temp_dir.h"

namespace tessivar {
namespace {

using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

CommitStatus change(const std::string& path, std::string_view newText) {
    ChangeRecord record;
    record.action = "transfer";
    return testing::commitAsRead(path, newText, record);
}

TEST(WinHistory, TheFolderIsHidden) {
    TempDir dir;
    const std::string path = dir.file("t.xml");
    writeBytes(path, "<r>0</r>");
    ASSERT_EQ(change(path, "<r>1</r>"), CommitStatus::Done);
    const DWORD attributes = GetFileAttributesW((dir.path() / ".tessivar-history").wstring().c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0U) << "a trader's folder shows only the trader's files";
}

TEST(WinHistory, AVersionOfAFileHeldOpenForWritingIsNotChangedByTheHolder) {
    TempDir dir;
    const std::string path = dir.file("t.xml");
    writeBytes(path, "<r>0</r>");
    // A program that keeps its file open for writing and lets others rename it, as some do.
    const HANDLE holder =
        CreateFileW(testing::fromPathText(path).wstring().c_str(), GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const CommitStatus status = change(path, "<r>1</r>");
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(holder, "<r>X</r>", 8, &written, nullptr));
    CloseHandle(holder);
    const auto versions = fileHistory(path);
    if (status == CommitStatus::Done) {
        ASSERT_EQ(versions.size(), 1U);
        EXPECT_EQ(readBytes(versions[0].path), "<r>0</r>") << "a link would have taken the holder's write";
    } else {
        EXPECT_TRUE(versions.empty()) << "a refused change keeps no version";
        ChangeRecord none;
        EXPECT_FALSE(lastChange(path, none));
    }
}

}  // namespace
}  // namespace tessivar

#endif
