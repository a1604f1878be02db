// Putting a version back: a recorded change of its own, with a transfer's checks, and a dry run that says
// per pool what would change and fails as the real run would.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/history.h"
#include "support/recorded_change.h"
#include "support/temp_dir.h"
#include "transfer/restore.h"
#include "transfer/transfer_fixture.h"
#include "transfer/undo.h"

namespace tessivar::testing {
namespace {

std::string stocks(std::initializer_list<const char*> codes) {
    std::string text;
    for (const char* code : codes) {
        text += std::string("<stk setcode=\"1\" code=\"") + code + "\"/>";
    }
    return text;
}

// The change a transfer into pool P1 makes: the version, the commit, the record.
void recordChange(const std::string& file, const std::string& newText) {
    ChangeRecord record;
    record.action = "transfer";
    record.mode = "overwrite";
    record.poolId = "P1";
    record.poolText = "pool P1";
    ASSERT_EQ(commitAsRead(file, newText, record), CommitStatus::Done);
}

// Three texts of one file, each from a recorded change: version 1 holds kSecond, version 2 kFirst.
struct Versions {
    std::string first;
    std::string second;
    std::string third;
    std::string file;
};

Versions threeTexts(const TempDir& dir, PoolFormat format = PoolFormat::Tdx) {
    Versions v;
    v.first = poolFile(format, {stocks({"A", "B", "C"}), stocks({"X"})});
    v.second = poolFile(format, {stocks({"A"}), stocks({"X"})});
    v.third = poolFile(format, {stocks({"A", "D"}), stocks({"X"})});
    v.file = dir.write("t.xml", v.first);
    recordChange(v.file, v.second);
    recordChange(v.file, v.third);
    return v;
}

std::map<std::string, std::string> everything(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (entry.is_regular_file() && entry.path().filename() != ".tessivar.lock") {
            files[pathText(entry.path())] = readBytes(pathText(entry.path()));
        }
    }
    return files;
}

TEST(Restore, PutsTheVersionBackAsAChangeThatUndoes) {
    TempDir dir;
    const Versions v = threeTexts(dir);
    ASSERT_EQ(restoreVersion(v.file, 2), RestoreResult::Done);
    EXPECT_EQ(readBytes(v.file), v.first);
    EXPECT_EQ(readBytes(v.file + ".bak"), v.third);

    ChangeRecord last;
    ASSERT_TRUE(lastChange(v.file, last));
    EXPECT_EQ(last.action, "restore");
    EXPECT_EQ(last.mode, "");
    EXPECT_EQ(last.poolId, "P1");
    EXPECT_EQ(last.before, 2);
    EXPECT_EQ(last.after, 3);
    const std::vector<HistoryVersion> history = fileHistory(v.file);
    ASSERT_EQ(history.size(), 3U);
    EXPECT_EQ(readBytes(history[0].path), v.third);

    // Undone like any change, which brings back the text the restore replaced.
    ASSERT_EQ(undoTransfer(v.file), UndoResult::Done);
    EXPECT_EQ(readBytes(v.file), v.third);
}

// Pools are matched by id whichever layout the file has; only those whose count changes are listed, a
// pool the version lacks going to 0 and one only the version has coming from 0.
TEST(Restore, DryRunComparesPoolCountsAndWritesNothing) {
    for (const PoolFormat format : {PoolFormat::Tdx, PoolFormat::Dzh}) {
        TempDir dir;
        const std::string file = dir.write("t.xml", poolFile(format, {stocks({"A", "B", "C"}), stocks({"X"})}));
        recordChange(file, poolFile(format, {stocks({"A"}), stocks({"X"}), stocks({"N", "M"})}));
        // The change left a lock file; the dry run asks the lock without leaving one of its own.
        std::filesystem::remove(fromPathText(dir.file(".tessivar.lock")));
        const auto before = everything(dir);
        const RestorePlan plan = planRestore(file, 1);
        EXPECT_FALSE(std::filesystem::exists(fromPathText(dir.file(".tessivar.lock"))));
        ASSERT_EQ(plan.result, RestoreResult::Done);
        ASSERT_EQ(plan.pools.size(), 2U);
        EXPECT_EQ(plan.pools[0].path, poolPath(format, 1));
        EXPECT_EQ(plan.pools[0].id, "P1");
        EXPECT_EQ(plan.pools[0].text, "pool P1");
        EXPECT_EQ(plan.pools[0].now, 1);
        EXPECT_EQ(plan.pools[0].after, 3);
        EXPECT_EQ(plan.pools[1].id, "P3");
        EXPECT_EQ(plan.pools[1].now, 2);
        EXPECT_EQ(plan.pools[1].after, 0);
        EXPECT_EQ(everything(dir), before);
    }
}

void makeReadOnly(const std::string& path, bool readOnly) {
    namespace fs = std::filesystem;
    const auto write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(fromPathText(path), write, readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

// Replaces a version's file by another text, leaving any other link of its old file alone.
void replaceVersion(const std::string& file, int number, const std::string& text) {
    for (const HistoryVersion& v : fileHistory(file)) {
        if (v.number == number) {
            std::filesystem::remove(fromPathText(v.path));
            writeBytes(v.path, text);
        }
    }
}

// Each refusal of the restore: the dry run gives the same, and neither writes anything.
TEST(Restore, RefusalsAreTheDryRunsAndWriteNothing) {
    struct Case {
        const char* name;
        int number;
        void (*arrange)(const Versions& v);
        void (*tidy)(const Versions& v);
        RestoreResult result;
    };
    const auto none = [](const Versions&) {};
    const Case cases[] = {
        {"version 0", 0, none, none, RestoreResult::NoSuchVersion},
        {"past the oldest", 3, none, none, RestoreResult::NoSuchVersion},
        {"a version overwritten with a note", 1, [](const Versions& v) { replaceVersion(v.file, 1, "a note"); }, none,
         RestoreResult::VersionDamaged},
        {"a version of the same size, other bytes", 1,
         [](const Versions& v) {
             std::string other = v.second;
             other[other.find("code=\"A\"") + 6] = 'Z';
             replaceVersion(v.file, 1, other);
         },
         none, RestoreResult::VersionDamaged},
        {"an empty version", 2, [](const Versions& v) { replaceVersion(v.file, 2, ""); }, none,
         RestoreResult::VersionDamaged},
        {"a read-only file", 1, [](const Versions& v) { makeReadOnly(v.file, true); },
         [](const Versions& v) { makeReadOnly(v.file, false); }, RestoreResult::ReadOnly},
        {"a folder at .bak", 1,
         [](const Versions& v) {
             std::filesystem::remove(fromPathText(v.file + ".bak"));
             std::filesystem::create_directory(fromPathText(v.file + ".bak"));
         },
         none, RestoreResult::BackupNotAFile},
        {"a read-only .bak", 1,
         [](const Versions& v) {
             std::filesystem::remove(fromPathText(v.file + ".bak"));
             writeBytes(v.file + ".bak", v.second);
             makeReadOnly(v.file + ".bak", true);
         },
         [](const Versions& v) { makeReadOnly(v.file + ".bak", false); }, RestoreResult::BackupReadOnly},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const Versions v = threeTexts(dir);
        c.arrange(v);
        const auto before = everything(dir);
        EXPECT_EQ(planRestore(v.file, c.number).result, c.result) << c.name;
        EXPECT_EQ(restoreVersion(v.file, c.number), c.result) << c.name;
        EXPECT_EQ(everything(dir), before) << c.name;
        EXPECT_FALSE(restoreMessage(c.result).empty()) << c.name;
        c.tidy(v);
    }

    TempDir dir;
    const Versions v = threeTexts(dir);
    {
        FolderLock held;
        ASSERT_EQ(held.acquire(v.file), FolderLock::Status::Held);
        EXPECT_EQ(planRestore(v.file, 1).result, RestoreResult::Running);
        EXPECT_EQ(restoreVersion(v.file, 1), RestoreResult::Running);
    }
    EXPECT_EQ(readBytes(v.file), v.third);
    EXPECT_EQ(restoreVersion(dir.file("gone.xml"), 1), RestoreResult::FileMissing);
    EXPECT_EQ(planRestore(dir.file("gone.xml"), 1).result, RestoreResult::FileMissing);
}

}  // namespace
}  // namespace tessivar::testing
