// Entries as they stand, links never followed: what the history folder and the replace of an entry
// need (POSIX).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "platform/file_io_posix.h"

namespace tessivar {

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
    const posix::Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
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
    posix::Descriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, hasLike ? 0600 : 0666));
    if (!fd.valid()) {
        return false;
    }
    const bool written = (!hasLike || posix::takeOwnerAndMode(fd.get(), likeSt)) && posix::writeAll(fd.get(), bytes) &&
                         ::fsync(fd.get()) == 0;
    if (!fd.reset() || !written) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool appendDurably(const std::string& path, std::string_view bytes) {
    // O_NONBLOCK: a FIFO planted here fails at once instead of waiting for a reader.
    posix::Descriptor fd(
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0666));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    const bool written = posix::writeAll(fd.get(), bytes) && ::fdatasync(fd.get()) == 0;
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
    posix::syncFolder(folder);
}

bool removeFile(const std::string& path) {
    return !path.empty() && (::unlink(path.c_str()) == 0 || errno == ENOENT);
}

namespace {

// Whether the process may write the file of st at path and replace its entry: in a folder with the sticky
// bit only the entry's owner, the folder's owner and root may replace it, whatever its mode bits.
bool mayReplaceFile(const std::string& path, const struct stat& st) {
    if (!posix::mayWrite(st)) {
        return false;
    }
    const uid_t uid = ::geteuid();
    if (uid == 0 || uid == st.st_uid) {
        return true;
    }
    struct stat dir {};
    return ::stat(posix::folderOf(path).c_str(), &dir) != 0 || (dir.st_mode & S_ISVTX) == 0 || dir.st_uid == uid;
}

// Done when the entry at path is still what findEntry found and may be replaced.
CommitStatus stillFound(const std::string& path, const FoundEntry& found) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT && found.kind == FoundEntry::Kind::None ? CommitStatus::Done : CommitStatus::Changed;
    }
    switch (found.kind) {
        case FoundEntry::Kind::Link:
            return S_ISLNK(st.st_mode) && posix::sameSnapshot(posix::snapshotOf(st), found.snapshot)
                       ? CommitStatus::Done
                       : CommitStatus::Changed;
        case FoundEntry::Kind::File: {
            posix::Descriptor fd;
            struct stat now {};
            if (posix::openRegular(path, true, fd, now) != ReadStatus::Ok ||
                !posix::sameSnapshot(posix::snapshotOf(now), found.snapshot)) {
                return CommitStatus::Changed;
            }
            if (!mayReplaceFile(path, now)) {
                return CommitStatus::ReadOnly;
            }
            return posix::contentIs(fd.get(), found.text) ? CommitStatus::Done : CommitStatus::Changed;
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
        entry.snapshot = posix::snapshotOf(st);
    } else if (!S_ISREG(st.st_mode)) {
        entry.kind = FoundEntry::Kind::Other;
    } else {
        posix::Descriptor fd;
        struct stat now {};
        switch (posix::openRegular(path, true, fd, now)) {
            case ReadStatus::Ok:
                break;
            case ReadStatus::NotRegular:
                entry.kind = FoundEntry::Kind::Other;  // swapped meanwhile: replaceEntry finds it changed
                found = std::move(entry);
                return ReadStatus::Ok;
            default:
                return ReadStatus::Unreadable;
        }
        if (!posix::readToEnd(fd.get(), static_cast<std::uint64_t>(now.st_size), entry.text)) {
            return ReadStatus::Unreadable;
        }
        entry.kind = FoundEntry::Kind::File;
        entry.snapshot = posix::snapshotOf(now);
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
    const std::string folder = posix::folderOf(path);
    const std::string name = posix::nameOf(path);
    struct stat like {};
    const bool keepsMode = found.kind == FoundEntry::Kind::File;
    if (keepsMode && (::lstat(path.c_str(), &like) != 0 || !S_ISREG(like.st_mode))) {
        return CommitStatus::Changed;
    }
    if (detail::stepFails(WriteStep::Open)) {
        return CommitStatus::Failed;
    }
    // Created 0666 so that the umask and a default ACL of the folder give a new file its usual mode.
    posix::Descriptor fd;
    std::string temp;
    for (unsigned attempt = 0; attempt < 16 && temp.empty(); ++attempt) {
        std::string candidate = posix::inFolder(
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
    const bool written = (!keepsMode || posix::takeOwnerAndMode(fd.get(), like)) &&
                         !detail::stepFails(WriteStep::Write) && posix::writeAll(fd.get(), bytes) &&
                         ::fsync(fd.get()) == 0 && !detail::stepFails(WriteStep::Flush) &&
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
    posix::syncFolder(folder);
    return CommitStatus::Done;
}

}  // namespace tessivar
