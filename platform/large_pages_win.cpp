#include <cstddef>

#include "platform/large_pages.h"

namespace tessivar {

// The heap's own blocks: large pages need SeLockMemoryPrivilege, which an ordinary user does not hold.
void adviseLargeBlock(void*, std::size_t) noexcept {}

}  // namespace tessivar
