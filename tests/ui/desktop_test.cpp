// The window as it is used day to day: what it remembers between runs, counts that are never stale,
// the failure mark beside the message, and the keyboard shortcuts.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/failure_mark.h"
#include "ui/fake_controls.h"
#include "ui/pool_files.h"
#include "ui/settings.h"
#include "ui/shortcuts.h"
#include "ui/tdx_folder.h"
#include "ui/texts.h"

namespace tessivar::testing {
namespace {

using ui::Settings;
using ui::Side;
namespace texts = ui::texts;

// Drives the main window's logic through in-memory controls, over real files in a temporary
// folder, and checks what the user would see and what reaches the settings file. In the fixture,
// start puts a previous run's settings on disk, loads them and hands them to the window before it
// is created; stored then reads the file back from disk. The plain tests after the fixture's own
// cover the search for the pool folder, the sorting of messages into failures and others, and the
// shortcuts, first as a table of keys and then run against a window.
class Desktop : public ::testing::Test {
protected:
    // A window over the settings file as a previous run left it (nothing: no file).
    void start(const Settings* before = nullptr) {
        // With a null pointer no ini is written, so the load below runs against a path where
        // nothing exists, as on a first run.
        if (before) {
            writeBytes(iniPath, ui::formatSettings(*before));
        }
        file.load();
        // The settings go in before create, because the created window is expected to show the
        // stored layout at once.
        w.window.useSettings(&file);
        w.create();
    }
    // What the file holds now, as the next run would find it.
    Settings stored() const {
        // Parsed from the bytes on disk rather than taken from the loaded SettingsFile, so a
        // change that was kept only in memory fails the test.
        std::optional<Settings> s = ui::parseSettings(readBytes(iniPath));
        EXPECT_TRUE(s.has_value());
        // EXPECT does not stop the test, so an unreadable file yields default settings here
        // instead of an access to an empty optional.
        return s.value_or(Settings{});
    }

