/*
 * Runs the system's open and save dialogs for the main window and hands back the chosen path. Both
 * entry points build a filter list with embedded nulls, pick their own flags and pass the matching
 * system function to one shared helper, which fills the dialog structure and converts paths
 * between UTF-8 and UTF-16. Nothing is kept between calls, so each dialog depends on its arguments
 * alone.
 */
#include "ui/win32/file_dialogs_win.h"

#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"
#include "ui/texts.h"

namespace tessivar::ui::win32 {

namespace {

// The standard file dialog over filter, starting at suggested; the chosen path as UTF-8, empty when
// cancelled. Long paths are allowed: the buffer is the longest a path can be.
std::string runFileDialog(HWND owner, const std::wstring& filter, const std::string& suggested, DWORD flags,
                          const wchar_t* defaultExtension, BOOL(WINAPI* run)(LPOPENFILENAMEW),
                          const std::wstring& title = {}, const std::wstring& folder = {}) {
    std::vector<wchar_t> path(32768, L'\0');
    const std::wstring start = utf8ToWide(suggested);
    // Strictly smaller, so at least one zero of the filled buffer stays behind the copied name as
    // its terminator. A name of 32768 characters or more is left out and the name box starts
    // empty.
    if (start.size() < path.size()) {
        std::copy(start.begin(), start.end(), path.begin());
    }
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = static_cast<DWORD>(path.size());
    dialog.lpstrDefExt = defaultExtension;
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | flags;
    // A cancelled dialog and one that failed both return zero here, so the caller gets the same
    // empty string for either.
    if (!run(&dialog)) {
        return {};
    }
    return wideToUtf8(path.data());
}

}  // namespace

std::string chooseFileToOpen(HWND owner, Side side, const std::string& folder) {
    std::wstring filter;
    if (side == Side::Source) {
        // A filter is a run of caption and pattern pairs, each string ended by a null. The list
        // ends at a double null: the last one written here plus the one c_str() adds.
        filter = utf8ToWide(texts::kPoolOrListFiles) + L'\0' + L"*.xml;*.blk;*.txt;*.csv" + L'\0';
    }
    filter +=
        utf8ToWide(texts::kXmlFiles) + L'\0' + L"*.xml" + L'\0' + utf8ToWide(texts::kAllFiles) + L'\0' + L"*.*" + L'\0';
    std::wstring title = utf8ToWide(side == Side::Source ? texts::kOpenSourceTitle : texts::kOpenTargetTitle);
    return runFileDialog(owner, filter, {}, OFN_FILEMUSTEXIST, nullptr, GetOpenFileNameW, title, utf8ToWide(folder));
}

std::string chooseFileToSave(HWND owner, const std::string& name) {
    std::wstring filter = utf8ToWide(texts::kBlkFiles) + L'\0' + L"*.blk" + L'\0' + utf8ToWide(texts::kTxtFiles) +
                          L'\0' + L"*.txt" + L'\0' + utf8ToWide(texts::kCsvFiles) + L'\0' + L"*.csv" + L'\0' +
                          utf8ToWide(texts::kXlsxFiles) + L'\0' + L"*.xlsx" + L'\0';
    return runFileDialog(owner, filter, name, OFN_OVERWRITEPROMPT, L"blk", GetSaveFileNameW);
}

}  // namespace tessivar::ui::win32
