// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// "Print Picture": the sheet of paper with the picture placed on it, the picture's place and
/// size by number, by options or by dragging its frame, and printing it as one page.
///
/// Every layout value is in printer device pixels from the top-left corner of the paper (not
/// of the printable area):
///
///     paper (0, 0)
///     +--------------------------------------+
///     |  (PrintOffsetX, PrintOffsetY)        |
///     |   +------ printable area -------+    |
///     |   |  (PictureLeft, PictureTop)  |    |
///     |   |   +--------+                |    |
///     |   |   |picture | PictureHeight  |    |
///     |   |   +--------+                |    |
///     |   +-----------------------------+ (PrintRight, PrintBottom), exclusive
///     +--------------------------------------+ (PaperWidth, PaperHeight)

#include <functional>
#include <memory>

#include <QPrinter>

#include "dialogs/StandardDlg.h"
#include "imaging/SelectRectBMP.h"
#include "imaging/XBitmap.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QMouseEvent;
class QRadioButton;

namespace vl {

class TXDrawSurface;

/// The paper at preview scale with the picture's frame and its eight handles, kept inside the
/// printable area and, when asked, to the picture's aspect ratio.
class TPrintPreviewBitmap : public TSelectRectBitmap {
 public:
  struct TBounds {
    int MinLeft = 0, MinTop = 0, MaxRight = 0, MaxBottom = 0;
  };
  static constexpr std::uint8_t kHandleSize = 7;

  TPrintPreviewBitmap();

  bool MaintainAspect = true;
  double AspectRatio = 1;  ///< picture width / picture height
  TBounds PrintableBounds;
  int SelWidth() const { return selWidth_; }
  int SelHeight() const { return selHeight_; }

  void CalcHandles() override;
  void MoveTo(int x, int y) override;
  /// Keeps the edges within PrintableBounds; with MaintainAspect, the edge dragged decides
  /// and the frame keeps AspectRatio.
  void SetEdges(unsigned edges, int x, int y) override;

  /// Stores the normalised rectangle as SelRect, without drawing (the caller has drawn the
  /// page anew), and recomputes the handles.
  void SetFrameRect(const TRect& rect);

 private:
  /// A top or bottom edge moved to y, the width following, the right edge moving (the left
  /// one with kLeftEdge).
  void KeepAspectFromHeight(unsigned edges, int y);
  /// A left or right edge moved to x, the height following, the top edge moving.
  void KeepAspectFromWidth(unsigned edges, int x);

  int selWidth_ = 0;
  int selHeight_ = 0;
};

enum class TLayoutUnits { Inches = 0, Millimetres = 1 };

class TPrintPreviewDialog : public TStandardDialog {
  Q_OBJECT
 public:
  /// Throws std::runtime_error "Unable to print - invalid picture" without a picture (or with
  /// an empty one). The picture stays the caller's.
  TPrintPreviewDialog(QWidget* owner, const QString& title, const TXBitmap* picture);
  ~TPrintPreviewDialog() override;

  /// Runs the platform's print dialog for the printer; true when it was confirmed. Replaced
  /// by tests, which cannot answer a modal dialog.
  std::function<bool(QPrinter& printer)> RunPrintDialog;
  /// Runs the page setup for the printer; true when it was confirmed.
  std::function<bool(QPrinter& printer)> RunPageSetupDialog;

  QPrinter& Printer() { return *printer_; }
  /// The job title printing uses: the title, or "Vermilux Picture" when it is blank.
  QString JobTitle() const;

  int PaperWidth() const { return paperWidth_; }
  int PaperHeight() const { return paperHeight_; }
  int PictureWidth() const { return pictureWidth_; }
  int PictureHeight() const { return pictureHeight_; }
  int PictureLeft() const { return pictureLeft_; }
  int PictureTop() const { return pictureTop_; }
  int PrintOffsetX() const { return printOffsetX_; }
  int PrintOffsetY() const { return printOffsetY_; }
  int PrintRight() const { return printRight_; }
  int PrintBottom() const { return printBottom_; }
  double PreviewScale() const { return previewScale_; }
  double DpiX() const { return dpiX_; }
  double DpiY() const { return dpiY_; }
  bool FitToPage() const { return fitToPage_; }
  bool CentrePicture() const { return centrePicture_; }
  bool MaintainAspect() const { return maintainAspect_; }
  TLayoutUnits LayoutUnits() const { return layoutUnits_; }
  const TPrintPreviewBitmap& PagePreview() const { return *pagePreview_; }

