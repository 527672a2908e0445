// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ArrayObjects.h"

#include <algorithm>
#include <cstring>

namespace vl {

// Keeps width times height items in one row-major block and holds the two stored sizes in step
// with it, for the byte and the Boolean array alike. Copying and Assign end in CopyFrom, while
// Reset and Fill end in FillItems. SetItem and GetItem test the index and then go through Row,
// which tests nothing itself. The base Clear zeroes the sizes alone, so the derived one releases
// the items and then calls it.
void TCustom2DArray::Clear() {
  width_ = 0;
  height_ = 0;
}

template <class Item, class Error>
T2DArrayOf<Item, Error>::T2DArrayOf(const T2DArrayOf& other) : TCustom2DArray() {
  CopyFrom(other);
}

template <class Item, class Error>
T2DArrayOf<Item, Error>& T2DArrayOf<Item, Error>::operator=(const T2DArrayOf& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

template <class Item, class Error>
T2DArrayOf<Item, Error>::T2DArrayOf(T2DArrayOf&& other) noexcept
    : TCustom2DArray(other), items_(std::move(other.items_)) {
  // The base constructor copied the sizes, so they are zeroed here; otherwise the source would
  // report items while its pointer is null.
  other.width_ = other.height_ = 0;
}

template <class Item, class Error>
T2DArrayOf<Item, Error>& T2DArrayOf<Item, Error>::operator=(T2DArrayOf&& other) noexcept {
  if (this != &other) {
    items_ = std::move(other.items_);
    width_ = other.width_;
    height_ = other.height_;
    other.width_ = other.height_ = 0;
  }
  return *this;
}

template <class Item, class Error>
void T2DArrayOf<Item, Error>::CopyFrom(const T2DArrayOf& other) {
  std::unique_ptr<Item[]> items;
  const std::size_t count = other.ItemCount();
  if (count > 0) {
    items = std::make_unique_for_overwrite<Item[]>(count);
    std::memcpy(items.get(), other.items_.get(), count * sizeof(Item));
  }
  // Nothing of this array changes before this point, so a failed allocation above leaves it
  // intact.
  items_ = std::move(items);
  width_ = other.width_;
  height_ = other.height_;
}

template <class Item, class Error>
void T2DArrayOf<Item, Error>::SetSize(int width, int height) {
  // The product is formed in 64 bits: 65536 x 65536 does not fit an int.
  if (width < 0 || height < 0 || static_cast<std::int64_t>(width) * height > kMax2DArrayItems)
    throw Error("SetSize - Invalid Dimensions");
  if (width == width_ && height == height_) return;
  // The new storage is complete before anything is released, so a failed allocation leaves
  // the array as it was.
  const std::size_t count = static_cast<std::size_t>(width) * height;
  std::unique_ptr<Item[]> items;
  if (count > 0) items = std::make_unique<Item[]>(count);  // value-initialised: 0 / false
  const int keepRows = std::min(height, height_);
  const std::size_t keepItems = static_cast<std::size_t>(std::min(width, width_));
  // Going from 4 x 3 to 6 x 2 copies 2 rows of 4 items. Row(y) still steps by the old width here,
  // so width_ may change only after the loop.
  for (int y = 0; y < keepRows && keepItems > 0; ++y)
    std::memcpy(items.get() + static_cast<std::size_t>(y) * width, Row(y),
                keepItems * sizeof(Item));
  items_ = std::move(items);
  width_ = width;
  height_ = height;
}

template <class Item, class Error>
void T2DArrayOf<Item, Error>::Reset() {
  FillItems(Item{});
}

template <class Item, class Error>
void T2DArrayOf<Item, Error>::Clear() {
  items_.reset();
  TCustom2DArray::Clear();
}

template <class Item, class Error>
void T2DArrayOf<Item, Error>::SetItem(int x, int y, Item value) {
  if (!InRange(x, y)) throw Error("SetItem - Invalid Index");
  Row(y)[x] = value;
}

template <class Item, class Error>
Item T2DArrayOf<Item, Error>::GetItem(int x, int y) const {
  if (!InRange(x, y)) throw Error("GetItem - Invalid Index");
  return Row(y)[x];
}

template <class Item, class Error>
void T2DArrayOf<Item, Error>::FillItems(Item value) {
  if (items_) std::fill_n(items_.get(), ItemCount(), value);
}

// The header declares these two instantiations extern, so another item type needs its own line in
// both places.
template class T2DArrayOf<std::uint8_t, EByte2DArrayError>;
template class T2DArrayOf<bool, EBool2DArrayError>;

void TBool2DArray::Assign(const TBool2DArray* source) {
  if (source == this) return;
  if (!source) {
    Clear();
    return;
  }
  CopyFrom(*source);
}

void TBool2DArray::Fill(bool value) {
  FillItems(value);
}

}  // namespace vl
