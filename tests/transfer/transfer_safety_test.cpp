// Nothing is written unless the whole transfer can be carried out, and a save that cannot complete
// leaves the target byte for byte as it was.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "transfer/transfer.h"
#include "transfer/transfer_fixture.h"
#include "transfer/transfer_plan.h"

namespace tessivar {
namespace {

using testing::poolRow;
using testing::readBytes;
using testing::tdxGroupedFile;
using testing::TempDir;
using testing::writeBytes;

// The first string fills pool P1, the one the rows point at, and the second fills another pool of
// the same file. Many cases below edit this text by exact match, so its attributes and names must
// keep their spelling.
const std::string kTargetPools =
    tdxGroupedFile({"<hdr/><stk setcode=\"0\" code=\"A\"/>", "<stk setcode=\"0\" code=\"B\"/>"});
const std::string kSourcePools = tdxGroupedFile({"<stk setcode=\"1\" code=\"C\"/>"});

// Members are destroyed in reverse order, so dir has to stay first: the paths are built from it,
// and the lock and the open files declared after it are released before the folder is removed.
struct Files {
    TempDir dir;
    std::string target = dir.file("target.xml");
    std::string source = dir.file("source.xml");
    PoolRow targetRow = poolRow(PoolFormat::Tdx, target, 1);
    PoolRow sourceRow = poolRow(PoolFormat::Tdx, source, 1);
    PoolFormat format = PoolFormat::Tdx;
    // Holds nothing until a case acquires it; then it stands in for a second transfer working in
    // the same folder until this struct goes.
    FolderLock otherTransfer;
    std::shared_ptr<std::FILE> held;                          // a file another program keeps open
    std::vector<std::shared_ptr<void>> heldByAnotherProgram;  // closed before the folder goes

    Files() {
        writeBytes(target, kTargetPools);
        writeBytes(source, kSourcePools);
    }

    // Listings taken before and after a call are compared whole, so a file that appeared shows up
    // as well as one that vanished.
    std::set<std::string> names() const { return dir.names(); }
};

// A device or a FIFO must not be read by the test either.
std::string regularContent(const std::string& path) {
    // The overload with an error code gives false for a path that cannot be examined instead of
    // throwing, so a missing source and a device both end up as the same marker text.
    std::error_code ec;
    return std::filesystem::is_regular_file(testing::fromPathText(path), ec) ? readBytes(path) : "<not a file>";
}

// One refusal: arrange starts from a pair of files that could be transferred and spoils something,
// on disk, in the rows or in the format. The expected result holds for the dry run and the
// transfer alike, in all three modes.
struct CheckCase {
    const char* name;
    // Returns nothing because the ASSERT macros used in some cases leave by a plain return. Such a
    // failure ends the arranging only and is recorded against the running test.
    std::function<void(Files&)> arrange;
    TransferResult expected;
};

// Found by the test framework through the namespace of CheckCase; without it a failing case would
// be printed as raw bytes instead of its name.
void PrintTo(const CheckCase& c, std::ostream* os) {
    *os << c.name;
}

class RefusedTransfer : public ::testing::TestWithParam<CheckCase> {};

// The dry run is asked first and must say what the transfer then says: a plan where the transfer is
// refused would promise a change that never comes.
TEST_P(RefusedTransfer, WritesNothingAndTheDryRunSaysSo) {
    const CheckCase& c = GetParam();
    Files files;
    c.arrange(files);
    // Taken after arrange, so what the case itself put there, such as a .bak or a folder, belongs
    // to the expected state.
    const auto before = files.names();
    const std::string targetBefore = readBytes(files.target);
    // The path comes from the row, not from files.source, because several cases point the row at
    // another file, one of them at an endless device that must not be read to its end.
    const std::string sourceFile = files.sourceRow.filePath;
    const std::string sourceBefore = regularContent(sourceFile);
    const std::filesystem::path lock = files.dir.path() / ".tessivar.lock";
    // symlink_status looks at the entry itself and does not follow it, so even a dangling link
    // under the lock's name would count as present.
    const bool hadLock = std::filesystem::exists(std::filesystem::symlink_status(lock));

    // The three modes share one set of files. That works because a refusal has to leave all of it
    // as it was, so each round starts from the state the case arranged.
    for (MergeMode mode : {MergeMode::Overwrite, MergeMode::Append, MergeMode::Intersect}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_EQ(planTransfer(files.format, files.targetRow, TransferSource::pool(files.sourceRow), mode).result,
                  c.expected);
        EXPECT_EQ(files.names(), before) << "the dry run wrote";
        // Asked in the first round only, between its dry run and its transfer: no transfer of this
        // loop has run yet, so a new lock file could only come from the dry run.
        if (mode == MergeMode::Overwrite) {
            EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(lock)), hadLock) << "a lock file is left";
        }
        EXPECT_EQ(transferPool(files.format, files.targetRow, files.sourceRow, mode), c.expected);
        // Reads the file arranged first, even where the row now names another path, so a write to
        // the wrong file would show as well.
        EXPECT_EQ(readBytes(files.target), targetBefore);
        EXPECT_EQ(regularContent(sourceFile), sourceBefore);
        EXPECT_EQ(files.names(), before) << "no .bak and no temporary file";
    }
}

