// The least any transfer must do, as a whole process: read both files, write a result of the given size
// (the target's size when none is given) to a new file beside the target, flush it to disk and rename it
// over the target. The goal figures compare the tool's transfer with this program.
//
//   tessivar_io_floor SOURCE TARGET [SIZE]

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The whole file into memory that is not zeroed first, as the least a reader does.
bool readAll(const char* path, std::unique_ptr<char[]>& data, std::size_t& size) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        return false;
    }
    size = static_cast<std::size_t>(st.st_size);
    data.reset(new char[size == 0 ? 1 : size]);
    std::size_t have = 0;
    while (have < size) {
        const ssize_t got = ::read(fd, data.get() + have, size - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ::close(fd);
            return false;
        }
        have += static_cast<std::size_t>(got);
    }
    return ::close(fd) == 0;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET [SIZE]\n", argv[0]);
        return 2;
    }
    std::unique_ptr<char[]> source;
    std::unique_ptr<char[]> target;
    std::size_t sourceSize = 0;
    std::size_t targetSize = 0;
    if (!readAll(argv[1], source, sourceSize) || !readAll(argv[2], target, targetSize)) {
        std::perror("read");
        return 1;
    }
    std::size_t resultSize = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : targetSize;
    const std::string temp = std::string(argv[2]) + ".floor.tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror("open");
        return 1;
    }
    // The result is made of the inputs' bytes: the target's, then as much of the source as it needs.
    bool ok = writeAll(fd, target.get(), resultSize < targetSize ? resultSize : targetSize);
    for (std::size_t left = resultSize > targetSize ? resultSize - targetSize : 0; ok && left > 0;) {
        const std::size_t n = left < sourceSize ? left : sourceSize;
        ok = n > 0 && writeAll(fd, source.get(), n);
        left -= n;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), argv[2]) != 0) {
        std::perror("write");
        ::unlink(temp.c_str());
        return 1;
    }
    return 0;
}
