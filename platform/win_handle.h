#pragma once
// A file handle closed when it goes out of scope. Shared by the two Windows seam files only.

#include <windows.h>

namespace tessivar::win {

class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) {
            ::CloseHandle(h_);
        }
    }
    [[nodiscard]] bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
    [[nodiscard]] HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

}  // namespace tessivar::win
