// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the photo properties read (exiv2 on the file's bytes, then our printing of
// every tag): any input gives properties without throwing, within the bounds the reader sets.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/PhotoProperties.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::vector<std::uint8_t> file(bytes, bytes + size);
  const vl::TPhotoProperties properties = vl::PhotoMetadataOf(vl::TBytes(file.data(), file.size()));
  if (properties.Tags.size() > vl::kMostPhotoTags) std::abort();
  for (const vl::TPhotoTag& tag : properties.Tags)
    if (tag.Value.size() > vl::kLongestTagValue + 3) std::abort();
  if (properties.Gps && !vl::GeoUri(*properties.Gps).starts_with("geo:")) std::abort();
  return 0;
}
