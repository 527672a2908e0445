// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ColourProfile.h"

#include <lcms2.h>

#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "imaging/Parallel.h"

namespace vl {

namespace {

/// How many profiles keep their transform (a browser directory rarely holds more kinds).
constexpr std::size_t kCachedProfiles = 16;

/// lcms2 reports a profile it cannot read to its log handler; here that is simply no transform.
void SilenceLcms() {
  // The handler belongs to lcms2's global state, so setting it once serves every later call.
  // Threads that arrive together wait in call_once until it is set. A null handler puts back
  // lcms2's default, which prints nothing.
  static std::once_flag once;
  std::call_once(once, [] { cmsSetLogErrorHandler(nullptr); });
}

// Null comes back for a profile that cannot be opened, one whose colour space is not RGB, or a
// transform lcms2 refuses to build. CachedTransform keeps that null like any other result.
std::shared_ptr<const TSrgbTransform> MakeTransform(TBytes iccProfile) {
  cmsHPROFILE from =
      cmsOpenProfileFromMem(iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size()));
  if (!from) return nullptr;
  std::shared_ptr<const TSrgbTransform> made;
  // The pixel layout given below has three channels, so a grey or CMYK profile could not describe
  // these pixels.
  if (cmsGetColorSpace(from) == cmsSigRgbData) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // No cache of the last pixel: that keeps cmsDoTransform safe from several threads.
    cmsHTRANSFORM transform =
        cmsCreateTransform(from, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    // A finished transform no longer needs the profiles it was built from, so both are closed here
    // whether or not it was made.
    cmsCloseProfile(srgb);
    // From here the TSrgbTransform owns the handle and deletes it with itself.
    if (transform) made = std::make_shared<const TSrgbTransform>(transform);
  }
  cmsCloseProfile(from);
  return made;
}

/// Wide text (UTF-32 here) as UTF-8; what is no character becomes U+FFFD.
std::string Utf8Of(const std::wstring& wide) {
  std::string text;
  for (const wchar_t c : wide) {
    auto code = static_cast<std::uint32_t>(c);
    // Surrogates and values beyond the last code point have no valid UTF-8 form, so they are
    // replaced before the length is chosen.
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      // Two bytes carry 5 + 6 bits: U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      // Three bytes carry 4 + 6 + 6 bits: the replacement U+FFFD itself becomes EF BF BD.
      text += static_cast<char>(0xE0 | (code >> 12));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      text += static_cast<char>(0xF0 | (code >> 18));
      text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      text += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return text;
}

/// The cache's key: 'I' and the profile's bytes, or 'C' and the coded description.
struct TCachedTransform {
  // The whole profile is compared, not a hash, so two different profiles cannot share a transform.
  // The leading letter keeps the two kinds of key apart.
  std::string Key;
  // Null records that the profile gave no transform, which saves trying it again for the next
  // picture.
  std::shared_ptr<const TSrgbTransform> Transform;
};

// The lock is held while make runs, so threads asking for the same new profile build it once and
// the others wait. For the same reason make must not call back into this function: the mutex is
// not recursive.
std::shared_ptr<const TSrgbTransform> CachedTransform(
    std::string key, const std::function<std::shared_ptr<const TSrgbTransform>()>& make) {
  SilenceLcms();
  static std::mutex guard;
  static std::deque<TCachedTransform> cache;
  const std::lock_guard lock(guard);
  for (const TCachedTransform& cached : cache)
    if (cached.Key == key) return cached.Transform;
  std::shared_ptr<const TSrgbTransform> made = make();
  // The oldest entry made goes first; a hit does not renew an entry. Callers still holding the
  // dropped transform keep it alive through their shared_ptr.
  if (cache.size() == kCachedProfiles) cache.pop_front();
  cache.push_back({std::move(key), made});
  return made;
}

// ---- profiles of coded colour descriptions --------------------------------------------------

struct TPrimaries {
  cmsCIExyY White;
  cmsCIExyYTRIPLE Rgb;
};

constexpr cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};

// Chromaticities are x, y pairs with Y set to 1. An unknown code gives none, and the caller then
// builds no profile.
std::optional<TPrimaries> PrimariesOf(int code) {
  using namespace h273;
  switch (code) {
    case kPrimariesBt709:
      return TPrimaries{kD65, {{0.64, 0.33, 1}, {0.30, 0.60, 1}, {0.15, 0.06, 1}}};
    case kPrimariesBt470M:  // the NTSC primaries, those of the common wide photo space
      return TPrimaries{{0.310, 0.316, 1}, {{0.67, 0.33, 1}, {0.21, 0.71, 1}, {0.14, 0.08, 1}}};
    case kPrimariesBt470Bg:
      return TPrimaries{kD65, {{0.64, 0.33, 1}, {0.29, 0.60, 1}, {0.15, 0.06, 1}}};
    case kPrimariesBt601:
    case kPrimariesSmpte240:
      return TPrimaries{kD65, {{0.630, 0.340, 1}, {0.310, 0.595, 1}, {0.155, 0.070, 1}}};
    case kPrimariesBt2020:
      return TPrimaries{kD65, {{0.708, 0.292, 1}, {0.170, 0.797, 1}, {0.131, 0.046, 1}}};
    case kPrimariesDciP3:
      return TPrimaries{{0.314, 0.351, 1},
                        {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}};
    case kPrimariesDisplayP3:
      return TPrimaries{kD65, {{0.680, 0.320, 1}, {0.265, 0.690, 1}, {0.150, 0.060, 1}}};
    case kPrimariesEbu3213:
      return TPrimaries{kD65, {{0.630, 0.340, 1}, {0.295, 0.605, 1}, {0.155, 0.077, 1}}};
    default:
      return std::nullopt;
  }
}

/// lcms2's parametric curve 4: Y = (aX + b)^g for X >= d, else cX.
cmsToneCurve* SegmentedCurve(double g, double a, double b, double c, double d) {
  // lcms2 reads the parameters by position, so this order must stay that of the formula.
  const cmsFloat64Number parameters[5] = {g, a, b, c, d};
  return cmsBuildParametricToneCurve(nullptr, 4, parameters);
}

/// The curve from coded values to linear light; none for a transfer not shown converted.
cmsToneCurve* TransferCurve(int code) {
  using namespace h273;
  switch (code) {
    case kTransferSrgb:
      // The two pieces meet at the threshold: 0.04045 / 12.92 and ((0.04045 + 0.055) / 1.055)^2.4
      // both give about 0.00313.
      return SegmentedCurve(2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045);
    case kTransferBt709:
    case kTransferBt601:
    case kTransferBt2020Ten:
    case kTransferBt2020Twelve:
      // The inverse of the camera curve, as the standards define the coded values.
      return SegmentedCurve(1 / 0.45, 1 / 1.099, 0.099 / 1.099, 1 / 4.5, 0.081);
    case kTransferSmpte240:
      return SegmentedCurve(1 / 0.45, 1 / 1.1115, 0.1115 / 1.1115, 1 / 4.0, 0.0913);
    case kTransferGamma22:
      return cmsBuildGamma(nullptr, 2.2);
    case kTransferGamma28:
      return cmsBuildGamma(nullptr, 2.8);
    case kTransferLinear:
      return cmsBuildGamma(nullptr, 1.0);
    default:
      return nullptr;  // unspecified, PQ, HLG, and the others
  }
}

// Takes over the profile and closes it, whether saving succeeds or fails; the caller must not use
// it afterwards. Empty means failure.
std::vector<std::uint8_t> SavedProfile(cmsHPROFILE profile) {
  cmsUInt32Number size = 0;
  std::vector<std::uint8_t> bytes;
  // The first call, without a buffer, only asks for the size; the second writes the bytes.
  if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes.resize(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
  }
  cmsCloseProfile(profile);
  return bytes;
}

}  // namespace

