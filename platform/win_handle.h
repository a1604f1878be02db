#pragma once
// A file handle closed when it goes out of scope, and writing through one. Shared by the Windows seam
// files only.

#include <windows.h>

#include <string_view>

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

// Writes all of bytes at the file's position, in pieces WriteFile takes; false on the first that fails.
bool writeAll(HANDLE file, std::string_view bytes);

}  // namespace tessivar::win
