// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The recent-files thumbnail file "Vermilux.rfp" (`TPicPopupThumbnailFile`), free of widgets
/// so that the fuzz targets and the sanitizer build read it too.
///
/// Layout; every integer is 32-bit signed little-endian:
///
///   0     1     signature length (at most 15)
///   1     15    signature text (bytes after the length are not significant)
///   16    4     version (written as 1, ignored on reading)
///   20    4     entry count N, most recent first
///   24    264N  entry records:
///                 0    1    path length (0 ... 255)
///                 1    255  path bytes (those after the length are not significant)
///                 256  4    file position of the entry's BMP image, -1 for none
///                 260  4    MS-DOS date and time of the file when the thumbnail was made
///   24+264N ... one complete BMP file image per entry with a thumbnail, in entry order

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/XBitmap.h"

namespace vl {

constexpr char kRecentFilesFileName[] = "Vermilux.rfp";
constexpr char kRecentFilesHeaderName[] = "Vermilux RFP";
constexpr int kRfpMaxHeaderName = 15;
constexpr int kRfpHeaderSize = 24;
constexpr int kRfpRecordSize = 264;
constexpr int kRfpMaxPath = 255;
constexpr std::int32_t kRfpNoThumbnail = -1;
/// Most entries a file may claim: the menu keeps at most 255 (`MaxFileList` is a byte).
constexpr std::int32_t kRfpMaxCount = 255;
/// Largest file read; 255 thumbnails of 80 x 70 take about 4.4 MB.
constexpr std::int64_t kRfpMaxFileSize = 16 * 1024 * 1024;
/// Largest thumbnail side read back (those made here are at most 80 x 70).
constexpr int kRfpMaxThumbnailSide = 1024;

/// The box a menu thumbnail fits in.
constexpr int kMenuThumbBoxWidth = 80;
constexpr int kMenuThumbBoxHeight = 70;

/// The thumbnail size of a w x h picture: fitted into the box, never enlarged, at least 1 x 1.
void MenuThumbnailSize(int width, int height, int& thumbWidth, int& thumbHeight);
/// The thumbnail of a picture file for the menu: loaded by content and reduced by area average
/// (ShrinkInPlace). False (bitmap unspecified) when it cannot be loaded. Safe on any thread.
bool MakeMenuThumbnail(const std::string& fileName, TXBitmap& bitmap);
/// The thumbnail for the menu of a picture already read, as MakeMenuThumbnail makes it from the
/// picture's file, the rows spread over the workers; false (bitmap untouched) for an empty one.
bool MakeMenuThumbnailFrom(const TXBitmap& picture, TXBitmap& bitmap);
/// The thumbnail of a picture file in sRGB: converted from the colours the file says it has;
/// empty when the file's colours are sRGB's, so that the thumbnail is shown as it is. Never
/// throws; safe on any thread.
TXBitmap ShownMenuThumbnail(const std::string& fileName, const TXBitmap& thumbnail);

/// The file in memory: opened read-only (the whole file read through OpenInputFile, refused
/// when larger than kRfpMaxFileSize) or created empty for writing, which `Commit` puts in
/// place of the old file in one step (TSafeFile). Writing operations do nothing in read mode
/// and reading of records does nothing in write mode.
class TPicPopupThumbnailFile {
 public:
  enum class TMode { ReadOnly, Create };

  /// ReadOnly throws EFOpenError / EReadError / EInvalidGraphic when the file cannot be read.
  TPicPopupThumbnailFile(const std::string& fileName, TMode mode);
  /// Reads the given bytes (the fuzz targets and tests).
  explicit TPicPopupThumbnailFile(std::vector<std::uint8_t> bytes);

  bool ReadOnlyMode() const { return mode_ == TMode::ReadOnly; }
  std::int32_t Version = 1;
  static constexpr int HeaderSize = kRfpHeaderSize;
  static constexpr int RecordSize = kRfpRecordSize;
  const std::string& HeaderName() const { return headerName_; }
  /// Cut to its first 15 characters.
  void SetHeaderName(const std::string& name);
  std::int32_t Count() const { return count_; }

  /// True when the signature equals HeaderName ignoring case; reads the version.
  bool ReadHeader();
  void WriteHeader();
  /// The entry count; false when the file is too short or the count is negative, above
  /// kRfpMaxCount or more records than the file holds.
  bool ReadCount();
  /// Writes n at 20 and makes the file 24 + 264 n bytes long.
  void WriteCount(std::int32_t n);
  /// The record's path and date, and when `thumbnail` is given, its BMP image (emptied for an
  /// offset of -1). False for an index past Count, an offset outside the file, an image whose
  /// own file size reaches past the file's end, or one that is not a readable bitmap of at most
  /// kRfpMaxThumbnailSide on a side.
  bool ReadRecord(int index, std::string& path, std::int32_t& fileDate, TXBitmap* thumbnail);
  /// Writes the record (the path cut to 255 bytes); a non-empty thumbnail is appended at the
  /// end of the file and its position stored, else -1.
  void WriteRecord(int index, const std::string& path, std::int32_t fileDate,
                   const TXBitmap* thumbnail);
  /// Writes the file in place of the old one; throws EFCreateError (the old file then stays).
  void Commit();

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::int32_t ReadInt(std::size_t at) const;
  void WriteInt(std::size_t at, std::int32_t value);

  std::string fileName_;
  TMode mode_;
  std::vector<std::uint8_t> bytes_;
  std::string headerName_;
  std::int32_t count_ = 0;
};

}  // namespace vl
