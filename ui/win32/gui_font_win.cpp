#include "ui/win32/gui_font_win.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"
#include "ui/texts.h"
#include "ui/win32/dpi_win.h"

namespace tessivar::ui::win32 {

namespace {

// What the controls show: the fixed texts, and paths and pool names, which may hold any ASCII.
std::wstring sampleText() {
    std::wstring text;
    for (std::string_view s : {texts::kLayoutTdx,
                               texts::kLayoutDzh,
                               texts::kModeOverwrite,
                               texts::kModeAppend,
                               texts::kModeIntersect,
                               texts::k标签1,
                               texts::k标签7,
                               texts::k按钮1,
                               texts::k按钮1Busy,
                               texts::k标签3,
                               texts::k合并点击1,
                               texts::k合并点击2,
                               texts::k选择框1,
                               texts::k标签4,
                               texts::k标签2,
                               texts::k按钮2,
                               texts::k标签10,
                               texts::k标签11,
                               texts::kSourceFileOk,
                               texts::kTargetFileOk,
                               texts::kSourceFileWrong,
                               texts::kSelectBoth,
                               texts::kSyncRule,
                               texts::kCountPrefix,
                               texts::kCountSuffix,
                               texts::kTransferDone,
                               texts::kOpenFile,
                               texts::kProgressPrefix,
                               texts::kClosingAfterTransfer,
                               texts::kSourceNoPools,
                               texts::kCountFileLost,
                               texts::kReloaded,
                               texts::kTransferFailed,
                               texts::kSourceLoadFailed}) {
        text += utf8ToWide(s);
    }
    for (wchar_t c = L' '; c <= L'~'; ++c) {
        text += c;
    }
    return text;
}

int CALLBACK collectFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM faces) {
    // Vertical faces ("@...") lay text out sideways.
    if ((type & TRUETYPE_FONTTYPE) && font->lfFaceName[0] != L'@') {
        reinterpret_cast<std::vector<std::wstring>*>(faces)->emplace_back(font->lfFaceName);
    }
    return 1;
}

std::vector<std::wstring> chineseFaces() {
    std::vector<std::wstring> faces;
    HDC dc = GetDC(nullptr);
    LOGFONTW query{};
    query.lfCharSet = GB2312_CHARSET;
    EnumFontFamiliesExW(dc, &query, collectFace, reinterpret_cast<LPARAM>(&faces), 0);
    ReleaseDC(nullptr, dc);
    return faces;
}

}  // namespace

bool fontCovers(HFONT font, std::wstring_view text) {
    if (!font || text.empty()) {
        return font != nullptr;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        return false;
    }
    HGDIOBJ old = SelectObject(dc, font);
    std::vector<WORD> glyphs(text.size());
    DWORD done =
        GetGlyphIndicesW(dc, text.data(), static_cast<int>(text.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    SelectObject(dc, old);
    DeleteDC(dc);
    if (done == GDI_ERROR) {
        return false;
    }
    for (WORD g : glyphs) {
        if (g == 0xFFFF) {
            return false;
        }
    }
    return true;
}

HFONT createGuiFont(int dpi) {
    LOGFONTW base{};
    if (!GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof base, &base)) {
        return nullptr;
    }
    // The stock font is made for the system's DPI; a window on another monitor needs its own size.
    int stockDpi = systemDpi();
    if (dpi > 0 && dpi != stockDpi) {
        base.lfHeight = MulDiv(base.lfHeight, dpi, stockDpi);
    }
    const std::wstring sample = sampleText();

    // The default GUI font itself on a Chinese system; elsewhere the same size and weight in the
    // first face that has every glyph: GDI's font linking fills gaps on screen but not everywhere
    // (a Windows emulation layer on a Western locale shows empty boxes).
    std::vector<LOGFONTW> candidates{base};
    LOGFONTW chinese = base;
    chinese.lfCharSet = GB2312_CHARSET;
    candidates.push_back(chinese);
    for (const std::wstring& face : chineseFaces()) {
        LOGFONTW f = chinese;
        face.copy(f.lfFaceName, LF_FACESIZE - 1);
        f.lfFaceName[std::min<std::size_t>(face.size(), LF_FACESIZE - 1)] = L'\0';
        candidates.push_back(f);
    }
    for (const LOGFONTW& candidate : candidates) {
        HFONT font = CreateFontIndirectW(&candidate);
        if (fontCovers(font, sample)) {
            return font;
        }
        if (font) {
            DeleteObject(font);
        }
    }
    return CreateFontIndirectW(&base);
}

}  // namespace tessivar::ui::win32
