#include <iconv.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace tessivar::detail {

namespace {

// iconv's CP936 is code page 936 but for the private-use characters Windows gives the pairs no
// character set assigns; here those pairs do not convert.
bool convert(const char* to, const char* from, std::string_view in, std::string& out) {
    out.clear();
    if (in.empty()) {
        return true;
    }
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    std::string input(in);
    char* src = input.data();
    std::size_t srcLeft = input.size();
    char buffer[1024];
    bool ok = true;
    while (ok && srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t r = ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        ok = r != static_cast<std::size_t>(-1) || errno == E2BIG;
    }
    if (ok) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        ok = ::iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
    }
    ::iconv_close(cd);
    return ok;
}

}  // namespace

bool systemGbkToUtf8(std::string_view gbk, std::string& utf8) {
    return convert("UTF-8", "CP936", gbk, utf8);
}

bool systemUtf8ToGbk(std::string_view utf8, std::string& gbk) {
    return convert("CP936", "UTF-8", utf8, gbk);
}

}  // namespace tessivar::detail
