// SPDX-License-Identifier: GPL-3.0-or-later
// The adjustment dialogs on a document stand-in: the reduced preview, spin edits and track
// bars kept in step, the dial, the messages of OK, the Preview button and the saved position.
#include <map>
#include <memory>
#include <stdexcept>

#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "controls/AppGlobals.h"
#include "controls/XGraphicCtrls.h"
#include "controls/XSpinEdits.h"
#include "controls/XTrackBar.h"
#include "dialogs/AdjRGBDlg.h"
#include "dialogs/RotateDlg.h"
#include "dialogs/TrackBarAdjDlg.h"
#include "imaging/Adjustments.h"
#include "imaging/BitmapUtils.h"
#include "imaging/PicSelection.h"
#include "tests/dialogs/DialogTestUtil.h"
#include "tests/support/MemorySettings.h"
#include "tests/support/PictureHelpers.h"

namespace {

using vl::RGBColor;
using vl::TColor;
using vl::TXBitmap;

/// The document the dialogs see: a picture, maybe a selection, and the preview requests.
class TFakeDocument : public vl::TAdjustTarget {
 public:
  // The default colour has three different channel values, so that channels mixed up on the way to
  // a preview would show. A single colour also keeps its value when the picture is reduced, which
  // lets the tests compare exact pixels.
  TFakeDocument(int width, int height, TColor colour = RGBColor(200, 100, 50))
      : picture(width, height) {
    picture.FillAll(colour);
  }
  const TXBitmap& Picture() const override { return picture; }
  const vl::TPictureSelection* Selection() const override { return selection.get(); }
  // The preview requests leave the picture alone and add a line of text to a list, so a test can
  // check their number, order and arguments together.
  void PreviewRotate(int angle, TColor background) override {
    requests.push_back("rotate " + std::to_string(angle) + " " + std::to_string(background));
  }
  void PreviewBrighten(int percent) override {
    requests.push_back("brighten " + std::to_string(percent));
  }
  void PreviewGammaCorrect(double gamma) override {
    // std::to_string writes a double with six decimals, so 2.5 is recorded as "gamma 2.500000".
    requests.push_back("gamma " + std::to_string(gamma));
  }
  void PreviewBlur(double radius) override { requests.push_back("blur " + std::to_string(radius)); }
  void PreviewAdjustRGB(int red, int green, int blue) override {
    requests.push_back("rgb " + std::to_string(red) + " " + std::to_string(green) + " " +
                       std::to_string(blue));
  }

