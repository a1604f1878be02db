// A transfer handed the files its caller read already: it gives what reading them again would give,
// and a file that changed or was swapped after that read is never written from the stale text.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "transfer/transfer.h"
#include "transfer/transfer_fixture.h"
#include "transfer/transfer_plan.h"

namespace tessivar {
namespace {

using testing::readBytes;
using testing::tdxGroupedFile;
using testing::TempDir;
using testing::writeBytes;

const std::string kTarget =
    tdxGroupedFile({"<hdr/><!-- kept --><stk setcode=\"0\" code=\"A\"/>", "<stk setcode=\"0\" code=\"B\"/>"});
const std::string kSource = tdxGroupedFile({"<stk setcode=\"1\" code=\"C\"/><stk setcode=\"1\" code=\"A\"/>"});
const std::string kOther = tdxGroupedFile({"<hdr/><stk setcode=\"0\" code=\"X\"/>", "<stk setcode=\"0\" code=\"B\"/>"});
const std::string kPreviousBak = "an earlier undo copy";

struct Files {
    TempDir dir;
    std::string target = dir.file("target.xml");
    std::string source = dir.file("source.xml");
    std::string other = dir.file("other.xml");
    PoolRow targetRow = testing::poolRow(PoolFormat::Tdx, target, 1);
    PoolRow sourceRow = testing::poolRow(PoolFormat::Tdx, source, 1);

    Files() {
        writeBytes(target, kTarget);
        writeBytes(source, kSource);
        writeBytes(other, kOther);
        writeBytes(target + ".bak", kPreviousBak);
    }
};

// As a command reads a file before it lists it.
ReadFile readFile(const std::string& path, bool keepBytes) {
    ReadFile file;
    std::string bytes;
    EXPECT_EQ(readRegularFile(path, bytes, &file.snapshot), ReadStatus::Ok);
    EXPECT_TRUE(keepBytes ? file.tree.loadKeepingBytes(std::move(bytes)) : file.tree.loadText(std::move(bytes)));
    return file;
}

struct Outcome {
    std::size_t added = 0;
    std::size_t removed = 0;
    std::string target;
    std::string bak;
};

// What the same dry run and transfer give when the engine reads both files itself.
Outcome readingItself(MergeMode mode) {
    Files fresh;
    const TransferPlan plan =
        planTransfer(PoolFormat::Tdx, fresh.targetRow, TransferSource::pool(fresh.sourceRow), mode);
    EXPECT_EQ(transferPool(PoolFormat::Tdx, fresh.targetRow, fresh.sourceRow, mode), TransferResult::Done);
    return {plan.added.size(), plan.removed.size(), readBytes(fresh.target), readBytes(fresh.target + ".bak")};
}

struct ReadCase {
    const char* name;
    // Reads what the command hands over and does what happens to the files after that read.
    std::function<ReadFiles(const Files&)> prepare;
    TransferResult expected;  // Done: the target as reading itself leaves it; otherwise untouched
    std::string targetAfter;  // for a refusal
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class HandedFiles : public ::testing::TestWithParam<ReadCase> {};

TEST_P(HandedFiles, GiveWhatReadingThemAgainGives) {
    const ReadCase& c = GetParam();
    for (MergeMode mode : {MergeMode::Overwrite, MergeMode::Append, MergeMode::Intersect}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Files files;
        const TransferSource source = TransferSource::pool(files.sourceRow);
        const Outcome expected = readingItself(mode);
        // The dry run shows the files as read; a change after the read is the save's to find.
        const TransferPlan plan = planTransferRead(PoolFormat::Tdx, files.targetRow, source, mode, c.prepare(files));
        EXPECT_EQ(plan.result, TransferResult::Done);
        EXPECT_EQ(plan.added.size(), expected.added);
        EXPECT_EQ(plan.removed.size(), expected.removed);
        writeBytes(files.target, kTarget);
        EXPECT_EQ(transferFromRead(PoolFormat::Tdx, files.targetRow, source, mode, c.prepare(files)), c.expected);
        if (c.expected == TransferResult::Done) {
            EXPECT_EQ(readBytes(files.target), expected.target);
            EXPECT_EQ(readBytes(files.target + ".bak"), expected.bak);
        } else {
            EXPECT_EQ(readBytes(files.target), c.targetAfter);
            EXPECT_EQ(readBytes(files.target + ".bak"), kPreviousBak);
        }
        EXPECT_EQ(readBytes(files.source), kSource);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandedFiles,
    ::testing::Values(ReadCase{"BothAsRead",
                               [](const Files& f) {
                                   return ReadFiles{readFile(f.target, true), readFile(f.source, false)};
                               },
                               TransferResult::Done,
                               {}},
                      ReadCase{"NothingRead", [](const Files&) { return ReadFiles{}; }, TransferResult::Done, {}},
                      // Read from other files than the rows name: the engine reads the rows' files itself.
                      ReadCase{"ReadFromOtherFiles",
                               [](const Files& f) {
                                   return ReadFiles{readFile(f.other, true), readFile(f.other, false)};
                               },
                               TransferResult::Done,
                               {}},
                      // Without the bytes it was loaded from, the target cannot be compared before the replace.
                      ReadCase{"TargetWithoutItsBytes",
                               [](const Files& f) {
                                   return ReadFiles{readFile(f.target, false), {}};
                               },
                               TransferResult::Done,
                               {}},
                      // Saved by the stock program after the command read it, before the transfer took the lock.
                      ReadCase{"TargetRewrittenAfterTheRead",
                               [](const Files& f) {
                                   ReadFiles read{readFile(f.target, true), readFile(f.source, false)};
                                   writeBytes(f.target, kOther);
                                   return read;
                               },
                               TransferResult::TargetChangedMeanwhile, kOther}),
    [](const auto& info) { return std::string(info.param.name); });

// Read once, as the target: the source pool is taken from the target's bytes.
TEST(HandedFiles, SourceThatIsTheTargetIsTakenFromTheTarget) {
    Files files;
    const PoolRow sourceRow = testing::poolRow(PoolFormat::Tdx, files.target, 2);
    const TransferResult result = transferFromRead(PoolFormat::Tdx, files.targetRow, TransferSource::pool(sourceRow),
                                                   MergeMode::Append, ReadFiles{readFile(files.target, true), {}});
    EXPECT_EQ(result, TransferResult::Done);
    EXPECT_EQ(testing::entriesOfBytes(readBytes(files.target), testing::tdxPoolPath(1)),
              (std::vector<std::string>{"hdr", "stk setcode=0 code=A", "stk setcode=0 code=B"}));
    EXPECT_EQ(readBytes(files.target + ".bak"), kTarget);
}

}  // namespace
}  // namespace tessivar
