// Putting a new text in place of a file: the one-step replace, the commit with its undo copy, and the
// settling of what killed commits left (POSIX).

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_io_common.h"
#include "platform/file_io_posix.h"
#include "platform/history_commit.h"

namespace tessivar {

namespace {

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
    const bool blindToCase = flipped != targetName && sameFile(target, posix::inFolder(folder, flipped));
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
        const std::string path = posix::inFolder(folder, name);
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
        ::unlink(posix::inFolder(folder, name).c_str());
    }
}
}  // namespace

void settleLeftovers(const std::string& path) {
    const std::string target = resolvedPath(path);
    if (target.empty()) {
        return;
    }
    const std::string folder = posix::folderOf(target);
    const std::string name = posix::nameOf(target);
    removeStaleTemporaries(folder, name, target, target + ".bak");
    removeReplacements(folder, {name, name + ".bak", name + ".undo"});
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
    const std::string folder = posix::folderOf(target);
    const std::string temp = posix::writeTemporary(folder, posix::nameOf(target), detail::kReplacement, bytes,
                                                   existed ? &old : nullptr, true);
    if (temp.empty()) {
        return false;
    }
    if (detail::stepFails(WriteStep::Replace) || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    posix::syncFolder(folder);
    return true;
}

CommitStatus checkCommit(const std::string& target) {
    if (!detail::nameLeavesRoomForBak(posix::nameOf(target))) {
        return CommitStatus::NameTooLong;
    }
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return CommitStatus::Changed;
    }
    if (!posix::mayWrite(st)) {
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
    if (S_ISREG(bakSt.st_mode) && !posix::mayWrite(bakSt)) {
        return CommitStatus::BackupReadOnly;
    }
    // The rename over it would fail after the kept link of it was made, and that link, being the other
    // user's too, could not be removed again.
    if (!posix::mayReplaceIn(posix::folderOf(target), bakSt)) {
        return CommitStatus::BackupNotOurs;
    }
    return CommitStatus::Done;
}

CommitStatus commitWithBackup(const std::string& target, std::string_view newText, std::string_view oldText,
                              const FileSnapshot& loaded, const PendingVersion* version) {
    const std::string folder = posix::folderOf(target);
    const std::string name = posix::nameOf(target);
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

    const std::string fresh = posix::writeTemporary(folder, name, detail::kNewText, newText, &st, true);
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
        backup = posix::linkTemporary(target, folder, name, detail::kNewBackup);
    }
    if (backup.empty()) {
        backup = posix::writeTemporary(folder, name, detail::kNewBackup, oldText, &st, false);
    }
    if (backup.empty()) {
        return CommitStatus::Failed;
    }

    // Still the file that was loaded, right before it is replaced.
    {
        posix::Descriptor fd;
        struct stat now {};
        if (posix::openRegular(target, true, fd, now) != ReadStatus::Ok ||
            !posix::sameSnapshot(posix::snapshotOf(now), loaded) || !posix::contentIs(fd.get(), oldText)) {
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
        kept = posix::linkTemporary(bak, folder, name, detail::kKeptBackup);
        if (kept.empty()) {
            kept = posix::inFolder(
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
    posix::syncFolder(folder);
    return CommitStatus::Done;
}

namespace {

// Whether target (links already followed) is a regular file the process may replace; st receives its
// status.
CommitStatus writableFile(const std::string& target, struct stat& st) {
    if (target.empty() || ::lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return CommitStatus::Changed;
    }
    return posix::mayWrite(st) ? CommitStatus::Done : CommitStatus::ReadOnly;
}

bool stillAsRead(const std::string& target, std::string_view oldText, const FileSnapshot& loaded) {
    posix::Descriptor fd;
    struct stat now {};
    return posix::openRegular(target, true, fd, now) == ReadStatus::Ok &&
           posix::sameSnapshot(posix::snapshotOf(now), loaded) && posix::contentIs(fd.get(), oldText);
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
    const std::string folder = posix::folderOf(target);
    const std::string temp =
        posix::writeTemporary(folder, posix::nameOf(target), detail::kReplacement, newText, &st, true);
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
    posix::syncFolder(folder);
    return CommitStatus::Done;
}
}  // namespace tessivar
