// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The program's single pseudo-random generator (the spray can draws from it).

#include <cstdint>

namespace vl {

/// Seeds the generator from the clock.
void Randomize();
/// Seeds the generator with a fixed value (tests).
void SetRandomSeed(std::uint32_t seed);
/// A uniform integer in 0 .. k - 1 for k >= 1, and 0 for k <= 0.
int Random(int k);

}  // namespace vl
