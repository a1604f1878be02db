#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

#include "platform/large_pages.h"

namespace tessivar {

void adviseLargeBlock([[maybe_unused]] void* block, [[maybe_unused]] std::size_t size) noexcept {
#ifdef MADV_HUGEPAGE
    // The size of a transparent huge page on x86-64 and on arm64 with 4 KiB pages; where it is larger,
    // the kernel simply finds fewer whole ones in the range.
    constexpr std::size_t kHuge = std::size_t{2} << 20;
    if (block == nullptr || size < kLargeBlock) {
        return;
    }
    // The advice is for whole huge pages: from the first boundary in the block to the last.
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::size_t head = (kHuge - at % kHuge) % kHuge;
    const std::size_t tail = (at + size) % kHuge;
    if (head + tail < size) {
        // Refused (an old kernel, huge pages switched off) it changes nothing, which is all advice can do.
        (void)::madvise(static_cast<char*>(block) + head, size - head - tail, MADV_HUGEPAGE);
    }
#endif
}

}  // namespace tessivar
