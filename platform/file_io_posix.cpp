#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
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
#include "platform/history_commit.h"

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

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }
    void adopt(int fd) {
        reset();
        fd_ = fd;
    }
    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    // The close result matters for a file just written: it may report a deferred write error.
    bool reset() {
        const bool ok = fd_ < 0 || ::close(fd_) == 0;
        fd_ = -1;
        return ok;
    }

private:
    int fd_;
};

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

// True when the rest of the file is exactly expected; read in pieces, so that a large target is not
// held twice.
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

// Opens a regular file for reading without ever blocking on a FIFO or a device, and without
// following a link at the last component when noFollow is set.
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

// Creates a new temporary file of the kind beside the target; the empty path when that fails.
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

// The target's owner and group where the process may set them, and its permission bits, never
// wider: group bits are dropped when the group could not be kept.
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

// The process may write a file by its mode bits: the owner's bits for its owner and for root, the
// group's for a member of its group, the others' otherwise.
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

// Whether the process may remove or replace the entry of st in folder: in a folder with the sticky bit
// only the entry's owner, the folder's owner and root may.
bool mayReplaceIn(const std::string& folder, const struct stat& st) {
    const uid_t uid = ::geteuid();
    if (uid == 0 || uid == st.st_uid) {
        return true;
    }
    struct stat dir {};
    return ::stat(folder.c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0 || dir.st_uid == uid;
}

// A second name of fixed form for the entry at path (a link itself, not what it points to); the empty
// path when the system refuses.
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

bool backupNeverReplaced(const std::string& target, const std::string& bak) {
    struct stat st {};
    if (::lstat(bak.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    std::string bakText;
    std::string targetText;
    return readRegularFile(bak, bakText) == ReadStatus::Ok && readRegularFile(target, targetText) == ReadStatus::Ok &&
           bakText == targetText;
}

// What a killed save left beside this target: its temporary files, and a previous .bak kept under a
// second name. That one goes back in place when its save never put the target in place (the .bak is
// missing, or holds the target's own text); otherwise it is stale like the rest.
void removeStaleTemporaries(const std::string& folder, const std::string& targetName, const std::string& target,
                            const std::string& bak) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    // Where A.xml and a.xml are two files, one's cleanup must not take the other's kept .bak.
    const std::string flipped = detail::otherCase(targetName);
    const bool blindToCase = flipped != targetName && sameFile(target, inFolder(folder, flipped));
    std::vector<std::pair<std::string, char>> stale;
    while (const dirent* entry = ::readdir(dir)) {
        char kind = 0;
        bool spelledAlike = false;
        if (detail::isTemporaryFor(entry->d_name, targetName, &kind, &spelledAlike) && kind != detail::kReplacement &&
            (spelledAlike || blindToCase)) {
            stale.emplace_back(entry->d_name, kind);
        }
    }
    ::closedir(dir);
    for (const auto& [name, kind] : stale) {
        const std::string path = inFolder(folder, name);
        if (kind == detail::kKeptBackup && backupNeverReplaced(target, bak) &&
            ::rename(path.c_str(), bak.c_str()) == 0) {
            continue;
        }
        ::unlink(path.c_str());
    }
}

// The replacement temporaries of replaceFileContent and replaceIfUnchanged for any of names, which a
// killed undo or export leaves; only a command holding the folder's lock calls this.
void removeReplacements(const std::string& folder, const std::vector<std::string>& names) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
        char kind = 0;
        for (const std::string& name : names) {
            if (detail::isTemporaryFor(entry->d_name, name, &kind) && kind == detail::kReplacement) {
                stale.emplace_back(entry->d_name);
                break;
            }
        }
    }
    ::closedir(dir);
    for (const std::string& name : stale) {
        ::unlink(inFolder(folder, name).c_str());
    }
}

