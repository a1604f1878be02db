// The lock of a folder's transfers (POSIX): flock on a lock file that stays.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "platform/file_io_posix.h"

namespace tessivar {

FolderLock::Status FolderLock::acquire(const std::string& targetPath) {
    release();
    if (targetPath.empty()) {
        return Status::Failed;
    }
    const std::string lock = posix::inFolder(posix::folderOf(targetPath), detail::kLockName);
    // The file stays: removing it would let a third transfer lock a new file while a second still
    // holds the old one. Readable by all, so that another user's transfer can lock it too.
    // Never blocking: a FIFO planted at the name would otherwise hold every later command forever.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
        fd = ::open(lock.c_str(), O_RDONLY | kFlags);
    }
    if (fd < 0) {
        return errno == ELOOP || errno == EISDIR || errno == ENXIO ? Status::NotAFile : Status::Failed;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return statted ? Status::NotAFile : Status::Failed;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Status::Busy : Status::Failed;
    }
    handle_ = fd;
    return Status::Held;
}

FolderLock::Status probeFolderLock(const std::string& targetPath) {
    if (targetPath.empty()) {
        return FolderLock::Status::Failed;
    }
    const std::string folder = posix::folderOf(targetPath);
    struct stat st {};
    if (::lstat(posix::inFolder(folder, detail::kLockName).c_str(), &st) == 0 || errno != ENOENT) {
        FolderLock lock;
        return lock.acquire(targetPath);
    }
    posix::Descriptor fd;
#ifdef O_TMPFILE
    fd.adopt(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.valid()) {
        return FolderLock::Status::Held;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return FolderLock::Status::Failed;
    }
#endif
    const std::string temp = posix::createTemporary(folder, std::string(detail::kLockName), detail::kReplacement, fd);
    if (temp.empty()) {
        return FolderLock::Status::Failed;
    }
    ::unlink(temp.c_str());
    return FolderLock::Status::Held;
}

void FolderLock::release() {
    if (handle_ != kNone) {
        ::close(static_cast<int>(handle_));  // the lock goes with the descriptor
        handle_ = kNone;
    }
}
}  // namespace tessivar
