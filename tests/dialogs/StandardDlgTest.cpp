// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/StandardDlg.h"

#include <stdexcept>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "imaging/XBitmap.h"
#include "tests/dialogs/DialogTestUtil.h"

namespace {

/// Shows a dialog as the active window so that focus and keys behave as for the user.
void ShowActive(QDialog& dialog) {
  dialog.show();
  dialog.activateWindow();
  // ASSERT_TRUE may be used here because the function returns void. A failure leaves only this
  // helper; the calling test carries on after the call.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

/// Replaces an edit's text the way the user does: focus, select all, type.
void TypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  // The selection is deleted by its own key press, so the old text goes even when there are no
  // characters to type after it.
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

/// Clicks OK with the mouse; an expected message box is answered and its text returned.
QString ClickOK(vl::TStandardDialog& dialog) {
  QString message;
  // The answer has to be set up before the click: a message box blocks inside mouseClick until
  // something closes it. The object is kept in a named variable so that it lives through the
  // click, and message stays as constructed if no box opens.
  const auto answer = vltest::AnswerNextMessageBox(&message);
  QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
  // A message box runs its own loop inside the click, so none may be left open after it.
  for (QWidget* window : QApplication::topLevelWidgets())
    EXPECT_FALSE(qobject_cast<QMessageBox*>(window) && window->isVisible())
        << "a message box was left open: " << window->windowTitle().toStdString();
  return message;
}

// One dialog is shown and closed three times. The expected results alternate between Rejected,
// Accepted and Rejected, so a result left over from the round before cannot satisfy the next
// check.
TEST(StandardDialog, ButtonsAndKeys) {
  vl::TStandardDialog dialog;
  EXPECT_EQ(dialog.OKButton()->text(), "&OK");
  EXPECT_TRUE(dialog.OKButton()->isDefault());
  EXPECT_EQ(dialog.CancelButton()->text(), "&Cancel");
  EXPECT_EQ(dialog.CancelAction()->shortcut(), QKeySequence(Qt::Key_Escape));

  ShowActive(dialog);
  QTest::keyClick(&dialog, Qt::Key_Escape);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);

  ShowActive(dialog);
  QTest::keyClick(&dialog, Qt::Key_Return);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);

  ShowActive(dialog);
  QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(NewPicForm, StartsAt600By400WithTheBackgroundColour) {
  // A size of -1 asks for the default, 600 by 400. The foreground colour is passed before the
  // background colour, and the combo box starts on entry 1, the background, so SelectedColour
  // gives (4, 5, 6).
  vl::TNewPicForm form(nullptr, -1, -1, vl::RGBColor(1, 2, 3), vl::RGBColor(4, 5, 6));
  EXPECT_EQ(form.windowTitle(), "New Picture");
  EXPECT_EQ(form.NewWidth(), 600);
  EXPECT_EQ(form.NewHeight(), 400);
  EXPECT_EQ(form.WidthEdit()->text(), "600");
  EXPECT_EQ(form.HeightEdit()->text(), "400");
  QStringList names;
  for (int i = 0; i < form.ColourCombo()->count(); ++i)
    names << form.ColourCombo()->itemText(i);
  EXPECT_EQ(names, QStringList({"Foreground Colour", "Background Colour", "White", "Black", "Red",
                                "Green", "Blue"}));
  EXPECT_EQ(form.ColourCombo()->currentIndex(), 1);
  EXPECT_EQ(form.SelectedColour(), vl::RGBColor(4, 5, 6));
  // Entry 5 counts from 0 in the list above and is Green, which here means (0, 128, 0) and not
  // full green.
  form.ColourCombo()->setCurrentIndex(5);
  EXPECT_EQ(form.SelectedColour(), vl::RGBColor(0, 128, 0));

  // Each side falls back on its own: 30 is taken as given, while 0 is replaced by the default
  // height of 400.
  vl::TNewPicForm given(nullptr, 30, 0);
  EXPECT_EQ(given.NewWidth(), 30);
  EXPECT_EQ(given.NewHeight(), 400);
}

TEST(NewPicForm, ZeroRevertsAndOKCloses) {
  vl::TNewPicForm form(nullptr, -1, -1);
  ShowActive(form);
  // Zero is a number, so it is handled differently from text such as "abc": the field goes back to
  // 600 and OK still closes the dialog.
  TypeInto(form.WidthEdit(), "0");
  EXPECT_EQ(ClickOK(form), "");
  EXPECT_EQ(form.WidthEdit()->text(), "600");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.NewWidth(), 600);
  EXPECT_EQ(form.NewHeight(), 400);
}

