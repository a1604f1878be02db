/*
 * Walks the candidate installs in the order given, checks each on disk, and returns the pool
 * folder of the first one that has it. The list of usual folders is not searched by itself; a
 * caller has to pass it in.
 */
#include "ui/tdx_folder.h"

#include "platform/file_io.h"

namespace tessivar::ui {

namespace {

std::string join(std::string folder, const char* name) {
#ifdef _WIN32
    constexpr char kSeparator = '\\';
#else
    constexpr char kSeparator = '/';
#endif
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) {
        folder.pop_back();
    }
    return folder + kSeparator + name;
}

}  // namespace

const std::vector<std::string>& usualTdxFolders() {
    static const std::vector<std::string> folders{
        "C:\\new_tdx",    "D:\\new_tdx",     "C:\\new_tdx64",   "D:\\new_tdx64", "C:\\new_jyplug",
        "D:\\new_jyplug", "D:\\TdxW_HuaTai", "C:\\new_hxzq_hc", "D:\\KXG",       "C:\\十档行情",
    };
    return folders;
}

std::string tdxPoolFolder(const std::vector<std::string>& installs) {
    for (const std::string& install : installs) {
        if (install.empty()) {
            continue;
        }
        std::string t0002 = join(install, "T0002");
        if (!isDirectory(t0002)) {
            continue;
        }
        if (!pathExists(join(install, "TdxW.exe")) && !isDirectory(join(install, "vipdoc"))) {
            continue;
        }
        std::string pool = join(t0002, "pool");
        // An install without a pool folder does not end the search, as a later one may have it.
        if (isDirectory(pool)) {
            return pool;
        }
    }
    return {};
}

}  // namespace tessivar::ui
