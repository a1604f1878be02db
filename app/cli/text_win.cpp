#include <windows.h>
// Needs the types of windows.h.
#include <shellapi.h>

#include "app/cli/text.h"

namespace tessivar::cli {

namespace {

// GB18030 where Windows has it; Wine 8 has only the GBK code page 936, which covers the same
// double-byte texts.
UINT fileCodePage() {
    static const UINT cp = IsValidCodePage(54936) ? 54936 : 936;
    return cp;
}

bool toWide(UINT codePage, std::string_view in, std::wstring& out) {
    out.clear();
    if (in.empty())
        return true;
    int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0)
        return false;
    out.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), out.data(), n) ==
           n;
}

bool fromWide(UINT codePage, std::wstring_view in, std::string& out) {
    out.clear();
    if (in.empty())
        return true;
    // 54936 and UTF-8 take no default character and report failure by flag; 936 reports a
    // character it had to replace.
    bool strictFlag = codePage == CP_UTF8 || codePage == 54936;
    DWORD flags = strictFlag ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = strictFlag ? nullptr : &usedDefault;
    int n = WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr,
                                usedDefaultOut);
    if (n <= 0 || usedDefault)
        return false;
    out.resize(static_cast<std::size_t>(n));
    return WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr,
                               usedDefaultOut) == n &&
           !usedDefault;
}

bool writeTo(DWORD which, std::string_view utf8) {
    if (utf8.empty())
        return true;
    HANDLE h = GetStdHandle(which);
    if (h == nullptr || h == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode)) {
        std::wstring wide;
        if (!toWide(CP_UTF8, utf8, wide))
            return false;
        const wchar_t* p = wide.data();
        std::size_t left = wide.size();
        while (left > 0) {
            DWORD chunk = static_cast<DWORD>(left > 8192 ? 8192 : left);
            DWORD written = 0;
            if (!WriteConsoleW(h, p, chunk, &written, nullptr) || written == 0)
                return false;
            p += written;
            left -= written;
        }
        return true;
    }
    const char* p = utf8.data();
    std::size_t left = utf8.size();
    while (left > 0) {
        DWORD chunk = static_cast<DWORD>(left > (1u << 20) ? (1u << 20) : left);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0)
            return false;
        p += written;
        left -= written;
    }
    return true;
}

}  // namespace

bool decodeFileText(std::string_view bytes, std::string& utf8) {
    std::wstring wide;
    return toWide(fileCodePage(), bytes, wide) && fromWide(CP_UTF8, wide, utf8);
}

bool encodeFileText(std::string_view utf8, std::string& bytes) {
    std::wstring wide;
    return toWide(CP_UTF8, utf8, wide) && fromWide(fileCodePage(), wide, bytes);
}

std::vector<std::string> programArguments(int, char**) {
    // The narrow argv has already lost whatever the ANSI code page cannot spell.
    std::vector<std::string> args;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr)
        return args;
    for (int i = 1; i < argc; ++i) {
        std::string arg;
        if (!fromWide(CP_UTF8, argv[i], arg)) {
            // A lone surrogate (possible in a file name) has no UTF-8 form; such a path is not found.
            int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
            arg.assign(n > 0 ? static_cast<std::size_t>(n) : 1, '\0');
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), n, nullptr, nullptr);
            arg.resize(arg.size() - 1);
        }
        args.push_back(std::move(arg));
    }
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
