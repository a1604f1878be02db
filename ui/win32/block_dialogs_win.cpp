/*
 * Shows three modal boxes and returns their answers as plain values. The text box is built as a
 * dialog template in a WORD vector, and its procedure shares a TextBox on the caller's stack,
 * which outlives the dialog because the call is modal. The continue box is an ordinary message box
 * whose buttons are renamed by a thread hook while it opens. The folder box converts the shell's
 * item list to a path. Cancelling gives an empty string or false.
 */
#include "ui/win32/block_dialogs_win.h"

#include <shlobj.h>

#include <array>
#include <string>
#include <vector>

#include "platform/text.h"
#include "ui/texts.h"

namespace tessivar::ui::win32 {

namespace {

constexpr WORD kIdText = 100;
// The system's predefined class ordinals; in an item each follows a 0xFFFF word, which tells the
// dialog manager that a number and not a class name comes next.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

struct TextBox {
    std::wstring prompt, initial, answer;
};

// A dialog template in memory: the items must start on DWORD boundaries, which the WORD vector keeps
// by padding (its storage itself is aligned for any type).
void align(std::vector<WORD>& t) {
    if (t.size() % 2 != 0) {
        t.push_back(0);
    }
}

// Copies one wchar_t into one WORD, which fits because both are 16 bits wide on Windows. The
// closing zero is needed even for an empty string.
void addText(std::vector<WORD>& t, const std::wstring& s) {
    t.insert(t.end(), s.begin(), s.end());
    t.push_back(0);
}

void addItem(std::vector<WORD>& t, DWORD style, std::array<short, 4> box, WORD id, WORD kind,
             const std::wstring& title) {
    align(t);
    DLGITEMTEMPLATE item{style | WS_CHILD | WS_VISIBLE, 0, box[0], box[1], box[2], box[3], id};
    const auto* words = reinterpret_cast<const WORD*>(&item);
    // The item header is 18 bytes, so nine WORDs are copied; class, title and creation data must
    // follow it directly in this order.
    t.insert(t.end(), words, words + sizeof item / sizeof(WORD));
    t.push_back(0xFFFF);
    t.push_back(kind);
    addText(t, title);
    t.push_back(0);  // no creation data
}

INT_PTR CALLBACK textBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            auto* state = reinterpret_cast<TextBox*>(lParam);
            // Kept in the dialog's own slot, since WM_COMMAND does not carry the pointer again.
            SetWindowLongPtrW(box, DWLP_USER, lParam);
            SetDlgItemTextW(box, kIdText, state->initial.c_str());
            // Selects the whole initial text, so that typing replaces it.
            SendDlgItemMessageW(box, kIdText, EM_SETSEL, 0, -1);
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                auto* state = reinterpret_cast<TextBox*>(GetWindowLongPtrW(box, DWLP_USER));
                HWND edit = GetDlgItem(box, kIdText);
                // One more than the length, for the terminator: "abc" takes a buffer of 4,
                // GetWindowTextW returns 3, and the resize drops the spare character.
                std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
                text.resize(static_cast<std::size_t>(GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
                state->answer = std::move(text);
                EndDialog(box, IDOK);
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(box, IDCANCEL);
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

// A hook procedure gets no user pointer, so the handle is passed through this variable. One per
// thread is enough, as the hook is set for the calling thread only.
thread_local HHOOK buttonHook = nullptr;

// MessageBox has no 继续 / 取消 pair: its OK and Cancel are renamed as the box is shown.
LRESULT CALLBACK renameButtons(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        auto* box = reinterpret_cast<HWND>(wParam);
        SetDlgItemTextW(box, IDOK, utf8ToWide(texts::kContinue).c_str());
        SetDlgItemTextW(box, IDCANCEL, utf8ToWide(texts::kCancel).c_str());
        // The handle is cleared before unhooking, so askContinueBox sees that the hook is already
        // gone, and windows activated later keep their button texts.
        HHOOK hook = buttonHook;
        buttonHook = nullptr;
        UnhookWindowsHookEx(hook);
        return 0;
    }
    return CallNextHookEx(buttonHook, code, wParam, lParam);
}

}  // namespace

std::string askTextBox(HWND owner, const std::string& prompt, const std::string& initial) {
    TextBox state{utf8ToWide(prompt), utf8ToWide(initial), {}};
    std::vector<WORD> t;
    // The 4 is the number of items and must equal the count of addItem calls below. DS_SHELLFONT
    // includes DS_SETFONT, so a point size and a typeface have to follow the title.
    DLGTEMPLATE head{
        DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 4, 0, 0, 220, 62};
    const auto* words = reinterpret_cast<const WORD*>(&head);
    t.insert(t.end(), words, words + sizeof head / sizeof(WORD));
    t.push_back(0);  // no menu
    t.push_back(0);  // the dialog class
    addText(t, utf8ToWide(texts::kTitle));
    t.push_back(9);
    addText(t, L"MS Shell Dlg 2");
    addItem(t, SS_LEFT | SS_NOPREFIX, {7, 7, 206, 10}, 0xFFFF, kStaticClass, state.prompt);
    addItem(t, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, {7, 20, 206, 14}, kIdText, kEditClass, L"");
    addItem(t, BS_DEFPUSHBUTTON | WS_TABSTOP, {109, 41, 50, 14}, IDOK, kButtonClass, utf8ToWide(texts::kOk));
    addItem(t, BS_PUSHBUTTON | WS_TABSTOP, {163, 41, 50, 14}, IDCANCEL, kButtonClass, utf8ToWide(texts::kCancel));
    INT_PTR chosen = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(t.data()),
                                             owner, textBoxProc, reinterpret_cast<LPARAM>(&state));
    // An empty text confirmed with OK gives the same result as cancelling.
    return chosen == IDOK ? wideToUtf8(state.answer) : std::string();
}

bool askContinueBox(HWND owner, const std::string& warning) {
    // Set before MessageBoxW, which does not return until the box is closed. If the hook cannot be
    // set, the box still works with the system's own button texts.
    buttonHook = SetWindowsHookExW(WH_CBT, renameButtons, nullptr, GetCurrentThreadId());
    int chosen = MessageBoxW(owner, utf8ToWide(warning).c_str(), utf8ToWide(texts::kTitle).c_str(),
                             MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2);
    // Still set only if no window was activated while the box was up, for instance when it could
    // not be shown.
    if (buttonHook != nullptr) {
        UnhookWindowsHookEx(buttonHook);
        buttonHook = nullptr;
    }
    return chosen == IDOK;
}

std::string chooseFolderBox(HWND owner, const std::string& title) {
    std::wstring wideTitle = utf8ToWide(title);
    BROWSEINFOW info{};
    info.hwndOwner = owner;
    info.lpszTitle = wideTitle.c_str();
    // The new dialog style needs COM initialised on the calling thread as a single-threaded
    // apartment.
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (chosen == nullptr) {
        return {};
    }
    std::wstring path(MAX_PATH, L'\0');
    bool found = SHGetPathFromIDListW(chosen, path.data()) != FALSE;
    // The item list belongs to the caller and is freed before either outcome is returned.
    CoTaskMemFree(chosen);
    if (!found) {
        return {};
    }
    // Cuts the MAX_PATH buffer at the first null, so the result does not carry the padding.
    path.resize(path.find(L'\0'));
    return wideToUtf8(path);
}

}  // namespace tessivar::ui::win32