ReadStatus readWhole(const std::string& path, bool noFollow, std::string& bytes, FileSnapshot* snapshot) {
    Descriptor fd;
    struct stat st {};
    const ReadStatus opened = openRegular(path, noFollow, fd, st);
    if (opened != ReadStatus::Ok) {
        return opened;
    }
    std::string data;
    if (!readToEnd(fd.get(), static_cast<std::uint64_t>(st.st_size), data)) {
        return ReadStatus::Unreadable;
    }
    if (snapshot != nullptr) {
        *snapshot = snapshotOf(st);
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

void settleLeftovers(const std::string& path) {
    const std::string target = resolvedPath(path);
    if (target.empty()) {
        return;
    }
    const std::string folder = folderOf(target);
    const std::string name = nameOf(target);
    removeStaleTemporaries(folder, name, target, target + ".bak");
    removeReplacements(folder, {name, name + ".bak", name + ".undo"});
}

bool namesDevice(const std::string&) {
    return false;
}

bool fileIdentity(const std::string& path, FileIdentity& identity) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return false;
    }
    identity = snapshotOf(st).identity;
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
    return inFolder(here, rest);
}

std::string resolvedPath(const std::string& path) {
    const std::string absolute = absolutePath(path);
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

FolderLock::Status FolderLock::acquire(const std::string& targetPath) {
    release();
    if (targetPath.empty()) {
        return Status::Failed;
    }
    const std::string lock = inFolder(folderOf(targetPath), detail::kLockName);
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
    const std::string folder = folderOf(targetPath);
    struct stat st {};
    if (::lstat(inFolder(folder, detail::kLockName).c_str(), &st) == 0 || errno != ENOENT) {
        FolderLock lock;
        return lock.acquire(targetPath);
    }
    Descriptor fd;
#ifdef O_TMPFILE
    fd.adopt(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.valid()) {
        return FolderLock::Status::Held;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return FolderLock::Status::Failed;
    }
#endif
    const std::string temp = createTemporary(folder, std::string(detail::kLockName), detail::kReplacement, fd);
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

bool replaceFileContent(const std::string& path, std::string_view bytes) {
    if (path.empty()) {
        return false;
    }
    // A link is replaced at the file it points to, so the link itself stays a link.
    const std::string target = resolvedPath(path);
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) {
        return false;
    }
    const std::string folder = folderOf(target);
    const std::string temp =
        writeTemporary(folder, nameOf(target), detail::kReplacement, bytes, existed ? &old : nullptr, true);
    if (temp.empty()) {
        return false;
    }
    if (detail::stepFails(WriteStep::Replace) || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    syncFolder(folder);
    return true;
}

CommitStatus checkCommit(const std::string& target) {
    if (!detail::nameLeavesRoomForBak(nameOf(target))) {
        return CommitStatus::NameTooLong;
    }
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return CommitStatus::Changed;
    }
    if (!mayWrite(st)) {
        return CommitStatus::ReadOnly;
    }
    const std::string bak = target + ".bak";
    struct stat bakSt {};
    if (::lstat(bak.c_str(), &bakSt) != 0) {
        return errno == ENOENT ? CommitStatus::Done : CommitStatus::Failed;
    }
    // A link is replaced as an entry, never written through; anything else that is no file stays.
    if (!S_ISREG(bakSt.st_mode) && !S_ISLNK(bakSt.st_mode)) {
        return CommitStatus::BackupNotAFile;
    }
    if (S_ISREG(bakSt.st_mode) && !mayWrite(bakSt)) {
        return CommitStatus::BackupReadOnly;
    }
    // The rename over it would fail after the kept link of it was made, and that link, being the other
    // user's too, could not be removed again.
    if (!mayReplaceIn(folderOf(target), bakSt)) {
        return CommitStatus::BackupNotOurs;
    }
    return CommitStatus::Done;
}

CommitStatus commitWithBackup(const std::string& target, std::string_view newText, std::string_view oldText,
                              const FileSnapshot& loaded, const PendingVersion* version) {
    const std::string folder = folderOf(target);
    const std::string name = nameOf(target);
    if (!detail::nameLeavesRoomForBak(name)) {
        return CommitStatus::NameTooLong;
    }
    const std::string bak = target + ".bak";
    removeStaleTemporaries(folder, name, target, bak);
    if (const CommitStatus status = checkCommit(target); status != CommitStatus::Done) {
        return status;
    }

    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return CommitStatus::Changed;
    }
    struct stat bakSt {};
    const bool hadBak = ::lstat(bak.c_str(), &bakSt) == 0;
    if (!hadBak && errno != ENOENT) {
        return CommitStatus::Failed;
    }

    const std::string fresh = writeTemporary(folder, name, detail::kNewText, newText, &st, true);
    if (fresh.empty()) {
        return CommitStatus::Failed;
    }
    std::string backup;
    std::string keptVersion;
    // Also when an allocation throws on the way: the temporary files and the version go, the exception
    // goes on.
    struct Leftovers {
        const std::string& fresh;
        const std::string& backup;
        const std::string& version;
        bool armed = true;
        ~Leftovers() {
            if (armed) {
                ::unlink(fresh.c_str());
                if (!backup.empty()) {
                    ::unlink(backup.c_str());
                }
                if (!version.empty()) {
                    ::unlink(version.c_str());
                }
            }
        }
    } leftovers{fresh, backup, keptVersion};

    // The new undo copy: the target's own file under a second name where it has no other, so that it
    // keeps the target's bits, owner and group; a copy of the loaded text otherwise.
    if (detail::stepFails(WriteStep::Backup)) {
        return CommitStatus::Failed;
    }
    if (st.st_nlink == 1) {
        backup = linkTemporary(target, folder, name, detail::kNewBackup);
    }
    if (backup.empty()) {
        backup = writeTemporary(folder, name, detail::kNewBackup, oldText, &st, false);
    }
    if (backup.empty()) {
        return CommitStatus::Failed;
    }

    // Still the file that was loaded, right before it is replaced.
    {
        Descriptor fd;
        struct stat now {};
        if (openRegular(target, true, fd, now) != ReadStatus::Ok || !sameSnapshot(snapshotOf(now), loaded) ||
            !contentIs(fd.get(), oldText)) {
            return CommitStatus::Changed;
        }
    }

    // Kept now that the old file is known to be the one loaded. A link only where the target had no name
    // but its own before the .bak's: through another name the old file could still be written later.
    if (version != nullptr && !version->versionPath.empty()) {
        if (detail::stepFails(WriteStep::Version) ||
            !detail::keepVersionInCommit(target, oldText, *version, st.st_nlink == 1)) {
            return CommitStatus::Failed;
        }
        keptVersion = version->versionPath;
    }

    // The previous .bak stays reachable under a temporary name until the target is in place: a second
    // link to it, or (where links are refused) the entry itself moved aside.
    std::string kept;
    bool keptByMove = false;
    if (hadBak) {
        kept = linkTemporary(bak, folder, name, detail::kKeptBackup);
        if (kept.empty()) {
            kept = inFolder(
                folder, detail::temporaryName(name, detail::kKeptBackup, static_cast<unsigned long>(::getpid()), 0));
            keptByMove = ::rename(bak.c_str(), kept.c_str()) == 0;
            if (!keptByMove) {
                return CommitStatus::Failed;
            }
        }
    }
    // Puts the previous .bak back as it was; false when it stays under its temporary name, where the
    // next save finds it.
    const auto restoreBackup = [&]() {
        if (!hadBak) {
            return ::unlink(bak.c_str()) == 0 || errno == ENOENT;
        }
        return ::rename(kept.c_str(), bak.c_str()) == 0;
    };

    const bool stepFailed = detail::stepFails(WriteStep::PlaceBackup);
    if (stepFailed || ::rename(backup.c_str(), bak.c_str()) != 0) {
        const bool isFolder = !stepFailed && (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST);
        if (keptByMove) {
            restoreBackup();
        } else if (hadBak) {
            ::unlink(kept.c_str());
        }
        return isFolder ? CommitStatus::BackupNotAFile : CommitStatus::Failed;
    }
    backup.clear();

    if (detail::stepFails(WriteStep::Replace) || ::rename(fresh.c_str(), target.c_str()) != 0) {
        restoreBackup();
        return CommitStatus::Failed;
    }
    leftovers.armed = false;
    if (hadBak) {
        ::unlink(kept.c_str());
    }
    syncFolder(folder);
    return CommitStatus::Done;
}

