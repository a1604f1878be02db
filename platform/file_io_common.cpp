#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>

#include "platform/file_io_common.h"

namespace tessivar {

namespace {

std::atomic<WriteFaultHook> faultHook{nullptr};
std::atomic<unsigned> saveCounter{0};

}  // namespace

void setWriteFaultHook(WriteFaultHook hook) {
    faultHook.store(hook);
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    std::FILE* f = path.empty() ? nullptr : openFile(path, "rb");
    if (f == nullptr) {
        return false;
    }
    std::string data;
    char chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        data.append(chunk, got);
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        return false;
    }
    bytes = std::move(data);
    return true;
}

namespace detail {

bool stepFails(WriteStep step) {
    const WriteFaultHook hook = faultHook.load();
    return hook != nullptr && hook(step);
}

std::string temporaryName(const std::string& target, unsigned long processId, unsigned attempt) {
    const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    return target + ".tmp" + std::to_string(processId) + "-" + std::to_string(saveCounter.fetch_add(1)) + "-" +
           std::to_string((ticks ^ (attempt * 0x9E3779B97F4A7C15ULL)) % 1000000007ULL);
}

}  // namespace detail

}  // namespace tessivar
