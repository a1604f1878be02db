// Reading files whole, and what a path names: the POSIX side of platform/file_io.h; committing, the
// folder lock and the entries live beside it (file_commit_posix.cpp, file_lock_posix.cpp,
// file_entries_posix.cpp).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "platform/file_io_posix.h"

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

namespace posix {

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

FileSnapshot snapshotOf(const struct stat& st) {
    FileSnapshot s;
    s.identity.volume = static_cast<std::uint64_t>(st.st_dev);
    s.identity.file = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::uint64_t>(st.st_size);
    s.modified = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

bool sameSnapshot(const FileSnapshot& a, const FileSnapshot& b) {
    return a.identity == b.identity && a.size == b.size && a.modified == b.modified;
}

bool readToEnd(int fd, std::uint64_t sizeHint, std::string& data) {
    return detail::readGrowing(sizeHint, data, [fd](char* into, std::size_t room) -> std::int64_t {
        for (;;) {
            const ssize_t got = ::read(fd, into, room);
            if (got >= 0 || errno != EINTR) {
                return got;
            }
        }
    });
}

bool contentIs(int fd, std::string_view expected) {
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return expected.empty();
        }
        const auto n = static_cast<std::size_t>(got);
        if (n > expected.size() || expected.compare(0, n, std::string_view(chunk, n)) != 0) {
            return false;
        }
        expected.remove_prefix(n);
    }
}

ReadStatus openRegular(const std::string& path, bool noFollow, Descriptor& fd, struct stat& st) {
    if (path.empty()) {
        return ReadStatus::Missing;
    }
    const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    struct stat before {};
    if ((noFollow ? ::lstat(path.c_str(), &before) : ::stat(path.c_str(), &before)) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Unreadable;
    }
    if (!S_ISREG(before.st_mode)) {
        return ReadStatus::NotRegular;
    }
    fd.adopt(::open(path.c_str(), flags));
    if (!fd.valid()) {
        if (errno == ENOENT) {
            return ReadStatus::Missing;
        }
        return errno == ELOOP ? ReadStatus::NotRegular : ReadStatus::Unreadable;
    }
    // The entry may have been swapped between the stat and the open.
    if (::fstat(fd.get(), &st) != 0) {
        return ReadStatus::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        return ReadStatus::NotRegular;
    }
    const int fl = ::fcntl(fd.get(), F_GETFL);
    if (fl >= 0) {
        ::fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    }
    return ReadStatus::Ok;
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string inFolder(const std::string& folder, std::string_view name) {
    std::string joined = folder;
    if (joined.empty() || joined.back() != '/') {
        joined += '/';
    }
    joined += name;
    return joined;
}

void syncFolder(const std::string& folder) {
    const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid()) {
        ::fsync(dir.get());
    }
}