TEST(NewPicForm, TextThatIsNoNumberIsReportedAndTheDialogStays) {
  vl::TNewPicForm form(nullptr, -1, -1);
  ShowActive(form);
  TypeInto(form.HeightEdit(), "abc");
  EXPECT_EQ(ClickOK(form), "At least one of the new picture dimensions is invalid");
  EXPECT_TRUE(form.isVisible());
  // The rejected text stays in the field for the user to correct, while NewHeight keeps the last
  // valid value, 400.
  EXPECT_EQ(form.HeightEdit()->text(), "abc");
  EXPECT_EQ(form.NewHeight(), 400);
}

TEST(NewPicForm, EnterInAnEditTakesItsValueFirst) {
  vl::TNewPicForm form(nullptr, -1, -1);
  ShowActive(form);
  TypeInto(form.WidthEdit(), "800");
  // Return is pressed while the focus is still in the edit, with no Tab before it. The dialog must
  // therefore read the field before it closes, or NewWidth would still be 600.
  QTest::keyClick(form.WidthEdit(), Qt::Key_Return);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.NewWidth(), 800);
}

TEST(ResizePicFormCreation, NeedsAPicture) {
  vl::TXBitmap empty;
  EXPECT_THROW(
      {
        try {
          vl::TResizePicForm form(nullptr, &empty);
        } catch (const std::runtime_error& e) {
          // The message is checked inside an inner catch, and the exception is then thrown again
          // so that the surrounding EXPECT_THROW can check its type.
          EXPECT_STREQ(e.what(), "Invalid picture dimensions");
          throw;
        }
      },
      std::runtime_error);
  EXPECT_THROW(vl::TResizePicForm(nullptr, nullptr), std::runtime_error);
}

