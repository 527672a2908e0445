// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail database's entries and their thumbnail bytes: finding them, appending them,
// and the changes the browser makes (added, updated, deleted, moved and renamed pictures, and
// the thumbnails carried along with a copied, moved or turned file).
#include "browser/PicDB.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>

#include "browser/ThumbCodec.h"
#include "imaging/FileDate.h"
#include "imaging/LosslessTurn.h"
#include "imaging/PictureMetadata.h"
#include "imaging/XBitmap.h"

namespace vl {
namespace {

// The limit counts bytes, not characters.
std::string CutName(const std::string& name) {
  return name.size() > kMaxFileRecordName ? name.substr(0, kMaxFileRecordName) : name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Entries

TFileRecord* TCustomPictureDB::GetEntry(int index) const {
  // The pointer is borrowed from items_. It survives moves and additions, since the records are
  // held by pointer, but not the deletion of its entry.
  if (index < 0 || index >= EntryCount()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

int TCustomPictureDB::IndexOfEntry(const TFileRecord* entry) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == entry) return static_cast<int>(i);
  return -1;
}

int TCustomPictureDB::IndexOfName(const std::string& name) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->Name == name) return static_cast<int>(i);
  return -1;
}

// Adds the entry at the end and its JPEG at the end of thumbData_. Caption and placement are not
// set here, nor is modified_: the callers see to those. When the bytes would exceed the limit, the
// caller's thumb loses its JPEG and gains a failure text, and the entry is still listed, with size
// 0.
int TCustomPictureDB::AppendThumbnail(const std::string& name, TThumbnail& thumb) {
  // Summed in 64 bits, since offsets and sizes are kept in 32.
  if (static_cast<std::int64_t>(thumbData_.size()) + std::ssize(thumb.Jpeg) > kMaxThumbDataSize) {
    thumb.Jpeg.clear();
    thumb.Failure = "The directory's thumbnails hold no more room.";
  }
  auto entry = std::make_unique<TFileRecord>();
  entry->Name = CutName(name);
  entry->FileDate = thumb.FileDate;
  entry->Width = thumb.Width;
  entry->Height = thumb.Height;
  entry->Failure = thumb.Failure;
  entry->Capture = thumb.Capture;
  entry->CaptureKnown = true;
  entry->Offset = static_cast<std::int32_t>(thumbData_.size());
  entry->Size = static_cast<std::int32_t>(thumb.Jpeg.size());
  // Room is reserved before the bytes go in, so that push_back cannot throw afterwards and leave
  // bytes that no entry owns.
  items_.reserve(items_.size() + 1);
  thumbData_.insert(thumbData_.end(), thumb.Jpeg.begin(), thumb.Jpeg.end());
  items_.push_back(std::move(entry));
  return EntryCount() - 1;
}

int TCustomPictureDB::AppendPicture(const std::string& name) {
  try {
    TThumbnail thumb;
    // A file that is not there is no picture of the directory; one that fails is listed so.
    const std::string path = directory_ + name;
    // Existence is asked only after a failure, to tell a vanished file (-1) from one that is there
    // but cannot be made into a thumbnail.
    if (!thumbnails_.MakeThumbnail(path, thumb) && ::access(path.c_str(), F_OK) != 0) return -1;
    return AppendThumbnail(name, thumb);
  } catch (...) {
    return -1;
  }
}

// Closes the gap in thumbData_ and shifts the entries behind it. With entries at 0, 100 and 250,
// removing 150 bytes at 100 moves the last to 100. The entry at the removed offset itself is not
// shifted, so its owner must be deleted or given a new offset.
void TCustomPictureDB::RemoveThumbBytes(std::int32_t offset, std::int32_t size) {
  for (const auto& item : items_)
    if (item->Offset > offset) item->Offset -= size;
  thumbData_.erase(thumbData_.begin() + offset, thumbData_.begin() + offset + size);
}

// ---------------------------------------------------------------------------------------------
// Changes

bool TCustomPictureDB::AddPicture(const std::string& name) {
  const int index = AppendPicture(name);
  if (index < 0) return false;
  try {
    LayoutEntry(*items_[static_cast<std::size_t>(index)]);
  } catch (...) {
    // A thumbnail made here always fits; keep the entry even so.
  }
  modified_ = true;
  return true;
}

bool TCustomPictureDB::AddPicture(const std::string& name, const TCarriedThumbnail* carried) {
  if (!carried || !CarriedThumbnailFits(name, *carried)) return AddPicture(name);
  // A copy, because AppendThumbnail may empty the JPEG it is given and the carried one is const.
  TThumbnail thumb = carried->Thumbnail;
  const int index = AppendThumbnail(name, thumb);
  if (index < 0) return false;
  LayoutTakenEntry(index);
  modified_ = true;
  return true;
}

bool TCustomPictureDB::CarriedThumbnailFits(const std::string& name,
                                            const TCarriedThumbnail& carried) const {
  struct stat st {};
  // Size and modification time to the nanosecond must both match, so a file changed since the
  // thumbnail was carried gets a new one.
  if (::stat((directory_ + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != carried.FileSize || NanosecondsOf(st.st_mtim) != carried.ModifiedNs)
    return false;
  const TThumbnail& thumb = carried.Thumbnail;
  if (thumb.FileDate != DosDateTimeFromUnixTime(st.st_mtim.tv_sec) || thumb.Jpeg.empty())
    return false;
  // Made for a cell of another size, it would not be what this database makes.
  int expectedWidth = 0, expectedHeight = 0, width = 0, height = 0;
  TPicDBThumbnails::ThumbnailSize(thumb.Width, thumb.Height, cell_.AreaWidth(), cell_.AreaHeight(),
                                  expectedWidth, expectedHeight);
  ThumbnailJpegSize(thumb.Jpeg.data(), thumb.Jpeg.size(), width, height);
  // A thumbnail calculated as one row high is expected to be two rows in its JPEG: 160 x 1 must be
  // found as 160 x 2.
  return width == expectedWidth && height == (expectedHeight == 1 ? 2 : expectedHeight);
}

namespace {

// A thumbnail JPEG turned as TurnedThumbnail says; empty when it cannot be.
std::vector<std::uint8_t> TurnedThumbnailJpeg(const std::vector<std::uint8_t>& jpeg,
                                              TFileTurn turn) {
  try {
    const std::optional<TJpegTurnPlan> plan = PlanJpegTurn(jpeg, turn);
    if (!plan) return {};
    // The JPEG is turned without decoding when the plan cuts nothing off. Otherwise it is decoded,
    // turned and encoded again, which keeps the edge pixels at the price of another compression.
    if (!plan->TrimsEdge) return TurnJpeg(jpeg, turn, TEdgeChoice::Trim);
    TXBitmap decoded, turned;
    if (!DecodeThumbnailJpeg(jpeg.data(), jpeg.size(), decoded)) return {};
    TurnPicture(decoded, turned, turn);
    return EncodeThumbnailJpeg(turned);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

// Call this once the file at path has its final content: its size and times are stamped on the
// result, and CarriedThumbnailFits later compares them with the file.
std::optional<TCarriedThumbnail> TurnedThumbnail(const TCarriedThumbnail& carried, TFileTurn turn,
                                                 const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || carried.Thumbnail.Jpeg.empty()) return std::nullopt;
  TCarriedThumbnail turned = carried;
  // Quarter turns exchange the picture's sides, so 6000 x 4000 becomes 4000 x 6000; other turns
  // keep them.
  if (turn == TFileTurn::RotateLeft || turn == TFileTurn::RotateRight)
    std::swap(turned.Thumbnail.Width, turned.Thumbnail.Height);
  if (turn != TFileTurn::Upright) {
    turned.Thumbnail.Jpeg = TurnedThumbnailJpeg(carried.Thumbnail.Jpeg, turn);
    if (turned.Thumbnail.Jpeg.empty()) return std::nullopt;
  }
  turned.Thumbnail.FileDate = DosDateTimeFromUnixTime(st.st_mtim.tv_sec);
  turned.FileSize = st.st_size;
  turned.ModifiedNs = NanosecondsOf(st.st_mtim);
  return turned;
}

std::optional<TCarriedThumbnail> TCustomPictureDB::CarriedThumbnail(const std::string& name) const {
  // An unknown name gives index -1, for which GetEntry returns null.
  const TFileRecord* entry = GetEntry(IndexOfName(name));
  struct stat st {};
  // An entry whose date differs from the file's is stale, and its thumbnail is not handed on.
  if (!entry || entry->Failed() || ::stat((directory_ + name).c_str(), &st) != 0 ||
      DosDateTimeFromUnixTime(st.st_mtim.tv_sec) != entry->FileDate)
    return std::nullopt;
  TCarriedThumbnail carried;
  carried.Thumbnail.FileDate = entry->FileDate;
  carried.Thumbnail.Width = entry->Width;
  carried.Thumbnail.Height = entry->Height;
  // The database that takes this thumbnail marks its capture as known, so a capture not read yet
  // must be read now.
  carried.Thumbnail.Capture =
      entry->CaptureKnown ? entry->Capture : ReadCaptureInfo(directory_ + name);
  const auto from = thumbData_.begin() + entry->Offset;
  carried.Thumbnail.Jpeg.assign(from, from + entry->Size);
  carried.FileSize = st.st_size;
  carried.ModifiedNs = NanosecondsOf(st.st_mtim);
  return carried;
}

// False means only that the index is out of range. A missing file or a failed thumbnail still
// returns true, and the old thumbnail bytes stay.
bool TCustomPictureDB::UpdatePicture(int index) {
  TFileRecord* entry = GetEntry(index);
  if (!entry) return false;
  const std::string path = directory_ + entry->Name;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  TThumbnail thumb;
  if (!thumbnails_.MakeThumbnail(path, thumb)) {
    // A good thumbnail of the old picture stays; an entry that had none says the new reason.
    if (entry->Failed()) entry->Failure = thumb.Failure;
    return true;
  }
  StoreThumbnail(*entry, thumb);
  return true;
}

bool TCustomPictureDB::UpdatePicture(int index, const TCarriedThumbnail* carried) {
  TFileRecord* entry = GetEntry(index);
  if (!entry || !carried || !CarriedThumbnailFits(entry->Name, *carried))
    return UpdatePicture(index);
  StoreThumbnail(*entry, carried->Thumbnail);
  return true;
}

void TCustomPictureDB::StoreThumbnail(TFileRecord& entry, const TThumbnail& thumb) {
  // The entry's old bytes are deducted because they are about to be removed. If the new ones still
  // do not fit, the entry is left wholly unchanged.
  if (static_cast<std::int64_t>(thumbData_.size()) - entry.Size + std::ssize(thumb.Jpeg) >
      kMaxThumbDataSize)
    return;
  entry.FileDate = thumb.FileDate;
  entry.Width = thumb.Width;
  entry.Height = thumb.Height;
  entry.Capture = thumb.Capture;
  entry.CaptureKnown = true;
  entry.Failure.clear();
  // The old bytes must go before the new offset is taken, since removal shortens thumbData_. With
  // 400 bytes and an entry of 150, the new JPEG starts at 250.
  RemoveThumbBytes(entry.Offset, entry.Size);
  entry.Offset = static_cast<std::int32_t>(thumbData_.size());
  entry.Size = static_cast<std::int32_t>(thumb.Jpeg.size());
  thumbData_.insert(thumbData_.end(), thumb.Jpeg.begin(), thumb.Jpeg.end());
  int tw = 0, th = 0;
  // Placement uses the size of the JPEG itself; entry.Width and entry.Height are those of the
  // picture.
  ThumbnailJpegSize(thumb.Jpeg.data(), thumb.Jpeg.size(), tw, th);
  cell_.PlaceThumbnail(entry, tw, th);
  modified_ = true;
}

bool TCustomPictureDB::DeletePicture(int index) {
  TFileRecord* entry = GetEntry(index);
  if (!entry) return false;
  // Copied first, because erasing the item destroys the record.
  const std::int32_t offset = entry->Offset, size = entry->Size;
  items_.erase(items_.begin() + index);
  if (items_.empty())
    thumbData_.clear();
  else
    RemoveThumbBytes(offset, size);
  modified_ = true;
  return true;
}

// The target index counts after the entry has been taken out: moving 0 to 2 in A B C D gives B C A
// D. Thumbnail bytes stay where they are, as each entry carries its own offset.
bool TCustomPictureDB::MovePicture(int from, int to) {
  if (!GetEntry(from) || !GetEntry(to) || from == to) return false;
  auto entry = std::move(items_[static_cast<std::size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(entry));
  modified_ = true;
  return true;
}

// Changes the entry alone, not the file on disk. The caption is fitted again because its text and
// left edge depend on the name.
bool TCustomPictureDB::RenamePicture(int index, const std::string& name) {
  TFileRecord* entry = GetEntry(index);
  if (!entry) return false;
  entry->Name = CutName(name);
  cell_.FitCaption(entry->Name, entry->Caption, entry->CaptionLeft);
  modified_ = true;
  return true;
}

}  // namespace vl
