// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/PicDBFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <unordered_set>

#include <QByteArray>

#include "imaging/SafeFile.h"

namespace vl {
namespace {

// Shifting an unsigned copy fixes the byte order whatever the host's is: 300 is stored as 2C 01 00
// 00.
void PutInt32(std::uint8_t* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
  p[2] = static_cast<std::uint8_t>(u >> 16);
  p[3] = static_cast<std::uint8_t>(u >> 24);
}

// Each byte is widened to unsigned before its shift; as a plain int, a top byte of 80 hex or more
// would be shifted into the sign bit.
std::int32_t GetInt32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

/// A name read from a cache file must name a file of the directory itself: no separator, no
/// NUL, not "." or "..". Anything else would reach outside the directory.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

/// Reads the entries behind the header; throws when one is damaged or they disagree.
TFileRecords ReadEntries(TPicBrowserFile& file, std::int32_t count, std::int64_t dataStart,
                         std::int64_t dataEnd) {
  const std::int64_t dataSize = dataEnd - dataStart;
  TFileRecords entries;
  entries.reserve(static_cast<std::size_t>(count));
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  ranges.reserve(static_cast<std::size_t>(count));
  std::unordered_set<std::string> names;
  file.Seek(file.HeaderSize());
  for (std::int32_t i = 0; i < count; ++i) {
    auto entry = std::make_unique<TFileRecord>();
    if (!file.ReadEntry(*entry) || !IsPlainFileName(entry->Name))
      throw std::runtime_error("bad entry");
    // One file listed twice would show twice, the second time with another thumbnail.
    if (!names.insert(entry->Name).second) throw std::runtime_error("name listed twice");
    std::int64_t offset = entry->Offset;
    if (file.FileVersion() == 0) offset -= dataStart;
    // Each thumbnail must lie inside the data area and no two may overlap, or removing one
    // would move another's start in front of its bytes.
    if (offset < 0 || entry->Size <= 0 || offset + entry->Size > dataSize)
      throw std::runtime_error("thumbnail outside the data area");
    entry->Offset = static_cast<std::int32_t>(offset);
    if (entry->Width <= 0 || entry->Height <= 0) throw std::runtime_error("bad size");
    ranges.emplace_back(offset, offset + entry->Size);
    entries.push_back(std::move(entry));
  }
  std::sort(ranges.begin(), ranges.end());
  for (std::size_t i = 1; i < ranges.size(); ++i)
    if (ranges[i].first < ranges[i - 1].second) throw std::runtime_error("overlap");
  return entries;
}

// ---- the capture table ----------------------------------------------------------------------

constexpr std::uint8_t kHasDateTaken = 1;

void PutText(std::vector<std::uint8_t>& out, const std::string& text) {
  const std::size_t size = std::min(text.size(), kMaxCaptureText);
  out.push_back(static_cast<std::uint8_t>(size));
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(size));
}

/// The capture table of the stored entries with its size behind it.
std::vector<std::uint8_t> CaptureTable(const std::vector<const TFileRecord*>& stored) {
  std::vector<std::uint8_t> table(4);
  PutInt32(table.data(), static_cast<std::int32_t>(stored.size()));
  for (const TFileRecord* entry : stored) {
    const TCaptureInfo& capture = entry->Capture;
    table.push_back(capture.DateTaken ? kHasDateTaken : 0);
    const auto date = static_cast<std::uint64_t>(capture.DateTaken.value_or(0));
    for (int shift = 0; shift < 64; shift += 8)
      table.push_back(static_cast<std::uint8_t>(date >> shift));
    PutText(table, capture.Make);
    PutText(table, capture.Model);
  }
  const std::size_t size = table.size();
  table.resize(size + 4);
  PutInt32(table.data() + size, static_cast<std::int32_t>(size));
  return table;
}

/// Reads the records of a capture table; false when it does not add up.
class TCaptureTableReader {
 public:
  TCaptureTableReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool Read(TFileRecords& entries) {
    std::uint8_t count[4];
    if (!Take(count, 4) || GetInt32(count) != std::ssize(entries)) return false;
    for (auto& entry : entries) {
      std::uint8_t head[9];
      if (!Take(head, 9) || !TakeText(entry->Capture.Make) || !TakeText(entry->Capture.Model))
        return false;
      std::uint64_t date = 0;
      for (int i = 8; i >= 1; --i)
        date = date << 8 | head[i];
      if (head[0] & kHasDateTaken) entry->Capture.DateTaken = static_cast<std::int64_t>(date);
    }
    return at_ == size_;
  }

