// The window's handlers other than 执行: start, drops, selections, 同步 and 清空.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "support/temp_dir.h"
#include "ui/fake_controls.h"
#include "ui/main_window.h"
#include "ui/pool_files.h"
#include "ui/texts.h"

namespace tessivar::testing {
namespace {

using ui::Side;
namespace texts = ui::texts;

// Drives the window logic through FakeWindow: a test writes files into a temporary folder, acts as
// the user would (drop, pick, click), then reads the fake controls, the pool tables and the bytes
// on disk. The cases follow a file from the drop to its table, list, file label and message, then
// through a change of layout, 清空 and the open dialog. Both sides report in the one label 标签2, so
// an expectation on it has to stand before the next action that may overwrite it. bindDropReceiver
// is tested on its own, without a window.
std::vector<std::string> poolPaths(const PoolTable& table) {
    std::vector<std::string> paths;
    for (const PoolRow& row : table) {
        paths.push_back(row.poolPath);
    }
    return paths;
}

// SetUp creates the window, so a test body starts where the user would, with both lists still
// empty. Where a case must not see what the case before it left, the test builds its own
// FakeWindow or TempDir.
class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override { w.create(); }

    std::string write(std::string_view name, std::string_view bytes) { return dir.write(name, bytes); }

    // Declared before w and so destroyed after it: the folder outlives the window that was given
    // paths into it.
    TempDir dir;
    FakeWindow w;
};

TEST_F(WindowEvents, CreatedSelectsFirstEntriesAndBindsEachListToItsReceiver) {
    EXPECT_EQ(w.组合框1.selectedIndex(), 0);
    // Index and value differ: the entry at index 0 carries the value 1. Code that reads the layout
    // from the index alone would be off by one.
    EXPECT_EQ(w.组合框1.itemValue(w.组合框1.selectedIndex()), 1);
    EXPECT_EQ(w.组合框操作.selectedIndex(), 0);
    EXPECT_EQ(w.sourceReceiver.window, w.列表框来源.nativeWindow());
    EXPECT_EQ(w.targetReceiver.window, w.列表框目标.nativeWindow());
    // Comparing the whole vector also fixes the order, source before target, and that each list is
    // registered just once.
    EXPECT_EQ(w.registered, (std::vector<ui::NativeWindow>{&w.sourceWindowTag, &w.targetWindowTag}));
    EXPECT_EQ(w.标签2.caption(), texts::k标签2);
    EXPECT_FALSE(w.选择框1.ticked());
}

TEST(BindDropReceiver, BindsOnceAndReportsTheRegistration) {
    enum class Register { Succeeds, Fails, Missing };
    struct Case {
        const char* name;
        bool alreadyBound;
        Register registration;
        bool expected;
        int expectedRegistrations;
    };
    // A true result needs both a free receiver and a registration that succeeds. The last column
    // tells the failures apart: a refusal by the shell costs one call, while a missing function or
    // an earlier binding must be noticed without any call.
    const Case cases[] = {
        {"registered", false, Register::Succeeds, true, 1},
        {"shell refuses", false, Register::Fails, false, 1},
        {"no registration supplied", false, Register::Missing, false, 0},
        {"already bound", true, Register::Succeeds, false, 0},
    };
    int earlier = 0;
    int window = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::DropReceiver receiver;
        int registrations = 0;
        ui::NativeWindow registeredWith = nullptr;
        // In the Missing case the receiver's function stays empty, so bindDropReceiver has to test
        // it before calling.
        if (c.registration != Register::Missing) {
            // The outcome is copied into ok, while the counter and the handle are captured by
            // reference so that the checks below can read them after the call.
            receiver.registerDropTarget = [&, ok = c.registration == Register::Succeeds](ui::NativeWindow wnd) {
                ++registrations;
                registeredWith = wnd;
                return ok;
            };
        }
        if (c.alreadyBound) {
            receiver.window = &earlier;
        }
        EXPECT_EQ(ui::bindDropReceiver(receiver, &window), c.expected);
        EXPECT_EQ(registrations, c.expectedRegistrations);
        // The window is stored even when registration fails or is missing; only an earlier binding
        // keeps its own pointer. A false result therefore doesn't mean that the receiver is still
        // unbound.
        EXPECT_EQ(receiver.window, c.alreadyBound ? static_cast<void*>(&earlier) : static_cast<void*>(&window));
        if (registrations > 0) {
            EXPECT_EQ(registeredWith, &window);
        }
    }
}

