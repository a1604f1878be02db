/*
 * Reads and writes the window's remembered state as a small INI text and picks where that file
 * lives. parseSettings takes the bytes whole or returns nothing, and formatSettings writes the
 * form it reads back. SettingsFile ties the two together: load() fills settings_ and keeps a copy
 * in stored_, callers change settings_ in place, and save() compares the two before it writes.
 * load() comes before save(), since it decides whether the file may be written over.
 */
#include "ui/settings.h"

#include <charconv>
#include <utility>

#include "platform/file_io.h"
#include "platform/text.h"

namespace tessivar::ui {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
// Compared as text and in full: version=01 or version=2 refuses the whole file, while an unknown
// key in a known section is passed over.
constexpr std::string_view kVersion = "1";
// Far beyond anything the window writes; a bigger file is not ours.
constexpr std::size_t kLargestFile = std::size_t{64} * 1024;
constexpr int kLargestOffset = 1000000;

// UTF-8 as the file seam spells paths: well-formed characters, and also the three-byte form of a lone
// surrogate, which a Windows file name may hold. No NUL and no control character but TAB.
bool readableText(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            // CR and LF pass here because the check runs on the whole text, before it is cut into
            // lines.
            if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) {
                return false;
            }
            ++at;
            continue;
        }
        std::size_t n = utf8CharLength(text, at);
        // Surrogates run from ED A0 80 to ED BF BF. A second byte below A0, as in ED 9F BF,
        // belongs to an ordinary character and is not taken here.
        if (n == 0 && c == 0xED && at + 2 < text.size()) {
            auto c1 = static_cast<unsigned char>(text[at + 1]);
            auto c2 = static_cast<unsigned char>(text[at + 2]);
            if (c1 >= 0xA0 && c1 <= 0xBF && c2 >= 0x80 && c2 <= 0xBF) {
                n = 3;
            }
        }
        if (n == 0) {
            return false;
        }
        at += n;
    }
    return true;
}

// The text must be a number to its last character: from_chars takes no leading space or plus sign,
// reports empty text and overflow as errors, and the test of end catches a tail as in "12px".
// value is written only on success.
bool parseInt(std::string_view text, int low, int high, int& value) {
    int v = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (error != std::errc() || end != text.data() + text.size() || v < low || v > high) {
        return false;
    }
    value = v;
    return true;
}

// The values index seen in parseSettings, which has one slot for each, so a new section needs a
// larger array there.
enum class Section { None, Tool, Window, Source, Target };

}  // namespace

// Cuts one line after another from the front of bytes. A single bad line returns nothing at all,
// so a caller never gets half-filled settings; absent keys keep the struct's defaults.
std::optional<Settings> parseSettings(std::string_view bytes) {
    if (bytes.size() > kLargestFile) {
        return std::nullopt;
    }
    // Notepad of older Windows puts a mark in front of a file it saves.
    if (bytes.starts_with(kBom)) {
        bytes.remove_prefix(kBom.size());
    }
    if (!readableText(bytes)) {
        return std::nullopt;
    }

    Settings settings;
    Section section = Section::None;
    bool seen[5] = {};
    bool versionSeen = false, layoutSeen = false, blocksSeen = false, monitorSeen = false, leftSeen = false,
         topSeen = false;
    bool folderSeen[2] = {};
    // Filled aside and moved into settings at the end, once all three keys have come.
    WindowPlace place;
    while (!bytes.empty()) {
        std::size_t end = bytes.find('\n');
        std::string_view line = bytes.substr(0, end);
        bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            Section next = line == "[tessivar]" ? Section::Tool
                           : line == "[window]" ? Section::Window
                           : line == "[source]" ? Section::Source
                           : line == "[target]" ? Section::Target
                                                : Section::None;
            // Ours begins with its own heading; any other heading, or one twice, is not ours.
            if (next == Section::None || seen[static_cast<int>(next)] ||
                (section == Section::None && next != Section::Tool)) {
                return std::nullopt;
            }
            seen[static_cast<int>(next)] = true;
            section = next;
            continue;
        }
        // The first = divides the line, so a path may hold more of them: recent=D:\a=b.xml gives
        // D:\a=b.xml. Spaces are not trimmed: "left = 5" has the key "left ", which counts as
        // unknown.
        std::size_t equals = line.find('=');
        if (section == Section::None || equals == std::string_view::npos || equals == 0) {
            return std::nullopt;
        }
        std::string_view key = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        // True on the first call for a flag and false after it. It stands first in each test, so a
        // key given twice refuses the file whatever its value.
        auto once = [](bool& seenBefore) { return !std::exchange(seenBefore, true); };
        switch (section) {
            case Section::Tool:
                if (key == "version") {
                    if (!once(versionSeen) || value != kVersion) {
                        return std::nullopt;
                    }
                } else if (key == "layout") {
                    if (!once(layoutSeen) || !parseInt(value, 0, 1000, settings.layout)) {
                        return std::nullopt;
                    }
                } else if (key == "blocks") {
                    if (!once(blocksSeen) || value.empty()) {
                        return std::nullopt;
                    }
                    settings.blockFolder = value;
                }
                // A key of a later version is passed over.
                break;
            case Section::Window:
                if (key == "monitor") {
                    if (!once(monitorSeen) || value.empty()) {
                        return std::nullopt;
                    }
                    place.monitor = value;
                } else if (key == "left") {
                    if (!once(leftSeen) || !parseInt(value, -kLargestOffset, kLargestOffset, place.left)) {
                        return std::nullopt;
                    }
                } else if (key == "top") {
                    if (!once(topSeen) || !parseInt(value, -kLargestOffset, kLargestOffset, place.top)) {
                        return std::nullopt;
                    }
                }
                break;
            case Section::Source:
            case Section::Target: {
                Side side = section == Section::Source ? Side::Source : Side::Target;
                if (key == "folder") {
                    if (!once(folderSeen[side == Side::Source ? 0 : 1]) || value.empty()) {
                        return std::nullopt;
                    }
                    settings.folder(side) = value;
                } else if (key == "recent") {
                    if (value.empty()) {
                        return std::nullopt;
                    }
                    // Entries past the limit are dropped without refusing the file. The list is
                    // newest first, so those kept are the newest.
                    if (settings.recent(side).size() < kRecentFilesKept) {
                        settings.recent(side).emplace_back(value);
                    }
                }
                break;
            }
            case Section::None:
                return std::nullopt;
        }
    }
    if (!versionSeen) {
        return std::nullopt;
    }
    if (seen[static_cast<int>(Section::Window)]) {
        // A place is all three values or none.
        if (!(monitorSeen && leftSeen && topSeen)) {
            return std::nullopt;
        }
        settings.place = std::move(place);
    }
    return settings;
}

