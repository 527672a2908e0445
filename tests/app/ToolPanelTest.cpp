// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's tool-settings pages and colour panel: what each control does to the tool state,
// the special pen's relabelling, the recent colours and texts across a restart, and the tools
// that ask the frame (Dropper, Text).
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/VLMain.h"
#include "app/VLMainToolPanel.h"
#include "clipboard/VLClipbrd.h"
#include "controls/AdvancedCombos.h"
#include "controls/RecentColorsGrd.h"
#include "controls/XGraphicCtrls.h"
#include "controls/XPanels.h"
#include "controls/XSpinEdits.h"
#include "dialogs/XExtDlgs.h"
#include "documents/VLPicChildWn.h"
#include "editing/PictureDocument.h"
#include "editing/ToolState.h"
#include "editing/VLPicEditOps.h"
#include "imaging/PicSelection.h"
#include "tests/documents/ModalDriver.h"
#include "tests/support/TempDir.h"
#include "view/PictureScrollBx.h"

namespace {

using vl::TColor;
// Differs from the black foreground and white background a new frame starts with, so a colour that
// lands in the wrong place fails the comparison.
constexpr TColor kRed = vl::RGBColor(255, 0, 0);

// Each test builds its own window on a settings file in a fresh temporary directory. The tool
// state is global, so it is reset on both construction and destruction. Main is declared last
// because the constructor's Restart needs Dir to name the file.
struct Frame {
  vltest::TempDir Dir;
  vl::TAppClipboardScope Clipboard;
  std::unique_ptr<vl::TVermiluxMain> Main;

