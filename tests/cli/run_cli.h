#pragma once
// Runs the built tessivar-cli with arguments and captures what it says.

#include <string>
#include <vector>

namespace tessivar::testing {

struct CliRun {
    int status = -1;
    std::string out;
    std::string err;
};

// args in the program's path spelling (UTF-8 on Windows); stdout and stderr go to files, so
// nothing can block on a full pipe.
CliRun runCli(const std::vector<std::string>& args);

}  // namespace tessivar::testing
