// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/PrintPreviewDlg.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/BusyCursor.h"
#include "controls/TextRoutines.h"
#include "controls/XGraphicCtrls.h"
#include "imaging/Canvas.h"

namespace vl {
namespace {

// Lays a picture out on a printer page, shows the result in a small preview and prints it. The
// layout is held in device pixels counted from the paper's corner; the edit fields convert it to
// inches or millimetres, and the preview multiplies it by previewScale_. Edits and check boxes go
// through the SetPicture and Set methods, which limit the values, rewrite the fields and redraw. A
// mouse drag changes only the preview's frame until the button is released, when ApplyDraggedFrame
// turns the frame back into device pixels. ReadPrinterMetrics must run before any layout step,
// because the limits, resolution and scale come from it.
constexpr char kInvalidPicture[] = "Unable to print - invalid picture";
constexpr char kErrorPrinting[] = "Error Printing";
constexpr char kDefaultJobTitle[] = "Vermilux Picture";
// The preview's designed 283 pixels plus a margin of 4 on each side.
constexpr int kClientWidth = 291;
constexpr int kDesignedPreviewWidth = 283;
constexpr int kDesignedPreviewHeight = 258;
constexpr int kPreviewMargin = 4;
constexpr int kSettingsHeight = 123;
constexpr int kSeparatorHeight = 9;
constexpr double kMillimetresPerInch = 25.4;
// Typed values beyond this many device pixels are refused like any size that does not fit.
constexpr double kLargestDeviceValue = 1e9;

// "X clamped to a..b" for a left or top edge: a wins over b.
int ClampLow(int x, int a, int b) {
  return x < a ? a : std::min(x, b);
}
// The same for a right or bottom edge: b wins over a.
int ClampHigh(int x, int a, int b) {
  return x > b ? b : std::max(x, a);
}

// The image wraps the bitmap's own memory without copying it, so it must not outlive the bitmap or
// a resize of it. Callers draw it at once or take a copy().
QImage ImageOf(const TXBitmap& bitmap) {
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
}

Qt::CursorShape ShapeOf(TCursorId cursor) {
  switch (cursor) {
    case crSizeNWSE:
      return Qt::SizeFDiagCursor;
    case crSizeNESW:
      return Qt::SizeBDiagCursor;
    case crSizeNS:
      return Qt::SizeVerCursor;
    case crSizeWE:
      return Qt::SizeHorCursor;
    case crSizeAll:
      return Qt::SizeAllCursor;
    default:
      return Qt::ArrowCursor;
  }
}

// Holds the preview's redrawing off, and restores the previous state on every path.
class TRedrawHold {
 public:
  // The old state is saved before the flag is cleared, so holds nest: an inner one restores false
  // and only the outermost lets drawing resume. Nothing is redrawn on release; whoever opened the
  // hold calls RedrawPreview afterwards.
  explicit TRedrawHold(bool& enabled) : enabled_(enabled), previous_(enabled) { enabled = false; }
  ~TRedrawHold() { enabled_ = previous_; }
  TRedrawHold(const TRedrawHold&) = delete;
  TRedrawHold& operator=(const TRedrawHold&) = delete;

 private:
  bool& enabled_;
  bool previous_;
};

// Raises a flag for the length of a scope and puts the earlier value back, also when an exception
// leaves the scope. With updatingControls_ it makes the check box handlers ignore changes made by
// the dialog itself.
class TFlagScope {
 public:
  explicit TFlagScope(bool& flag) : flag_(flag), previous_(flag) { flag = true; }
  ~TFlagScope() { flag_ = previous_; }
  TFlagScope(const TFlagScope&) = delete;
  TFlagScope& operator=(const TFlagScope&) = delete;