  Frame() { Restart(); }
  // The window goes first: if it changes the tool state while being destroyed, the reset that
  // follows wipes that out before the next test.
  ~Frame() {
    Main.reset();
    vl::ToolState() = vl::TToolState{};
  }
  // A new frame on the same settings file, after the old one wrote its settings.
  void Restart() {
    // The constructor's call finds no window and skips this. Later calls close the window before
    // destroying it, and both steps are finished before a new window is built on the same file.
    if (Main) {
      Main->close();
      Main.reset();
    }
    // The global state would outlive the old window. From here on, what a test finds is a default
    // or came from the settings file.
    vl::ToolState() = vl::TToolState{};
    Main = std::make_unique<vl::TVermiluxMain>(QString::fromStdString(Dir.File("Vermilux.xml")));
    Main->resize(900, 700);
    Main->show();
    // Handles the pending show and layout events, so key and mouse events meet widgets that have
    // their sizes.
    QApplication::processEvents();
  }
  vl::TToolPanel& Panel() { return *Main->ToolPanel(); }
  // Identifies the page by object name, so the tests depend neither on the order of the pages nor
  // on their indexes.
  QString Page() { return Panel().Pages()->currentWidget()->objectName(); }
  // Types key by key into the spin's editor, as a user would, so intermediate texts occur: "30"
  // passes through "3". Selecting everything first makes the first key replace the old text.
  void Type(vl::TXSpinEdit* spin, const QString& text) {
    spin->Editor()->selectAll();
    // An empty text has no keys to send and would leave the old text standing, so Backspace
    // deletes the selection instead.
    if (text.isEmpty())
      QTest::keyClick(spin->Editor(), Qt::Key_Backspace);
    else
      QTest::keyClicks(spin->Editor(), text);
  }
  // Setting the index in code emits currentIndexChanged if the index differs, but not activated. A
  // control that listens for activated needs that signal sent as well, as the zoom test does.
  void Choose(QComboBox* combo, int index) { combo->setCurrentIndex(index); }
};

// One label and one spin box serve two settings, and the action decides which is shown. The test
// goes from tolerance to opacity and back, checking that the label, the value and the maximum
// change together.
TEST(ToolPanel, SpecialPenKeepsATolerenceAndAnOpacity) {
  Frame f;
  vl::TToolPanel& p = f.Panel();
  EXPECT_EQ(p.SpecPenSetting1Label->text(), "Tolerance");
  f.Type(p.SpecPenSetting1Spin, "30");
  EXPECT_EQ(vl::ToolState().SpecialPenTolerance, 30);
  f.Choose(p.SpecPenActionCombo, 1);
  EXPECT_EQ(vl::ToolState().SpecialPenAction, vl::TSpecialPenAction::Smudge);
  EXPECT_EQ(p.SpecPenSetting1Label->text(), "Opacity");
  // The spin loads the opacity's own value, 40, and does not carry over the 30 just typed as a
  // tolerance.
  EXPECT_EQ(p.SpecPenSetting1Spin->value(), 40);
  EXPECT_EQ(p.SpecPenSetting1Spin->maximum(), 100);
  f.Choose(p.SpecPenActionCombo, 0);
  EXPECT_EQ(p.SpecPenSetting1Label->text(), "Tolerance");
  EXPECT_EQ(p.SpecPenSetting1Spin->value(), 30);
  EXPECT_EQ(p.SpecPenSetting1Spin->maximum(), 255);
  // Switching back puts 30 into the spin again; that change must not be taken for a new opacity.
  EXPECT_EQ(vl::ToolState().SpecialPenOpacity, 40);
}

TEST(ToolPanel, SpinTextsThatAreNotNumbersLeaveTheToolState) {
  Frame f;
  vl::TToolPanel& p = f.Panel();
  f.Type(p.PenWidthSpin, "7");
  EXPECT_EQ(vl::ToolState().PenWidth, 7);
  // The footprint is kept beside the width and has to be rebuilt with it, or the two would
  // disagree.
  EXPECT_EQ(vl::ToolState().PenFootprint.Width(), 7);
  f.Type(p.PenWidthSpin, "");
  // An emptied box holds no number, so the last width, 7, stays and does not fall to 0.
  EXPECT_EQ(vl::ToolState().PenWidth, 7);
  f.Choose(p.PenShapeCombo, 1);
  EXPECT_EQ(vl::ToolState().PenShape, vl::TPenShape::Square);
  f.Type(p.SprayCanWidthSpin, "12");
  EXPECT_EQ(vl::ToolState().SprayFootprint.Width(), 12);
}

TEST(ToolPanel, PagesFollowTheToolAndTheDropperKeepsThePage) {
  Frame f;
  EXPECT_EQ(f.Page(), "PenSheet");
  f.Main->ToolAction(vl::tiShapes)->trigger();
  EXPECT_EQ(f.Page(), "ShapesSheet");
  // The Dropper is tried from the shapes page, not from the pen page the frame starts on, where
  // keeping the page would look the same as going back to the first one.
  f.Main->ToolAction(vl::tiDropper)->trigger();
  EXPECT_EQ(f.Page(), "ShapesSheet");
  f.Main->ToolAction(vl::tiSelectFreehand)->trigger();
  EXPECT_EQ(f.Page(), "SelectionSheet");
  f.Main->ToolAction(vl::tiDrag)->trigger();
  EXPECT_EQ(f.Page(), "ZoomSheet");
}

// The cursor depends on shape and style together. It has to be right as soon as the second combo
// changes, without the tool being picked again.
TEST(ToolPanel, CircleFilledGivesItsCursor) {
  Frame f;
  f.Main->ToolAction(vl::tiShapes)->trigger();
  f.Choose(f.Panel().ShapeShapeCombo, 3);
  f.Choose(f.Panel().ShapeStyleCombo, 1);
  EXPECT_EQ(vl::ToolState().ToolCursor, 13);
  EXPECT_EQ(vl::ToolState().ShapeStyle, vl::TShapeStyle::Filled);
}

TEST(ToolPanel, TransparentSelectionSwitchAndColour) {
  Frame f;
  vl::TToolPanel& p = f.Panel();
  EXPECT_FALSE(p.TransColCombo->isEnabled());
  // While the switch is off, -1 says that no colour is transparent, whatever the combo shows.
  EXPECT_EQ(vl::ToolState().SelectionTransparentColour(), -1);
  p.TransSelBtn->click();
  EXPECT_TRUE(p.TransColCombo->isEnabled());
  EXPECT_EQ(vl::ToolState().SelectionTransparentColour(), vl::clWhite);
  // Entry 0 follows the foreground colour. Changing the foreground to red afterwards must change
  // both the selection's transparent colour and the colour of the entry, with no new choice in the
  // combo.
  f.Choose(p.TransColCombo, 0);
  f.Main->SetForegroundColour(kRed, vl::TSpectrumMark::Mark);
  EXPECT_EQ(vl::ToolState().SelectionTransparentColour(), kRed);
  EXPECT_EQ(p.TransColCombo->GetItemColour(0), kRed);
}

// The list takes in the colour that is replaced, not the new one. The test follows its order
// through a swap, a single change and a restart.
TEST(ToolPanel, RecentColoursTakeReplacedColoursAndSurviveARestart) {
  Frame f;
  vl::TToolPanel& p = f.Panel();
  f.Main->SetForegroundColour(vl::clBlack, vl::TSpectrumMark::Mark);
  EXPECT_EQ(p.RecentColorsGrid->Colours().IndexOf(vl::clBlack), -1) << "the same colour";
  p.SwapColoursBut->click();
  EXPECT_EQ(vl::ToolState().ForegroundColour, vl::clWhite);
  EXPECT_EQ(vl::ToolState().BackgroundColour, vl::clBlack);
  EXPECT_EQ(p.FGColourShow->Colour(), vl::clWhite);
  // The swap replaces black in the foreground and white in the background. Both enter the list,
  // and white ends up in front of black.
  EXPECT_EQ(p.RecentColorsGrid->GetColourAt(0), vl::clWhite);
  EXPECT_EQ(p.RecentColorsGrid->GetColourAt(1), vl::clBlack);
  // Red replaces black as the background, which turns the order white, black into black, white.
  // The check after the restart can therefore tell the latest order from the earlier one.
  f.Main->SetBackgroundColour(kRed, vl::TSpectrumMark::Mark);  // black to the front
  f.Restart();
  EXPECT_EQ(f.Panel().RecentColorsGrid->GetColourAt(0), vl::clBlack);
  EXPECT_EQ(f.Panel().RecentColorsGrid->GetColourAt(1), vl::clWhite);
  EXPECT_EQ(vl::ToolState().ForegroundColour, vl::clBlack) << "tool settings start anew";
}

TEST(ToolPanel, EveryToolCursorHasItsPicture) {
  Frame f;
  // The loop relies on the cursor ids from crPen to crDrag being consecutive; an id added between
  // them is checked without a change here.
  for (vl::TCursorId id = vl::crPen; id <= vl::crDrag; ++id) {
    const QCursor cursor = vl::ToolCursorFor(id);
    // Qt reports BitmapCursor for a cursor made from a picture, so a standard shape such as the
    // arrow fails here.
    EXPECT_EQ(cursor.shape(), Qt::BitmapCursor) << id;
    EXPECT_FALSE(cursor.pixmap().isNull()) << id;
  }
  EXPECT_EQ(vl::ToolCursorFor(vl::crPen).hotSpot(), QPoint(15, 15));
  EXPECT_EQ(f.Panel().ColourSpectrum->cursor().shape(), Qt::BitmapCursor);
}

// The zoom is one signed number: 3 means 3:1 and -4 means 1:4. The first half drives the picture
// from the box, the second half drives the box from the picture.
TEST(ToolPanel, ZoomBoxZoomsTheActivePictureAndFollowsIt) {
  Frame f;
  vl::TVLPicChildWin* picture = f.Main->NewPictureWindow(50, 40, vl::clWhite);
  ASSERT_NE(picture, nullptr);
  QComboBox* box = f.Panel().ZoomCombo;
  // Qt emits activated when a user picks an entry, not on setCurrentIndex, so it is emitted by
  // hand. A failed ASSERT leaves just this lambda, and the test then goes on.
  const auto choose = [box](const QString& text) {
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
  };
  choose("3:1");
  EXPECT_EQ(picture->Zoom(), 3);
  choose("1:4");
  EXPECT_EQ(picture->Zoom(), -4);
  EXPECT_TRUE(picture->windowTitle().endsWith("[1:4]"));
  // Fit: a picture that fits at 1:1 goes back to it, and the box says Fit.
  choose("Fit");
  // At 50 by 40 the picture has ample room in the frame, so Fit gives 1 and does not enlarge it.
  EXPECT_EQ(picture->Zoom(), 1);
  EXPECT_TRUE(picture->windowTitle().endsWith("[Fit]"));
  EXPECT_EQ(box->currentText(), "Fit");
  picture->SetZoom(5, -1, -1);
  EXPECT_EQ(box->currentText(), "5:1");
  picture->SetZoom(-16, -1, -1);
  EXPECT_EQ(box->currentText(), "1:16");
}

// With the side panel collapsed, its sizing bar shows the two colours, the foreground above the
// background. The test reads them from a rendered image of the panel.
TEST(ToolPanel, CollapsedSideBarShowsBothColours) {
  Frame f;
  f.Main->SidePanel()->SetExpanded(false);
  f.Main->SetForegroundColour(kRed, vl::TSpectrumMark::Mark);
  f.Main->SetBackgroundColour(vl::RGBColor(0, 0, 255), vl::TSpectrumMark::Mark);
  QApplication::processEvents();
  const QRect bar = f.Main->SidePanel()->SizingBarRect();
  const QImage shot = f.Main->SidePanel()->grab().toImage();
  const int w = bar.width();
  // Both sample points come from the bar's width. For a bar 12 wide they lie 6 to the right of its
  // left edge, at 6 and at 16 below its top.
  const QPoint upper = bar.topLeft() + QPoint(w / 2, w / 2);
  EXPECT_EQ(shot.pixelColor(upper), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(upper + QPoint(0, w - 2)), QColor(0, 0, 255));
}

TEST(ToolPanel, DropperThroughTheFrameSetsTheSwatchAndTheReadout) {
  Frame f;
  vl::TVLPicChildWin* picture = f.Main->NewPictureWindow(20, 20, kRed);
  ASSERT_NE(picture, nullptr);
  f.Main->ToolAction(vl::tiDropper)->trigger();
  QWidget* surface = picture->PictureScrollBox()->PaintSurface();
  // Moving without a button must be enough to fill the readout; the click further down is what
  // sets the colour.
  QTest::mouseMove(surface, QPoint(5, 5));
  // Asks whether the panel would show if the frame does, so the answer does not depend on the
  // state of the frame's own window.
  EXPECT_TRUE(f.Panel().RGBPanel->isVisibleTo(f.Main.get()));
  EXPECT_EQ(f.Panel().RedLabel->text(), "R: 255");
  QTest::mouseClick(surface, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_EQ(vl::ToolState().ForegroundColour, kRed);
  EXPECT_EQ(f.Panel().FGColourShow->Colour(), kRed);
}

// The text is drawn in the colour the dialog offers, the foreground colour unless another is
// chosen; white text lies on black.
TEST(ToolPanel, TextToolDrawsInTheForegroundColourOrTheOneChosen) {
  struct {
    const char* Name;
    int ComboDowns;  // key presses down the colour list from the foreground entry
    vl::TColor Expected;
  } const cases[] = {
      {"Foreground", 0, kRed},
      {"Blue", 5, vl::RGBColor(0, 0, 255)},
      {"White", 2, vl::clWhite},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Frame f;
    // Must follow the construction of Frame, which resets the tool state, and come before the
    // dialog opens.
    vl::ToolState().ForegroundColour = kRed;
    vl::TVLPicChildWin* picture = f.Main->NewPictureWindow(200, 100, vl::clWhite);
    ASSERT_NE(picture, nullptr);
    vltest::ModalDriver driver;
    // The steps are queued before the trigger, because the modal dialog holds up that call until
    // it is closed.
    driver.Then([&c](QWidget* modal) {
      auto* dialog = qobject_cast<vl::TAddTextDialog*>(modal);
      // Any other modal window is closed, since leaving it open would keep the trigger from
      // returning. The missing selection then fails the test.
      if (!dialog) {
        modal->close();
        return;
      }
      QTest::keyClicks(dialog->TextBox(), "HH");
      for (int i = 0; i < c.ComboDowns; ++i)
        QTest::keyClick(dialog->TextColourCombo(), Qt::Key_Down);
      QTest::mouseClick(dialog->OKButton(), Qt::LeftButton);
    });
    f.Main->ToolAction(vl::tiAddText)->trigger();
    ASSERT_TRUE(driver.Done());
    ASSERT_TRUE(picture->HasSelection());
    const vl::TXBitmap& text = picture->Selection()->Bitmap();
    const vl::TColor ground = c.Expected == vl::clWhite ? vl::clBlack : vl::clWhite;
    int inColour = 0, onGround = 0;
    for (int y = 0; y < text.Height(); ++y)
      for (int x = 0; x < text.Width(); ++x) {
        // Each comparison adds 0 or 1. Pixels that match neither colour, such as blended glyph
        // edges, count for nothing, so the limits below are loose and not tied to a font.
        inColour += text.Pixel(x, y) == c.Expected;
        onGround += text.Pixel(x, y) == ground;
      }
    EXPECT_GT(inColour, 4);
    EXPECT_GT(onGround, text.Width() * text.Height() / 3);
    picture->SetModified(false);
  }
}

// Apply draws the text with the current choices while the dialog stays open; a second Apply
// replaces it, OK keeps the final choices and Cancel takes the applied text back.
TEST(ToolPanel, TextToolApplyDrawsWhileTheDialogStaysOpen) {
  struct {
    const char* Name;
    bool Confirm;
  } const cases[] = {{"OK", true}, {"Cancel", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Frame f;
    vl::TVLPicChildWin* picture = f.Main->NewPictureWindow(300, 100, vl::clWhite);
    ASSERT_NE(picture, nullptr);
    const vl::TPictureDocument& document = picture->Document();
    // Taken as a baseline, so the checks do not depend on how many undo steps a new picture starts
    // with.
    const int undoBefore = document.UndoCount();
    int firstWidth = 0, secondWidth = 0;
    vltest::ModalDriver driver;
    driver.Then([&](QWidget* modal) {
      auto* dialog = qobject_cast<vl::TAddTextDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      QTest::keyClicks(dialog->TextBox(), "H");
      QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
      EXPECT_TRUE(dialog->isVisible());
      ASSERT_TRUE(picture->HasSelection());
      firstWidth = picture->Selection()->Bitmap().Width();
      // These letters join the H already in the box, so the second bitmap shows five letters and
      // must be wider than the first.
      QTest::keyClicks(dialog->TextBox(), "HHHH");
      QTest::mouseClick(dialog->ApplyButton(), Qt::LeftButton);
      EXPECT_TRUE(dialog->isVisible());
      ASSERT_TRUE(picture->HasSelection());
      secondWidth = picture->Selection()->Bitmap().Width();
      EXPECT_EQ(document.UndoCount(), undoBefore + 1);  // the first text was replaced
      QTest::mouseClick(c.Confirm ? dialog->OKButton() : dialog->CancelButton(), Qt::LeftButton);
    });
    f.Main->ToolAction(vl::tiAddText)->trigger();
    ASSERT_TRUE(driver.Done());
    EXPECT_GT(secondWidth, firstWidth);
    if (c.Confirm) {
      ASSERT_TRUE(picture->HasSelection());
      // OK after Apply must not draw the text a second time: the width and the undo count stay as
      // the second Apply left them.
      EXPECT_EQ(picture->Selection()->Bitmap().Width(), secondWidth);
      EXPECT_EQ(document.UndoCount(), undoBefore + 1);
      EXPECT_EQ(vl::ToolState().CurrentTool, vl::tiSelectRect);
    } else {
      // Cancel has to undo all traces: the selection, the undo step, the modified flag and the
      // pixels.
      EXPECT_FALSE(picture->HasSelection());
      EXPECT_EQ(document.UndoCount(), undoBefore);
      EXPECT_FALSE(picture->Modified());
      const vl::TXBitmap& pixels = document.Bitmap();
      // ASSERT stops at the first wrong pixel; EXPECT could print up to 30,000 messages for this
      // 300 by 100 picture.
      for (int y = 0; y < pixels.Height(); ++y)
        for (int x = 0; x < pixels.Width(); ++x)
          ASSERT_EQ(pixels.Pixel(x, y), vl::clWhite) << x << "," << y;
    }
    picture->SetModified(false);
  }
}

TEST(ToolPanel, TextToolPastesTheTextAndSelectsTheRectangleTool) {
  Frame f;
  vl::TVLPicChildWin* picture = f.Main->NewPictureWindow(200, 100, vl::clWhite);
  ASSERT_NE(picture, nullptr);
  vltest::ModalDriver driver;
  driver.Then([](QWidget* modal) {
    auto* dialog = qobject_cast<vl::TAddTextDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->TextBox()->setPlainText(QStringLiteral("Hi"));
    dialog->accept();
  });
  f.Main->ToolAction(vl::tiAddText)->trigger();
  EXPECT_TRUE(driver.Done());
  ASSERT_TRUE(picture->HasSelection());
  EXPECT_EQ(vl::ToolState().CurrentTool, vl::tiSelectRect);
  // value(0) gives an empty string when the list has no entry, so a missing text fails the
  // comparison without an index out of range.
  EXPECT_EQ(f.Panel().AddTextDialog().RecentTexts().value(0), "Hi");

  // A blank text changes nothing.
  picture->EditOps().DropSelection(vl::TDropAction::Merge, vl::TDropRepaint::Repaint);
  // The merge above leaves no selection, so one found below would come from a later dialog. Two
  // ways of adding nothing follow: cancelling, and accepting a text of blanks and a line feed.
  driver.Then([](QWidget* modal) { modal->close(); });  // cancelled
  f.Main->ToolAction(vl::tiAddText)->trigger();
  EXPECT_FALSE(picture->HasSelection());
  driver.Then([](QWidget* modal) {
    auto* dialog = qobject_cast<vl::TAddTextDialog*>(modal);
    ASSERT_NE(dialog, nullptr);
    dialog->TextBox()->setPlainText(QStringLiteral("   \n"));
    dialog->accept();
  });
  // The dialog is opened here by a click on the picture with the text tool chosen, not by the
  // tool's action.
  QTest::mouseClick(picture->PictureScrollBox()->PaintSurface(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(5, 5));
  EXPECT_FALSE(picture->HasSelection());
  picture->SetModified(false);  // no question when the frame closes
  f.Restart();
  EXPECT_TRUE(f.Panel().AddTextDialog().RecentTexts().contains("Hi"));
}

}  // namespace
