// tessivar.ini: what it keeps comes back unchanged, a file not ours or damaged is never half used, and
// the file lives in one place only.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/temp_dir.h"
#include "ui/settings.h"

namespace tessivar::testing {
namespace {

using ui::Settings;
using ui::Side;
using ui::WindowPlace;

Settings everything() {
    Settings s;
    s.layout = 2;
    s.sourceFolder = "D:\\new_tdx\\T0002\\pool";
    // Chinese, blanks, "=" and ";" inside a value, and a lone surrogate as a Windows name may hold one.
    s.targetFolder = "E:\\tdx\\通达信金融终端(开心果交易版)V2024.02\\T0002";
    s.place = WindowPlace{"\\\\.\\DISPLAY2", -1920, -8};
    s.sourceRecent = {"D:\\new_tdx\\T0002\\pool\\自选 a=b;c.xml", "C:\\x\xED\xA0\x80y.blk", "/home/u/池.xml"};
    s.targetRecent = {"E:\\tdx\\目标.xml"};
    s.blockFolder = "E:\\tdx\\T0002\\blocknew";
    return s;
}

TEST(Settings, WhatIsWrittenReadsBackTheSame) {
    Settings full = everything();
    Settings noPlace = full;
    noPlace.place.reset();
    Settings onlyRecent;
    onlyRecent.targetRecent = {"a.xml", "b.xml"};
    for (const Settings& s : {Settings{}, full, noPlace, onlyRecent}) {
        std::string bytes = ui::formatSettings(s);
        SCOPED_TRACE(bytes);
        EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF")) << "no byte-order mark";
        EXPECT_EQ(bytes.find('\n'), bytes.find("\r\n") + 1) << "CR LF lines";
        std::optional<Settings> read = ui::parseSettings(bytes);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, s);
    }
}

TEST(Settings, AFileOfAnotherProgramOrDamagedIsNotUsedAtAll) {
    const std::string ours = ui::formatSettings(everything());
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"another program's", "[General]\r\nlanguage=zh\r\n"},
        {"another program's, ours below", "[General]\r\nx=1\r\n" + ours},
        {"no version", "[tessivar]\r\nlayout=2\r\n"},
        {"a later version", "[tessivar]\r\nversion=2\r\n"},
        {"a key before any heading", "layout=2\r\n" + ours},
        {"a line that is no key", ours + "garbage\r\n"},
        {"a key with no name", ours + "=x\r\n"},
        {"an unknown heading", ours + "[extra]\r\n"},
        {"a heading twice", ours + "[source]\r\n"},
        {"a number that is not one", "[tessivar]\r\nversion=1\r\nlayout=2x\r\n"},
        {"a number out of range", "[tessivar]\r\nversion=1\r\n[window]\r\nmonitor=m\r\nleft=99999999\r\ntop=0\r\n"},
        {"half a place", "[tessivar]\r\nversion=1\r\n[window]\r\nmonitor=m\r\nleft=1\r\n"},
        {"the block folder given twice", "[tessivar]\r\nversion=1\r\nblocks=a\r\nblocks=b\r\n"},
        {"a folder given twice", "[tessivar]\r\nversion=1\r\n[source]\r\nfolder=a\r\nfolder=b\r\n"},
        {"an empty recent entry", "[tessivar]\r\nversion=1\r\n[source]\r\nrecent=\r\n"},
        // Saved as ANSI by an editor: the GBK bytes of 自选 are no UTF-8.
        {"GBK bytes", "[tessivar]\r\nversion=1\r\n[source]\r\nfolder=D:\\\xD7\xD4\xD1\xA1\r\n"},
        {"a NUL", "[tessivar]\r\nversion=1\r\n[source]\r\nfolder=D:\\a" + std::string(1, '\0') + "b\r\n"},
        {"cut inside a character", ours + "[source]\r\nfolder=\xE6\xB1"},
        {"far too big", ours + std::string(70000, ';')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ui::parseSettings(c.bytes).has_value());
    }
}

TEST(Settings, WhatAHandOrALaterVersionLeavesIsStillRead) {
    const std::string ours = ui::formatSettings(everything());
    std::string lf = ours;
    std::erase(lf, '\r');
    std::string twelve = "[tessivar]\r\nversion=1\r\n[source]\r\n";
    for (int i = 0; i < 12; ++i) {
        twelve += "recent=f" + std::to_string(i) + ".xml\r\n";
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a byte-order mark", "\xEF\xBB\xBF" + ours},
        {"LF lines", lf},
        {"comments and blank lines", "; written by hand\r\n\r\n" + ours + "# end\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<Settings> read = ui::parseSettings(c.bytes);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, everything());
    }
    // A key of a later version is passed over, the rest read.
    std::optional<Settings> later = ui::parseSettings("[tessivar]\r\nversion=1\r\ntheme=dark\r\nlayout=2\r\n");
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->layout, 2);

    std::optional<Settings> cut = ui::parseSettings(twelve);
    ASSERT_TRUE(cut.has_value());
    ASSERT_EQ(cut->sourceRecent.size(), ui::kRecentFilesKept);
    EXPECT_EQ(cut->sourceRecent.front(), "f0.xml");
    EXPECT_EQ(cut->sourceRecent.back(), "f7.xml");
}

TEST(Settings, RecentFilesAreNewestFirstOnceEachAndEightAtMost) {
    std::vector<std::string> recent;
    for (int i = 0; i < 10; ++i) {
        ui::rememberRecent(recent, "f" + std::to_string(i));
    }
    EXPECT_EQ(recent, (std::vector<std::string>{"f9", "f8", "f7", "f6", "f5", "f4", "f3", "f2"}));
    ui::rememberRecent(recent, "f5");
    EXPECT_EQ(recent, (std::vector<std::string>{"f5", "f9", "f8", "f7", "f6", "f4", "f3", "f2"}));
}

