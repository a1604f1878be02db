#include <iconv.h>

#include <cerrno>
#include <cstdio>

#include "app/cli/text.h"

namespace tessivar::cli {

namespace {

bool convert(const char* to, const char* from, std::string_view in, std::string& out) {
    out.clear();
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string input(in);
    char* src = input.data();
    std::size_t srcLeft = input.size();
    char buffer[1024];
    bool ok = true;
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    if (ok) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        ok = iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
    }
    iconv_close(cd);
    return ok;
}

// A full disk often shows only at the flush, so both are checked.
bool writeAll(std::FILE* stream, std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written && std::ferror(stream) == 0;
}

}  // namespace

bool decodeFileText(std::string_view bytes, std::string& utf8) {
    return convert("UTF-8", "GB18030", bytes, utf8);
}

bool encodeFileText(std::string_view utf8, std::string& bytes) {
    return convert("GB18030", "UTF-8", utf8, bytes);
}

std::vector<std::string> programArguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i]);
    return args;
}

bool writeOutput(std::string_view utf8) {
    return writeAll(stdout, utf8);
}

bool writeError(std::string_view utf8) {
    return writeAll(stderr, utf8);
}

}  // namespace tessivar::cli
