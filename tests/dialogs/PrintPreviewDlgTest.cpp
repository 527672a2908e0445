// SPDX-License-Identifier: GPL-3.0-or-later
// The print preview: layout arithmetic by number and by options, the frame dragged on the
// preview with real mouse events, and one page printed to a PDF file, checked with poppler.
#include "dialogs/PrintPreviewDlg.h"

#include <functional>

#include <QCheckBox>
#include <QFile>
#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QPageLayout>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/TextRoutines.h"
#include "controls/XGraphicCtrls.h"
#include "tests/dialogs/DialogTestUtil.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"

namespace {

using vl::RoundHalfUpToInt;
using vl::TPrintPreviewDialog;

// Checks the print preview from its arithmetic to the printed page. PreviewFixture opens the
// dialog on a known sheet, and the tests work its controls and compare the resulting layout, which
// is held in printer dots. The frame's limits are tested on a bare TPrintPreviewBitmap, and
// DragFixture then drags the frame in a shown dialog, where preview pixels are converted back to
// dots. The printing tests replace the print dialog with a callback, so no system dialog has to be
// answered.
vl::TXBitmap SolidPicture(int w, int h, vl::TColor colour) {
  vl::TXBitmap picture(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      picture.SetPixel(x, y, colour);
  return picture;
}

// A dialog on an A4 portrait sheet at the given resolution with 10 mm margins, chosen through
// its Setup button, so that every figure below follows from known metrics.
struct PreviewFixture : ::testing::Test {
  // The 3:2 shape gives the aspect ratio of 1.5 used throughout, and the low byte of the colour is
  // red. The picture is declared before Dialog, which holds a pointer to it, so that it is
  // destroyed later.
  vl::TXBitmap Picture = SolidPicture(300, 200, vl::TColor(0x0000FF));
  std::unique_ptr<TPrintPreviewDialog> Dialog;

  void Open(int dpi, const QString& title = {}) {
    Dialog = std::make_unique<TPrintPreviewDialog>(nullptr, title, &Picture);
    // Replaces the page setup dialog, and must be set before the Setup button is clicked. The
    // resolution is captured by value because the callback stays in the dialog after Open returns.
    Dialog->RunPageSetupDialog = [dpi](QPrinter& printer) {
      // PDF output needs no installed printer, so the metrics do not depend on the machine.
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setResolution(dpi);
      printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                        QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
      // Stands for the user accepting the dialog.
      return true;
    };
    Dialog->SetupButton()->click();
    ASSERT_EQ(Dialog->DpiX(), dpi);
  }
  // Both sizes are those of the printable area, in printer dots, and not of the whole sheet.
  int PageWidth() const { return Dialog->PrintRight() - Dialog->PrintOffsetX(); }
  int PageHeight() const { return Dialog->PrintBottom() - Dialog->PrintOffsetY(); }
  // Typing into an edit and leaving it.
  static void Type(QLineEdit* edit, const QString& text) {
    // Setting the text does not finish an edit; losing the focus does. The event is sent directly,
    // so this works even while the dialog is hidden.
    edit->setText(text);
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
  }
};

TEST_F(PreviewFixture, FitsThePageWidthAtThePrintableCorner) {
  Open(600);
  EXPECT_EQ(Dialog->windowTitle(), "Print Picture");
  EXPECT_TRUE(Dialog->FullSizeCBox()->isChecked());
  EXPECT_TRUE(Dialog->AspectRatioCBox()->isChecked());
  EXPECT_FALSE(Dialog->CentreCBox()->isChecked());
  EXPECT_TRUE(Dialog->InchRadioBut()->isChecked());
  EXPECT_GT(Dialog->PrintOffsetX(), 0);
  // The picture is limited by the page width here: at 3:2 on a portrait sheet its height is far
  // below the page height.
  EXPECT_EQ(Dialog->PictureWidth(), PageWidth());
  EXPECT_EQ(Dialog->PictureHeight(), RoundHalfUpToInt(PageWidth() / 1.5));
  EXPECT_EQ(Dialog->PictureLeft(), Dialog->PrintOffsetX());
  EXPECT_EQ(Dialog->PictureTop(), Dialog->PrintOffsetY());
  // The edits show inches, dots divided by the resolution, in the format of the current locale.
  EXPECT_EQ(Dialog->WidthEdit()->text(),
            QLocale().toString(Dialog->PictureWidth() / 600.0, 'f', 2));
  EXPECT_FALSE(Dialog->WidthEdit()->isEnabled());
  // The preview is the sheet scaled to the preview area's height, portrait.
  EXPECT_DOUBLE_EQ(Dialog->PreviewScale(), 258.0 / Dialog->PaperHeight());
  EXPECT_EQ(Dialog->PreviewImage()->height(),
            RoundHalfUpToInt(Dialog->PaperHeight() * Dialog->PreviewScale()));
}

TEST_F(PreviewFixture, CentresOnThePaperThenClampsIntoThePrintableArea) {
  Open(600);
  Dialog->CentreCBox()->click();
  EXPECT_TRUE(Dialog->CentrePicture());
  EXPECT_EQ(Dialog->PictureLeft(),
            std::max((Dialog->PaperWidth() - Dialog->PictureWidth()) / 2, Dialog->PrintOffsetX()));
  EXPECT_EQ(Dialog->PictureTop(), (Dialog->PaperHeight() - Dialog->PictureHeight()) / 2);
  EXPECT_FALSE(Dialog->XOffsetEdit()->isEnabled());
}

TEST_F(PreviewFixture, WithoutAspectFitFillsThePrintableArea) {
  Open(600);
  Dialog->AspectRatioCBox()->click();
  EXPECT_EQ(Dialog->PictureWidth(), PageWidth());
  EXPECT_EQ(Dialog->PictureHeight(), PageHeight());
  // A picture that fills the printable area has no room to move, so neither offset can be edited.
  EXPECT_FALSE(Dialog->XOffsetEdit()->isEnabled());
  EXPECT_FALSE(Dialog->YOffsetEdit()->isEnabled());
}

TEST_F(PreviewFixture, TypedValuesAreRefusedOrClampedAndUnitsConvert) {
  Open(600);
  // Turning off the fit to the page is what enables the size edits.
  Dialog->FullSizeCBox()->click();
  ASSERT_TRUE(Dialog->WidthEdit()->isEnabled());
  Type(Dialog->WidthEdit(), "2");
  // 2 inches at 600 dpi are 1200 dots, and the kept aspect gives a height of 1200 / 1.5 = 800, or
  // 1.33 inches.
  EXPECT_EQ(Dialog->PictureWidth(), 1200);
  EXPECT_EQ(Dialog->PictureHeight(), 800);
  EXPECT_EQ(Dialog->HeightEdit()->text(), QLocale().toString(800 / 600.0, 'f', 2));
  // Each of these leaves the size alone and puts the last good text back. 100 inches is wider than
  // the sheet, 1e300 would not fit an integer once converted to dots, and nan needs care because
  // every ordered comparison with it is false.
  const struct {
    const char* Text;
  } refused[] = {{"100"}, {"abc"}, {""}, {"-3"}, {"0"}, {"1e300"}, {"nan"}};
  for (const auto& c : refused) {
    Type(Dialog->WidthEdit(), c.Text);
    EXPECT_EQ(Dialog->PictureWidth(), 1200) << c.Text;
    EXPECT_EQ(Dialog->WidthEdit()->text(), QLocale().toString(2.0, 'f', 2)) << c.Text;
  }
  Type(Dialog->XOffsetEdit(), "1");
  EXPECT_EQ(Dialog->PictureLeft(), 600);
  Type(Dialog->XOffsetEdit(), "-5");  // clamped to the printable area
  EXPECT_EQ(Dialog->PictureLeft(), Dialog->PrintOffsetX());
  // Offsets, unlike sizes, are clamped instead of refused: 50 inches moves the picture as far
  // right as its 1200 dots of width allow.
  Type(Dialog->XOffsetEdit(), "50");
  EXPECT_EQ(Dialog->PictureLeft(), Dialog->PrintRight() - 1200);
  Type(Dialog->XOffsetEdit(), "1");
  // Changing the unit rewrites the text of the same offset, 1 inch as 25.4 mm. Later input is read
  // in the new unit, so 50.8 mm is 2 inches or 1200 dots.
  Dialog->MMRadioBut()->click();
  EXPECT_EQ(Dialog->XOffsetEdit()->text(), QLocale().toString(25.4, 'f', 2));
  Type(Dialog->YOffsetEdit(), "50.8");
  EXPECT_EQ(Dialog->PictureTop(), 1200);
}

TEST_F(PreviewFixture, RefusesAMissingPicture) {
  EXPECT_EQ(vltest::MessageOf<std::runtime_error>(
                [] { TPrintPreviewDialog dialog(nullptr, "x", nullptr); }),
            "Unable to print - invalid picture");
}

// ---- the frame's constraints, by number ------------------------------------------------

TEST(PrintPreviewBitmap, FrameStaysInThePrintableAreaAndKeepsTheAspect) {
  using Op = std::function<void(vl::TPrintPreviewBitmap&)>;
  using B = vl::TPrintPreviewBitmap;
  // One change made to a frame that starts at 50 to 110 across and 50 to 90 down, inside a
  // printable area of 10 to 200 by 10 to 300.
  struct TCase {
    const char* Name;
    bool Aspect;
    Op Change;
    // With the aspect kept, the other side follows and may hit a limit in turn. SetTop(20) gives
    // height 70 and width 105, so right is 155. SetRight(400) stops at 200, which asks for height
    // 100 and a top of -10; the top stops at 10, so the height is 80, the width 120 and right 170.
    // SetLeft(0) stops at 10, and width 100 gives height 67 and top 23.
    vl::TRect Expected;
  } const cases[] = {
      {"top, aspect", true, [](B& b) { b.SetTop(20); }, {50, 20, 155, 90}},
      {"top beyond, aspect", true, [](B& b) { b.SetTop(-100); }, {50, 10, 170, 90}},
      {"right beyond, aspect", true, [](B& b) { b.SetRight(400); }, {50, 10, 170, 90}},
      {"left, aspect", true, [](B& b) { b.SetLeft(0); }, {10, 23, 110, 90}},
      {"bottom beyond, aspect", true, [](B& b) { b.SetBottom(500); }, {50, 50, 200, 150}},
      {"bottom-left beyond, aspect",
       true,
       [](B& b) { b.SetBottomLeft(0, 500); },
       {10, 50, 110, 117}},
      {"bottom-right is the bottom, aspect",
       true,
       [](B& b) { b.SetBottomRight(0, 110); },
       {50, 50, 140, 110}},
      {"move before the corner", true, [](B& b) { b.MoveTo(-5, -5); }, {10, 10, 70, 50}},
      {"move past the far edges", false, [](B& b) { b.MoveTo(190, 295); }, {140, 260, 200, 300}},
      {"top-left beyond", false, [](B& b) { b.SetTopLeft(0, 0); }, {10, 10, 110, 90}},
      {"bottom-right beyond", false, [](B& b) { b.SetBottomRight(500, 500); }, {50, 50, 200, 300}},
      {"right across the left edge", false, [](B& b) { b.SetRight(20); }, {50, 50, 50, 90}},
  };
  for (const TCase& c : cases) {
    // A new frame for each case keeps one change from affecting the next.
    vl::TPrintPreviewBitmap frame;
    frame.SetSize(220, 320);
    frame.PrintableBounds = {10, 10, 200, 300};
    frame.AspectRatio = 1.5;
    frame.MaintainAspect = c.Aspect;
    // The corners are given in swapped order on purpose; the width of 60 below would be -60 if
    // they were stored as they are.
    frame.SetFrameRect({110, 90, 50, 50});  // normalised when given
    ASSERT_EQ(frame.SelWidth(), 60);
    c.Change(frame);
    EXPECT_EQ(frame.SelRect(), c.Expected) << c.Name;
    EXPECT_EQ(frame.SelWidth(), c.Expected.Right - c.Expected.Left) << c.Name;
  }
}

// ---- dragging the frame ----------------------------------------------------------------

struct DragFixture : PreviewFixture {
  // Mouse positions are relative to this widget, in the same preview pixels as SelRect.
  QWidget* Surface() const { return Dialog->PreviewImage(); }
  // Presses, moves and (unless asked to hold) releases the left button on the preview.
  enum class TRelease { Release, Hold };
  void Drag(QPoint from, QPoint to, TRelease release = TRelease::Release) {
    // The steps must come in this order, since the press selects the handle or the inside that the
    // move then drags.
    QTest::mousePress(Surface(), Qt::LeftButton, Qt::NoModifier, from);
    // In a move event the left button belongs in the set of held buttons, while the button that
    // caused the event is none.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), Surface()->mapToGlobal(QPointF(to)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Surface(), &move);
    // The frame has to be visible while the button is still down, so this is checked before any
    // release.
    EXPECT_TRUE(Dialog->PagePreview().ShowRect());
    if (release == TRelease::Release) Release(to);
  }
  void Release(QPoint at) { QTest::mouseRelease(Surface(), Qt::LeftButton, Qt::NoModifier, at); }
  void SetUp() override {
    Open(600);
    Dialog->show();
    // The dialog must be on screen before mouse events are sent to the preview.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Dialog.get()));
  }
};

TEST_F(DragFixture, BottomRightHandleWithAspectFollowsOnlyTheVerticalMovement) {
  const vl::TRect before = Dialog->PagePreview().SelRect();
  // Preview pixels per printer dot: multiplying goes to the preview, and dividing by it goes back
  // to dots. At 600 dpi one preview pixel is about 27 dots, so rounding matters in the checks
  // below.
  const double s = Dialog->PreviewScale();
  // Grabs the handle 3 pixels inside the corner and moves 67 left and 20 up. The bottom moves by
  // exactly 20, so the grab distance is kept, and the 67 has no effect because the width is
  // derived from the new height.
  Drag(QPoint(before.Right - 3, before.Bottom - 3), QPoint(before.Right - 70, before.Bottom - 23));
  const vl::TRect after = Dialog->PagePreview().SelRect();
  EXPECT_EQ(after.Left, before.Left);
  EXPECT_EQ(after.Top, before.Top);
  EXPECT_EQ(after.Bottom, before.Bottom - 20);
  EXPECT_EQ(after.Right, before.Left + RoundHalfUpToInt((after.Bottom - before.Top) * 1.5));
  // The layout follows the frame at mouse up, options off.
  EXPECT_FALSE(Dialog->FitToPage());
  EXPECT_FALSE(Dialog->FullSizeCBox()->isChecked());
  const int height = RoundHalfUpToInt((after.Bottom - after.Top) / s);
  EXPECT_EQ(Dialog->PictureHeight(), height);
  // The width comes from the rounded height in dots and not from the frame's width, which would
  // bring in a second rounding from pixels.
  EXPECT_EQ(Dialog->PictureWidth(), RoundHalfUpToInt(height * 1.5));
  EXPECT_EQ(Dialog->PictureLeft(),
            std::max(RoundHalfUpToInt(after.Left / s), Dialog->PrintOffsetX()));
}

TEST_F(DragFixture, FreeCornerAndMovesStopAtThePrintableArea) {
  // Both options go off so that width and height can be typed independently and leave the frame
  // room to move.
  Dialog->AspectRatioCBox()->click();
  Dialog->FullSizeCBox()->click();
  Type(Dialog->WidthEdit(), "2");
  Type(Dialog->HeightEdit(), "2");
  const auto bounds = Dialog->PagePreview().PrintableBounds;
  vl::TRect r = Dialog->PagePreview().SelRect();
  // The top-left corner dragged far out stops at the printable corner.
  Drag(QPoint(r.Left + 2, r.Top + 2), QPoint(r.Left - 300, r.Top - 300), TRelease::Hold);
  // Read while the button is held, when the frame alone has changed; the layout takes it over at
  // the release.
  r = Dialog->PagePreview().SelRect();
  EXPECT_EQ(r.Left, bounds.MinLeft);
  EXPECT_EQ(r.Top, bounds.MinTop);
  Release(QPoint(r.Left - 300, r.Top - 300));
  EXPECT_EQ(Dialog->PictureLeft(), Dialog->PrintOffsetX());
  EXPECT_EQ(Dialog->PictureTop(), Dialog->PrintOffsetY());
  r = Dialog->PagePreview().SelRect();
  // Moved by its inside far to the right and down: it stops at the far edges.
  const int w = r.Right - r.Left, h = r.Bottom - r.Top;
  // The centre is away from the handles, so the drag moves the frame instead of resizing it.
  const QPoint inside((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  Drag(inside, inside + QPoint(1000, 1000), TRelease::Hold);
  r = Dialog->PagePreview().SelRect();
  // The frame keeps its size when it is stopped, so its left edge ends one width before the right
  // limit.
  EXPECT_EQ(r.Left, bounds.MaxRight - w);
  EXPECT_EQ(r.Top, bounds.MaxBottom - h);
  Release(inside + QPoint(1000, 1000));
  // An upper bound and not an exact value, because converting pixels to dots rounds.
  EXPECT_LE(Dialog->PictureLeft() + Dialog->PictureWidth(), Dialog->PrintRight());
  EXPECT_LE(Dialog->PictureTop() + Dialog->PictureHeight(), Dialog->PrintBottom());
}

// ---- printing ----------------------------------------------------------------------------

QString RunTool(const QString& tool, const QStringList& arguments) {
  // Gives an empty string when the tool cannot start, takes over a minute or exits with an error,
  // so a failed run shows up as a missing value in the caller's checks.
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfInfoValue(const QString& info, const QString& key) {
  // Reads lines of the form "Pages: 1". The colon is part of the match, so the key "Page" would
  // not find "Pages:". A key that is absent gives an empty string.
  for (const QString& line : info.split('\n'))
    if (line.startsWith(key + ':')) return line.mid(key.size() + 1).trimmed();
  return {};
}

TEST_F(PreviewFixture, PrintsOnePagePdfWithThePictureWhereTheLayoutPutsIt) {
  if (QStandardPaths::findExecutable("pdfinfo").isEmpty() ||
      QStandardPaths::findExecutable("pdftoppm").isEmpty())
    GTEST_SKIP() << "poppler-utils (scripts/install-deps.sh) are not installed";
  vltest::TempDir dir;
  const QString pdf = QString::fromStdString(dir.File("out.pdf"));
  Open(150);
  Dialog->FullSizeCBox()->click();
  Type(Dialog->WidthEdit(), "3");
  Type(Dialog->XOffsetEdit(), "1.5");
  Type(Dialog->YOffsetEdit(), "2");
  // At 150 dpi the 3 inch width is 450 dots and the height 450 / 1.5 = 300; the offsets of 1.5 and
  // 2 inches are 225 and 300 dots.
  ASSERT_EQ(Dialog->PictureWidth(), 450);
  ASSERT_EQ(Dialog->PictureHeight(), 300);
  ASSERT_EQ(Dialog->PictureLeft(), 225);
  ASSERT_EQ(Dialog->PictureTop(), 300);
  // Takes the place of the print dialog: it sets only the output file and returns true as if
  // accepted.
  Dialog->RunPrintDialog = [&](QPrinter& printer) {
    printer.setOutputFileName(pdf);
    return true;
  };
  ASSERT_TRUE(Dialog->PrintPicture());
  ASSERT_TRUE(QFile::exists(pdf));
  const QString info = RunTool("pdfinfo", {pdf});
  EXPECT_EQ(PdfInfoValue(info, "Pages"), "1");
  EXPECT_EQ(PdfInfoValue(info, "Title"), "Vermilux Picture");  // untitled picture

  // Rendered at the printer's resolution, the red picture covers exactly the layout's place.
  const QString png = QString::fromStdString(dir.File("page"));
  // At 150 dpi one page pixel equals one printer dot, so the layout's figures can be compared with
  // pixels directly. The tool adds ".png" to the given name itself.
  RunTool("pdftoppm", {"-r", "150", "-png", "-singlefile", pdf, png});
  QImage page(png + ".png");
  ASSERT_FALSE(page.isNull());
  // Starts empty and grows by each red pixel to the rectangle that encloses them all. The colour
  // limits leave out edge pixels blended with the white paper, and the tolerance of 2 below allows
  // for them.
  QRect red;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) red |= QRect(x, y, 1, 1);
    }
  EXPECT_NEAR(red.left(), 225, 2);
  EXPECT_NEAR(red.top(), 300, 2);
  EXPECT_NEAR(red.width(), 450, 2);
  EXPECT_NEAR(red.height(), 300, 2);
  // Stored without loss: the colour is exact.
  EXPECT_EQ(page.pixelColor(red.center()), QColor(255, 0, 0));
}

TEST_F(PreviewFixture, CancelledPrintDialogCountsAsDoneAndPrintsNothing) {
  vltest::TempDir dir;
  Open(150, "/pictures/holiday.jpg");
  EXPECT_EQ(Dialog->JobTitle(), "/pictures/holiday.jpg");
  bool asked = false;
  // Records the call and returns false, which stands for a cancelled dialog.
  Dialog->RunPrintDialog = [&](QPrinter&) { return !(asked = true); };
  Dialog->OKButton()->click();
  EXPECT_TRUE(asked);
  EXPECT_EQ(Dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST_F(PreviewFixture, FailedPrintingSaysSoAndTheDialogStaysOpen) {
  Open(150);
  Dialog->RunPrintDialog = [](QPrinter& printer) {
    // Printing cannot begin because the output directory does not exist.
    printer.setOutputFileName("/nonexistent-directory/out.pdf");
    return true;
  };
  QString message;
  // Must exist before OK is clicked: the click does not return while the message box is open, so
  // the box has to be closed from its own event loop.
  vltest::OnNextModal closeBox([&](QWidget* box) {
    message = static_cast<QMessageBox*>(box)->text();
    static_cast<QMessageBox*>(box)->accept();
  });
  Dialog->OKButton()->click();
  EXPECT_EQ(message, "Error Printing");
  EXPECT_NE(Dialog->result(), QDialog::Accepted);
}

}  // namespace