namespace {

// Whether target (links already followed) is a regular file the process may replace; st receives its
// status.
CommitStatus writableFile(const std::string& target, struct stat& st) {
    if (target.empty() || ::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return CommitStatus::Changed;
    }
    return mayWrite(st) ? CommitStatus::Done : CommitStatus::ReadOnly;
}

bool stillAsRead(const std::string& target, std::string_view oldText, const FileSnapshot& loaded) {
    Descriptor fd;
    struct stat now {};
    return openRegular(target, true, fd, now) == ReadStatus::Ok && sameSnapshot(snapshotOf(now), loaded) &&
           contentIs(fd.get(), oldText);
}

}  // namespace

CommitStatus checkReplaceable(const std::string& path, std::string_view oldText, const FileSnapshot& loaded) {
    const std::string target = resolvedPath(path);
    struct stat st {};
    const CommitStatus status = writableFile(target, st);
    if (status != CommitStatus::Done) {
        return status;
    }
    return stillAsRead(target, oldText, loaded) ? CommitStatus::Done : CommitStatus::Changed;
}

CommitStatus replaceIfUnchanged(const std::string& path, std::string_view newText, std::string_view oldText,
                                const FileSnapshot& loaded) {
    const std::string target = resolvedPath(path);
    struct stat st {};
    const CommitStatus status = writableFile(target, st);
    if (status != CommitStatus::Done) {
        return status;
    }
    const std::string folder = folderOf(target);
    const std::string temp = writeTemporary(folder, nameOf(target), detail::kReplacement, newText, &st, true);
    if (temp.empty()) {
        return CommitStatus::Failed;
    }
    // Checked after the temporary file is written, so that the moment between check and rename is short.
    if (!stillAsRead(target, oldText, loaded)) {
        ::unlink(temp.c_str());
        return CommitStatus::Changed;
    }
    if (detail::stepFails(WriteStep::Replace) || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return CommitStatus::Failed;
    }
    syncFolder(folder);
    return CommitStatus::Done;
}

