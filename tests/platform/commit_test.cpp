// The one step that puts a new text in place with its undo copy: what each state of the target and its
// .bak gives, and that a refused commit leaves both byte for byte.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
#include "support/commit_target.h"

namespace tessivar {
namespace {

using namespace commit_fixture;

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

}  // namespace
}  // namespace tessivar
