#include <cstdio>

#include "app/cli/text.h"

namespace tessivar::cli {

namespace {

// A full disk often shows only at the flush, so both are checked.
bool writeAll(std::FILE* stream, std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    return std::fflush(stream) == 0 && written && std::ferror(stream) == 0;
}

}  // namespace

std::vector<std::string> programArguments(int argc, char** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return args;
}

bool writeOutput(std::string_view utf8) {
    return writeAll(stdout, utf8);
}

bool writeError(std::string_view utf8) {
    return writeAll(stderr, utf8);
}

}  // namespace tessivar::cli