// Each case is dropped on a side that already shows a file with two pools, on either side.
TEST_F(WindowEvents, DropIsAcceptedOrRefusedByItsNameAndSaysWhatItFound) {
    enum class Entry { File, Folder, Missing };
    enum class Outcome { Listed, NoPools, Unreadable, Malformed, Refused };
    struct Case {
        const char* name;
        const char* fileName;
        Entry entry;
        std::string content;
        bool several;  // the shell's text for a drop of two files
        Outcome outcome;
        // What the list must show afterwards; its size is also the expected number of table rows.
        // For a refused drop it isn't used, as the old list has to stay.
        std::vector<std::string> lines;
    };
    const std::string onePool = tdxFile({tdxPool("7", kName观察, {"600000"})});
    // The name is judged before the content. c.doc holds a good pool file and is still refused,
    // leaving the side as it was, while the folder x.xml and the absent g.xml pass by name,
    // replace what was shown and are then reported as unreadable.
    const std::vector<Case> cases = {
        {"pool file", "a.xml", Entry::File, onePool, false, Outcome::Listed, {poolLine("7", kName观察)}},
        {"file name in Chinese",
         "自选股.xml",
         Entry::File,
         onePool,
         false,
         Outcome::Listed,
         {poolLine("7", kName观察)}},
        {"upper-case extension", "b.XML", Entry::File, onePool, false, Outcome::Listed, {poolLine("7", kName观察)}},
        {"other extension", "c.doc", Entry::File, onePool, false, Outcome::Refused, {}},
        {"two files at once", "d.xml", Entry::File, onePool, true, Outcome::Refused, {}},
        {"folder named x.xml", "x.xml", Entry::Folder, "", false, Outcome::Unreadable, {}},
        {"file that has gone", "g.xml", Entry::Missing, "", false, Outcome::Unreadable, {}},
        {"file that does not parse", "h.xml", Entry::File, "<a><b></a>", false, Outcome::Malformed, {}},
        {"xml file that is no pool file",
         "e.xml",
         Entry::File,
         "<?xml version=\"1.0\"?><a><b/></a>",
         false,
         Outcome::NoPools,
         {}},
        {"file of the other layout",
         "f.xml",
         Entry::File,
         dzhFile({dzhPool("7", kName观察, {"A"})}),
         false,
         Outcome::NoPools,
         {}},
    };
    // Two pools, where an accepted case lists one or none, so rows left over from this file can't
    // be mistaken for a new result.
    const std::string before =
        write("before.xml", tdxFile({tdxPool("1", kName自选, {"1"}), tdxPool("2", kName短线, {"2"})}));
    const std::string other = write("other.xml", tdxFile({tdxPool("9", kName自选, {"9"})}));

    for (Side side : {Side::Source, Side::Target}) {
        bool source = side == Side::Source;
        FakeListBox& list = source ? w.列表框来源 : w.列表框目标;
        FakeLabel& fileLabel = source ? w.标签10 : w.标签11;
        PoolTable& table = source ? w.tables.source : w.tables.target;
        FakeListBox& otherList = source ? w.列表框目标 : w.列表框来源;
        FakeLabel& otherLabel = source ? w.标签11 : w.标签10;
        PoolTable& otherTable = source ? w.tables.target : w.tables.source;
        auto drop = [&](const std::string& text) { source ? w.dropSource(text) : w.dropTarget(text); };
        auto dropOther = [&](const std::string& text) { source ? w.dropTarget(text) : w.dropSource(text); };
        // Gives the text expected in 标签2 for the side under test. Refused leaves the switch and
        // takes the return at the end, which also gives the function a value on that path.
        auto message = [&](Outcome o) -> std::string {
            switch (o) {
                case Outcome::Listed:
                    return std::string(source ? texts::kSourceFileOk : texts::kTargetFileOk);
                case Outcome::NoPools:
                    return std::string(source ? texts::kSourceNoPools : texts::kTargetNoPools);
                case Outcome::Unreadable:
                    return std::string(source ? texts::kSourceFileUnreadable : texts::kTargetFileUnreadable);
                case Outcome::Malformed:
                    return std::string(source ? "来源" : "目标") + "文件第 1 行第 7 列格式错误，无法读取";
                case Outcome::Refused:
                    break;
            }
            return std::string(source ? texts::kSourceFileWrong : texts::kTargetFileWrong);
        };

        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(source ? "source: " : "target: ") + c.name);
            // A new folder for each case: both sides run through the same file names, and g.xml
            // has to be absent each time.
            TempDir caseDir;
            std::string path = caseDir.file(c.fileName);
            // A Missing entry takes neither branch, so its path names nothing on disk.
            if (c.entry == Entry::Folder) {
                std::filesystem::create_directory(fromPathText(path));
            } else if (c.entry == Entry::File) {
                writeBytes(path, c.content);
            }
            // Two paths come as one text, each ended by CR LF; a single path has no line end. Both
            // files are good here, so the refusal can only come from their number.
            std::string text = c.several ? path + "\r\n" + other + "\r\n" : path;

            // Both sides are filled again for each case, because an accepted drop in the case
            // before has replaced the two pools.
            drop(before);
            dropOther(other);
            ASSERT_EQ(list.lineCount(), 2);
            // Captions that the window would not set itself, so a count left alone can be told
            // from one put back to its default.
            w.标签4.setCaption("count 4");
            w.标签5.setCaption("count 5");

            drop(text);

            EXPECT_EQ(w.标签2.caption(), message(c.outcome));
            if (c.outcome != Outcome::Refused) {
                // The path is shown even when the file is unreadable, malformed or without pools;
                // only the list and the table are then empty.
                EXPECT_EQ(fileLabel.caption(), path);
                EXPECT_EQ(list.lines, c.lines);
                EXPECT_EQ(table.size(), c.lines.size());
            } else {
                EXPECT_EQ(fileLabel.caption(), before);
                EXPECT_EQ(list.lines, (std::vector<std::string>{poolLine("1", kName自选), poolLine("2", kName短线)}));
                // The table is checked by path as well as by line. The two pools differ in the
                // last step, @2 and @3, so a table left out of step with its list would show here.
                EXPECT_EQ(poolPaths(table), (std::vector<std::string>{"@1/@1/@1/@2", "@1/@1/@1/@3"}));
            }
            // A drop touches its own side and the message only. A list it replaced, whatever it now
            // holds, takes its count back to the caption: the number was of a pool no longer shown. A
            // refused drop left the list, and so its count.
            EXPECT_EQ(otherList.lines, (std::vector<std::string>{poolLine("9", kName自选)}));
            EXPECT_EQ(otherLabel.caption(), other);
            EXPECT_EQ(otherTable.size(), 1u);
            bool replaced = c.outcome != Outcome::Refused;
            EXPECT_EQ(w.标签4.caption(), source && replaced ? std::string(texts::k标签4) : "count 4");
            EXPECT_EQ(w.标签5.caption(), !source && replaced ? std::string(texts::k标签5) : "count 5");
        }
    }
}

