// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The private clipboard block in memory: a list of up to ten pictures, newest first, each a
/// complete Windows bitmap file with an identity and a transparent colour. No widgets and no
/// Qt, so the command-line tool and the fuzz targets can use it.
///
/// Byte layout (all integers 32-bit little-endian):
///
///     0    ItemCount (signed)
///     4    item 0 | item 1 | ... (newest first)
///
///     item + 0   ItemId             tick count in milliseconds when the item was added
///     item + 4   ItemSize           bytes of the whole item, these 12 header bytes included
///     item + 8   TransparentColour  0x00BBGGRR of the transparent pixels, or -1 for none
///     item + 12  BMP file           ItemSize - 12 bytes ("BM" file header, info header, ...)
///
/// Items are walked from offset 4 by ItemSize; the bitmap reader never decides where an item
/// ends. A walk ends at the end of the data, at an ItemSize below 12, at an item reaching past
/// the end of the data, and after ItemCount items, so a block that lies about its counts or
/// sizes (or one the platform handed back longer than written) is never read beyond its end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "imaging/PictureCodecs.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

/// Failure of the clipboard stream, carrying the message shown to the user.
class EVLClipboardStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A memory stream holding the private clipboard block, with the list's format operations.
class TVLClipboardStream {
 public:
  using TItemId = std::int32_t;
  using TByteSpan = TBytes;

  static constexpr std::size_t kCountSize = 4;
  static constexpr std::size_t kItemHeaderSize = 12;
  static constexpr int kMaxItems = 10;
  /// TransparentColour of an item without transparent pixels (and of foreign bitmaps).
  static constexpr TColor kNoTransparentColour = -1;

  TVLClipboardStream() = default;
  explicit TVLClipboardStream(TByteSpan bytes);

  // The memory stream.
  std::size_t Size() const { return data_.size(); }
  std::size_t Position() const { return position_; }
  /// Moves the position; a position beyond the end is the end.
  void SetPosition(std::size_t position);
  const std::vector<std::uint8_t>& Bytes() const { return data_; }
  /// Replaces the whole content and rewinds.
  void Assign(TByteSpan bytes);
  /// Writes at the position, overwriting and growing the stream; the position moves past it.
  void Write(TByteSpan bytes);

  // The list's header.
  /// 0 when the stream is shorter than 4 bytes, else the value at 0 (the position is then 4).
  std::int32_t ItemCount();
  /// Writes the count at offset 0 (the position is then 4).
  void SetItemCount(std::int32_t count);
  std::int32_t IncrementItemCount();
  std::int32_t DecrementItemCount();

  // Editing.
  /// Inserts Source at the position: the bytes from there on move up behind it. The position
  /// ends at the end of the stream.
  void InsertAtPosition(TByteSpan source);
  /// Cuts the list after its first N items; nothing when N >= ItemCount. The count becomes the
  /// number of items really kept (fewer than N when the walk ends early).
  void KeepFirstItems(int n);
  /// Puts the picture in front as a new item (the list is first cut back to nine items) and
  /// returns its ItemId. Throws EXBitmapError when the picture cannot be written.
  TItemId AddItem(const TXBitmap& bitmap, TColor colour);
  /// Removes the bytes Start..End-1. Requires 0 <= Start < End <= Size, else throws
  /// std::runtime_error "Delete Section - Invalid positions".
  void DeleteSection(std::size_t start, std::size_t end);

  // Lookups; all take the first item with the ItemId.
  bool FindItem(TItemId id, std::size_t& start, std::size_t& end);
  /// Removes the item. When items remain and `bitmap` is given, loads the new first item into
  /// it and its colour into `colour` (an unreadable picture leaves `bitmap` empty).
  bool DeleteItem(TItemId id, TXBitmap* bitmap, TColor& colour);
  /// Reads the item at the position and moves past it; false at the end of the list or when
  /// the item cannot be read (the outputs are then unchanged).
  bool ReadItem(TItemId& id, TXBitmap& bitmap, TColor& colour);
  /// What ReadItemOrSkip found at the position.
  enum class TItemRead { Picture, Unreadable, End };
  /// As ReadItem, but an item whose picture cannot be read is passed too: the bitmap is
  /// emptied, id and colour are the item's, and the position moves past it. End at the end
  /// of the list.
  TItemRead ReadItemOrSkip(TItemId& id, TXBitmap& bitmap, TColor& colour);
  /// Reads the first item. Throws EVLClipboardStreamError "GetFirstItem - There are no items"
  /// or "GetFirstItem - Error getting item".
  void GetFirstItem(TXBitmap& bitmap, TColor& colour);
  /// Makes the item the first one, the items before it following in their order. When it was
  /// moved and `bitmap` is given, loads it and its colour. Nothing changes (and nothing is
  /// loaded) when the item is missing or already first; returns whether it was found.
  bool MoveItemToFront(TItemId id, TXBitmap* bitmap, TColor& colour);

  /// The system's millisecond tick count as an ItemId: always >= 0, because -1 names the
  /// single entry shown for a foreign bitmap.
  static TItemId TickCount();

  /// Size limits for reading the items' pictures; the defaults are the picture's own.
  void SetCodecLimits(const TCodecLimits& limits) { limits_ = limits; }

 private:
  struct TItemSpan {
    std::size_t Start = 0;
    std::size_t End = 0;
    TItemId Id = 0;
    TColor Colour = 0;
  };
  /// The item starting at `start` when its header and all its bytes lie inside the data.
  bool ItemAt(std::size_t start, TItemSpan& item) const;
  /// The count without moving the position; 0 for a stream shorter than 4 bytes.
  std::int32_t StoredCount() const;
  /// Calls `visit` for each item of the walk until it returns false; returns the end of the
  /// last item visited (4 when none).
  template <typename Visit>
  std::size_t Walk(Visit&& visit) const;
  std::int32_t ReadInt(std::size_t offset) const;
  void WriteIntAt(std::size_t offset, std::int32_t value);

  std::vector<std::uint8_t> data_;
  std::size_t position_ = 0;
  TCodecLimits limits_;
};

}  // namespace vl