 private:
  bool Take(std::uint8_t* into, std::size_t n) {
    if (n > size_ - at_) return false;
    std::memcpy(into, data_ + at_, n);
    at_ += n;
    return true;
  }
  bool TakeText(std::string& text) {
    std::uint8_t length = 0;
    if (!Take(&length, 1) || length > size_ - at_) return false;
    text.assign(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return true;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

/// Where the capture table of a file begins, behind the thumbnails: none when the file has
/// none or its size does not fit between the data area's start and the end.
std::optional<std::int64_t> CaptureTableStart(const TPicBrowserFile& file, std::int64_t dataStart) {
  if (file.FileVersion() < kPicBrowserCaptureVersion || file.Size() - dataStart < 4)
    return std::nullopt;
  const std::int64_t size = GetInt32(file.Bytes().data() + file.Size() - 4);
  if (size < 4 || size > file.Size() - 4 - dataStart) return std::nullopt;
  return file.Size() - 4 - size;
}

/// Reads the capture table into the entries; false, leaving every entry's capture unknown,
/// when it does not add up.
bool ReadCaptureTable(const TPicBrowserFile& file, std::int64_t tableStart, TFileRecords& entries) {
  TCaptureTableReader reader(file.Bytes().data() + tableStart,
                             static_cast<std::size_t>(file.Size() - 4 - tableStart));
  const bool read = reader.Read(entries);
  for (auto& entry : entries) {
    if (!read) entry->Capture = TCaptureInfo{};
    entry->CaptureKnown = read;
  }
  return read;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MS-DOS dates

QDateTime DateTimeFromDosDateTime(std::int32_t dosDateTime) {
  // Unsigned, so that years from 2044 on, which set the top bit, do not shift in sign bits. From
  // the top the fields are 7 bits of years since 1980, 4 of month, 5 of day, 5 of hour, 6 of
  // minute and 5 of second pairs: 5A2163C5 hex gives 2025-01-01 12:30:10.
  const auto v = static_cast<std::uint32_t>(dosDateTime);
  const QDate date(static_cast<int>(v >> 25) + 1980, static_cast<int>(v >> 21 & 15),
                   static_cast<int>(v >> 16 & 31));
  const int hour = static_cast<int>(v >> 11 & 31);
  const int minute = static_cast<int>(v >> 5 & 63);
  const int second = static_cast<int>(v & 31) * 2;
  // The bit fields can hold impossible values, such as month 0 in a zero value or second 62 from a
  // stored 31; these give an invalid QDateTime.
  if (!date.isValid() || !QTime::isValid(hour, minute, second)) return {};
  return QDateTime(date, QTime(hour, minute, second), Qt::LocalTime);
}

// ---------------------------------------------------------------------------------------------
// TPicBrowserFile

void TPicBrowserFile::SetFileVersion(std::int32_t version) {
  fileVersion_ = version;
  headerSize_ = version > 0 ? kPicBrowserHeaderSize : kPicBrowserOldHeaderSize;
}

bool TPicBrowserFile::Read(void* data, std::int64_t size) {
  // Comparing with the bytes left avoids overflow in position_ + size and also refuses a position
  // beyond the end. A failed read leaves the position where it was.
  if (position_ < 0 || size < 0 || size > Size() - position_) return false;
  std::memcpy(data, bytes_.data() + position_, static_cast<std::size_t>(size));
  position_ += size;
  return true;
}

void TPicBrowserFile::Write(const void* data, std::int64_t size) {
  // The buffer grows only when the write passes its end; otherwise existing bytes are overwritten
  // in place. The position must not be negative, as it is not checked here.
  if (position_ + size > Size()) SetSize(position_ + size);
  std::memcpy(bytes_.data() + position_, data, static_cast<std::size_t>(size));
  position_ += size;
}

std::int32_t TPicBrowserFile::ReadHeader() {
  // Version 0 is set up first, so each early return below leaves the object describing the old
  // layout.
  headerSize_ = kPicBrowserOldHeaderSize;
  fileVersion_ = 0;
  position_ = 0;
  std::uint8_t head[1 + kPicBrowserSignatureLength];
  if (!Read(head, sizeof head)) return 0;
  // The length byte takes part in the comparison: a signature of another length is no match.
  const QByteArray text(reinterpret_cast<const char*>(head + 1), kPicBrowserSignatureLength);
  if (head[0] != kPicBrowserSignatureLength ||
      text.compare(kPicBrowserSignature, Qt::CaseInsensitive) != 0)
    return 0;
  std::uint8_t version[4];
  if (!Read(version, 4)) return 0;
  fileVersion_ = GetInt32(version);
  // Signature (16 bytes) and version (4) come in front of the count: 4 + 20 = 24.
  headerSize_ += 20;
  return fileVersion_;
}

void TPicBrowserFile::WriteHeader() {
  // Covers the first 20 bytes only; the count that completes the header is left to WriteCount.
  std::uint8_t head[kPicBrowserHeaderSize - 4];
  head[0] = kPicBrowserSignatureLength;
  std::memcpy(head + 1, kPicBrowserSignature, kPicBrowserSignatureLength);
  PutInt32(head + 16, fileVersion_);
  position_ = 0;
  Write(head, sizeof head);
}

bool TPicBrowserFile::ReadCount(std::int32_t& count) {
  // The count is the header's last field, at 20 in the current layout and at 0 in the old one.
  // Reading it leaves the position at the first entry.
  position_ = headerSize_ - 4;
  std::uint8_t b[4];
  if (!Read(b, 4)) return false;
  count = GetInt32(b);
  return true;
}

void TPicBrowserFile::WriteCount(std::int32_t count) {
  // SetFileVersion must have run before this, or the count lands at 0 over the signature.
  // Afterwards the position is at the first entry, where WritePicBrowserFile goes on with
  // WriteEntry.
  position_ = headerSize_ - 4;
  std::uint8_t b[4];
  PutInt32(b, count);
  Write(b, 4);
}

bool TPicBrowserFile::ReadEntry(TFileRecord& entry) {
  std::uint8_t e[kPicBrowserEntrySize];
  if (!Read(e, sizeof e)) return false;
  // A length of 255 would take the first byte of the date at offset 255 into the name.
  if (e[0] > kPicBrowserMaxStoredName) return false;
  entry.Name.assign(reinterpret_cast<const char*>(e + 1), e[0]);
  entry.FileDate = GetInt32(e + 255);
  entry.Width = GetInt32(e + 259);
  entry.Height = GetInt32(e + 263);
  entry.Offset = GetInt32(e + 267);
  entry.Size = GetInt32(e + 271);
  return true;
}

void TPicBrowserFile::WriteEntry(const TFileRecord& entry) {
  if (entry.Name.size() > kPicBrowserMaxStoredName)
    throw std::length_error("file name too long for the cache entry");
  // Zeroed so that the bytes behind a short name are the same on each write and carry no stray
  // memory.
  std::uint8_t e[kPicBrowserEntrySize] = {};
  e[0] = static_cast<std::uint8_t>(entry.Name.size());
  std::memcpy(e + 1, entry.Name.data(), entry.Name.size());
  PutInt32(e + 255, entry.FileDate);
  PutInt32(e + 259, entry.Width);
  PutInt32(e + 263, entry.Height);
  PutInt32(e + 267, entry.Offset);
  PutInt32(e + 271, entry.Size);
  Write(e, sizeof e);
}

// ---------------------------------------------------------------------------------------------
// Reading and writing whole files

bool ReadPicBrowserFile(const std::string& path, TPicBrowserContents& contents) {
  try {
    std::vector<std::uint8_t> bytes;
    // Offsets are 32-bit: a larger cache file cannot be consistent.
    if (!ReadInputFile(path, bytes, kMaxThumbDataSize + kPicBrowserHeaderSize)) return false;
    TPicBrowserFile file(std::move(bytes));
    file.ReadHeader();
    std::int32_t count = 0;
    if (!file.ReadCount(count) || count < 0) return false;
    const std::int64_t dataStart = file.HeaderSize() + std::int64_t{kPicBrowserEntrySize} * count;
    if (dataStart > file.Size()) return false;
    // The thumbnails end where a capture table begins. Thumbnails that reach into what looks
    // like one make it no table: the file is then read as one of version 1.
    std::optional<std::int64_t> tableStart = CaptureTableStart(file, dataStart);
    TFileRecords entries;
    if (tableStart) {
      try {
        entries = ReadEntries(file, count, dataStart, *tableStart);
      } catch (const std::runtime_error&) {
        tableStart.reset();
      }
    }
    if (!tableStart) entries = ReadEntries(file, count, dataStart, file.Size());
    const std::int64_t dataEnd = tableStart.value_or(file.Size());
    if (dataEnd - dataStart > kMaxThumbDataSize) return false;
    contents.CaptureRead = tableStart && ReadCaptureTable(file, *tableStart, entries);
    contents.Entries = std::move(entries);
    contents.FileVersion = file.FileVersion();
    contents.ThumbData.assign(file.Bytes().begin() + dataStart, file.Bytes().begin() + dataEnd);
    return true;
  } catch (...) {
    contents = TPicBrowserContents{};
    return false;
  }
}

bool WritePicBrowserFile(const std::string& path, const TFileRecords& entries,
                         const std::vector<std::uint8_t>& thumbData, TCacheAccess access) {
  try {
    // Entries whose name fills all 255 bytes cannot be stored in the 254-byte name field, and
    // entries without a thumbnail have nothing to store; they stay out of the file and are
    // found as new files (and tried again) at the next visit.
    std::vector<const TFileRecord*> stored;
    stored.reserve(entries.size());
    for (const auto& entry : entries)
      if (entry->Name.size() <= kPicBrowserMaxStoredName && !entry->Failed())
        stored.push_back(entry.get());

    TPicBrowserFile head;
    head.SetFileVersion(kPicBrowserCurrentVersion);
    head.SetSize(kPicBrowserHeaderSize + std::int64_t{kPicBrowserEntrySize} * std::ssize(stored));
    head.WriteHeader();
    head.WriteCount(static_cast<std::int32_t>(stored.size()));
    for (const TFileRecord* entry : stored)
      head.WriteEntry(*entry);

    TSafeFile file(path);
    if (access == TCacheAccess::OwnerOnly) file.SetPermissions(S_IRUSR | S_IWUSR);
    file.Write(head.Bytes().data(), head.Bytes().size());
    file.Write(thumbData.data(), thumbData.size());
    const std::vector<std::uint8_t> table = CaptureTable(stored);
    file.Write(table.data(), table.size());
    file.Commit();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vl