TEST_F(WindowEvents, ListsAreFilledInOneGo) {
    std::vector<std::string> pools;
    for (int i = 0; i < 500; ++i) {
        pools.push_back(tdxPool(std::to_string(i), kName自选, {}));
    }
    w.dropSource(write("many.xml", tdxFile(pools)));
    EXPECT_EQ(w.列表框来源.lineCount(), 500);
    // The 500 rows must go to the list in a single setLines call; one call for each row would give
    // 500 here.
    EXPECT_EQ(w.列表框来源.setLinesCalls, 1);
}

TEST_F(WindowEvents, ADropThatFailsHalfWayLeavesNoFileLabelBesideAnotherFilesList) {
    const std::string first = write("first.xml", tdxFile({tdxPool("1", kName自选, {}), tdxPool("2", kName短线, {})}));
    const std::string second = write("second.xml", tdxFile({tdxPool("3", kName观察, {})}));
    w.dropSource(first);
    // The fake list now fails while it is being filled, after the first file's two pools were
    // shown. List, table and file label must all end up empty, so that neither file is half shown.
    w.列表框来源.failSetLines = true;
    w.dropSource(second);
    EXPECT_EQ(w.标签2.caption(), texts::kSourceLoadFailed);
    EXPECT_TRUE(w.列表框来源.lines.empty());
    EXPECT_TRUE(w.tables.source.empty());
    EXPECT_EQ(w.标签10.caption(), "");

    // Nothing is left to read again when 类型 changes, and the next drop works.
    w.列表框来源.failSetLines = false;
    w.pickLayout(1);
    EXPECT_TRUE(w.列表框来源.lines.empty());
    // Back to the first layout before the drop, since second.xml is written in it and would list
    // nothing under the other.
    w.pickLayout(0);
    w.dropSource(second);
    EXPECT_EQ(w.标签2.caption(), texts::kSourceFileOk);
    EXPECT_EQ(w.标签10.caption(), second);
}

