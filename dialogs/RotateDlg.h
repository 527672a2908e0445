// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// "Rotate Picture": a whole-degree angle chosen with a dial, a spin edit or two quarter-turn
/// buttons; the preview shows the reduced copy turned inside a frame that holds any angle.

#include <QSize>

#include "dialogs/BaseAdjDlg.h"

class QToolButton;

namespace vl {

class TDial;
class TXSpinEdit;

class TRotateDialog : public TBaseAdjDialog {
  Q_OBJECT
 public:
  /// background is the colour the caller fills the rotated picture's new corners with.
  TRotateDialog(QWidget* owner, TColor background, TAdjustTarget* win,
                TSettingsOpener settings = {});
  ~TRotateDialog() override;

  /// The reduced size of a width x height picture whose diagonal fits the area, so that no
  /// angle clips it (at least one pixel each way).
  static QSize PreviewSize(int width, int height, int areaWidth);

  int Angle() const { return angle_; }
  /// Reduced into 0 .. 359; the spin edit, the dial and the preview follow. Typing in the
  /// spin edit sets the angle too, and the edit shows it wrapped once it is left.
  void SetAngle(int angle);
  /// The caller's colour for a picture; for a selection, a colour its reduced copy lacks,
  /// which marks the pixels outside it.
  TColor Background() const { return background_; }
  /// The preview area's contents: the frame with the turned preview centred on it.
  const TXBitmap& FrameBitmap() const { return frame_; }
  bool PreviewsSelection() const { return transparent_; }

  TXSpinEdit* RotateSpinEdit() const { return rotateSpinEdit_; }
  TDial* RotateDial() const { return rotateDial_; }
  QToolButton* RotateAWBut() const { return rotateAWBut_; }
  QToolButton* RotateCWBut() const { return rotateCWBut_; }

 protected:
  void PreparePreviewFromPicture(const TXBitmap& picture) override;
  void PreparePreviewFromSelection(const TPictureSelection& selection) override;
  const TXBitmap& ShownBitmap() const override { return frame_; }
  void PreviewButtonClick() override;
  void changeEvent(QEvent* event) override;

 private:
  /// Whether the spin edit's text is rewritten to the wrapped angle.
  enum class TEditText { Rewrite, Keep };
  void ShowAngle(int angle, TEditText text);
  void RotateSpinEditChange();
  void RotateDialChange();
  void RotateSpinEditUpClick(bool& handled);
  void RotateSpinEditDownClick(bool& handled);
  /// The frame refilled and the preview, turned by Angle, drawn centred on it.
  void RenderPreview();
  void FillFrame();
  QSize ReducedSize(const TXBitmap& picture) const;

  int angle_ = 0;
  TColor background_;
  TXBitmap frame_;
  bool transparent_ = false;
  bool handlersEnabled_ = false;
  TXSpinEdit* rotateSpinEdit_;
  TDial* rotateDial_;
  QToolButton* rotateAWBut_;
  QToolButton* rotateCWBut_;
};

}  // namespace vl
