// What happens to the target while a transfer runs: another program saves it, a second transfer
// starts, memory runs out. Nothing that went wrong is written, and a rerun that changes nothing keeps
// the undo copy of the run before it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "transfer/transfer.h"
#include "transfer/transfer_fixture.h"

namespace tessivar {
namespace {

using testing::readBytes;
using testing::tdxGroupedFile;
using testing::TempDir;
using testing::writeBytes;

const std::string kTarget =
    tdxGroupedFile({"<hdr/><stk setcode=\"0\" code=\"A\"/>", "<stk setcode=\"0\" code=\"B\"/>"});
const std::string kSource = tdxGroupedFile({"<stk setcode=\"1\" code=\"C\"/><stk setcode=\"1\" code=\"A\"/>"});
const std::string kPreviousBak = "an earlier undo copy";

struct Files {
    TempDir dir;
    std::string target = dir.file("target.xml");
    std::string source = dir.file("source.xml");
    PoolRow targetRow = testing::poolRow(PoolFormat::Tdx, target, 1);
    PoolRow sourceRow = testing::poolRow(PoolFormat::Tdx, source, 1);

    Files() {
        writeBytes(target, kTarget);
        writeBytes(source, kSource);
        writeBytes(target + ".bak", kPreviousBak);
    }

    TransferResult run(MergeMode mode, const PendingEvents& events = {}) const {
        return transferPool(PoolFormat::Tdx, targetRow, sourceRow, mode, events);
    }

    std::set<std::string> names() const { return dir.names(); }
};

struct MeanwhileCase {
    const char* name;
    // Run once, at the first pending event of the transfer.
    std::function<void(const Files&)> meanwhile;
    TransferResult expected;
    std::string targetAfter;
};

void PrintTo(const MeanwhileCase& c, std::ostream* os) {
    *os << c.name;
}

class Meanwhile : public ::testing::TestWithParam<MeanwhileCase> {};

TEST_P(Meanwhile, WritesNothingThatWouldLoseAChange) {
    const MeanwhileCase& c = GetParam();
    for (MergeMode mode : {MergeMode::Overwrite, MergeMode::Append, MergeMode::Intersect}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Files files;
        const auto before = files.names();
        bool ran = false;
        const PendingEvents events = [&] {
            if (!std::exchange(ran, true)) {
                c.meanwhile(files);
            }
        };
        EXPECT_EQ(files.run(mode, events), c.expected);
        EXPECT_TRUE(ran);
        EXPECT_EQ(readBytes(files.target), c.targetAfter);
        EXPECT_EQ(readBytes(files.source), kSource);
        EXPECT_EQ(readBytes(files.target + ".bak"), kPreviousBak);
        EXPECT_EQ(files.names(), before) << "no temporary file is left";
    }
}

const std::string kSavedByOther =
    tdxGroupedFile({"<hdr/><stk setcode=\"0\" code=\"X\"/>", "<stk setcode=\"0\" code=\"B\"/>"});

INSTANTIATE_TEST_SUITE_P(
    Cases, Meanwhile,
    ::testing::Values(
        // The stock program saved its own change while the transfer ran.
        MeanwhileCase{"TargetSavedByAnotherProgram", [](const Files& f) { writeBytes(f.target, kSavedByOther); },
                      TransferResult::TargetChangedMeanwhile, kSavedByOther},
        // Saved the way a careful program saves: a new file under the old name, same bytes.
        MeanwhileCase{"TargetReplacedBySameBytes",
                      [](const Files& f) {
                          writeBytes(f.dir.file("fresh"), kTarget);
                          std::filesystem::rename(testing::fromPathText(f.dir.file("fresh")),
                                                  testing::fromPathText(f.target));
                      },
                      TransferResult::TargetChangedMeanwhile, kTarget},
        // A second transfer into the same folder cannot start until the first has replaced the target.
        MeanwhileCase{"SecondTransferIsRefused",
                      [](const Files& f) {
                          EXPECT_EQ(transferPool(PoolFormat::Tdx, f.targetRow, f.sourceRow, MergeMode::Overwrite),
                                    TransferResult::TransferRunning);
                          throw std::bad_alloc();  // and the first one then ends without writing
                      },
                      TransferResult::OutOfMemory, kTarget},
        MeanwhileCase{"OutOfMemory", [](const Files&) { throw std::bad_alloc(); }, TransferResult::OutOfMemory,
                      kTarget},
        MeanwhileCase{"AnyOtherException", [](const Files&) { throw std::runtime_error("window gone"); },
                      TransferResult::TargetNotSaved, kTarget}),
    [](const auto& info) { return std::string(info.param.name); });

// The lock is the folder's, not the process's: it is gone once the transfer has ended, however it ended.
TEST(FolderOfTheTarget, IsFreeAgainAfterEveryTransfer) {
    Files files;
    EXPECT_EQ(files.run(MergeMode::Append, [] { throw std::bad_alloc(); }), TransferResult::OutOfMemory);
    EXPECT_EQ(files.run(MergeMode::Append), TransferResult::Done);
    FolderLock lock;
    EXPECT_EQ(lock.acquire(files.target), FolderLock::Status::Held);
}

// A double click on 执行 runs the same transfer twice: the second must not discard the undo copy of
// the first by replacing it with the first's result.
TEST(Rerun, ThatChangesNothingWritesNothingAndKeepsTheBak) {
    for (MergeMode mode : {MergeMode::Overwrite, MergeMode::Append, MergeMode::Intersect}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Files files;
        ASSERT_EQ(files.run(mode), TransferResult::Done);
        const std::string afterFirst = readBytes(files.target);
        ASSERT_EQ(readBytes(files.target + ".bak"), kTarget);
        FileIdentity first;
        ASSERT_TRUE(fileIdentity(files.target, first));
        const auto names = files.names();

        EXPECT_EQ(files.run(mode), TransferResult::Done);
        EXPECT_EQ(readBytes(files.target), afterFirst);
        EXPECT_EQ(readBytes(files.target + ".bak"), kTarget) << "the original pool is still in the undo copy";
        FileIdentity second;
        ASSERT_TRUE(fileIdentity(files.target, second));
        EXPECT_EQ(second, first) << "not even rewritten with the same bytes";
        EXPECT_EQ(files.names(), names);
    }
}

}  // namespace
}  // namespace tessivar