    // The order of these members matters: iniPath is built from dir and file from iniPath.
    // Destruction runs in reverse, so the window, which holds a pointer to file, goes first and
    // the folder last.
    TempDir dir;
    std::string iniPath = dir.file("tessivar.ini");
    ui::SettingsFile file{iniPath};
    FakeWindow w;
};

// The stored layout is an entry's value, not its position: the fake list holds the values 1 and 2,
// so a stored 2 selects index 1. The mode starts on its first entry.
TEST_F(Desktop, TheLayoutIsRememberedAndTheModeIsNot) {
    Settings before;
    before.layout = 2;
    start(&before);
    EXPECT_EQ(w.组合框1.selectedIndex(), 1);
    EXPECT_EQ(w.组合框操作.selectedIndex(), 0);

    // Going from index 1 to index 0 raises the change event, which stores that entry's value, 1.
    // pickMode only moves the selection and raises no event.
    w.pickLayout(0);
    w.pickMode(2);
    EXPECT_EQ(stored().layout, 1);

    // A value this window has no entry for starts on the first entry.
    FakeWindow next;
    Settings foreign;
    foreign.layout = 9;
    writeBytes(iniPath, ui::formatSettings(foreign));
    // A second SettingsFile on the same path stands for the next run, sharing nothing in memory
    // with the first.
    ui::SettingsFile nextFile(iniPath);
    nextFile.load();
    next.window.useSettings(&nextFile);
    next.create();
    EXPECT_EQ(next.组合框1.selectedIndex(), 0);
}

// Recent files are listed newest first, so list.txt, dropped last, comes before pool.xml. The
// source folder follows list.txt to the top folder, while the target folder stays 池 because the
// two later target drops were turned away.
TEST_F(Desktop, FilesThatReadJoinTheirSidesRecentFilesAndFolder) {
    start();
    std::filesystem::create_directory(fromPathText(dir.file("池")));
    const std::string good = dir.write("池/pool.xml", tdxFile({tdxPool("1", kName自选, {"1"})}));
    const std::string otherLayout = dir.write("池/dzh.xml", dzhFile({dzhPool("7", kName观察, {"A"})}));
    const std::string broken = dir.write("broken.xml", "<a><b></a>");
    const std::string list = dir.write("list.txt", "600000\r\n");
    const std::string notXml = dir.write("notes.doc", "x");

    w.dropSource(good);
    w.dropTarget(otherLayout);  // read, but no pool of this 类型: the user may switch
    w.dropTarget(broken);       // did not read: no place to go back to
    w.dropTarget(notXml);       // refused
    w.dropSource(list);

    Settings s = stored();
    EXPECT_EQ(s.sourceRecent, (std::vector<std::string>{list, good}));
    EXPECT_EQ(s.targetRecent, (std::vector<std::string>{otherLayout}));
    EXPECT_EQ(s.sourceFolder, pathText(dir.path()));
    EXPECT_EQ(s.targetFolder, dir.file("池"));
}

TEST_F(Desktop, TheOpenDialogStartsInTheSidesLastFolderWhileItIsOne) {
    std::filesystem::create_directory(fromPathText(dir.file("来源")));
    Settings before;
    before.sourceFolder = dir.file("来源");
    before.targetFolder = dir.file("gone");
    start(&before);

    // chosenFile is still empty, so both dialogs count as cancelled; only the folder each was told
    // to start in matters here. The target's stored folder does not exist, so its dialog is given
    // an empty one.
    w.window.onOpenFile(Side::Source);
    w.window.onOpenFile(Side::Target);
    EXPECT_EQ(w.dialogFolders, (std::vector<std::string>{dir.file("来源"), ""}));

    // Where the user went is kept even when the file picked there does not read.
    std::filesystem::create_directory(fromPathText(dir.file("目标")));
    // The text is three characters long and ends with its element still open, so the error is
    // reported at column 4, just past the end. A broken file that is dropped leaves the folder as
    // it was, unlike one picked in the dialog.
    w.chosenFile = dir.write("目标/broken.xml", "<a>");
    w.window.onOpenFile(Side::Target);
    EXPECT_EQ(w.标签2.caption(), "目标文件第 1 行第 4 列格式错误，无法读取");
    EXPECT_EQ(stored().targetFolder, dir.file("目标"));
    EXPECT_TRUE(stored().targetRecent.empty());
}

TEST_F(Desktop, ARecentFileThatHasGoneIsDroppedWhenPickedAndOneStillThereOpens) {
    const std::string kept = dir.write("kept.xml", tdxFile({tdxPool("1", kName自选, {"1", "2"})}));
    // A path that exists but is a directory must be treated like a deleted file, so a bare
    // existence check would not be enough.
    std::filesystem::create_directory(dir.path() / "now-a-folder.xml");
    Settings before;
    before.targetRecent = {dir.file("deleted.xml"), kept, dir.file("now-a-folder.xml")};
    start(&before);
    ASSERT_EQ(w.window.recentFiles(Side::Target).size(), 3u);

    w.window.onOpenRecent(Side::Target, 0);
    EXPECT_EQ(w.标签2.caption(), texts::kRecentFileGone);
    EXPECT_TRUE(w.failureMark.shown());
    EXPECT_EQ(w.window.recentFiles(Side::Target), (std::vector<std::string>{kept, dir.file("now-a-folder.xml")}));
    EXPECT_EQ(stored().targetRecent, w.window.recentFiles(Side::Target)) << "the next run does not offer it again";
    EXPECT_EQ(w.列表框目标.lineCount(), 0) << "nothing was opened";

    // Indexes refer to the list as it stands now: with deleted.xml removed, kept.xml has moved to
    // 0 and the directory to 1.
    w.window.onOpenRecent(Side::Target, 1);
    EXPECT_EQ(w.标签2.caption(), texts::kRecentFileGone);
    EXPECT_EQ(w.window.recentFiles(Side::Target), (std::vector<std::string>{kept}));

    w.window.onOpenRecent(Side::Target, 5);  // a menu older than the list: nothing happens
    w.window.onOpenRecent(Side::Target, 0);
    EXPECT_EQ(w.标签2.caption(), texts::kTargetFileOk);
    EXPECT_EQ(w.标签11.caption(), kept);
    // The line count is of pools, not codes: kept.xml holds one pool with two codes.
    EXPECT_EQ(w.列表框目标.lineCount(), 1);
}

// The fixture's file object exists but is not given to the window. The drop therefore leaves no
// recent file, the dialog gets no starting folder, and no ini appears on disk.
TEST_F(Desktop, NothingIsRememberedWithoutASettingsFile) {
    w.create();
    w.dropSource(dir.write("a.xml", tdxFile({tdxPool("1", kName自选, {"1"})})));
    w.window.onOpenFile(Side::Source);
    EXPECT_TRUE(w.window.recentFiles(Side::Source).empty());
    EXPECT_EQ(w.dialogFolders, (std::vector<std::string>{""}));
    EXPECT_FALSE(std::filesystem::exists(iniPath));
}

// The issue a trader met: a pool's count stayed beside a list that no longer showed it.
TEST_F(Desktop, ADropThatReplacesAListTakesItsCountBackToTheCaption) {
    start();
    const std::string first = dir.write("first.xml", tdxFile({tdxPool("1", kName自选, {"1", "2", "3"})}));
    const std::string list = dir.write("list.txt", "600000\r\n");
    struct Case {
        const char* name;
        std::string dropped;
        bool replaced;
    };
    const Case cases[] = {
        {"a good file", dir.write("good.xml", tdxFile({tdxPool("2", kName短线, {"1"})})), true},
        {"an empty file", dir.write("empty.xml", ""), true},
        {"a file of the other layout", dir.write("dzh.xml", dzhFile({dzhPool("7", kName观察, {"A"})})), true},
        {"a code list", list, true},
        {"a refused name", dir.write("notes.doc", "x"), false},
        {"a code list that does not read", dir.write("bad.txt", "\xFF\xFE\x00"), false},
    };
    // Each round first restores the same state, a selected pool of three codes with its count
    // shown, so no case depends on the one before. Where the drop replaces the list, the label
    // returns to its initial caption; where it is refused, the old list stays and its count of 3
    // is still true.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.dropSource(first);
        w.selectSource(0);
        ASSERT_EQ(w.标签4.caption(), countText(3));
        w.dropSource(c.dropped);
        EXPECT_EQ(w.标签4.caption(), c.replaced ? std::string(texts::k标签4) : countText(3));
    }
}

TEST(TdxFolder, TheFirstFolderMarkedAsAnInstallWithItsPoolFolderIsTheOne) {
    TempDir dir;
    namespace fs = std::filesystem;
    // Creates each part, with its parents, under the named folder and returns that folder's path
    // as a candidate.
    auto make = [&](const std::string& name, std::vector<std::string> parts) {
        for (const std::string& part : parts) {
            fs::create_directories(dir.path() / fromPathText(name) / fromPathText(part));
        }
        return dir.file(name);
    };
    const std::string unmarked = make("unmarked", {"T0002/pool"});             // another program's T0002
    const std::string noPool = make("no-pool", {"T0002/blocknew", "vipdoc"});  // never kept a pool
    // This candidate is recognised by its vipdoc folder and the next by TdxW.exe; either mark is
    // enough, provided T0002/pool is there too.
    const std::string byData = make("通达信(测试)", {"T0002/pool", "vipdoc/sh"});
    const std::string byProgram = make("new_tdx", {"T0002/pool"});
    writeBytes(dir.file("new_tdx/TdxW.exe"), "MZ");

    // Both of the last two candidates qualify, so the order of the list decides and the earlier
    // one wins. A missing folder ahead of them is passed over.
    EXPECT_EQ(ui::tdxPoolFolder({dir.file("missing"), unmarked, noPool, byData, byProgram}),
              pathText(dir.path() / fromPathText("通达信(测试)") / "T0002" / "pool"));
    // A trailing slash on the candidate must not change the path that comes back.
    EXPECT_EQ(ui::tdxPoolFolder({byProgram + "/"}), pathText(dir.path() / "new_tdx" / "T0002" / "pool"));
    EXPECT_EQ(ui::tdxPoolFolder({"", unmarked, noPool}), "");
}

TEST(FailureMark, MarksEveryMessageThatTellsOfAFailureAndNoOther) {
    struct Case {
        std::string message;
        bool failure;
    };
    // The two messages about restoring t.xml share their whole opening and differ only in the
    // clause after the last ；, so the start of a message cannot settle the answer.
    const Case cases[] = {
        {std::string(texts::k标签2), false},
        {std::string(texts::kSourceFileOk), false},
        {std::string(texts::kCodeListOk), false},
        {std::string(texts::kTransferDone), false},
        {std::string(texts::kReloaded), false},
        {std::string(texts::kSyncRule), false},
        {std::string(texts::kUndoCancelled), false},
        {"执行中，已完成 40%，已用时 3 秒；执行结束后关闭窗口", false},
        {"已将 自选股 导出到 自选股.csv，共 12 支股票", false},
        {"已将 t.xml 恢复到 2026-12-25 10:00:00 执行前的内容，再次撤销可恢复", false},
        // Done, but a side showing the file no longer reads.
        {"已将 t.xml 恢复到 2026-12-25 10:00:00 执行前的内容，再次撤销可恢复；目标文件读取出错，请重试", true},
        {std::string(texts::kSourceFileWrong), true},
        {std::string(texts::kTargetNoPools), true},
        {std::string(texts::kSelectBoth), true},
        {std::string(texts::kTransferFailed), true},
        {std::string(texts::kRecentFileGone), true},
        {std::string(texts::kActionFailed), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ui::isFailureMessage(c.message), c.failure);
    }

    // In the window: the mark follows the message, whose text is unchanged.
    TempDir dir;
    FakeWindow w;
    w.create();
    w.dropSource(dir.write("notes.doc", "x"));
    EXPECT_EQ(w.标签2.caption(), texts::kSourceFileWrong);
    EXPECT_TRUE(w.failureMark.shown());
    // A later success must clear the mark again, otherwise it would stand beside a message that
    // reports no failure.
    w.dropSource(dir.write("a.xml", tdxFile({tdxPool("1", kName自选, {"1"})})));
    EXPECT_EQ(w.标签2.caption(), texts::kSourceFileOk);
    EXPECT_FALSE(w.failureMark.shown());
}

TEST(Shortcuts, EachKeyStandsForItsCommandAndNoOther) {
    using ui::Focus;
    using ui::KeyStroke;
    using ui::Shortcut;
    struct Case {
        const char* name;
        // The values in braces are the key, then Ctrl, Shift, Alt and repeat. {'O', true, false,
        // true} is therefore Ctrl+Alt+O, and flags left out are false.
        KeyStroke key;
        Focus focus;
        Shortcut expected;
    };
    // Modifiers must match exactly: an added Shift or Alt turns a known key into None, or into
    // another command as with Ctrl+Shift+O. Focus matters for Enter, which acts on a list but must
    // stay free for a button elsewhere.
    const Case cases[] = {
        {"Ctrl+O", {'O', true}, Focus::Elsewhere, Shortcut::OpenSource},
        {"Ctrl+Shift+O", {'O', true, true}, Focus::SourceList, Shortcut::OpenTarget},
        {"Ctrl+P", {'P', true}, Focus::TargetList, Shortcut::Preview},
        {"Ctrl+Z", {'Z', true}, Focus::SourceList, Shortcut::Undo},
        {"Ctrl+H", {'H', true}, Focus::Elsewhere, Shortcut::History},
        {"F1", {ui::kKeyF1}, Focus::Elsewhere, Shortcut::Guide},
        {"Enter on a list", {ui::kKeyEnter}, Focus::TargetList, Shortcut::ShowStocks},
        {"Enter on a button presses it", {ui::kKeyEnter}, Focus::Elsewhere, Shortcut::None},
        {"O alone", {'O'}, Focus::SourceList, Shortcut::None},
        {"Ctrl+Alt+O", {'O', true, false, true}, Focus::Elsewhere, Shortcut::None},
        {"Ctrl+Shift+Z", {'Z', true, true}, Focus::Elsewhere, Shortcut::None},
        {"Shift+F1", {ui::kKeyF1, false, true}, Focus::Elsewhere, Shortcut::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::shortcutFor(c.key, c.focus), c.expected);
    }
}

TEST(Shortcuts, TheyRunTheHandlersOfTheMenusOnceForAKeyHeldDown) {
    TempDir dir;
    FakeWindow w;
    w.create();
    int guides = 0;
    ui::ShortcutActions actions{[&] { ++guides; }};
    // The result tells whether the key was consumed, not whether the command achieved anything:
    // several presses below return true although nothing opens or changes.
    auto press = [&](ui::KeyStroke key, ui::Focus focus) { return ui::runShortcut(w.window, key, focus, actions); };

    EXPECT_TRUE(press({'O', true}, ui::Focus::TargetList));
    EXPECT_TRUE(press({'O', true, true}, ui::Focus::SourceList));
    EXPECT_TRUE(press({'O', true, false, false, true}, ui::Focus::Elsewhere)) << "a repeat is swallowed";
    // Three presses give two dialogs, since the held key opens none. Ctrl+O opens the source even
    // with the target list focused, so focus does not pick the side here.
    EXPECT_EQ(w.dialogsShown, (std::vector<Side>{Side::Source, Side::Target}));

    EXPECT_TRUE(press({ui::kKeyF1}, ui::Focus::Elsewhere));
    EXPECT_EQ(guides, 1);

    const std::string source = dir.write("a.xml", tdxFile({tdxPool("1", kName自选, {"600000"})}));
    const std::string target = dir.write("b.xml", tdxFile({tdxPool("1", kName自选, {"600000"})}));
    w.dropSource(source);
    w.dropTarget(target);
    EXPECT_TRUE(press({'H', true}, ui::Focus::SourceList));
    EXPECT_TRUE(press({'H', true}, ui::Focus::Elsewhere));
    // ASSERT rather than EXPECT, because the next lines index both entries.
    ASSERT_EQ(w.histories.size(), 2u);
    EXPECT_EQ(w.histories[0].file, source) << "the focused list's file";
    EXPECT_EQ(w.histories[1].file, target) << "else the target's";
    // Ctrl+Z with nothing of this tool's to undo asks nothing and changes nothing.
    EXPECT_TRUE(press({'Z', true}, ui::Focus::Elsewhere));
    EXPECT_TRUE(w.questions.empty());
    EXPECT_EQ(readBytes(target), tdxFile({tdxPool("1", kName自选, {"600000"})}));

    EXPECT_TRUE(press({ui::kKeyEnter}, ui::Focus::SourceList));
    EXPECT_TRUE(w.stockWindows.empty()) << "no line selected: nothing to show";
    w.selectSource(0);
    EXPECT_TRUE(press({ui::kKeyEnter}, ui::Focus::SourceList));
    // The held Enter is consumed too, but the count below stays at one window.
    EXPECT_TRUE(press({ui::kKeyEnter, false, false, false, true}, ui::Focus::SourceList));
    EXPECT_EQ(w.stockWindows.size(), 1u);

    // Only the source has a selected line at this point, so the preview stops with the message
    // asking for both.
    EXPECT_TRUE(press({'P', true}, ui::Focus::Elsewhere));
    EXPECT_EQ(w.标签2.caption(), texts::kSelectBoth) << "Ctrl+P is 预览, with its own refusal";
    // False lets the key travel on, so that Enter can still press the focused button.
    EXPECT_FALSE(press({ui::kKeyEnter}, ui::Focus::Elsewhere));
}

}  // namespace
}  // namespace tessivar::testing
