// An undo that fails, is killed or finds what a killed command left: it loses neither text, and the next
// command settles what was left.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "platform/history.h"
#include "support/recorded_change.h"
#include "support/temp_dir.h"
#include "transfer/restore.h"
#include "transfer/transfer_fixture.h"
#include "transfer/transfer_plan.h"
#include "transfer/undo.h"
#include "transfer/undo_fixture.h"

namespace tessivar::testing {
namespace {

using namespace undo_fixture;

std::atomic<int> stepsLeft{0};

// Lets stepsLeft steps of the replacements pass, then fails the next one.
bool failAStep(WriteStep) {
    return stepsLeft.fetch_sub(1) == 0;
}

// Failing at each step of its commit in turn, the undo leaves target, .bak and history as they were.
TEST(Undo, FailedUndoLeavesBothFiles) {
    for (int passing = 0;; ++passing) {
        ASSERT_LT(passing, 64) << "the undo never got through";
        TempDir dir;
        const std::string target = transferred(dir);
        const auto before = everything(dir);
        stepsLeft = passing;
        setWriteFaultHook(failAStep);
        const UndoResult result = undoTransfer(target);
        setWriteFaultHook(nullptr);
        if (result == UndoResult::Done) {
            EXPECT_GT(passing, 0);
            EXPECT_EQ(readBytes(target), kOld);
            break;
        }
        EXPECT_EQ(result, UndoResult::NotSaved) << passing;
        EXPECT_EQ(everything(dir), before) << passing;
    }
}

// Temporaries of killed undos and exports of this file ('r'), which nothing removed, are gone after the
// next command that writes the file, whichever it is; another file's stay.
TEST(Undo, NextCommandRemovesLeftReplacementTemporaries) {
    const std::string a = "<stk setcode=\"0\" code=\"A\"/>";
    const std::string b = "<stk setcode=\"0\" code=\"B\"/>";
    struct Case {
        const char* name;
        bool (*run)(const std::string& target);
    };
    const Case cases[] = {
        {"undo", [](const std::string& t) { return undoTransfer(t) == UndoResult::Done; }},
        {"restore", [](const std::string& t) { return restoreVersion(t, 1) == RestoreResult::Done; }},
        {"transfer",
         [](const std::string& t) {
             return transferFrom(PoolFormat::Tdx, poolRow(PoolFormat::Tdx, t, 1),
                                 TransferSource::pool(poolRow(PoolFormat::Tdx, t, 2)),
                                 MergeMode::Overwrite) == TransferResult::Done;
         }},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string target = dir.write("t.xml", tdxGroupedFile({a, b}));
        recordChange(target, tdxGroupedFile({a + b, b}));
        const std::string other = dir.write("u.xml", kOld);
        std::set<std::string> left;
        for (const std::string name : {"t.xml", "t.xml.bak", "t.xml.undo"}) {
            left.insert(dir.write(detail::temporaryName(name, detail::kReplacement, 1, 0), std::string(1 << 16, 'x')));
        }
        const std::string foreign = dir.write(detail::temporaryName("u.xml", detail::kReplacement, 1, 0), "x");
        ASSERT_TRUE(c.run(target)) << c.name;
        for (const std::string& path : left) {
            EXPECT_FALSE(exists(path)) << c.name << ": " << path;
        }
        EXPECT_TRUE(exists(foreign)) << c.name;
        EXPECT_EQ(readBytes(other), kOld) << c.name;
    }
}

#ifndef _WIN32
std::atomic<int> stepsBeforeKill{0};
WriteStep killAt = WriteStep::Open;

bool killAtChosenStep(WriteStep) {
    if (stepsBeforeKill.fetch_sub(1) == 0) {
        ::raise(SIGKILL);
    }
    return false;
}

bool killAtReplace(WriteStep step) {
    if (step == killAt) {
        ::raise(SIGKILL);
    }
    return false;
}

template <class Body>
void inKilledChild(Body body) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        body();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

// A transfer killed between placing its new .bak (a link of the target) and replacing the target left
// the real undo copy in a .tsv-k temporary: undo then exited 0 and changed nothing. The next undo first
// puts that copy back, then undoes the transfer before it.
TEST(Undo, FinishesATransferKilledBeforeItReplacedTheTarget) {
    TempDir dir;
    const std::string target = transferred(dir);
    inKilledChild([&] {
        std::string text;
        FileSnapshot loaded;
        readRegularFile(target, text, &loaded);
        killAt = WriteStep::Replace;
        setWriteFaultHook(killAtReplace);
        commitWithBackup(target, "<root>third</root>", text, loaded);
    });
    ASSERT_EQ(readBytes(target), kNew);
    ASSERT_EQ(readBytes(target + ".bak"), kNew) << "the kill left the .bak as a link of the target";
    EXPECT_EQ(checkUndo(target).result, UndoResult::NotRecorded);
    ASSERT_EQ(undoTransfer(target), UndoResult::Done);
    EXPECT_EQ(readBytes(target), kOld);
    EXPECT_EQ(readBytes(target + ".bak"), kNew);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        EXPECT_FALSE(pathText(entry.path().filename()).starts_with(".tsv-")) << entry.path();
    }
}

// Killed before each step in turn, the undo loses neither text; the next undo settles what the kill left,
// so that target and .bak hold both again, and either finishes the job or refuses without writing.
TEST(Undo, KilledAtEveryStepLosesNothing) {
    for (int step = 0;; ++step) {
        ASSERT_LT(step, 64);
        TempDir dir;
        const std::string target = transferred(dir);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            stepsBeforeKill = step;
            setWriteFaultHook(killAtChosenStep);
            undoTransfer(target);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status)) {
            break;  // every step passed
        }

