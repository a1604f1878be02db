// The Windows file seam against the spellings, holders and attributes that only Windows has.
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

namespace tessivar {
namespace {

using testing::TempDir;

constexpr std::string_view kOld = "<root><old/></root>\r\n";
constexpr std::string_view kNew = "<root><new/></root>\r\n";
constexpr std::string_view kPreviousBak = "<root><previous/></root>\r\n";

std::string utf8(const std::wstring& w) {
    return testing::pathText(std::filesystem::path(w));
}

// Every helper below goes through the \\?\ form, so it also reaches paths of any length.
std::wstring longForm(const std::wstring& full) {
    return full.starts_with(L"\\\\") ? full : L"\\\\?\\" + full;
}

void put(const std::wstring& full, std::string_view bytes) {
    const HANDLE h = CreateFileW(longForm(full).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << utf8(full) << " error " << GetLastError();
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    CloseHandle(h);
}

// The bytes of a file, or "<missing>".
std::string contentOf(const std::wstring& full) {
    const HANDLE h = CreateFileW(longForm(full).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        return "<missing>";
    }
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        bytes.append(chunk, got);
    }
    CloseHandle(h);
    return bytes;
}

std::set<std::wstring> namesIn(const std::wstring& folder) {
    std::set<std::wstring> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(longForm(folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") {
            names.insert(name);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

// A folder nested inside base until its path has at least length characters.
std::wstring deepFolder(const std::wstring& base, std::size_t length) {
    std::wstring folder = base;
    while (folder.size() < length) {
        folder += L"\\" + std::wstring(40, L'd');
        EXPECT_TRUE(CreateDirectoryW(longForm(folder).c_str(), nullptr)) << GetLastError();
    }
    return folder;
}

// The standard library stops at the plain path limit; this removes trees of any depth.
void removeTree(const std::wstring& folder) {
    for (const std::wstring& name : namesIn(folder)) {
        const std::wstring path = folder + L"\\" + name;
        const DWORD attributes = GetFileAttributesW(longForm(path).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            removeTree(path);
            RemoveDirectoryW(longForm(path).c_str());
        } else {
            SetFileAttributesW(longForm(path).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(longForm(path).c_str());
        }
    }
}

using testing::WorkingFolder;

// Empties a folder that holds names only the \\?\ form reaches (aux.xml, "t.xml."), which the plain
// removal of TempDir would take for other files or open as a device, before the folder goes.
struct LiteralNamesRemoved {
    std::wstring folder;
    ~LiteralNamesRemoved() { removeTree(folder); }
};

// A path that starts with "/": on Windows the same path without its drive, rooted on the working
// folder's drive; under Wine the Unix path of the file, which is what "/" names there.
std::string rooted(const std::wstring& full) {
    using UnixName = char* (*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName != nullptr) {
        char* name = unixName(full.c_str());
        std::string text = name != nullptr ? name : "";
        HeapFree(GetProcessHeap(), 0, name);
        return text;
    }
    std::string text = utf8(full.substr(2));
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

std::string forwardSlashes(const std::wstring& full) {
    std::string text = utf8(full);
    for (char& c : text) {
        if (c == '\\') {
            c = '/';
        }
    }
    return text;
}

class WinFileTest : public ::testing::Test {
protected:
    [[nodiscard]] std::wstring folder() const { return dir_.path().wstring(); }
    [[nodiscard]] std::wstring target() const { return folder() + L"\\t.xml"; }

    TempDir dir_;
};

// However the target is spelled, the commit lands on the file the system means and its undo copy
// sits beside it under the plain name + ".bak".
TEST_F(WinFileTest, CommitLandsOnTheFileEverySpellingNames) {
    struct Case {
        const char* label;
        std::function<std::string(const std::wstring& file)> spell;
        bool deep;
        const wchar_t* subfolder = nullptr;
    };
    const std::vector<Case> cases = {
        {"bare name", [](const std::wstring&) { return std::string("t.xml"); }, false},
        {"relative with . and ..", [](const std::wstring&) { return std::string("./x/../t.xml"); }, false},
        {"rooted", [](const std::wstring& f) { return rooted(f); }, false},
        {"trailing dot", [](const std::wstring& f) { return utf8(f) + "."; }, false},
        {"trailing dots and blanks", [](const std::wstring& f) { return utf8(f) + ". . "; }, false},
        {"forward slashes", [](const std::wstring& f) { return forwardSlashes(f); }, false},
        {"300 characters", [](const std::wstring& f) { return utf8(f); }, true},
        {"300 characters, trailing dot", [](const std::wstring& f) { return utf8(f) + "."; }, true},
        {"Chinese folder name with a blank", [](const std::wstring& f) { return utf8(f); }, false,
         L"\u901a\u8fbe\u4fe1 \u6570\u636e"},
        {"Chinese folder name, relative", [](const std::wstring&) { return utf8(L"\u901a\u8fbe\u4fe1\\t.xml"); }, false,
         L"\u901a\u8fbe\u4fe1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const WorkingFolder working(dir.path());
        std::wstring folder = c.deep ? deepFolder(dir.path().wstring(), 300) : dir.path().wstring();
        if (c.subfolder != nullptr) {
            folder += L"\\" + std::wstring(c.subfolder);
            ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        }
        const std::wstring file = folder + L"\\t.xml";
        put(file, kOld);
        put(file + L".bak", kPreviousBak);
        const std::string spelled = c.spell(file);
        if (!c.deep && spelled.front() != '/') {
            EXPECT_EQ(absolutePath(spelled), utf8(file));
        }
        EXPECT_EQ(resolvedPath(spelled), utf8(file));

        std::string bytes;
        FileSnapshot loaded;
        ASSERT_EQ(readRegularFile(spelled, bytes, &loaded), ReadStatus::Ok) << spelled;
        EXPECT_EQ(bytes, kOld);
        EXPECT_TRUE(sameFile(spelled, utf8(file)));
        EXPECT_EQ(commitWithBackup(spelled, kNew, bytes, loaded), CommitStatus::Done) << spelled;

        EXPECT_EQ(contentOf(file), kNew);
        EXPECT_EQ(contentOf(file + L".bak"), kOld);
        EXPECT_EQ(namesIn(folder), (std::set<std::wstring>{L"t.xml", L"t.xml.bak"}));
        removeTree(dir.path().wstring());
    }
}

// Only a regular file is read, nothing blocks, and each failure has its own answer.
TEST_F(WinFileTest, ReadTellsWhatStandsAtThePath) {
    put(target(), kOld);
    const std::wstring pipeName = L"\\\\.\\pipe\\tessivar-test-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE pipe =
        CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);

    put(folder() + L"\\aux.xml", kOld);
    const LiteralNamesRemoved removed{folder()};
    struct Case {
        const char* label;
        std::string path;
        ReadStatus expected;
        bool device = false;  // told apart from other non-files, for a message of its own
    };
    const std::vector<Case> cases = {
        {"regular file", utf8(target()), ReadStatus::Ok},
        {"folder", utf8(folder()), ReadStatus::NotRegular},
        {"NUL", "NUL", ReadStatus::NotRegular, true},
        {"CON", "CON", ReadStatus::NotRegular, true},
        {"COM1", "COM1", ReadStatus::NotRegular, true},
        {"reserved name with an extension", utf8(folder() + L"\\aux.xml"), ReadStatus::NotRegular, true},
        {"reserved name in another folder", utf8(folder() + L"\\none\\com1.xml"), ReadStatus::NotRegular, true},
        {"reserved name spelled literally", utf8(L"\\\\?\\" + folder() + L"\\aux.xml"), ReadStatus::Ok},
        {"device path", "\\\\.\\NUL", ReadStatus::NotRegular, true},
        {"named pipe", utf8(pipeName), ReadStatus::NotRegular, true},
        {"missing file", utf8(folder() + L"\\none.xml"), ReadStatus::Missing},
        {"missing folder", utf8(folder() + L"\\none\\t.xml"), ReadStatus::Missing},
        {"file used as a folder", utf8(target() + L"\\t.xml"), ReadStatus::Missing},
        {"name of 300 characters", utf8(folder() + L"\\" + std::wstring(300, L'n') + L".xml"), ReadStatus::Unreadable},
        {"path beyond the system's limit", utf8(folder() + L"\\" + std::wstring(40000, L'n')), ReadStatus::Unreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string bytes = "unchanged";
        FileSnapshot snapshot;
        snapshot.size = 77;
        const ReadStatus status = readRegularFile(c.path, bytes, &snapshot);
        EXPECT_EQ(status, c.expected);
        EXPECT_EQ(namesDevice(c.path), c.device);
        if (status != ReadStatus::Ok) {
            EXPECT_EQ(bytes, "unchanged");
            EXPECT_EQ(snapshot.size, 77U);
        }
    }
    CloseHandle(pipe);
}

// A link planted at a .bak must not hand its file's text to the undo: the entry read refuses it, while
// the ordinary read goes through it as before.
TEST_F(WinFileTest, AnEntryReadNeverFollowsALink) {
    const std::wstring elsewhere = folder() + L"\\elsewhere.xml";
    const std::wstring link = target() + L".bak";
    put(elsewhere, kOld);
    if (!CreateSymbolicLinkW(longForm(link).c_str(), elsewhere.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "no symbolic links here, error " << GetLastError();
    }
    // Wine reports success and makes nothing.
    if (GetFileAttributesW(longForm(link).c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "the link was not made";
    }
    std::string bytes = "unchanged";
    EXPECT_EQ(readRegularEntry(utf8(link), bytes), ReadStatus::NotRegular);
    EXPECT_EQ(bytes, "unchanged");
    EXPECT_EQ(readRegularFile(utf8(link), bytes), ReadStatus::Ok);
    EXPECT_EQ(bytes, kOld);
    put(target(), kNew);
    EXPECT_EQ(readRegularEntry(utf8(target()), bytes), ReadStatus::Ok);
    EXPECT_EQ(bytes, kNew);
}

TEST_F(WinFileTest, AFileHeldAgainstReadersIsInUse) {
    put(target(), kOld);
    struct Case {
        const char* label;
        DWORD share;
        ReadStatus expected;
    };
    const std::vector<Case> cases = {
        {"no sharing", 0, ReadStatus::InUse},
        {"sharing writers only", FILE_SHARE_WRITE, ReadStatus::InUse},
        {"sharing readers", FILE_SHARE_READ | FILE_SHARE_WRITE, ReadStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const HANDLE holder =
            CreateFileW(target().c_str(), GENERIC_READ | GENERIC_WRITE, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        std::string bytes;
        EXPECT_EQ(readRegularFile(utf8(target()), bytes), c.expected);
        CloseHandle(holder);
    }
}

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

// A \\?\ path names its file literally: "t.xml." is not "t.xml", and aux.xml is a file, not the device.
// The commit, its undo copy and its temporary files stay with that file, through the same resolvedPath
// that a transfer takes.
TEST_F(WinFileTest, ALiteralPathKeepsNamingItsFile) {
    struct Case {
        const char* label;
        const wchar_t* name;
    };
    for (const Case& c : {Case{"trailing dot", L"t.xml."}, Case{"trailing blank", L"t.xml "},
                          Case{"reserved name", L"aux.xml"}, Case{"reserved name, no extension", L"com1"}}) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::wstring folder = dir.path().wstring();
        const LiteralNamesRemoved removed{folder};
        const std::wstring literal = L"\\\\?\\" + folder + L"\\" + c.name;
        put(folder + L"\\t.xml", kPreviousBak);
        put(literal, kOld);
        const std::string path = resolvedPath(utf8(literal));
        EXPECT_EQ(path, utf8(literal));
        EXPECT_EQ(absolutePath(utf8(literal)), utf8(literal));
        EXPECT_FALSE(namesDevice(path));

        std::string bytes;
        FileSnapshot loaded;
        ASSERT_EQ(readRegularFile(path, bytes, &loaded), ReadStatus::Ok);
        EXPECT_EQ(bytes, kOld);
        FolderLock lock;
        ASSERT_EQ(lock.acquire(path), FolderLock::Status::Held);
        ASSERT_EQ(commitWithBackup(path, kNew, bytes, loaded), CommitStatus::Done);
        lock.release();

        EXPECT_EQ(contentOf(literal), kNew);
        EXPECT_EQ(contentOf(literal + L".bak"), kOld);
        EXPECT_EQ(contentOf(folder + L"\\t.xml"), kPreviousBak);
        EXPECT_EQ(namesIn(folder),
                  (std::set<std::wstring>{L"t.xml", c.name, std::wstring(c.name) + L".bak", L".tessivar.lock"}));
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

TEST_F(WinFileTest, OneFolderHasOneLockHolder) {
    put(target(), kOld);
    FolderLock first;
    ASSERT_EQ(first.acquire(utf8(target())), FolderLock::Status::Held);
    {
        const WorkingFolder working(dir_.path());
        struct Case {
            const char* label;
            std::string target;
        };
        for (const Case& c : {Case{"same target", utf8(target())}, Case{"bare name", "t.xml"},
                              Case{"other file of the folder", utf8(folder() + L"\\u.xml")},
                              Case{"upper case", utf8(folder() + L"\\T.XML")}}) {
            SCOPED_TRACE(c.label);
            FolderLock second;
            EXPECT_EQ(second.acquire(c.target), FolderLock::Status::Busy);
            EXPECT_FALSE(second.held());
        }
    }
    TempDir other;
    FolderLock elsewhere;
    EXPECT_EQ(elsewhere.acquire(utf8(other.path().wstring() + L"\\t.xml")), FolderLock::Status::Held);
    first.release();
    FolderLock after;
    EXPECT_EQ(after.acquire(utf8(target())), FolderLock::Status::Held);
    EXPECT_EQ(contentOf(target()), kOld);
}

TEST_F(WinFileTest, IdentityIsTheFileNotItsSpelling) {
    put(target(), kOld);
    put(folder() + L"\\u.xml", kOld);
    ASSERT_TRUE(CreateHardLinkW((folder() + L"\\link.xml").c_str(), target().c_str(), nullptr));
    const std::wstring deep = deepFolder(folder(), 300) + L"\\t.xml";
    put(deep, kOld);
    const WorkingFolder working(dir_.path());
    struct Case {
        const char* label;
        std::string a;
        std::string b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"bare name", "t.xml", utf8(target()), true},
        {"upper case", utf8(folder() + L"\\T.XML"), utf8(target()), true},
        {"trailing dot", utf8(target()) + ".", utf8(target()), true},
        {"rooted", rooted(target()), utf8(target()), true},
        {"hard link", utf8(folder() + L"\\link.xml"), utf8(target()), true},
        {"long path and its \\\\?\\ form", utf8(deep), utf8(L"\\\\?\\" + deep), true},
        {"other file, same bytes", utf8(folder() + L"\\u.xml"), utf8(target()), false},
        {"long path and the short one", utf8(deep), utf8(target()), false},
        {"missing file", utf8(folder() + L"\\none.xml"), utf8(folder() + L"\\none.xml"), false},
        {"device", "NUL", "NUL", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(sameFile(c.a, c.b), c.same);
    }
    removeTree(folder());
}

}  // namespace
}  // namespace tessivar

#endif
