// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/StandardDlg.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/TextRoutines.h"
#include "imaging/XBitmap.h"

namespace vl {

namespace {

// Asks for a width and a height, for a new picture, a resized one or an enlarged canvas. Each edit
// is read when it is left: a readable number goes through SetNewWidth or SetNewHeight, where
// Accepted applies the dialog's TSizeRules, and the edit then shows the size held. Unreadable text
// stays in place and keeps OK from closing the dialog. The resize dialog adds a ratio, through
// which an accepted size sets the other one while the box is ticked.
constexpr char kInvalidPictureDimensions[] = "Invalid picture dimensions";
constexpr char kNewPicInvalid[] = "At least one of the new picture dimensions is invalid";
constexpr char kDimensionsInvalid[] = "At least one of the dimensions is invalid";

QLineEdit* AddDimensionEdit(QFormLayout* form, const QString& label, int value) {
  auto* edit = new QLineEdit(QString::number(value));
  form->addRow(label, edit);
  return edit;
}

/// A computed size as an int, or 0 (which the setters ignore) when it does not fit one.
long long SizeFromReal(double value) {
  // The range is checked before rounding, as a huge quotient from a tiny ratio would not fit. A
  // value below one half also rounds to 0, and the resize dialog then keeps the size it holds.
  if (!std::isfinite(value) || value > std::numeric_limits<int>::max() || value < 0) return 0;
  return RoundHalfUp(value);
}

/// The picture a resize dialog starts from; throws without one. Called for each dimension, as
/// the arguments may be evaluated in any order.
const TXBitmap& PictureToSize(const TXBitmap* picture) {
  if (!picture || picture->Empty()) throw std::runtime_error(kInvalidPictureDimensions);
  return *picture;
}

}  // namespace

// ---- TSizeDialog -------------------------------------------------------------------------

TSizeDialog::TSizeDialog(QWidget* owner, const QString& groupTitle, int width, int height,
                         const TSizeRules& rules)
    : TStandardDialog(owner), rules_(rules), newWidth_(width), newHeight_(height) {
  group_ = new QGroupBox(groupTitle, this);
  form_ = new QFormLayout(group_);
  widthEdit_ = AddDimensionEdit(form_, tr("Width"), newWidth_);
  widthEdit_->setObjectName(QStringLiteral("WidthEdit"));
  heightEdit_ = AddDimensionEdit(form_, tr("Height"), newHeight_);
  heightEdit_->setObjectName(QStringLiteral("HeightEdit"));
  ClientLayout()->addWidget(group_);
  SetExitHandler(widthEdit_, [this] { WidthEditExit(); });
  SetExitHandler(heightEdit_, [this] { HeightEditExit(); });
}

int TSizeDialog::Accepted(long long value, int held, int minimum) const {
  // A value too large for an int keeps the held size under either rule. One below the minimum
  // depends on RaiseToMinimum: with a minimum of 640, typing 600 gives 640 when it is set and
  // otherwise the size held before.
  if (value > std::numeric_limits<int>::max()) return held;
  if (value >= minimum) return static_cast<int>(value);
  return rules_.RaiseToMinimum ? minimum : held;
}

void TSizeDialog::SetNewWidth(long long value) {
  newWidth_ = Accepted(value, newWidth_, rules_.MinWidth);
  // The text is rewritten even when the value was refused, so the edit and newWidth_ agree
  // afterwards.
  widthEdit_->setText(QString::number(newWidth_));
}

void TSizeDialog::SetNewHeight(long long value) {
  newHeight_ = Accepted(value, newHeight_, rules_.MinHeight);
  heightEdit_->setText(QString::number(newHeight_));
}

void TSizeDialog::WidthEditExit() {
  if (const auto value = IntegerFromText(widthEdit_->text())) SetNewWidth(*value);
}

void TSizeDialog::HeightEditExit() {
  if (const auto value = IntegerFromText(heightEdit_->text())) SetNewHeight(*value);
}

void TSizeDialog::OKButtonClick() {
  // The edit being typed in has not been left yet, so its value is taken over before both texts
  // are checked.
  CommitActiveEdit();
  if (!IsIntegerText(widthEdit_->text()) || !IsIntegerText(heightEdit_->text())) {
    ShowInvalidMessage(tr(rules_.InvalidMessage));
    return;
  }
  accept();
}

// ---- TNewPicForm -------------------------------------------------------------------------

TNewPicForm::TNewPicForm(QWidget* owner, int width, int height, TColor foreground,
                         TColor background)
    : TSizeDialog(owner, tr("New Picture Properties"), width > 0 ? width : kDefaultWidth,
                  height > 0 ? height : kDefaultHeight, {1, 1, false, kNewPicInvalid}) {
  setWindowTitle(tr("New Picture"));
  colourCombo_ = new TColourComboSel(Group());
  colourCombo_->setObjectName(QStringLiteral("ColourCombo"));
  const std::pair<QString, TColor> colours[] = {
      {tr("Foreground Colour"), foreground},  {tr("Background Colour"), background},
      {tr("White"), RGBColor(255, 255, 255)}, {tr("Black"), RGBColor(0, 0, 0)},
      {tr("Red"), RGBColor(255, 0, 0)},       {tr("Green"), RGBColor(0, 128, 0)},
      {tr("Blue"), RGBColor(0, 0, 255)}};
  for (const auto& [name, colour] : colours)
    colourCombo_->AddColour(name, colour);
  // Index 1 is the background colour, by the order of the table above; a change to that order must
  // be made here too.
  colourCombo_->setCurrentIndex(1);
  Form()->addRow(tr("Canvas Colour"), colourCombo_);
}

TColor TNewPicForm::SelectedColour() const {
  return colourCombo_->ChosenColour();
}

// ---- TResizePicForm ----------------------------------------------------------------------

TResizePicForm::TResizePicForm(QWidget* owner, const TXBitmap* picture)
    : TSizeDialog(owner, tr("Resize Properties"), PictureToSize(picture).Width(),
                  PictureToSize(picture).Height(), {1, 1, false, kDimensionsInvalid}) {
  setWindowTitle(tr("Resize Picture"));
  // PictureToSize has refused an empty picture, so the height is not zero here. The full quotient
  // is kept, while the edit shows two decimals.
  ratio_ = static_cast<double>(NewWidth()) / NewHeight();
  aspRatioCBox_ = new QCheckBox(tr("Maintain aspect ratio of:"), Group());
  aspRatioCBox_->setObjectName(QStringLiteral("AspRatioCBox"));
  aspRatioCBox_->setChecked(true);
  aspRatioEdit_ = new QLineEdit(QString::number(ratio_, 'f', 2), Group());
  aspRatioEdit_->setObjectName(QStringLiteral("AspRatioEdit"));
  Form()->addRow(aspRatioCBox_, aspRatioEdit_);

  SetExitHandler(aspRatioEdit_, [this] { AspRatioEditExit(); });
  connect(aspRatioCBox_, &QCheckBox::clicked, this, [this] { AspRatioCBoxClick(); });
}

void TResizePicForm::HeightFromWidth() {
  SetNewHeight(SizeFromReal(NewWidth() / ratio_));
}

void TResizePicForm::WidthFromHeight() {
  SetNewWidth(SizeFromReal(NewHeight() * ratio_));
}

void TResizePicForm::KeepRatio() {
  if (!aspRatioCBox_->isChecked()) return;
  // The width leads if its text is a number, and the height only when it is not. The computed
  // side's edit is rewritten, which also replaces unreadable text there. If neither can be read,
  // both stay.
  if (IsIntegerText(WidthEdit()->text()))
    HeightFromWidth();
  else if (IsIntegerText(HeightEdit()->text()))
    WidthFromHeight();
}

// The test is written as !(value > 0) so that it refuses NaN as well. After a refusal the edit is
// still rewritten and shows the ratio in force.
void TResizePicForm::SetRatio(double value) {
  // A ratio of 0 or below would make every computed size 0 or negative: keep the current one.
  if (!(value > 0) || !std::isfinite(value)) value = ratio_;
  ratio_ = value;
  KeepRatio();
  aspRatioEdit_->setText(QString::number(ratio_, 'f', 2));
}

void TResizePicForm::WidthEditExit() {
  // The base method must store the typed width first, as KeepRatio computes from the stored one:
  // for a 640 x 480 picture, typing 320 makes the height 240.
  TSizeDialog::WidthEditExit();
  KeepRatio();
}

void TResizePicForm::HeightEditExit() {
  TSizeDialog::HeightEditExit();
  // A valid height leads here; without one, the width may still lead.
  if (aspRatioCBox_->isChecked() && IsIntegerText(HeightEdit()->text()))
    WidthFromHeight();
  else
    KeepRatio();
}

void TResizePicForm::AspRatioEditExit() {
  // Text that is not a number counts as the current ratio, so SetRatio restores it in the edit.
  SetRatio(FloatFromText(aspRatioEdit_->text()).value_or(ratio_));
}

void TResizePicForm::AspRatioCBoxClick() {
  const bool ticked = aspRatioCBox_->isChecked();
  aspRatioEdit_->setEnabled(ticked);
  QPalette palette = aspRatioEdit_->palette();
  // The colours come from the application's palette because the edit's own Base colour is
  // overwritten here and could not be recovered from it when the box is ticked again.
  palette.setColor(QPalette::Base, ticked ? QApplication::palette().color(QPalette::Base)
                                          : QApplication::palette().color(QPalette::Button));
  aspRatioEdit_->setPalette(palette);
  // Ticking the box brings the sizes back to the ratio at once; after unticking this does nothing.
  KeepRatio();
}

// ---- TEnlargeCanvasForm ------------------------------------------------------------------

TEnlargeCanvasForm::TEnlargeCanvasForm(QWidget* owner, int width, int height)
    : TSizeDialog(owner, tr("Canvas new dimensions"), width, height,
                  {width, height, true, kDimensionsInvalid}) {
  // The size passed in is also the minimum, with RaiseToMinimum set, so the canvas cannot become
  // smaller than it was in either direction.
  if (width <= 0 || height <= 0) throw std::runtime_error(kInvalidPictureDimensions);
  setWindowTitle(tr("Enlarge canvas"));
  centerPicCBox_ = new QCheckBox(tr("Center picture on canvas"), Group());
  centerPicCBox_->setObjectName(QStringLiteral("CenterPicCBox"));
  Form()->addRow(centerPicCBox_);
}

bool TEnlargeCanvasForm::CenterPicture() const {
  return centerPicCBox_->isChecked();
}

}  // namespace vl
