// SPDX-License-Identifier: GPL-3.0-or-later
#include "clipboard/VLClipbrdStream.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <exception>

#include "imaging/BmpCodec.h"

namespace vl {

namespace {

// Edits the clipboard list directly in one byte vector, so no parsed copy of the items can drift
// from the bytes. ItemAt checks a single item's header, Walk steps from item to item through it,
// and lookups, cutting and id checks are built on Walk. Many operations share position_, and
// several move it as a side effect, so a caller that mixes them should set it again before
// reading. Pictures are encoded and decoded as whole BMP files, and a picture that fails to load
// is reported apart from a broken list.
constexpr std::size_t kIdOffset = 0;
constexpr std::size_t kSizeOffset = 4;
constexpr std::size_t kColourOffset = 8;
constexpr std::int32_t kTickMask = 0x7FFFFFFF;

// Built from single bytes in unsigned arithmetic, so the result does not depend on the machine's
// byte order and no shift reaches a sign bit. FF FF FF FF comes back as -1, the colour value for
// no transparency.
std::int32_t ReadLE32(const std::uint8_t* p) {
  const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                          std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
  return static_cast<std::int32_t>(v);
}

void WriteLE32(std::uint8_t* p, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
  p[2] = static_cast<std::uint8_t>(v >> 16);
  p[3] = static_cast<std::uint8_t>(v >> 24);
}

// The item's picture is a whole bitmap file; a hostile or damaged one must only ever make the
// item unreadable, never end the caller's operation.
bool LoadItemPicture(TBytes file, TXBitmap& bitmap, const TCodecLimits& limits) {
  // Catching std::exception also covers std::bad_alloc, so a picture too big for memory counts as
  // unreadable like a damaged one.
  try {
    ReadBmp(file, bitmap, limits);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

TVLClipboardStream::TVLClipboardStream(TByteSpan bytes) {
  Assign(bytes);
}

void TVLClipboardStream::SetPosition(std::size_t position) {
  position_ = std::min(position, data_.size());
}

void TVLClipboardStream::Assign(TByteSpan bytes) {
  data_.assign(bytes.begin(), bytes.end());
  position_ = 0;
}

void TVLClipboardStream::Write(TByteSpan bytes) {
  // Growth comes first because the copy below needs the full range to exist. Writing 4 bytes at
  // position 0 of an empty stream makes it 4 bytes long, which is how SetItemCount creates the
  // header.
  if (position_ + bytes.size() > data_.size()) data_.resize(position_ + bytes.size());
  if (!bytes.empty()) std::memcpy(data_.data() + position_, bytes.data(), bytes.size());
  position_ += bytes.size();
}

std::int32_t TVLClipboardStream::ReadInt(std::size_t offset) const {
  return ReadLE32(data_.data() + offset);
}

void TVLClipboardStream::WriteIntAt(std::size_t offset, std::int32_t value) {
  std::uint8_t bytes[4];
  WriteLE32(bytes, value);
  SetPosition(offset);
  Write(bytes);
}

std::int32_t TVLClipboardStream::StoredCount() const {
  return data_.size() < kCountSize ? 0 : ReadInt(0);
}

std::int32_t TVLClipboardStream::ItemCount() {
  if (data_.size() < kCountSize) return 0;
  position_ = kCountSize;
  return ReadInt(0);
}

void TVLClipboardStream::SetItemCount(std::int32_t count) {
  WriteIntAt(0, count);
}

// Wrapping arithmetic: a hostile count of INT32_MAX must not overflow.
std::int32_t TVLClipboardStream::IncrementItemCount() {
  const auto count = static_cast<std::int32_t>(static_cast<std::uint32_t>(ItemCount()) + 1u);
  SetItemCount(count);
  return count;
}

std::int32_t TVLClipboardStream::DecrementItemCount() {
  const auto count = static_cast<std::int32_t>(static_cast<std::uint32_t>(ItemCount()) - 1u);
  SetItemCount(count);
  return count;
}

// The order of the checks matters: start is compared with the size before the subtraction, which
// would otherwise wrap around. A size below 12, negative ones included, is refused, so a walk
// moves forward with each item it accepts. In a 50-byte block an item at 4 may have size 46 and
// end at 50; size 47 is refused. The output is written after the last check.
bool TVLClipboardStream::ItemAt(std::size_t start, TItemSpan& item) const {
  if (start > data_.size() || data_.size() - start < kItemHeaderSize) return false;
  const std::int32_t size = ReadInt(start + kSizeOffset);
  if (size < static_cast<std::int32_t>(kItemHeaderSize)) return false;
  if (static_cast<std::size_t>(size) > data_.size() - start) return false;
  item.Start = start;
  item.End = start + static_cast<std::size_t>(size);
  item.Id = ReadInt(start + kIdOffset);
  item.Colour = ReadInt(start + kColourOffset);
  return true;
}

template <typename Visit>
std::size_t TVLClipboardStream::Walk(Visit&& visit) const {
  const std::int32_t count = StoredCount();
  std::size_t pos = kCountSize;
  TItemSpan item;
  for (std::int32_t i = 0; i < count && ItemAt(pos, item); ++i) {
    // Advanced before the visit, so an item whose visitor returns false still counts as visited
    // and the returned end lies behind it. KeepFirstItems relies on this to find its cut.
    pos = item.End;
    if (!visit(item)) break;
  }
  return pos;
}

void TVLClipboardStream::InsertAtPosition(TByteSpan source) {
  data_.insert(data_.begin() + static_cast<std::ptrdiff_t>(position_), source.begin(),
               source.end());
  position_ = data_.size();
}

void TVLClipboardStream::KeepFirstItems(int n) {
  if (n >= ItemCount()) return;
  int kept = 0;
  std::size_t cut = kCountSize;
  // With n = 9 the visitor returns false when kept reaches 9, and the cut falls at the end of the
  // ninth item. If the walk ends after 6 items, kept stays 6 and that becomes the count.
  if (n > 0) cut = Walk([&](const TItemSpan&) { return ++kept < n; });
  // Walk returns 4 even for a shorter stream, so the minimum keeps this resize from growing the
  // data.
  data_.resize(std::min(cut, data_.size()));
  SetItemCount(kept);
}

TVLClipboardStream::TItemId TVLClipboardStream::TickCount() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  // The mask clears the sign bit, so the value starts again at 0 after 2^31 milliseconds, about
  // 24.9 days. Ids therefore identify items but do not order them; the order is the place in the
  // list.
  return static_cast<TItemId>(ms & kTickMask);
}

TVLClipboardStream::TItemId TVLClipboardStream::AddItem(const TXBitmap& bitmap, TColor colour) {
  // Encode first: a picture that cannot be written leaves the list as it was.
  const std::vector<std::uint8_t> file = EncodeBmp(bitmap);
  // ItemSize is a signed 32-bit field that includes the 12 header bytes, so the file may have at
  // most 2147483635 bytes.
  if (file.size() > static_cast<std::size_t>(INT32_MAX) - kItemHeaderSize)
    throw EXBitmapError("The picture is too large for the clipboard.");

  // A list whose count is not positive holds no items we can trust: start it afresh.
  if (ItemCount() <= 0) {
    data_.clear();
    position_ = 0;
    SetItemCount(0);
  }
  // Cutting to nine leaves room for the new item, so the count is at most ten afterwards.
  KeepFirstItems(kMaxItems - 1);

  // Two items added within one tick (a foreign bitmap taken in and the new copy, say) would
  // share an ItemId, and deleting or promoting the second would hit the first: take the next
  // value not yet in the list.
  TItemId id = TickCount();
  // Each new candidate is checked against the whole list again, since the next value may be taken
  // as well: with 500 and 501 in the list, a tick of 500 ends at 502.
  for (bool taken = true; taken;) {
    taken = false;
    Walk([&](const TItemSpan& item) {
      if (item.Id == id) taken = true;
      return !taken;
    });
    if (taken) id = (id + 1) & kTickMask;
  }

  // Assembled in a buffer of its own, so the list receives header and picture in one insertion. A
  // 1000-byte file gives an item of size 1012.
  std::vector<std::uint8_t> item(kItemHeaderSize + file.size());
  WriteLE32(item.data() + kIdOffset, id);
  WriteLE32(item.data() + kSizeOffset, static_cast<std::int32_t>(item.size()));
  WriteLE32(item.data() + kColourOffset, colour);
  std::memcpy(item.data() + kItemHeaderSize, file.data(), file.size());

  const std::int32_t count = IncrementItemCount();
  SetPosition(kCountSize);
  if (count == 1) {
    data_.resize(kCountSize);  // nothing else is in the list
    Write(item);
  } else {
    InsertAtPosition(item);
  }
  return id;
}

void TVLClipboardStream::DeleteSection(std::size_t start, std::size_t end) {
  if (!(start < end && end <= data_.size()))
    throw std::runtime_error("Delete Section - Invalid positions");
  data_.erase(data_.begin() + static_cast<std::ptrdiff_t>(start),
              data_.begin() + static_cast<std::ptrdiff_t>(end));
  // Keeps the position on the same byte where that byte survives. After removing 4..104, position
  // 150 becomes 50, while position 60, inside the removed part, becomes 4.
  if (position_ >= end)
    position_ -= end - start;
  else if (position_ > start)
    position_ = start;
}

// When the id is missing, start and end keep the caller's values, so they mean something only
// after a true result. The offsets hold until the next edit of the data.
bool TVLClipboardStream::FindItem(TItemId id, std::size_t& start, std::size_t& end) {
  bool found = false;
  Walk([&](const TItemSpan& item) {
    if (item.Id != id) return true;
    found = true;
    start = item.Start;
    end = item.End;
    return false;
  });
  return found;
}

bool TVLClipboardStream::DeleteItem(TItemId id, TXBitmap* bitmap, TColor& colour) {
  std::size_t start = 0, end = 0;
  if (!FindItem(id, start, end)) return false;
  DeleteSection(start, end);
  const std::int32_t count = DecrementItemCount();
  TItemSpan first;
  // The stored count may promise more items than the data holds, so the new first item is checked
  // before it is loaded. If there is none, bitmap and colour stay as they were and the deletion
  // still succeeds.
  if (count > 0 && bitmap && ItemAt(kCountSize, first)) {
    colour = first.Colour;
    if (!LoadItemPicture(TByteSpan(data_).subspan(first.Start + kItemHeaderSize,
                                                  first.End - first.Start - kItemHeaderSize),
                         *bitmap, limits_))
      *bitmap = TXBitmap();
  }
  return true;
}

bool TVLClipboardStream::ReadItem(TItemId& id, TXBitmap& bitmap, TColor& colour) {
  TItemSpan item;
  if (!ItemAt(position_, item)) return false;
  if (!LoadItemPicture(TByteSpan(data_).subspan(item.Start + kItemHeaderSize,
                                                item.End - item.Start - kItemHeaderSize),
                       bitmap, limits_))
    return false;
  // Id, colour and position are set after the picture has loaded, so a failed read leaves the
  // position on the same item. ReadItemOrSkip moves on first, which lets a loop get past a bad
  // picture.
  id = item.Id;
  colour = item.Colour;
  position_ = item.End;
  return true;
}

TVLClipboardStream::TItemRead TVLClipboardStream::ReadItemOrSkip(TItemId& id, TXBitmap& bitmap,
                                                                 TColor& colour) {
  TItemSpan item;
  if (!ItemAt(position_, item)) return TItemRead::End;
  id = item.Id;
  colour = item.Colour;
  position_ = item.End;
  if (LoadItemPicture(TByteSpan(data_).subspan(item.Start + kItemHeaderSize,
                                               item.End - item.Start - kItemHeaderSize),
                      bitmap, limits_))
    return TItemRead::Picture;
  bitmap = TXBitmap();
  return TItemRead::Unreadable;
}

void TVLClipboardStream::GetFirstItem(TXBitmap& bitmap, TColor& colour) {
  // An empty list and a damaged first item get different messages, so the count is tested before
  // the read is tried.
  if (ItemCount() <= 0) throw EVLClipboardStreamError("GetFirstItem - There are no items");
  SetPosition(kCountSize);
  TItemId id = 0;
  if (!ReadItem(id, bitmap, colour))
    throw EVLClipboardStreamError("GetFirstItem - Error getting item");
}

bool TVLClipboardStream::MoveItemToFront(TItemId id, TXBitmap* bitmap, TColor& colour) {
  std::size_t start = 0, end = 0;
  if (!FindItem(id, start, end)) return false;
  if (start == kCountSize) return true;
  // The item and the items before it swap places: 4..start | start..end -> item | before.
  std::rotate(data_.begin() + kCountSize, data_.begin() + static_cast<std::ptrdiff_t>(start),
              data_.begin() + static_cast<std::ptrdiff_t>(end));
  // The position ends up just behind the moved item. An item at 104..154 moves to 4..54, the 100
  // bytes before it go to 54..154, and the position is 54. The total size and the count do not
  // change.
  position_ = kCountSize + (end - start);
  if (bitmap) {
    TItemSpan moved;
    // The result needs no check: FindItem has already accepted this item, and the rotation moved
    // its bytes unaltered.
    ItemAt(kCountSize, moved);
    colour = moved.Colour;
    if (!LoadItemPicture(TByteSpan(data_).subspan(moved.Start + kItemHeaderSize,
                                                  moved.End - moved.Start - kItemHeaderSize),
                         *bitmap, limits_))
      *bitmap = TXBitmap();
  }
  return true;
}

}  // namespace vl
