// The one step that puts a new text in place with its undo copy, and the plain replacement: whatever
// fails, the target and the previous undo copy stay byte for byte and no temporary file is left.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/syscall.h>

#include <atomic>
#include <cerrno>

// The system's flush as the seam calls it, so that a test can have the disk refuse one: a deferred write
// error (a full thin volume, a share gone away) shows first and only there.
namespace {
std::atomic<int> gFsyncsUntilFailure{0};  // 0: none fails
}

extern "C" int fsync(int fd) {
    if (gFsyncsUntilFailure.load() > 0 && gFsyncsUntilFailure.fetch_sub(1) == 1) {
        errno = EIO;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}
#endif

namespace tessivar {
namespace {

namespace fs = std::filesystem;
using testing::readBytes;
using testing::TempDir;
using testing::writeBytes;

constexpr std::string_view kOld = "<old>\r\n\t<stk code=\"1\"/>\r\n</old>";
constexpr std::string_view kNew = "<new>\r\n\t<stk code=\"2\"/>\r\n</new>";
constexpr std::string_view kPrevious = "an earlier undo copy";

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(testing::fromPathText(path), ec).type() != fs::file_type::not_found;
}

// The bytes of a regular file; the empty text for anything else, which must not be read (a FIFO blocks).
std::string contentOf(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(testing::fromPathText(path), ec) ? readBytes(path) : std::string();
}

// A target with its loaded text and snapshot, as the engine holds them before it commits.
struct Target {
    TempDir dir;
    std::string name = "t.xml";
    std::string path = dir.file(name);
    std::string bak = path + ".bak";
    FileSnapshot loaded;

    explicit Target(bool withBak = true, std::string fileName = "t.xml") : name(std::move(fileName)) {
        path = dir.file(name);
        bak = path + ".bak";
        writeBytes(path, kOld);
        if (withBak) {
            writeBytes(bak, kPrevious);
        }
        std::string bytes;
        EXPECT_EQ(readRegularFile(path, bytes, &loaded), ReadStatus::Ok);
    }

    [[nodiscard]] std::set<std::string> names() const { return dir.names(); }
    [[nodiscard]] std::set<std::string> temporaries() const {
        std::set<std::string> found;
        for (const std::string& n : names()) {
            if (n.starts_with(".tsv-")) {
                found.insert(n);
            }
        }
        return found;
    }
    [[nodiscard]] std::string temporary(char kind, unsigned attempt = 0) const {
        return dir.file(detail::temporaryName(name, kind, 99, attempt));
    }
};

class HookGuard {
public:
    HookGuard() = default;
    HookGuard(const HookGuard&) = delete;
    HookGuard& operator=(const HookGuard&) = delete;
    ~HookGuard() { setWriteFaultHook(nullptr); }
};

struct CommitCase {
    const char* name;
    std::function<void(Target&)> arrange;
    CommitStatus expected;
    std::string_view targetAfter;  // empty: the target is gone
    std::string_view bakAfter;     // empty: no .bak
    std::function<void(const Target&)> check = {};
};

void PrintTo(const CommitCase& c, std::ostream* os) {
    *os << c.name;
}

class Commit : public ::testing::TestWithParam<CommitCase> {};

TEST_P(Commit, PutsTheTextInPlaceOrLeavesBothFiles) {
    const CommitCase& c = GetParam();
    Target t;
    c.arrange(t);
    EXPECT_EQ(commitWithBackup(t.path, kNew, kOld, t.loaded), c.expected);
    EXPECT_EQ(contentOf(t.path), c.targetAfter);
    EXPECT_EQ(contentOf(t.bak), c.bakAfter);
    if (c.check) {
        c.check(t);
    }
}

#ifndef _WIN32
// Same bytes count, same modification time: only the content tells the change.
void rewriteKeepingTime(const std::string& path, std::string_view bytes) {
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    writeBytes(path, bytes);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}
#endif

void noTemporaries(const Target& t) {
    EXPECT_TRUE(t.temporaries().empty()) << *t.temporaries().begin();
}

const std::string kSameSizeOther = std::string(kOld).replace(kOld.find('1'), 1, "9");

std::vector<CommitCase> commitCases() {
    std::vector<CommitCase> cases{
        CommitCase{"FirstUndoCopy", [](Target& t) { fs::remove(testing::fromPathText(t.bak)); }, CommitStatus::Done,
                   kNew, kOld, noTemporaries},
        CommitCase{"ReplacesThePreviousUndoCopy", [](Target&) {}, CommitStatus::Done, kNew, kOld, noTemporaries},
        CommitCase{"TargetGrewMeanwhile", [](Target& t) { writeBytes(t.path, std::string(kOld) + " "); },
                   CommitStatus::Changed, std::string_view("<old>\r\n\t<stk code=\"1\"/>\r\n</old> "), kPrevious,
                   noTemporaries},
        CommitCase{"TargetRemovedMeanwhile", [](Target& t) { fs::remove(testing::fromPathText(t.path)); },
                   CommitStatus::Changed, "", kPrevious, noTemporaries},
        CommitCase{"TargetIsAnotherFileWithTheSameBytes",
                   [](Target& t) {
                       const std::string other = t.dir.file("other.xml");
                       writeBytes(other, kOld);
                       fs::rename(testing::fromPathText(other), testing::fromPathText(t.path));
                   },
                   CommitStatus::Changed, kOld, kPrevious, noTemporaries},
        CommitCase{"BakIsAFolder",
                   [](Target& t) {
                       fs::remove(t.bak);
                       fs::create_directory(t.bak);
                   },
                   CommitStatus::BackupNotAFile, kOld, "",
                   [](const Target& t) {
                       EXPECT_TRUE(fs::is_directory(t.bak));
                       noTemporaries(t);
                   }},
        // The user protected the undo copy; the undo refuses to replace it, and so does the commit.
        CommitCase{"BakIsReadOnly",
                   [](Target& t) {
                       fs::permissions(testing::fromPathText(t.bak),
                                       fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                       fs::perm_options::remove);
                   },
                   CommitStatus::BackupReadOnly, kOld, kPrevious,
                   [](const Target& t) {
                       EXPECT_EQ(checkCommit(t.path), CommitStatus::BackupReadOnly);
                       noTemporaries(t);
                       fs::permissions(testing::fromPathText(t.bak), fs::perms::owner_write, fs::perm_options::add);
                   }}};
#ifndef _WIN32
    cases.insert(
        cases.end(),
        {CommitCase{"SameSizeSameTimeOtherContent", [](Target& t) { rewriteKeepingTime(t.path, kSameSizeOther); },
                    CommitStatus::Changed, kSameSizeOther, kPrevious, noTemporaries},
         CommitCase{"TouchedOnly",
                    [](Target& t) {
                        const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 0}};
                        ASSERT_EQ(::utimensat(AT_FDCWD, t.path.c_str(), times, 0), 0);
                    },
                    CommitStatus::Changed, kOld, kPrevious, noTemporaries},
         // Judged by the mode bits, so also when the process runs as root.
         CommitCase{"ReadOnlyTarget", [](Target& t) { ASSERT_EQ(::chmod(t.path.c_str(), 0444), 0); },
                    CommitStatus::ReadOnly, kOld, kPrevious, noTemporaries},
         CommitCase{"BakIsAFifo",
                    [](Target& t) {
                        fs::remove(t.bak);
                        ASSERT_EQ(::mkfifo(t.bak.c_str(), 0600), 0);
                    },
                    CommitStatus::BackupNotAFile, kOld, "",
                    [](const Target& t) {
                        EXPECT_TRUE(fs::is_fifo(t.bak));
                        noTemporaries(t);
                    }},
         // The link itself is replaced; the file it points to is never written through it.
         CommitCase{"BakIsALink",
                    [](Target& t) {
                        writeBytes(t.dir.file("elsewhere"), "not ours");
                        fs::remove(t.bak);
                        fs::create_symlink("elsewhere", t.bak);
                    },
                    CommitStatus::Done, kNew, kOld,
                    [](const Target& t) {
                        EXPECT_FALSE(fs::is_symlink(t.bak));
                        EXPECT_EQ(readBytes(t.dir.file("elsewhere")), "not ours");
                        noTemporaries(t);
                    }},
         CommitCase{"BakIsADanglingLink",
                    [](Target& t) {
                        fs::remove(t.bak);
                        fs::create_symlink("nowhere", t.bak);
                    },
                    CommitStatus::Done, kNew, kOld,
                    [](const Target& t) {
                        EXPECT_FALSE(exists(t.dir.file("nowhere")));
                        noTemporaries(t);
                    }},
         // A second name of the target must keep the old text: the undo copy is then a copy, not a link.
         CommitCase{"TargetHasASecondHardLink",
                    [](Target& t) { fs::create_hard_link(t.path, t.dir.file("second.xml")); }, CommitStatus::Done, kNew,
                    kOld,
                    [](const Target& t) {
                        EXPECT_EQ(readBytes(t.dir.file("second.xml")), kOld);
                        EXPECT_FALSE(fs::equivalent(t.bak, t.dir.file("second.xml")));
                        noTemporaries(t);
                    }},
         // What a killed save left: its files beside this target go, those of other targets and of
         // the plain replacement stay.
         CommitCase{"StaleTemporariesOfThisTargetRemoved",
                    [](Target& t) {
                        writeBytes(t.temporary(detail::kNewText), "stale new");
                        writeBytes(t.temporary(detail::kNewBackup), "stale bak");
                        writeBytes(t.temporary(detail::kKeptBackup), "stale kept");
                        writeBytes(t.temporary(detail::kReplacement), "replacement");
                        writeBytes(t.dir.file(detail::temporaryName("u.xml", detail::kNewText, 1, 0)), "other");
                    },
                    CommitStatus::Done, kNew, kOld, [](const Target& t) { EXPECT_EQ(t.temporaries().size(), 2U); }},
         // Killed between moving the previous .bak aside and putting the new one in place.
         CommitCase{"StaleKeptBackupGoesBackWhenTheBakIsMissing",
                    [](Target& t) {
                        fs::rename(t.bak, t.temporary(detail::kKeptBackup));
                        rewriteKeepingTime(t.path, kSameSizeOther);
                    },
                    CommitStatus::Changed, kSameSizeOther, kPrevious, noTemporaries},
         // Killed after the new .bak (a link of the target) was put in place, before the target was.
         CommitCase{"StaleKeptBackupGoesBackWhenTheBakHoldsTheTargetsText",
                    [](Target& t) {
                        fs::rename(t.bak, t.temporary(detail::kKeptBackup));
                        fs::create_hard_link(t.path, t.bak);
                        rewriteKeepingTime(t.path, kSameSizeOther);
                    },
                    CommitStatus::Changed, kSameSizeOther, kPrevious, noTemporaries}});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, Commit, ::testing::ValuesIn(commitCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommitName, NoRoomForBakIsRefusedBeforeAnythingIsWritten) {
    // 251 bytes take ".bak" within the 255 a name may have, 252 do not.
    for (const std::size_t length : {251U, 252U}) {
        SCOPED_TRACE(length);
        Target t(false, std::string(length - 4, 'n') + ".xml");
        const auto before = t.names();
        const CommitStatus status = commitWithBackup(t.path, kNew, kOld, t.loaded);
        if (length == 251) {
            EXPECT_EQ(status, CommitStatus::Done);
            EXPECT_EQ(readBytes(t.bak), kOld);
        } else {
            EXPECT_EQ(status, CommitStatus::NameTooLong);
            EXPECT_EQ(readBytes(t.path), kOld);
            EXPECT_EQ(t.names(), before);
        }
    }
}

TEST(CommitRerun, SecondCommitKeepsTheFirstUndoCopyOnlyWhenAsked) {
    // The engine skips a commit whose text equals the loaded one; a real second change moves the
    // undo copy on by exactly one step.
    Target t(false);
    ASSERT_EQ(commitWithBackup(t.path, kNew, kOld, t.loaded), CommitStatus::Done);
    std::string bytes;
    FileSnapshot second;
    ASSERT_EQ(readRegularFile(t.path, bytes, &second), ReadStatus::Ok);
    EXPECT_EQ(commitWithBackup(t.path, "third", kNew, t.loaded), CommitStatus::Changed) << "stale snapshot";
    ASSERT_EQ(commitWithBackup(t.path, "third", kNew, second), CommitStatus::Done);
    EXPECT_EQ(readBytes(t.path), "third");
    EXPECT_EQ(readBytes(t.bak), kNew);
}

// Fails one step of the commit.
WriteStep gFailing = WriteStep::Open;
bool failOne(WriteStep step) {
    return step == gFailing;
}

struct FaultSetting {
    const char* name;
    std::function<void(Target&)> arrange;
};

class CommitFault : public ::testing::TestWithParam<std::tuple<WriteStep, int>> {};

std::vector<FaultSetting> faultSettings() {
    std::vector<FaultSetting> settings{
        {"NoPreviousBak", [](Target& t) { fs::remove(testing::fromPathText(t.bak)); }},
        {"PreviousBak", [](Target&) {}},
    };
#ifndef _WIN32
    settings.push_back({"PreviousBakIsALink", [](Target& t) {
                            fs::remove(t.bak);
                            fs::create_symlink("elsewhere", t.bak);
                        }});
    settings.push_back({"TargetHasASecondName", [](Target& t) { fs::create_hard_link(t.path, t.dir.file("x2")); }});
#endif
    return settings;
}

TEST_P(CommitFault, LeavesTargetAndPreviousBakByteForByte) {
    const auto [step, setting] = GetParam();
    const FaultSetting s = faultSettings()[static_cast<std::size_t>(setting)];
    SCOPED_TRACE(s.name);
    Target t;
    s.arrange(t);
    const auto before = t.names();
    const bool hadBak = exists(t.bak);
    const bool bakWasLink = fs::is_symlink(t.bak);
    const std::string bakBefore = hadBak && !bakWasLink ? readBytes(t.bak) : "";

    const HookGuard guard;
    gFailing = step;
    setWriteFaultHook(failOne);
    EXPECT_EQ(commitWithBackup(t.path, kNew, kOld, t.loaded), CommitStatus::Failed);
    setWriteFaultHook(nullptr);

    EXPECT_EQ(readBytes(t.path), kOld);
    EXPECT_EQ(exists(t.bak), hadBak);
    EXPECT_EQ(fs::is_symlink(t.bak), bakWasLink);
    if (hadBak && !bakWasLink) {
        EXPECT_EQ(readBytes(t.bak), bakBefore);
    }
    EXPECT_EQ(t.names(), before) << "no temporary file is left";
}

std::string faultName(const ::testing::TestParamInfo<std::tuple<WriteStep, int>>& info) {
    static const char* const steps[] = {"Open", "Write", "Flush", "Close", "Backup", "PlaceBackup", "Replace"};
    return std::string(steps[static_cast<int>(std::get<0>(info.param))]) +
           faultSettings()[static_cast<std::size_t>(std::get<1>(info.param))].name;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, CommitFault,
                         ::testing::Combine(::testing::Values(WriteStep::Open, WriteStep::Write, WriteStep::Flush,
                                                              WriteStep::Close, WriteStep::Backup,
                                                              WriteStep::PlaceBackup, WriteStep::Replace),
                                            ::testing::Range(0, static_cast<int>(faultSettings().size()))),
                         faultName);

#ifndef _WIN32
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(CommitMode, TargetAndBakKeepTheTargetsBits) {
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "copied undo copy" : "linked undo copy");
        Target t;
        ASSERT_EQ(::chmod(t.bak.c_str(), 0666), 0);
        ASSERT_EQ(::chmod(t.path.c_str(), 0640), 0);
        if (secondName) {
            fs::create_hard_link(t.path, t.dir.file("second.xml"));
        }
        std::string bytes;
        ASSERT_EQ(readRegularFile(t.path, bytes, &t.loaded), ReadStatus::Ok);
        ASSERT_EQ(commitWithBackup(t.path, kNew, kOld, t.loaded), CommitStatus::Done);
        EXPECT_EQ(modeOf(t.path), 0640U);
        EXPECT_EQ(modeOf(t.bak), 0640U) << "never wider than the target";
    }
}

