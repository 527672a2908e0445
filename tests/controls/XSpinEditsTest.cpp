// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XSpinEdits.h"

#include <QApplication>
#include <QLocale>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "tests/support/ScopedLocale.h"

namespace {

// Drives a floating-point spin edit and an integer one through simulated keys and clicks, and
// checks the text, the value and the handler calls that result. The fixture puts the
// floating-point edit in an active window beside a plain line edit, so that Leave() can take the
// focus away and set off the limit check done on leaving. The C locale holds while the fixture
// lives, because the expected texts use a point as decimal separator. The integer tests at the end
// build their own widget.
class DoubleSpinEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(200, 60);
    edit = new vl::TDoubleSpinEdit(&window);
    other = new QLineEdit(&window);
    other->move(0, 30);
    window.show();
    window.activateWindow();
    // Focus changes need an active window; if it never becomes active, the test body is skipped.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
  }
  void Leave() { other->setFocus(); }

  // Declared before the window, so it is set up before the widgets exist and outlives them.
  const vltest::TScopedDefaultLocale cLocale{QLocale::c()};
  QWidget window;
  vl::TDoubleSpinEdit* edit;
  QLineEdit* other;
};

TEST_F(DoubleSpinEdit, StartsAtZeroWithTwoDecimals) {
  EXPECT_EQ(edit->text(), "0.00");
  EXPECT_EQ(edit->Value(), 0.0);
}

TEST_F(DoubleSpinEdit, LeavingRewritesOnlyValuesOutsideTheLimits) {
  edit->SetMinValue(0);
  edit->SetMaxValue(4.99);
  edit->clear();
  QTest::keyClicks(edit, "7");
  Leave();
  EXPECT_EQ(edit->text(), "4.99");

  edit->setFocus();
  edit->clear();
  QTest::keyClicks(edit, "1.5");
  Leave();
  EXPECT_EQ(edit->text(), "1.5");  // inside: kept as typed

  // Text that is no number reads as MinValue, which is inside, so it stays until set.
  edit->setText("-");
  EXPECT_EQ(edit->Value(), 0.0);
  edit->setFocus();
  Leave();
  EXPECT_EQ(edit->text(), "-");
}

TEST_F(DoubleSpinEdit, EqualLimitsMeanNoLimitForSteps) {
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(edit->text(), "1.00");
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(edit->text(), "2.00");
  // Min 0 and Max 1.5 now differ and so apply: the step from 2.00 would reach 3.00 and is cut to
  // 1.50.
  edit->SetMaxValue(1.5);
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_EQ(edit->text(), "1.50");
}

TEST_F(DoubleSpinEdit, AHandledStepKeepsTheValue) {
  edit->SetValue(3);
  int downs = 0;
  edit->OnDownClick = [&](vl::TDoubleSpinEdit* sender, bool& handled) {
    EXPECT_EQ(sender, edit);
    ++downs;
    // Setting handled suppresses the edit's own step, so 3.00 stays.
    handled = true;
  };
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(edit->text(), "3.00");
  edit->OnDownClick = nullptr;
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(edit->text(), "2.00");
}

TEST_F(DoubleSpinEdit, ReadOnlyEditDoesNotStep) {
  bool asked = false;
  edit->OnUpClick = [&](vl::TDoubleSpinEdit*, bool&) { asked = true; };
  edit->setReadOnly(true);
  QTest::keyClick(edit, Qt::Key_Up);
  EXPECT_FALSE(asked);
  EXPECT_EQ(edit->text(), "0.00");
}

TEST_F(DoubleSpinEdit, SpinButtonHalvesStepUpAndDown) {
  vl::TDoubleSpinButton* button = edit->SpinButton();
  // Ensures that y = 1 and y = height - 2 fall in different halves.
  ASSERT_GT(button->height(), 4);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 1));
  EXPECT_EQ(edit->text(), "1.00");
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() - 2));
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, button->height() - 2));
  EXPECT_EQ(edit->text(), "-1.00");
}

TEST_F(DoubleSpinEdit, DecimalPointsOnlyOneToSix) {
  edit->SetValue(1.5);
  // A count out of range is refused, not cut to 6, so 2 stays.
  edit->SetNumDecimalPoints(7);
  EXPECT_EQ(edit->NumDecimalPoints(), 2);
  EXPECT_EQ(edit->text(), "1.50");
  edit->SetNumDecimalPoints(3);
  EXPECT_EQ(edit->text(), "1.500");
  edit->SetNumDecimalPoints(0);
  EXPECT_EQ(edit->NumDecimalPoints(), 3);
}

TEST_F(DoubleSpinEdit, TypedCharactersAreFiltered) {
  edit->clear();
  QTest::keyClicks(edit, "-1a2.5x");
  EXPECT_EQ(edit->text(), "-12.5");
  EXPECT_FALSE(edit->IsValidChar(QChar(13)));
  EXPECT_TRUE(edit->IsValidChar(QChar(8)));

  edit->SetEditorEnabled(false);
  QTest::keyClicks(edit, "3");
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text(), "-12.5");
  QTest::keyClick(edit, Qt::Key_Up);  // steps still work
  EXPECT_EQ(edit->text(), "-11.50");
}

TEST(XSpinEdit, StepsAskTheHandlerFirst) {
  vl::TXSpinEdit spin;
  spin.setRange(0, 10);
  spin.setValue(5);
  spin.show();
  int ups = 0;
  // Captured by reference, so changing it later changes the handler's answer.
  bool cancel = true;
  spin.OnUpClick = [&](vl::TXSpinEdit*, bool& handled) {
    ++ups;
    handled = cancel;
  };
  QTest::keyClick(&spin, Qt::Key_Up);
  EXPECT_EQ(ups, 1);
  EXPECT_EQ(spin.value(), 5);
  cancel = false;
  QTest::keyClick(&spin, Qt::Key_Up);
  EXPECT_EQ(spin.value(), 6);

  spin.setValue(10);
  QTest::keyClick(&spin, Qt::Key_Up);
  EXPECT_EQ(spin.value(), 10);  // the platform's limit still holds

  bool downAsked = false;
  spin.OnDownClick = [&](vl::TXSpinEdit*, bool&) { downAsked = true; };
  spin.setReadOnly(true);
  // Called directly, this shows that the read-only check sits in the step itself, ahead of the
  // handler.
  spin.stepBy(-1);
  EXPECT_FALSE(downAsked);
  EXPECT_EQ(spin.value(), 10);
}

TEST(XSpinEdit, ValidTextIsAWholeInteger) {
  vl::TXSpinEdit spin;
  // The range includes negative numbers so that "-3" can be typed below.
  spin.setRange(-100, 100);
  spin.setValue(12);
  EXPECT_TRUE(spin.HasValidText());
  spin.show();
  spin.setFocus();
  spin.selectAll();
  QTest::keyClick(&spin, Qt::Key_Backspace);
  EXPECT_FALSE(spin.HasValidText());
  QTest::keyClicks(&spin, "-3");
  EXPECT_TRUE(spin.HasValidText());
}

}  // namespace
