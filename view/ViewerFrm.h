// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The Viewer pane: the active picture at its real size, centred on the part that the
/// document's view shows, with that part framed by an inverted rectangle and the floating
/// selection drawn. Pressing or dragging with the left button asks for the document's view to
/// be centred on the picture point under the mouse.
///
/// The Viewer never owns the picture or the selection: the main frame gives them and must
/// clear them before their window goes.

#include <functional>
#include <memory>

#include "controls/VLPinnedFrm.h"
#include "imaging/ColourProfile.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

class QToolButton;

namespace vl {

class TPictureSelection;
class TXDrawSurface;
class TXPanel;

/// Whether ClearPicture redraws.
enum class TViewerRedraw { Redraw, NoRedraw };

class TViewerForm : public TVLBasePinnedForm {
  Q_OBJECT
 public:
  using TPicturePointEvent = std::function<void(TViewerForm* sender, int x, int y)>;

  static constexpr int kPanelBorderWidth = 3;
  static constexpr int kFramePenWidth = 2;

  TViewerForm(TDockingPanel* targetPanel, const QString& settingsKey, QWidget* mainFrame,
              TSettingsOpener settings);
  ~TViewerForm() override;

  /// Nothing for the picture shown already; with a picture the surface is laid out anew, with
  /// none the surface is redrawn.
  void SetPicture(const TXBitmap* picture);
  /// The conversion to the display's colours the picture is shown through (none: as it is);
  /// another one redraws.
  void SetDisplayTransform(std::shared_ptr<const TSrgbTransform> transform);
  /// Remembers the selection (no redraw).
  void SetSelection(const TPictureSelection* selection);
  /// Takes the document's visible picture rectangle: the frame, and the origin that centres it.
  void SetViewRect(const TRect& rect);
  /// Sizes and centres the surface in the panel: the panel's inner area, or the picture's size
  /// where that is smaller.
  void LayoutSurface();
  /// Rebuilds the off-screen image and shows it (nothing while the redraw is locked).
  void Redraw();
  /// Forgets picture and selection.
  void ClearPicture(TViewerRedraw redraw);
  void LockRedraw();
  /// At the step from 1 to 0 redraws; a lock of 0 stays 0.
  void UnlockRedraw();
  int RedrawLock() const { return redrawLock_; }
  void UpdateFrameHint();

  const TXBitmap* Picture() const { return picture_; }
  const TPictureSelection* Selection() const { return selection_; }
  /// The picture point shown at the surface's top-left pixel.
  TPoint ViewOrigin() const { return viewOrigin_; }
  TRect FrameRect() const { return frameRect_; }
  TRect DestRect() const { return destRect_; }
  const TXBitmap& OffScreenImage() const { return image_; }
  /// Whether a left-button drag is going on in the surface.
  bool Dragging() const { return dragging_; }

  TXPanel* ViewerPanel() const { return viewerPanel_; }
  TXDrawSurface* ViewSurface() const { return viewSurface_; }
  QToolButton* FrameSB() const { return frameSB_; }

  TPicturePointEvent OnPicturePoint;

 protected:
  virtual void DoPicturePoint(int x, int y);
  void LoadPaneSettings(TSettingsStore& store) override;
  void SavePaneSettings(TSettingsStore& store) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LoadViewerSettings(TSettingsStore& store);
  /// Converts the picture part just drawn into the image to the display's colours.
  void ShowInDisplayColours(const TRect& part);
  void SurfaceMouse(QMouseEvent* event);
  void FrameSBClick();

  const TXBitmap* picture_ = nullptr;
  const TPictureSelection* selection_ = nullptr;
  TXBitmap image_;
  std::shared_ptr<const TSrgbTransform> displayTransform_;
  TPoint viewOrigin_;
  TRect destRect_;
  TRect frameRect_;
  int redrawLock_ = 0;
  bool dragging_ = false;
  TXPanel* viewerPanel_ = nullptr;
  TXDrawSurface* viewSurface_ = nullptr;
  QToolButton* frameSB_ = nullptr;
};

}  // namespace vl
