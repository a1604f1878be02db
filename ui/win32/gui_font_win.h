#pragma once
// The font of every control: the system's default GUI font, in a face that can show the window's
// Chinese texts.

#include <windows.h>

#include <string_view>

namespace tessivar::ui::win32 {

// The caller owns the font, sized for dpi. Null only when not even the default GUI font can be had.
HFONT createGuiFont(int dpi);

// Whether font has a glyph of its own for every character of text (linked fonts not counted).
bool fontCovers(HFONT font, std::wstring_view text);

}  // namespace tessivar::ui::win32
