// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The area-averaged 1:n copy of a picture that a reduced view is drawn from, made on the
/// workers when first needed and kept until the picture's pixels change. A stroke's changes
/// reach it block by block (PictureChanged), anything larger drops it (Invalidate).

#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

class TReducedCopy {
 public:
  /// The 1:n copy of picture (n >= 2), made now when the one held is for another n or stale.
  const TXBitmap& For(const TXBitmap& picture, int n);
  /// Picture pixels inside rect (picture pixels, corners in order) changed: the blocks they
  /// fall in are recomputed in the copy held.
  void PictureChanged(const TXBitmap& picture, const TRect& rect);
  void Invalidate();
  bool Holds(int n) const { return n_ == n; }

 private:
  int n_ = 0;  ///< 0: nothing held
  TXBitmap copy_;
};

}  // namespace vl
