#pragma once
// Reading the command line: options anywhere, then a command and its operands, checked against the
// command's shape.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/cli/cli_parts.h"

namespace tessivar::cli {

struct CommandShape {
    std::string_view name;
    Command command;
    std::size_t operands;
    bool format;        // --format wanted
    bool mode;          // --mode and --dry-run
    bool more = false;  // operands: at least that many
};

struct UsageError {
    std::string reason;
};

// The invocation args give, or the first fault in them; commands are those the usage lists.
std::optional<UsageError> parse(const std::vector<std::string>& args, std::span<const CommandShape> commands,
                                Invocation& inv);

}  // namespace tessivar::cli
