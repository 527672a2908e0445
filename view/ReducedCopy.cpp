// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/ReducedCopy.h"

#include "imaging/BitmapUtils.h"

namespace vl {

// Holds one reduced copy and remakes it only when the factor or the expected size differs; changed
// pixels go unnoticed here and must come through PictureChanged or Invalidate.
const TXBitmap& TReducedCopy::For(const TXBitmap& picture, int n) {
  if (n_ != n || copy_.Width() != ReducedExtent(picture.Width(), n) ||
      copy_.Height() != ReducedExtent(picture.Height(), n)) {
    // Zero until the reduction returns, so a copy cut short by an exception is not reused.
    n_ = 0;
    AreaAverageReduceBy(picture, n, copy_);
    n_ = n;
  }
  return copy_;
}

void TReducedCopy::PictureChanged(const TXBitmap& picture, const TRect& rect) {
  if (n_ == 0) return;
  if (copy_.Width() != ReducedExtent(picture.Width(), n_) ||
      copy_.Height() != ReducedExtent(picture.Height(), n_)) {
    Invalidate();
    return;
  }
  const auto down = [this](int p) { return p < 0 ? 0 : p / n_; };
  // Ends round up: with n_ 4, pixels 5 to 9 touch blocks 1 to 3, end excluded.
  const auto up = [this](int p) { return p < 0 ? 0 : (p + n_ - 1) / n_; };
  AreaAverageReduceRect(picture, n_, copy_,
                        {down(rect.Left), down(rect.Top), up(rect.Right), up(rect.Bottom)});
}

void TReducedCopy::Invalidate() {
  n_ = 0;
  copy_ = TXBitmap();
}

}  // namespace vl
