#pragma once
// What the window remembers between runs, and its file tessivar.ini: UTF-8 without a byte-order mark,
// CR LF lines, read by this reader alone. A file that is not ours or does not read whole is ignored
// and written anew: a half-trusted file would bring back half a place.
//
//   [tessivar]
//   version=1
//   layout=1
//   blocks=D:\new_tdx\T0002\blocknew       (where 导出到板块… writes)
//   [window]
//   monitor=\\.\DISPLAY1
//   left=120
//   top=80
//   [source]
//   folder=D:\new_tdx\T0002\pool
//   recent=D:\new_tdx\T0002\pool\pool.xml     (newest first, one line each)
//   [target]
//   ...

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/controls.h"

namespace tessivar::ui {

inline constexpr std::size_t kRecentFilesKept = 8;

// The window's outer corner, from the corner of the work area of the monitor it was on, at 96 DPI, so
// that the place holds when that monitor's scale changes.
struct WindowPlace {
    std::string monitor;  // the system's name of that monitor
    int left = 0;
    int top = 0;
    friend bool operator==(const WindowPlace&, const WindowPlace&) = default;
};

struct Settings {
    int layout = 0;  // 组合框1's item value; 0: none remembered
    std::string sourceFolder, targetFolder;
    std::string blockFolder;  // 导出到板块…'s blocknew folder; empty: not asked yet
    std::optional<WindowPlace> place;
    std::vector<std::string> sourceRecent, targetRecent;  // newest first, at most kRecentFilesKept

    std::string& folder(Side side) { return side == Side::Source ? sourceFolder : targetFolder; }
    std::vector<std::string>& recent(Side side) { return side == Side::Source ? sourceRecent : targetRecent; }
    friend bool operator==(const Settings&, const Settings&) = default;
};

// The settings a file of ours holds; none when bytes are damaged or another program's.
std::optional<Settings> parseSettings(std::string_view bytes);
std::string formatSettings(const Settings& settings);

// path first in recent, an older entry of the same spelling dropped, the list cut to kRecentFilesKept.
void rememberRecent(std::vector<std::string>& recent, const std::string& path);

// The folder part of a path (before its last "/" or "\"); empty when it has none.
std::string folderOfPath(const std::string& path);

// Where the file lives: besideExe when a file is there or one can be made there (it is made at once,
// with nothing remembered), else inAppData, with prepareAppData run first to make its folder. Never
// both: once the file beside the tool can be made, the other is not looked at.
std::string chooseSettingsPath(const std::string& besideExe, const std::string& inAppData,
                               void (*prepareAppData)(const std::string& inAppData));

// The file and what it holds while the window runs. Every save writes the whole file to a temporary
// file and renames it over the old one; a file that cannot be written leaves the old one as it was.
class SettingsFile {
public:
    explicit SettingsFile(std::string path);
    // Reads the file; one that reads but is damaged or another program's is written anew at once. One
    // that cannot be read (held open, a folder or a FIFO of that name) is never written over.
    void load();
    [[nodiscard]] Settings& settings() { return settings_; }
    // Writes the settings when they differ from what was last read or written; false when that failed.
    bool save();
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
    Settings settings_;
    std::optional<Settings> stored_;  // what the file holds, as last read or written
    bool untouchable_ = false;        // it could not be read: never written over
};

}  // namespace tessivar::ui
