// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The base of the adjustment dialogs: a preview area showing a reduced copy of the picture
/// (or of the floating selection) with the effect applied, a Preview button that shows the
/// setting on the document itself, and the dialog position shared by all of them.

#include <functional>
#include <memory>

#include <QString>

#include "controls/AppGlobals.h"
#include "controls/SettingsStore.h"
#include "dialogs/StandardDlg.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

class QFrame;
class QVBoxLayout;

namespace vl {

class TPictureSelection;
class TXDrawSurface;

/// What an adjustment dialog needs of the document window it adjusts: the picture or its
/// floating selection to make the reduced copy from, and the window's operations with their
/// preview flag set. Whoever shows the dialog withdraws such a preview when it is cancelled.
class TAdjustTarget {
 public:
  virtual ~TAdjustTarget() = default;
  virtual const TXBitmap& Picture() const = 0;
  /// The floating selection, or none.
  virtual const TPictureSelection* Selection() const = 0;
  virtual void PreviewRotate(int angle, TColor background) = 0;
  virtual void PreviewBrighten(int percent) = 0;
  virtual void PreviewGammaCorrect(double gamma) = 0;
  virtual void PreviewBlur(double radius) = 0;
  virtual void PreviewAdjustRGB(int red, int green, int blue) = 0;
};

class TBaseAdjDialog : public TStandardDialog {
  Q_OBJECT
 public:
  /// The preview area as laid out: the reduced copy fits in it.
  static constexpr int kAdjImageSize = 229;
  /// The panel around it is a pixel larger on each side: a turned preview whose diagonal fits
  /// the area can still come out one pixel wider once its sides are rounded.
  static constexpr int kAdjPanelSize = kAdjImageSize + 2;

  /// Throws std::runtime_error "Can not adjust picture. Picture is invalid" without a target.
  /// settings: where the position all adjustment dialogs share is kept; without them the
  /// dialog keeps no position.
  TBaseAdjDialog(QWidget* owner, TAdjustTarget* win, TSettingsOpener settings);
  ~TBaseAdjDialog() override;

  TAdjustTarget* Win() const { return win_; }
  const TXBitmap& Reduced() const { return reduced_; }
  const TEffectsBitmap& Preview() const { return preview_; }
  QFrame* AdjPanel() const { return adjPanel_; }
  TXDrawSurface* AdjImage() const { return adjImage_; }
  QPushButton* PreviewButton() const { return previewButton_; }
  QWidget* SettingsPanel() const { return settingsPanel_; }

  void done(int result) override;

 protected:
  virtual void PreparePreviewFromPicture(const TXBitmap& picture);
  virtual void PreparePreviewFromSelection(const TPictureSelection& selection);
  /// Recentre sizes the preview area to the preview and centres it in the panel; the preview
  /// is drawn again in any case.
  virtual void ShowPreview(bool recentre);
  virtual void LoadSettings(TSettingsStore& store);
  virtual void SaveSettings(TSettingsStore& store);
  /// What the preview area shows.
  virtual const TXBitmap& ShownBitmap() const { return preview_; }
  /// Asks the window to show the current setting on the document itself.
  virtual void PreviewButtonClick() = 0;

  /// The second half of construction, once the descendant's controls exist: the reduced copy
  /// and the saved position. Each final class calls it from its constructor.
  void PrepareDialog();
  /// The settings panel's layout, for the descendant's controls (the Preview button is last).
  QVBoxLayout* SettingsLayout() const { return settingsLayout_; }
  /// The preview, its size unchanged, reset to the reduced copy.
  void ResetPreview();
  /// Runs a window request and shows any failure in the error box.
  void RunGuarded(const std::function<void()>& request);

  TXBitmap reduced_;
  TEffectsBitmap preview_;

 private:
  void AdjImagePaint(QPainter& painter);

  TAdjustTarget* win_;
  TSettingsOpener settings_;
  QFrame* adjPanel_;
  TXDrawSurface* adjImage_;
  QPushButton* previewButton_;
  QFrame* separaterPanel_;
  QWidget* settingsPanel_;
  QVBoxLayout* settingsLayout_;
};

}  // namespace vl
