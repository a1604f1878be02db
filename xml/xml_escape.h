#pragma once
// The caller's form of a text and its stored form (the file's own bytes, entity references included).

#include <string>
#include <string_view>

namespace tessivar {

std::string escapeText(std::string_view text);
// escapeText's result appended to out, for texts that go straight into a buffer.
void appendEscapedText(std::string& out, std::string_view text);
std::string unescapeText(std::string_view text);

}  // namespace tessivar
