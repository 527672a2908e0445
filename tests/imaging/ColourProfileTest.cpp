// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ColourProfile.h"

#include <lcms2.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/IccProfiles.h"

namespace {

using vl::TBytes;
using vltest::SavedProfile;
using vltest::WideGamutProfile;

// Checks the conversion of picture colours from an ICC profile's space to sRGB, with lcms2 as the
// yardstick. Profiles are made in memory and passed on as bytes. SrgbTransformFor turns them into
// a transform, or null when they cannot serve an RGB picture. The transform then converts a whole
// picture into a new one, or a raw row of pixels. The tests compare its colours with lcms2's own,
// expect one shared transform for equal profiles, and read profile names from whole and damaged
// data.
std::vector<std::uint8_t> SrgbProfile() {
  return SavedProfile(cmsCreate_sRGBProfile());
}

// A valid profile of the wrong colour space. cmsCreateGrayProfile keeps its own copy of the curve,
// so the curve can be freed before the profile is saved.
std::vector<std::uint8_t> GreyProfile() {
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
  cmsFreeToneCurve(gamma);
  return SavedProfile(profile);
}

/// What lcms2 makes of red-green-blue pixels through a transform of its own, for comparison.
std::vector<std::uint8_t> ReferenceRgb(const std::vector<std::uint8_t>& profile,
                                       const std::vector<std::uint8_t>& rgb) {
  cmsHPROFILE from =
      cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
  std::vector<std::uint8_t> out(rgb.size());
  // lcms2 counts pixels, not bytes, hence the division by three.
  cmsDoTransform(t, rgb.data(), out.data(), static_cast<cmsUInt32Number>(rgb.size() / 3));
  cmsDeleteTransform(t);
  cmsCloseProfile(srgb);
  cmsCloseProfile(from);
  return out;
}

TEST(ColourProfile, WideGamutPixelsBecomeWhatLcmsGivesInTheirChannelOrder) {
  const std::vector<std::uint8_t> profile = WideGamutProfile();
  const auto transform = vl::SrgbTransformFor(TBytes(profile));
  // Stops the test on null, since the transform is used below.
  ASSERT_NE(transform, nullptr);
  // Red-green-blue triples; the picture holds them blue first.
  const std::vector<std::uint8_t> rgb = {0, 255, 0, 200, 40, 10, 50, 100, 150, 255, 255, 255};
  vl::TXBitmap picture(4, 1);
  for (int x = 0; x < 4; ++x)
    picture.SetPixel(x, 0, vl::RGBColor(rgb[x * 3], rgb[x * 3 + 1], rgb[x * 3 + 2]));
  const vl::TXBitmap shown = transform->Converted(picture);
  const std::vector<std::uint8_t> expected = ReferenceRgb(profile, rgb);
  for (int x = 0; x < 4; ++x) {
    const vl::TColor c = shown.Pixel(x, 0);
    // One step of difference is allowed in each channel for rounding. A swap of red and blue would
    // show at once: the second pixel goes in as 200, 40, 10.
    EXPECT_NEAR(vl::RedOf(c), expected[x * 3], 1) << x;
    EXPECT_NEAR(vl::GreenOf(c), expected[x * 3 + 1], 1) << x;
    EXPECT_NEAR(vl::BlueOf(c), expected[x * 3 + 2], 1) << x;
  }
  // A mid tone of the wide space is another colour in sRGB: shown it must change, or nothing
  // was converted.
  EXPECT_NE(shown.Pixel(2, 0), picture.Pixel(2, 0));
  EXPECT_EQ(picture.Pixel(2, 0), vl::RGBColor(50, 100, 150)) << "the picture itself is kept";
}

TEST(ColourProfile, SrgbPicturesAreShownAsTheyAre) {
  const std::vector<std::uint8_t> profile = SrgbProfile();
  const auto transform = vl::SrgbTransformFor(TBytes(profile));
  ASSERT_NE(transform, nullptr);
  std::vector<std::uint8_t> row;
  // 52 pixels with red rising, green falling and blue at half speed, so the channels differ from
  // each other along most of the row.
  for (int v = 0; v < 256; v += 5)
    row.insert(row.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(255 - v),
                           static_cast<std::uint8_t>(v / 2)});
  std::vector<std::uint8_t> shown(row.size());
  // The last argument is the number of pixels. As the colours should come back unchanged, it does
  // not matter here which end of a triple is red.
  transform->Convert(row.data(), shown.data(), row.size() / 3);
  for (std::size_t i = 0; i < row.size(); ++i)
    EXPECT_LE(std::abs(int(shown[i]) - int(row[i])), 1) << i;
}