bool killAtChosenStep(WriteStep step) {
    if (step == gFailing) {
        ::raise(SIGKILL);
    }
    return false;
}

class KilledCommit : public ::testing::TestWithParam<WriteStep> {};

// A save killed just before each of its steps leaves the target as it was and the .bak as the old
// target or the previous .bak; the next save clears what the killed one left.
TEST_P(KilledCommit, LeavesOldTextsAndTheNextSaveClearsUp) {
    for (const bool withBak : {false, true}) {
        SCOPED_TRACE(withBak ? "with a previous .bak" : "first .bak");
        Target t(withBak);
        const auto before = t.names();
        gFailing = GetParam();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setWriteFaultHook(killAtChosenStep);
            commitWithBackup(t.path, kNew, kOld, t.loaded);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        EXPECT_EQ(readBytes(t.path), kOld);
        // The hook runs before a step: killed at Replace, the new .bak is already in place.
        const std::string bak = contentOf(t.bak);
        if (GetParam() == WriteStep::Replace) {
            EXPECT_EQ(bak, kOld);
        } else {
            EXPECT_EQ(bak, withBak ? kPrevious : "");
        }

        ASSERT_EQ(commitWithBackup(t.path, kNew, kOld, t.loaded), CommitStatus::Done);
        EXPECT_EQ(readBytes(t.path), kNew);
        EXPECT_EQ(readBytes(t.bak), kOld);
        auto expected = before;
        expected.insert(t.name + ".bak");
        EXPECT_EQ(t.names(), expected) << "no temporary file is left";
    }
}

