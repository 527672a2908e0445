// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/RFPicPopupFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

#include "imaging/BitmapUtils.h"
#include "imaging/BmpCodec.h"
#include "imaging/ColourProfile.h"
#include "imaging/SafeFile.h"

namespace vl {
namespace {

// Holds the recent-files thumbnail file as one byte vector and makes the thumbnails stored in it.
// For reading, the constructor fills the vector, ReadHeader compares the signature with the name
// set before it, and ReadCount sets the count that ReadRecord checks its index against. For
// writing, the order is WriteHeader, WriteCount, WriteRecord, Commit: the records need the space
// WriteCount makes, images are appended behind that space, and the result reaches the disk only in
// Commit. The free functions size, shrink and colour-convert thumbnails and share no state with
// the class.
constexpr std::size_t kSignatureAt = 0;
constexpr std::size_t kVersionAt = 16;
constexpr std::size_t kCountAt = 20;
constexpr std::size_t kOffsetInRecord = 256;
constexpr std::size_t kDateInRecord = 260;

// Reads until end of file rather than trusting fstat: for a size of 100 the buffer has 101 bytes,
// and filling all of them means the file grew. A file that shrank is returned at its shorter
// length, so the readers must check every position against the vector.
std::vector<std::uint8_t> ReadFileBytes(const std::string& fileName) {
  const int fd = OpenInputFile(fileName);
  // Closes the descriptor on every way out, including the throws below.
  const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
    close(*f);
    delete f;
  });
  struct stat st {};
  if (fstat(fd, &st) != 0 || st.st_size > kRfpMaxFileSize)
    throw EInvalidGraphic("File \"" + fileName + "\" is not a recent-files file.");
  // One byte more than fstat saw, so that a file that grew meanwhile is noticed.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size) + 1);
  std::size_t size = 0;
  while (size < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EReadError("Stream read error: " + fileName + ": " + std::strerror(errno));
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  if (size == bytes.size())
    throw EInvalidGraphic("File \"" + fileName + "\" changed while it was read.");
  bytes.resize(size);
  return bytes;
}

// The casts to unsigned char are needed because tolower is undefined for negative values other
// than EOF, which a plain char from 0x80 up may be.
bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Create mode does not look at the file; the vector stays empty until WriteHeader gives it its
// first 24 bytes.
TPicPopupThumbnailFile::TPicPopupThumbnailFile(const std::string& fileName, TMode mode)
    : fileName_(fileName), mode_(mode) {
  if (mode == TMode::ReadOnly) bytes_ = ReadFileBytes(fileName);
}

TPicPopupThumbnailFile::TPicPopupThumbnailFile(std::vector<std::uint8_t> bytes)
    : mode_(TMode::ReadOnly), bytes_(std::move(bytes)) {}

void TPicPopupThumbnailFile::SetHeaderName(const std::string& name) {
  headerName_ = name.substr(0, kRfpMaxHeaderName);
}

// Checks no bounds, so the caller must know that four bytes exist at the position. Bytes 18 00 00
// 00 (hex) give 24 and FF FF FF FF gives -1. The top byte is made unsigned before the shift so
// that it does not run into the sign bit of an int.
std::int32_t TPicPopupThumbnailFile::ReadInt(std::size_t at) const {
  const std::uint8_t* p = bytes_.data() + at;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 |
                                   static_cast<std::uint32_t>(p[3]) << 24);
}

void TPicPopupThumbnailFile::WriteInt(std::size_t at, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i)
    bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// SetHeaderName must come first, as the signature is compared with that name. The length limit of
// 15 keeps the text inside bytes 1 to 15, short of the version.
bool TPicPopupThumbnailFile::ReadHeader() {
  if (bytes_.size() < kRfpHeaderSize) return false;
  const std::size_t length = bytes_[kSignatureAt];
  if (length > kRfpMaxHeaderName) return false;
  const std::string signature(reinterpret_cast<const char*>(bytes_.data()) + 1, length);
  if (!EqualIgnoringCase(signature, headerName_)) return false;
  Version = ReadInt(kVersionAt);
  return true;
}