// What 类型 does to the files already dropped: they are read again with the layout picked.
TEST_F(WindowEvents, ChangingTheLayoutReadsTheDroppedFilesAgain) {
    const std::string tdx =
        write("tdx.xml", tdxFile({tdxPool("1", kName自选, {"1", "2"}), tdxPool("2", kName短线, {})}));
    const std::string dzh = write("dzh.xml", dzhFile({dzhPool("5", kName短线, {"A", "B", "C"})}));
    const std::vector<std::string> tdxLines{poolLine("1", kName自选), poolLine("2", kName短线)};
    const std::vector<std::string> dzhLines{poolLine("5", kName短线)};

    // Dropped with the wrong layout, a file says so and lists nothing; picking the right one lists it.
    w.dropSource(dzh);
    EXPECT_EQ(w.标签2.caption(), texts::kSourceNoPools);
    w.dropTarget(tdx);
    // The first pool holds two codes, which gives 标签5 a count that the switch has to take away.
    w.selectTarget(0);
    ASSERT_EQ(w.标签5.caption(), countText(2));

    w.pickLayout(1);
    EXPECT_EQ(w.列表框来源.lines, dzhLines);
    // Row paths depend on the layout: three steps here, four for the pools of the other one. Rows
    // kept across a switch would point to the wrong place in a file.
    EXPECT_EQ(poolPaths(w.tables.source), (std::vector<std::string>{"@1/@1/@1"}));
    EXPECT_TRUE(w.列表框目标.lines.empty());
    EXPECT_TRUE(w.tables.target.empty());
    // The source now lists its pool and the target doesn't. With one label for both, the side
    // without a result is the one reported.
    EXPECT_EQ(w.标签2.caption(), texts::kTargetNoPools);
    EXPECT_EQ(w.标签5.caption(), texts::k标签5) << "a count of the other layout no longer applies";
    // Both labels keep their paths although the target list is empty; switching back finds the
    // target's pools again without another drop.
    EXPECT_EQ(w.标签10.caption(), dzh);
    EXPECT_EQ(w.标签11.caption(), tdx);

    // Now the source gets a count, three for A, B and C, so the switch back tests the same reset
    // on the other side.
    w.selectSource(0);
    EXPECT_EQ(w.标签4.caption(), countText(3));
    w.pickLayout(0);
    EXPECT_EQ(w.列表框目标.lines, tdxLines);
    EXPECT_EQ(w.标签2.caption(), texts::kSourceNoPools);
    EXPECT_EQ(w.标签4.caption(), texts::k标签4);

    // Both read well: one message for the two.
    w.dropSource(tdx);
    // Under the second layout neither side lists anything; the step back then lists both, which is
    // the case where one joint message is shown.
    w.pickLayout(1);
    w.pickLayout(0);
    EXPECT_EQ(w.标签2.caption(), texts::kReloaded);
    EXPECT_EQ(w.列表框来源.lines, tdxLines);

    // After 清空 there is nothing to read again.
    w.clickClear();
    // A text set by hand shows whether the switch writes a message at all when no file is left to
    // read.
    w.标签2.setCaption("message");
    w.pickLayout(1);
    EXPECT_TRUE(w.列表框来源.lines.empty());
    EXPECT_EQ(w.标签2.caption(), "message");
}

