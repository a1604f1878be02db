// Golden outputs: every case of cases.txt run by the built tessivar-cli in a fresh copy of inputs/, its
// standard output, exit statuses and every file it wrote compared byte for byte with expected/. Catches any
// change of what the tool prints or writes for these inputs, which a rework of the engine must not make.
// TESSIVAR_GOLDEN_UPDATE=1 writes expected/ anew instead (scripts/golden-update.sh); only on purpose.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/run_cli.h"
#include "support/temp_dir.h"

namespace tessivar::testing {
namespace {

namespace fs = std::filesystem;

struct GoldenCase {
    std::string name;
    std::vector<std::vector<std::string>> runs;
};

// Named for the test's own messages, not for gtest's parameter printer.
void PrintTo(const GoldenCase& c, std::ostream* os) {
    *os << c.name;
}

fs::path goldenFolder() {
    std::string dir = TESSIVAR_SOURCE_DIR;
#ifdef _WIN32
    // A POSIX path in a cross build; under Wine the Unix root is drive Z:.
    if (!dir.empty() && dir.front() == '/') {
        dir = "Z:" + dir;
    }
#endif
    return fromPathText(dir) / "tests" / "golden";
}

bool updating() {
    const char* value = std::getenv("TESSIVAR_GOLDEN_UPDATE");
    return value != nullptr && std::string(value) == "1";
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> result;
    std::istringstream in(line);
    for (std::string w; in >> w;) {
        result.push_back(w);
    }
    return result;
}

std::vector<GoldenCase> readCases() {
    std::vector<GoldenCase> cases;
    std::istringstream in(readBytes(pathText(goldenFolder() / "cases.txt")));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[' && line.back() == ']') {
            cases.push_back({line.substr(1, line.size() - 2), {}});
        } else if (!cases.empty()) {
            cases.back().runs.push_back(words(line));
        }
    }
    return cases;
}

// History and undo name times of the moment they ran; the golden holds a fixed mark in their place.
std::string maskedTimes(const std::string& out) {
    static const std::regex kTime(R"(\d{4}-\d\d-\d\d[T ]\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)?)");
    return std::regex_replace(out, kTime, "<time>");
}

std::string join(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) {
        line += (line.empty() ? "" : " ") + a;
    }
    return line;
}

// Files of a folder by their path inside it ('/' between parts), what the tool keeps for itself left out:
// the folder lock and the history, which `history` shows.
std::map<std::string, std::string> filesIn(const fs::path& root) {
    std::map<std::string, std::string> files;
    if (!fs::exists(root)) {
        return files;
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = pathText(it->path().filename());
        if (name == ".tessivar-history" || name == ".tessivar.lock") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) {
            std::string relative = pathText(fs::relative(it->path(), root));
            std::replace(relative.begin(), relative.end(), '\\', '/');
            files[relative] = readBytes(pathText(it->path()));
        }
    }
    return files;
}

bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto lead = static_cast<unsigned char>(s[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 0;
        if (length == 0 || i + length > s.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if (static_cast<unsigned char>(s[i + k]) >> 6 != 2) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// One line for a message: control bytes escaped, and every byte above 0x7F too unless the line is UTF-8
// (the transcript is; the pool files are GBK).
std::string shownLine(std::string_view line) {
    const bool utf8 = validUtf8(line);
    std::string shown;
    for (const char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || (u > 0x7F && !utf8)) {
            static constexpr std::string_view kHex = "0123456789ABCDEF";
            shown += "\\x";
            shown += kHex[u >> 4];
            shown += kHex[u & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

// Where two texts part: the byte, its line, and that line of each.
std::string firstDifference(const std::string& expected, const std::string& actual) {
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) {
        ++at;
    }
    const std::size_t lineEnd = at == 0 ? std::string::npos : expected.rfind('\n', at - 1);
    const std::size_t from = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    const auto lineOf = [from](const std::string& s) {
        if (from >= s.size()) {
            return std::string("(end)");
        }
        const std::size_t end = s.find('\n', from);
        return shownLine(
            std::string_view(s).substr(from, end == std::string::npos ? std::string::npos : end - from + 1));
    };
    const auto line = 1 + std::count(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(from), '\n');
    return "first difference at byte " + std::to_string(at) + ", line " + std::to_string(line) +
           "\n  expected: " + lineOf(expected) + "\n  actual:   " + lineOf(actual);
}

void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << pathText(path);
}

// A transcript and written files, laid out as expected/NAME holds them.
void writeRecord(const fs::path& folder, const std::string& transcript,
                 const std::map<std::string, std::string>& written) {
    writeFile(folder / "transcript.txt", transcript);
    for (const auto& [name, bytes] : written) {
        writeFile(folder / "files" / fromPathText(name), bytes);
    }
}

class GoldenTest : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenTest, OutputAndWrittenFilesAsRecorded) {
    const GoldenCase& c = GetParam();
    const fs::path inputs = goldenFolder() / "inputs";
    const std::map<std::string, std::string> given = filesIn(inputs);
    ASSERT_FALSE(given.empty()) << "no inputs in " << pathText(inputs);

    TempDir work;
    for (const auto& [name, bytes] : given) {
        writeFile(work.path() / fromPathText(name), bytes);
    }
    // Relative names, so that what the tool prints and records of a path is the same in every run.
    std::string transcript;
    std::string errors;
    {
        const WorkingFolder working(work.path());
        for (const std::vector<std::string>& args : c.runs) {
            const CliRun run = runCli(args);
            transcript += "$ " + join(args) + "\n" + maskedTimes(run.out);
            if (!run.out.empty() && run.out.back() != '\n') {
                transcript += "\n[no line end]\n";
            }
            transcript += "[exit " + std::to_string(run.status) + "]\n";
            errors += "$ " + join(args) + "\n" + run.err;
        }
    }
    std::map<std::string, std::string> written;
    for (const auto& [name, bytes] : filesIn(work.path())) {
        const auto before = given.find(name);
        if (before == given.end() || before->second != bytes) {
            written[name] = bytes;
        }
    }
    for (const auto& [name, bytes] : given) {
        if (!fs::exists(work.path() / fromPathText(name))) {
            transcript += "[gone " + name + "]\n";
        }
    }

    const fs::path expected = goldenFolder() / "expected" / c.name;
    if (updating()) {
        fs::remove_all(expected);
        writeRecord(expected, transcript, written);
        return;
    }

    std::vector<std::string> faults;
    const std::string recorded = readBytes(pathText(expected / "transcript.txt"));
    if (transcript != recorded) {
        faults.push_back("transcript.txt: " + firstDifference(recorded, transcript));
    }
    const std::map<std::string, std::string> recordedFiles = filesIn(expected / "files");
    for (const auto& [name, bytes] : recordedFiles) {
        const auto made = written.find(name);
        if (made == written.end()) {
            faults.push_back(name + " was not written, or not changed");
        } else if (made->second != bytes) {
            faults.push_back("files/" + name + ": " + firstDifference(bytes, made->second));
        }
    }
    for (const auto& [name, bytes] : written) {
        if (recordedFiles.find(name) == recordedFiles.end()) {
            faults.push_back(name + " was written, and the golden holds no such file");
        }
    }
    if (!faults.empty()) {
        // The whole of this run in the folder the program started in (the case\'s own is gone), for a diff -r.
        const fs::path actual = fs::absolute(fs::path("golden-actual") / c.name);
        fs::remove_all(actual);
        writeRecord(actual, transcript, written);
        std::string shown;
        for (const std::string& f : faults) {
            shown += "\n" + f;
        }
        ADD_FAILURE() << "case " << c.name << " differs from tests/golden/expected/" << c.name << ":" << shown
                      << "\nthis run's outputs: " << pathText(actual) << "\nstandard error of the runs:\n"
                      << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, GoldenTest, ::testing::ValuesIn(readCases()),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return info.param.name; });

// A case dropped from cases.txt, or a case file that no longer reads, must not leave its golden unchecked.
TEST(GoldenCases, EveryRecordedCaseIsRunAndEveryCaseRunsSomething) {
    const std::vector<GoldenCase> cases = readCases();
    ASSERT_FALSE(cases.empty());
    std::set<std::string> names;
    for (const GoldenCase& c : cases) {
        EXPECT_FALSE(c.runs.empty()) << c.name;
        EXPECT_TRUE(names.insert(c.name).second) << "two cases named " << c.name;
    }
    if (updating()) {
        return;
    }
    for (const auto& entry : fs::directory_iterator(goldenFolder() / "expected")) {
        const std::string name = pathText(entry.path().filename());
        EXPECT_TRUE(names.count(name) == 1) << "expected/" << name << " belongs to no case of cases.txt";
    }
}

}  // namespace
}  // namespace tessivar::testing