        std::set<std::string> kept;
        for (const auto& [path, text] : everything(dir)) {
            kept.insert(text);
        }
        EXPECT_TRUE(kept.contains(std::string(kOld)) && kept.contains(std::string(kNew))) << step;
        const bool undone = readBytes(target) == kOld;
        const UndoResult next = undoTransfer(target);
        const std::set<std::string> pair{readBytes(target), readBytes(target + ".bak")};
        EXPECT_EQ(pair, (std::set<std::string>{std::string(kOld), std::string(kNew)})) << step;
        if (!undone) {
            EXPECT_EQ(next, UndoResult::Done) << step;
            EXPECT_EQ(readBytes(target), kOld) << step;
        } else {
            // The commit was done, its record not yet: the next undo cannot vouch for it.
            EXPECT_EQ(next, UndoResult::ChangedSince) << step;
        }
        EXPECT_FALSE(exists(undoSwapPath(target))) << step;
    }
}
#endif

// What an older build's undo cut short leaves, by the step it reached, and what the next (forced) undo
// makes of it; a .undo that no undo made is never put in the .bak.
TEST(Undo, SwapFoundHalfDoneIsSettled) {
    TempDir dir;
    const std::string target = dir.file("t.xml");
    constexpr std::string_view kNote = "a note the user keeps as t.xml.undo";
    struct Case {
        std::string name;
        std::string_view target, bak, swap;
        UndoResult result;
        std::string_view targetAfter, bakAfter;
        bool swapLeft;
    };
    const Case cases[] = {
        // The swap file written, nothing else: rolled back, then the undo runs.
        {"after the swap file", kNew, kOld, kNew, UndoResult::Done, kOld, kNew, false},
        // The target took the .bak's text: the .bak takes the swap file's.
        {"after the target", kOld, kOld, kNew, UndoResult::Done, kOld, kNew, false},
        {"after the .bak", kOld, kNew, kNew, UndoResult::Done, kOld, kNew, false},
        // The target changed since: the texts are left for the user.
        {"changed since", kOther, kOld, kNew, UndoResult::LeftoverSwap, kOther, kOld, true},
        // Not a pool text: no undo made it, so it stays where it is and out of the .bak.
        {"a foreign .undo", kOld, kOld, kNote, UndoResult::Done, kOld, kOld, true},
    };
    for (const Case& c : cases) {
        writeBytes(target, c.target);
        writeBytes(target + ".bak", c.bak);
        writeBytes(undoSwapPath(target), c.swap);
        EXPECT_EQ(undoTransfer(target, true), c.result) << c.name;
        EXPECT_EQ(readBytes(target), c.targetAfter) << c.name;
        EXPECT_EQ(readBytes(target + ".bak"), c.bakAfter) << c.name;
        EXPECT_EQ(exists(undoSwapPath(target)), c.swapLeft) << c.name;
        if (c.swapLeft) {
            EXPECT_EQ(readBytes(undoSwapPath(target)), c.swap) << c.name;
        }
        std::filesystem::remove(fromPathText(undoSwapPath(target)));
    }
#ifndef _WIN32
    // A link at .undo is no swap file either: what it points to never reaches the .bak.
    const std::string elsewhere = dir.write("elsewhere.xml", "<root>elsewhere</root>");
    writeBytes(target, kOld);
    writeBytes(target + ".bak", kOld);
    std::filesystem::create_symlink(fromPathText(elsewhere), fromPathText(undoSwapPath(target)));
    EXPECT_EQ(undoTransfer(target, true), UndoResult::Done);
    EXPECT_EQ(readBytes(target + ".bak"), kOld);
    EXPECT_EQ(readBytes(elsewhere), "<root>elsewhere</root>");
#endif
}

}  // namespace
}  // namespace tessivar::testing
