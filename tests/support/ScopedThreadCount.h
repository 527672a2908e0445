// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The worker count of the parallel loops set for as long as the object lives; the default
/// count comes back when it goes, also when the test fails on the way.

#include "imaging/Parallel.h"

namespace vltest {

class TScopedThreadCount {
 public:
  explicit TScopedThreadCount(int count) { vl::SetParallelThreadCount(count); }
  ~TScopedThreadCount() { vl::SetParallelThreadCount(0); }
  TScopedThreadCount(const TScopedThreadCount&) = delete;
  TScopedThreadCount& operator=(const TScopedThreadCount&) = delete;
};

}  // namespace vltest
