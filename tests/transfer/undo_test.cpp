// Undoing a transfer: the target and its .bak swap texts, safely, and a cut-short swap is finished.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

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

std::atomic<int> replacesLeft{0};

// Lets replacesLeft replacements pass, then fails the next one.
bool failAReplace(WriteStep step) {
    return step == WriteStep::Replace && replacesLeft.fetch_sub(1) == 0;
}

TEST(Undo, FailedUndoLeavesBothFiles) {
    TempDir dir;
    const std::string target = dir.file("t.xml");
    // The swap file, the target, then the .bak are each written by a replacement.
    for (int passing = 0; passing < 3; ++passing) {
        writeBytes(target, kNew);
        writeBytes(target + ".bak", kOld);
        replacesLeft = passing;
        setWriteFaultHook(failAReplace);
        const UndoResult result = undoTransfer(target);
        setWriteFaultHook(nullptr);
        EXPECT_EQ(result, UndoResult::NotSaved) << passing;
        EXPECT_EQ(readBytes(target), kNew) << passing;
        EXPECT_EQ(readBytes(target + ".bak"), kOld) << passing;
        EXPECT_FALSE(exists(undoSwapPath(target))) << passing;
    }
}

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
