/*
 * Windows side of the command line's text: arguments come in as UTF-16 and leave as UTF-8, and
 * both output streams go through one writer. That writer converts to UTF-16 for a console and
 * passes the UTF-8 bytes unchanged to a file or pipe.
 */
#include <windows.h>
// Needs the types of windows.h.
#include <shellapi.h>

#include "app/cli/text.h"
#include "platform/text.h"

namespace tessivar::cli {

namespace {

bool writeTo(DWORD which, std::string_view utf8) {
    if (utf8.empty()) {
        return true;
    }
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) {
        return false;
    }
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, which is how a redirected stream is told
    // apart.
    if (GetConsoleMode(h, &mode)) {
        std::wstring wide;
        if (!utf8ToWide(utf8, wide)) {
            return false;
        }
        const wchar_t* p = wide.data();
        std::size_t left = wide.size();
        while (left > 0) {
            DWORD chunk = static_cast<DWORD>(left > 8192 ? 8192 : left);
            DWORD written = 0;
            // A call may write less than asked, so the loop advances by written; zero counts as
            // failure, or the loop would never end.
            if (!WriteConsoleW(h, p, chunk, &written, nullptr) || written == 0) {
                return false;
            }
            p += written;
            left -= written;
        }
        return true;
    }
    const char* p = utf8.data();
    std::size_t left = utf8.size();
    while (left > 0) {
        // The size is capped before the cast, so a length beyond 32 bits is not cut short.
        DWORD chunk = static_cast<DWORD>(left > (1u << 20) ? (1u << 20) : left);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        p += written;
        left -= written;
    }
    return true;
}

}  // namespace

std::vector<std::string> programArguments(int, char**) {
    // The narrow argv has already lost whatever the ANSI code page cannot spell.
    std::vector<std::string> args;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr) {
        return args;
    }
    for (int i = 1; i < argc; ++i) {
        args.push_back(wideToUtf8(argv[i]));
    }
    // The array from CommandLineToArgvW is the caller's to free, once its strings are copied.
    LocalFree(argv);
    return args;
}

bool writeOutput(std::string_view utf8) {
    return writeTo(STD_OUTPUT_HANDLE, utf8);
}

bool writeError(std::string_view utf8) {
    return writeTo(STD_ERROR_HANDLE, utf8);
}

}  // namespace tessivar::cli
