// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for exiv2 on a file's bytes: the photo properties (every tag printed) give
// fields without throwing, within the bounds the reader sets, and the blocks a picture window
// keeps from the file are written into a small JPEG as a save does, never throwing either.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/PhotoProperties.h"
#include "imaging/PictureMetadata.h"

namespace {

const vl::TXBitmap& SavedPicture() {
  static const vl::TXBitmap picture(8, 8);
  return picture;
}

const std::vector<std::uint8_t>& SavedJpeg() {
  static const std::vector<std::uint8_t> jpeg =
      vl::EncodePicture(SavedPicture(), vl::TPictureFormat::Jpeg);
  return jpeg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const std::vector<std::uint8_t> file(bytes, bytes + size);
  const vl::TBytes data(file.data(), file.size());
  const vl::TPhotoProperties properties = vl::PhotoMetadataOf(data);
  if (properties.Tags.size() > vl::kMostPhotoTags) std::abort();
  for (const vl::TPhotoTag& tag : properties.Tags)
    if (tag.Value.size() > vl::kLongestTagValue + 3) std::abort();
  if (properties.Gps && !vl::GeoUri(*properties.Gps).starts_with("geo:")) std::abort();

  const vl::TPictureMetadata blocks = vl::ReadPictureMetadata(data);
  const std::vector<std::uint8_t> saved =
      vl::WithMetadata(SavedJpeg(), vl::TPictureFormat::Jpeg, SavedPicture(), blocks);
  if (saved.empty()) std::abort();
  return 0;
}
