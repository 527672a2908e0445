// SPDX-License-Identifier: GPL-3.0-or-later
#include "view/ViewerFrm.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/XGraphicCtrls.h"
#include "controls/XPanels.h"
#include "imaging/Canvas.h"
#include "imaging/PicSelection.h"

namespace vl {

namespace {

// Composes an off-screen image of the picture around the part in view and draws that image
// whenever the surface paints. LayoutSurface sizes the surface first, SetViewRect then derives the
// origin and the image size from it, and Redraw fills the image; a panel resize runs the first two
// again. Redraw uses the origin to go from picture to image coordinates, SurfaceMouse to go back.
// Picture and selection are borrowed pointers, dropped by ClearPicture.
constexpr char kValDisplayFrame[] = "DisplayFrame";
constexpr char kFrameHint[] = "%1 window frame|%1 frame around picture area that's in view";

// The origin along one axis: the surface's window of the picture centred on the middle of
// the part in view, as far as the picture allows.
int OriginAlong(int pictureExtent, int surfaceExtent, int viewFirst, int viewEnd) {
  if (pictureExtent == surfaceExtent) return 0;
  // Picture 1000, surface 200, view 300 to 500: 400 - 100 gives 300. A view of 900 to 1000 gives
  // 850, which is pulled back to 800 so the window ends with the picture. That last step needs a
  // surface no larger than the picture, which LayoutSurface sees to.
  const int origin = (viewFirst + viewEnd) / 2 - surfaceExtent / 2;
  if (origin < 0) return 0;
  if (origin + surfaceExtent > pictureExtent) return pictureExtent - surfaceExtent;
  return origin;
}

}  // namespace

TViewerForm::TViewerForm(TDockingPanel* targetPanel, const QString& settingsKey, QWidget* mainFrame,
                         TSettingsOpener settings)
    : TVLBasePinnedForm(targetPanel, settingsKey, mainFrame, std::move(settings)) {
  setObjectName("ViewerForm");
  setWindowTitle(QStringLiteral("Viewer"));
  viewerPanel_ = new TXPanel(ClientArea());
  viewerPanel_->setObjectName("ViewerPanel");
  viewerPanel_->SetBevelOuter(TPanelBevel::Lowered);
  viewerPanel_->SetBorderWidth(kPanelBorderWidth);
  viewerPanel_->installEventFilter(this);
  auto* fill = new QVBoxLayout(ClientArea());
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(viewerPanel_);
  viewSurface_ = new TXDrawSurface(viewerPanel_);
  viewSurface_->setObjectName("ViewSurface");
  viewSurface_->setCursor(Qt::OpenHandCursor);
  viewSurface_->installEventFilter(this);
  viewSurface_->OnPaint = [this](TXDrawSurface*, QPainter& painter) {
    if (redrawLock_ == 0 && !image_.Empty()) painter.drawImage(0, 0, BitmapImage(image_));
  };
  frameSB_ = new QToolButton;
  frameSB_->setObjectName("FrameSB");
  frameSB_->setCheckable(true);
  frameSB_->setIcon(QIcon(QStringLiteral(":/glyphs/VIEWERFRAME")));
  AddPanelButton(frameSB_);
  connect(frameSB_, &QToolButton::clicked, this, &TViewerForm::FrameSBClick);

  // Virtual calls made in the base constructor do not reach this class's LoadPaneSettings, so the
  // frame state is read here, once the button exists.
  WithSettings(TOpenKeyMode::Existing, [this](TSettingsStore& s) { LoadViewerSettings(s); });
  // setChecked does not emit clicked, so the hint has to be matched to the loaded state by hand.
  UpdateFrameHint();
}

TViewerForm::~TViewerForm() {
  ClearPicture(TViewerRedraw::NoRedraw);
  // Done while the object is still a TViewerForm: a virtual call from the base destructor would no
  // longer reach SavePaneSettings here.
  SaveSettings();
}

void TViewerForm::LoadPaneSettings(TSettingsStore& store) {
  TVLBasePinnedForm::LoadPaneSettings(store);
  LoadViewerSettings(store);
}

void TViewerForm::LoadViewerSettings(TSettingsStore& store) {
  // The base constructor reads the pane's own values before the frame button exists.
  if (frameSB_ && store.ValueExists(kValDisplayFrame))
    frameSB_->setChecked(store.ReadBool(kValDisplayFrame));
}

void TViewerForm::SavePaneSettings(TSettingsStore& store) {
  TVLBasePinnedForm::SavePaneSettings(store);
  store.WriteBool(kValDisplayFrame, frameSB_->isChecked());
}

void TViewerForm::UpdateFrameHint() {
  SetHint(frameSB_,
          QString::fromLatin1(kFrameHint)
              .arg(frameSB_->isChecked() ? QStringLiteral("Hide") : QStringLiteral("Display")));
}

// clicked comes after the button has toggled, so both calls see the new state.
void TViewerForm::FrameSBClick() {
  UpdateFrameHint();
  Redraw();
}

// Only the pointer is compared, so changed pixels in the same bitmap need a Redraw from the
// caller. A new picture is not drawn here either: SetViewRect must follow to set the origin, fit
// the image and redraw.
void TViewerForm::SetPicture(const TXBitmap* picture) {
  if (picture == picture_) return;
  picture_ = picture;
  if (picture_)
    LayoutSurface();
  else
    Redraw();
}

void TViewerForm::SetSelection(const TPictureSelection* selection) {
  selection_ = selection;
}

// With NoRedraw the image keeps the old picture's pixels until the next Redraw.
void TViewerForm::ClearPicture(TViewerRedraw redraw) {
  picture_ = nullptr;
  selection_ = nullptr;
  // A drag has nothing left to point at.
  dragging_ = false;
  if (redraw == TViewerRedraw::Redraw) Redraw();
}

// Locks nest. Meanwhile the surface paints nothing from the image, but SetViewRect still updates
// frame, origin and image size, so the final unlock draws the latest state once.
void TViewerForm::LockRedraw() {
  ++redrawLock_;
}

void TViewerForm::UnlockRedraw() {
  if (redrawLock_ == 0) return;
  if (--redrawLock_ == 0) Redraw();
}

void TViewerForm::LayoutSurface() {
  const int panelWidth = viewerPanel_->width();
  const int panelHeight = viewerPanel_->height();
  int w = std::max(panelWidth - 2 * kPanelBorderWidth, 0);
  int h = std::max(panelHeight - 2 * kPanelBorderWidth, 0);
  if (picture_) {
    w = std::min(w, picture_->Width());
    h = std::min(h, picture_->Height());
  }
  destRect_ = {0, 0, w, h};
  // Panel 306 wide, border 3, picture 100 wide: w is min(300, 100) = 100 and the surface starts at
  // 103. The image keeps its old size until SetViewRect.
  viewSurface_->setGeometry((panelWidth - w) / 2, (panelHeight - h) / 2, w, h);
  viewerPanel_->update();
}

void TViewerForm::SetViewRect(const TRect& rect) {
  frameRect_ = rect;
  const int w = viewSurface_->width();
  const int h = viewSurface_->height();
  if (picture_) {
    viewOrigin_.X = OriginAlong(picture_->Width(), w, rect.Left, rect.Right);
    viewOrigin_.Y = OriginAlong(picture_->Height(), h, rect.Top, rect.Bottom);
  }
  // The image follows the surface's size, so a new layout takes effect in the drawing only from
  // here.
  if (image_.Width() != std::max(w, 0) || image_.Height() != std::max(h, 0))
    image_.SetSize(std::max(w, 0), std::max(h, 0));
  Redraw();
}

void TViewerForm::Redraw() {
  if (redrawLock_ > 0) return;
  TCanvas canvas(image_);
  if (picture_) {
    const TRect part{viewOrigin_.X, viewOrigin_.Y, viewOrigin_.X + image_.Width(),
                     viewOrigin_.Y + image_.Height()};
    canvas.Draw(destRect_.Left, destRect_.Top, *picture_, part);
    if (selection_) selection_->DrawPart(part, image_);
    // Converted after the selection is drawn, so both get the display's colours, and before the
    // frame, which then inverts the pixels as shown.
    ShowInDisplayColours(part);
    if (frameSB_->isChecked()) {
      BeginRubberBand(canvas, TPenStyle::InsideFrame, kFramePenWidth);
      canvas.Rectangle(frameRect_.Left - viewOrigin_.X, frameRect_.Top - viewOrigin_.Y,
                       frameRect_.Right - viewOrigin_.X, frameRect_.Bottom - viewOrigin_.Y);
      EndRubberBand(canvas);
    }
  } else {
    const QColor face = palette().color(QPalette::Button);
    // TColor holds red in the lowest byte: red 240, green 128, blue 16 give 0x1080F0.
    canvas.Brush.Color = static_cast<TColor>(face.red() | face.green() << 8 | face.blue() << 16);
    canvas.FillRect(image_.BoundsRect());
  }
  viewSurface_->update();
}

void TViewerForm::SetDisplayTransform(std::shared_ptr<const TSrgbTransform> transform) {
  if (transform == displayTransform_) return;
  displayTransform_ = std::move(transform);
  Redraw();
}

// Converts in place, so it must run once per drawing; Redraw draws the picture anew before each
// call. The area is cut to the picture's pixels: a part 0 to 200 of a picture 150 wide converts
// 150 columns.
void TViewerForm::ShowInDisplayColours(const TRect& part) {
  if (!displayTransform_ || !picture_) return;
  const int left = std::max(destRect_.Left, 0);
  const int top = std::max(destRect_.Top, 0);
  const int width =
      std::min(std::min(part.Right, picture_->Width()) - part.Left, image_.Width() - left);
  const int height =
      std::min(std::min(part.Bottom, picture_->Height()) - part.Top, image_.Height() - top);
  // A height of zero or less needs no test, as the loop then does not run; a negative width would
  // become a huge size_t.
  if (width <= 0) return;
  for (int y = top; y < top + height; ++y) {
    std::uint8_t* row = image_.ScanLine(y) + static_cast<std::size_t>(left) * 3;
    displayTransform_->Convert(row, row, static_cast<std::size_t>(width));
  }
}

void TViewerForm::DoPicturePoint(int x, int y) {
  if (OnPicturePoint) OnPicturePoint(this, x, y);
}

void TViewerForm::SurfaceMouse(QMouseEvent* event) {
  if (event->type() == QEvent::MouseButtonPress && event->button() == Qt::LeftButton)
    dragging_ = picture_ != nullptr;
  if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton)
    dragging_ = false;
  // Moves carry no button(), so the held state comes from buttons(). A press passes too, which
  // makes a plain click report its point.
  if (event->type() == QEvent::MouseButtonRelease || !(event->buttons() & Qt::LeftButton)) return;
  // A drag that lost its picture (the document closed under it) points at nothing.
  if (!dragging_ || !picture_) return;
  const QPoint at = event->position().toPoint();
  // Surface point (10, 20) with origin (300, 40) reports (310, 60). Nothing is clamped: Qt keeps
  // sending moves to the pressed widget outside its bounds, so the point may lie off the picture.
  DoPicturePoint(at.x() + viewOrigin_.X, at.y() + viewOrigin_.Y);
}

bool TViewerForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewerPanel_ && event->type() == QEvent::Resize) {
    LayoutSurface();
    // The remembered frame is passed again to recompute the origin, refit the image and redraw for
    // the new surface size.
    SetViewRect(frameRect_);
  } else if (watched == viewSurface_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseMove:
      case QEvent::MouseButtonRelease:
        SurfaceMouse(static_cast<QMouseEvent*>(event));
        // Handled events stop here; the surface's own mouse handlers do not get them.
        return true;
      default:
        break;
    }
  }
  return TVLBasePinnedForm::eventFilter(watched, event);
}

void TViewerForm::closeEvent(QCloseEvent* event) {
  TVLBasePinnedForm::closeEvent(event);
  // The base class decides first: a refused close keeps the picture.
  if (event->isAccepted()) ClearPicture(TViewerRedraw::NoRedraw);
}

}  // namespace vl