TEST(ColourProfile, NoTransformForWhatCannotBeUsed) {
  const std::vector<std::uint8_t> garbage = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'r', 'o', 'f'};
  // Half of a real profile: the header is intact, but the data it describes is cut off.
  std::vector<std::uint8_t> cut = WideGamutProfile();
  cut.resize(cut.size() / 2);
  const std::vector<std::uint8_t> grey = GreyProfile();
  EXPECT_EQ(vl::SrgbTransformFor(TBytes()), nullptr);
  EXPECT_EQ(vl::SrgbTransformFor(TBytes(garbage)), nullptr);
  EXPECT_EQ(vl::SrgbTransformFor(TBytes(cut)), nullptr);
  // This profile is well formed and is refused only for being grey.
  EXPECT_EQ(vl::SrgbTransformFor(TBytes(grey)), nullptr) << "our pictures are RGB";
}

TEST(ColourProfile, OneTransformAProfileSharedByThreads) {
  const std::vector<std::uint8_t> profile = WideGamutProfile();
  const auto first = vl::SrgbTransformFor(TBytes(profile));
  // Compares pointers: asking again with the same bytes must give the same object, not an equal
  // one.
  EXPECT_EQ(vl::SrgbTransformFor(TBytes(profile)), first);

  vl::TXBitmap picture(64, 64);
  // The largest values are 63 * 4 and 126 * 2, both 252, so no channel wraps round.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      picture.SetPixel(
          x, y,
          vl::RGBColor(static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4),
                       static_cast<std::uint8_t>((x + y) * 2)));
  const vl::TXBitmap alone = first->Converted(picture);
  // Sized before the threads start, so each one writes to its own element and the vector never
  // moves them.
  std::vector<vl::TXBitmap> results(4);
  std::vector<std::thread> threads;
  // Each thread asks for the transform itself, so the lookup is exercised in parallel as well as
  // the conversion.
  for (vl::TXBitmap& result : results)
    threads.emplace_back(
        [&] { result = vl::SrgbTransformFor(TBytes(profile))->Converted(picture); });
  // The results may be read only after every thread has finished.
  for (std::thread& t : threads)
    t.join();
  for (const vl::TXBitmap& result : results)
    for (int y = 0; y < 64; ++y)
      ASSERT_EQ(0, std::memcmp(result.ScanLine(y), alone.ScanLine(y), 64 * 3)) << y;
}

// The name the profile gives itself, in any language lcms2 finds; nothing for what is no
// profile, never a crash on a cut one.
TEST(ProfileDescription, NameOfAProfileAndNothingForADamagedOne) {
  const std::vector<std::uint8_t> named = SrgbProfile();
  EXPECT_EQ(vl::ProfileDescription(TBytes(named.data(), named.size())), "sRGB built-in");
  EXPECT_EQ(vl::ProfileDescription({}), "");
  // 200 bytes are more than the 128 of an ICC header, so being too short is not what rules this
  // out.
  const std::vector<std::uint8_t> junk(200, 0x5A);
  EXPECT_EQ(vl::ProfileDescription(TBytes(junk.data(), junk.size())), "");
  // Cuts at 0, 37, 74 and so on fall in the header, the tag table and the tag data. The result is
  // ignored: the call only has to return.
  for (std::size_t cut = 0; cut < named.size(); cut += 37)
    vl::ProfileDescription(TBytes(named.data(), cut));
}

}  // namespace