void removeFile(const std::string& path) {
    std::filesystem::remove(testing::fromPathText(path));
}

// Takes the text by value, so the shared constants stay intact, and changes the first match only.
// If from does not occur, find gives npos and replace throws out_of_range, so a case whose pattern
// no longer fits the fixture fails instead of running on unchanged text.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

std::vector<CheckCase> checkCases() {
    // Cases with two things wrong at once fix the order of the checks, as the caller sees only the
    // first finding. Ids and types are matched as text: "P1 " with a trailing space is not P1, and
    // "08" is not "8".
    std::vector<CheckCase> cases{
        CheckCase{"TargetMissing", [](Files& f) { removeFile(f.target); }, TransferResult::TargetFileMissing},
        CheckCase{"TargetCheckedBeforeSource",
                  [](Files& f) {
                      // Both files are gone, yet the answer must name the target.
                      removeFile(f.target);
                      removeFile(f.source);
                  },
                  TransferResult::TargetFileMissing},
        CheckCase{"EmptyTargetPath", [](Files& f) { f.targetRow.filePath.clear(); }, TransferResult::TargetFileMissing},
        CheckCase{"EmptyTargetRow", [](Files& f) { f.targetRow = PoolRow{}; }, TransferResult::TargetFileMissing},
        CheckCase{"SourceMissing", [](Files& f) { removeFile(f.source); }, TransferResult::SourceFileMissing},
        CheckCase{"TargetDoesNotParse", [](Files& f) { writeBytes(f.target, "<a>x > y</a>"); },
                  TransferResult::TargetFileMalformed},
        CheckCase{"TargetIsAFolder",
                  [](Files& f) {
                      // Only the row is redirected; the ordinary target file stays beside the
                      // folder and is still compared afterwards.
                      f.targetRow.filePath = f.dir.file("folder.xml");
                      std::filesystem::create_directory(f.dir.path() / "folder.xml");
                  },
                  TransferResult::TargetFileUnreadable},
        CheckCase{"TargetReadBeforeSource",
                  [](Files& f) {
                      // Neither file parses: an empty one counts as malformed, and so does an
                      // element left open. The target's fault must be the one reported.
                      writeBytes(f.target, "");
                      writeBytes(f.source, "<a>");
                  },
                  TransferResult::TargetFileMalformed},
        CheckCase{"SourceDoesNotParse", [](Files& f) { writeBytes(f.source, "<a><b></a>"); },
                  TransferResult::SourceFileMalformed},
        CheckCase{"TargetPoolPathFindsNothing", [](Files& f) { f.targetRow.poolPath = "@1/@1/@2/@40"; },
                  TransferResult::TargetPoolChanged},
        // The file changed after it was dropped: another cell now stands at the pool's position.
        CheckCase{"TargetPoolPositionHoldsAnotherCell", [](Files& f) { f.targetRow.poolPath = "@1/@1/@2/@2"; },
                  TransferResult::TargetPoolChanged},
        CheckCase{"TargetPoolIdChanged", [](Files& f) { f.targetRow.id = "P2"; }, TransferResult::TargetPoolChanged},
        CheckCase{"TargetPoolTypeChanged",
                  [](Files& f) {
                      // Only the file changes here. The row still carries type 8, as it was
                      // listed, while the pool at its path now says 9 under the same id.
                      writeBytes(f.target, replaced(kTargetPools, "id=\"P1\" type=\"8\"", "id=\"P1\" type=\"9\""));
                  },
                  TransferResult::TargetPoolChanged},
        CheckCase{"TargetPoolIdGone", [](Files& f) { writeBytes(f.target, replaced(kTargetPools, "id=\"P1\" ", "")); },
                  TransferResult::TargetPoolChanged},
        CheckCase{"TargetPoolCheckedBeforeSourcePool",
                  [](Files& f) {
                      // Neither row matches its pool any more, so the result shows which side is
                      // verified first.
                      f.targetRow.id = "x";
                      f.sourceRow.id = "x";
                  },
                  TransferResult::TargetPoolChanged},
        CheckCase{"SourcePoolPathFindsNothing", [](Files& f) { f.sourceRow.poolPath = "@1/@1/@2/@3"; },
                  TransferResult::SourcePoolChanged},
        CheckCase{"SourcePoolIdChanged", [](Files& f) { f.sourceRow.id = "P1 "; }, TransferResult::SourcePoolChanged},
        CheckCase{"SourcePoolTypeChanged", [](Files& f) { f.sourceRow.type = "08"; },
                  TransferResult::SourcePoolChanged},
        CheckCase{"UnknownFormat", [](Files& f) { f.format = static_cast<PoolFormat>(0); },
                  TransferResult::TargetPoolChanged},
        CheckCase{"SourceIsTheTargetsBak",
                  [](Files& f) {
                      // A finished transfer leaves the target's former text in the .bak, so taking
                      // the source from there would overwrite the very pools being copied.
                      f.sourceRow.filePath = f.target + ".bak";
                      // The .bak gets pools that could be transferred, so the refusal cannot be
                      // put down to a missing or malformed source.
                      writeBytes(f.sourceRow.filePath, kSourcePools);
                  },
                  TransferResult::SourceIsBackup},
        CheckCase{"SourceIsTheTargetsBakSpelledAnotherWay",
                  [](Files& f) {
                      writeBytes(f.target + ".bak", kSourcePools);
                      // The extra "." makes the two paths differ as strings though they name one
                      // file, so comparing the text of the paths is not enough.
                      f.sourceRow.filePath = testing::pathText(f.dir.path() / "." / "target.xml.bak");
                  },
                  TransferResult::SourceIsBackup},
        CheckCase{"TargetSpelledAnotherWayThanItsBakSource",
                  [](Files& f) {
                      writeBytes(f.target + ".bak", kSourcePools);
                      f.sourceRow.filePath = f.target + ".bak";
                      // The folder has to exist: where the system resolves "sub/.." step by step,
                      // a missing sub would make the target itself unreachable and give another
                      // result.
                      std::filesystem::create_directory(f.dir.path() / "sub");
                      f.targetRow.filePath = testing::pathText(f.dir.path() / "sub" / ".." / "target.xml");
                  },
                  TransferResult::SourceIsBackup},
        CheckCase{"BakIsAFolder", [](Files& f) { std::filesystem::create_directory(f.dir.path() / "target.xml.bak"); },
                  TransferResult::BackupNotAFile},
        // The undo refuses a read-only .bak; a transfer that replaced it would defeat the protection.
        CheckCase{"ReadOnlyBak",
                  [](Files& f) {
                      writeBytes(f.target + ".bak", "an earlier undo copy");
                      // Takes away the write permissions only. The file stays readable, so what is
                      // tested is the protection of the .bak and not a failure to read it.
                      std::filesystem::permissions(testing::fromPathText(f.target + ".bak"),
                                                   std::filesystem::perms::owner_write |
                                                       std::filesystem::perms::group_write |
                                                       std::filesystem::perms::others_write,
                                                   std::filesystem::perm_options::remove);
                  },
                  TransferResult::BackupReadOnly},
        CheckCase{"LockIsAFolder", [](Files& f) { std::filesystem::create_directory(f.dir.path() / ".tessivar.lock"); },
                  TransferResult::LockNotAFile},
        CheckCase{"AnotherTransferHoldsTheFolder",
                  [](Files& f) { ASSERT_EQ(f.otherTransfer.acquire(f.source), FolderLock::Status::Held); },
                  TransferResult::TransferRunning},
        // Rows listed under one layout, the transfer run under the other: they name no pool of it.
        CheckCase{"RowsOfTheOtherLayout", [](Files& f) { f.format = PoolFormat::Dzh; },
                  TransferResult::TargetPoolChanged},
        CheckCase{"SourceRowOfTheOtherLayout",
                  [](Files& f) {
                      // File and row are changed together and agree on type 200, so comparing them
                      // finds nothing. The refusal has to come from the format, which is still
                      // Tdx.
                      writeBytes(f.source, replaced(kSourcePools, "type=\"8\"", "type=\"200\""));
                      f.sourceRow.type = "200";
                  },
                  TransferResult::SourcePoolChanged},
        // Replaced on disk by a file whose pool at that place has the same id and type.
        CheckCase{"TargetPoolRenamed",
                  [](Files& f) { writeBytes(f.target, replaced(kTargetPools, "pool P1", "pool Q1")); },
                  TransferResult::TargetPoolChanged},
        CheckCase{"TargetCellNameChanged", [](Files& f) { f.targetRow.cellName = "cells"; },
                  TransferResult::TargetPoolChanged},
        CheckCase{"SourcePoolRenamed", [](Files& f) { f.sourceRow.text = "pool P2"; },
                  TransferResult::SourcePoolChanged},
        CheckCase{"TargetNameWithNoRoomForBak",
                  [](Files& f) {
                      // The name has 248 + 4 = 252 characters, which fits the usual limit of 255
                      // for one name, so the file can be created and read. With ".bak" added it
                      // has 256 and no longer fits.
                      f.targetRow.filePath = f.dir.file(std::string(248, 't') + ".xml");
                      writeBytes(f.targetRow.filePath, kTargetPools);
                  },
                  TransferResult::TargetNameTooLong},
        // Saved as it reads, this value would open a comment that swallows the rest of the file.
        CheckCase{
            "TargetThatWouldNotReadBack",
            [](Files& f) { writeBytes(f.target, replaced(kTargetPools, "<Other>", "<Other><x v=\"<!<!---->--\"/>")); },
            TransferResult::TargetNotReadBack},
        // The layout indents by depth: a deep bystander would make the text grow with its square.
        CheckCase{"TargetWhoseTextWouldPassTheBound",
                  [](Files& f) {
                      // The input is small, 200000 * (3 + 4) = 1.4 million characters. Indented by
                      // even one character per level, the opening tags alone would need about
                      // 200000 * 200000 / 2 = 20 billion.
                      const int depth = 200000;
                      std::string deep;
                      for (int i = 0; i < depth; ++i) {
                          deep += "<d>";
                      }
                      for (int i = 0; i < depth; ++i) {
                          deep += "</d>";
                      }
                      // The nesting goes into an element beside the pools, so the size of the
                      // whole file is what counts, not that of the pool being changed.
                      writeBytes(f.target, replaced(kTargetPools, "<Other>", "<Other>" + deep));
                  },
                  TransferResult::TargetTooLarge},
    };
#ifndef _WIN32
    // These cases need FIFOs, devices, mode bits or links as POSIX systems have them, so they are
    // added only there and run through the same test as the rest.
    cases.insert(cases.end(),
                 {
                     CheckCase{"TargetIsAFifo",
                               [](Files& f) {
                                   // Opening a FIFO for reading waits for a writer, and there is
                                   // none here: code that opened it in the ordinary way would hang
                                   // instead of failing.
                                   f.targetRow.filePath = f.dir.file("fifo.xml");
                                   ASSERT_EQ(::mkfifo(f.targetRow.filePath.c_str(), 0600), 0);
                               },
                               TransferResult::TargetFileUnreadable},
                     CheckCase{"SourceIsAnEndlessDevice", [](Files& f) { f.sourceRow.filePath = "/dev/zero"; },
                               TransferResult::SourceFileUnreadable},
                     CheckCase{"TargetNameTooLongForTheSystem",
                               [](Files& f) { f.targetRow.filePath = f.dir.file(std::string(300, 't')); },
                               TransferResult::TargetFileUnreadable},
                     // Judged by the mode bits, so also when run as root.
                     CheckCase{"ReadOnlyTarget", [](Files& f) { ASSERT_EQ(::chmod(f.target.c_str(), 0444), 0); },
                               TransferResult::TargetReadOnly},
                     CheckCase{"SourceIsALinkToTheTargetsBak",
                               [](Files& f) {
                                   // The .bak is a valid source under its own name; only following
                                   // the link shows that it is the target's undo copy.
                                   writeBytes(f.target + ".bak", kSourcePools);
                                   f.sourceRow.filePath = f.dir.file("link.xml");
                                   // A relative link target is resolved from the folder the link
                                   // is in, not from the working directory, so the bare name
                                   // reaches the .bak.
                                   std::filesystem::create_symlink("target.xml.bak", f.sourceRow.filePath);
                               },
                               TransferResult::SourceIsBackup},
                     CheckCase{"SourceIsAHardLinkOfTheTargetsBak",
                               [](Files& f) {
                                   writeBytes(f.target + ".bak", kSourcePools);
                                   f.sourceRow.filePath = f.dir.file("copy.xml");
                                   // A hard link has nothing to follow: both names are equal
                                   // entries of one file, and resolving the paths leaves them
                                   // different. Only the identity of the file gives it away.
                                   std::filesystem::create_hard_link(f.target + ".bak", f.sourceRow.filePath);
                               },
                               TransferResult::SourceIsBackup},
                     // The undo copy of a linked target sits beside the file itself.
                     CheckCase{"TargetIsALinkWhoseBakIsTheSource",
                               [](Files& f) {
                                   // The row names target-link.xml while the file is real/t.xml.
                                   // Adding ".bak" to the row's path would give
                                   // target-link.xml.bak, which does not exist, and the clash with
                                   // real/t.xml.bak would be missed.
                                   std::filesystem::create_directory(f.dir.path() / "real");
                                   writeBytes(f.dir.file("real/t.xml"), kTargetPools);
                                   writeBytes(f.dir.file("real/t.xml.bak"), kSourcePools);
                                   f.targetRow.filePath = f.dir.file("target-link.xml");
                                   std::filesystem::create_symlink("real/t.xml", f.targetRow.filePath);
                                   f.sourceRow.filePath = f.dir.file("real/t.xml.bak");
                               },
                               TransferResult::SourceIsBackup},
                 });
#else
    // Opened as most programs open a file, sharing reading and writing but not its replacement.
    cases.push_back(CheckCase{"TargetHeldOpenByAnotherProgram",
                              [](Files& f) { f.held.reset(openFile(f.target, "rb"), std::fclose); },
                              TransferResult::TargetInUse});
#endif
    return cases;
}

