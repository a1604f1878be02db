// Undoing a transfer: the target and its .bak swap texts, safely, and a cut-short swap is finished.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "transfer/undo.h"

namespace tessivar::testing {
namespace {

constexpr std::string_view kOld = "<root>old\r\n</root>";
constexpr std::string_view kNew = "<root>new</root>\r\n";

bool exists(const std::string& path) {
    return std::filesystem::exists(fromPathText(path));
}

TEST(Undo, UndoThenRedoByteForByte) {
    TempDir dir;
    const std::string target = dir.file("目标.xml");
    writeBytes(target, kNew);
    writeBytes(target + ".bak", kOld);
    ASSERT_EQ(undoTransfer(target), UndoResult::Done);
    EXPECT_EQ(readBytes(target), kOld);
    EXPECT_EQ(readBytes(target + ".bak"), kNew);
    EXPECT_FALSE(exists(undoSwapPath(target)));
    ASSERT_EQ(undoTransfer(target), UndoResult::Done);
    EXPECT_EQ(readBytes(target), kNew);
    EXPECT_EQ(readBytes(target + ".bak"), kOld);
    EXPECT_FALSE(exists(undoSwapPath(target)));
}

TEST(Undo, WithoutAnUndoCopyNothingChanges) {
    TempDir dir;
    const std::string target = dir.file("t.xml");
    struct Case {
        std::string name;
        bool bakIsFolder;
        UndoResult result;
    };
    for (const Case& c :
         {Case{"no .bak", false, UndoResult::NoBackup}, Case{".bak is a folder", true, UndoResult::BackupNotAFile}}) {
        writeBytes(target, kNew);
        std::filesystem::remove_all(fromPathText(target + ".bak"));
        if (c.bakIsFolder)
            std::filesystem::create_directory(fromPathText(target + ".bak"));
        EXPECT_EQ(undoTransfer(target), c.result) << c.name;
        EXPECT_EQ(readBytes(target), kNew) << c.name;
        EXPECT_EQ(exists(target + ".bak"), c.bakIsFolder) << c.name;
        EXPECT_FALSE(exists(undoSwapPath(target))) << c.name;
    }
    EXPECT_EQ(undoTransfer(dir.file("gone.xml")), UndoResult::TargetMissing);
    EXPECT_FALSE(exists(dir.file("gone.xml.bak")));
}

std::atomic<int> stepsLeft{0};

// Lets stepsLeft steps of the replacements pass, then fails the next one.
bool failAStep(WriteStep) {
    return stepsLeft.fetch_sub(1) == 0;
}

// The swap file, the target, then the .bak are each written by a replacement of five steps (Open,
// Write, Flush, Close, Replace).
constexpr int kUndoSteps = 15;

TEST(Undo, FailedUndoLeavesBothFiles) {
    TempDir dir;
    const std::string target = dir.file("t.xml");
    for (int passing = 0; passing < kUndoSteps; ++passing) {
        writeBytes(target, kNew);
        writeBytes(target + ".bak", kOld);
        stepsLeft = passing;
        setWriteFaultHook(failAStep);
        const UndoResult result = undoTransfer(target);
        setWriteFaultHook(nullptr);
        EXPECT_EQ(result, UndoResult::NotSaved) << passing;
        EXPECT_EQ(readBytes(target), kNew) << passing;
        EXPECT_EQ(readBytes(target + ".bak"), kOld) << passing;
        EXPECT_FALSE(exists(undoSwapPath(target))) << passing;
    }
}

void makeReadOnly(const std::string& path, bool readOnly) {
    namespace fs = std::filesystem;
    const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(fromPathText(path), write, readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

// By the mode bits on POSIX (also for root) and by the attribute on Windows; before anything is written.
TEST(Undo, ReadOnlyFilesAreRefused) {
    struct Case {
        const char* name;
        bool targetReadOnly;
        UndoResult result;
    };
    for (const Case& c : {Case{"read-only target", true, UndoResult::TargetReadOnly},
                          Case{"read-only .bak", false, UndoResult::BackupReadOnly}}) {
        TempDir dir;
        const std::string target = dir.file("t.xml");
        const std::string readOnly = c.targetReadOnly ? target : target + ".bak";
        writeBytes(target, kNew);
        writeBytes(target + ".bak", kOld);
        makeReadOnly(readOnly, true);
        const auto names = dir.names();
        EXPECT_EQ(undoTransfer(target), c.result) << c.name;
        EXPECT_FALSE(undoMessage(c.result).empty());
        EXPECT_EQ(readBytes(target), kNew) << c.name;
        EXPECT_EQ(readBytes(target + ".bak"), kOld) << c.name;
        EXPECT_EQ(dir.names(), names) << c.name << ": no swap or temporary file";
        makeReadOnly(readOnly, false);
    }
}

constexpr std::string_view kOther = "<root>written by another program meanwhile</root>";

// What another program does to a file at one step of the undo, counted as in kUndoSteps.
struct Meddling {
    int atStep = -1;
    std::string path;
    bool remove = false;
};
Meddling meddling;
std::atomic<int> stepsTaken{0};

bool meddle(WriteStep) {
    if (stepsTaken.fetch_add(1) == meddling.atStep) {
        if (meddling.remove)
            std::filesystem::remove(fromPathText(meddling.path));
        else
            writeBytes(meddling.path, kOther);
    }
    return false;
}

// A file written by another program while the undo runs keeps that program's text; nothing of the
// two texts the undo holds is lost, and no swap file is left to be misread by the next run.
TEST(Undo, FileChangedMeanwhile) {
    struct Case {
        const char* name;
        int atStep;  // 3: the swap file's Close, 8: the target's, 13: the .bak's
        bool onTarget;
        bool remove;
        UndoResult result;
        std::string_view targetAfter, bakAfter, swapAfter;  // empty: no file
    };
    const Case cases[] = {
        {"target, while the swap file is written", 3, true, false, UndoResult::TargetChanged, kOther, kOld, ""},
        {"target, while its new text is written", 8, true, false, UndoResult::TargetChanged, kOther, kOld, ""},
        // Only the swap file still holds the target's text then: it stays.
        {"target removed", 8, true, true, UndoResult::TargetChanged, "", kOld, kNew},
        // The target goes back to its own text.
        {".bak, while the swap file is written", 3, false, false, UndoResult::BackupChanged, kNew, kOther, ""},
        {".bak, while its new text is written", 13, false, false, UndoResult::BackupChanged, kNew, kOther, ""},
        {".bak removed", 13, false, true, UndoResult::BackupChanged, kNew, "", ""},
        // The target is written after the undo put the .bak's text in: the undo is done, the text stays.
        {"target, after it was replaced", 13, true, false, UndoResult::Done, kOther, kNew, ""},
    };
    const auto content = [](const std::string& path) { return exists(path) ? readBytes(path) : std::string(); };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string target = dir.file("t.xml");
        writeBytes(target, kNew);
        writeBytes(target + ".bak", kOld);
        meddling = {c.atStep, c.onTarget ? target : target + ".bak", c.remove};
        stepsTaken = 0;
        setWriteFaultHook(meddle);
        const UndoResult result = undoTransfer(target);
        setWriteFaultHook(nullptr);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(content(target), c.targetAfter) << c.name;
        EXPECT_EQ(content(target + ".bak"), c.bakAfter) << c.name;
        EXPECT_EQ(content(undoSwapPath(target)), c.swapAfter) << c.name;
        EXPECT_EQ(undoMessage(result).empty(), result == UndoResult::Done) << c.name;
    }
}

#ifndef _WIN32
std::atomic<int> stepsBeforeKill{0};

bool killAtChosenStep(WriteStep) {
    if (stepsBeforeKill.fetch_sub(1) == 0)
        ::raise(SIGKILL);
    return false;
}

// Killed before each step, the undo leaves both texts complete in the target, the .bak or the swap
// file, and the next undo ends where a whole one would have.
TEST(Undo, KilledAtEveryStepLosesNothing) {
    for (int step = 0; step < kUndoSteps; ++step) {
        TempDir dir;
        const std::string target = dir.file("t.xml");
        writeBytes(target, kNew);
        writeBytes(target + ".bak", kOld);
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
        ASSERT_TRUE(WIFSIGNALED(status)) << step;

        std::set<std::string> texts;
        for (const std::string& path : {target, target + ".bak", undoSwapPath(target)})
            if (exists(path))
                texts.insert(readBytes(path));
        EXPECT_TRUE(texts.contains(std::string(kNew)) && texts.contains(std::string(kOld))) << step;

        EXPECT_EQ(undoTransfer(target), UndoResult::Done) << step;
        EXPECT_EQ(readBytes(target), kOld) << step;
        EXPECT_EQ(readBytes(target + ".bak"), kNew) << step;
        EXPECT_FALSE(exists(undoSwapPath(target))) << step;
    }
}
#endif

// What an undo cut short leaves, by the step it reached, and what the next undo makes of it.
TEST(Undo, SwapFoundHalfDoneIsSettled) {
    TempDir dir;
    const std::string target = dir.file("t.xml");
    constexpr std::string_view kOther = "<root>changed since</root>";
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
    };
    for (const Case& c : cases) {
        writeBytes(target, c.target);
        writeBytes(target + ".bak", c.bak);
        writeBytes(undoSwapPath(target), c.swap);
        EXPECT_EQ(undoTransfer(target), c.result) << c.name;
        EXPECT_EQ(readBytes(target), c.targetAfter) << c.name;
        EXPECT_EQ(readBytes(target + ".bak"), c.bakAfter) << c.name;
        EXPECT_EQ(exists(undoSwapPath(target)), c.swapLeft) << c.name;
        if (c.swapLeft) {
            EXPECT_EQ(readBytes(undoSwapPath(target)), c.swap) << c.name;
        }
        std::filesystem::remove(fromPathText(undoSwapPath(target)));
    }
}

}  // namespace
}  // namespace tessivar::testing
