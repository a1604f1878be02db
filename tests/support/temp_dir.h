#pragma once
// A fresh folder per test, removed afterwards, and file helpers that speak the program's path
// spelling (UTF-8 on Windows, native bytes elsewhere).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <string_view>

namespace tessivar::testing {

inline std::string pathText(const std::filesystem::path& p) {
#ifdef _WIN32
    auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
#else
    return p.string();
#endif
}

inline std::filesystem::path fromPathText(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(std::string(text));
#endif
}

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            dir_ = base / ("tessivar-test-" + std::to_string(rd()));
            if (std::filesystem::create_directory(dir_)) {
                break;
            }
        }
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return dir_; }
    // The program's spelling of a file inside the folder; name is UTF-8.
    [[nodiscard]] std::string file(std::string_view name) const { return pathText(dir_ / fromPathText(name)); }
    // Writes a file inside the folder; its spelling as file() gives it.
    std::string write(std::string_view name, std::string_view bytes) const;
    // The names of what the folder holds. The lock file of a folder's transfers is left out: it may stay,
    // and is no lock once no process holds it.
    [[nodiscard]] std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            found.insert(pathText(entry.path().filename()));
        }
        found.erase(".tessivar.lock");
        // Every change keeps a version there; the history's own tests look inside it.
        found.erase(".tessivar-history");
        return found;
    }

private:
    std::filesystem::path dir_;
};

inline void writeBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(fromPathText(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

inline std::string TempDir::write(std::string_view name, std::string_view bytes) const {
    std::string path = file(name);
    writeBytes(path, bytes);
    return path;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream in(fromPathText(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The working folder for one case, put back afterwards.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;
    ~WorkingFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

}  // namespace tessivar::testing
