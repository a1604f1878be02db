// Nothing is written unless the whole transfer can be carried out, and a save that cannot complete
// leaves the target byte for byte as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "transfer/transfer.h"
#include "transfer/transfer_fixture.h"

namespace tessivar {
namespace {

using testing::poolRow;
using testing::readBytes;
using testing::tdxFile;
using testing::TempDir;
using testing::writeBytes;

const std::string kTargetPools = tdxFile({"<hdr/><stk setcode=\"0\" code=\"A\"/>", "<stk setcode=\"0\" code=\"B\"/>"});
const std::string kSourcePools = tdxFile({"<stk setcode=\"1\" code=\"C\"/>"});

struct Files {
    TempDir dir;
    std::string target = dir.file("target.xml");
    std::string source = dir.file("source.xml");
    TransferRow targetRow = poolRow(PoolFormat::Tdx, target, 1);
    TransferRow sourceRow = poolRow(PoolFormat::Tdx, source, 1);
    PoolFormat format = PoolFormat::Tdx;

    Files() {
        writeBytes(target, kTargetPools);
        writeBytes(source, kSourcePools);
    }

    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            found.insert(testing::pathText(entry.path().filename()));
        return found;
    }
};

struct CheckCase {
    const char* name;
    std::function<void(Files&)> arrange;
    TransferResult expected;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedTransfer : public ::testing::TestWithParam<CheckCase> {};

TEST_P(RefusedTransfer, WritesNothing) {
    const CheckCase& c = GetParam();
    Files files;
    c.arrange(files);
    const auto before = files.names();
    const std::string targetBefore = readBytes(files.target);
    const std::string sourceFile = files.sourceRow.empty() ? files.source : files.sourceRow[0];
    const std::string sourceBefore = readBytes(sourceFile);

    for (MergeMode mode : {MergeMode::Overwrite, MergeMode::Append, MergeMode::Intersect}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(transferPool(files.format, files.targetRow, files.sourceRow, mode), c.expected);
        EXPECT_EQ(readBytes(files.target), targetBefore);
        EXPECT_EQ(readBytes(sourceFile), sourceBefore);
        EXPECT_EQ(files.names(), before) << "no .bak and no temporary file";
    }
}

void removeFile(const std::string& path) {
    std::filesystem::remove(testing::fromPathText(path));
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Checks, RefusedTransfer,
    ::testing::Values(
        CheckCase{"TargetMissing", [](Files& f) { removeFile(f.target); }, TransferResult::TargetFileMissing},
        CheckCase{"TargetCheckedBeforeSource",
                  [](Files& f) {
                      removeFile(f.target);
                      removeFile(f.source);
                  },
                  TransferResult::TargetFileMissing},
        CheckCase{"EmptyTargetPath", [](Files& f) { f.targetRow[0].clear(); }, TransferResult::TargetFileMissing},
        CheckCase{"ShortTargetRow", [](Files& f) { f.targetRow.clear(); }, TransferResult::TargetFileMissing},
        CheckCase{"SourceMissing", [](Files& f) { removeFile(f.source); }, TransferResult::SourceFileMissing},
        CheckCase{"TargetDoesNotParse", [](Files& f) { writeBytes(f.target, "<a>x > y</a>"); },
                  TransferResult::TargetFileUnreadable},
        CheckCase{"TargetIsAFolder",
                  [](Files& f) {
                      f.targetRow[0] = f.dir.file("folder.xml");
                      std::filesystem::create_directory(f.dir.path() / "folder.xml");
                  },
                  TransferResult::TargetFileUnreadable},
        CheckCase{"TargetReadBeforeSource",
                  [](Files& f) {
                      writeBytes(f.target, "");
                      writeBytes(f.source, "<a>");
                  },
                  TransferResult::TargetFileUnreadable},
        CheckCase{"SourceDoesNotParse", [](Files& f) { writeBytes(f.source, "<a><b></a>"); },
                  TransferResult::SourceFileUnreadable},
        CheckCase{"TargetPoolPathFindsNothing", [](Files& f) { f.targetRow[1] = "@1/@1/@2/@40"; },
                  TransferResult::TargetPoolChanged},
        // The file changed after it was dropped: another cell now stands at the pool's position.
        CheckCase{"TargetPoolPositionHoldsAnotherCell", [](Files& f) { f.targetRow[1] = "@1/@1/@2/@2"; },
                  TransferResult::TargetPoolChanged},
        CheckCase{"TargetPoolIdChanged", [](Files& f) { f.targetRow[3] = "P2"; }, TransferResult::TargetPoolChanged},
        CheckCase{"TargetPoolTypeChanged",
                  [](Files& f) {
                      writeBytes(f.target, replaced(kTargetPools, "id=\"P1\" type=\"8\"", "id=\"P1\" type=\"9\""));
                  },
                  TransferResult::TargetPoolChanged},
        CheckCase{"TargetPoolIdGone", [](Files& f) { writeBytes(f.target, replaced(kTargetPools, "id=\"P1\" ", "")); },
                  TransferResult::TargetPoolChanged},
        CheckCase{"TargetPoolCheckedBeforeSourcePool",
                  [](Files& f) {
                      f.targetRow[3] = "x";
                      f.sourceRow[3] = "x";
                  },
                  TransferResult::TargetPoolChanged},
        CheckCase{"SourcePoolPathFindsNothing", [](Files& f) { f.sourceRow[1] = "@1/@1/@2/@3"; },
                  TransferResult::SourcePoolChanged},
        CheckCase{"SourcePoolIdChanged", [](Files& f) { f.sourceRow[3] = "P1 "; }, TransferResult::SourcePoolChanged},
        CheckCase{"SourcePoolTypeChanged", [](Files& f) { f.sourceRow[4] = "08"; }, TransferResult::SourcePoolChanged},
        CheckCase{"UnknownFormat", [](Files& f) { f.format = static_cast<PoolFormat>(0); },
                  TransferResult::TargetPoolChanged},
        CheckCase{"SourceIsTheTargetsBak",
                  [](Files& f) {
                      f.sourceRow[0] = f.target + ".bak";
                      writeBytes(f.sourceRow[0], kSourcePools);
                  },
                  TransferResult::TargetNotSaved},
        CheckCase{"BakCannotBeWritten",
                  [](Files& f) { std::filesystem::create_directory(f.dir.path() / "target.xml.bak"); },
                  TransferResult::TargetNotSaved}),
    [](const auto& info) { return std::string(info.param.name); });

// The seam of the file helper: fail one step of the nth whole-file replacement.
struct Fault {
    WriteStep step;
    int call;  // 1: the .bak, 2: the target itself
};
Fault gFault;
int gReplacements = 0;

bool injectFault(WriteStep step) {
    if (step == WriteStep::Open)
        ++gReplacements;
    return gReplacements == gFault.call && step == gFault.step;
}

void PrintTo(const Fault& f, std::ostream* os) {
    *os << "step " << static_cast<int>(f.step) << " of call " << f.call;
}

class FailedSave : public ::testing::TestWithParam<Fault> {
protected:
    void TearDown() override { setWriteFaultHook(nullptr); }
};

TEST_P(FailedSave, LeavesTheTargetAsItWas) {
    gFault = GetParam();
    Files files;
    const std::string oldBak = "an earlier undo copy";
    writeBytes(files.target + ".bak", oldBak);
    const auto before = files.names();

    for (MergeMode mode : {MergeMode::Overwrite, MergeMode::Append, MergeMode::Intersect}) {
        SCOPED_TRACE(static_cast<int>(mode));
        writeBytes(files.target + ".bak", oldBak);
        gReplacements = 0;
        setWriteFaultHook(injectFault);
        const TransferResult result = transferPool(files.format, files.targetRow, files.sourceRow, mode);
        setWriteFaultHook(nullptr);

        EXPECT_EQ(result, TransferResult::TargetNotSaved);
        EXPECT_GE(gReplacements, gFault.call) << "the seam was not reached";
        EXPECT_EQ(readBytes(files.target), kTargetPools);
        EXPECT_EQ(readBytes(files.source), kSourcePools);
        // A .bak written just before a failed save holds the unchanged target: harmless.
        EXPECT_EQ(readBytes(files.target + ".bak"), gFault.call == 1 ? oldBak : kTargetPools);
        EXPECT_EQ(files.names(), before) << "no temporary file is left behind";
    }
}

std::vector<Fault> everyFault() {
    std::vector<Fault> faults;
    for (int call : {1, 2})
        for (WriteStep step :
             {WriteStep::Open, WriteStep::Write, WriteStep::Flush, WriteStep::Close, WriteStep::Replace})
            faults.push_back({step, call});
    return faults;
}

std::string faultName(const ::testing::TestParamInfo<Fault>& info) {
    static const char* const steps[] = {"Open", "Write", "Flush", "Close", "Replace"};
    return std::string(info.param.call == 1 ? "Bak" : "Target") + steps[static_cast<int>(info.param.step)];
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FailedSave, ::testing::ValuesIn(everyFault()), faultName);

#ifndef _WIN32
TEST(ReadOnlyFolder, LeavesTheTargetAsItWas) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    Files files;
    namespace fs = std::filesystem;
    fs::permissions(files.dir.path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);

    EXPECT_EQ(transferPool(files.format, files.targetRow, files.sourceRow, MergeMode::Overwrite),
              TransferResult::TargetNotSaved);

    fs::permissions(files.dir.path(), fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(readBytes(files.target), kTargetPools);
    EXPECT_EQ(files.names(), (std::set<std::string>{"source.xml", "target.xml"}));
}
#endif

}  // namespace
}  // namespace tessivar
