#pragma once
// Text at the edges of the command line: the file's code page (GB18030 family) in and out of UTF-8,
// the arguments as the core spells paths, and the two output streams.

#include <string>
#include <string_view>
#include <vector>

namespace tessivar::cli {

// Platform seam (text_posix.cpp / text_win.cpp).

// Strict conversions: false (output unspecified) when any part does not convert.
bool decodeFileText(std::string_view bytes, std::string& utf8);
bool encodeFileText(std::string_view utf8, std::string& bytes);

// The arguments after the program name: UTF-8 on Windows (taken from the wide command line, so any
// path survives), the native bytes elsewhere.
std::vector<std::string> programArguments(int argc, char** argv);

// A console gets the text in its own encoding; a redirected stream gets UTF-8.
void writeOutput(std::string_view utf8);
void writeError(std::string_view utf8);

// Portable.

// File text as UTF-8; a byte sequence that does not convert becomes U+FFFD.
std::string fileTextToUtf8(std::string_view bytes);

}  // namespace tessivar::cli
