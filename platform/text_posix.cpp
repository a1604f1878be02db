#include <iconv.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text.h"

namespace tessivar::detail {

namespace {

static_assert(std::is_pointer_v<iconv_t>, "the decoder keeps the handle as a pointer");

// iconv_open names its failure by this value; there is no other way to spell it.
const iconv_t kNoHandle = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

// Converts in whole through an open handle, from its initial state: a text after one that failed
// half-way must not start in the state that text left.
bool run(iconv_t cd, std::string_view in, std::string& out) {
    out.clear();
    if (in.empty()) {
        return true;
    }
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // iconv never writes through its input pointer; POSIX only spells it without const.
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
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
    return ok;
}

// iconv's CP936 is code page 936 but for the private-use characters Windows gives the pairs no
// character set assigns; here those pairs do not convert.
bool convert(const char* to, const char* from, std::string_view in, std::string& out) {
    out.clear();
    if (in.empty()) {
        return true;
    }
    iconv_t cd = ::iconv_open(to, from);
    if (cd == kNoHandle) {
        return false;
    }
    const bool ok = run(cd, in, out);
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

SystemGbkDecoder::~SystemGbkDecoder() {
    if (handle_ != nullptr) {
        ::iconv_close(static_cast<iconv_t>(handle_));
    }
}

bool SystemGbkDecoder::convert(std::string_view gbk, std::string& utf8) {
    utf8.clear();
    if (gbk.empty()) {
        return true;
    }
    if (handle_ == nullptr && !failed_) {
        const iconv_t cd = ::iconv_open("UTF-8", "CP936");
        failed_ = cd == kNoHandle;
        handle_ = failed_ ? nullptr : static_cast<void*>(cd);
    }
    return !failed_ && run(static_cast<iconv_t>(handle_), gbk, utf8);
}

}  // namespace tessivar::detail