EntryKind entryKind(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR || path.empty() ? EntryKind::Missing : EntryKind::Other;
    }
    if (S_ISREG(st.st_mode)) {
        return EntryKind::File;
    }
    if (S_ISDIR(st.st_mode)) {
        return EntryKind::Folder;
    }
    return S_ISLNK(st.st_mode) ? EntryKind::Link : EntryKind::Other;
}

bool listFolder(const std::string& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        return false;
    }
    DIR* dir = ::fdopendir(::dup(fd.get()));
    if (dir == nullptr) {
        return false;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        FolderEntry listed;
        listed.name = name;
        struct stat st {};
        if (::fstatat(fd.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISREG(st.st_mode)) {
                listed.kind = EntryKind::File;
                listed.size = static_cast<std::uint64_t>(st.st_size);
            } else if (S_ISDIR(st.st_mode)) {
                listed.kind = EntryKind::Folder;
            } else if (S_ISLNK(st.st_mode)) {
                listed.kind = EntryKind::Link;
            }
        }
        entries.push_back(std::move(listed));
    }
    ::closedir(dir);
    return true;
}

FolderStatus makeHiddenFolder(const std::string& path) {
    // Readable and writable by whoever may write the files beside it, as the lock file is.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
        return FolderStatus::Failed;
    }
    return detail::folderMade(path);
}

bool removeEmptyFolder(const std::string& path) {
    return entryKind(path) == EntryKind::Folder && ::rmdir(path.c_str()) == 0;
}

