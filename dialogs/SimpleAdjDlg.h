// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The adjustment dialogs that preview a point effect or the blur on a reduced copy: the copy
/// is made from the picture, or from the floating selection with its mask, the pixels outside
/// the selection showing the no-canvas pattern and left alone by the effect.

#include <memory>

#include <QSize>

#include "dialogs/BaseAdjDlg.h"
#include "imaging/ArrayObjects.h"

namespace vl {

class TSimpleAdjDialog : public TBaseAdjDialog {
  Q_OBJECT
 public:
  TSimpleAdjDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings = {});
  ~TSimpleAdjDialog() override;

  /// The reduced size of a width x height picture: it fits the area, keeps its proportions
  /// (at least one pixel each way) and is never enlarged.
  static QSize PreviewSize(int width, int height, int areaWidth, int areaHeight);

  /// Present only for a selection with a mask: true marks a preview pixel outside it.
  const TBool2DArray* PreviewMask() const { return previewMask_.get(); }
  bool HandlersEnabled() const { return handlersEnabled_; }

 protected:
  void PreparePreviewFromPicture(const TXBitmap& picture) override;
  void PreparePreviewFromSelection(const TPictureSelection& selection) override;

  /// The live preview: the reduced copy with the effect applied through the mask.
  void RunLivePreview();
  /// Applies the dialog's current setting to the preview.
  virtual void ApplyEffect(TEffectsBitmap& preview, const TBool2DArray* mask) = 0;

  /// Turns the change handlers on, once construction is complete.
  void EnableHandlers() { handlersEnabled_ = true; }

  /// Clears HandlersEnabled while it lives, so that a handler's changes to other controls do
  /// not come back into the handlers; restores it also when a failure passes.
  class THandlerGuard {
   public:
    explicit THandlerGuard(TSimpleAdjDialog& dialog)
        : dialog_(dialog), was_(dialog.handlersEnabled_) {
      dialog_.handlersEnabled_ = false;
    }
    ~THandlerGuard() { dialog_.handlersEnabled_ = was_; }
    THandlerGuard(const THandlerGuard&) = delete;
    THandlerGuard& operator=(const THandlerGuard&) = delete;

   private:
    TSimpleAdjDialog& dialog_;
    bool was_;
  };

 private:
  /// AdjImage takes the reduced copy's size; the preview starts as a copy of it.
  void StartPreview();

  std::unique_ptr<TBool2DArray> previewMask_;
  bool handlersEnabled_ = false;
};

}  // namespace vl