INSTANTIATE_TEST_SUITE_P(BeforeEveryStep, KilledCommit,
                         ::testing::Values(WriteStep::Open, WriteStep::Write, WriteStep::Flush, WriteStep::Close,
                                           WriteStep::Backup, WriteStep::PlaceBackup, WriteStep::Replace));

// A text the disk would not confirm is never put in place: a save that went on without its flush, or
// past a failed one, could leave the file empty after a power cut.
TEST(CommitFlush, AFlushTheDiskRefusesFailsTheSave) {
    struct Case {
        const char* name;
        int failing;  // which flush of the save fails, counted from 1
        bool secondName;
        std::function<bool(Target&)> save;
    };
    const auto commit = [](Target& t) { return commitWithBackup(t.path, kNew, kOld, t.loaded) == CommitStatus::Done; };
    const Case cases[] = {
        {"the new text of a commit", 1, false, commit},
        {"the undo copy written as a copy", 2, true, commit},
        {"the plain replacement", 1, false, [](Target& t) { return replaceFileContent(t.path, kNew); }},
        {"the replacement of a file that was read", 1, false,
         [](Target& t) { return replaceIfUnchanged(t.path, kNew, kOld, t.loaded) == CommitStatus::Done; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target t;
        if (c.secondName) {
            fs::create_hard_link(t.path, t.dir.file("second.xml"));
        }
        const auto before = t.names();
        gFsyncsUntilFailure = c.failing;
        const bool saved = c.save(t);
        const int unused = gFsyncsUntilFailure.exchange(0);
        EXPECT_EQ(unused, 0) << "the save made fewer flushes";
        EXPECT_FALSE(saved);
        EXPECT_EQ(readBytes(t.path), kOld);
        EXPECT_EQ(readBytes(t.bak), kPrevious);
        EXPECT_EQ(t.names(), before) << "no temporary file is left";
    }
}

TEST(CommitOwner, TargetAndBakKeepTheTargetsOwnerAndGroup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another owner";
    }
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "copied undo copy" : "linked undo copy");
        Target t;
        ASSERT_EQ(::chown(t.path.c_str(), 1234, 5678), 0);
        if (secondName) {
            fs::create_hard_link(t.path, t.dir.file("second.xml"));
        }
        std::string bytes;
        ASSERT_EQ(readRegularFile(t.path, bytes, &t.loaded), ReadStatus::Ok);
        ASSERT_EQ(commitWithBackup(t.path, kNew, kOld, t.loaded), CommitStatus::Done);
        for (const std::string& path : {t.path, t.bak}) {
            struct stat st {};
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 1234U) << path;
            EXPECT_EQ(st.st_gid, 5678U) << path;
        }
    }
}
#endif