bool linkFile(const std::string& existing, const std::string& newPath) {
    if (entryKind(existing) != EntryKind::File) {
        return false;
    }
    // Without AT_SYMLINK_FOLLOW: a link swapped in meanwhile gets the second name, not its file.
    return ::linkat(AT_FDCWD, existing.c_str(), AT_FDCWD, newPath.c_str(), 0) == 0;
}

bool soleUnwrittenFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

bool writeNewFile(const std::string& path, std::string_view bytes, const std::string& like) {
    struct stat likeSt {};
    const bool hasLike = !like.empty() && ::stat(like.c_str(), &likeSt) == 0;
    // Private until its bits are set, so that a private file's text is never readable on the way.
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, hasLike ? 0600 : 0666));
    if (!fd.valid()) {
        return false;
    }
    const bool written =
        (!hasLike || takeOwnerAndMode(fd.get(), likeSt)) && writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    if (!fd.reset() || !written) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool appendDurably(const std::string& path, std::string_view bytes) {
    // O_NONBLOCK: a FIFO planted here fails at once instead of waiting for a reader.
    Descriptor fd(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0666));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    const bool written = writeAll(fd.get(), bytes) && ::fdatasync(fd.get()) == 0;
    return fd.reset() && written;
}

bool moveEntry(const std::string& from, const std::string& to) {
    // The caller holds the folder's lock, so nothing else makes to meanwhile.
    return entryKind(to) == EntryKind::Missing && ::rename(from.c_str(), to.c_str()) == 0;
}

bool replaceEntry(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

void syncFolderEntries(const std::string& folder) {
    syncFolder(folder);
}

bool removeFile(const std::string& path) {
    return !path.empty() && (::unlink(path.c_str()) == 0 || errno == ENOENT);
}

namespace {

// Whether the process may write the file of st at path and replace its entry: in a folder with the sticky
// bit only the entry's owner, the folder's owner and root may replace it, whatever its mode bits.
bool mayReplaceFile(const std::string& path, const struct stat& st) {
    if (!mayWrite(st)) {
        return false;
    }
    const uid_t uid = ::geteuid();
    if (uid == 0 || uid == st.st_uid) {
        return true;
    }
    struct stat dir {};
    return ::stat(folderOf(path).c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0 || dir.st_uid == uid;
}

// Done when the entry at path is still what findEntry found and may be replaced.
CommitStatus stillFound(const std::string& path, const FoundEntry& found) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT && found.kind == FoundEntry::Kind::None ? CommitStatus::Done : CommitStatus::Changed;
    }
    switch (found.kind) {
        case FoundEntry::Kind::Link:
            return S_ISLNK(st.st_mode) && sameSnapshot(snapshotOf(st), found.snapshot) ? CommitStatus::Done
                                                                                       : CommitStatus::Changed;
        case FoundEntry::Kind::File: {
            Descriptor fd;
            struct stat now {};
            if (openRegular(path, true, fd, now) != ReadStatus::Ok || !sameSnapshot(snapshotOf(now), found.snapshot)) {
                return CommitStatus::Changed;
            }
            if (!mayReplaceFile(path, now)) {
                return CommitStatus::ReadOnly;
            }
            return contentIs(fd.get(), found.text) ? CommitStatus::Done : CommitStatus::Changed;
        }
        case FoundEntry::Kind::None:
        case FoundEntry::Kind::Other:
            break;
    }
    return CommitStatus::Changed;
}

// Puts the written temporary at path where nothing stands: a second name made where the system refuses
// it if something appeared meanwhile, a rename only where the volume has no hard links.
bool placeNew(const std::string& temp, const std::string& path) {
    if (::linkat(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), 0) == 0) {
        ::unlink(temp.c_str());
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != EXDEV) {
        return false;
    }
    struct stat st {};
    return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT && ::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

ReadStatus findEntry(const std::string& path, FoundEntry& found) {
    if (path.empty()) {
        return ReadStatus::Missing;
    }
    FoundEntry entry;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            return ReadStatus::Unreadable;
        }
    } else if (S_ISLNK(st.st_mode)) {
        entry.kind = FoundEntry::Kind::Link;
        entry.snapshot = snapshotOf(st);
    } else if (!S_ISREG(st.st_mode)) {
        entry.kind = FoundEntry::Kind::Other;
    } else {
        Descriptor fd;
        struct stat now {};
        switch (openRegular(path, true, fd, now)) {
            case ReadStatus::Ok:
                break;
            case ReadStatus::NotRegular:
                entry.kind = FoundEntry::Kind::Other;  // swapped meanwhile: replaceEntry finds it changed
                found = std::move(entry);
                return ReadStatus::Ok;
            default:
                return ReadStatus::Unreadable;
        }
        if (!readToEnd(fd.get(), static_cast<std::uint64_t>(now.st_size), entry.text)) {
            return ReadStatus::Unreadable;
        }
        entry.kind = FoundEntry::Kind::File;
        entry.snapshot = snapshotOf(now);
        entry.readOnly = !mayReplaceFile(path, now);
    }
    found = std::move(entry);
    return ReadStatus::Ok;
}

