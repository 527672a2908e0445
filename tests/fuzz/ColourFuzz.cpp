// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the colour descriptions: any input, read as each format that can carry
// one, gives a description or none, and its transform is made or refused, never a crash.
#include <cstddef>
#include <cstdint>

#include "imaging/ColourProfile.h"
#include "imaging/PictureColour.h"
#include "tests/fuzz/FuzzLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const vl::TBytes data(bytes, size);
  for (const vl::TPictureFormat format :
       {vl::TPictureFormat::Jpeg, vl::TPictureFormat::Png, vl::TPictureFormat::Webp,
        vl::TPictureFormat::Tiff, vl::TPictureFormat::Heif, vl::TPictureFormat::Avif}) {
    const vl::TPictureColour colour = vl::ReadPictureColour(data, format);
    if (const auto transform = vl::SrgbTransformFor(colour)) {
      std::uint8_t pixel[3] = {10, 128, 250};
      transform->Convert(pixel, pixel, 1);
      vlfuzz::gSink = static_cast<std::uint32_t>(pixel[0] + pixel[1] + pixel[2]);
    }
  }
  return 0;
}
