// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the Bmp reader: any input gives a picture or an EXBitmapError, and its
// header and rows read alone agree with the whole picture.
#include <cstddef>
#include <cstdint>

#include "imaging/BmpCodec.h"
#include "tests/fuzz/FuzzLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const vl::TBytes data(bytes, size);
  vl::TXBitmap picture;
  try {
    vl::ReadBmp(data, picture, vlfuzz::kLimits);
  } catch (const vl::EXBitmapError&) {
    vlfuzz::CheckRowsAgainst(data, nullptr);
    return 0;
  }
  vlfuzz::CheckRowsAgainst(data, &picture);
  vlfuzz::gSink = vlfuzz::Checksum(picture);
  return 0;
}