  vl::TEffectsBitmap picture;
  // Declared after the picture because a selection is built with a pointer to it: members are
  // destroyed in reverse order, so the selection goes first.
  std::unique_ptr<vl::TPictureSelection> selection;
  std::vector<std::string> requests;
};

/// The program's pattern tile in tests: a known 8 x 8 check.
void UseKnownNoCanvasTile() {
  // The two colours appear in none of the test pictures, so a pixel of the tile cannot be taken
  // for a pixel of the picture.
  QImage tile(8, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      tile.setPixelColor(x, y, (x + y) % 2 ? QColor(1, 2, 3) : QColor(4, 5, 6));
  // This is a program-wide value, so the masked test sets it before it builds a dialog.
  vl::ProgramValues().NonCanvasImage = tile;
}

TColor TileColour(int x, int y) {
  // The check repeats every two pixels and the tile is 8 wide, so the parity of x + y also holds
  // across tile borders and no modulo 8 is needed.
  return (x + y) % 2 ? RGBColor(1, 2, 3) : RGBColor(4, 5, 6);
}

/// Replaces the text the way the user does: select all, type.
void TypeInto(QWidget* edit, const QString& text) {
  edit->setFocus();
  // Line edits and spin boxes have no common base class with selectAll(), so both casts are tried
  // and the one that does not fit gives null.
  if (auto* line = qobject_cast<QLineEdit*>(edit)) line->selectAll();
  if (auto* spin = qobject_cast<QAbstractSpinBox*>(edit)) spin->selectAll();
  // Removes the selection first, so the dialog sees an empty text and then one change per key.
  // Limits and invalid texts in between are thereby exercised as in real typing.
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

/// Clicks OK; a message box that comes up is answered and its text returned.
QString ClickOK(vl::TStandardDialog& dialog) {
  QString message;
  // The answer has to be prepared before the click, because a modal message box would keep click()
  // from returning. An empty result means that no box came up.
  const auto answer = vltest::AnswerNextMessageBox(&message);
  dialog.OKButton()->click();
  return message;
}

TXBitmap BrightenedCopy(const TXBitmap& picture, int percent, const vl::TBool2DArray* mask) {
  TXBitmap copy(picture);
  // Works on a copy, so the dialog's reduced picture stays as the reference for further
  // comparisons.
  vl::ApplyBrighten(copy, percent, {}, mask);
  return copy;
}

// ---- construction and the reduced copy ---------------------------------------------------

TEST(AdjDialogs, RefuseToOpenWithoutADocument) {
  // The exception comes out of the constructor, so without a document no dialog object comes into
  // being.
  EXPECT_EQ(vltest::MessageOf<std::runtime_error>(
                [] { vl::TTrackBarAdjDialog dialog(nullptr, nullptr, vl::kBrightnessRow); }),
            "Can not adjust picture. Picture is invalid");
  EXPECT_EQ(
      vltest::MessageOf<std::runtime_error>([] { vl::TRotateDialog dialog(nullptr, 0, nullptr); }),
      "Can not adjust picture. Picture is invalid");
}

// Used by both size tests below: the picture's size and the preview size expected for it.
struct SizeCase {
  int width, height, expectedWidth, expectedHeight;
};

class ReducedSize : public testing::TestWithParam<SizeCase> {};

TEST_P(ReducedSize, FitsTheAreaWithoutEnlarging) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(vl::TSimpleAdjDialog::PreviewSize(c.width, c.height, 229, 229),
            QSize(c.expectedWidth, c.expectedHeight));
}

// For 4000 x 3000 the height is 229 * 3000 / 4000 = 171.75, rounded to 172. For 20000 x 3 it would
// round to 0 and is raised to 1, so a very flat picture still has a preview. 100 x 50 already fits
// and keeps its size.
INSTANTIATE_TEST_SUITE_P(AdjDialogs, ReducedSize,
                         testing::Values(SizeCase{4000, 3000, 229, 172},
                                         SizeCase{3000, 4000, 172, 229}, SizeCase{100, 50, 100, 50},
                                         SizeCase{1, 1, 1, 1}, SizeCase{20000, 3, 229, 1},
                                         SizeCase{3, 20000, 1, 229}));

class RotationSize : public testing::TestWithParam<SizeCase> {};

TEST_P(RotationSize, LetsTheDiagonalFit) {
  const SizeCase& c = GetParam();
  EXPECT_EQ(vl::TRotateDialog::PreviewSize(c.width, c.height, 229),
            QSize(c.expectedWidth, c.expectedHeight));
}

// Here the diagonal has to fit into 229. For 1000 x 500 it is about 1118, so the factor is about
// 0.2048 and gives 205 x 102. A side never falls below 1.
INSTANTIATE_TEST_SUITE_P(AdjDialogs, RotationSize,
                         testing::Values(SizeCase{1000, 500, 205, 102}, SizeCase{100, 50, 100, 50},
                                         SizeCase{1, 1, 1, 1}, SizeCase{1, 4000, 1, 229},
                                         SizeCase{4000, 1, 229, 1}));

TEST(AdjDialogs, TurnedPreviewsKeepEveryCornerInTheArea) {
  for (const auto& [w, h] :
       {std::pair{1000, 500}, {500, 1000}, {300, 300}, {400, 300}, {229, 3}, {3, 500}, {97, 61}}) {
    TFakeDocument document(w, h);
    vl::TRotateDialog dialog(nullptr, RGBColor(0, 0, 255), &document);
    // The turned size is rounded anew for each angle, so one fitting angle proves nothing about
    // the next. Steps of 5 degrees cover the full turn for very flat, very tall and square shapes.
    for (int angle = 0; angle < 360; angle += 5) {
      dialog.SetAngle(angle);
      EXPECT_LE(dialog.Preview().Width(), dialog.FrameBitmap().Width())
          << w << "x" << h << " at " << angle;
      EXPECT_LE(dialog.Preview().Height(), dialog.FrameBitmap().Height())
          << w << "x" << h << " at " << angle;
    }
  }
}

TEST(AdjDialogs, OpenOnAOnePixelPictureAndSelection) {
  TFakeDocument document(1, 1);
  vl::TTrackBarAdjDialog bright(nullptr, &document, vl::kBrightnessRow);
  vl::TTrackBarAdjDialog gamma(nullptr, &document, vl::kGammaRow);
  vl::TTrackBarAdjDialog blur(nullptr, &document, vl::kBlurRadiusRow);
  vl::TAdjRGBDialog rgb(nullptr, &document);
  vl::TRotateDialog rotate(nullptr, 0, &document);
  EXPECT_EQ(bright.Preview().Width(), 1);
  // A picture that already fits is not reduced, so the scale is exactly 1.
  EXPECT_EQ(blur.Scale(), 1);
  rotate.SetAngle(45);
  EXPECT_EQ(rotate.Preview().Width(), 2);  // |round(0.71)| + |round(0.71)|

  TFakeDocument big(50, 40);
  // The rectangle from 3 to 4 covers a single pixel, since its right and bottom edges are not part
  // of it. The reduced copy is therefore 1 wide although the picture has 50 x 40.
  big.selection =
      std::make_unique<vl::TRectPictureSelection>(&big.picture, vl::TRect{3, 3, 4, 4}, 0, -1);
  vl::TTrackBarAdjDialog onSelection(nullptr, &big, vl::kBrightnessRow);
  EXPECT_EQ(onSelection.Reduced().Width(), 1);
  vl::TRotateDialog rotateSelection(nullptr, 0, &big);
  rotateSelection.SetAngle(30);
  EXPECT_TRUE(rotateSelection.PreviewsSelection());
}

TEST(AdjDialogs, MaskedSelectionPreviewsThePatternOutsideAndLeavesItAlone) {
  UseKnownNoCanvasTile();
  TFakeDocument document(400, 400, RGBColor(255, 0, 0));
  vl::TPicPointArray triangle;
  // The last point repeats the first and closes the outline. Inside lies the half towards the top
  // left, outside the half towards the bottom right.
  for (vl::TPoint p : {vl::TPoint{0, 0}, {399, 0}, {0, 399}, {0, 0}})
    triangle.Add(p);
  document.selection = std::make_unique<vl::TFreehandPictureSelection>(&document.picture, &triangle,
                                                                       RGBColor(0, 0, 0), -1);
  ASSERT_TRUE(document.selection->HasMask());

  vl::TTrackBarAdjDialog dialog(nullptr, &document, vl::kBrightnessRow);
  // True in this mask means outside the selection, which is the opposite of what one might expect:
  // the bottom right corner is true, (1, 1) is false.
  const vl::TBool2DArray* mask = dialog.PreviewMask();
  ASSERT_NE(mask, nullptr);
  const TXBitmap& reduced = dialog.Reduced();
  EXPECT_EQ(mask->Width(), reduced.Width());
  EXPECT_TRUE(mask->GetItem(reduced.Width() - 1, reduced.Height() - 1));
  EXPECT_FALSE(mask->GetItem(1, 1));
  int outside = 0;
  for (int y = 0; y < reduced.Height(); ++y)
    for (int x = 0; x < reduced.Width(); ++x) {
      if (mask->GetItem(x, y)) {
        ++outside;
        EXPECT_EQ(reduced.Pixel(x, y), TileColour(x, y));
        EXPECT_EQ(dialog.Preview().Pixel(x, y), TileColour(x, y));  // not brightened
      } else {
        EXPECT_EQ(reduced.Pixel(x, y), RGBColor(255, 0, 0));
        // Ten percent of 255 is 25.5, which gives 26 for the two channels at 0, while red is
        // already at 255 and cannot rise.
        EXPECT_EQ(dialog.Preview().Pixel(x, y), RGBColor(255, 26, 26));  // 10 % brighter
      }
    }
  // Guards the loop above: with an empty mask its checks for the outside would never run and the
  // test would still pass. About half of the reduced picture is expected outside.
  EXPECT_GT(outside, 1000);

  // The rotation dialog marks the outside with a colour the selection lacks.
  vl::TRotateDialog rotate(nullptr, RGBColor(0, 0, 0), &document);
  EXPECT_EQ(rotate.Background(), RGBColor(0, 0, 0));  // black is unused by the red piece
  EXPECT_EQ(rotate.FrameBitmap().Pixel(0, 0), TileColour(0, 0));
  // The preview is centred in the frame, so half the difference in size gives its top left corner
  // in frame coordinates.
  const int left = (rotate.FrameBitmap().Width() - rotate.Preview().Width()) / 2;
  const int top = (rotate.FrameBitmap().Height() - rotate.Preview().Height()) / 2;
  EXPECT_EQ(rotate.FrameBitmap().Pixel(left + 1, top + 1), RGBColor(255, 0, 0));
  // The preview's last pixel lies outside the triangle. It has to show the tile counted from the
  // frame's corner, not from the preview's, so that the pattern runs on without a seam.
  EXPECT_EQ(rotate.FrameBitmap().Pixel(left + rotate.Preview().Width() - 1,
                                       top + rotate.Preview().Height() - 1),
            TileColour(left + rotate.Preview().Width() - 1, top + rotate.Preview().Height() - 1));
}

// ---- one-value dialogs -------------------------------------------------------------------

TEST(AdjBrightDialog, OpensWithTenPercentAppliedAndHoldsTypedValuesInRange) {
  // 916 is 4 * 229, so the picture is reduced to exactly a quarter. 458 / 4 is 114.5, which is
  // rounded up to 115.
  TFakeDocument document(916, 458);
  vl::TTrackBarAdjDialog dialog(nullptr, &document, vl::kBrightnessRow);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Adjust Brightness");
  EXPECT_EQ(dialog.Reduced().Width(), 229);
  EXPECT_EQ(dialog.Reduced().Height(), 115);
  EXPECT_EQ(dialog.AdjImage()->size(), QSize(229, 115));
  EXPECT_EQ(dialog.WholeValue(), 10);
  EXPECT_EQ(dialog.WholeSpin()->text(), "10");
  EXPECT_EQ(dialog.MainTrackBar()->value(), 10);
  // The opening value is 10, not 0, so the preview differs from the reduced picture from the
  // start.
  EXPECT_TRUE(vltest::SamePixels(dialog.Preview(), BrightenedCopy(dialog.Reduced(), 10, nullptr)));

  // Typed key by key, this passes through 2 and 25, both in range. The last key makes 250, which
  // is cut to 100 in the edit, the track bar and the preview alike.
  TypeInto(dialog.WholeSpin(), "250");
  EXPECT_EQ(dialog.WholeValue(), 100);
  EXPECT_EQ(dialog.WholeSpin()->text(), "100");
  EXPECT_EQ(dialog.MainTrackBar()->value(), 100);
  EXPECT_TRUE(vltest::SamePixels(dialog.Preview(), BrightenedCopy(dialog.Reduced(), 100, nullptr)));

  // The minus sign alone is not yet a number and must not disturb the typing that follows.
  TypeInto(dialog.WholeSpin(), "-100");
  EXPECT_EQ(dialog.WholeValue(), -100);
  EXPECT_EQ(dialog.MainTrackBar()->value(), -100);

  // The other direction: a move of the track bar has to reach the edit, the value and the preview.
  dialog.MainTrackBar()->setValue(37);
  EXPECT_EQ(dialog.WholeSpin()->text(), "37");
  EXPECT_EQ(dialog.WholeValue(), 37);
  EXPECT_TRUE(vltest::SamePixels(dialog.Preview(), BrightenedCopy(dialog.Reduced(), 37, nullptr)));

  // The spin's own arrow beyond the end is brought back.
  dialog.MainTrackBar()->setValue(100);
  dialog.WholeSpin()->stepBy(1);
  EXPECT_EQ(dialog.WholeValue(), 100);
  EXPECT_EQ(dialog.WholeSpin()->text(), "100");
}

TEST(AdjBrightDialog, InvalidTextIsIgnoredAndReportedOnOK) {
  TFakeDocument document(20, 20);
  vl::TTrackBarAdjDialog dialog(nullptr, &document, vl::kBrightnessRow);
  dialog.show();
  TypeInto(dialog.WholeSpin(), "-");
  // Neither the emptied edit nor the single minus sign is a number, so the opening value of 10
  // stays in force. The text itself remains, which is why OK can still report it.
  EXPECT_EQ(dialog.WholeValue(), 10);
  EXPECT_EQ(ClickOK(dialog), "The brightness factor is invalid");
  EXPECT_TRUE(dialog.isVisible());
  TypeInto(dialog.WholeSpin(), "5");
  // An empty message means that no box came up, so valid text closes the dialog directly.
  EXPECT_EQ(ClickOK(dialog), "");
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(AdjGammaDialog, RoundTripsAtTheEndsOfTheRange) {
  TFakeDocument document(300, 200);
  vl::TTrackBarAdjDialog dialog(nullptr, &document, vl::kGammaRow);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Gamma Correction");
  EXPECT_EQ(dialog.Value(), 1.0);
  // The track bar counts in hundredths, so a gamma of 1.00 stands at 100 and the upper end of 4.99
  // at 499.
  EXPECT_EQ(dialog.MainTrackBar()->value(), 100);
  EXPECT_TRUE(vltest::SamePixels(dialog.Preview(), dialog.Reduced()));  // gamma 1 changes nothing

  dialog.MainTrackBar()->setValue(0);
  EXPECT_EQ(dialog.Value(), 0);
  // The expected text is built with the default locale, because its decimal separator is not fixed
  // in this test.
  EXPECT_EQ(dialog.HundredthsSpin()->text(), QLocale().toString(0.0, 'f', 2));
  EXPECT_EQ(dialog.Preview().Pixel(5, 5), RGBColor(0, 0, 0));

  dialog.MainTrackBar()->setValue(499);
  EXPECT_DOUBLE_EQ(dialog.Value(), 4.99);
  // The 1 moves the value away from 4.99 first. Without it, a 5 that was ignored would look the
  // same as a 5 cut to the limit.
  TypeInto(dialog.HundredthsSpin(), "1");
  TypeInto(dialog.HundredthsSpin(), "5");
  EXPECT_DOUBLE_EQ(dialog.Value(), 4.99);
  EXPECT_EQ(dialog.HundredthsSpin()->text(), QLocale().toString(4.99, 'f', 2));
  EXPECT_EQ(dialog.MainTrackBar()->value(), 499);

  // Hundredths that the product with 100 misses by a rounding error.
  dialog.HundredthsSpin()->setText(QLocale().toString(0.29, 'f', 2));
  // As a double, 0.29 * 100 is 28.999999999999996, so cutting off the fraction would set 28. The
  // same happens with 0.57, which would end at 56.
  EXPECT_EQ(dialog.MainTrackBar()->value(), 29);
  dialog.HundredthsSpin()->setText(QLocale().toString(0.57, 'f', 2));
  EXPECT_EQ(dialog.MainTrackBar()->value(), 57);
}

TEST(AdjGammaDialog, NotANumberNeverReachesTheCore) {
  TFakeDocument document(30, 30);
  vl::TTrackBarAdjDialog dialog(nullptr, &document, vl::kGammaRow);
  dialog.show();
  for (const char* text : {"nan", "inf", "-inf", "1e999", "", "x"}) {
    // setText() puts the whole text in at once, without the key filter. None of these texts is a
    // finite number, so the value has to stay at its opening 1.0.
    dialog.HundredthsSpin()->setText(text);
    EXPECT_EQ(dialog.Value(), 1.0) << text;
  }
  // The last text of the loop, "x", is still in the edit, so OK reports it and the dialog stays
  // open.
  EXPECT_EQ(ClickOK(dialog), "The correction factor is invalid");
  EXPECT_TRUE(dialog.isVisible());
}

TEST(BlurDialog, BlursThePreviewWithTheRadiusScaledAsThePicture) {
  TFakeDocument document(916, 400);
  // Blurring a single colour changes nothing, so the picture needs a gradient. The casts wrap at
  // 256, which adds sharp edges for the blur to work on.
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 916; ++x)
      document.picture.SetPixel(
          x, y, RGBColor(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 0));
  vl::TTrackBarAdjDialog dialog(nullptr, &document, vl::kBlurRadiusRow);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Blur Picture");
  EXPECT_DOUBLE_EQ(dialog.Scale(), 0.25);
  EXPECT_EQ(dialog.MainTrackBar()->value(), 100);
  TypeInto(dialog.HundredthsSpin(), "10");
  EXPECT_EQ(dialog.Value(), 10);
  EXPECT_EQ(dialog.MainTrackBar()->value(), 1000);
  TXBitmap expected(dialog.Reduced());
  // The radius is given for the full picture. On a preview at a scale of 0.25, a radius of 10
  // becomes 2.5.
  vl::ApplyBlur(expected, 2.5);
  EXPECT_TRUE(vltest::SamePixels(dialog.Preview(), expected));

  dialog.MainTrackBar()->setValue(2000);
  EXPECT_EQ(dialog.Value(), 20);
  dialog.MainTrackBar()->setValue(0);
  EXPECT_EQ(dialog.Value(), 0);
  // A radius of 0 has to leave the preview equal to the reduced picture.
  EXPECT_TRUE(vltest::SamePixels(dialog.Preview(), dialog.Reduced()));
  // The first 9 is in range and moves the value off 0. The second makes 99, which is cut to the
  // upper limit of 20.
  TypeInto(dialog.HundredthsSpin(), "99");
  EXPECT_EQ(dialog.Value(), 20);
  dialog.HundredthsSpin()->setText("");
  EXPECT_EQ(ClickOK(dialog), "The blur radius is invalid");
}

TEST(TrackBarAdjDialog, AClickOnTheTrackMovesTheThumbThere) {
  TFakeDocument document(40, 40);
  vl::TTrackBarAdjDialog dialog(nullptr, &document, vl::kBrightnessRow);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  vl::TXTrackBar* bar = dialog.MainTrackBar();
  // Close to the right end of the track, three pixels short of where the middle of the thumb can
  // go. The thumb stands near the centre at the opening value of 10, and the assertion below makes
  // sure that the click misses it.
  const int x = bar->width() - bar->ThumbLength() / 2 - 3;
  const QPoint at(x, bar->height() / 2);
  ASSERT_FALSE(bar->IsPointOnThumb(at.x(), at.y()));
  QTest::mouseClick(bar, Qt::LeftButton, {}, at);
  // PositionAtX does not limit its result to the range, but the bar does, hence the cut at 100.
  const int expected = std::min(100, bar->PositionAtX(x));
  EXPECT_EQ(bar->value(), expected);
  EXPECT_EQ(dialog.WholeValue(), expected);
}

// ---- RGB ---------------------------------------------------------------------------------

TEST(AdjRGBDialog, KeepsEachChannelInStepAndPreviewsAllThree) {
  TFakeDocument document(100, 60);
  vl::TAdjRGBDialog dialog(nullptr, &document);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Adjust RGB");
  // The dialog opens without any change to the picture, unlike the brightness dialog, which starts
  // at 10.
  EXPECT_TRUE(vltest::SamePixels(dialog.Preview(), dialog.Reduced()));
  TypeInto(dialog.RedFactorSpin(), "250");
  EXPECT_EQ(dialog.Red(), 100);
  EXPECT_EQ(dialog.RedFactorSpin()->text(), "100");
  EXPECT_EQ(dialog.RedTrackBar()->value(), 100);
  dialog.GreenTrackBar()->setValue(-100);
  EXPECT_EQ(dialog.GreenFactorSpin()->text(), "-100");
  EXPECT_EQ(dialog.Green(), -100);
  TypeInto(dialog.BlueFactorSpin(), "-7");
  EXPECT_EQ(dialog.BlueTrackBar()->value(), -7);
  // The expected picture is made from the unchanged reduced copy with the three final factors at
  // once. This shows that the earlier edits do not pile up in the preview.
  TXBitmap expected(dialog.Reduced());
  vl::ApplyAdjustRGB(expected, 100, -100, -7);
  EXPECT_TRUE(vltest::SamePixels(dialog.Preview(), expected));
  dialog.PreviewButton()->click();
  ASSERT_EQ(document.requests.size(), 1u);
  EXPECT_EQ(document.requests[0], "rgb 100 -100 -7");
  // One channel's text is invalid here, yet no message appears, unlike in the dialogs with one
  // value.
  TypeInto(dialog.BlueFactorSpin(), "-");
  EXPECT_EQ(ClickOK(dialog), "");  // always closes
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// ---- rotation ----------------------------------------------------------------------------

// Typed key by key, a negative angle reaches the value typed; the edit shows it wrapped once
// it is left or the dialog accepted.
TEST(RotateDialog, ANegativeAngleTypedKeyByKeyWrapsWhenTheEditIsLeftOrAccepted) {
  // The angles are the typed numbers brought into 0 to 359 by full turns: -30 + 360 = 330, 725 -
  // 720 = 5 and -450 + 720 = 270.
  struct {
    const char* Typed;
    int Key;  // what ends the typing
    int Angle;
    const char* Shown;
  } const cases[] = {
      {"-30", Qt::Key_Tab, 330, "330"},
      {"-30", Qt::Key_Return, 330, "330"},
      {"725", Qt::Key_Tab, 5, "5"},
      {"-450", Qt::Key_Return, 270, "270"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    TFakeDocument document(100, 50);
    vl::TRotateDialog dialog(nullptr, RGBColor(0, 0, 255), &document);
    dialog.show();
    dialog.activateWindow();
    // Key focus and leaving the edit with Tab need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    QLineEdit* edit = dialog.RotateSpinEdit()->Editor();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, c.Typed);
    // The text must not be wrapped while it is being typed: after "-3" the edit would show 357,
    // and the next key would spoil the number. Angle and dial follow at once, the text waits.
    EXPECT_EQ(dialog.RotateSpinEdit()->text(), c.Typed);
    EXPECT_EQ(dialog.Angle(), c.Angle);
    EXPECT_EQ(dialog.RotateDial()->Position(), c.Angle);
    QTest::keyClick(edit, static_cast<Qt::Key>(c.Key));
    // Rewriting the text as its wrapped form must not change the angle again.
    EXPECT_EQ(dialog.Angle(), c.Angle);
    EXPECT_EQ(dialog.RotateSpinEdit()->text(), c.Shown);
    // Tab merely moves the focus, so the acceptance is checked for Return alone.
    if (c.Key == Qt::Key_Return) {
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
  }
}

TEST(RotateDialog, AnglesWrapRoundFromEveryControl) {
  TFakeDocument document(1000, 500);
  vl::TRotateDialog dialog(nullptr, RGBColor(0, 0, 255), &document);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Rotate Picture");
  EXPECT_EQ(dialog.Reduced().Width(), 205);
  EXPECT_EQ(dialog.Reduced().Height(), 102);
  vl::TXSpinEdit* spin = dialog.RotateSpinEdit();

  // The steps cross the ends of the range in both directions: 359 + 1 gives 0 and 0 - 1 gives 359.
  dialog.SetAngle(359);
  spin->stepBy(1);
  EXPECT_EQ(dialog.Angle(), 0);
  spin->stepBy(-1);
  EXPECT_EQ(dialog.Angle(), 359);
  spin->stepBy(-1);
  EXPECT_EQ(dialog.Angle(), 358);
  EXPECT_EQ(spin->text(), "358");

  // Setting the inner editor's text acts like unfinished typing: the angle changes, but the
  // editing has not ended.
  spin->Editor()->setText("725");
  EXPECT_EQ(dialog.Angle(), 5);
  EXPECT_EQ(spin->text(), "725") << "the text being typed is left alone";
  EXPECT_EQ(dialog.RotateDial()->Position(), 5);
  // Stands for leaving the edit, which is when the wrapped number replaces the typed one.
  emit spin->editingFinished();
  EXPECT_EQ(spin->text(), "5");
  spin->Editor()->setText("-30");
  EXPECT_EQ(dialog.Angle(), 330);
  spin->Editor()->setText("-");
  // A minus sign alone is not a number, so the angle from -30 stays.
  EXPECT_EQ(dialog.Angle(), 330);
  spin->stepBy(1);  // an arrow on invalid text shows the angle again
  // The arrow restores the text and does not count as a step, otherwise 331 would appear.
  EXPECT_EQ(spin->text(), "330");

  dialog.SetAngle(300);
  // A quarter turn each: 300 + 90 = 390 wraps to 30, and the way back crosses 0 to 300.
  dialog.RotateCWBut()->click();
  EXPECT_EQ(dialog.Angle(), 30);
  dialog.RotateAWBut()->click();
  EXPECT_EQ(dialog.Angle(), 300);
  dialog.SetAngle(0);
  dialog.RotateAWBut()->click();
  EXPECT_EQ(dialog.Angle(), 270);

  // The dial: a press to the right of its centre is a quarter turn.
  vl::TDial* dial = dialog.RotateDial();
  QTest::mousePress(dial, Qt::LeftButton, {}, QPoint(dial->width() - 2, dial->height() / 2));
  QTest::mouseRelease(dial, Qt::LeftButton, {}, QPoint(dial->width() - 2, dial->height() / 2));
  EXPECT_EQ(dialog.Angle(), 90);
  EXPECT_EQ(spin->text(), "90");
  // A quarter turn swaps the sides of the reduced picture, from 205 x 102 to 102 x 205.
  EXPECT_EQ(dialog.Preview().Width(), 102);
  EXPECT_EQ(dialog.Preview().Height(), 205);
  // The turned preview sits in the middle of the face-coloured frame.
  const QColor face = dialog.palette().color(QPalette::Button);
  // The frame's corner lies outside the centred preview and shows the dialog's button colour, as
  // there is no masked selection.
  EXPECT_EQ(dialog.FrameBitmap().Pixel(0, 0),
            RGBColor(static_cast<std::uint8_t>(face.red()), static_cast<std::uint8_t>(face.green()),
                     static_cast<std::uint8_t>(face.blue())));
  // The middle of the frame is inside the preview, where the picture's single colour survives the
  // turn.
  EXPECT_EQ(dialog.FrameBitmap().Pixel(115, 115), RGBColor(200, 100, 50));

  dialog.PreviewButton()->click();
  ASSERT_EQ(document.requests.size(), 1u);
  // The background given to the constructor reaches the document along with the angle.
  EXPECT_EQ(document.requests[0], "rotate 90 " + std::to_string(RGBColor(0, 0, 255)));
}

// ---- Preview button and the saved position -----------------------------------------------

// Enter in a dialog's field accepts the dialog with the value typed, in every adjustment dialog.
TEST(AdjDialogs, EnterInTheFieldAcceptsTheTypedValue) {
  // Shared by the dialogs below. Return has to take over the typed value and close the dialog in
  // one go, and the window title in the message tells which dialog failed.
  const auto typeAndEnter = [](vl::TStandardDialog& dialog, QWidget* field, const char* text) {
    dialog.show();
    dialog.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    TypeInto(field, text);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.windowTitle().toStdString();
    EXPECT_FALSE(dialog.isVisible()) << dialog.windowTitle().toStdString();
  };
  TFakeDocument document(60, 40);
  {
    // Each dialog lives in its own block, so it is gone before the next one asks for the active
    // window.
    vl::TTrackBarAdjDialog dialog(nullptr, &document, vl::kGammaRow);
    typeAndEnter(dialog, dialog.HundredthsSpin(), "2");
    EXPECT_DOUBLE_EQ(dialog.Value(), 2.0);
  }
  {
    vl::TTrackBarAdjDialog dialog(nullptr, &document, vl::kBlurRadiusRow);
    typeAndEnter(dialog, dialog.HundredthsSpin(), "3");
    EXPECT_DOUBLE_EQ(dialog.Value(), 3.0);
  }
  {
    vl::TTrackBarAdjDialog dialog(nullptr, &document, vl::kBrightnessRow);
    typeAndEnter(dialog, dialog.WholeSpin(), "25");
    EXPECT_EQ(dialog.Value(), 25);
  }
  {
    vl::TRotateDialog dialog(nullptr, 0, &document);
    typeAndEnter(dialog, dialog.RotateSpinEdit(), "45");
    EXPECT_EQ(dialog.Angle(), 45);
  }
}

TEST(AdjDialogs, PreviewButtonAsksTheDocumentWithTheCurrentValue) {
  TFakeDocument document(50, 50);
  vl::TTrackBarAdjDialog bright(nullptr, &document, vl::kBrightnessRow);
  // The dialog is never shown here: the button works all the same and passes the opening value of
  // 10.
  bright.PreviewButton()->click();
  vl::TTrackBarAdjDialog gamma(nullptr, &document, vl::kGammaRow);
  gamma.MainTrackBar()->setValue(250);
  gamma.show();
  gamma.MainTrackBar()->setValue(250);
  gamma.PreviewButton()->click();
  vl::TTrackBarAdjDialog blur(nullptr, &document, vl::kBlurRadiusRow);
  blur.PreviewButton()->click();
  // The list has the order of the clicks, and the blur dialog, left untouched, sends its opening
  // radius of 1.
  EXPECT_EQ(document.requests,
            (std::vector<std::string>{"brighten 10", "gamma 2.500000", "blur 1.000000"}));
  EXPECT_EQ(bright.PreviewButton()->text(), "Pre&view");
}

TEST(AdjDialogs, ShareTheLastPositionClampedToTheScreen) {
  vl::test::MemorySettings settings;
  TFakeDocument document(60, 40);
  {
    vl::TTrackBarAdjDialog first(nullptr, &document, vl::kBrightnessRow, settings.Opener());
    first.move(123, 77);
    // The position is saved even when the dialog is cancelled. The block ends before the settings
    // are read, so the dialog is destroyed by then.
    first.reject();
  }
  const auto& saved = settings.Keys().at("Vermilux\\Dialogs");
  EXPECT_EQ(saved.at("WinLeft"), "123");
  EXPECT_EQ(saved.at("WinTop"), "77");
  {
    vl::TRotateDialog second(nullptr, 0, &document, settings.Opener());
    // A dialog of another class opens at the same place, because both use one common key.
    EXPECT_EQ(second.pos(), QPoint(123, 77));
  }
  // One value lies far beyond the right edge and the other above the top, so both directions are
  // clamped in one go.
  settings.Key("Vermilux\\Dialogs")["WinLeft"] = "100000";
  settings.Key("Vermilux\\Dialogs")["WinTop"] = "-50";
  vl::TTrackBarAdjDialog third(nullptr, &document, vl::kBlurRadiusRow, settings.Opener());
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // QRect::right() is left + width - 1, so 1 is added to get the true edge. The dialog then ends
  // exactly at the side of the available area.
  EXPECT_EQ(third.x(), screen.right() + 1 - third.width());
  EXPECT_EQ(third.y(), screen.top());
}

TEST(AdjDialogs, WithoutASavedPositionTheDialogIsNotMoved) {
  vl::test::MemorySettings settings;
  // One coordinate alone is not enough to place the dialog.
  settings.Key("Vermilux\\Dialogs")["WinLeft"] = "10";  // WinTop missing
  TFakeDocument document(60, 40);
  vl::TTrackBarAdjDialog dialog(nullptr, &document, vl::kGammaRow, settings.Opener());
  // Qt sets WA_Moved when a widget is moved explicitly, so its absence shows that the placement is
  // left to the window system.
  EXPECT_FALSE(dialog.testAttribute(Qt::WA_Moved));
}

}  // namespace
