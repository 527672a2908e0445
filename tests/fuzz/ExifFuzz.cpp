// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the Exif orientation reader: any APP1 contents give an orientation of 1 to
// 8, and every read stays inside the block (the sanitizers see an exactly sized copy).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/ExifOrientation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::vector<std::uint8_t> block(bytes, bytes + size);
  const int orientation = vl::ExifOrientation(vl::TBytes(block.data(), block.size()));
  if (orientation < 1 || orientation > 8) std::abort();
  return 0;
}
