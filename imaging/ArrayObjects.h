// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Two-dimensional arrays addressed (X, Y) that mark pixels of a picture: which pixels a
/// selection leaves out, which a pen stroke does not touch, which a fill has visited.
///
/// Items are kept row by row (Y major) so that a loop over picture rows reads a mask row as
/// one contiguous run; Row(y) gives that run for the pixel loops. SetItem and GetItem check
/// the index on every call and are meant for callers that touch a few items.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace vl {

class EByte2DArrayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EBool2DArrayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Largest number of items an array accepts: the same limit as the pictures it marks.
constexpr std::int64_t kMax2DArrayItems = 512LL * 1024 * 1024;

/// Base of the arrays: Width columns (first index) by Height rows (second index).
class TCustom2DArray {
 public:
  virtual ~TCustom2DArray() = default;

  int Width() const { return width_; }
  int Height() const { return height_; }

  /// Resizes; items at positions that existed before keep their values, new items are 0.
  virtual void SetSize(int width, int height) = 0;
  /// Sets every item to 0 / false.
  virtual void Reset() = 0;
  /// Makes the array empty (Width and Height 0).
  virtual void Clear();

  /// True when 0 <= x < Width and 0 <= y < Height.
  bool InRange(int x, int y) const {
    return static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(height_);
  }

 protected:
  TCustom2DArray() = default;
  TCustom2DArray(const TCustom2DArray&) = default;
  TCustom2DArray& operator=(const TCustom2DArray&) = default;

  int width_ = 0;
  int height_ = 0;
};

/// The storage and operations shared by the byte and the Boolean array; Error is the class
/// their failures are raised as.
template <class Item, class Error>
class T2DArrayOf : public TCustom2DArray {
 public:
  T2DArrayOf() = default;
  T2DArrayOf(const T2DArrayOf& other);
  T2DArrayOf& operator=(const T2DArrayOf& other);
  T2DArrayOf(T2DArrayOf&& other) noexcept;
  T2DArrayOf& operator=(T2DArrayOf&& other) noexcept;

  /// Fails with "SetSize - Invalid Dimensions" for a negative (or too large) dimension and
  /// then leaves the array unchanged.
  void SetSize(int width, int height) override;
  void Reset() override;
  void Clear() override;

  /// Fails with "SetItem - Invalid Index" outside InRange.
  virtual void SetItem(int x, int y, Item value);
  /// Fails with "GetItem - Invalid Index" outside InRange.
  virtual Item GetItem(int x, int y) const;

  /// Direct access to row y (Width items, X = 0 first); y must be in 0 .. Height - 1.
  Item* Row(int y) { return items_.get() + static_cast<std::size_t>(y) * width_; }
  const Item* Row(int y) const { return items_.get() + static_cast<std::size_t>(y) * width_; }
  /// All items, row after row; null when the array is empty.
  Item* Items() { return items_.get(); }
  const Item* Items() const { return items_.get(); }
  std::size_t ItemCount() const { return static_cast<std::size_t>(width_) * height_; }

  /// True when the array covers every position of a width x height area.
  bool Covers(int width, int height) const { return width <= width_ && height <= height_; }

 protected:
  void FillItems(Item value);
  void CopyFrom(const T2DArrayOf& other);

 private:
  std::unique_ptr<Item[]> items_;
};

extern template class T2DArrayOf<std::uint8_t, EByte2DArrayError>;
extern template class T2DArrayOf<bool, EBool2DArrayError>;

/// Byte items, 0 when new.
class TByte2DArray : public T2DArrayOf<std::uint8_t, EByte2DArrayError> {};

/// Boolean items, false when new. As a mask, true marks a pixel to leave alone.
class TBool2DArray : public T2DArrayOf<bool, EBool2DArrayError> {
 public:
  /// Takes the size and every item of source; no source makes the array empty as Clear does.
  void Assign(const TBool2DArray* source);
  /// Sets every item to value.
  void Fill(bool value);
};

/// A pen footprint built from a shape bitmap: true marks the pixels a stroke leaves alone.
class TPenMaskArray : public TBool2DArray {};

/// The owning pointer a picture keeps its pen mask in: a std::unique_ptr whose copies copy
/// the mask, so that a picture that owns one can still be copied.
class TPenMaskPtr : public std::unique_ptr<TPenMaskArray> {
 public:
  using std::unique_ptr<TPenMaskArray>::unique_ptr;
  TPenMaskPtr() = default;
  TPenMaskPtr(std::unique_ptr<TPenMaskArray>&& other) noexcept
      : std::unique_ptr<TPenMaskArray>(std::move(other)) {}
  TPenMaskPtr(const TPenMaskPtr& other)
      : std::unique_ptr<TPenMaskArray>(other ? std::make_unique<TPenMaskArray>(*other) : nullptr) {}
  TPenMaskPtr(TPenMaskPtr&&) noexcept = default;
  TPenMaskPtr& operator=(const TPenMaskPtr& other) {
    if (this != &other) reset(other ? new TPenMaskArray(*other) : nullptr);
    return *this;
  }
  TPenMaskPtr& operator=(TPenMaskPtr&&) noexcept = default;
  TPenMaskPtr& operator=(std::unique_ptr<TPenMaskArray>&& other) noexcept {
    std::unique_ptr<TPenMaskArray>::operator=(std::move(other));
    return *this;
  }
};

}  // namespace vl
