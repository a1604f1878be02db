/*
 * Asks a process-wide hook whether a write step should fail, and builds temporary names by
 * extending the target's path.
 */
#include <atomic>
#include <chrono>
#include <string>

#include "xml/file_io_common.h"

namespace tessivar {

namespace {

std::atomic<WriteFaultHook> faultHook{nullptr};
std::atomic<unsigned> saveCounter{0};

}  // namespace

void setWriteFaultHook(WriteFaultHook hook) {
    faultHook.store(hook);
}

namespace detail {

bool stepFails(WriteStep step) {
    // Loaded once, so a concurrent reset to null cannot fall between the test and the call.
    const WriteFaultHook hook = faultHook.load();
    return hook != nullptr && hook(step);
}

std::string temporaryName(const std::string& target, unsigned long processId, unsigned attempt) {
    const auto ticks = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    // The counter keeps names apart within a process even when ticks repeat.
    return target + ".tmp" + std::to_string(processId) + "-" + std::to_string(saveCounter.fetch_add(1)) + "-" +
           std::to_string((ticks ^ (attempt * 0x9E3779B97F4A7C15ULL)) % 1000000007ULL);
}

}  // namespace detail

}  // namespace tessivar
