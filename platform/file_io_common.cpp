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
// After the kind: the name blind to case, the name as spelled, and what makes two saves differ.
constexpr std::size_t kExactDigits = 4;
constexpr std::size_t kUniqueDigits = 6;
constexpr std::size_t kTempLength =
    kTempPrefix.size() + 1 + kHexDigits + kExactDigits + kUniqueDigits + kTempSuffix.size();
// The form of older builds, which had only the name blind to case.
constexpr std::size_t kOlderTempLength = kTempPrefix.size() + 1 + 2 * kHexDigits + kTempSuffix.size();

// The first part of the name is blind to ASCII case, as Windows finds names, so that a file spelled
// another way finds its temporaries; the second tells A.xml and a.xml apart where they are two files.
std::uint32_t nameHash(std::string_view name, bool blindToCase) {
    std::uint32_t h = 2166136261U;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        h ^= (blindToCase && b >= 'A' && b <= 'Z') ? b + ('a' - 'A') : b;
        h *= 16777619U;
    }
    return h;
}

void appendHex(std::string& out, std::uint32_t value, std::size_t digits = kHexDigits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int shift = static_cast<int>(4 * digits) - 4; shift >= 0; shift -= 4) {
        out += kDigits[(value >> shift) & 0xF];
    }
}

bool isHex(std::string_view text) {
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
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
    appendHex(name, nameHash(targetName, true));
    appendHex(name, nameHash(targetName, false), kExactDigits);
    appendHex(name, static_cast<std::uint32_t>(mix), kUniqueDigits);
    name += kTempSuffix;
    return name;
}

}  // namespace detail

bool isSaveTemporary(std::string_view fileName) {
    return (fileName.size() == kTempLength || fileName.size() == kOlderTempLength) &&
           fileName.starts_with(kTempPrefix) && fileName.ends_with(kTempSuffix);
}

namespace detail {

bool isTemporaryFor(std::string_view fileName, std::string_view targetName, char* kind, bool* spelledAlike) {
    const bool older = fileName.size() == kOlderTempLength;
    if ((fileName.size() != kTempLength && !older) || !fileName.starts_with(kTempPrefix) ||
        !fileName.ends_with(kTempSuffix)) {
        return false;
    }
    const std::string_view digits =
        fileName.substr(kTempPrefix.size() + 1, fileName.size() - kTempPrefix.size() - 1 - kTempSuffix.size());
    std::string hash;
    appendHex(hash, nameHash(targetName, true));
    if (!isHex(digits) || digits.substr(0, kHexDigits) != hash) {
        return false;
    }
    if (kind != nullptr) {
        *kind = fileName[kTempPrefix.size()];
    }
    if (spelledAlike != nullptr) {
        std::string exact;
        appendHex(exact, nameHash(targetName, false), kExactDigits);
        // An older build's name tells no spelling: taken as the target's own, as that build took it.
        *spelledAlike = older || digits.substr(kHexDigits, kExactDigits) == exact;
    }
    return true;
}

std::string otherCase(std::string_view name) {
    std::string flipped(name);
    for (char& c : flipped) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return flipped;
}

FolderStatus folderMade(const std::string& path) {
    switch (entryKind(path)) {
        case EntryKind::Folder:
            return FolderStatus::Ready;
        case EntryKind::Missing:
            return FolderStatus::Failed;
        default:
            return FolderStatus::NotAFolder;
    }
}

bool nameLeavesRoomForBak(std::string_view targetName) {
    return targetName.size() + 4 <= 255;
}

}  // namespace detail

std::string newTemporaryBeside(const std::string& path) {
#ifdef _WIN32
    const std::size_t slash = path.find_last_of("\\/");
#else
    const std::size_t slash = path.find_last_of('/');
#endif
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    if (name.empty()) {
        return {};
    }
    // The name's own mix of time and count tells saves apart; a name another process took is tried again.
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        std::string temp = folder + detail::temporaryName(name, detail::kReplacement, 0, attempt);
        if (writeNewFile(temp, {})) {
            return temp;
        }
        if (entryKind(temp) == EntryKind::Missing) {
            break;
        }
    }
    return {};
}

}  // namespace tessivar
