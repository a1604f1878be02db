#pragma once
// Text at the edges of the command line: the arguments as the core spells paths, the two output
// streams, and what makes outside text safe to print. Encodings change in platform/text.h.

#include <string>
#include <string_view>
#include <vector>

namespace tessivar::cli {

// Platform seam (text_posix.cpp / text_win.cpp).

// The arguments after the program name: UTF-8 on Windows (taken from the wide command line, so any
// path survives), the native bytes elsewhere.
std::vector<std::string> programArguments(int argc, char** argv);

// A console gets the text in its own encoding; a redirected stream gets UTF-8. False when not all of
// it was written (a full disk, a closed handle).
bool writeOutput(std::string_view utf8);
bool writeError(std::string_view utf8);

// Portable.

// The text with every byte that is not part of well-formed UTF-8 replaced by U+FFFD.
std::string validUtf8(std::string_view text);

// A field of a listed line: TAB, LF and CR as \t, \n and \r, the other control characters (C0, DEL
// and the C1 range) as \xHH for each of their bytes, and the backslash as \\, so that a name can
// neither split a row nor reach the terminal as a control. Bytes that are not UTF-8 become U+FFFD.
std::string listField(std::string_view utf8);

// Text from outside (a path, an argument) for a message: not UTF-8 becomes U+FFFD, control
// characters are shown as in listField; the backslash stays itself, so paths read as typed.
std::string shownText(std::string_view text);

}  // namespace tessivar::cli