 private:
  bool& flag_;
  bool previous_;
};

}  // namespace

// ---- TPrintPreviewBitmap -----------------------------------------------------------------

TPrintPreviewBitmap::TPrintPreviewBitmap() : TSelectRectBitmap(kHandleSize) {}

// MoveTo works from these cached sizes, so they have to be refreshed whenever selRect_ has been
// changed.
void TPrintPreviewBitmap::CalcHandles() {
  TSelectRectBitmap::CalcHandles();
  selWidth_ = selRect_.Right - selRect_.Left;
  selHeight_ = selRect_.Bottom - selRect_.Top;
}

// Takes the rectangle as the layout gives it, without applying PrintableBounds; only swapped edges
// are put in order. It draws nothing, so RedrawPreview inverts the frame itself afterwards.
void TPrintPreviewBitmap::SetFrameRect(const TRect& rect) {
  TRect r = rect;
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  selRect_ = r;
  CalcHandles();
}

void TPrintPreviewBitmap::MoveTo(int x, int y) {
  const TBounds& b = PrintableBounds;
  // Keeps the size and shifts the frame back inside the bounds. With bounds 10..200 and size 50, 5
  // becomes 10 and 170 becomes 150. A frame larger than the bounds is pinned to the low edge,
  // because max() lets low win.
  const auto place = [](int v, int size, int low, int high) {
    if (v < low) return low;
    if (v + size < high) return v;
    return std::max(low, high - size);
  };
  TSelectRectBitmap::MoveTo(place(x, selWidth_, b.MinLeft, b.MaxRight),
                            place(y, selHeight_, b.MinTop, b.MaxBottom));
}

// With a fixed aspect ratio one coordinate of the pointer leads and the other is derived, so the
// work goes to one of the two KeepAspect methods. Without it each dragged edge is limited on its
// own, and edges not in the mask are left unclamped.
void TPrintPreviewBitmap::SetEdges(unsigned edges, int x, int y) {
  if (MaintainAspect) {
    // A corner follows one of its edges: the top for the top right, the left for the top left
    // and the bottom for both bottom corners.
    if (edges == kLeftEdge || edges == (kTopEdge | kLeftEdge) || edges == kRightEdge)
      KeepAspectFromWidth(edges, x);
    else
      KeepAspectFromHeight(edges & ~kRightEdge, y);
    return;
  }
  const TBounds& b = PrintableBounds;
  if (edges & kLeftEdge) x = std::max(x, b.MinLeft);
  if (edges & kRightEdge) x = std::min(x, b.MaxRight);
  if (edges & kTopEdge) y = std::max(y, b.MinTop);
  if (edges & kBottomEdge) y = std::min(y, b.MaxBottom);
  TSelectRectBitmap::SetEdges(edges, x, y);
}

// The dragged top or bottom edge sets the height and the width follows from it. The side that
// moves is the left one if it is in the mask, otherwise the right, so a plain top or bottom handle
// also widens the frame to the right.
void TPrintPreviewBitmap::KeepAspectFromHeight(unsigned edges, int y) {
  const TBounds& b = PrintableBounds;
  const TRect r = selRect_;
  const bool top = edges & kTopEdge;
  const bool left = edges & kLeftEdge;
  int moved = top ? ClampLow(y, b.MinTop, r.Bottom) : ClampHigh(y, r.Top, b.MaxBottom);
  int w = RoundHalfUpToInt((top ? r.Bottom - moved : moved - r.Top) * AspectRatio);
  const int room = left ? r.Right - b.MinLeft : b.MaxRight - r.Left;
  // The width has run out of room, so it is cut and the height worked out again from it. With
  // ratio 1.5, left and top at 20 and MaxRight 100, dragging the bottom to 90 asks for width 105;
  // it becomes 80, and the bottom moves to 20 + 53 = 73.
  if (w > room) {
    w = room;
    moved = top ? r.Bottom - RoundHalfUpToInt(w / AspectRatio)
                : r.Top + RoundHalfUpToInt(w / AspectRatio);
  }
  // The base method is called directly, since this class's SetEdges would apply the aspect rule
  // again.
  TSelectRectBitmap::SetEdges((top ? kTopEdge : kBottomEdge) | (left ? kLeftEdge : kRightEdge),
                              left ? r.Right - w : r.Left + w, moved);
}

// The dragged side sets the width and the height follows from it. The bottom edge stays put, so
// the frame grows and shrinks at the top, even for a plain left or right handle.
void TPrintPreviewBitmap::KeepAspectFromWidth(unsigned edges, int x) {
  const TBounds& b = PrintableBounds;
  const TRect r = selRect_;
  const bool left = edges & kLeftEdge;
  int moved = left ? ClampLow(x, b.MinLeft, r.Right) : ClampHigh(x, r.Left, b.MaxRight);
  int h = RoundHalfUpToInt((left ? r.Right - moved : moved - r.Left) / AspectRatio);
  // The top would pass the printable area, so the height is limited and the side recomputed. With
  // ratio 1.5, left 20, bottom 60 and MinTop 10, dragging the right side to 110 asks for height
  // 60; it becomes 50, and the side ends at 20 + 75 = 95.
  if (r.Bottom - h < b.MinTop) {
    h = r.Bottom - b.MinTop;
    moved = left ? r.Right - RoundHalfUpToInt(h * AspectRatio)
                 : r.Left + RoundHalfUpToInt(h * AspectRatio);
  }
  TSelectRectBitmap::SetEdges(kTopEdge | (left ? kLeftEdge : kRightEdge), moved, r.Bottom - h);
}

// ---- TPrintPreviewDialog: creation -------------------------------------------------------

TPrintPreviewDialog::TPrintPreviewDialog(QWidget* owner, const QString& title,
                                         const TXBitmap* picture)
    : TStandardDialog(owner), title_(title), picture_(picture) {
  setWindowTitle(QStringLiteral("Print Picture"));
  CreateControls();
  // Has to come before the aspect ratio, which reads the picture and divides by its height.
  // RedrawPreview and PrintPicture read it again through picture_, so it must stay valid as long
  // as the dialog is in use.
  if (!picture || picture->Empty()) throw std::runtime_error(kInvalidPicture);
  // Both system dialogs are called through replaceable members that return true when accepted.
  // PrintPicture and SetupButtonClick check for an empty one before calling it.
  RunPrintDialog = [this](QPrinter& printer) {
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog.exec() == QDialog::Accepted;
  };
  RunPageSetupDialog = [this](QPrinter& printer) {
    QPageSetupDialog dialog(&printer, this);
    return dialog.exec() == QDialog::Accepted;
  };
  // No printer installed: Qt's PDF output stands in, with its default page for the locale.
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (QPrinterInfo::availablePrinters().isEmpty()) printer_->setOutputFormat(QPrinter::PdfFormat);

  // Width over height: a 3000 x 2000 picture gives 1.5. Heights are therefore found by dividing by
  // it and widths by multiplying.
  aspectRatio_ = static_cast<double>(picture->Width()) / picture->Height();
  pagePreview_ = std::make_unique<TPrintPreviewBitmap>();
  pagePreview_->AspectRatio = aspectRatio_;
  // Repaints the surface when the frame changes during a drag, but not while a hold is active,
  // since the redraw that follows the hold does it.
  pagePreview_->OnChange = [this](TSelectRectBitmap*, bool visible) {
    if (visible && redrawEnabled_) previewImage_->update();
  };
  // Taken before RedrawPreview first resizes the surface. ReadPrinterMetrics scales from this
  // fixed size, so repeated page setups don't build on an already fitted one.
  designedPreviewSize_ = previewImage_->size();
  layoutUnits_ = TLayoutUnits::Inches;
  try {
    ReadPrinterMetrics();
    inchRadioBut_->setChecked(true);
    SetPictureLeft(0);
    SetPictureTop(0);
    // The flags are set directly, without the layout work of their setters. SetFitToPage comes
    // last because it lays the picture out according to both of them.
    centrePicture_ = false;
    maintainAspect_ = true;
    pagePreview_->MaintainAspect = true;
    SetFitToPage(true);
  } catch (...) {
    redrawEnabled_ = true;
    RedrawPreview(true);
    throw;
  }
  redrawEnabled_ = true;
  RedrawPreview(true);
}

TPrintPreviewDialog::~TPrintPreviewDialog() = default;

void TPrintPreviewDialog::CreateControls() {
  previewPanel_ = new QFrame(this);
  previewPanel_->setObjectName(QStringLiteral("PreviewPanel"));
  previewPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  previewPanel_->setLineWidth(3);
  previewPanel_->setFixedSize(kClientWidth, kDesignedPreviewHeight + 2 * kPreviewMargin + 6);
  previewImage_ = new TXDrawSurface(previewPanel_);
  previewImage_->setObjectName(QStringLiteral("PreviewImage"));
  previewImage_->setGeometry(kPreviewMargin, kPreviewMargin, kDesignedPreviewWidth,
                             kDesignedPreviewHeight);
  previewImage_->SetColour(palette().color(QPalette::Button));
  // Without tracking, moves would arrive only with a button down, and the cursor could not change
  // as the pointer passes over the handles.
  previewImage_->setMouseTracking(true);
  previewImage_->installEventFilter(this);
  previewImage_->OnPaint = [this](TXDrawSurface*, QPainter& painter) {
    // The surface exists before the constructor makes pagePreview_, so a paint may find none.
    if (pagePreview_ && !pagePreview_->Empty())
      painter.drawImage(QPoint(0, 0), ImageOf(*pagePreview_));
  };
  ClientLayout()->addWidget(previewPanel_);
  ClientLayout()->addSpacing(kSeparatorHeight);

  auto* settings = new QFrame(this);
  settings->setObjectName(QStringLiteral("SettingsPanel"));
  settings->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  settings->setFixedHeight(kSettingsHeight);
  auto* grid = new QGridLayout(settings);
  auto* units = new QFrame(settings);
  units->setFrameStyle(QFrame::Box | QFrame::Sunken);
  auto* unitsRow = new QHBoxLayout(units);
  unitsRow->setContentsMargins(4, 2, 4, 2);
  inchRadioBut_ = new QRadioButton(QStringLiteral("Inches"), units);
  inchRadioBut_->setObjectName(QStringLiteral("InchRadioBut"));
  mmRadioBut_ = new QRadioButton(QStringLiteral("mm"), units);
  mmRadioBut_->setObjectName(QStringLiteral("MMRadioBut"));
  unitsRow->addWidget(inchRadioBut_);
  unitsRow->addWidget(mmRadioBut_);
  grid->addWidget(units, 0, 0);
  fullSizeCBox_ = new QCheckBox(QStringLiteral("Fit to Page"), settings);
  fullSizeCBox_->setObjectName(QStringLiteral("FullSizeCBox"));
  centreCBox_ = new QCheckBox(QStringLiteral("Centre Picture"), settings);
  centreCBox_->setObjectName(QStringLiteral("CentreCBox"));
  aspectRatioCBox_ = new QCheckBox(QStringLiteral("Maintain Aspect Ratio"), settings);
  aspectRatioCBox_->setObjectName(QStringLiteral("AspectRatioCBox"));
  fullSizeCBox_->setChecked(true);
  aspectRatioCBox_->setChecked(true);
  grid->addWidget(fullSizeCBox_, 1, 0);
  grid->addWidget(centreCBox_, 2, 0);
  grid->addWidget(aspectRatioCBox_, 3, 0);
  const auto addEdit = [&](const char* name, const QString& label, int row) {
    auto* edit = new QLineEdit(QLocale().toString(0.0, 'f', 2), settings);
    edit->setObjectName(QString::fromLatin1(name));
    grid->addWidget(new QLabel(label, settings), row, 1);
    grid->addWidget(edit, row, 2);
    return edit;
  };
  xOffsetEdit_ = addEdit("XOffsetEdit", QStringLiteral("From Left.."), 0);
  yOffsetEdit_ = addEdit("YOffsetEdit", QStringLiteral("From Top.."), 1);
  widthEdit_ = addEdit("WidthEdit", QStringLiteral("Width"), 2);
  heightEdit_ = addEdit("HeightEdit", QStringLiteral("Height"), 3);
  ClientLayout()->addWidget(settings);

  setupButton_ = new QPushButton(QStringLiteral("Se&tup..."), ButtonPanel());
  setupButton_->setObjectName(QStringLiteral("SetupButton"));
  // The cast is unchecked and holds only while the button panel's layout is a QHBoxLayout.
  static_cast<QHBoxLayout*>(ButtonPanel()->layout())->insertWidget(0, setupButton_);

  // The clicked signal comes from the user's action and not from setChecked, so the setters can
  // update their own box without being called again.
  connect(fullSizeCBox_, &QCheckBox::clicked, this, [this](bool on) {
    if (!updatingControls_) SetFitToPage(on);
  });
  connect(centreCBox_, &QCheckBox::clicked, this, [this](bool on) {
    if (!updatingControls_) SetCentrePicture(on);
  });
  connect(aspectRatioCBox_, &QCheckBox::clicked, this, [this](bool on) {
    if (!updatingControls_) SetMaintainAspect(on);
  });
  connect(inchRadioBut_, &QRadioButton::clicked, this, [this] { SetUnits(TLayoutUnits::Inches); });
  connect(mmRadioBut_, &QRadioButton::clicked, this,
          [this] { SetUnits(TLayoutUnits::Millimetres); });
  // Each handler pairs a field with its setter and with the layout value to show again if the text
  // is no number.
  SetExitHandler(xOffsetEdit_, [this] {
    EditExit(xOffsetEdit_, true, &TPrintPreviewDialog::SetPictureLeft, pictureLeft_);
  });
  SetExitHandler(yOffsetEdit_, [this] {
    EditExit(yOffsetEdit_, false, &TPrintPreviewDialog::SetPictureTop, pictureTop_);
  });
  SetExitHandler(widthEdit_, [this] {
    EditExit(widthEdit_, true, &TPrintPreviewDialog::SetPictureWidth, pictureWidth_);
  });
  SetExitHandler(heightEdit_, [this] {
    EditExit(heightEdit_, false, &TPrintPreviewDialog::SetPictureHeight, pictureHeight_);
  });
  connect(setupButton_, &QPushButton::clicked, this, [this] { SetupButtonClick(); });
}

QString TPrintPreviewDialog::JobTitle() const {
  return title_.trimmed().isEmpty() ? QString::fromLatin1(kDefaultJobTitle) : title_;
}

// ---- printer metrics and units -----------------------------------------------------------

void TPrintPreviewDialog::ReadPrinterMetrics() {
  const QRect paper = printer_->paperRect(QPrinter::DevicePixel).toRect();
  const QRect page = printer_->pageRect(QPrinter::DevicePixel).toRect();
  // At least 1, because the paper size divides in the preview scale and in FitSizeToPage.
  paperWidth_ = std::max(paper.width(), 1);
  paperHeight_ = std::max(paper.height(), 1);
  // The printable area is kept as distances from the paper's corner. With paper 2550 wide and a
  // page of 2400 starting at 75, the offset is 75 and printRight_ is 2475, not 2400.
  printOffsetX_ = page.left() - paper.left();
  printOffsetY_ = page.top() - paper.top();
  printRight_ = page.width() + printOffsetX_;
  printBottom_ = page.height() + printOffsetY_;
  dpiX_ = printer_->logicalDpiX();
  dpiY_ = printer_->logicalDpiY();
  // The longer side of the paper fills its side of the designed preview. Paper of 2550 x 3300
  // gives 258 / 3300, about 0.078, and so a preview of 199 x 258.
  previewScale_ = paperHeight_ < paperWidth_
                      ? static_cast<double>(designedPreviewSize_.width()) / paperWidth_
                      : static_cast<double>(designedPreviewSize_.height()) / paperHeight_;
  auto& bounds = pagePreview_->PrintableBounds;
  // These limits for dragging are in preview pixels and cut to whole ones, so they are only
  // approximate: an offset of 75 at scale 0.078 gives 5, which is 64 device pixels. The exact
  // limits are applied by SetPictureLeft and SetPictureTop when the drag ends.
  bounds.MinLeft = static_cast<int>(printOffsetX_ * previewScale_);
  bounds.MinTop = static_cast<int>(printOffsetY_ * previewScale_);
  bounds.MaxRight = static_cast<int>(printRight_ * previewScale_);
  bounds.MaxBottom = static_cast<int>(printBottom_ * previewScale_);
  const int w = std::max(RoundHalfUpToInt(paperWidth_ * previewScale_), 1);
  const int h = std::max(RoundHalfUpToInt(paperHeight_ * previewScale_), 1);
  pagePreview_->SetSize(w, h);
  paperRect_ = {0, 0, w, h};
}

// At 300 dots per inch, 600 pixels are 2 inches or 50.8 mm. Each axis has its own conversion
// because the two resolutions may differ.
double TPrintPreviewDialog::DeviceToUnitsX(int p) const {
  const double inches = p / dpiX_;
  return layoutUnits_ == TLayoutUnits::Inches ? inches : inches * kMillimetresPerInch;
}

double TPrintPreviewDialog::DeviceToUnitsY(int p) const {
  const double inches = p / dpiY_;
  return layoutUnits_ == TLayoutUnits::Inches ? inches : inches * kMillimetresPerInch;
}

// The value is limited before it is rounded, since a huge typed number would not fit an int. The
// setters then decide whether the result fits the page.
int TPrintPreviewDialog::UnitsToDeviceX(double v) const {
  const double device =
      layoutUnits_ == TLayoutUnits::Inches ? dpiX_ * v : dpiX_ * v / kMillimetresPerInch;
  return RoundHalfUpToInt(std::clamp(device, -kLargestDeviceValue, kLargestDeviceValue));
}

int TPrintPreviewDialog::UnitsToDeviceY(double v) const {
  const double device =
      layoutUnits_ == TLayoutUnits::Inches ? dpiY_ * v : dpiY_ * v / kMillimetresPerInch;
  return RoundHalfUpToInt(std::clamp(device, -kLargestDeviceValue, kLargestDeviceValue));
}

void TPrintPreviewDialog::ShowValueX(QLineEdit* edit, int value) {
  edit->setText(QLocale().toString(DeviceToUnitsX(value), 'f', 2));
}

void TPrintPreviewDialog::ShowValueY(QLineEdit* edit, int value) {
  edit->setText(QLocale().toString(DeviceToUnitsY(value), 'f', 2));
}

// Only the texts change; the layout stays in device pixels and so cannot drift when the units are
// switched back and forth. The new unit must be stored first, because the ShowValue methods read
// it.
void TPrintPreviewDialog::SetUnits(TLayoutUnits units) {
  if (units == layoutUnits_) return;
  layoutUnits_ = units;
  ShowValueX(widthEdit_, pictureWidth_);
  ShowValueY(heightEdit_, pictureHeight_);
  ShowValueX(xOffsetEdit_, pictureLeft_);
  ShowValueY(yOffsetEdit_, pictureTop_);
}

void TPrintPreviewDialog::EditExit(QLineEdit* edit, bool horizontal,
                                   void (TPrintPreviewDialog::*apply)(int), const int& current) {
  // Text that is no number is replaced by the current value. A number goes to the setter, which
  // rewrites the field itself, so a refused size also disappears from view.
  const std::optional<double> value = FloatFromText(edit->text());
  if (value) {
    (this->*apply)(horizontal ? UnitsToDeviceX(*value) : UnitsToDeviceY(*value));
    return;
  }
  if (horizontal)
    ShowValueX(edit, current);
  else
    ShowValueY(edit, current);
}

// ---- layout ------------------------------------------------------------------------------

void TPrintPreviewDialog::SetPictureWidth(int width) {
  // A width of zero or less keeps the old one. A centred picture is cut to the printable width,
  // while one with its own position is refused if it would pass the right limit: with left 75 and
  // limit 2475, a width of 2450 changes nothing. The sum is taken in long long so that large
  // values cannot overflow.
  const int pageWidth = printRight_ - printOffsetX_;
  int w = width;
  if (w <= 0)
    w = pictureWidth_;
  else if (centrePicture_ && w > pageWidth)
    w = pageWidth;
  else if (!centrePicture_ && static_cast<long long>(w) + pictureLeft_ > printRight_)
    w = pictureWidth_;
  if (maintainAspect_) {
    // The height is changed only if it fits the paper; otherwise the old width stays too, so the
    // pair keeps its proportions.
    if (paperHeight_ >= w / aspectRatio_) {
      pictureHeight_ = RoundHalfUpToInt(w / aspectRatio_);
      ShowValueY(heightEdit_, pictureHeight_);
    } else {
      w = pictureWidth_;
    }
  }
  pictureWidth_ = w;
  ShowValueX(widthEdit_, pictureWidth_);
  // The centred position depends on both sizes, so it is worked out after they are settled.
  if (centrePicture_) CentreLayout();
  RedrawPreview(true);
}

void TPrintPreviewDialog::SetPictureHeight(int height) {
  // Mirrors SetPictureWidth with the axes exchanged: the height leads, and with a fixed aspect
  // ratio the width follows from it.
  const int pageHeight = printBottom_ - printOffsetY_;
  int h = height;
  if (h <= 0)
    h = pictureHeight_;
  else if (centrePicture_ && h > pageHeight)
    h = pageHeight;
  else if (!centrePicture_ && static_cast<long long>(h) + pictureTop_ > printBottom_)
    h = pictureHeight_;
  if (maintainAspect_) {
    if (paperWidth_ >= h * aspectRatio_) {
      pictureWidth_ = RoundHalfUpToInt(h * aspectRatio_);
      ShowValueX(widthEdit_, pictureWidth_);
    } else {
      h = pictureHeight_;
    }
  }
  pictureHeight_ = h;
  ShowValueY(heightEdit_, pictureHeight_);
  if (centrePicture_) CentreLayout();
  RedrawPreview(true);
}

void TPrintPreviewDialog::SetPictureLeft(int x) {
  // A picture passing the right limit is moved back to touch it. With limit 2475 and width 1000, a
  // left of 2000 becomes 1475.
  if (static_cast<long long>(x) + pictureWidth_ > printRight_)
    x = printRight_ - pictureWidth_;
  else if (x < printOffsetX_)
    x = printOffsetX_;
  pictureLeft_ = x;
  ShowValueX(xOffsetEdit_, pictureLeft_);
  // Moving leaves the size alone, so the scaled copy from the last rescale is used again.
  RedrawPreview(false);
}

void TPrintPreviewDialog::SetPictureTop(int y) {
  if (static_cast<long long>(y) + pictureHeight_ > printBottom_)
    y = printBottom_ - pictureHeight_;
  else if (y < printOffsetY_)
    y = printOffsetY_;
  pictureTop_ = y;
  ShowValueY(yOffsetEdit_, pictureTop_);
  RedrawPreview(false);
}

// Centres on the whole paper, not on the printable area; the setters still apply the printable
// limits. Paper 2550 wide and a picture of 2000 give a left of 275. The hold joins both moves, and
// callers redraw afterwards.
void TPrintPreviewDialog::CentreLayout() {
  TRedrawHold hold(redrawEnabled_);
  SetPictureLeft((paperWidth_ - pictureWidth_) / 2);
  SetPictureTop((paperHeight_ - pictureHeight_) / 2);
}

void TPrintPreviewDialog::FitSizeToPage() {
  // An uncentred picture must already stand at the printable corner, or the size setters would
  // refuse the full page size as passing the limit.
  const int pageWidth = printRight_ - printOffsetX_;
  const int pageHeight = printBottom_ - printOffsetY_;
  if (!maintainAspect_) {
    SetPictureWidth(pageWidth);
    SetPictureHeight(pageHeight);
  } else if (static_cast<double>(paperWidth_) / paperHeight_ >= aspectRatio_) {
    SetPictureHeight(pageHeight);  // the width follows
  } else {
    SetPictureWidth(pageWidth);
  }
}

void TPrintPreviewDialog::ApplyFitToPage() {
  TRedrawHold hold(redrawEnabled_);
  if (!centrePicture_) {
    SetPictureLeft(printOffsetX_);
    SetPictureTop(printOffsetY_);
  }
  FitSizeToPage();
  if (centrePicture_) CentreLayout();
}

void TPrintPreviewDialog::ApplyAspect() {
  // Tries the smallest change first: keep the width and derive the height, then keep the height
  // and derive the width, and only then fit the page. A width of 1200 at ratio 1.5 asks for a
  // height of 800.
  TRedrawHold hold(redrawEnabled_);
  if (fitToPage_) return ApplyFitToPage();
  const int h = RoundHalfUpToInt(pictureWidth_ / aspectRatio_);
  if (h <= printBottom_ - printOffsetY_) return SetPictureHeight(h);
  const int w = RoundHalfUpToInt(pictureHeight_ * aspectRatio_);
  if (w <= printRight_ - printOffsetX_)
    SetPictureWidth(w);
  else
    ApplyFitToPage();
}

void TPrintPreviewDialog::UpdateOffsetEditsEnabled() {
  // Offsets can't be typed when centring decides them, or when the picture fills the page both
  // ways. Fitting with a fixed ratio can leave room in one direction, so they stay open then.
  const bool enabled = !(centrePicture_ || (fitToPage_ && !maintainAspect_));
  xOffsetEdit_->setEnabled(enabled);
  yOffsetEdit_->setEnabled(enabled);
}

void TPrintPreviewDialog::SetFitToPage(bool value) {
  TFlagScope updating(updatingControls_);
  fitToPage_ = value;
  fullSizeCBox_->setChecked(value);
  widthEdit_->setEnabled(!fitToPage_);
  heightEdit_->setEnabled(!fitToPage_);
  UpdateOffsetEditsEnabled();
  // Switching the option off keeps the present size and only opens the size fields. Switching it
  // on needs the redraw here, because ApplyFitToPage holds its own back.
  if (fitToPage_) {
    ApplyFitToPage();
    RedrawPreview(true);
  }
}

void TPrintPreviewDialog::SetCentrePicture(bool value) {
  TFlagScope updating(updatingControls_);
  centrePicture_ = value;
  centreCBox_->setChecked(value);
  UpdateOffsetEditsEnabled();
  if (centrePicture_) {
    CentreLayout();
    RedrawPreview(false);
  }
}

void TPrintPreviewDialog::SetMaintainAspect(bool value) {
  TFlagScope updating(updatingControls_);
  maintainAspect_ = value;
  aspectRatioCBox_->setChecked(value);
  // The frame has its own copy of the setting, which must match so that dragging follows the same
  // rule as the fields.
  pagePreview_->MaintainAspect = value;
  UpdateOffsetEditsEnabled();
  ApplyAspect();
  RedrawPreview(true);
}

void TPrintPreviewDialog::PrinterChanged() {
  // The new limits and resolution must be in place first, as everything below measures against
  // them. The picture is then sized to the new page whether or not Fit to Page is ticked.
  ReadPrinterMetrics();
  {
    TRedrawHold hold(redrawEnabled_);
    TFlagScope updating(updatingControls_);
    if (!centrePicture_) {
      // Set directly, because SetPictureLeft and SetPictureTop would limit the position using a
      // size that belongs to the old page.
      pictureLeft_ = printOffsetX_;
      pictureTop_ = printOffsetY_;
      ShowValueX(xOffsetEdit_, pictureLeft_);
      ShowValueY(yOffsetEdit_, pictureTop_);
    }
    FitSizeToPage();
    if (centrePicture_) CentreLayout();
  }
  RedrawPreview(true);
}

void TPrintPreviewDialog::SetupButtonClick() {
  // Read before the dialog runs, since the dialog changes this same printer. Cancelling, or
  // keeping the page size, leaves the user's layout alone.
  const QRect before = printer_->pageRect(QPrinter::DevicePixel).toRect();
  if (!RunPageSetupDialog || !RunPageSetupDialog(*printer_)) return;
  const QRect after = printer_->pageRect(QPrinter::DevicePixel).toRect();
  if (after.width() != before.width() || after.height() != before.height()) PrinterChanged();
}

// ---- preview -----------------------------------------------------------------------------

void TPrintPreviewDialog::RedrawPreview(bool rescale) {
  // A call made during a hold is dropped, not queued. The call after the hold must therefore pass
  // true if any size may have changed, or the old scaled copy would be drawn.
  if (!redrawEnabled_) return;
  TCanvas canvas(*pagePreview_);
  canvas.Brush.Color = clWhite;
  canvas.FillRect(paperRect_);
  const double s = previewScale_;
  if (rescale) {
    // The scaled copy is kept between calls, so moving the picture needs no new stretch. A picture
    // too small for one preview pixel gives an empty copy, which is not drawn.
    scaledPicture_.SetSize(std::max(RoundHalfUpToInt(pictureWidth_ * s), 0),
                           std::max(RoundHalfUpToInt(pictureHeight_ * s), 0));
    if (!scaledPicture_.Empty()) {
      TCanvas scaled(scaledPicture_);
      scaled.StretchDraw(scaledPicture_.BoundsRect(), *picture_);
    }
  }
  const int left = RoundHalfUpToInt(pictureLeft_ * s);
  const int top = RoundHalfUpToInt(pictureTop_ * s);
  if (!scaledPicture_.Empty()) canvas.Draw(left, top, scaledPicture_);
  // Page and picture have just been painted over the old frame, so the frame is placed anew and
  // then inverted on top if it is showing.
  pagePreview_->SetFrameRect({left, top, left + RoundHalfUpToInt(pictureWidth_ * s),
                              top + RoundHalfUpToInt(pictureHeight_ * s)});
  if (pagePreview_->ShowRect()) pagePreview_->InvertFrame();
  const QSize size(pagePreview_->Width(), pagePreview_->Height());
  // The surface takes the shape of the paper and is centred across the panel; this happens when
  // the page format changes.
  if (previewImage_->size() != size) {
    previewImage_->resize(size);
    previewImage_->move((previewPanel_->width() - size.width()) / 2, previewImage_->y());
  }
  previewImage_->update();
}

// The preview has no mouse handling of its own here: its press, move and release events are
// handled and consumed, and everything else goes on to the base class.
bool TPrintPreviewDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == previewImage_) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        PreviewImageMouseDown(static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseMove:
        PreviewImageMouseMove(static_cast<QMouseEvent*>(event));
        return true;
      case QEvent::MouseButtonRelease:
        PreviewImageMouseUp(static_cast<QMouseEvent*>(event));
        return true;
      default:
        break;
    }
  }
  return TStandardDialog::eventFilter(watched, event);
}