void TPicPopupThumbnailFile::WriteHeader() {
  if (ReadOnlyMode()) return;
  if (bytes_.size() < kRfpHeaderSize) bytes_.resize(kRfpHeaderSize, 0);
  // Clears only the signature field, so that no rest of a longer name stays and a count already at
  // 20 is kept.
  std::fill(bytes_.begin(), bytes_.begin() + 16, std::uint8_t{0});
  bytes_[kSignatureAt] = static_cast<std::uint8_t>(headerName_.size());
  std::memcpy(bytes_.data() + 1, headerName_.data(), headerName_.size());
  WriteInt(kVersionAt, Version);
}

// The count stays 0 after a failure, which makes ReadRecord refuse every index. A count of 2 needs
// 24 + 2 * 264 = 552 bytes; the limit is tested first, so the product stays small.
bool TPicPopupThumbnailFile::ReadCount() {
  count_ = 0;
  if (bytes_.size() < kRfpHeaderSize) return false;
  const std::int32_t n = ReadInt(kCountAt);
  if (n < 0 || n > kRfpMaxCount) return false;
  if (kRfpHeaderSize + static_cast<std::size_t>(n) * kRfpRecordSize > bytes_.size()) return false;
  count_ = n;
  return true;
}

void TPicPopupThumbnailFile::WriteCount(std::int32_t n) {
  if (ReadOnlyMode() || n < 0) return;
  // Also cuts off whatever lies behind the records, so a call after WriteRecord would drop the
  // images already appended.
  bytes_.resize(kRfpHeaderSize + static_cast<std::size_t>(n) * kRfpRecordSize, 0);
  WriteInt(kCountAt, n);
  count_ = n;
}

bool TPicPopupThumbnailFile::ReadRecord(int index, std::string& path, std::int32_t& fileDate,
                                        TXBitmap* thumbnail) {
  if (!ReadOnlyMode() || index < 0 || index >= count_) return false;
  const std::size_t at = kRfpHeaderSize + static_cast<std::size_t>(index) * kRfpRecordSize;
  // The length is a single byte, so the path ends at byte 255 of the record at the latest, just
  // before the offset field.
  path.assign(reinterpret_cast<const char*>(bytes_.data()) + at + 1, bytes_[at]);
  fileDate = ReadInt(at + kDateInRecord);
  if (!thumbnail) return true;
  const std::int32_t offset = ReadInt(at + kOffsetInRecord);
  if (offset == kRfpNoThumbnail) {
    *thumbnail = TXBitmap();
    return true;
  }
  // Each thumbnail is a complete bitmap file: its own header says how long it is.
  const auto start = static_cast<std::size_t>(offset);
  // The lower limit also refuses negative offsets other than -1, whose conversion to size_t would
  // give a huge start.
  if (offset < kRfpHeaderSize || start + TBmpFileHeader::kSize > bytes_.size()) return false;
  const auto imageSize = static_cast<std::uint32_t>(ReadInt(start + 2));
  // Subtracting cannot wrap here, because the test above has shown that start lies inside the
  // vector.
  if (imageSize < TBmpFileHeader::kSize || imageSize > bytes_.size() - start) return false;
  try {
    // Decoded into a local bitmap, so that the caller's thumbnail is unchanged when the image
    // turns out to be unreadable.
    TXBitmap image;
    ReadBmp(TBytes(bytes_).subspan(start, imageSize), image,
            TCodecLimits{kRfpMaxThumbnailSide, kRfpMaxThumbnailSide * kRfpMaxThumbnailSide});
    *thumbnail = std::move(image);
    return true;
  } catch (const EXBitmapError&) {
    return false;
  }
}