// The plain replacement for other callers.
class Replace : public ::testing::TestWithParam<WriteStep> {};

TEST_P(Replace, EveryFailingStepLeavesTargetAsItWas) {
    const HookGuard guard;
    TempDir dir;
    const std::string existing = dir.file("pool.xml");
    const std::string missing = dir.file("new.xml");
    writeBytes(existing, kOld);
    gFailing = GetParam();
    setWriteFaultHook(failOne);
    EXPECT_FALSE(replaceFileContent(existing, kNew));
    EXPECT_FALSE(replaceFileContent(missing, kNew));
    setWriteFaultHook(nullptr);
    EXPECT_EQ(readBytes(existing), kOld);
    EXPECT_FALSE(exists(missing));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, Replace,
                         ::testing::Values(WriteStep::Open, WriteStep::Write, WriteStep::Flush, WriteStep::Close,
                                           WriteStep::Replace));

TEST(ReplaceFile, CreatesReplacesAndRefusesAFolder) {
    TempDir dir;
    // A long name: the temporary name must not grow with it.
    const std::string path = dir.file(std::string(251, 'p'));
    ASSERT_TRUE(replaceFileContent(path, kOld));
    ASSERT_TRUE(replaceFileContent(path, kNew));
    EXPECT_EQ(readBytes(path), kNew);
    const std::string folder = dir.file("folder.xml");
    fs::create_directory(testing::fromPathText(folder));
    EXPECT_FALSE(replaceFileContent(folder, kNew));
    EXPECT_FALSE(replaceFileContent(dir.file("no/such.xml"), kNew));
    EXPECT_FALSE(replaceFileContent("", kNew));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

#ifndef _WIN32
TEST(ReplaceFile, KeepsModeAndLinks) {
    TempDir dir;
    const std::string real = dir.file("real.xml");
    const std::string link = dir.file("link.xml");
    writeBytes(real, kOld);
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    fs::create_symlink("real.xml", link);
    ASSERT_TRUE(replaceFileContent(link, kNew));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBytes(real), kNew);
    EXPECT_EQ(modeOf(real), 0640U);
}

TEST(ReplaceFile, ReadOnlyFolderLeavesTargetAsItWas) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores the folder's mode";
    }
    TempDir dir;
    const std::string path = dir.file("pool.xml");
    writeBytes(path, kOld);
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(replaceFileContent(path, kNew));
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(readBytes(path), kOld);
}
#endif

}  // namespace
}  // namespace tessivar
