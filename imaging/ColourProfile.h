// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Showing a picture whose file carries a colour profile: the conversion of its pixels from
/// that profile to sRGB (the display's colours) through lcms2, one cached transform a profile.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/PictureCodecs.h"
#include "imaging/PictureColour.h"
#include "imaging/XBitmap.h"

namespace vl {

/// A perceptual transform from one RGB profile to sRGB on blue-green-red bytes, precalculated
/// for 8 bits. Safe to use from several threads at once.
class TSrgbTransform {
 public:
  explicit TSrgbTransform(void* transform) : transform_(transform) {}
  ~TSrgbTransform();
  TSrgbTransform(const TSrgbTransform&) = delete;
  TSrgbTransform& operator=(const TSrgbTransform&) = delete;

  /// Converts `count` pixels; `from` and `to` may be the same row.
  void Convert(const std::uint8_t* from, std::uint8_t* to, std::size_t count) const;
  /// `picture` converted, of the same size (the picture itself is left as it is), on all cores.
  TXBitmap Converted(const TXBitmap& picture) const;
  /// `target` becomes `picture` converted, on all cores, in its own memory when it already has
  /// the picture's size (so that converting picture after picture allocates nothing).
  void ConvertInto(const TXBitmap& picture, TXBitmap& target) const;
  /// Converts every row of `picture` on the calling thread (small pictures: thumbnails).
  void ConvertInPlace(TXBitmap& picture) const;

 private:
  void* transform_;  ///< the lcms2 transform (cmsHTRANSFORM)
};

/// The transform for an ICC profile, made once and kept for the next picture with the same
/// profile. None for an empty profile (a picture taken as sRGB), for one lcms2 cannot read and
/// for one that is not an RGB profile: the picture is shown unconverted then.
std::shared_ptr<const TSrgbTransform> SrgbTransformFor(TBytes iccProfile);

/// The RGB profile of a coded colour description: its primaries and white with its transfer
/// curve. Empty for sRGB itself (1 and 13), for primaries or transfers it does not know, and for
/// the high dynamic range transfers (PQ, HLG), whose pictures are shown unconverted.
std::vector<std::uint8_t> CodedColourProfile(const TCodedColour& coded);

/// The transform for a file's colour description: its ICC profile when lcms2 can use it, else
/// its coded description's profile; none for a picture taken as sRGB.
std::shared_ptr<const TSrgbTransform> SrgbTransformFor(const TPictureColour& colour);

/// The profile's own name ("sRGB IEC61966-2.1", its description tag, in English where it has a
/// choice); empty for a profile lcms2 cannot read or one without a description.
std::string ProfileDescription(TBytes iccProfile);

}  // namespace vl
