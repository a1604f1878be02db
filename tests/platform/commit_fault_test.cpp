// A commit that fails, is killed or is refused its flush at any step: the target and the previous undo
// copy stay byte for byte and no temporary file is left.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "platform/file_io.h"
#include "support/commit_target.h"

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

using namespace commit_fixture;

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

}  // namespace
}  // namespace tessivar