#ifdef _WIN32
// Opens path as another program would, for as long as the case runs.
void holdOpen(Files& f, const std::string& path, DWORD share) {
    // Opens an existing file for reading and writing. The share argument says what others may
    // still do meanwhile; 0 shuts out any further opening.
    const HANDLE h = CreateFileW(testing::fromPathText(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    // Checked before the handle is stored, so the deleter below is given only handles that were
    // really opened.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The shared_ptr owns the handle through its deleter and closes it when the Files object goes,
    // before the folder is removed; Windows would not let go of the folder while the file is open.
    f.heldByAnotherProgram.emplace_back(h, [](void* handle) { CloseHandle(handle); });
}

// A holder with these flags forbids nothing, not even deletion, and the cases using them still
// expect the file to be reported as in use.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// What only Windows has: holders in every sharing mode, and names that are devices wherever they stand.
std::vector<CheckCase> windowsCases() {
    return {
        CheckCase{"TargetHeldSharingDeletion",
                  [](Files& f) { holdOpen(f, f.target, FILE_SHARE_READ | FILE_SHARE_DELETE); },
                  TransferResult::TargetInUse},
        CheckCase{"TargetHeldSharingEverything", [](Files& f) { holdOpen(f, f.target, kShareAll); },
                  TransferResult::TargetInUse},
        CheckCase{"BakHeldWithoutSharing",
                  [](Files& f) {
                      // Written first, because once the handle below is open without sharing, this
                      // write would fail.
                      writeBytes(f.target + ".bak", kSourcePools);
                      holdOpen(f, f.target + ".bak", 0);
                  },
                  TransferResult::BackupInUse},
        CheckCase{"BakHeldSharingEverything",
                  [](Files& f) {
                      // The same .bak with the most permissive holder: the result must not depend
                      // on the sharing mode the other program chose.
                      writeBytes(f.target + ".bak", kSourcePools);
                      holdOpen(f, f.target + ".bak", kShareAll);
                  },
                  TransferResult::BackupInUse},
        CheckCase{"SourceHeldWithoutSharing", [](Files& f) { holdOpen(f, f.source, 0); }, TransferResult::SourceInUse},
        CheckCase{"TargetIsADeviceName", [](Files& f) { f.targetRow.filePath = f.dir.file("aux.xml"); },
                  TransferResult::DeviceName},
        CheckCase{"TargetIsTheConsole", [](Files& f) { f.targetRow.filePath = "CON"; }, TransferResult::DeviceName},
        CheckCase{"SourceIsADeviceName", [](Files& f) { f.sourceRow.filePath = f.dir.file("com1.xml"); },
                  TransferResult::DeviceName},
    };
}

// A second set of values for the same test, kept apart by its prefix. The case names become test
// names, so they may hold only letters, digits and underscores and must differ within the set.
INSTANTIATE_TEST_SUITE_P(WindowsChecks, RefusedTransfer, ::testing::ValuesIn(windowsCases()),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

INSTANTIATE_TEST_SUITE_P(Checks, RefusedTransfer, ::testing::ValuesIn(checkCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The seam of the file helper: fail one step of the one commit of a transfer.
WriteStep gFailing = WriteStep::Open;
// Counts commits by their Open step. It is global, like the step to fail, because the hook is
// handed the step and nothing else.
int gCommits = 0;

bool injectFault(WriteStep step) {
    // Counted before the verdict, so a commit that is made to fail at Open is counted too.
    if (step == WriteStep::Open) {
        ++gCommits;
    }
    // True makes the step fail. The other steps of the commit go ahead, so each test meets exactly
    // the state that the earlier steps have left.
    return step == gFailing;
}

class FailedSave : public ::testing::TestWithParam<WriteStep> {
protected:
    // The hook outlives a test. Clearing it here as well covers a body left early, for instance by
    // an exception, which would otherwise let later tests fail in their writes.
    void TearDown() override { setWriteFaultHook(nullptr); }
};

TEST_P(FailedSave, LeavesTheTargetAndThePreviousBakAsTheyWere) {
    gFailing = GetParam();
    Files files;
    const std::string oldBak = "an earlier undo copy";
    // Differs from the target's text on purpose: a .bak replaced by the failed save would hold
    // kTargetPools and be noticed.
    writeBytes(files.target + ".bak", oldBak);
    const auto before = files.names();

    for (MergeMode mode : {MergeMode::Overwrite, MergeMode::Append, MergeMode::Intersect}) {
        SCOPED_TRACE(static_cast<int>(mode));
        // Reset for each mode, since the check below expects one commit per transfer and not a
        // running total.
        gCommits = 0;
        setWriteFaultHook(injectFault);
        const TransferResult result = transferPool(files.format, files.targetRow, files.sourceRow, mode);
        // Cleared before the checks, so the fault is confined to the one transfer.
        setWriteFaultHook(nullptr);

        // Whichever step breaks, the caller gets the same answer.
        EXPECT_EQ(result, TransferResult::TargetNotSaved);
        // With 0 the refusal would have come from an earlier check and the test would prove
        // nothing; with 2 the transfer would have tried again or saved a second file.
        EXPECT_EQ(gCommits, 1) << "the seam was not reached";
        EXPECT_EQ(readBytes(files.target), kTargetPools);
        EXPECT_EQ(readBytes(files.source), kSourcePools);
        // Holds for PlaceBackup and Replace too: a new undo copy must not outlast a save that
        // failed, or the earlier one would be lost for a change that was not made.
        EXPECT_EQ(readBytes(files.target + ".bak"), oldBak);
        EXPECT_EQ(files.names(), before) << "no temporary file is left behind";
    }
}

std::string stepName(const ::testing::TestParamInfo<WriteStep>& info) {
    // Indexed by the number of the step, so the names have to follow the order of WriteStep from 0
    // on. A new step needs a name here and an entry in the list below.
    static const char* const steps[] = {"Open", "Write", "Flush", "Close", "Backup", "PlaceBackup", "Replace"};
    return steps[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FailedSave,
                         ::testing::Values(WriteStep::Open, WriteStep::Write, WriteStep::Flush, WriteStep::Close,
                                           WriteStep::Backup, WriteStep::PlaceBackup, WriteStep::Replace),
                         stepName);

#ifndef _WIN32
// Runs what in a child process of that user; its exit status is what returns.
int asUser(uid_t user, const std::function<TransferResult()>& what) {
    // The change of user is made in a child because it cannot be taken back; the parent stays root
    // and can go on to check and tidy the folder.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, as a process that has given up root may no longer change it. The
        // child leaves by _exit, so it neither returns into the test run nor flushes output
        // buffers copied from the parent.
        if (::setgid(user) != 0 || ::setuid(user) != 0) {
            ::_exit(255);
        }
        ::_exit(static_cast<int>(what()));
    }
    int status = 0;
    // An exit status carries only 8 bits, enough as long as results stay below 255, the mark for a
    // failed change of user. -1, which no exit status can be, stands for a failed fork or a child
    // that did not end normally.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// In a folder where only an entry's owner may replace it (as /tmp), another user's .bak can be neither
// replaced nor, once linked under a second name, unlinked again: each transfer would leave a link behind.
TEST(StickyFolder, AnotherUsersBakIsRefusedBeforeAnythingIsLinked) {
    // Giving files to other users and then acting as one of them is reserved to root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "acting as two users takes root";
    }
    // Plain numeric ids are enough for chown and setuid, with no account behind them. They have to
    // differ from each other and from root.
    constexpr uid_t kUser = 65534;
    constexpr uid_t kOther = 65533;
    Files files;
    namespace fs = std::filesystem;
    // Everyone may create entries here, so making the lock file is no obstacle. The folder itself
    // stays root's, because its owner would be exempt from the sticky rule.
    fs::permissions(files.dir.path(), fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace);
    const std::string bak = files.target + ".bak";
    writeBytes(bak, "another user's undo copy");
    // Writable by everyone, so the .bak cannot be refused as read-only and only its owner is left
    // as the reason.
    ASSERT_EQ(::chmod(bak.c_str(), 0666), 0);
    ASSERT_EQ(::chown(bak.c_str(), kOther, kOther), 0);
    // The target belongs to the acting user, who may therefore replace it; the .bak is the only
    // entry in the way.
    ASSERT_EQ(::chown(files.target.c_str(), kUser, kUser), 0);
    const auto before = files.names();

    // Has to run in the child: root may replace any entry in a sticky folder and would not meet
    // the obstacle.
    const int dry = asUser(kUser, [&] {
        return planTransfer(files.format, files.targetRow, TransferSource::pool(files.sourceRow), MergeMode::Append)
            .result;
    });
    EXPECT_EQ(dry, static_cast<int>(TransferResult::BackupNotOurs));
    const int real =
        asUser(kUser, [&] { return transferPool(files.format, files.targetRow, files.sourceRow, MergeMode::Append); });
    EXPECT_EQ(real, static_cast<int>(TransferResult::BackupNotOurs));
    EXPECT_EQ(files.names(), before) << "a link of the .bak is left";
    EXPECT_EQ(readBytes(files.target), kTargetPools);
    EXPECT_EQ(readBytes(bak), "another user's undo copy");
}

// No lock file can be made there, so the transfer is refused; the dry run must not promise it, nor make
// the lock file it asks about. Root writes anywhere, so as root both run as another user.
TEST(ReadOnlyFolder, LeavesTheTargetAsItWasAndTheDryRunSaysSo) {
    Files files;
    namespace fs = std::filesystem;
    // Reading and entering stay allowed to the owner and to others, as the test runs as one or the
    // other; both files can be read, and only creating or replacing entries is ruled out.
    fs::permissions(files.dir.path(),
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace);
    // Both branches give the result as a number, so the expectations below are the same whether or
    // not a child was needed.
    const auto run = [](const std::function<TransferResult()>& what) {
        return ::geteuid() == 0 ? asUser(65534, what) : static_cast<int>(what());
    };

    // The dry run goes first, while the folder is as arranged, and must already give the result of
    // a save that fails.
    EXPECT_EQ(run([&] {
                  return planTransfer(files.format, files.targetRow, TransferSource::pool(files.sourceRow),
                                      MergeMode::Overwrite)
                      .result;
              }),
              static_cast<int>(TransferResult::TargetNotSaved));
    EXPECT_EQ(run([&] { return transferPool(files.format, files.targetRow, files.sourceRow, MergeMode::Overwrite); }),
              static_cast<int>(TransferResult::TargetNotSaved));

    // The owner needs write permission again before the folder can be emptied and removed at the
    // end of the test.
    fs::permissions(files.dir.path(), fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(readBytes(files.target), kTargetPools);
    // Counted straight from the folder: target.xml and source.xml, with no lock file, .bak or
    // temporary file beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(files.dir.path()), fs::directory_iterator()), 2);
}
#endif

}  // namespace
}  // namespace tessivar
