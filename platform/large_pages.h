#pragma once
// Blocks of several MiB (a pool file's text, the arrays read from it) that the system may back with
// huge pages where it offers them: a few faults of 2 MiB instead of thousands of 4 KiB ones, and fewer
// TLB misses while the block is walked. Only advice, and only for memory not yet touched: the pages
// already faulted in stay as they are.

#include <cstddef>
#include <string>

namespace tessivar {

// Below this a block gains too little, and its huge pages would be mostly the block's neighbours'.
inline constexpr std::size_t kLargeBlock = std::size_t{4} << 20;

// Advises the system to back the whole huge pages within the block with huge pages when they are first
// touched. Nothing for a block under kLargeBlock, nor where the system has no such advice: Windows gives
// large pages only to a user holding a privilege users lack.
void adviseLargeBlock(void* block, std::size_t size) noexcept;

// s.reserve(n), the new room advised as a large block before anything is written to it.
inline void reserveLarge(std::string& s, std::size_t n) {
    if (n > s.capacity()) {
        s.reserve(n);
        adviseLargeBlock(s.data() + s.size(), s.capacity() - s.size());
    }
}

}  // namespace tessivar
