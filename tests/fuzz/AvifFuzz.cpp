// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the AVIF reader: any input gives a picture or an EXBitmapError.
#include <cstddef>
#include <cstdint>

#include "imaging/AvifCodec.h"
#include "tests/fuzz/FuzzLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const vl::TBytes data(bytes, size);
  vl::TXBitmap picture;
  try {
    std::unique_ptr<vl::TGraphicLoadOptions> options;
    vl::ReadAvif(data, picture, options, vlfuzz::kLimits);
  } catch (const vl::EXBitmapError&) {
    return 0;
  }
  vlfuzz::gSink = vlfuzz::Checksum(picture);
  return 0;
}
