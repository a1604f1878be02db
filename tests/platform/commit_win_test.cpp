// The Windows commit against holders, links and attributes: a refused or broken commit changes nothing,
// the undo copy comes back as it was.
#ifdef _WIN32

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "support/win_files.h"

namespace tessivar {
namespace {

using namespace win_fixture;

// A refused or failed commit leaves the target and the previous undo copy byte for byte and no file of
// its own behind.
TEST_F(WinFileTest, ARefusedCommitChangesNothing) {
    struct Case {
        const char* label;
        // Runs after the load; returns what undoes it (closing a handle, clearing an attribute).
        std::function<std::function<void()>(const std::wstring& file)> arrange;
        CommitStatus expected;
    };
    const auto holdOpen = [](DWORD share, const wchar_t* suffix = L"") {
        return [share, suffix](const std::wstring& file) -> std::function<void()> {
            const HANDLE h =
                CreateFileW((file + suffix).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
            EXPECT_NE(h, INVALID_HANDLE_VALUE);
            return [h] { CloseHandle(h); };
        };
    };
    constexpr DWORD kRD = FILE_SHARE_READ | FILE_SHARE_DELETE;
    constexpr DWORD kRWD = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const std::vector<Case> cases = {
        {"read-only attribute",
         [](const std::wstring& file) -> std::function<void()> {
             SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
             return [file] { SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL); };
         },
         CommitStatus::ReadOnly},
        {"held open, sharing readers and writers", holdOpen(FILE_SHARE_READ | FILE_SHARE_WRITE), CommitStatus::InUse},
        {"held open, no sharing", holdOpen(0), CommitStatus::InUse},
        // Such a holder lets the file be renamed but not replaced, and may write it in place: the undo
        // copy must not become a second name of it.
        {"held open, sharing readers and deletion", holdOpen(kRD), CommitStatus::InUse},
        {"held open, sharing everything", holdOpen(kRWD), CommitStatus::InUse},
        {"undo copy held open, no sharing", holdOpen(0, L".bak"), CommitStatus::BackupInUse},
        {"undo copy held open, sharing readers and deletion", holdOpen(kRD, L".bak"), CommitStatus::BackupInUse},
        {"undo copy held open, sharing everything", holdOpen(kRWD, L".bak"), CommitStatus::BackupInUse},
        {"rewritten after the load, same size",
         [](const std::wstring& file) -> std::function<void()> {
             std::string other(kOld);
             other[7] = 'X';
             put(file, other);
             return [] {};
         },
         CommitStatus::Changed},
        {"replaced by another file after the load",
         [](const std::wstring& file) -> std::function<void()> {
             put(file + L".other", kOld);
             MoveFileExW((file + L".other").c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
             return [] {};
         },
         CommitStatus::Changed},
        {"removed after the load",
         [](const std::wstring& file) -> std::function<void()> {
             DeleteFileW(file.c_str());
             return [] {};
         },
         CommitStatus::Changed},
        {"undo copy is a folder",
         [](const std::wstring& file) -> std::function<void()> {
             DeleteFileW((file + L".bak").c_str());
             CreateDirectoryW((file + L".bak").c_str(), nullptr);
             return [] {};
         },
         CommitStatus::BackupNotAFile},
        // The undo refuses it too: replacing it would defeat the user's protection.
        {"undo copy is read-only",
         [](const std::wstring& file) -> std::function<void()> {
             const std::wstring bak = file + L".bak";
             SetFileAttributesW(bak.c_str(), FILE_ATTRIBUTE_READONLY);
             return [bak] { SetFileAttributesW(bak.c_str(), FILE_ATTRIBUTE_NORMAL); };
         },
         CommitStatus::BackupReadOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::wstring file = dir.path().wstring() + L"\\t.xml";
        put(file, kOld);
        put(file + L".bak", kPreviousBak);
        std::string bytes;
        FileSnapshot loaded;
        ASSERT_EQ(readRegularFile(utf8(file), bytes, &loaded), ReadStatus::Ok);
        const std::function<void()> undo = c.arrange(file);
        const std::string targetBefore = contentOf(file);
        const std::string bakBefore = contentOf(file + L".bak");
        const std::set<std::wstring> namesBefore = namesIn(dir.path().wstring());

        EXPECT_EQ(commitWithBackup(utf8(file), kNew, bytes, loaded), c.expected);
        EXPECT_EQ(contentOf(file), targetBefore);
        EXPECT_EQ(contentOf(file + L".bak"), bakBefore);
        EXPECT_EQ(namesIn(dir.path().wstring()), namesBefore);
        // The replacement without an undo copy refuses the target for the same reasons.
        if (c.expected != CommitStatus::BackupNotAFile && c.expected != CommitStatus::BackupReadOnly &&
            c.expected != CommitStatus::BackupInUse) {
            EXPECT_EQ(checkReplaceable(utf8(file), bytes, loaded), c.expected);
            EXPECT_EQ(replaceIfUnchanged(utf8(file), kNew, bytes, loaded), c.expected);
            EXPECT_EQ(contentOf(file), targetBefore);
            EXPECT_EQ(namesIn(dir.path().wstring()), namesBefore);
        }
        undo();
    }
}

// A previous undo copy that is a link cannot be kept under a second name (a link is never followed); it
// is moved aside instead, and put back when the save fails after that. A read-only one is refused first.
TEST_F(WinFileTest, APreviousUndoCopyMovedAsideComesBackOnFailure) {
    struct Setting {
        const char* label;
        std::function<bool(const std::wstring& bak)> arrange;
    };
    const std::vector<Setting> settings = {
        {"symbolic link",
         [](const std::wstring& bak) {
             return CreateSymbolicLinkW(bak.c_str(), L"elsewhere.txt", 0x2 /* unprivileged */) != 0 &&
                    contentOf(bak) == kPreviousBak;
         }},
    };
    static WriteStep failing = WriteStep::Open;
    static bool faulty = false;
    for (const Setting& setting : settings) {
        for (const int step : {-1, static_cast<int>(WriteStep::Backup), static_cast<int>(WriteStep::PlaceBackup),
                               static_cast<int>(WriteStep::Replace)}) {
            SCOPED_TRACE(::testing::Message() << setting.label << ", failing step " << step);
            TempDir dir;
            const std::wstring file = dir.path().wstring() + L"\\t.xml";
            const std::wstring bak = file + L".bak";
            const std::wstring elsewhere = dir.path().wstring() + L"\\elsewhere.txt";
            put(file, kOld);
            put(elsewhere, kPreviousBak);
            // Wine makes links that cannot be read through; the read-only row still runs there.
            if (!setting.arrange(bak)) {
                continue;
            }
            const DWORD bakAttributes = GetFileAttributesW(bak.c_str());
            const std::set<std::wstring> namesBefore = namesIn(dir.path().wstring());
            std::string bytes;
            FileSnapshot loaded;
            ASSERT_EQ(readRegularFile(utf8(file), bytes, &loaded), ReadStatus::Ok);

            faulty = step >= 0;
            failing = static_cast<WriteStep>(step < 0 ? 0 : step);
            setWriteFaultHook([](WriteStep s) { return faulty && s == failing; });
            const CommitStatus status = commitWithBackup(utf8(file), kNew, bytes, loaded);
            setWriteFaultHook(nullptr);

            EXPECT_EQ(contentOf(elsewhere), kPreviousBak);
            EXPECT_EQ(namesIn(dir.path().wstring()), namesBefore);
            if (step < 0) {
                EXPECT_EQ(status, CommitStatus::Done);
                EXPECT_EQ(contentOf(file), kNew);
                EXPECT_EQ(contentOf(bak), kOld);
                EXPECT_EQ(GetFileAttributesW(bak.c_str()) & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_READONLY),
                          0U);
            } else {
                EXPECT_EQ(status, CommitStatus::Failed);
                EXPECT_EQ(contentOf(file), kOld);
                EXPECT_EQ(contentOf(bak), kPreviousBak);
                EXPECT_EQ(GetFileAttributesW(bak.c_str()), bakAttributes);
            }
            SetFileAttributesW(bak.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }
}

// A program that opens the target after its undo copy was linked keeps the rename from replacing it.
// The previous undo copy must then come back over that second name of the held file (which cannot be
// replaced, only moved), and where there was none, the second name must go: the holder writing in
// place would otherwise change the undo copy with the file.
TEST_F(WinFileTest, AProgramOpeningTheTargetMidCommitLeavesTheUndoCopyAsItWas) {
    struct Case {
        const char* label;
        DWORD share;
        bool previousBak;
    };
    const std::vector<Case> cases = {
        {"sharing readers and deletion", FILE_SHARE_READ | FILE_SHARE_DELETE, true},
        {"sharing everything", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        {"sharing everything, no previous undo copy", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, false},
    };
    static std::wstring opened;
    static DWORD share = 0;
    static HANDLE holder = INVALID_HANDLE_VALUE;
    constexpr std::string_view kWritten = "<root><holder/></root>\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::wstring file = dir.path().wstring() + L"\\t.xml";
        put(file, kOld);
        if (c.previousBak) {
            put(file + L".bak", kPreviousBak);
        }
        const std::set<std::wstring> namesBefore = namesIn(dir.path().wstring());
        std::string bytes;
        FileSnapshot loaded;
        ASSERT_EQ(readRegularFile(utf8(file), bytes, &loaded), ReadStatus::Ok);

        opened = file;
        share = c.share;
        setWriteFaultHook([](WriteStep s) {
            if (s == WriteStep::Replace && holder == INVALID_HANDLE_VALUE) {
                holder = CreateFileW(opened.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0,
                                     nullptr);
            }
            return false;
        });
        const CommitStatus status = commitWithBackup(utf8(file), kNew, bytes, loaded);
        setWriteFaultHook(nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        EXPECT_TRUE(WriteFile(holder, kWritten.data(), static_cast<DWORD>(kWritten.size()), &written, nullptr));

        // Where the system lets a rename replace a held file, the commit is done; elsewhere nothing
        // changed but the holder's own write.
        if (status == CommitStatus::Done) {
            EXPECT_EQ(contentOf(file), kNew);
        } else {
            EXPECT_EQ(status, CommitStatus::InUse);
            EXPECT_EQ(contentOf(file), kWritten);
            EXPECT_EQ(contentOf(file + L".bak"), c.previousBak ? std::string(kPreviousBak) : "<missing>");
        }
        CloseHandle(holder);
        holder = INVALID_HANDLE_VALUE;
        if (status != CommitStatus::Done) {
            EXPECT_EQ(namesIn(dir.path().wstring()), namesBefore);
        }
    }
}

TEST_F(WinFileTest, NameWithoutRoomForTheUndoCopyIsRefused) {
    const std::wstring file = folder() + L"\\" + std::wstring(248, L'n') + L".xml";
    put(file, kOld);
    std::string bytes;
    FileSnapshot loaded;
    ASSERT_EQ(readRegularFile(utf8(file), bytes, &loaded), ReadStatus::Ok);
    EXPECT_EQ(commitWithBackup(utf8(file), kNew, bytes, loaded), CommitStatus::NameTooLong);
    EXPECT_EQ(contentOf(file), kOld);
    EXPECT_EQ(namesIn(folder()).size(), 1U);
}

// Attributes that a file made by a rename would not have are carried over; the undo copy is the old
// file itself and keeps them too.
TEST_F(WinFileTest, CommitKeepsTheTargetsAttributes) {
    put(target(), kOld);
    constexpr DWORD kAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    ASSERT_TRUE(SetFileAttributesW(target().c_str(), kAttributes));
    std::string bytes;
    FileSnapshot loaded;
    ASSERT_EQ(readRegularFile(utf8(target()), bytes, &loaded), ReadStatus::Ok);
    ASSERT_EQ(commitWithBackup(utf8(target()), kNew, bytes, loaded), CommitStatus::Done);
    EXPECT_EQ(GetFileAttributesW(target().c_str()) & kAttributes, kAttributes);
    EXPECT_EQ(GetFileAttributesW((target() + L".bak").c_str()) & kAttributes, kAttributes);
    EXPECT_EQ(contentOf(target()), kNew);
}

}  // namespace
}  // namespace tessivar

#endif
