/*
 * Converts text between UTF-8 or GBK bytes and UTF-16 through the Win32 code page calls. Each
 * conversion calls twice, first for the length and then to fill a string of exactly that size. GBK
 * and UTF-8 never convert directly: they pass through UTF-16. A conversion that fails gives an
 * empty string, the same as empty input does.
 */
#include "ui/win32/text_win.h"

#include <windows.h>

namespace tessivar::ui::win32 {

namespace {

// 936 rather than 54936 (GB 18030): every GBK byte sequence decodes the same, and 54936 is missing
// from some Windows emulation layers.
constexpr UINT kGbkCodePage = 936;

std::wstring toWide(UINT codePage, std::string_view text) {
    // The API treats a source length of zero as an error, so empty text is answered before the
    // call.
    if (text.empty())
        return {};
    // The explicit length keeps a terminating null out of n.
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

}  // namespace

std::wstring utf8ToWide(std::string_view text) {
    return toWide(CP_UTF8, text);
}

std::wstring gbkToWide(std::string_view bytes) {
    return toWide(kGbkCodePage, bytes);
}

std::string wideToUtf8(std::wstring_view text) {
    if (text.empty())
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string utf8ToGbk(std::string_view text) {
    std::wstring w = utf8ToWide(text);
    if (w.empty())
        return {};
    int n = WideCharToMultiByte(kGbkCodePage, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(kGbkCodePage, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool gbkToUtf8(std::string_view bytes, std::string& utf8) {
    utf8 = wideToUtf8(gbkToWide(bytes));
    // Empty output is the sign of failure, except where the input was empty as well.
    return bytes.empty() || !utf8.empty();
}

}  // namespace tessivar::ui::win32