  void SetPictureWidth(int width);
  void SetPictureHeight(int height);
  void SetPictureLeft(int x);
  void SetPictureTop(int y);
  void SetFitToPage(bool value);
  void SetCentrePicture(bool value);
  void SetMaintainAspect(bool value);
  void SetUnits(TLayoutUnits units);

  double DeviceToUnitsX(int p) const;
  double DeviceToUnitsY(int p) const;
  int UnitsToDeviceX(double v) const;
  int UnitsToDeviceY(double v) const;

  /// Prints the picture as one page after the print dialog; true also when that was
  /// cancelled, false when printing failed.
  bool PrintPicture();

  TXDrawSurface* PreviewImage() const { return previewImage_; }
  QRadioButton* InchRadioBut() const { return inchRadioBut_; }
  QRadioButton* MMRadioBut() const { return mmRadioBut_; }
  QCheckBox* FullSizeCBox() const { return fullSizeCBox_; }
  QCheckBox* CentreCBox() const { return centreCBox_; }
  QCheckBox* AspectRatioCBox() const { return aspectRatioCBox_; }
  QLineEdit* XOffsetEdit() const { return xOffsetEdit_; }
  QLineEdit* YOffsetEdit() const { return yOffsetEdit_; }
  QLineEdit* WidthEdit() const { return widthEdit_; }
  QLineEdit* HeightEdit() const { return heightEdit_; }
  QPushButton* SetupButton() const { return setupButton_; }

 protected:
  void OKButtonClick() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateControls();
  void ReadPrinterMetrics();
  void PrinterChanged();
  void ApplyFitToPage();
  /// The size steps of fitting: the printable area's width or height, or both without aspect.
  void FitSizeToPage();
  void CentreLayout();
  void ApplyAspect();
  void UpdateOffsetEditsEnabled();
  void RedrawPreview(bool rescale);
  void ShowValueX(QLineEdit* edit, int value);
  void ShowValueY(QLineEdit* edit, int value);
  void EditExit(QLineEdit* edit, bool horizontal, void (TPrintPreviewDialog::*apply)(int),
                const int& current);
  void SetupButtonClick();
  void PreviewImageMouseDown(QMouseEvent* event);
  void PreviewImageMouseMove(QMouseEvent* event);
  void PreviewImageMouseUp(QMouseEvent* event);
  void ApplyDraggedFrame();
  void SetPreviewCursor(int x, int y);

  QString title_;
  const TXBitmap* picture_;
  std::unique_ptr<QPrinter> printer_;
  double aspectRatio_ = 1;
  bool updatingControls_ = false;
  bool fitToPage_ = false;
  bool centrePicture_ = false;
  bool maintainAspect_ = false;
  QSize designedPreviewSize_;
  int paperWidth_ = 0, paperHeight_ = 0;
  int pictureWidth_ = 0, pictureHeight_ = 0;
  int pictureLeft_ = 0, pictureTop_ = 0;
  double previewScale_ = 1;
  double dpiX_ = 72, dpiY_ = 72;
  TXBitmap scaledPicture_;
  std::unique_ptr<TPrintPreviewBitmap> pagePreview_;
  TLayoutUnits layoutUnits_ = TLayoutUnits::Inches;
  TRect paperRect_;
  int printOffsetX_ = 0, printOffsetY_ = 0;
  int printRight_ = 0, printBottom_ = 0;
  int grabLeft_ = 0, grabTop_ = 0, grabRight_ = 0, grabBottom_ = 0;
  int grabbedPart_ = 0;
  bool redrawEnabled_ = false;
  bool dragging_ = false;

  QFrame* previewPanel_ = nullptr;
  TXDrawSurface* previewImage_ = nullptr;
  QRadioButton* inchRadioBut_ = nullptr;
  QRadioButton* mmRadioBut_ = nullptr;
  QCheckBox* fullSizeCBox_ = nullptr;
  QCheckBox* centreCBox_ = nullptr;
  QCheckBox* aspectRatioCBox_ = nullptr;
  QLineEdit* xOffsetEdit_ = nullptr;
  QLineEdit* yOffsetEdit_ = nullptr;
  QLineEdit* widthEdit_ = nullptr;
  QLineEdit* heightEdit_ = nullptr;
  QPushButton* setupButton_ = nullptr;
};

}  // namespace vl