CommitStatus replaceEntry(const std::string& path, std::string_view bytes, const FoundEntry& found) {
    if (path.empty() || found.kind == FoundEntry::Kind::Other) {
        return CommitStatus::Changed;
    }
    if (found.kind == FoundEntry::Kind::File && found.readOnly) {
        return CommitStatus::ReadOnly;
    }
    const std::string folder = folderOf(path);
    const std::string name = nameOf(path);
    struct stat like {};
    const bool keepsMode = found.kind == FoundEntry::Kind::File;
    if (keepsMode && (::lstat(path.c_str(), &like) != 0 || !S_ISREG(like.st_mode))) {
        return CommitStatus::Changed;
    }
    if (detail::stepFails(WriteStep::Open)) {
        return CommitStatus::Failed;
    }
    // Created 0666 so that the umask and a default ACL of the folder give a new file its usual mode.
    Descriptor fd;
    std::string temp;
    for (unsigned attempt = 0; attempt < 16 && temp.empty(); ++attempt) {
        std::string candidate = inFolder(
            folder, detail::temporaryName(name, detail::kReplacement, static_cast<unsigned long>(::getpid()), attempt));
        fd.adopt(
            ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, keepsMode ? 0600 : 0666));
        if (fd.valid()) {
            temp = std::move(candidate);
        } else if (errno != EEXIST) {
            break;
        }
    }
    if (temp.empty()) {
        return CommitStatus::Failed;
    }
    const bool written = (!keepsMode || takeOwnerAndMode(fd.get(), like)) && !detail::stepFails(WriteStep::Write) &&
                         writeAll(fd.get(), bytes) && ::fsync(fd.get()) == 0 && !detail::stepFails(WriteStep::Flush) &&
                         !detail::stepFails(WriteStep::Close);
    if (!fd.reset() || !written) {
        ::unlink(temp.c_str());
        return CommitStatus::Failed;
    }
    // Checked after the temporary file is written, so that the moment between check and rename is short.
    if (const CommitStatus status = stillFound(path, found); status != CommitStatus::Done) {
        ::unlink(temp.c_str());
        return status;
    }
    bool placed = false;
    errno = 0;
    if (!detail::stepFails(WriteStep::Replace)) {
        if (found.kind == FoundEntry::Kind::None) {
            placed = placeNew(temp, path);
        } else {
            placed = ::rename(temp.c_str(), path.c_str()) == 0;
        }
    }
    if (!placed) {
        const bool appeared = errno == EEXIST;
        ::unlink(temp.c_str());
        return appeared ? CommitStatus::Changed : CommitStatus::Failed;
    }
    syncFolder(folder);
    return CommitStatus::Done;
}

}  // namespace tessivar
