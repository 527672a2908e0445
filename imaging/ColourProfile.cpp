// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ColourProfile.h"

#include <lcms2.h>

#include <deque>
#include <mutex>
#include <string>
#include <utility>

namespace vl {

namespace {

/// How many profiles keep their transform (a browser directory rarely holds more kinds).
constexpr std::size_t kCachedProfiles = 16;

/// lcms2 reports a profile it cannot read to its log handler; here that is simply no transform.
void SilenceLcms() {
  static std::once_flag once;
  std::call_once(once, [] { cmsSetLogErrorHandler(nullptr); });
}

std::shared_ptr<const TSrgbTransform> MakeTransform(TBytes iccProfile) {
  cmsHPROFILE from =
      cmsOpenProfileFromMem(iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size()));
  if (!from) return nullptr;
  std::shared_ptr<const TSrgbTransform> made;
  if (cmsGetColorSpace(from) == cmsSigRgbData) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // No cache of the last pixel: that keeps cmsDoTransform safe from several threads.
    cmsHTRANSFORM transform =
        cmsCreateTransform(from, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    cmsCloseProfile(srgb);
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
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += static_cast<char>(0xC0 | (code >> 6));
      text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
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

struct TCachedTransform {
  std::string Profile;
  std::shared_ptr<const TSrgbTransform> Transform;
};

}  // namespace

TSrgbTransform::~TSrgbTransform() {
  cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
}

void TSrgbTransform::Convert(const std::uint8_t* from, std::uint8_t* to, std::size_t count) const {
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), from, to,
                 static_cast<cmsUInt32Number>(count));
}

TXBitmap TSrgbTransform::Converted(const TXBitmap& picture) const {
  TXBitmap converted(picture.Width(), picture.Height());
  for (int y = 0; y < picture.Height(); ++y)
    Convert(picture.ScanLine(y), converted.ScanLine(y), static_cast<std::size_t>(picture.Width()));
  return converted;
}

std::string ProfileDescription(TBytes iccProfile) {
  if (iccProfile.empty()) return {};
  SilenceLcms();
  cmsHPROFILE profile =
      cmsOpenProfileFromMem(iccProfile.data(), static_cast<cmsUInt32Number>(iccProfile.size()));
  if (!profile) return {};
  const cmsUInt32Number bytes =
      cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", nullptr, 0);
  std::wstring wide(bytes / sizeof(wchar_t), L'\0');
  if (!wide.empty())
    cmsGetProfileInfo(profile, cmsInfoDescription, "en", "US", wide.data(),
                      static_cast<cmsUInt32Number>(wide.size() * sizeof(wchar_t)));
  cmsCloseProfile(profile);
  return Utf8Of(wide.substr(0, wide.find(L'\0')));
}

std::shared_ptr<const TSrgbTransform> SrgbTransformFor(TBytes iccProfile) {
  if (iccProfile.empty()) return nullptr;
  SilenceLcms();
  static std::mutex guard;
  static std::deque<TCachedTransform> cache;
  std::string profile(iccProfile.begin(), iccProfile.end());
  const std::lock_guard lock(guard);
  for (const TCachedTransform& cached : cache)
    if (cached.Profile == profile) return cached.Transform;
  std::shared_ptr<const TSrgbTransform> made = MakeTransform(iccProfile);
  if (cache.size() == kCachedProfiles) cache.pop_front();
  cache.push_back({std::move(profile), made});
  return made;
}

}  // namespace vl
