#pragma once
// Whether a program is running, for the warning that a stock program which keeps its files in memory may
// write them back over a change. Always false where processes cannot be listed (and off Windows).

#include <string_view>

namespace tessivar {

// A process whose executable file is named exeName (any letter case) is running now.
bool programRunning(std::string_view exeName);

inline constexpr std::string_view kTdxProgram = "TdxW.exe";

}  // namespace tessivar
