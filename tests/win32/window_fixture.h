#pragma once
// Shared by the window tests: OLE for the thread, the real main window over fresh tables, a spy on
// the notifications it receives, and data objects that offer what the shell offers for a drag.

#include <windows.h>

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/temp_dir.h"
#include "ui/tool.h"
#include "ui/win32/main_window_win.h"

namespace tessivar::testing {

using ui::win32::Win32MainWindow;

// Drains the queue of this thread, the WM_QUIT of a destroyed window included.
inline void drainMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_QUIT) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

inline std::wstring windowText(HWND hwnd) {
    int n = GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    int got = GetWindowTextW(hwnd, text.data(), n + 1);
    text.resize(static_cast<std::size_t>(got));
    return text;
}

inline std::wstring listLine(HWND list, int index) {
    auto n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (n == LB_ERR) {
        return L"<none>";
    }
    std::wstring text(static_cast<std::size_t>(n) + 1, L'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

inline std::wstring wide(std::string_view utf8) {
    return utf8ToWide(utf8);
}

// The notifications (WM_COMMAND) that reach the main window, recorded on their way in.
class CommandSpy {
public:
    struct Command {
        int id;
        int code;
    };
    explicit CommandSpy(HWND window) : window_(window) {
        instance() = this;
        original_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CommandSpy::proc)));
    }
    ~CommandSpy() {
        if (IsWindow(window_)) {
            SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
        }
        instance() = nullptr;
    }
    CommandSpy(const CommandSpy&) = delete;
    CommandSpy& operator=(const CommandSpy&) = delete;

    std::vector<Command> commands;

private:
    static CommandSpy*& instance() {
        static CommandSpy* spy = nullptr;
        return spy;
    }
    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        CommandSpy* spy = instance();
        if (message == WM_COMMAND) {
            spy->commands.push_back({LOWORD(wParam), HIWORD(wParam)});
        }
        return CallWindowProcW(spy->original_, hwnd, message, wParam, lParam);
    }
    HWND window_;
    WNDPROC original_ = nullptr;
};

// The main window as the tool shows it, over tables of its own.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        window = std::make_unique<Win32MainWindow>(tables);
        ASSERT_TRUE(window->create(SW_SHOWNORMAL));
        drainMessages();
        hwnd = window->hwnd();
    }
    void TearDown() override {
        window.reset();
        drainMessages();
        OleUninitialize();
    }

    [[nodiscard]] HWND control(int id) const { return GetDlgItem(hwnd, id); }
    [[nodiscard]] std::wstring text(int id) const { return windowText(control(id)); }

    ui::ToolTables tables;
    std::unique_ptr<Win32MainWindow> window;
    HWND hwnd = nullptr;
};

// Reference counting shared by the test data objects.
template <class Interface>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(Interface))) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override {
        long left = --references;
        if (left == 0) {
            delete this;
        }
        return static_cast<ULONG>(left);
    }
    long references = 1;

protected:
    virtual ~ComObject() = default;
};

// A dragged item as the shell offers it: a file list (CF_HDROP) of wide paths, or only text.
class DraggedData final : public ComObject<IDataObject> {
public:
    static DraggedData* files(std::vector<std::wstring> paths) { return new DraggedData(std::move(paths), true); }
    static DraggedData* textOnly() { return new DraggedData({}, false); }

    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) {
            return DV_E_FORMATETC;
        }
        *medium = STGMEDIUM{};
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = fileList();
        return medium->hGlobal ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        bool wanted = hasFiles_ ? format->cfFormat == CF_HDROP : format->cfFormat == CF_UNICODETEXT;
        return wanted && (format->tymed & TYMED_HGLOBAL) ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    DraggedData(std::vector<std::wstring> paths, bool hasFiles) : paths_(std::move(paths)), hasFiles_(hasFiles) {}

    // DROPFILES, then each path with its terminator, then one more terminator.
    HGLOBAL fileList() const {
        std::wstring list;
        for (const std::wstring& p : paths_) {
            list += p + L'\0';
        }
        list += L'\0';
        SIZE_T bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
        HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
        if (!memory) {
            return nullptr;
        }
        auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
        drop->pFiles = sizeof(DROPFILES);
        drop->fWide = TRUE;
        memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
        GlobalUnlock(memory);
        return memory;
    }

    std::vector<std::wstring> paths_;
    bool hasFiles_;
};

// Releases a COM object at the end of a scope.
template <class T>
struct Releaser {
    T* object;
    ~Releaser() {
        if (object) {
            object->Release();
        }
    }
};

inline constexpr DWORD kAllEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;

// A whole drag over a target and a drop, as OLE's drag loop runs it; the effect the drop reported.
inline DWORD dragAndDrop(IDropTarget* target, IDataObject* data, DWORD keys = 0, DWORD allowed = kAllEffects) {
    POINTL point{10, 10};
    DWORD effect = allowed;
    target->DragEnter(data, keys | MK_LBUTTON, point, &effect);
    effect = allowed;
    target->DragOver(keys | MK_LBUTTON, point, &effect);
    effect = allowed;
    target->Drop(data, keys, point, &effect);
    return effect;
}

// n stock codes from 600000 + first on.
inline std::vector<std::string> codes(int n, int first) {
    std::vector<std::string> c;
    for (int i = 0; i < n; ++i) {
        c.push_back(std::to_string(600000 + first + i));
    }
    return c;
}

// The window over files of a folder of the test's own, dropped and clicked as the user does it.
class FileWindowTest : public WindowTest {
protected:
    std::string write(std::string_view name, std::string_view bytes) { return dir.write(name, bytes); }
    void drop(ui::Side side, const std::string& path) {
        Releaser<DraggedData> data{DraggedData::files({wide(path)})};
        dragAndDrop(window->dropTarget(side), data.object);
    }
    // A click on a line with the mouse, as the user makes it.
    void clickLine(int listId, int index) {
        HWND list = control(listId);
        RECT item;
        ASSERT_NE(SendMessageW(list, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)),
                  LB_ERR);
        LPARAM at = MAKELPARAM(item.left + 5, (item.top + item.bottom) / 2);
        SendMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageW(list, WM_LBUTTONUP, 0, at);
        drainMessages();
    }

    TempDir dir;
};

}  // namespace tessivar::testing
