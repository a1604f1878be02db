// Undo puts back the text from before the file's last recorded change, only when it knows that change is
// what the file and its .bak still hold; refused, it writes nothing; done, it is a recorded change itself.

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

TEST(Undo, UndoThenRedoByteForByteEachARecordedChange) {
    TempDir dir;
    const std::string target = transferred(dir, "目标.xml");
    ChangeRecord transfer;
    ASSERT_TRUE(lastChange(target, transfer));

    const UndoCheck check = checkUndo(target);
    EXPECT_EQ(check.result, UndoResult::Done);
    EXPECT_EQ(check.time, transfer.time);
    EXPECT_EQ(check.fileName, "目标.xml");

    UndoDone done;
    ASSERT_EQ(undoTransfer(target, false, &done), UndoResult::Done);
    EXPECT_EQ(readBytes(target), kOld);
    EXPECT_EQ(readBytes(target + ".bak"), kNew);
    EXPECT_EQ(done.time, transfer.time);
    EXPECT_EQ(undoDoneMessage(done), "已将 目标.xml 恢复到 " + transfer.time.substr(0, 10) + " " +
                                         transfer.time.substr(11, 8) + " 执行前的内容，再次撤销可恢复");
    ChangeRecord undo;
    ASSERT_TRUE(lastChange(target, undo));
    EXPECT_EQ(undo.action, "undo");
    EXPECT_EQ(undo.mode, "");
    EXPECT_EQ(undo.poolId, "2");
    EXPECT_EQ(undo.before, 3);
    EXPECT_EQ(undo.after, 1);

    // The redo is a second undo, of the undo.
    ASSERT_EQ(undoTransfer(target, false, &done), UndoResult::Done);
    EXPECT_EQ(readBytes(target), kNew);
    EXPECT_EQ(readBytes(target + ".bak"), kOld);
    EXPECT_EQ(done.time, undo.time);
    EXPECT_EQ(versionTexts(target), (std::set<std::string>{std::string(kOld), std::string(kNew)}));
    EXPECT_FALSE(exists(undoSwapPath(target)));
}

