#pragma once
/// Reversing the pixels of 24-bit rows (used by the transform units only): in place, into a
/// copy, and the half turn of a row pair. Vector kernels where the processor has them; every
/// path gives the same bytes.

#include <cstdint>

namespace vl {

/// Reverses the order of the width pixels of row.
void MirrorRowInPlace(std::uint8_t* row, int width);

/// Dst receives the width pixels of src in reverse order.
void MirrorRowInto(std::uint8_t* dst, const std::uint8_t* src, int width);

/// Half turn of one row pair: pixel (c, a) and pixel (width - 1 - c, b) exchange; the same as
/// reversing both rows and exchanging them, which is how it is done, each row in the cache.
void SwapRowsReversed(std::uint8_t* a, std::uint8_t* b, int width);

}  // namespace vl
