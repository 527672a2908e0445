// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/Random.h"

#include <chrono>

namespace vl {
namespace {
std::uint32_t g_seed = 0;
}

void Randomize() {
  g_seed = static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count());
}

void SetRandomSeed(std::uint32_t seed) {
  g_seed = seed;
}

int Random(int k) {
  if (k <= 0) return 0;
  // Linear congruential step; the high 32 bits of seed * k give an unbiased-enough 0 .. k-1.
  g_seed = g_seed * 134775813u + 1u;
  return static_cast<int>((static_cast<std::uint64_t>(g_seed) * static_cast<std::uint32_t>(k)) >>
                          32);
}

}  // namespace vl