void TPicPopupThumbnailFile::WriteRecord(int index, const std::string& path, std::int32_t fileDate,
                                         const TXBitmap* thumbnail) {
  if (ReadOnlyMode() || index < 0 || index >= count_) return;
  const std::size_t at = kRfpHeaderSize + static_cast<std::size_t>(index) * kRfpRecordSize;
  const std::size_t length = std::min<std::size_t>(path.size(), kRfpMaxPath);
  std::fill_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), kOffsetInRecord, std::uint8_t{0});
  bytes_[at] = static_cast<std::uint8_t>(length);
  std::memcpy(bytes_.data() + at + 1, path.data(), length);
  const bool hasThumbnail = thumbnail && !thumbnail->Empty();
  // The vector's present size is the position the image will get, so this must come before the
  // insert at the end.
  WriteInt(at + kOffsetInRecord,
           hasThumbnail ? static_cast<std::int32_t>(bytes_.size()) : kRfpNoThumbnail);
  WriteInt(at + kDateInRecord, fileDate);
  if (!hasThumbnail) return;
  const std::vector<std::uint8_t> image = EncodeBmp(*thumbnail);
  bytes_.insert(bytes_.end(), image.begin(), image.end());
}

// The side that exceeds the box by the larger factor decides the scale. For 1600 x 1200, 1200 / 70
// = 17.1 is below 1600 / 80 = 20, so the width becomes 80 and the height 0.75 * 80 = 60; 600 x
// 1200 gives 35 x 70. The width must not be 0, which the callers ensure by refusing empty bitmaps.
void MenuThumbnailSize(int width, int height, int& thumbWidth, int& thumbHeight) {
  constexpr int kBoxW = kMenuThumbBoxWidth;
  constexpr int kBoxH = kMenuThumbBoxHeight;
  thumbWidth = width;
  thumbHeight = height;
  const double ratio = static_cast<double>(height) / width;
  if (static_cast<double>(height) / kBoxH >= static_cast<double>(width) / kBoxW) {
    if (height > kBoxH) {
      thumbWidth = static_cast<int>(kBoxH / ratio);
      thumbHeight = kBoxH;
    }
  } else if (width > kBoxW) {
    thumbWidth = kBoxW;
    thumbHeight = static_cast<int>(ratio * kBoxW);
  }
  // A very flat picture such as 10000 x 10 would otherwise get a height of 0.
  thumbWidth = std::max(thumbWidth, 1);
  thumbHeight = std::max(thumbHeight, 1);
}

bool MakeMenuThumbnail(const std::string& fileName, TXBitmap& bitmap) {
  try {
    bitmap.LoadFromFile(fileName);
    if (bitmap.Empty()) return false;
    int w = 0, h = 0;
    MenuThumbnailSize(bitmap.Width(), bitmap.Height(), w, h);
    ShrinkInPlace(bitmap, w, h);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool MakeMenuThumbnailFrom(const TXBitmap& picture, TXBitmap& bitmap) {
  if (picture.Empty()) return false;
  int w = 0, h = 0;
  MenuThumbnailSize(picture.Width(), picture.Height(), w, h);
  if (w == picture.Width() && h == picture.Height())
    bitmap.Assign(picture);
  else
    AreaAverageResize(picture, bitmap, w, h);
  return true;
}

TXBitmap ShownMenuThumbnail(const std::string& fileName, const TXBitmap& thumbnail) {
  try {
    const auto transform = SrgbTransformFor(ReadPictureColour(fileName));
    if (!transform || thumbnail.Empty()) return {};
    // Converts a copy, so the given thumbnail keeps the file's own colours.
    TXBitmap shown(thumbnail);
    transform->ConvertInPlace(shown);
    return shown;
  } catch (const std::exception&) {
    return {};
  }
}

void TPicPopupThumbnailFile::Commit() {
  if (ReadOnlyMode()) return;
  TSafeFile file(fileName_);
  // The thumbnails of recently opened pictures are as private as the pictures may be.
  file.SetPermissions(S_IRUSR | S_IWUSR);
  file.Write(bytes_.data(), bytes_.size());
  file.Commit();
}

}  // namespace vl
