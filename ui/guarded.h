#pragma once
// Shared by the main window's handler files.

#include <string>

#include "ui/controls.h"
#include "ui/texts.h"

namespace tessivar::ui::detail {

// Runs a handler so that nothing leaves it: a failure shows kActionFailed in message, and a failure to
// show even that is let go, since the window's loop must go on.
template <class F>
void guarded(Label& message, F&& f) noexcept {
    try {
        f();
    } catch (...) {
        try {
            message.setCaption(std::string(texts::kActionFailed));
        } catch (...) {
        }
    }
}

}  // namespace tessivar::ui::detail
