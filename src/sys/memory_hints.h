// Hints to the operating system about how large blocks of memory are used.
#pragma once

#include <cstddef>

namespace nv {

// Alignment that lets a block be backed by large pages (2 MiB on x86-64 Linux).
inline constexpr size_t kLargePageBytes = size_t{2} << 20;

// Asks for large pages behind the whole large pages of [p, p + n); the tail
// keeps small pages, so no more memory is touched than the block uses. Large
// pages make a full-screen picture a handful of address translations instead
// of two thousand, which matters when a frame reads a dozen of them. A no-op
// where the system has no such hint.
void AdviseLargePages(void* p, size_t n);

}  // namespace nv
