// The one rule for every window: what a handler throws never unwinds through USER32.

#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>

#include "ui/win32/window_base_win.h"

namespace tessivar::testing {
namespace {

using namespace ui::win32;

// Sends a window messages whose handler throws and checks what the sender gets back. Both tests
// drive one WindowBase subclass that throws on request, during creation or on a private message,
// and then look at the results, the stored handle and the count of windowGone calls.
constexpr UINT kThrow = WM_APP + 1;
constexpr UINT kAnswer = WM_APP + 2;

class ThrowingWindow final : public WindowBase {
public:
    explicit ThrowingWindow(bool throwOnCreate = false) : throwOnCreate_(throwOnCreate) {}
    ~ThrowingWindow() override {
        // Destroyed here, while this class's overrides can still receive the messages
        // DestroyWindow sends; a null handle means no window is left to destroy.
        if (hwnd_) {
            DestroyWindow(hwnd_);
        }
    }
    HWND create() {
        return createWindow(L"TessivarThrowingWindow", L"t", {0, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100}, nullptr);
    }
    int gone = 0;

private:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if ((message == WM_CREATE && throwOnCreate_) || message == kThrow) {
            throw std::runtime_error("handler failed");
        }
        if (message == kAnswer) {
            // Nonzero, so it cannot be mistaken for the 0 expected after a throw.
            return 42;
        }
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
    void windowGone() override { ++gone; }
    bool throwOnCreate_;
};

TEST(WindowBase, AThrowingHandlerIsAnsweredAsUnhandledAndTheWindowGoesOn) {
    ThrowingWindow window;
    HWND hwnd = window.create();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(SendMessageW(hwnd, kThrow, 0, 0), 0);
    // A real answer after the throw shows that messages still reach the handler.
    EXPECT_EQ(SendMessageW(hwnd, kAnswer, 0, 0), 42);
    DestroyWindow(hwnd);
    EXPECT_EQ(window.hwnd(), nullptr);
    EXPECT_EQ(window.gone, 1);
}

TEST(WindowBase, AThrowingCreateFailsTheCreationInsteadOfLeavingAHalfMadeWindow) {
    // WM_CREATE throws inside createWindow, before any handle is returned.
    ThrowingWindow window(true);
    EXPECT_EQ(window.create(), nullptr);
    EXPECT_EQ(window.hwnd(), nullptr);
}

}  // namespace
}  // namespace tessivar::testing