std::string createTemporary(const std::string& folder, const std::string& targetName, char kind, Descriptor& fd) {
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        std::string temp =
            inFolder(folder, detail::temporaryName(targetName, kind, static_cast<unsigned long>(::getpid()), attempt));
        fd.adopt(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.valid()) {
            return temp;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

bool takeOwnerAndMode(int fd, const struct stat& like) {
    mode_t mode = like.st_mode & 0777;
    if (::fchown(fd, like.st_uid, like.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), like.st_gid) != 0) {
        mode &= ~static_cast<mode_t>(070);
    }
    return ::fchmod(fd, mode) == 0;
}

// The hook is asked after the flush, so that it can only add a fault to the flush's own result.
bool flushed(int fd, bool hooked) {
    const bool synced = ::fsync(fd) == 0;
    return hooked ? detail::stepHolds(WriteStep::Flush, synced) : synced;
}

// Writes bytes to a new temporary file with the steps the test hook may fail; the empty path on failure,
// with nothing left behind.
std::string writeTemporary(const std::string& folder, const std::string& targetName, char kind, std::string_view bytes,
                           const struct stat* like, bool hooked) {
    if (hooked && detail::stepFails(WriteStep::Open)) {
        return {};
    }
    Descriptor fd;
    std::string temp = createTemporary(folder, targetName, kind, fd);
    if (temp.empty()) {
        return {};
    }
    const bool written = (like == nullptr || takeOwnerAndMode(fd.get(), *like)) &&
                         !(hooked && detail::stepFails(WriteStep::Write)) && writeAll(fd.get(), bytes) &&
                         flushed(fd.get(), hooked) && !(hooked && detail::stepFails(WriteStep::Close));
    if (!fd.reset() || !written) {
        ::unlink(temp.c_str());
        return {};
    }
    return temp;
}

bool mayWrite(const struct stat& st) {
    const uid_t uid = ::geteuid();
    if (uid == 0 || uid == st.st_uid) {
        return (st.st_mode & S_IWUSR) != 0;
    }
    bool member = ::getegid() == st.st_gid;
    if (!member) {
        const int n = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(n > 0 ? static_cast<std::size_t>(n) : 0);
        const int got = n > 0 ? ::getgroups(n, groups.data()) : 0;
        for (int i = 0; i < got && !member; ++i) {
            member = groups[static_cast<std::size_t>(i)] == st.st_gid;
        }
    }
    return (st.st_mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

bool mayReplaceIn(const std::string& folder, const struct stat& st) {
    const uid_t uid = ::geteuid();
    if (uid == 0 || uid == st.st_uid) {
        return true;
    }
    struct stat dir {};
    return ::stat(folder.c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0 || dir.st_uid == uid;
}

std::string linkTemporary(const std::string& path, const std::string& folder, const std::string& targetName,
                          char kind) {
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        std::string candidate =
            inFolder(folder, detail::temporaryName(targetName, kind, static_cast<unsigned long>(::getpid()), attempt));
        if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, candidate.c_str(), 0) == 0) {
            return candidate;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

}  // namespace posix

namespace {

ReadStatus readWhole(const std::string& path, bool noFollow, std::string& bytes, FileSnapshot* snapshot) {
    posix::Descriptor fd;
    struct stat st {};
    const ReadStatus opened = posix::openRegular(path, noFollow, fd, st);
    if (opened != ReadStatus::Ok) {
        return opened;
    }
    std::string data;
    if (!posix::readToEnd(fd.get(), static_cast<std::uint64_t>(st.st_size), data)) {
        return ReadStatus::Unreadable;
    }
    if (snapshot != nullptr) {
        *snapshot = posix::snapshotOf(st);
    }
    bytes = std::move(data);
    return ReadStatus::Ok;
}
}  // namespace

ReadStatus readRegularFile(const std::string& path, std::string& bytes, FileSnapshot* snapshot) {
    return readWhole(path, false, bytes, snapshot);
}

ReadStatus readRegularEntry(const std::string& path, std::string& bytes, FileSnapshot* snapshot) {
    return readWhole(path, true, bytes, snapshot);
}

bool namesDevice(const std::string&) {
    return false;
}

bool fileIdentity(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return false;
    }
    identity = posix::snapshotOf(st).identity;
    return true;
}

bool modifiedSeconds(const std::string& path, std::int64_t& seconds) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return false;
    }
    seconds = static_cast<std::int64_t>(st.st_mtime);
    return true;
}

std::string absolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/') {
        return path;
    }
    std::string here;
    if (char* cwd = ::getcwd(nullptr, 0)) {
        here = cwd;
        std::free(cwd);
    } else {
        return path;
    }
    std::string_view rest = path;
    while (rest.starts_with("./")) {
        rest.remove_prefix(2);
    }
    return posix::inFolder(here, rest);
}

std::string resolvedPath(const std::string& path) {
    std::string absolute = absolutePath(path);
    if (absolute.empty()) {
        return absolute;
    }
    char* real = ::realpath(absolute.c_str(), nullptr);
    if (real == nullptr) {
        return absolute;
    }
    std::string resolved(real);
    std::free(real);
    return resolved;
}

}  // namespace tessivar
