// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What a picture file says of its colours, read from its headers without its pixels: an
/// embedded ICC profile (JPEG APP2, PNG iCCP, WebP ICCP, the TIFF tag, HEIF and AVIF colour
/// boxes) or the coded colour description of HEIF and AVIF files (primaries, transfer and
/// matrix, as ITU-T H.273 numbers them).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/PictureCodecs.h"

struct heif_image_handle;

namespace vl {

/// H.273 code points; 2 is "unspecified" for each.
struct TCodedColour {
  int Primaries = 2;
  int Transfer = 2;
  int Matrix = 2;
  bool FullRange = true;

  bool operator==(const TCodedColour&) const = default;
};

/// H.273 code points the conversion knows.
namespace h273 {
inline constexpr int kPrimariesBt709 = 1;
inline constexpr int kPrimariesBt470M = 4;
inline constexpr int kPrimariesBt470Bg = 5;
inline constexpr int kPrimariesBt601 = 6;
inline constexpr int kPrimariesSmpte240 = 7;
inline constexpr int kPrimariesBt2020 = 9;
inline constexpr int kPrimariesDciP3 = 11;
inline constexpr int kPrimariesDisplayP3 = 12;
inline constexpr int kPrimariesEbu3213 = 22;

inline constexpr int kTransferBt709 = 1;
inline constexpr int kTransferGamma22 = 4;
inline constexpr int kTransferGamma28 = 5;
inline constexpr int kTransferBt601 = 6;
inline constexpr int kTransferSmpte240 = 7;
inline constexpr int kTransferLinear = 8;
inline constexpr int kTransferSrgb = 13;
inline constexpr int kTransferBt2020Ten = 14;
inline constexpr int kTransferBt2020Twelve = 15;
inline constexpr int kTransferPq = 16;
inline constexpr int kTransferHlg = 18;
}  // namespace h273

/// A file's colour description; with neither, the picture is taken as sRGB.
struct TPictureColour {
  std::vector<std::uint8_t> Icc;      ///< the embedded profile's bytes, empty for none
  std::optional<TCodedColour> Coded;  ///< the coded description, when the file has one

  bool Empty() const { return Icc.empty() && !Coded; }
};

/// The coded colour description of a HEIF or AVIF picture as libheif reads it; none when the
/// picture has none.
std::optional<TCodedColour> HeifCodedColour(const heif_image_handle* handle);

/// The largest embedded profile read (profiles with big tables stay well below).
inline constexpr std::size_t kMaxEmbeddedProfile = 16u << 20;

/// The colour description of a picture file of `format`, from its headers. Never throws: a
/// damaged or missing description gives none.
TPictureColour ReadPictureColour(const TPictureFileReader& file, TPictureFormat format);
/// The same for a file held in memory.
TPictureColour ReadPictureColour(TBytes data, TPictureFormat format);
/// The same for the file `fileName`, its format known by content; none when it cannot be read.
TPictureColour ReadPictureColour(const std::string& fileName);

}  // namespace vl