// What undo cannot vouch for, or must never put in place: refused by check and by run alike, nothing
// written. forceable: whether --force goes ahead.
TEST(Undo, RefusalsWriteNothing) {
    struct Case {
        const char* name;
        void (*arrange)(const TempDir& dir, const std::string& target);
        UndoResult result;
        bool forceable;
    };
    const Case cases[] = {
        {"a hand-made .bak, no record",
         [](const TempDir& dir, const std::string&) {
             std::filesystem::remove_all(dir.path() / std::string(kHistoryFolderName));
         },
         UndoResult::NotRecorded, true},
        {"a stock program saved the file after the transfer",
         [](const TempDir&, const std::string& t) { writeBytes(t, kOther); }, UndoResult::ChangedSince, true},
        {"the .bak replaced by hand after the transfer",
         [](const TempDir&, const std::string& t) { writeBytes(t + ".bak", kOther); }, UndoResult::NotRecorded, true},
        {"a text note in the .bak",
         [](const TempDir&, const std::string& t) { writeBytes(t + ".bak", "remember to buy 600519\r\n"); },
         UndoResult::BackupDamaged, false},
        {"an empty .bak", [](const TempDir&, const std::string& t) { writeBytes(t + ".bak", ""); },
         UndoResult::BackupDamaged, false},
        {"a .bak cut short", [](const TempDir&, const std::string& t) { writeBytes(t + ".bak", kOld.substr(0, 9)); },
         UndoResult::BackupDamaged, false},
        {"no .bak", [](const TempDir&, const std::string& t) { std::filesystem::remove(fromPathText(t + ".bak")); },
         UndoResult::NoBackup, false},
        {"a folder at .bak",
         [](const TempDir&, const std::string& t) {
             std::filesystem::remove(fromPathText(t + ".bak"));
             std::filesystem::create_directory(fromPathText(t + ".bak"));
         },
         UndoResult::BackupNotAFile, false},
#ifndef _WIN32
        // Root's undo once put a 0600 file's text into the pool and the pool's over it.
        {"a link at .bak to another file",
         [](const TempDir& dir, const std::string& t) {
             const std::string secret = dir.write("secret", "<secret>key</secret>");
             std::filesystem::permissions(fromPathText(secret),
                                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
             std::filesystem::remove(fromPathText(t + ".bak"));
             std::filesystem::create_symlink(fromPathText(secret), fromPathText(t + ".bak"));
         },
         UndoResult::BackupNotAFile, false},
#endif
    };
    for (const Case& c : cases) {
        for (const bool force : {false, true}) {
            TempDir dir;
            const std::string target = transferred(dir);
            c.arrange(dir, target);
            const auto before = everything(dir);
            EXPECT_EQ(checkUndo(target).result, c.result) << c.name;
            if (force && c.forceable) {
                continue;
            }
            EXPECT_EQ(undoTransfer(target, force), c.result) << c.name << (force ? ", forced" : "");
            EXPECT_EQ(everything(dir), before) << c.name << (force ? ", forced" : "");
            EXPECT_FALSE(undoMessage(c.result).empty());
        }
    }
    EXPECT_EQ(undoMessage(UndoResult::NotRecorded),
              "目标文件的备份（.bak）不是本工具的执行留下的，未撤销；确需撤销请用 --force");
    EXPECT_EQ(undoMessage(UndoResult::ChangedSince), "目标文件在上次执行后已被其他程序改动，撤销会丢失这些改动");
    TempDir dir;
    EXPECT_EQ(undoTransfer(dir.file("gone.xml")), UndoResult::TargetMissing);
    EXPECT_EQ(checkUndo(dir.file("gone.xml")).result, UndoResult::TargetMissing);
    EXPECT_FALSE(exists(dir.file("gone.xml.bak")));
}

// A forced undo puts the .bak's text in place and keeps the text it replaces as a version, so it loses
// nothing; as a recorded change of its own, a plain undo then redoes it.
TEST(Undo, ForcedUndoKeepsWhatItReplaces) {
    struct Case {
        const char* name;
        bool recorded;          // a transfer made the .bak; else it is hand-made
        std::string_view file;  // the target's text when undone
        bool namesTime;
    };
    for (const Case& c :
         {Case{"a hand-made .bak", false, kNew, false}, Case{"saved by another program since", true, kOther, true}}) {
        TempDir dir;
        const std::string target = c.recorded ? transferred(dir) : dir.write("t.xml", kNew);
        if (!c.recorded) {
            writeBytes(target + ".bak", kOld);
        }
        writeBytes(target, c.file);
        UndoDone done;
        ASSERT_EQ(undoTransfer(target, true, &done), UndoResult::Done) << c.name;
        EXPECT_EQ(readBytes(target), kOld) << c.name;
        EXPECT_EQ(readBytes(target + ".bak"), c.file) << c.name;
        EXPECT_TRUE(versionTexts(target).contains(std::string(c.file))) << c.name;
        EXPECT_EQ(done.time.empty(), !c.namesTime) << c.name;
        EXPECT_EQ(done.fileName, "t.xml");
        if (!c.namesTime) {
            EXPECT_EQ(undoDoneMessage(done), "已将 t.xml 恢复到备份（.bak）中的内容，再次撤销可恢复");
        }

        ASSERT_EQ(undoTransfer(target), UndoResult::Done) << c.name;
        EXPECT_EQ(readBytes(target), c.file) << c.name;
        EXPECT_EQ(readBytes(target + ".bak"), kOld) << c.name;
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
        const std::string target = transferred(dir);
        const std::string readOnly = c.targetReadOnly ? target : target + ".bak";
        // The .bak is a second link of the old target: make it a file of its own first.
        const std::string bakText = readBytes(target + ".bak");
        std::filesystem::remove(fromPathText(target + ".bak"));
        writeBytes(target + ".bak", bakText);
        makeReadOnly(readOnly, true);
        const auto before = everything(dir);
        EXPECT_EQ(undoTransfer(target, true), c.result) << c.name;
        EXPECT_FALSE(undoMessage(c.result).empty());
        EXPECT_EQ(everything(dir), before) << c.name << ": no swap or temporary file";
        makeReadOnly(readOnly, false);
    }
}

// What another program does to the target at one step of the undo's commit.
struct Meddling {
    int atStep = -1;
    std::string path;
    bool remove = false;
};
Meddling meddling;
std::atomic<int> stepsTaken{0};

bool meddle(WriteStep) {
    if (stepsTaken.fetch_add(1) == meddling.atStep) {
        if (meddling.remove) {
            std::filesystem::remove(fromPathText(meddling.path));
        } else {
            writeBytes(meddling.path, kOther);
        }
    }
    return false;
}

// A target written by another program while the undo runs keeps that program's text, and the .bak the
// transfer made stays, so that nothing of the texts is lost.
TEST(Undo, TargetChangedMeanwhile) {
    for (const bool remove : {false, true}) {
        TempDir dir;
        const std::string target = transferred(dir);
        meddling = {0, target, remove};
        stepsTaken = 0;
        setWriteFaultHook(meddle);
        const UndoResult result = undoTransfer(target);
        setWriteFaultHook(nullptr);
        EXPECT_EQ(result, UndoResult::TargetChanged) << remove;
        EXPECT_EQ(exists(target), !remove);
        if (!remove) {
            EXPECT_EQ(readBytes(target), kOther);
        }
        EXPECT_EQ(readBytes(target + ".bak"), kOld) << remove;
        ChangeRecord last;
        ASSERT_TRUE(lastChange(target, last));
        EXPECT_EQ(last.action, "transfer") << "a refused undo records nothing";
    }
}

}  // namespace
}  // namespace tessivar::testing