TEST(Settings, AFolderIsWhatComesBeforeTheLastSeparator) {
    struct Case {
        const char* path;
        const char* folder;
    };
    for (const Case& c :
         {Case{"D:\\a\\b.xml", "D:\\a"}, Case{"D:\\b.xml", "D:\\"}, Case{"/b.xml", "/"},
          Case{"/home/u/b.xml", "/home/u"}, Case{"\\\\server\\share\\b.xml", "\\\\server\\share"}, Case{"b.xml", ""}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ui::folderOfPath(c.path), c.folder);
    }
}

TEST(SettingsFile, ADamagedFileIsWrittenAnewAtOnceAndAGoodOneIsKeptAsItIs) {
    TempDir dir;
    const std::string damaged = dir.write("damaged.ini", "[tessivar]\r\nversion=1\r\nlayout=\xFF\r\n");
    ui::SettingsFile file(damaged);
    file.load();
    EXPECT_EQ(file.settings(), Settings{});
    EXPECT_EQ(readBytes(damaged), ui::formatSettings(Settings{}));

    // Hand-written but ours: read, and left byte for byte until something changes.
    const std::string handWritten = "; mine\n[tessivar]\nversion=1\nlayout=2\n";
    const std::string good = dir.write("good.ini", handWritten);
    ui::SettingsFile kept(good);
    kept.load();
    EXPECT_EQ(kept.settings().layout, 2);
    EXPECT_TRUE(kept.save());
    EXPECT_EQ(readBytes(good), handWritten);
    kept.settings().sourceFolder = "D:\\池";
    EXPECT_TRUE(kept.save());
    ui::SettingsFile again(good);
    again.load();
    EXPECT_EQ(again.settings(), kept.settings());
    EXPECT_EQ(dir.names(), (std::set<std::string>{"damaged.ini", "good.ini"})) << "no temporary file is left";
}

TEST(SettingsFile, AFileThatCannotBeWrittenLosesNothingAndTellsSo) {
    TempDir dir;
    // A folder where the file should be: read as not ours, and not replaced.
    std::filesystem::create_directory(dir.path() / "folder.ini");
    ui::SettingsFile onFolder(dir.file("folder.ini"));
    onFolder.load();
    onFolder.settings().layout = 2;
    EXPECT_FALSE(onFolder.save());
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "folder.ini"));

#ifndef _WIN32
    // A FIFO is not read (that would wait for a writer) and not replaced.
    ASSERT_EQ(mkfifo(dir.file("fifo.ini").c_str(), 0600), 0);
    ui::SettingsFile onFifo(dir.file("fifo.ini"));
    onFifo.load();
    onFifo.settings().layout = 2;
    EXPECT_FALSE(onFifo.save());
    EXPECT_TRUE(std::filesystem::is_fifo(dir.path() / "fifo.ini"));
    std::filesystem::remove(dir.path() / "fifo.ini");
#endif

    ui::SettingsFile inMissingFolder(dir.file("gone/tessivar.ini"));
    inMissingFolder.load();
    EXPECT_EQ(inMissingFolder.settings(), Settings{});
    inMissingFolder.settings().layout = 2;
    EXPECT_FALSE(inMissingFolder.save());
    EXPECT_EQ(dir.names(), (std::set<std::string>{"folder.ini"}));
}

// prepareAppData's calls, for the case that runs it.
std::vector<std::string> prepared;
void recordPrepared(const std::string& path) {
    prepared.push_back(path);
}

TEST(SettingsFile, ItLivesBesideTheToolWhenItCanAndElseInTheUsersFolderNeverBoth) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "tool");
    std::filesystem::create_directory(dir.path() / "appdata");
    const std::string beside = dir.file("tool/tessivar.ini");
    const std::string appData = dir.file("appdata/tessivar.ini");

    prepared.clear();
    // None yet, and the tool's folder takes one: made there at once, so the next start finds it.
    EXPECT_EQ(ui::chooseSettingsPath(beside, appData, recordPrepared), beside);
    EXPECT_EQ(readBytes(beside), ui::formatSettings(Settings{}));
    // One there already is used even when the user's folder has one too.
    writeBytes(appData, ui::formatSettings(everything()));
    writeBytes(beside, "[tessivar]\r\nversion=1\r\nlayout=2\r\n");
    EXPECT_EQ(ui::chooseSettingsPath(beside, appData, recordPrepared), beside);
    EXPECT_EQ(readBytes(beside), "[tessivar]\r\nversion=1\r\nlayout=2\r\n");
    EXPECT_TRUE(prepared.empty());

    // A tool folder that takes no file (here: gone; on a locked-down machine: read-only), or a folder
    // standing at that name: the user's folder, made first.
    const std::string nowhere = dir.file("no-such-folder/tessivar.ini");
    EXPECT_EQ(ui::chooseSettingsPath(nowhere, appData, recordPrepared), appData);
    std::filesystem::create_directory(dir.path() / "tool2");
    std::filesystem::create_directory(dir.path() / "tool2" / "tessivar.ini");
    EXPECT_EQ(ui::chooseSettingsPath(dir.file("tool2/tessivar.ini"), appData, recordPrepared), appData);
    EXPECT_EQ(prepared, (std::vector<std::string>{appData, appData}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no-such-folder"));
}

}  // namespace
}  // namespace tessivar::testing
