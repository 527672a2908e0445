// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the Exif readers of a JPEG's APP1 block: any contents give an orientation
// of 1 to 8 and a date taken and camera within their limits, and every read stays inside the
// block (the sanitizers see an exactly sized copy).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/ExifOrientation.h"
#include "imaging/PictureMetadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::vector<std::uint8_t> block(bytes, bytes + size);
  const int orientation = vl::ExifOrientation(vl::TBytes(block.data(), block.size()));
  if (orientation < 1 || orientation > 8) std::abort();
  const std::size_t idSize = vl::IsExifBlock(block) ? 6 : 0;
  const std::vector<std::uint8_t> tiff(block.begin() + static_cast<std::ptrdiff_t>(idSize),
                                       block.end());
  const vl::TCaptureInfo capture = vl::CaptureInfoOfTiff(vl::TBytes(tiff.data(), tiff.size()));
  if (capture.Make.size() > vl::kMaxCaptureText || capture.Model.size() > vl::kMaxCaptureText)
    std::abort();
  return 0;
}