void TPrintPreviewDialog::SetPreviewCursor(int x, int y) {
  previewImage_->setCursor(ShapeOf(pagePreview_->CursorAt(x, y, crDefault)));
}

void TPrintPreviewDialog::PreviewImageMouseDown(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  grabbedPart_ = pagePreview_->HitTest(p.x(), p.y());
  // Pressing outside the picture hides the frame, and a drag from there moves nothing.
  pagePreview_->SetShowRect(grabbedPart_ != 0);
  const TRect& r = pagePreview_->SelRect();
  // The pointer's distance from each edge is kept so that the frame doesn't jump to it. Pressing
  // at 103 with the right edge at 100 stores 3, and moving to 123 puts the edge at 120.
  grabLeft_ = p.x() - r.Left;
  grabTop_ = p.y() - r.Top;
  grabRight_ = p.x() - r.Right;
  grabBottom_ = p.y() - r.Bottom;
  // Cleared so that a click without movement doesn't make PreviewImageMouseUp lay the picture out
  // again.
  pagePreview_->Modified = false;
  dragging_ = true;
  // Keeps the cursor's shape even outside the preview while dragging. Each override needs the
  // restore in PreviewImageMouseUp.
  QApplication::setOverrideCursor(ShapeOf(pagePreview_->CursorAt(p.x(), p.y(), crDefault)));
}

