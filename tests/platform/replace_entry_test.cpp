// The export's replacement of a list file: whatever stands at the name is replaced as an entry in one
// rename, never written through, and a file that is refused or changed meanwhile stays byte for byte.
// Also the lock that is no file and the temporaries of two names that differ in case only.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "support/temp_dir.h"

namespace tessivar {
namespace {

namespace fs = std::filesystem;
using testing::fromPathText;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

constexpr std::string_view kList = "1600000\r\n1600519\r\n";

fs::file_type typeOf(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(fromPathText(path), ec).type();
}

std::set<std::string> temporaries(const TempDir& dir) {
    std::set<std::string> found;
    for (const std::string& n : dir.names()) {
        if (n.starts_with(".tsv-")) {
            found.insert(n);
        }
    }
    return found;
}

CommitStatus replaceFound(const std::string& path, std::string_view bytes) {
    FoundEntry found;
    EXPECT_EQ(findEntry(path, found), ReadStatus::Ok);
    return replaceEntry(path, bytes, found);
}

#ifndef _WIN32
// Symbolic links need a privilege on Windows and are missing under Wine.
TEST(ReplaceEntry, ALinkAtTheNameIsReplacedAndWhatItLeadsToStays) {
    TempDir dir;
    const std::string victim = dir.write("victim.txt", "someone's secret");
    const std::string out = dir.file("out.blk");
    fs::create_symlink(fromPathText(victim), fromPathText(out));
    FoundEntry found;
    ASSERT_EQ(findEntry(out, found), ReadStatus::Ok);
    EXPECT_EQ(found.kind, FoundEntry::Kind::Link);
    EXPECT_TRUE(found.text.empty()) << "what a link leads to is never read";
    EXPECT_EQ(replaceEntry(out, kList, found), CommitStatus::Done);
    EXPECT_EQ(typeOf(out), fs::file_type::regular);
    EXPECT_EQ(readBytes(out), kList);
    EXPECT_EQ(readBytes(victim), "someone's secret");
    EXPECT_TRUE(temporaries(dir).empty());
}

#endif

TEST(ReplaceEntry, WhatCannotTakeTheListStaysAsItWas) {
    TempDir dir;
    struct Case {
        const char* name;
        std::function<std::string()> arrange;  // the path to export to
        FoundEntry::Kind kind;
        CommitStatus expected;
    };
    const Case cases[] = {
        // Mode bits count for root too: a user's read-only file is a decision, not an obstacle.
        {"a read-only file",
         [&] {
             const std::string p = dir.write("ro.blk", "kept");
             fs::permissions(fromPathText(p), fs::perms::owner_read | fs::perms::group_read);
             return p;
         },
         FoundEntry::Kind::File, CommitStatus::ReadOnly},
        {"a folder",
         [&] {
             fs::create_directory(fromPathText(dir.file("d.blk")));
             return dir.file("d.blk");
         },
         FoundEntry::Kind::Other, CommitStatus::Changed},
#ifndef _WIN32
        // Found without opening it: an open of a FIFO would wait for a writer.
        {"a FIFO",
         [&] {
             EXPECT_EQ(::mkfifo(dir.file("f.blk").c_str(), 0600), 0);
             return dir.file("f.blk");
         },
         FoundEntry::Kind::Other, CommitStatus::Changed},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.arrange();
        const fs::file_type before = typeOf(path);
        const std::string bytes = before == fs::file_type::regular ? readBytes(path) : "";
        FoundEntry found;
        ASSERT_EQ(findEntry(path, found), ReadStatus::Ok);
        EXPECT_EQ(found.kind, c.kind);
        EXPECT_EQ(found.readOnly, c.expected == CommitStatus::ReadOnly);
        EXPECT_EQ(replaceEntry(path, kList, found), c.expected);
        EXPECT_EQ(typeOf(path), before);
        if (before == fs::file_type::regular) {
            EXPECT_EQ(readBytes(path), bytes);
        }
    }
    EXPECT_TRUE(temporaries(dir).empty());
}

TEST(ReplaceEntry, AnEntryChangedSinceItWasFoundIsLeftToItsWriter) {
    TempDir dir;
    struct Case {
        const char* name;
        std::function<void(const std::string&)> before;  // what stands at the name when it is found
        std::function<void(const std::string&)> meanwhile;
        std::string after;  // the bytes the other program left
    };
    const Case cases[] = {
        {"a file rewritten", [](const std::string& p) { writeBytes(p, "old"); },
         [](const std::string& p) { writeBytes(p, "new of another program"); }, "new of another program"},
        {"a file appeared where there was none", [](const std::string&) {},
         [](const std::string& p) { writeBytes(p, "theirs"); }, "theirs"},
#ifndef _WIN32
        {"a file put where the link was",
         [&](const std::string& p) { fs::create_symlink(fromPathText(dir.file("elsewhere")), fromPathText(p)); },
         [](const std::string& p) {
             fs::remove(fromPathText(p));
             writeBytes(p, "replaced the link");
         },
         "replaced the link"},
#endif
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("out" + std::to_string(n++) + ".txt");
        c.before(path);
        FoundEntry found;
        ASSERT_EQ(findEntry(path, found), ReadStatus::Ok);
        c.meanwhile(path);
        EXPECT_EQ(replaceEntry(path, kList, found), CommitStatus::Changed);
        EXPECT_EQ(readBytes(path), c.after);
    }
    EXPECT_TRUE(temporaries(dir).empty());
}

std::atomic<int> failingStep{-1};

TEST(ReplaceEntry, AFailedStepLeavesTheFileAndNoTemporary) {
    TempDir dir;
    const std::string path = dir.write("out.csv", "previous export");
    const std::string fresh = dir.file("new.csv");
    setWriteFaultHook([](WriteStep step) { return static_cast<int>(step) == failingStep.load(); });
    for (WriteStep step : {WriteStep::Open, WriteStep::Write, WriteStep::Flush, WriteStep::Close, WriteStep::Replace}) {
        SCOPED_TRACE(static_cast<int>(step));
        failingStep = static_cast<int>(step);
        EXPECT_EQ(replaceFound(path, kList), CommitStatus::Failed);
        EXPECT_EQ(readBytes(path), "previous export");
        EXPECT_EQ(replaceFound(fresh, kList), CommitStatus::Failed);
        EXPECT_EQ(typeOf(fresh), fs::file_type::not_found);
        EXPECT_TRUE(temporaries(dir).empty());
    }
    setWriteFaultHook(nullptr);
}

#ifndef _WIN32
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(ReplaceEntry, ANewFileGetsTheUsualModeAndAnOldOneKeepsItsOwn) {
    TempDir dir;
    struct Case {
        mode_t umask;
        mode_t existing;  // 0: no file yet
        mode_t expected;
    };
    const Case cases[] = {
        {022, 0, 0644}, {077, 0, 0600}, {002, 0, 0664}, {022, 0600, 0600}, {077, 0664, 0664},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        const std::string path = dir.file("l" + std::to_string(n++) + ".txt");
        if (c.existing != 0) {
            writeBytes(path, "old");
            ASSERT_EQ(::chmod(path.c_str(), c.existing), 0);
        }
        const mode_t previous = ::umask(c.umask);
        const CommitStatus status = replaceFound(path, kList);
        ::umask(previous);
        EXPECT_EQ(status, CommitStatus::Done);
        EXPECT_EQ(modeOf(path), c.expected);
        EXPECT_EQ(readBytes(path), kList);
    }
}
// Another user's file in a sticky folder (as /tmp is) cannot be replaced whatever its mode bits say: it is
// refused as read-only before a version or a temporary is made, never left to a rename that fails.
TEST(ReplaceEntry, AnotherUsersFileInAStickyFolderIsRefused) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as a second user";
    }
    TempDir dir;
    const std::string folder = dir.file("shared");
    fs::create_directory(fromPathText(folder));
    ASSERT_EQ(::chmod(folder.c_str(), 01777), 0);
    const std::string theirs = folder + "/theirs.csv";
    writeBytes(theirs, "root's list");
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(2);
        }
        FoundEntry found;
        const bool refused = findEntry(theirs, found) == ReadStatus::Ok && found.readOnly &&
                             replaceEntry(theirs, kList, found) == CommitStatus::ReadOnly;
        ::_exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readBytes(theirs), "root's list");
    EXPECT_EQ(std::distance(fs::directory_iterator(fromPathText(folder)), fs::directory_iterator()), 1);
}
#endif