class ResizePicForm : public ::testing::Test {
 protected:
  // The form receives a pointer to the picture, so picture must be declared before form: members
  // are built in the order of declaration and destroyed in reverse.
  ResizePicForm() : picture(640, 480), form(nullptr, &picture) {}
  void SetUp() override { ShowActive(form); }
  /// Types into an edit and leaves it with Tab, as the user does.
  void Enter(QLineEdit* edit, const QString& text) {
    TypeInto(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
  }
  vl::TXBitmap picture;
  vl::TResizePicForm form;
};

TEST_F(ResizePicForm, KeepsTheAspectRatio) {
  EXPECT_EQ(form.NewWidth(), 640);
  EXPECT_EQ(form.NewHeight(), 480);
  EXPECT_EQ(form.AspRatioEdit()->text(), "1.33");
  EXPECT_TRUE(form.AspRatioCBox()->isChecked());
  Enter(form.WidthEdit(), "320");
  // The form calculates with the full ratio, not the two decimals it displays: 320 / 1.3333 gives
  // 240, whereas 320 / 1.33 + 0.5 would be cut to 241.
  EXPECT_EQ(form.HeightEdit()->text(), "240");
  Enter(form.HeightEdit(), "100");
  EXPECT_EQ(form.WidthEdit()->text(), "133");  // trunc(133.33 + 0.5)
  EXPECT_EQ(form.NewWidth(), 133);
  EXPECT_EQ(form.NewHeight(), 100);
}

TEST_F(ResizePicForm, TypedRatioAppliesAndZeroIsIgnored) {
  Enter(form.AspRatioEdit(), "2");
  EXPECT_EQ(form.AspRatioEdit()->text(), "2.00");
  Enter(form.WidthEdit(), "300");
  EXPECT_EQ(form.HeightEdit()->text(), "150");
  // Zero, text that is no number and a negative value are each refused, and the ratio of 2 entered
  // before stays in force.
  Enter(form.AspRatioEdit(), "0");
  EXPECT_EQ(form.AspRatioEdit()->text(), "2.00");
  EXPECT_EQ(form.Ratio(), 2.0);
  Enter(form.AspRatioEdit(), "x");
  EXPECT_EQ(form.AspRatioEdit()->text(), "2.00");
  Enter(form.AspRatioEdit(), "-3");  // would make every size negative
  EXPECT_EQ(form.Ratio(), 2.0);
}

TEST_F(ResizePicForm, AnInvalidWidthTakesTheHeightsValue) {
  Enter(form.WidthEdit(), "zz");
  EXPECT_EQ(form.WidthEdit()->text(), "640");  // rebuilt from the height and the ratio
}

TEST_F(ResizePicForm, AnInvalidHeightTakesTheWidthsValueAndAValidOneLeads) {
  Enter(form.HeightEdit(), "zz");
  EXPECT_EQ(form.HeightEdit()->text(), "480");  // rebuilt from the width and the ratio
  // setText changes the field without focus or keys, so the bad width is still there when the
  // height is entered. The valid height then leads and overwrites it: 300 * 1.3333 = 400.
  form.WidthEdit()->setText("zz");
  Enter(form.HeightEdit(), "300");
  EXPECT_EQ(form.WidthEdit()->text(), "400");
  EXPECT_EQ(form.NewWidth(), 400);
}

TEST_F(ResizePicForm, UntickedBoxFreesBothSidesAndTickingAppliesTheRatio) {
  QTest::mouseClick(form.AspRatioCBox(), Qt::LeftButton);
  EXPECT_FALSE(form.AspRatioCBox()->isChecked());
  EXPECT_FALSE(form.AspRatioEdit()->isEnabled());
  Enter(form.WidthEdit(), "100");
  EXPECT_EQ(form.HeightEdit()->text(), "480");
  // With the box unticked there is no ratio to rebuild from, so a zero height returns to its own
  // previous value, 480.
  Enter(form.HeightEdit(), "0");
  EXPECT_EQ(form.HeightEdit()->text(), "480");
  // Ticking the box again recalculates the height from the width, so the width of 100 is kept and
  // the height of 480 is given up.
  QTest::mouseClick(form.AspRatioCBox(), Qt::LeftButton);
  EXPECT_TRUE(form.AspRatioEdit()->isEnabled());
  EXPECT_EQ(form.HeightEdit()->text(), "75");  // trunc(100 / 1.333 + 0.5)
}

TEST_F(ResizePicForm, ExtremeRatioLeavesTheSizesAlone) {
  // 640 / 0.0000000001 is 6.4e12, far above the 2147483647 that a 32-bit int can hold, so the
  // height must stay as it was.
  Enter(form.AspRatioEdit(), "0.0000000001");
  EXPECT_EQ(form.NewHeight(), 480);  // 640 / ratio does not fit a size
  EXPECT_EQ(form.HeightEdit()->text(), "480");
}

TEST_F(ResizePicForm, InvalidValueIsReportedOnOK) {
  // With the ratio kept, a bad side is rebuilt from the other one; without it, it stays.
  QTest::mouseClick(form.AspRatioCBox(), Qt::LeftButton);
  TypeInto(form.WidthEdit(), "");
  EXPECT_EQ(ClickOK(form), "At least one of the dimensions is invalid");
  EXPECT_TRUE(form.isVisible());
}

TEST(EnlargeCanvasForm, CanvasOnlyGrows) {
  EXPECT_THROW(vl::TEnlargeCanvasForm(nullptr, 0, 10), std::runtime_error);
  vl::TEnlargeCanvasForm form(nullptr, 600, 400);
  EXPECT_EQ(form.windowTitle(), "Enlarge canvas");
  EXPECT_FALSE(form.CenterPicCBox()->isChecked());
  ShowActive(form);
  // The size passed to the constructor is the lower limit: 500 is below 600 and is put back, while
  // 800 is kept.
  TypeInto(form.WidthEdit(), "500");
  QTest::keyClick(form.WidthEdit(), Qt::Key_Tab);
  EXPECT_EQ(form.WidthEdit()->text(), "600");
  TypeInto(form.WidthEdit(), "800");
  QTest::keyClick(form.WidthEdit(), Qt::Key_Tab);
  EXPECT_EQ(form.WidthEdit()->text(), "800");
  QTest::mouseClick(form.CenterPicCBox(), Qt::LeftButton);
  // The height is typed without leaving the field, so OK itself has to deal with it. As -5 is a
  // number below the limit of 400, the field reverts and the dialog closes instead of reporting an
  // error.
  TypeInto(form.HeightEdit(), "-5");
  EXPECT_EQ(ClickOK(form), "");
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.NewWidth(), 800);
  EXPECT_EQ(form.NewHeight(), 400);
  EXPECT_TRUE(form.CenterPicture());
}

TEST(EnlargeCanvasForm, InvalidValueIsReportedOnOK) {
  vl::TEnlargeCanvasForm form(nullptr, 600, 400);
  ShowActive(form);
  // Exponent notation is not accepted as a size, so "1e3" is reported as invalid and not read as
  // 1000.
  TypeInto(form.WidthEdit(), "1e3");
  EXPECT_EQ(ClickOK(form), "At least one of the dimensions is invalid");
  EXPECT_TRUE(form.isVisible());
}

}  // namespace
