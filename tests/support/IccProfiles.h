// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// ICC profiles made with lcms2 for the colour management tests.

#include <lcms2.h>

#include <cstdint>
#include <vector>

namespace vltest {

/// The profile's bytes; the profile is closed.
inline std::vector<std::uint8_t> SavedProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(profile, nullptr, &size);
  std::vector<std::uint8_t> bytes(size);
  cmsSaveProfileToMem(profile, bytes.data(), &size);
  cmsCloseProfile(profile);
  return bytes;
}

/// The sRGB profile lcms2 makes.
inline std::vector<std::uint8_t> SrgbProfile() {
  return SavedProfile(cmsCreate_sRGBProfile());
}

/// Display P3: D65, the P3 primaries, the sRGB tone curve. lcms2 stamps the time it was made
/// into the header: two calls a second apart give different bytes.
inline std::vector<std::uint8_t> DisplayP3Profile() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.680, 0.320, 1.0}, {0.265, 0.690, 1.0}, {0.150, 0.060, 1.0}};
  const cmsFloat64Number srgbCurve[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
  cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgbCurve);
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  return SavedProfile(profile);
}

/// A wide-gamut RGB profile: D65, gamma 2.2, primaries of the common wide photo space.
inline std::vector<std::uint8_t> WideGamutProfile() {
  const cmsCIExyY white = {0.3127, 0.3290, 1.0};
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  return SavedProfile(profile);
}

}  // namespace vltest
