// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/SimpleAdjDlg.h"

#include <algorithm>

#include "controls/XGraphicCtrls.h"
#include "imaging/BitmapUtils.h"
#include "imaging/PicSelection.h"

namespace vl {

// Makes the reduced copy on which an adjustment's effect is previewed, and reapplies the effect on
// request. Both preparing methods fill reduced_ and end in StartPreview, which sizes the image
// control and copies reduced_ to preview_. RunLivePreview then passes preview_ and the mask to the
// derived class's ApplyEffect; the mask is null unless a masked selection was prepared.
TSimpleAdjDialog::TSimpleAdjDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings)
    : TBaseAdjDialog(owner, win, std::move(settings)) {}

TSimpleAdjDialog::~TSimpleAdjDialog() = default;

QSize TSimpleAdjDialog::PreviewSize(int width, int height, int areaWidth, int areaHeight) {
  if (width <= 0 || height <= 0) return {0, 0};
  int w = 0;
  int h = 0;
  // Only the longer side is held to the area, which suffices for the square area both callers
  // pass. 300 x 200 in 100 x 100 gives 100 x 67.
  if (width < height) {
    h = std::min(areaHeight, height);
    w = static_cast<int>(static_cast<double>(width) / height * h + 0.5);
  } else {
    w = std::min(areaWidth, width);
    h = static_cast<int>(static_cast<double>(height) / width * w + 0.5);
  }
  // A very long, thin picture would round to no pixels across.
  return {std::max(w, 1), std::max(h, 1)};
}

void TSimpleAdjDialog::StartPreview() {
  AdjImage()->resize(reduced_.Width(), reduced_.Height());
  preview_.Assign(reduced_);
  ShowPreview(true);
}

void TSimpleAdjDialog::PreparePreviewFromPicture(const TXBitmap& picture) {
  const QSize size = PreviewSize(picture.Width(), picture.Height(), kAdjImageSize, kAdjImageSize);
  AreaAverageResize(picture, reduced_, size.width(), size.height());
  StartPreview();
}

void TSimpleAdjDialog::PreparePreviewFromSelection(const TPictureSelection& selection) {
  const TXBitmap& picture = selection.Bitmap();
  if (!selection.HasMask()) {
    PreparePreviewFromPicture(picture);
    return;
  }
  const QSize size = PreviewSize(picture.Width(), picture.Height(), kAdjImageSize, kAdjImageSize);
  previewMask_ = std::make_unique<TBool2DArray>();
  TXBitmap reducedSelection;
  AreaAverageResizeMasked(picture, reducedSelection, size.width(), size.height(), selection.Mask(),
                          selection.TransparentColour(), previewMask_.get());
  reduced_.SetSize(size.width(), size.height());
  // The pattern goes down first, so that it stays visible wherever the mask keeps the selection
  // from being drawn.
  FillWithNoCanvasPattern(reduced_);
  DrawMaskedBitmap(&reducedSelection, &reduced_, 0, 0, previewMask_.get());
  StartPreview();
}

void TSimpleAdjDialog::RunLivePreview() {
  // Starting afresh keeps successive settings from adding up.
  ResetPreview();
  ApplyEffect(preview_, previewMask_.get());
  ShowPreview(false);
}

}  // namespace vl
