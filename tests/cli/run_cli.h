#pragma once
// Runs the built tessivar-cli with arguments and captures what it says.

#include <cstddef>
#include <string>
#include <vector>

namespace tessivar::testing {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

struct CliSetting {
    std::string stdoutPath;       // where standard output goes instead of being captured (out stays empty)
    std::size_t memoryLimit = 0;  // POSIX: the address space the program may use, in bytes; 0 for no limit
};

// args in the program's path spelling (UTF-8 on Windows); stdout and stderr go to files, so
// nothing can block on a full pipe.
CliRun runCli(const std::vector<std::string>& args, const CliSetting& setting = {});

}  // namespace tessivar::testing
