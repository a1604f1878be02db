// The Windows file seam against the spellings, holders and identities that only Windows has.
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

// However the target is spelled, the commit lands on the file the system means and its undo copy
// sits beside it under the plain name + ".bak".
TEST_F(WinFileTest, CommitLandsOnTheFileEverySpellingNames) {
    // The relative cases ignore the path that spell is given and return a fixed text, which names
    // the file only while the temporary folder is the working folder.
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
        // This is declared after dir, so it is destroyed before it. Windows does not remove a
        // folder that is still a process's current one.
        const WorkingFolder working(dir.path());
        // A length of 300 is past the classic MAX_PATH of 260, so these cases pass only if the
        // calls underneath can take long paths.
        std::wstring folder = c.deep ? deepFolder(dir.path().wstring(), 300) : dir.path().wstring();
        if (c.subfolder != nullptr) {
            folder += L"\\" + std::wstring(c.subfolder);
            ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
        }
        const std::wstring file = folder + L"\\t.xml";
        put(file, kOld);
        // An older undo copy is already in place, so the commit has to replace it. Finding kOld
        // there afterwards proves that it did.
        put(file + L".bak", kPreviousBak);
        const std::string spelled = c.spell(file);
        // Deep spellings and those that start with a slash are left out of this check only.
        // resolvedPath has to give the plain path for every case.
        if (!c.deep && spelled.front() != '/') {
            EXPECT_EQ(absolutePath(spelled), utf8(file));
        }
        EXPECT_EQ(resolvedPath(spelled), utf8(file));

        std::string bytes;
        FileSnapshot loaded;
        // The commit below takes both the bytes and the snapshot filled here, so a failed read
        // ends the test instead of committing against empty values.
        ASSERT_EQ(readRegularFile(spelled, bytes, &loaded), ReadStatus::Ok) << spelled;
        EXPECT_EQ(bytes, kOld);
        EXPECT_TRUE(sameFile(spelled, utf8(file)));
        EXPECT_EQ(commitWithBackup(spelled, kNew, bytes, loaded), CommitStatus::Done) << spelled;

        EXPECT_EQ(contentOf(file), kNew);
        EXPECT_EQ(contentOf(file + L".bak"), kOld);
        // The whole listing is compared, so a temporary file left behind, or a second file created
        // under the odd spelling, fails the test too.
        EXPECT_EQ(namesIn(folder), (std::set<std::wstring>{L"t.xml", L"t.xml.bak"}));
        removeTree(dir.path().wstring());
    }
}

// Only a regular file is read, nothing blocks, and each failure has its own answer.
TEST_F(WinFileTest, ReadTellsWhatStandsAtThePath) {
    put(target(), kOld);
    // The process id keeps test programs that run side by side from asking for the same pipe name.
    // No client ever writes to the pipe, so a reader that waited on it would hang.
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
    // The order of the answers matters here. none\com1.xml lies in a folder that does not exist,
    // yet it is expected as a device and not as Missing. A 300-character name exceeds the 255
    // allowed for one component, and 40000 characters exceed the roughly 32767 of a whole path;
    // both count as Unreadable, because the system cannot even look for such a file.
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
        // The value 77 and the text "unchanged" are markers: if a refused read cleared or half
        // filled its outputs, the checks below would see it.
        snapshot.size = 77;
        const ReadStatus status = readRegularFile(c.path, bytes, &snapshot);
        EXPECT_EQ(status, c.expected);
        // This is asked for every case, whatever the status. A folder is NotRegular without being
        // a device, so the status alone cannot tell the two apart.
        EXPECT_EQ(namesDevice(c.path), c.device);
        if (status != ReadStatus::Ok) {
            EXPECT_EQ(bytes, "unchanged");
            EXPECT_EQ(snapshot.size, 77U);
        }
    }
    // The pipe's name exists only while a handle to it is open, so it is closed after the loop and
    // not before.
    CloseHandle(pipe);
}

