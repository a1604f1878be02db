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

namespace tessivar::testing {
namespace {

constexpr std::string_view kOld = "<root>old\r\n</root>";
constexpr std::string_view kNew = "<root>new</root>\r\n";
constexpr std::string_view kOther = "<root>saved by a stock program</root>";

bool exists(const std::string& path) {
    return std::filesystem::exists(fromPathText(path));
}

// The change a transfer makes: the version of the old text, the commit with its .bak, the record.
void recordChange(const std::string& target, std::string_view newText) {
    ChangeRecord record;
    record.action = "transfer";
    record.mode = "append";
    record.poolId = "2";
    record.poolText = "短线";
    record.before = 1;
    record.after = 3;
    ASSERT_EQ(commitAsRead(target, newText, record), CommitStatus::Done);
}

// kOld in the target, then a recorded transfer to kNew: target kNew, .bak kOld.
std::string transferred(const TempDir& dir, std::string_view name = "t.xml") {
    const std::string target = dir.write(name, kOld);
    recordChange(target, kNew);
    return target;
}

// Every file under the folder (the history too) with its bytes, the lock left out: equal before and after
// a refusal means nothing was written.
std::map<std::string, std::string> everything(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (entry.is_symlink() || !entry.is_regular_file() || entry.path().filename() == ".tessivar.lock") {
            continue;
        }
        files[pathText(entry.path())] = readBytes(pathText(entry.path()));
    }
    return files;
}

// The texts the history holds for the file: every version still there.
std::set<std::string> versionTexts(const std::string& target) {
    std::set<std::string> texts;
    for (const HistoryVersion& v : fileHistory(target)) {
        texts.insert(readBytes(v.path));
    }
    return texts;
}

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
