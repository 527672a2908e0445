// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the camera raw reader: any input gives a picture or an EXBitmapError,
// read from memory and, for thumbnails, through the stream over the open file.
#include <cstddef>
#include <cstdint>

#include "imaging/RawCodec.h"
#include "tests/fuzz/FuzzLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const vl::TBytes data(bytes, size);
  vl::TXBitmap picture;
  try {
    std::unique_ptr<vl::TGraphicLoadOptions> options;
    vl::ReadCameraRaw(data, picture, options, vlfuzz::kLimits);
    vlfuzz::gSink = vlfuzz::Checksum(picture);
  } catch (const vl::EXBitmapError&) {
  }
  try {
    vl::ReadCameraRawReduced(vlfuzz::TInputFile(data), 64, 48, picture, vlfuzz::kLimits);
  } catch (const vl::EXBitmapError&) {
    return 0;
  }
  vlfuzz::gSink = vlfuzz::Checksum(picture);
  return 0;
}
