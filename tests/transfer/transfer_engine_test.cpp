// The engine around the modes: a file into itself, the rest of the document, the undo copy, pending
// events, and the spellings a pool path may come in.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "transfer/transfer.h"
#include "transfer/transfer_fixture.h"
#include "transfer/undo.h"

namespace tessivar {
namespace {

using testing::entriesOfBytes;
using testing::poolFile;
using testing::poolPath;
using testing::poolRow;
using testing::readBytes;
using testing::tdxPoolPath;
using testing::TempDir;
using testing::writeBytes;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

const std::string kHdr = "<hdr v=\"h\"/>";
const std::string kA = "<stk setcode=\"0\" code=\"A\" now=\"1\"/>";
const std::string kB = "<stk setcode=\"0\" code=\"B\" now=\"1\"/>";
const std::string kA2 = "<stk setcode=\"0\" code=\"A\" now=\"2\"/>";

struct SameFileCase {
    const char* name;
    MergeMode mode;
    int sourcePool;  // 1: the target pool itself
    std::vector<std::string> expectedPool1;
};

void PrintTo(const SameFileCase& c, std::ostream* os) {
    *os << c.name;
}

class SameFile : public ::testing::TestWithParam<SameFileCase> {};

// Both sides read the file as it was before the transfer, so a pool moved into itself keeps its stocks.
TEST_P(SameFile, ReadsTheSourceAsItWasBefore) {
    const SameFileCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.file("pools.xml");
    writeBytes(path, testing::tdxGroupedFile({kHdr + kA + kB + kA2, kHdr + kB}));
    const std::string before = readBytes(path);

    ASSERT_EQ(transferPool(PoolFormat::Tdx, poolRow(PoolFormat::Tdx, path, 1),
                           poolRow(PoolFormat::Tdx, path, c.sourcePool), c.mode),
              TransferResult::Done);

    EXPECT_EQ(entriesOfBytes(readBytes(path), tdxPoolPath(1)), c.expectedPool1);
    EXPECT_EQ(readBytes(path + ".bak"), before);
}

INSTANTIATE_TEST_SUITE_P(Tdx, SameFile,
                         ::testing::Values(SameFileCase{"OverwriteWithItselfKeepsItsStocks",
                                                        MergeMode::Overwrite,
                                                        1,
                                                        {"hdr v=h", "stk setcode=0 code=A now=1",
                                                         "stk setcode=0 code=B now=1", "stk setcode=0 code=A now=2"}},
                                           SameFileCase{
                                               "AppendToItselfLeavesOnePerKey",
                                               MergeMode::Append,
                                               1,
                                               {"hdr v=h", "stk setcode=0 code=B now=1", "stk setcode=0 code=A now=2"}},
                                           SameFileCase{"IntersectWithItselfChangesNothing",
                                                        MergeMode::Intersect,
                                                        1,
                                                        {"hdr v=h", "stk setcode=0 code=A now=1",
                                                         "stk setcode=0 code=B now=1", "stk setcode=0 code=A now=2"}},
                                           SameFileCase{"OverwriteFromAnotherPoolOfTheFile",
                                                        MergeMode::Overwrite,
                                                        2,
                                                        {"hdr v=h", "stk setcode=0 code=B now=1"}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Everything but the target pool comes back as it was read.
TEST(TransferEngine, LeavesTheRestOfTheDocumentAsItWas) {
    TempDir dir;
    const std::string target = dir.file("t.xml");
    const std::string source = dir.file("s.xml");
    writeBytes(target, testing::tdxGroupedFile({kHdr + kA, kB, "<stk setcode=\"1\" code=\"&amp;\">text</stk>"}));
    writeBytes(source, testing::tdxGroupedFile({kB + kA2}));
    const std::string before = readBytes(target);

    for (MergeMode mode : {MergeMode::Overwrite, MergeMode::Append, MergeMode::Intersect}) {
        SCOPED_TRACE(static_cast<int>(mode));
        writeBytes(target, before);
        ASSERT_EQ(transferPool(PoolFormat::Tdx, poolRow(PoolFormat::Tdx, target, 1),
                               poolRow(PoolFormat::Tdx, source, 1), mode),
                  TransferResult::Done);
        const std::string after = readBytes(target);
        XmlTree was;
        XmlTree now;
        ASSERT_TRUE(was.load(XmlBytes(before)));
        ASSERT_TRUE(now.load(XmlBytes(after)));
        ASSERT_TRUE(was.removeNode(tdxPoolPath(1)));
        ASSERT_TRUE(now.removeNode(tdxPoolPath(1)));
        EXPECT_EQ(now.document().write(), was.document().write());
    }
}

// One level of undo: each transfer keeps the content it replaced.
TEST(TransferEngine, KeepsThePreviousContentAsBak) {
    TempDir dir;
    const std::string target = dir.file("t.xml");
    const std::string source = dir.file("s.xml");
    writeBytes(target, testing::tdxGroupedFile({kA}));
    writeBytes(source, testing::tdxGroupedFile({kB}));
    const std::string original = readBytes(target);
    const PoolRow targetRow = poolRow(PoolFormat::Tdx, target, 1);
    const PoolRow sourceRow = poolRow(PoolFormat::Tdx, source, 1);

    ASSERT_EQ(transferPool(PoolFormat::Tdx, targetRow, sourceRow, MergeMode::Append), TransferResult::Done);
    EXPECT_EQ(readBytes(target + ".bak"), original);
    const std::string afterFirst = readBytes(target);
    EXPECT_NE(afterFirst, original);

    ASSERT_EQ(transferPool(PoolFormat::Tdx, targetRow, sourceRow, MergeMode::Overwrite), TransferResult::Done);
    EXPECT_EQ(readBytes(target + ".bak"), afterFirst);
    EXPECT_EQ(entriesOfBytes(readBytes(target), tdxPoolPath(1)),
              std::vector<std::string>{"stk setcode=0 code=B now=1"});
}

// One stock replaced by another of the same length leaves the text as long as it was: only its bytes
// tell that the pool changed, and the change must still be saved.
TEST(TransferEngine, SavesAChangeThatKeepsTheTextsLength) {
    TempDir dir;
    const std::string target = dir.file("t.xml");
    const std::string withA = dir.file("a.xml");
    const std::string withB = dir.file("b.xml");
    writeBytes(target, testing::tdxGroupedFile({kB}));
    writeBytes(withA, testing::tdxGroupedFile({kA}));
    writeBytes(withB, testing::tdxGroupedFile({kB}));
    const PoolRow targetRow = poolRow(PoolFormat::Tdx, target, 1);
    // The first run lays the file out as every save does, so that the second changes only the code.
    ASSERT_EQ(transferPool(PoolFormat::Tdx, targetRow, poolRow(PoolFormat::Tdx, withA, 1), MergeMode::Overwrite),
              TransferResult::Done);
    const std::string before = readBytes(target);

    ASSERT_EQ(transferPool(PoolFormat::Tdx, targetRow, poolRow(PoolFormat::Tdx, withB, 1), MergeMode::Overwrite),
              TransferResult::Done);
    const std::string after = readBytes(target);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(entriesOfBytes(after, tdxPoolPath(1)), std::vector<std::string>{"stk setcode=0 code=B now=1"});
    EXPECT_EQ(readBytes(target + ".bak"), before);
}

// An undo killed after it put the .bak's text into the target, before the .bak took the target's: the
// transfer finishes it first, or the swap file it left would stay beside the target and make every
// later undo refuse.
TEST(TransferEngine, FinishesAnUndoCutShortFirst) {
    TempDir dir;
    const std::string target = dir.file("t.xml");
    const std::string source = dir.file("s.xml");
    const std::string undone = testing::tdxGroupedFile({kA});
    writeBytes(target, undone);
    writeBytes(target + ".bak", undone);
    writeBytes(undoSwapPath(target), testing::tdxGroupedFile({kA2}));
    writeBytes(source, testing::tdxGroupedFile({kB}));

    ASSERT_EQ(transferPool(PoolFormat::Tdx, poolRow(PoolFormat::Tdx, target, 1), poolRow(PoolFormat::Tdx, source, 1),
                           MergeMode::Append),
              TransferResult::Done);
    EXPECT_EQ(dir.names(), (std::set<std::string>{"s.xml", "t.xml", "t.xml.bak"}));
    EXPECT_EQ(readBytes(target + ".bak"), undone);
}

struct PendingCase {
    MergeMode mode;
    int atLeast;  // entries the engine walks
};

// The window's pump may run inside the loops, and may change the rows the caller handed in.
TEST(TransferEngine, RunsPendingEventsAboutOncePerEntry) {
    const std::string five = kA + kB + "<stk setcode=\"0\" code=\"C\"/><stk setcode=\"0\" code=\"D\"/>" + kA2;
    const std::string four = "<stk setcode=\"0\" code=\"C\"/><stk setcode=\"0\" code=\"E\"/>" + kA + kB;
    const PendingCase cases[] = {
        {MergeMode::Overwrite, 4},   // the copies
        {MergeMode::Append, 4 + 9},  // the copies, then the keys of all nine
        {MergeMode::Intersect, 5 + 4},
    };
    for (const PendingCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TempDir dir;
        const std::string target = dir.file("t.xml");
        const std::string source = dir.file("s.xml");
        writeBytes(target, testing::tdxGroupedFile({five}));
        writeBytes(source, testing::tdxGroupedFile({four}));
        PoolRow targetRow = poolRow(PoolFormat::Tdx, target, 1);
        PoolRow sourceRow = poolRow(PoolFormat::Tdx, source, 1);
        const PoolRow targetCopy = targetRow;
        const PoolRow sourceCopy = sourceRow;
        int calls = 0;
        const PendingEvents pump = [&] {
            ++calls;
            targetRow = PoolRow{"changed", "changed", "changed", "changed", "changed", "changed"};
            sourceRow = PoolRow{};
        };

        ASSERT_EQ(transferPool(PoolFormat::Tdx, targetRow, sourceRow, c.mode, pump), TransferResult::Done);
        EXPECT_GE(calls, c.atLeast);

        // The same transfer without a pump, from the same files, gives the same file.
        const std::string withPump = readBytes(target);
        writeBytes(target, testing::tdxGroupedFile({five}));
        ASSERT_EQ(transferPool(PoolFormat::Tdx, targetCopy, sourceCopy, c.mode), TransferResult::Done);
        EXPECT_EQ(readBytes(target), withPump);
    }
}

// A row may name its pool by element names or end its path in "/": the copies still get their values.
TEST(TransferEngine, AcceptsEveryPathSpellingOfThePool) {
    for (const std::string spelling : {"@1/@1/@2/@1/", "TdxPools/Catalogue/cells/cell", "@1/@01/@2/@1"}) {
        SCOPED_TRACE(spelling);
        TempDir dir;
        const std::string target = dir.file("t.xml");
        const std::string source = dir.file("s.xml");
        writeBytes(target, testing::tdxGroupedFile({kHdr + kA}));
        writeBytes(source, testing::tdxGroupedFile({kB}));
        PoolRow targetRow = poolRow(PoolFormat::Tdx, target, 1);
        PoolRow sourceRow = poolRow(PoolFormat::Tdx, source, 1);
        targetRow.poolPath = spelling;
        sourceRow.poolPath = spelling;

        ASSERT_EQ(transferPool(PoolFormat::Tdx, targetRow, sourceRow, MergeMode::Append), TransferResult::Done);
        EXPECT_EQ(entriesOfBytes(readBytes(target), tdxPoolPath(1)),
                  (std::vector<std::string>{"hdr v=h", "stk setcode=0 code=A now=1", "stk setcode=0 code=B now=1"}));
    }
}

struct ListedLines : PoolLines {
    void removeAllLines() override {}
    void appendLine(const std::string&) override {}
};

// Rows as the catalogue lists them pass the pool check, escaped and two-byte ids included.
TEST(TransferEngine, TakesTheRowsTheCatalogueLists) {
    TempDir dir;
    const std::string target = dir.file("t.xml");
    const std::string source = dir.file("s.xml");
    const std::string gbkId = "\xd7\xb4\xcc\xac&amp;1";  // 状态&1
    writeBytes(target, replaced(testing::tdxGroupedFile({kA}), "id=\"P1\"", "id=\"" + gbkId + "\""));
    writeBytes(source, testing::tdxGroupedFile({kB}));
    ListedLines lines;
    PoolTable targetTable;
    PoolTable sourceTable;
    loadPoolCatalogue(target, lines, targetTable, PoolFormat::Tdx);
    loadPoolCatalogue(source, lines, sourceTable, PoolFormat::Tdx);
    ASSERT_FALSE(targetTable.empty());
    ASSERT_FALSE(sourceTable.empty());
    const PoolRow targetRow = copyPoolRow(targetTable, 1, target);
    const PoolRow sourceRow = copyPoolRow(sourceTable, 1, source);

    ASSERT_EQ(transferPool(PoolFormat::Tdx, targetRow, sourceRow, MergeMode::Append), TransferResult::Done);
    EXPECT_EQ(countPoolStocks(PoolFormat::Tdx, target, targetRow.poolPath), 2);
}

TEST(TransferRows, CopyPoolRowCarriesThePathAndLeavesTheTableAsItWas) {
    PoolTable table = {{"", "@1/@1/@2/@1", "cell", "1", "8", "one"}, {"", "@1/@1/@2/@3", "c", "2", "8", "two"}};
    const PoolTable before = table;
    const PoolRow outside{"t.xml", "", "", "", "", ""};
    EXPECT_EQ(copyPoolRow(table, 2, "t.xml"), (PoolRow{"t.xml", "@1/@1/@2/@3", "c", "2", "8", "two"}));
    EXPECT_EQ(copyPoolRow(table, 0, "t.xml"), outside);
    EXPECT_EQ(copyPoolRow(table, 3, "t.xml"), outside);
    EXPECT_EQ(copyPoolRow({}, 1, "t.xml"), outside);
    PoolRow copy = copyPoolRow(table, 1, "t.xml");
    copy.text = "changed";
    EXPECT_EQ(table, before);
}

TEST(TransferRows, FieldListPerFormat) {
    EXPECT_EQ(fieldList(PoolFormat::Tdx), (std::vector<std::string>{"setcode", "code", "indate", "intime", "inprice",
                                                                    "income", "now", "rise", "volume"}));
    EXPECT_EQ(fieldList(PoolFormat::Dzh), (std::vector<std::string>{"p", "t", "label"}));
    EXPECT_TRUE(fieldList(static_cast<PoolFormat>(3)).empty());
}

}  // namespace
}  // namespace tessivar