void TPrintPreviewDialog::PreviewImageMouseMove(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) {
    SetPreviewCursor(p.x(), p.y());
    return;
  }
  TPrintPreviewBitmap& frame = *pagePreview_;
  const int xl = p.x() - grabLeft_, xr = p.x() - grabRight_;
  const int yt = p.y() - grabTop_, yb = p.y() - grabBottom_;
  using TEdges = TSelectRectBitmap;
  // A part with no edges is not a handle, so the drag moves the whole frame by its left and top.
  if (const unsigned edges = TEdges::EdgesOfHandle(grabbedPart_))
    frame.SetEdges(edges, edges & TEdges::kLeftEdge ? xl : xr, edges & TEdges::kTopEdge ? yt : yb);
  else if (frame.ShowRect())
    frame.MoveTo(xl, yt);
}

void TPrintPreviewDialog::PreviewImageMouseUp(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !dragging_) return;
  dragging_ = false;
  // The layout is settled before the cursor is chosen, because the frame may end up slightly
  // elsewhere than where it was dropped.
  if (pagePreview_->Modified) ApplyDraggedFrame();
  const QPoint p = event->position().toPoint();
  SetPreviewCursor(p.x(), p.y());
  QApplication::restoreOverrideCursor();
}

void TPrintPreviewDialog::ApplyDraggedFrame() {
  const TRect frame = pagePreview_->SelRect();
  const double s = previewScale_;
  {
    // Besides avoiding repeated drawing, the hold keeps RedrawPreview from resetting the frame,
    // whose size is still read below.
    TRedrawHold hold(redrawEnabled_);
    // Centring and fitting are switched off first, since a dragged frame sets its own position and
    // size.
    SetCentrePicture(false);
    SetFitToPage(false);
    // The size setters refuse a size that passes the limit from the current position, so the
    // picture waits at the printable corner until its size is set. The true position follows last.
    // At scale 0.08, a frame 100 wide becomes 1250 device pixels.
    pictureLeft_ = printOffsetX_;
    pictureTop_ = printOffsetY_;
    SetPictureWidth(RoundHalfUpToInt(pagePreview_->SelWidth() / s));
    SetPictureHeight(RoundHalfUpToInt(pagePreview_->SelHeight() / s));
    SetPictureLeft(RoundHalfUpToInt(frame.Left / s));
    SetPictureTop(RoundHalfUpToInt(frame.Top / s));
  }
  RedrawPreview(true);
}

