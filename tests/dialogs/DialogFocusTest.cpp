// SPDX-License-Identifier: GPL-3.0-or-later
// Every OK/Cancel dialog opens with the keyboard in its first field, and the Tab key walks its
// controls in the order they are laid out, the buttons at the bottom last.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "dialogs/AdjRGBDlg.h"
#include "dialogs/RotateDlg.h"
#include "dialogs/StandardDlg.h"
#include "dialogs/TrackBarAdjDlg.h"
#include "dialogs/XExtDlgs.h"
#include "imaging/XBitmap.h"

namespace {

// Runs one parameterised check over the dialogs listed in the suite at the end. Each FocusCase
// pairs a dialog factory with the field expected to have the focus first. The test shows the
// dialog, presses Tab until the focus is back where it began, and compares neighbouring stops by
// their position on the dialog. TStillDocument is the document handed to the adjusting dialogs: it
// has a 60 x 40 picture and no selection, and it ignores preview calls, so a dialog can start a
// preview without changing anything.
class TStillDocument : public vl::TAdjustTarget {
 public:
  TStillDocument() : picture_(60, 40) {}
  const vl::TXBitmap& Picture() const override { return picture_; }
  const vl::TPictureSelection* Selection() const override { return nullptr; }
  void PreviewRotate(int, vl::TColor) override {}
  void PreviewBrighten(int) override {}
  void PreviewGammaCorrect(double) override {}
  void PreviewBlur(double) override {}
  void PreviewAdjustRGB(int, int, int) override {}

