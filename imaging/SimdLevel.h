// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The vector instruction sets that the pixel kernels are built for. Every kernel runs the
/// widest of its builds that this processor executes, at most the level cap. The cap stays at
/// the widest level in the program; tests lower it with a TForcedSimdLevel so that each build
/// is checked against the reference on whatever machine runs them, also a build that machine
/// would not pick by itself.

namespace vl {

enum class TSimdLevel {
  Scalar,  ///< the baseline instruction set the program is compiled for
  Avx2,    ///< AVX2 (with FMA where a kernel needs it)
  Avx512   ///< the x86-64-v4 set: AVX-512 F, BW, CD, DQ and VL
};

/// Whether this processor executes the builds of a level (Scalar always does).
bool CpuRunsSimdLevel(TSimdLevel level);
/// Whether the processor has every feature of the x86-64-v4 level (the AVX-512 builds).
bool CpuRunsX86_64V4();

/// The widest level the kernels may use now.
TSimdLevel SimdLevelCap();

/// "Scalar", "Avx2" or "Avx512".
const char* SimdLevelName(TSimdLevel level);

/// Caps the kernels at one level while it lives, for tests; the previous cap returns when it
/// goes. Throws std::invalid_argument for a level the processor does not run (ask
/// CpuRunsSimdLevel first). Operations read the cap when they start, so an operation running
/// meanwhile on another thread finishes with the kernels it began with.
class TForcedSimdLevel {
 public:
  explicit TForcedSimdLevel(TSimdLevel level);
  ~TForcedSimdLevel();
  TForcedSimdLevel(const TForcedSimdLevel&) = delete;
  TForcedSimdLevel& operator=(const TForcedSimdLevel&) = delete;

 private:
  TSimdLevel previous_;
};

}  // namespace vl
