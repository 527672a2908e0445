// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Memory for picture-sized buffers in transparent huge pages: faulting in a fresh buffer of
/// tens of megabytes costs several times more in 4 KB pages than in 2 MB ones, and the
/// buffers are often faulted in from all threads at once.

#include <cstddef>

namespace vl {

constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

/// Asks the kernel to back the whole huge pages inside the block with huge pages. Only a
/// hint: the kernel may ignore it, and nothing depends on it.
void AdviseHugePages(void* block, std::size_t bytes);

/// At least bytes uninitialised bytes; blocks of two huge pages or more are aligned to a huge
/// page, rounded up to whole ones and advised. Free with std::free. Null when memory runs out.
void* AllocateHugePageBytes(std::size_t bytes);

}  // namespace vl