// Default settings give just [tessivar] and version=1, each ended by CR LF. Empty values must be
// left out, not written bare: parseSettings refuses a blocks= or folder= with nothing after it.
std::string formatSettings(const Settings& settings) {
    std::string out;
    auto line = [&out](std::string_view a, std::string_view b = {}) {
        out += a;
        out += b;
        out += "\r\n";
    };
    line("[tessivar]");
    line("version=", kVersion);
    if (settings.layout != 0) {
        line("layout=", std::to_string(settings.layout));
    }
    if (!settings.blockFolder.empty()) {
        line("blocks=", settings.blockFolder);
    }
    if (settings.place) {
        line("[window]");
        line("monitor=", settings.place->monitor);
        line("left=", std::to_string(settings.place->left));
        line("top=", std::to_string(settings.place->top));
    }
    for (Side side : {Side::Source, Side::Target}) {
        // Settings::folder() and recent() are not const, so the fields are picked by hand here.
        const std::string& folder = side == Side::Source ? settings.sourceFolder : settings.targetFolder;
        const std::vector<std::string>& recent = side == Side::Source ? settings.sourceRecent : settings.targetRecent;
        if (folder.empty() && recent.empty()) {
            continue;
        }
        line(side == Side::Source ? "[source]" : "[target]");
        if (!folder.empty()) {
            line("folder=", folder);
        }
        for (std::size_t i = 0; i < recent.size() && i < kRecentFilesKept; ++i) {
            line("recent=", recent[i]);
        }
    }
    return out;
}

// With A, B, C in the list and B as path, the erase leaves A, C and the insert gives B, A, C. The
// comparison is exact, so two spellings that differ in case stay two entries.
void rememberRecent(std::vector<std::string>& recent, const std::string& path) {
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    if (recent.size() > kRecentFilesKept) {
        recent.resize(kRecentFilesKept);
    }
}

std::string folderOfPath(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) {
        return {};
    }
    // The root keeps its separator: "C:\" and "/" are folders, "C:" is not quite.
    if (slash == 0 || (slash == 2 && path[1] == ':')) {
        return path.substr(0, slash + 1);
    }
    return path.substr(0, slash);
}

// A folder at besideExe fails both tests and falls through to inAppData, as does a place where the
// new file cannot be written. The file made here holds default settings, which load() later reads
// as ours.
std::string chooseSettingsPath(const std::string& besideExe, const std::string& inAppData,
                               void (*prepareAppData)(const std::string& inAppData)) {
    if (!besideExe.empty()) {
        if (pathExists(besideExe) && !isDirectory(besideExe)) {
            return besideExe;
        }
        if (!pathExists(besideExe) && replaceFileContent(besideExe, formatSettings(Settings{}))) {
            return besideExe;
        }
    }
    if (prepareAppData) {
        prepareAppData(inAppData);
    }
    return inAppData;
}

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

// Clears all state first, so it may be called again. A missing file leaves stored_ empty, and the
// next save() then writes even default settings.
void SettingsFile::load() {
    settings_ = {};
    stored_.reset();
    untouchable_ = false;
    std::string bytes;
    ReadStatus status = readRegularFile(path_, bytes);
    if (status == ReadStatus::Missing) {
        return;
    }
    if (status != ReadStatus::Ok) {
        // Held by another program, unreadable, or no file at all (a folder, a FIFO): what is there may
        // be the user's, and is left as it is for this run.
        untouchable_ = true;
        return;
    }
    std::optional<Settings> read = parseSettings(bytes);
    if (read) {
        settings_ = *read;
        stored_ = std::move(read);
        return;
    }
    // Not ours or damaged: nothing of it is used, and the file becomes ours again.
    save();
}

bool SettingsFile::save() {
    if (untouchable_) {
        return false;
    }
    // A file as the user left it stays so until something in it changes.
    if (stored_ && *stored_ == settings_) {
        return true;
    }
    // On failure stored_ keeps its old value, so the next save() tries again as long as the
    // settings still differ from it.
    if (!replaceFileContent(path_, formatSettings(settings_))) {
        return false;
    }
    stored_ = settings_;
    return true;
}

}  // namespace tessivar::ui
