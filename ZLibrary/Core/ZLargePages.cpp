#include "ZLibrary/Core/ZLargePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace ZLargePages {

void advise(void* buffer, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const std::uintptr_t large = std::uintptr_t(1) << 21;
    if (buffer == nullptr || bytes < 2 * large)
        return;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(buffer), end = begin + bytes;
    const std::uintptr_t first = (begin + large - 1) & ~(large - 1), last = end & ~(large - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)bytes;
#endif
}

}  // namespace ZLargePages
