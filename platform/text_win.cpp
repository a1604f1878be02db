#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace tessivar::detail {

namespace {

// GBK's own code page, also where GB 18030 (54936) exists: one table on every system, Wine included.
constexpr UINT kGbkCodePage = 936;

}  // namespace

bool systemGbkToUtf8(std::string_view gbk, std::string& utf8) {
    utf8.clear();
    if (gbk.empty()) {
        return true;
    }
    if (gbk.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    const int size = static_cast<int>(gbk.size());
    const int n = ::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data(), size, nullptr, 0);
    if (n <= 0) {
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    if (::MultiByteToWideChar(kGbkCodePage, MB_ERR_INVALID_CHARS, gbk.data(), size, wide.data(), n) != n) {
        return false;
    }
    utf8 = wideToUtf8(wide);
    return true;
}

// The system's conversion opens nothing that could be kept.
SystemGbkDecoder::~SystemGbkDecoder() = default;

bool SystemGbkDecoder::convert(std::string_view gbk, std::string& utf8) {
    return systemGbkToUtf8(gbk, utf8);
}

bool systemUtf8ToGbk(std::string_view utf8, std::string& gbk) {
    gbk.clear();
    std::wstring wide;
    if (!utf8ToWide(utf8, wide) || wide.size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    if (wide.empty()) {
        return true;
    }
    // No best fit: a character GBK lacks must fail, not become a look-alike.
    const int size = static_cast<int>(wide.size());
    BOOL usedDefault = FALSE;
    const int n =
        ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault) {
        return false;
    }
    gbk.resize(static_cast<std::size_t>(n));
    return ::WideCharToMultiByte(kGbkCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), size, gbk.data(), n, nullptr,
                                 &usedDefault) == n &&
           !usedDefault;
}

}  // namespace tessivar::detail
