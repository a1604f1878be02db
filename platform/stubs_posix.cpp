// Placeholders until this platform's side of the file seam is written; delete this file then.
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_io.h"

namespace tessivar {

// The checks go from missing to directory to reading, so that Unreadable is left for a path that
// exists and is no directory.
ReadStatus readRegularFile(const std::string& path, std::string& bytes, FileSnapshot* snapshot) {
    (void)snapshot;
    if (!pathExists(path))
        return ReadStatus::Missing;
    if (isDirectory(path))
        return ReadStatus::NotRegular;
    return readWholeFile(path, bytes) ? ReadStatus::Ok : ReadStatus::Unreadable;
}

bool fileIdentity(const std::string& path, FileIdentity& identity) {
    (void)path;
    (void)identity;
    return false;
}

bool sameFile(const std::string& a, const std::string& b) {
    // Compares spellings only: "a" and "./a" count as different files.
    return !a.empty() && a == b && pathExists(a);
}

std::string absolutePath(const std::string& path) {
    return path;
}

// The source is left with kNone, so that its destructor does not give up what has moved here.
FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    // Without this check, assigning a lock to itself would release it and then take back kNone.
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

FolderLock::~FolderLock() {
    release();
}

FolderLock::Status FolderLock::acquire(const std::string& targetPath) {
    (void)targetPath;
    handle_ = 0;
    return Status::Held;
}

void FolderLock::release() {
    handle_ = kNone;
}

CommitStatus commitWithBackup(const std::string& target, std::string_view newText, std::string_view oldText,
                              const FileSnapshot& loaded) {
    (void)loaded;
    // The backup comes first: when it fails, the target has not been touched.
    if (!replaceFileContent(target + ".bak", oldText))
        return CommitStatus::Failed;
    return replaceFileContent(target, newText) ? CommitStatus::Done : CommitStatus::Failed;
}

}  // namespace tessivar