TSrgbTransform::~TSrgbTransform() {
  cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

// The count is in pixels, not bytes: 100 pixels read and write 300 bytes. Both sides use three
// bytes a pixel, which is what lets a row be converted onto itself.
void TSrgbTransform::Convert(const std::uint8_t* from, std::uint8_t* to, std::size_t count) const {
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), from, to,
                 static_cast<cmsUInt32Number>(count));
}

TXBitmap TSrgbTransform::Converted(const TXBitmap& picture) const {
  TXBitmap converted;
  ConvertInto(picture, converted);
  return converted;
}

// Passing the same bitmap twice also works: the sizes then agree, nothing is reallocated, and each
// row is converted onto itself.
void TSrgbTransform::ConvertInto(const TXBitmap& picture, TXBitmap& target) const {
  constexpr int kRowsAChunk = 32;
  if (target.Width() != picture.Width() || target.Height() != picture.Height()) {
    // The old pixels go first: two large pictures at once are what this avoids.
    target = TXBitmap();
    target.SetSize(picture.Width(), picture.Height());
  }
  const auto width = static_cast<std::size_t>(picture.Width());
  // No row depends on another, so the chunks can be converted in any order.
  ParallelFor(0, picture.Height(), kRowsAChunk, [&](int from, int to) {
    for (int y = from; y < to; ++y)
      Convert(picture.ScanLine(y), target.ScanLine(y), width);
  });
}

