// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/SimdLevel.h"

#include <atomic>
#include <stdexcept>
#include <string>

namespace vl {

namespace {

// Answers which vector level the processor executes and holds the one process-wide cap on it. The
// cap starts at the widest level whatever the processor, so SimdLevelCap alone does not prove that
// a level can run. TForcedSimdLevel replaces the cap on construction and restores it on
// destruction, so nested objects must end in reverse order.
std::atomic<TSimdLevel> levelCap{TSimdLevel::Avx512};

}  // namespace

bool CpuRunsX86_64V4() {
#if defined(__x86_64__) || defined(__i386__)
  // The features of the x86-64-v4 level one by one: clang 14 does not know the level's name.
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") &&
         __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512cd") &&
         __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#else
  return false;
#endif
}

bool CpuRunsSimdLevel(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::Scalar:
      return true;
#if defined(__x86_64__) || defined(__i386__)
    case TSimdLevel::Avx2:
      return __builtin_cpu_supports("avx2");
    case TSimdLevel::Avx512:
      return CpuRunsX86_64V4();
#endif
    // On other processors Avx2 and Avx512 also land here, so only Scalar counts as runnable.
    default:
      return false;
  }
}

TSimdLevel SimdLevelCap() {
  return levelCap.load(std::memory_order_relaxed);
}

const char* SimdLevelName(TSimdLevel level) {
  switch (level) {
    case TSimdLevel::Scalar:
      return "Scalar";
    case TSimdLevel::Avx2:
      return "Avx2";
    case TSimdLevel::Avx512:
      return "Avx512";
  }
  return "";
}

TForcedSimdLevel::TForcedSimdLevel(TSimdLevel level) : previous_(SimdLevelCap()) {
  // The check comes before the store, so a constructor that throws leaves the cap as it was.
  if (!CpuRunsSimdLevel(level))
    throw std::invalid_argument(std::string("this processor does not run the ") +
                                SimdLevelName(level) + " kernels");
  levelCap.store(level, std::memory_order_relaxed);
}

TForcedSimdLevel::~TForcedSimdLevel() {
  levelCap.store(previous_, std::memory_order_relaxed);
}

}  // namespace vl
