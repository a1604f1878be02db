#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_io_common.h"

namespace tessivar {

namespace {

std::atomic<WriteFaultHook> faultHook{nullptr};
std::atomic<unsigned> saveCounter{0};

constexpr std::string_view kTempPrefix = ".tsv-";
constexpr std::string_view kTempSuffix = ".tmp";
constexpr std::size_t kHexDigits = 8;
constexpr std::size_t kTempLength = kTempPrefix.size() + 1 + 2 * kHexDigits + kTempSuffix.size();

// Names are compared blind to ASCII case, as Windows finds them; on POSIX a clash of two names that
// differ in case only costs nothing but a shared prefix.
std::uint32_t nameHash(std::string_view name) {
    std::uint32_t h = 2166136261U;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        h ^= (b >= 'A' && b <= 'Z') ? b + ('a' - 'A') : b;
        h *= 16777619U;
    }
    return h;
}

void appendHex(std::string& out, std::uint32_t value) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = 28; shift >= 0; shift -= 4)
        out += kDigits[(value >> shift) & 0xF];
}

bool isHex(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

}  // namespace

void setWriteFaultHook(WriteFaultHook hook) {
    faultHook.store(hook);
}

bool sameFile(const std::string& a, const std::string& b) {
    FileIdentity first;
    FileIdentity second;
    return fileIdentity(a, first) && fileIdentity(b, second) && first == second;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    return readRegularFile(path, bytes) == ReadStatus::Ok;
}

// The platform's own acquire and release hold and let go of the descriptor or handle.
FolderLock::FolderLock(FolderLock&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = std::exchange(other.handle_, kNone);
    }
    return *this;
}

FolderLock::~FolderLock() {
    release();
}

namespace detail {

bool stepFails(WriteStep step) {
    const WriteFaultHook hook = faultHook.load();
    return hook != nullptr && hook(step);
}

bool stepHolds(WriteStep step, bool succeeded) {
    const bool failed = stepFails(step);
    return succeeded && !failed;
}

std::string temporaryName(std::string_view targetName, char kind, unsigned long processId, unsigned attempt) {
    const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::uint64_t mix = (static_cast<std::uint64_t>(processId) << 32) ^ saveCounter.fetch_add(1) ^
                        (static_cast<std::uint64_t>(attempt) * 0x9E3779B97F4A7C15ULL) ^ ticks;
    mix ^= mix >> 29;
    mix *= 0xBF58476D1CE4E5B9ULL;
    mix ^= mix >> 32;
    std::string name(kTempPrefix);
    name += kind;
    appendHex(name, nameHash(targetName));
    appendHex(name, static_cast<std::uint32_t>(mix));
    name += kTempSuffix;
    return name;
}

bool isTemporaryFor(std::string_view fileName, std::string_view targetName, char* kind) {
    if (fileName.size() != kTempLength || !fileName.starts_with(kTempPrefix) || !fileName.ends_with(kTempSuffix))
        return false;
    const std::string_view digits = fileName.substr(kTempPrefix.size() + 1, 2 * kHexDigits);
    std::string hash;
    appendHex(hash, nameHash(targetName));
    if (!isHex(digits) || digits.substr(0, kHexDigits) != hash)
        return false;
    if (kind != nullptr)
        *kind = fileName[kTempPrefix.size()];
    return true;
}

bool nameLeavesRoomForBak(std::string_view targetName) {
    return targetName.size() + 4 <= 255;
}

}  // namespace detail

}  // namespace tessivar