std::string ProfileDescription(TBytes iccProfile) {
  if (iccProfile.empty()) return {};
  SilenceLcms();
  cmsHPROFILE profile =
      cmsOpenProfileFromMem(iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size()));
  if (!profile) return {};
  // Without a buffer the call returns the bytes needed, terminator included, or 0 when there is no
  // description.
  const cmsUInt32Number bytes =
      cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", nullptr, 0);
  // The size is in bytes, the string's length in characters: "sRGB" and its terminator take 20
  // bytes, hence 5 characters of 4 bytes.
  std::wstring wide(bytes / sizeof(wchar_t), L'\0');
  if (!wide.empty())
    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", wide.data(),
                      static_cast<cmsUInt32Number>(wide.size() * sizeof(wchar_t)));
  cmsCloseProfile(profile);
  // The buffer includes the terminator, which must not end up in the text; without one, find gives
  // npos and the whole string is kept.
  return Utf8Of(wide.substr(0, wide.find(L'\0')));
}

void TSrgbTransform::ConvertInPlace(TXBitmap& picture) const {
  for (int y = 0; y < picture.Height(); ++y)
    Convert(picture.ScanLine(y), picture.ScanLine(y), static_cast<std::size_t>(picture.Width()));
}

std::shared_ptr<const TSrgbTransform> SrgbTransformFor(TBytes iccProfile) {
  if (iccProfile.empty()) return nullptr;
  std::string key = "I";
  key.append(iccProfile.begin(), iccProfile.end());
  // Capturing the span by reference is enough, because make runs, if at all, before
  // CachedTransform returns. The key holds its own copy of the bytes.
  return CachedTransform(std::move(key), [&] { return MakeTransform(iccProfile); });
}

std::vector<std::uint8_t> CodedColourProfile(const TCodedColour& coded) {
  // Such pixels are already in the target colours, so a transform would be wasted work.
  if (coded.Primaries == h273::kPrimariesBt709 && coded.Transfer == h273::kTransferSrgb) return {};
  const std::optional<TPrimaries> primaries = PrimariesOf(coded.Primaries);
  // Checked before the curve is allocated, so this early return has nothing to free.
  if (!primaries) return {};
  cmsToneCurve* curve = TransferCurve(coded.Transfer);
  if (!curve) return {};
  // All three channels share one curve. The profile keeps its own copy, so the curve is freed
  // once, right after the profile is made and even if that failed.
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&primaries->White, &primaries->Rgb, curves);
  cmsFreeToneCurve(curve);
  return profile ? SavedProfile(profile) : std::vector<std::uint8_t>{};
}

std::shared_ptr<const TSrgbTransform> SrgbTransformFor(const TPictureColour& colour) {
  // Null covers both a missing ICC profile and an unusable one, so either falls through to the
  // coded description.
  if (auto transform = SrgbTransformFor(TBytes(colour.Icc))) return transform;
  if (!colour.Coded) return nullptr;
  const TCodedColour coded = *colour.Coded;
  char key[32];
  // Two ints of at most 11 characters, the letter, the slash and the terminator need 25 bytes, so
  // the key is not cut short.
  std::snprintf(key, sizeof key, "C%d/%d", coded.Primaries, coded.Transfer);
  return CachedTransform(key, [&] {
    const std::vector<std::uint8_t> profile = CodedColourProfile(coded);
    // An empty profile must not reach lcms2; the null is cached under the key instead.
    return profile.empty() ? nullptr : MakeTransform(profile);
  });
}

}  // namespace vl