TEST(FolderLock, ALockThatIsNoFileIsRefusedAtOnce) {
    struct Case {
        const char* name;
        std::function<void(const std::string& lock)> plant;
    };
    const Case cases[] = {
        {"a folder", [](const std::string& lock) { fs::create_directory(fromPathText(lock)); }},
#ifndef _WIN32
        // Opened as a file, a FIFO held every later command until someone wrote to it.
        {"a FIFO", [](const std::string& lock) { EXPECT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
        {"a link to a file",
         [](const std::string& lock) {
             writeBytes(lock + "-target", "");
             fs::create_symlink(fromPathText(lock + "-target"), fromPathText(lock));
         }},
        {"a dangling link", [](const std::string& lock) { fs::create_symlink("nowhere", fromPathText(lock)); }},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        c.plant(dir.file(std::string(detail::kLockName)));
        const fs::file_type before = typeOf(dir.file(std::string(detail::kLockName)));
        FolderLock lock;
        EXPECT_EQ(lock.acquire(dir.file("t.xml")), FolderLock::Status::NotAFile);
        EXPECT_FALSE(lock.held());
        EXPECT_EQ(typeOf(dir.file(std::string(detail::kLockName))), before);
    }
}

#ifndef _WIN32
// On a volume that tells A.xml from a.xml, the kept .bak that a killed save of a.xml left is a.xml's:
// a save of A.xml must neither put it in place as A.xml.bak nor remove it.
TEST(TemporaryNames, TwoFilesThatDifferInCaseKeepTheirOwnLeftovers) {
    TempDir dir;
    const std::string lower = dir.write("a.xml", "<lower/>");
    const std::string upper = dir.write("A.xml", "<upper/>");
    if (sameFile(lower, upper)) {
        GTEST_SKIP() << "the volume finds names blind to case";
    }
    dir.write("A.xml.bak", "<upper before/>");
    // a.xml's save was killed after it moved its previous .bak aside and before it put the new one.
    const std::string kept = dir.write(detail::temporaryName("a.xml", detail::kKeptBackup, 7, 0), "<lower before/>");
    FileSnapshot loaded;
    std::string text;
    ASSERT_EQ(readRegularFile(upper, text, &loaded), ReadStatus::Ok);
    EXPECT_EQ(commitWithBackup(upper, "<upper new/>", text, loaded), CommitStatus::Done);
    EXPECT_EQ(readBytes(dir.file("A.xml.bak")), "<upper/>");
    EXPECT_EQ(readBytes(kept), "<lower before/>");
    EXPECT_EQ(typeOf(dir.file("a.xml.bak")), fs::file_type::not_found);

    // a.xml's own next save finds it and puts it back where it belongs.
    ASSERT_EQ(readRegularFile(lower, text, &loaded), ReadStatus::Ok);
    EXPECT_EQ(commitWithBackup(lower, "<lower new/>", text, loaded), CommitStatus::Done);
    EXPECT_EQ(readBytes(dir.file("a.xml.bak")), "<lower/>");
    EXPECT_EQ(typeOf(kept), fs::file_type::not_found);

    char kind = 0;
    bool alike = true;
    const std::string name = detail::temporaryName("a.xml", detail::kNewText, 1, 0);
    EXPECT_TRUE(detail::isTemporaryFor(name, "A.XML", &kind, &alike)) << "found blind to case";
    EXPECT_FALSE(alike);
    EXPECT_TRUE(detail::isTemporaryFor(name, "a.xml", &kind, &alike));
    EXPECT_TRUE(alike);
}
#endif

}  // namespace
}  // namespace tessivar
