// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the WebP reader: any input gives a picture or an EXBitmapError; the
// scaled decode of the thumbnails is driven too.
#include <cstddef>
#include <cstdint>

#include "imaging/WebpCodec.h"
#include "tests/fuzz/FuzzLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const vl::TBytes data(bytes, size);
  vl::TXBitmap picture;
  try {
    std::unique_ptr<vl::TGraphicLoadOptions> options;
    vl::ReadWebp(data, picture, options, vlfuzz::kLimits);
    vlfuzz::gSink = vlfuzz::Checksum(picture);
    vl::ReadWebpReduced(data, 64, 48, picture, vlfuzz::kLimits);
  } catch (const vl::EXBitmapError&) {
    return 0;
  }
  vlfuzz::gSink = vlfuzz::Checksum(picture);
  return 0;
}