 private:
  vl::TXBitmap picture_;
};

// Uses dialog coordinates because a widget's own position is relative to its parent, so controls
// nested in different panels could not be compared directly.
QRect RectIn(const QWidget* dialog, const QWidget* w) {
  return QRect(w->mapTo(dialog, QPoint(0, 0)), w->size());
}

// b comes after a in reading order: in a lower row, or further right in the same row.
bool ComesAfter(const QWidget* dialog, const QWidget* a, const QWidget* b) {
  // Controls share a row when neither one's centre lies below the other's bottom edge, which
  // allows for different heights. With a at y 10 to 33 and b at y 14 to 29, both centres are 21,
  // so the left edges decide. With b at y 40 to 63 its centre 51 is below 33, so b is in a lower
  // row.
  const QRect ra = RectIn(dialog, a);
  const QRect rb = RectIn(dialog, b);
  const bool sameRow = rb.center().y() <= ra.bottom() && ra.center().y() <= rb.bottom();
  return sameRow ? rb.left() >= ra.left() : rb.center().y() > ra.center().y();
}

// Holds a factory instead of a dialog, since a widget can be created only once QApplication
// exists.
struct FocusCase {
  const char* Name;
  std::function<std::unique_ptr<vl::TStandardDialog>(TStillDocument&)> Make;
  const char* FirstField;  // object name, or empty for any control that is no button
};

class DialogFocus : public ::testing::TestWithParam<FocusCase> {};

TEST_P(DialogFocus, StartsInTheFirstFieldAndTabsInLayoutOrder) {
  // Declared before the dialog so that it is destroyed after it; some dialogs are given a pointer
  // to the document or its picture.
  TStillDocument document;
  const std::unique_ptr<vl::TStandardDialog> dialog = GetParam().Make(document);
  dialog->show();
  dialog->activateWindow();
  // There is no focus widget to ask for until the window is active, so this wait has to come
  // first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));

  QWidget* first = QApplication::focusWidget();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(qobject_cast<QAbstractButton*>(first), nullptr) << first->metaObject()->className();
  // An empty name skips this block, leaving only the check above that the first control is no
  // button.
  if (*GetParam().FirstField) {
    const QWidget* field = dialog->findChild<QWidget*>(GetParam().FirstField);
    ASSERT_NE(field, nullptr);
    // A composite control may pass the focus to an inner widget or to its focus proxy, so both
    // count as the field itself.
    EXPECT_TRUE(first == field || field->isAncestorOf(first) || field->focusProxy() == first)
        << first->objectName().toStdString();
  }

  // Tab until the focus comes back: every step goes forward in the layout, the buttons last.
  std::vector<QWidget*> visited{first};
  // The limit ends the loop if the focus gets caught in a cycle that leaves out the first control.
  for (int step = 0; step < 60; ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* now = QApplication::focusWidget();
    if (now == first) break;
    visited.push_back(now);
  }
  // Tells a completed round from a loop that ran out of steps, because only the first leaves the
  // focus on the starting control.
  ASSERT_EQ(QApplication::focusWidget(), first) << "the Tab key went round";
  ASSERT_GE(visited.size(), 3u);
  for (std::size_t i = 1; i < visited.size(); ++i)
    EXPECT_TRUE(ComesAfter(dialog.get(), visited[i - 1], visited[i]))
        << visited[i - 1]->objectName().toStdString() << " then "
        << visited[i]->objectName().toStdString();
  // OK and Cancel come after every field, followed only by the dialog's own further buttons
  // (Apply).
  const auto ok = std::find(visited.begin(), visited.end(), dialog->OKButton());
  ASSERT_NE(ok, visited.end());
  // Ensures there is an element after OK, so that reading it and starting the next loop at ok + 2
  // stay within the vector.
  ASSERT_NE(ok + 1, visited.end());
  EXPECT_EQ(*(ok + 1), static_cast<QWidget*>(dialog->CancelButton()));
  for (auto after = ok + 2; after != visited.end(); ++after)
    EXPECT_TRUE(dialog->ButtonPanel()->isAncestorOf(*after))
        << (*after)->objectName().toStdString();
}

// Taking the row as a template argument gives each row its own plain function with the signature
// that Make expects.
template <const vl::TSingleValueRow& Row>
std::unique_ptr<vl::TStandardDialog> SingleValue(TStillDocument& document) {
  return std::make_unique<vl::TTrackBarAdjDialog>(nullptr, &document, Row);
}

std::unique_ptr<vl::TStandardDialog> Rgb(TStillDocument& document) {
  return std::make_unique<vl::TAdjRGBDialog>(nullptr, &document);
}

// The last argument turns Name into part of the test's name, so names must be unique and use only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    EveryDialog, DialogFocus,
    ::testing::Values(FocusCase{"Brightness", SingleValue<vl::kBrightnessRow>, "BFactorSpin"},
                      FocusCase{"Gamma", SingleValue<vl::kGammaRow>, "GCFactorSpin"},
                      FocusCase{"Blur", SingleValue<vl::kBlurRadiusRow>, "BlurFactorSpin"},
                      FocusCase{"RGB", Rgb, ""},
                      FocusCase{"Rotate",
                                [](TStillDocument& d) -> std::unique_ptr<vl::TStandardDialog> {
                                  return std::make_unique<vl::TRotateDialog>(nullptr, 0, &d);
                                },
                                "RotateSpinEdit"},
                      FocusCase{"NewPicture",
                                [](TStillDocument&) -> std::unique_ptr<vl::TStandardDialog> {
                                  return std::make_unique<vl::TNewPicForm>(nullptr, 300, 200);
                                },
                                ""},
                      FocusCase{"Resize",
                                [](TStillDocument& d) -> std::unique_ptr<vl::TStandardDialog> {
                                  return std::make_unique<vl::TResizePicForm>(nullptr,
                                                                              &d.Picture());
                                },
                                ""},
                      FocusCase{"EnlargeCanvas",
                                [](TStillDocument&) -> std::unique_ptr<vl::TStandardDialog> {
                                  return std::make_unique<vl::TEnlargeCanvasForm>(nullptr, 300,
                                                                                  200);
                                },
                                ""},
                      FocusCase{"SaveOptions",
                                [](TStillDocument&) -> std::unique_ptr<vl::TStandardDialog> {
                                  return std::make_unique<vl::TSaveOptionsForm>(nullptr);
                                },
                                ""},
                      FocusCase{"AddText",
                                [](TStillDocument&) -> std::unique_ptr<vl::TStandardDialog> {
                                  return std::make_unique<vl::TAddTextDialog>(nullptr);
                                },
                                ""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

}  // namespace
