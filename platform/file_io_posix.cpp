#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/file_io_common.h"

namespace tessivar {

std::FILE* openFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool pathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A link is replaced at the file it points to, so the link itself stays a link.
std::string replacementTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char* real = ::realpath(path.c_str(), nullptr);
        if (real != nullptr) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

}  // namespace

bool replaceFileContent(const std::string& path, std::string_view bytes) {
    if (path.empty()) {
        return false;
    }
    const std::string target = replacementTarget(path);
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        return false;
    }
    // A user's file keeps its mode; a new one gets the usual mode under the umask.
    const mode_t mode = existed ? (old.st_mode & 07777) : 0666;

    if (detail::stepFails(WriteStep::Open)) {
        return false;
    }
    std::string temp;
    int fd = -1;
    for (unsigned attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temp = detail::temporaryName(target, static_cast<unsigned long>(::getpid()), attempt);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, existed ? 0600 : mode);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    const auto fail = [&](bool closeFirst) {
        if (closeFirst) {
            ::close(fd);
        }
        ::unlink(temp.c_str());
        return false;
    };
    if (existed && ::fchmod(fd, mode) != 0) {
        return fail(true);
    }
    if (detail::stepFails(WriteStep::Write) || !writeAll(fd, bytes)) {
        return fail(true);
    }
    if (detail::stepFails(WriteStep::Flush) || ::fsync(fd) != 0) {
        return fail(true);
    }
    if (detail::stepFails(WriteStep::Close)) {
        return fail(true);
    }
    if (::close(fd) != 0) {
        return fail(false);
    }
    if (detail::stepFails(WriteStep::Replace) || ::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(false);
    }
    // Make the new name durable too; the data is already safe, so a failure here changes nothing.
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace tessivar