// A link planted at a .bak must not hand its file's text to the undo: the entry read refuses it, while
// the ordinary read goes through it as before.
TEST_F(WinFileTest, AnEntryReadNeverFollowsALink) {
    const std::wstring elsewhere = folder() + L"\\elsewhere.xml";
    const std::wstring link = target() + L".bak";
    put(elsewhere, kOld);
    // Making links needs a privilege or developer mode, so a refusal skips the test instead of
    // failing it.
    if (!CreateSymbolicLinkW(longForm(link).c_str(), elsewhere.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "no symbolic links here, error " << GetLastError();
    }
    // Wine reports success and makes nothing.
    if (GetFileAttributesW(longForm(link).c_str()) == INVALID_FILE_ATTRIBUTES) {
        GTEST_SKIP() << "the link was not made";
    }
    std::string bytes = "unchanged";
    // The entry read comes first, while bytes still holds its marker. After the ordinary read has
    // filled it, an untouched output could no longer be recognised.
    EXPECT_EQ(readRegularEntry(utf8(link), bytes), ReadStatus::NotRegular);
    EXPECT_EQ(bytes, "unchanged");
    EXPECT_EQ(readRegularFile(utf8(link), bytes), ReadStatus::Ok);
    EXPECT_EQ(bytes, kOld);
    // The same entry read has to accept a plain file, which shows that it refuses the link and not
    // everything.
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
    // The holder also has write access. The last case can therefore succeed only if the reader
    // itself shares writing: Windows checks the share mode of a new open against the access
    // already granted, as well as the other way round.
    const std::vector<Case> cases = {
        {"no sharing", 0, ReadStatus::InUse},
        {"sharing writers only", FILE_SHARE_WRITE, ReadStatus::InUse},
        {"sharing readers", FILE_SHARE_READ | FILE_SHARE_WRITE, ReadStatus::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Share modes count per open handle and not per process, so the test can play the other
        // program itself.
        const HANDLE holder =
            CreateFileW(target().c_str(), GENERIC_READ | GENERIC_WRITE, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(holder, INVALID_HANDLE_VALUE);
        std::string bytes;
        EXPECT_EQ(readRegularFile(utf8(target()), bytes), c.expected);
        // Each holder is closed before the next pass, since one without sharing would make the
        // next CreateFileW fail.
        CloseHandle(holder);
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
        // This is a bystander with its own content. If the trailing dot or blank were dropped
        // anywhere, the read or the commit would hit this file, and the checks on kOld and
        // kPreviousBak would show it.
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
        // The lock is taken with the same literal path as the commit, so its file too must land in
        // this folder.
        FolderLock lock;
        ASSERT_EQ(lock.acquire(path), FolderLock::Status::Held);
        ASSERT_EQ(commitWithBackup(path, kNew, bytes, loaded), CommitStatus::Done);
        lock.release();

        EXPECT_EQ(contentOf(literal), kNew);
        EXPECT_EQ(contentOf(literal + L".bak"), kOld);
        EXPECT_EQ(contentOf(folder + L"\\t.xml"), kPreviousBak);
        // The lock file is still listed although the lock was released. Releasing gives up the
        // hold and leaves the file on disk.
        EXPECT_EQ(namesIn(folder),
                  (std::set<std::wstring>{L"t.xml", c.name, std::wstring(c.name) + L".bak", L".tessivar.lock"}));
    }
}

TEST_F(WinFileTest, OneFolderHasOneLockHolder) {
    put(target(), kOld);
    FolderLock first;
    ASSERT_EQ(first.acquire(utf8(target())), FolderLock::Status::Held);
    {
        // The inner block limits the changed working folder to the attempts that need it for the
        // bare name.
        const WorkingFolder working(dir_.path());
        struct Case {
            const char* label;
            std::string target;
        };
        // u.xml is never created. The lock belongs to the folder, so the target's name, its case
        // and its existence make no difference.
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
    // The first lock is still held here, so success proves that the lock is not one for the whole
    // process.
    EXPECT_EQ(elsewhere.acquire(utf8(other.path().wstring() + L"\\t.xml")), FolderLock::Status::Held);
    first.release();
    FolderLock after;
    EXPECT_EQ(after.acquire(utf8(target())), FolderLock::Status::Held);
    EXPECT_EQ(contentOf(target()), kOld);
}

TEST_F(WinFileTest, IdentityIsTheFileNotItsSpelling) {
    put(target(), kOld);
    // Its bytes equal those of the target, so a comparison by content would wrongly call the two
    // files the same.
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
    // The last two cases compare a text with itself and still expect false: without a regular file
    // to identify, equal spelling proves nothing.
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
