// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What a picture file is and what its metadata says about the photo, as text to show: the
/// summary of the properties dialog and every tag by name. Values read like exiftool prints
/// them where the two overlap.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/PictureCodecs.h"

namespace vl {

/// One tag as the second page lists it: "Exif.Photo.ExposureTime", "1/125 s".
struct TPhotoTag {
  std::string Name;
  std::string Value;
};

/// A position in degrees, north and east positive.
struct TGpsPosition {
  double Latitude = 0;
  double Longitude = 0;
};

/// The date taken and the camera (ReadCaptureInfo's, in text); empty when the file does not say.
struct TCaptureFields {
  std::string DateTaken;  ///< "2024:05:06 07:08:09", as DateTimeOriginal holds it
  std::string Make;
  std::string Model;
};

/// Every text is UTF-8 (the file's bytes where a tag holds no valid text are kept as they are)
/// and empty when the file does not say.
struct TPhotoProperties {
  std::string FileName;  ///< without its directory
  std::optional<std::uint64_t> FileBytes;
  std::string Format;  ///< "JPEG", "PNG", ...
  int Width = 0;       ///< as the picture is shown (turned upright); 0 when unknown
  int Height = 0;
  TSampleDepth Depth;
  std::string ColourProfile;  ///< the embedded profile's description
  TCaptureFields Capture;
  std::string Lens;
  std::string ExposureTime;  ///< "1/125"
  std::string Aperture;      ///< "2.8"
  std::string Iso;           ///< "200"
  std::string FocalLength;   ///< "50.0 mm"
  std::string Flash;         ///< "On, Fired"
  std::string Orientation;   ///< "Rotate 90 CW"
  std::optional<TGpsPosition> Gps;
  std::string Author;
  std::string Copyright;
  /// Exif, then XMP, then IPTC, in the order the blocks hold them (at most kMostPhotoTags).
  std::vector<TPhotoTag> Tags;
};

/// The most tags listed, and the longest value shown (in bytes, cut at a character boundary);
/// a file may hold any number of either.
inline constexpr std::size_t kMostPhotoTags = 4000;
inline constexpr std::size_t kLongestTagValue = 1000;

/// The properties of the picture file `fileName`. Never throws: what cannot be read (the file,
/// its headers or a damaged metadata block) stays empty.
TPhotoProperties ReadPhotoProperties(const std::string& fileName);

/// The metadata part alone (colour profile, capture fields, tags) of a file held in memory.
/// Never throws.
TPhotoProperties PhotoMetadataOf(TBytes file);

/// "7.9 kB": 1000 bytes to the kilobyte, bytes below 2000 as they are.
std::string FileSizeText(std::uint64_t bytes);
/// "24 bits (8 bits x 3 channels)", "8 bits (palette)"; empty when unknown.
std::string SampleDepthText(const TSampleDepth& depth);
/// "48 deg 51' 27.00\" N, 2 deg 17' 40.20\" W".
std::string GpsPositionText(const TGpsPosition& position);
/// "48.8575, -2.2945": signed degrees, at most 7 decimals.
std::string GpsDegreesText(const TGpsPosition& position);
/// "geo:48.8575,-2.2945" (RFC 5870).
std::string GeoUri(const TGpsPosition& position);

}  // namespace vl
