#pragma once
// The steps the POSIX file seam's parts share: reading, committing, the folder lock and the entries of
// the history folder all open, write, name and judge files the same way.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace tessivar::posix {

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

bool writeAll(int fd, std::string_view bytes);
FileSnapshot snapshotOf(const struct stat& st);
bool sameSnapshot(const FileSnapshot& a, const FileSnapshot& b);
bool readToEnd(int fd, std::uint64_t sizeHint, std::string& data);
// True when the rest of the file is exactly expected; read in pieces, so that a large target is not
// held twice.
bool contentIs(int fd, std::string_view expected);
// Opens a regular file for reading without ever blocking on a FIFO or a device, and without
// following a link at the last component when noFollow is set.
ReadStatus openRegular(const std::string& path, bool noFollow, Descriptor& fd, struct stat& st);

std::string folderOf(const std::string& path);
std::string nameOf(const std::string& path);
std::string inFolder(const std::string& folder, std::string_view name);
void syncFolder(const std::string& folder);

// Creates a new temporary file of the kind beside the target; the empty path when that fails.
std::string createTemporary(const std::string& folder, const std::string& targetName, char kind, Descriptor& fd);
// The target's owner and group where the process may set them, and its permission bits, never
// wider: group bits are dropped when the group could not be kept.
bool takeOwnerAndMode(int fd, const struct stat& like);
// Writes bytes to a new temporary file with the steps the test hook may fail (when hooked); the empty
// path on failure, with nothing left behind.
std::string writeTemporary(const std::string& folder, const std::string& targetName, char kind, std::string_view bytes,
                           const struct stat* like, bool hooked);
// A second name of fixed form for the entry at path (a link itself, not what it points to); the empty
// path when the system refuses.
std::string linkTemporary(const std::string& path, const std::string& folder, const std::string& targetName, char kind);

// The process may write a file by its mode bits: the owner's bits for its owner and for root, the
// group's for a member of its group, the others' otherwise.
bool mayWrite(const struct stat& st);
// Whether the process may remove or replace the entry of st in folder: in a folder with the sticky bit
// only the entry's owner, the folder's owner and root may.
bool mayReplaceIn(const std::string& folder, const struct stat& st);

}  // namespace tessivar::posix
