// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The thumbnail cache file "picbrowser.pbf": its layout, reading and checking it, and writing
/// it in the current layout.
///
/// Layout of version 1; every integer is 32-bit signed little-endian:
///
///   0     1    signature length (15)
///   1     15   "Picture Browser"
///   16    4    file version (1)
///   20    4    entry count N
///   24    275N entries, in display order:
///                0    1    name length L (0..254)
///                1    254  name bytes (those after the L-th are zero here, ignored on reading)
///                255  4    file date (MS-DOS date and time of the last write, local time)
///                259  4    picture width
///                263  4    picture height
///                267  4    thumbnail offset, from the start of the data area
///                271  4    thumbnail size
///   24+275N ...    data area: one JPEG stream per entry, in any order
///
/// The current layout (version 2) is version 1 with each picture's date taken and camera at
/// the end of the data area, where a reader of version 1 finds bytes no entry points to:
///
///   ...   T    capture table:
///                0    4    entry count N, as in the header
///                4    ...  N records, in the entries' order:
///                       0      1  flags: bit 0 set when the picture has a date taken
///                       1      8  date taken, seconds from 1970-01-01 00:00:00 on the
///                                 camera's clock (no time zone), signed 64-bit; 0 without
///                       9      1  make length M (0..255)
///                       10     M  make bytes
///                       10+M   1  model length K (0..255)
///                       11+M   K  model bytes
///   end-4 4    T, the capture table's size
///
/// A capture table that does not add up is ignored (the thumbnails are still read); the
/// pictures' tags are then read again, as for a file of version 1.
///
/// The old layout (version 0) has no signature: the count is at 0, the entries start at 4 and
/// the offsets count from the start of the file. A file with the signature and version 0 has
/// the 24-byte header but file-relative offsets.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDateTime>
#include <QString>

#include "imaging/FileDate.h"
#include "imaging/PictureMetadata.h"

namespace vl {

/// Fixed sizes and names of the cache file.
constexpr char kPicBrowserFileName[] = "picbrowser.pbf";
constexpr char kPicBrowserSignature[] = "Picture Browser";
constexpr int kPicBrowserSignatureLength = 15;
constexpr int kPicBrowserHeaderSize = 24;    ///< header of version 1 and later
constexpr int kPicBrowserOldHeaderSize = 4;  ///< header of version 0 (the count alone)
constexpr int kPicBrowserEntrySize = 275;
/// The version written: version 1 with the capture table.
constexpr std::int32_t kPicBrowserCurrentVersion = 2;
constexpr std::int32_t kPicBrowserCaptureVersion = 2;  ///< the first with the capture table
constexpr int kPicBrowserNameField = 255;              ///< length byte and 254 name bytes
constexpr int kPicBrowserMaxStoredName = 254;
constexpr int kMaxFileRecordName = 255;  ///< names are cut to this many bytes
/// Offsets and sizes are 32-bit, which bounds the data area.
constexpr std::int64_t kMaxThumbDataSize = INT32_MAX;

/// One entry: a picture file of the directory and where its thumbnail lies.
struct TFileRecord {
  std::string Name;           ///< file name without directory, as the file system's bytes (UTF-8)
  std::int32_t Width = 0;     ///< picture width (not the thumbnail's)
  std::int32_t Height = 0;    ///< picture height
  std::int32_t FileDate = 0;  ///< MS-DOS date and time of the last write
  std::int32_t Offset = 0;    ///< thumbnail start in ThumbData
  std::int32_t Size = 0;      ///< thumbnail length in bytes
  TCaptureInfo Capture;       ///< the date taken and camera
  /// Whether Capture was read from the picture; false for an entry of a cache file that
  /// predates the capture table.
  bool CaptureKnown = false;
  // Not stored in the file:
  /// Why no thumbnail could be made (then there is none, and the entry stays out of the file);
  /// empty for an entry with its thumbnail.
  std::string Failure;
  bool Failed() const { return !Failure.empty(); }
  QString Caption;  ///< the name as drawn, possibly cut and ending in "..."
  int CaptionLeft = 0;
  int ThumbLeft = 0;
  int ThumbTop = 0;
};

using TFileRecords = std::vector<std::unique_ptr<TFileRecord>>;

/// The cache file's bytes in memory with its version and header size.
class TPicBrowserFile {
 public:
  TPicBrowserFile() = default;
  explicit TPicBrowserFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::int32_t FileVersion() const { return fileVersion_; }
  std::int32_t HeaderSize() const { return headerSize_; }
  /// Sets FileVersion and HeaderSize (24 when version > 0, else 4).
  void SetFileVersion(std::int32_t version);

  /// Reads the signature at 0; on a match (ignoring case) reads the version and makes the
  /// header 24 bytes, else version 0 and header 4. Returns FileVersion.
  std::int32_t ReadHeader();
  /// Writes the signature and FileVersion at 0.
  void WriteHeader();
  /// The count at HeaderSize - 4; false when the file is too short.
  bool ReadCount(std::int32_t& count);
  void WriteCount(std::int32_t count);
  /// One entry at the current position; false when the file ends first or the name length
  /// exceeds the 254 bytes the field holds. The position moves past the entry either way.
  bool ReadEntry(TFileRecord& entry);
  /// Writes one entry at the current position. A name longer than 254 bytes throws
  /// std::length_error (callers leave such entries out).
  void WriteEntry(const TFileRecord& entry);

  std::int64_t Position() const { return position_; }
  void Seek(std::int64_t position) { position_ = position; }
  std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
  void SetSize(std::int64_t size) { bytes_.resize(static_cast<std::size_t>(size)); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  bool Read(void* data, std::int64_t size);
  void Write(const void* data, std::int64_t size);

  std::vector<std::uint8_t> bytes_;
  std::int64_t position_ = 0;
  std::int32_t fileVersion_ = 0;
  std::int32_t headerSize_ = kPicBrowserOldHeaderSize;
};

/// What a cache file holds, offsets counted from the start of the data area.
struct TPicBrowserContents {
  std::int32_t FileVersion = 0;  ///< as read; offsets are made relative for version 0 too
  /// Every entry's CaptureKnown: the file had a sound capture table.
  bool CaptureRead = false;
  TFileRecords Entries;
  std::vector<std::uint8_t> ThumbData;
};

/// Reads and checks a whole cache file. False when it cannot be read or is truncated or
/// inconsistent: an entry whose name is no plain file name of the directory or names a file
/// an earlier entry names too, a picture size that is not positive, a thumbnail outside the
/// data area or overlapping another.
bool ReadPicBrowserFile(const std::string& path, TPicBrowserContents& contents);

/// Who may read a cache file that is written.
enum class TCacheAccess {
  AsCreated,  ///< what an ordinary new file gets; a replaced file keeps its permissions
  OwnerOnly,  ///< 0600: the thumbnails show pictures that others may not read
};

/// Writes the entries in order, the data area unchanged and the capture table, in the current
/// layout (kPicBrowserCurrentVersion), replacing
/// the file only once all of it is written. Entries whose name does not fit the name field are
/// left out. False when it cannot be written (the old file is then intact).
bool WritePicBrowserFile(const std::string& path, const TFileRecords& entries,
                         const std::vector<std::uint8_t>& thumbData,
                         TCacheAccess access = TCacheAccess::AsCreated);

/// The local date and time of an MS-DOS value (imaging/FileDate); invalid for impossible
/// fields.
QDateTime DateTimeFromDosDateTime(std::int32_t dosDateTime);

}  // namespace vl
