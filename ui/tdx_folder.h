#pragma once
// Where a 通达信 install keeps its status pools, so that an open dialog can start there.
//
// An install folder is one that holds T0002 and either TdxW.exe or vipdoc (programs that read its
// files check the same marks); its pools are in T0002\pool. Installs are found through the system's
// list of installed programs (an entry whose display name holds 通达信 gives InstallLocation; the
// official 64-bit terminal's entry is 通达信金融终端64), then at the folders installs usually take
// (C:\new_tdx, D:\new_tdx64 and the like). Paths may hold Chinese and parentheses.

#include <string>
#include <vector>

namespace tessivar::ui {

// The folders installs usually take, in the order they are tried.
const std::vector<std::string>& usualTdxFolders();

// T0002\pool of the first of installs that is a 通达信 folder and has it; empty when none is.
std::string tdxPoolFolder(const std::vector<std::string>& installs);

}  // namespace tessivar::ui
