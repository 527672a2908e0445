// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/HugePages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace vl {

// Hints to the kernel to use huge pages for large buffers, and allocates buffers aligned so that
// the hint covers them whole.
void AdviseHugePages(void* block, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  // The start is rounded up and the end down: 4 MB beginning at 3 MB advises only 4 to 6 MB.
  const std::uintptr_t first = (begin + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePageBytes - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

void* AllocateHugePageBytes(std::size_t bytes) {
  if (bytes < 2 * kHugePageBytes) return std::malloc(bytes == 0 ? 1 : bytes);
  // aligned_alloc wants a multiple of the alignment, so 5 MB becomes 6 MB.
  const std::size_t rounded = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  void* block = std::aligned_alloc(kHugePageBytes, rounded);
  if (block) AdviseHugePages(block, rounded);
  return block;
}

}  // namespace vl