// A transfer never mixes two layouts: after the switch the rows listed under the old one are gone.
TEST_F(WindowEvents, ATransferAfterALayoutSwitchCannotUseTheOldRows) {
    const std::string source = write("s.xml", tdxFile({tdxPool("1", kName自选, {"600001"})}));
    const std::string target = write("t.xml", tdxFile({tdxPool("2", kName短线, {"600002", "600003"})}));
    w.dropSource(source);
    w.dropTarget(target);
    // Both sides have a selection before the switch, so the request to select both afterwards is
    // the work of the switch and not of the setup.
    w.selectSource(0);
    w.selectTarget(0);
    const std::string before = readBytes(target);

    w.pickLayout(1);
    w.clickExecute();

    EXPECT_EQ(w.标签2.caption(), texts::kSelectBoth);
    // Compares the target file byte for byte, so a rewrite with any change in content would be
    // noticed.
    EXPECT_EQ(readBytes(target), before);
}

// 打开文件… and a double-click on an empty list take the chosen file the way of a drop.
TEST_F(WindowEvents, OpeningAFileGoesTheWayOfADrop) {
    const std::string pools = write("p.xml", tdxFile({tdxPool("7", kName观察, {"600000"})}));
    const std::string text = write("p.doc", "x");
    struct Case {
        const char* name;
        Side side;
        bool doubleClick;
        std::string chosen;
        std::string_view message;
        int lines;
    };
    // The dialog's choice meets the same name check as a drop, so p.doc gets the refusal message.
    // A cancelled dialog changes neither message nor list.
    const Case cases[] = {
        {"source, menu", Side::Source, false, pools, texts::kSourceFileOk, 1},
        {"target, double-click", Side::Target, true, pools, texts::kTargetFileOk, 1},
        {"cancelled", Side::Source, false, "", "before", 0},
        {"not an xml name", Side::Target, false, text, texts::kTargetFileWrong, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window of its own for each case: the double-click needs an empty list, and
        // dialogsShown must hold this case's dialog alone.
        FakeWindow fw;
        fw.create();
        fw.标签2.setCaption("before");
        fw.chosenFile = c.chosen;
        if (c.doubleClick) {
            fw.window.onListDoubleClicked(c.side);
        } else {
            fw.window.onOpenFile(c.side);
        }
        // One dialog, for the side asked, even when it is cancelled or its file is refused.
        EXPECT_EQ(fw.dialogsShown, std::vector<Side>{c.side});
        EXPECT_EQ(fw.标签2.caption(), c.message);
        FakeListBox& list = c.side == Side::Source ? fw.列表框来源 : fw.列表框目标;
        EXPECT_EQ(list.lineCount(), c.lines);
    }

    // A double-click on a list that shows pools selects one; it opens nothing.
    w.dropSource(pools);
    // The choice differs from the file already shown; the empty dialogsShown below proves that the
    // double-click never asked for it.
    w.chosenFile = text;
    w.window.onListDoubleClicked(Side::Source);
    EXPECT_TRUE(w.dialogsShown.empty());
}
}  // namespace
}  // namespace tessivar::testing
