// Options and operands read and checked before any file is opened.

#include "app/cli/cli_parse.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/cli/text.h"
#include "pools/code_list.h"
#include "pools/code_list_messages.h"
#include "transfer/export_pool.h"

namespace tessivar::cli {

namespace {

std::optional<PoolFormat> formatNamed(std::string_view name) {
    if (name == "tdx") {
        return PoolFormat::Tdx;
    }
    if (name == "dzh") {
        return PoolFormat::Dzh;
    }
    return std::nullopt;
}

std::optional<MergeMode> modeNamed(std::string_view name) {
    if (name == "overwrite") {
        return MergeMode::Overwrite;
    }
    if (name == "append") {
        return MergeMode::Append;
    }
    if (name == "intersect") {
        return MergeMode::Intersect;
    }
    return std::nullopt;
}

// Whether every pool the command names is a 通达信 block (block:STEM), whose layout is its own, so that
// --format may be left out. words: the command, then its operands.
bool blocksOnly(Command command, const std::vector<std::string>& words) {
    const auto block = [&](std::size_t at) { return at < words.size() && words[at].starts_with("block:"); };
    switch (command) {
        case Command::Transfer:
            return block(2) && block(4);
        case Command::Import:
            return block(3);
        case Command::Export:
        case Command::Remove:
        case Command::Add:
        case Command::Move:
            return block(2);
        default:
            return false;
    }
}

struct Options {
    std::optional<std::string> format;
    std::optional<std::string> mode;
    std::optional<std::string> market;
    std::optional<std::string> to;
    bool json = false;
    bool dryRun = false;
    bool force = false;
    bool names = false;
};

// Options may stand anywhere after the program name, as "--name VALUE" or "--name=VALUE"; "--" ends them.
// The library reads them; the first fault in the order given is the one reported, an unknown option
// included, which the library only collects.
std::optional<UsageError> readOptions(const std::vector<std::string>& args, Options& options,
                                      std::vector<std::string>& words) {
    using Valued = std::pair<std::string_view, std::optional<std::string>*>;
    const Valued valued[] = {
        {"--format", &options.format}, {"--mode", &options.mode}, {"--market", &options.market}, {"--to", &options.to}};
    const auto slotOf = [&](std::string_view name) {
        const auto* found = std::ranges::find(valued, name, &Valued::first);
        return found == std::end(valued) ? nullptr : found->second;
    };
    // The library would take the next argument as the value of "--name="; it is the empty value.
    std::vector<std::string> given;
    for (const std::string& arg : args) {
        const bool emptyValue = arg.ends_with('=') && slotOf(std::string_view(arg).substr(0, arg.size() - 1));
        given.push_back(emptyValue ? arg.substr(0, arg.size() - 1) : arg);
        if (emptyValue) {
            given.emplace_back();
        }
    }
    std::vector<std::string> unread(given.rbegin(), given.rend());

    CLI::App app;
    app.set_help_flag();
    app.allow_extras();
    app.allow_windows_style_options(false);  // the library's default on Windows: "/name" would be an option, no path
    const auto repeated = [](std::string_view name) { return UsageError{join("选项重复：", name)}; };
    using Flag = std::pair<std::string_view, bool*>;
    const Flag flags[] = {{"--json", &options.json},
                          {"--dry-run", &options.dryRun},
                          {"--force", &options.force},
                          {"--names", &options.names}};
    for (const Flag& option : flags) {
        app.add_flag_callback(std::string(option.first),
                              [=, name = option.first, flag = option.second] {
                                  if (*flag) {
                                      throw repeated(name);
                                  }
                                  *flag = true;
                              })
            ->trigger_on_parse();
    }
    for (const Valued& option : valued) {
        app.add_option_function<std::string>(std::string(option.first),
                                             [=, name = option.first, slot = option.second](const std::string& value) {
                                                 if (*slot) {
                                                     throw repeated(name);
                                                 }
                                                 *slot = value;
                                             })
            ->trigger_on_parse();
    }
    app.add_option("words", words);

    std::optional<UsageError> error;
    try {
        app.parse(unread);
    } catch (const UsageError& repeat) {
        error = repeat;
    } catch (const CLI::ParseError&) {
        // A value missing at the end, or a value given to a flag (named below as an unknown option).
        std::optional<std::string>* slot = slotOf(given.back());
        error = unread.empty() && slot && *slot ? repeated(given.back()) : UsageError{join(given.back(), " 缺少值")};
    }

    // The library keeps unknown options for the end, and takes "-1" for a word and "--json=" for the flag:
    // whatever it read before "--" that starts with '-' and is none of ours is unknown, where it stands.
    const std::size_t read = error ? given.size() - unread.size() : given.size();
    for (std::size_t i = 0; i < read && given[i] != "--"; ++i) {
        const std::string& arg = given[i];
        if (slotOf(arg)) {
            ++i;
        } else if (arg.size() >= 2 && arg[0] == '-' && std::ranges::count(flags, arg, &Flag::first) == 0 &&
                   !slotOf(arg.substr(0, arg.find('=')))) {
            return UsageError{join("未知选项：", shownText(arg))};
        }
    }
    return error;
}

}  // namespace

std::optional<UsageError> parse(const std::vector<std::string>& args, std::span<const CommandShape> commands,
                                Invocation& inv) {
    Options options;
    std::vector<std::string> words;
    if (auto error = readOptions(args, options, words)) {
        return error;
    }

    if (words.empty()) {
        return UsageError{"缺少命令"};
    }
    const CommandShape* shape = nullptr;
    for (const CommandShape& candidate : commands) {
        if (words[0] == candidate.name) {
            shape = &candidate;
        }
    }
    if (shape == nullptr) {
        return UsageError{join("未知命令：", shownText(words[0]))};
    }
    inv.command = shape->command;

    if (shape->format) {
        if (!options.format && blocksOnly(shape->command, words)) {
            options.format = "tdx";
        }
        if (!options.format) {
            return UsageError{"缺少 --format"};
        }
        auto f = formatNamed(*options.format);
        if (!f) {
            return UsageError{join("--format 的值无效：", shownText(*options.format))};
        }
        inv.format = *f;
    } else if (options.format) {
        return UsageError{join("--format 不用于 ", shape->name)};
    }

    if (shape->mode) {
        if (!options.mode) {
            return UsageError{"缺少 --mode"};
        }
        auto m = modeNamed(*options.mode);
        if (!m) {
            return UsageError{join("--mode 的值无效：", shownText(*options.mode))};
        }
        inv.mode = *m;
    } else if (options.mode) {
        return UsageError{"--mode 只用于 transfer 和 import"};
    }
    const bool edits = inv.command == Command::Remove || inv.command == Command::Add || inv.command == Command::Move;
    const bool dryRuns =
        shape->mode || inv.command == Command::Restore || inv.command == Command::Remove || inv.command == Command::Add;
    if (options.dryRun && !dryRuns) {
        return UsageError{"--dry-run 只用于 transfer、import、restore、remove 和 add"};
    }
    inv.dryRun = options.dryRun;
    if (options.force && inv.command != Command::Undo) {
        return UsageError{"--force 只用于 undo"};
    }
    inv.force = options.force;
    if (options.names && inv.command != Command::Stocks) {
        return UsageError{"--names 只用于 stocks"};
    }
    inv.names = options.names;

    if (options.market) {
        if (inv.command != Command::Import && !edits) {
            return UsageError{"--market 只用于 import、remove、add 和 move"};
        }
        inv.market = marketFromOption(*options.market);
        if (!inv.market) {
            return UsageError{join("--market 的值无效：", shownText(*options.market))};
        }
    }

    const bool listing =
        inv.command == Command::Pools || inv.command == Command::Stocks || inv.command == Command::History;
    if (options.json && !listing && !options.dryRun) {
        return UsageError{dryRuns ? "--json 只用于 --dry-run" : "--json 只用于 pools、stocks、history 和 --dry-run"};
    }
    inv.json = options.json;

    inv.operands.assign(words.begin() + 1, words.end());
    if (shape->more ? inv.operands.size() < shape->operands : inv.operands.size() != shape->operands) {
        return UsageError{words[0] + " 需要 " + (shape->more ? "至少 " : "") + std::to_string(shape->operands) +
                          " 个参数，收到 " + std::to_string(inv.operands.size()) + " 个"};
    }

    if (inv.command == Command::Move) {
        if (!options.to) {
            return UsageError{"缺少 --to"};
        }
        const std::string& n = *options.to;
        // A number out of range is the pool's to judge; one too long to be a position is out of every range.
        bool digits = !n.empty();
        for (const char c : n) {
            digits = digits && c >= '0' && c <= '9';
            if (digits && inv.position < 1000000000) {
                inv.position = inv.position * 10 + static_cast<std::size_t>(c - '0');
            }
        }
        if (!digits) {
            return UsageError{join("--to 的值无效：", shownText(n))};
        }
    } else if (options.to) {
        return UsageError{"--to 只用于 move"};
    }

    if (inv.command == Command::Restore) {
        const std::string& n = inv.operands[1];
        int number = 0;
        bool digits = !n.empty() && n.size() <= 9 && n[0] != '0';
        for (const char c : n) {
            digits = digits && c >= '0' && c <= '9';
            if (digits) {
                number = number * 10 + (c - '0');
            }
        }
        if (!digits) {
            return UsageError{join("N 应为 history 所列的版本号（1、2、……）：", shownText(n))};
        }
        inv.version = number;
    }

    // The kind of a list goes by its name alone, so a wrong one is known before any file is read.
    if (inv.command == Command::Import || inv.command == Command::Export) {
        const std::string& list = inv.command == Command::Import ? inv.operands[0] : inv.operands[2];
        inv.listKind = codeListKind(list);
        if (inv.command == Command::Import && inv.listKind == CodeListKind::None) {
            return UsageError{join("LIST_FILE：", messages::kCodeListUnknownKind)};
        }
        if (inv.command == Command::Export && !isExportName(list)) {
            return UsageError{join("OUT_FILE：", messages::kExportUnknownKind)};
        }
    }
    return std::nullopt;
}

}  // namespace tessivar::cli
