// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails of pictures with a colour profile: the cache holds them as they are shown, in
// sRGB, converted once when they are made.
#include <string>

#include <gtest/gtest.h>

#include "browser/PicDBThumbnails.h"
#include "browser/ThumbCodec.h"
#include "imaging/BitmapUtils.h"
#include "imaging/ColourProfile.h"
#include "imaging/PictureMetadata.h"
#include "tests/support/ColourCharts.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kAreaWidth = 100;
constexpr int kAreaHeight = 100;

/// The thumbnail's stream a picture gets when its pixels are reduced, converted through
/// `transform` (none: left as they are) and encoded.
std::vector<std::uint8_t> ExpectedThumbnail(const vl::TXBitmap& whole,
                                            const vl::TSrgbTransform* transform) {
  int tw = 0, th = 0;
  vl::TPicDBThumbnails::ThumbnailSize(whole.Width(), whole.Height(), kAreaWidth, kAreaHeight, tw,
                                      th);
  vl::TXBitmap reduced;
  vl::AreaAverageResize(whole, reduced, tw, th);
  if (transform) transform->ConvertInPlace(reduced);
  return vl::EncodeThumbnailJpeg(reduced);
}

class ProfiledThumbnail : public ::testing::TestWithParam<const char*> {};

TEST_P(ProfiledThumbnail, IsMadeInSrgbAndAPictureWithoutOneAsItIs) {
  vltest::TempDir dir;
  vl::TPictureMetadata p3;
  p3.Icc = vltest::DisplayP3Profile();
  const std::string profiled = dir.File(std::string("p3.") + GetParam());
  const std::string plain = dir.File(std::string("plain.") + GetParam());
  vl::WritePictureFile(vltest::ColourChart(), profiled, p3);
  vl::WritePictureFile(vltest::ColourChart(), plain, vl::TPictureMetadata{});
  vl::TXBitmap whole;
  whole.LoadFromFile(profiled);
  const auto transform = vl::SrgbTransformFor(vl::TBytes(p3.Icc));
  ASSERT_NE(transform, nullptr);

  const vl::TPicDBThumbnails thumbnails(kAreaWidth, kAreaHeight);
  vl::TThumbnail made;
  ASSERT_TRUE(thumbnails.MakeThumbnail(profiled, made)) << made.Failure;
  EXPECT_EQ(made.Jpeg, ExpectedThumbnail(whole, transform.get()));
  ASSERT_TRUE(thumbnails.MakeThumbnail(plain, made)) << made.Failure;
  EXPECT_EQ(made.Jpeg, ExpectedThumbnail(whole, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Formats, ProfiledThumbnail, ::testing::Values("png", "jpg", "tif"),
                         [](const auto& caseInfo) { return std::string(caseInfo.param); });

}  // namespace
