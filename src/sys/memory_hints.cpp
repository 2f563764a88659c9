#include "sys/memory_hints.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace nv {

void AdviseLargePages(void* p, size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + kLargePageBytes - 1) & ~(kLargePageBytes - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(kLargePageBytes - 1);
    // Only a hint: a kernel without large pages refuses it and nothing changes.
    if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)p;
    (void)n;
#endif
}

}  // namespace nv
