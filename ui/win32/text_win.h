#pragma once
// Text conversions at the window's edge: captions and paths are UTF-8, list lines are the pool
// file's GBK bytes, and every window text is UTF-16.

#include <string>
#include <string_view>

namespace tessivar::ui::win32 {

std::wstring utf8ToWide(std::string_view text);
std::string wideToUtf8(std::wstring_view text);

// A list line as the pool file holds it (GBK, code page 936) for display.
std::wstring gbkToWide(std::string_view bytes);
// A UTF-8 text in the lists' code page; a character GBK lacks becomes "?".
std::string utf8ToGbk(std::string_view text);
// A pool file's text as UTF-8.
bool gbkToUtf8(std::string_view bytes, std::string& utf8);

}  // namespace tessivar::ui::win32