// ---- printing ----------------------------------------------------------------------------

void TPrintPreviewDialog::OKButtonClick() {
  // Comes first because PrintPicture reads the layout values as they stand.
  CommitActiveEdit();
  if (PrintPicture())
    accept();
  else
    ShowErrorBox(this, QString::fromLatin1(kErrorPrinting));
}

bool TPrintPreviewDialog::PrintPicture() {
  // Cancelling the print dialog is not an error: true makes OKButtonClick close the preview
  // without a message.
  if (!RunPrintDialog || !RunPrintDialog(*printer_)) return true;
  const TBusyCursor busy;
  bool printed = false;
  try {
    // The copy at the picture's own resolution; the printer engine does the scaling.
    const QImage copy = ImageOf(*picture_).copy();
    printer_->setDocName(JobTitle());
    // The layout counts from the paper's corner, and so does a full-page painter: the picture
    // lands where the preview shows it.
    printer_->setFullPage(true);
    QPainter painter;
    if (!copy.isNull() && painter.begin(printer_.get())) {
      // The PDF output would otherwise store the pixels as JPEG.
      painter.setRenderHint(QPainter::LosslessImageRendering);
      painter.drawImage(QRect(pictureLeft_, pictureTop_, pictureWidth_, pictureHeight_), copy);
      // Counts as printed only if the painter also finishes well; if begin() fails, the result
      // stays false.
      printed = painter.end();
    }
  } catch (const std::exception&) {
    printed = false;
  }
  // Put back after success and failure alike, because ReadPrinterMetrics and SetupButtonClick need
  // a page rectangle that leaves out the margins.
  printer_->setFullPage(false);
  return printed;
}

}  // namespace vl
