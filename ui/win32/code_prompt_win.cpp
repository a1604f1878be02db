/*
 * Asks for several lines of text in a modal dialog laid out in memory. askForCodes writes header,
 * font and four items into a Template in the exact order the dialog manager reads them, then runs
 * the dialog with a PromptState on its own stack. promptProc stores the typed text there on OK,
 * and after the dialog ends the text is converted to UTF-8.
 */
#include "ui/win32/code_prompt_win.h"

#include <cstddef>
#include <string>
#include <vector>

#include "platform/text.h"

namespace tessivar::ui::win32 {

namespace {

constexpr WORD kEditId = 100;
constexpr WORD kButton = 0x0080;
constexpr WORD kEdit = 0x0081;
constexpr WORD kStatic = 0x0082;

// A DLGTEMPLATE and its items, laid out as DialogBoxIndirectParamW reads them.
class Template {
public:
    void word(WORD w) { bytes_.push_back(w); }
    void text(const std::wstring& s) {
        for (const wchar_t c : s) {
            word(static_cast<WORD>(c));
        }
        word(0);
    }
    // An item must start on a DWORD boundary. Entries are two bytes each, so an odd count is two
    // bytes off and one zero word corrects it.
    void align() {
        if (bytes_.size() % 2 != 0) {
            word(0);
        }
    }
    // Low word first, which is how a little-endian DWORD lies in memory.
    void dword(DWORD d) {
        word(LOWORD(d));
        word(HIWORD(d));
    }
    // Writes the fields in the order of DLGITEMTEMPLATE: style, extended style, box, id. The class
    // ordinal, the title and the empty creation data come after them.
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD kind, const std::wstring& title) {
        align();
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        for (const short v : {x, y, cx, cy}) {
            word(static_cast<WORD>(v));
        }
        word(id);
        word(0xFFFF);
        word(kind);
        text(title);
        word(0);  // no creation data
    }
    // Call this after the last item: further appends may move the vector's storage and leave the
    // pointer dangling.
    [[nodiscard]] LPCDLGTEMPLATEW get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()); }

private:
    std::vector<WORD> bytes_;  // WORDs keep the start DWORD-aligned in the vector's storage
};

struct PromptState {
    std::wstring text;
};

INT_PTR CALLBACK promptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lParam);
            return TRUE;
        case WM_COMMAND: {
            auto* state = reinterpret_cast<PromptState*>(GetWindowLongPtrW(dialog, DWLP_USER));
            // The pointer is null until WM_INITDIALOG has stored it, so a command arriving earlier
            // is ignored.
            if (LOWORD(wParam) == IDOK && state) {
                HWND edit = GetDlgItem(dialog, kEditId);
                std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
                text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
                state->text = std::move(text);
                EndDialog(dialog, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dialog, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

std::string askForCodes(HWND owner, const std::string& title, const std::string& prompt) {
    Template t;
    constexpr short kWidth = 220;
    constexpr short kHeight = 150;
    t.dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.dword(0);
    // Must match the number of item calls below.
    t.word(4);  // items
    for (const short v : {short{0}, short{0}, kWidth, kHeight}) {
        t.word(static_cast<WORD>(v));
    }
    t.word(0);  // no menu
    t.word(0);  // the dialog class
    t.text(utf8ToWide(title));
    // Point size and typeface are read here because the style has DS_SETFONT; without that flag
    // these words would be taken for the first item.
    t.word(9);
    t.text(L"MS Shell Dlg");
    t.item(SS_LEFT, 7, 7, kWidth - 14, 10, 0xFFFF, kStatic, utf8ToWide(prompt));
    // ES_WANTRETURN makes Enter start a new line in the field instead of pressing the default
    // button. The field ends at 20 + 102 = 122, above the buttons at 129.
    t.item(WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 7, 20, kWidth - 14,
           kHeight - 48, kEditId, kEdit, L"");
    // Placed from the right edge: OK spans 108 to 158 and Cancel 163 to 213, which leaves the same
    // margin of 7 as on the left.
    t.item(WS_TABSTOP | BS_DEFPUSHBUTTON, kWidth - 112, kHeight - 21, 50, 14, IDOK, kButton, L"确定");
    t.item(WS_TABSTOP | BS_PUSHBUTTON, kWidth - 57, kHeight - 21, 50, 14, IDCANCEL, kButton, L"取消");
    PromptState state;
    const INT_PTR answer = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), owner, &promptProc,
                                                   reinterpret_cast<LPARAM>(&state));
    return answer == IDOK ? wideToUtf8(state.text) : std::string();
}

}  // namespace tessivar::ui::win32
