#pragma once
// tessivar-cli: the window's whole job from a script.
//
//   tessivar-cli pools --format tdx|dzh FILE [--json]
//   tessivar-cli count --format tdx|dzh FILE POOL
//   tessivar-cli transfer --format tdx|dzh --mode overwrite|append|intersect
//                SOURCE_FILE SOURCE_POOL TARGET_FILE TARGET_POOL
//   tessivar-cli --help

#include <string>
#include <vector>

namespace tessivar::cli {

enum ExitStatus : int { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

// Runs one invocation. args are the arguments after the program name, in the core's path spelling;
// out and err receive UTF-8 text.
int runCommand(const std::vector<std::string>& args, std::string& out, std::string& err);

// The process: arguments from the platform, output to the streams; returns the exit status.
int run(int argc, char** argv);

}  // namespace tessivar::cli
