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
  if (!std::isfinite(value) || value > std::numeric_limits<int>::max() || value < 0) return 0;
  return RoundHalfUp(value);
}

}  // namespace

// ---- TNewPicForm -------------------------------------------------------------------------

TNewPicForm::TNewPicForm(QWidget* owner, int width, int height, TColor foreground,
                         TColor background)
    : TStandardDialog(owner) {
  setWindowTitle(tr("New Picture"));
  if (width > 0) newWidth_ = width;
  if (height > 0) newHeight_ = height;

  auto* group = new QGroupBox(tr("New Picture Properties"), this);
  auto* form = new QFormLayout(group);
  widthEdit_ = AddDimensionEdit(form, tr("Width"), newWidth_);
  widthEdit_->setObjectName(QStringLiteral("WidthEdit"));
  heightEdit_ = AddDimensionEdit(form, tr("Height"), newHeight_);
  heightEdit_->setObjectName(QStringLiteral("HeightEdit"));
  colourCombo_ = new TColourComboSel(group);
  colourCombo_->setObjectName(QStringLiteral("ColourCombo"));
  const std::pair<QString, TColor> colours[] = {
      {tr("Foreground Colour"), foreground},  {tr("Background Colour"), background},
      {tr("White"), RGBColor(255, 255, 255)}, {tr("Black"), RGBColor(0, 0, 0)},
      {tr("Red"), RGBColor(255, 0, 0)},       {tr("Green"), RGBColor(0, 128, 0)},
      {tr("Blue"), RGBColor(0, 0, 255)}};
  for (const auto& [name, colour] : colours)
    colourCombo_->AddColour(name, colour);
  colourCombo_->setCurrentIndex(1);
  form->addRow(tr("Canvas Colour"), colourCombo_);
  ClientLayout()->addWidget(group);

  SetExitHandler(widthEdit_, [this] { WidthEditExit(); });
  SetExitHandler(heightEdit_, [this] { HeightEditExit(); });
}

TColor TNewPicForm::SelectedColour() const {
  return colourCombo_->ChosenColour();
}

void TNewPicForm::SetNewWidth(int value) {
  if (value > 0) newWidth_ = value;
  widthEdit_->setText(QString::number(newWidth_));
}

void TNewPicForm::SetNewHeight(int value) {
  if (value > 0) newHeight_ = value;
  heightEdit_->setText(QString::number(newHeight_));
}

void TNewPicForm::WidthEditExit() {
  if (const auto value = IntegerFromText(widthEdit_->text())) SetNewWidth(*value);
}

void TNewPicForm::HeightEditExit() {
  if (const auto value = IntegerFromText(heightEdit_->text())) SetNewHeight(*value);
}

void TNewPicForm::OKButtonClick() {
  CommitActiveEdit();
  if (!IsIntegerText(widthEdit_->text()) || !IsIntegerText(heightEdit_->text())) {
    ShowInvalidMessage(tr(kNewPicInvalid));
    return;
  }
  accept();
}

// ---- TResizePicForm ----------------------------------------------------------------------

TResizePicForm::TResizePicForm(QWidget* owner, const TXBitmap* picture) : TStandardDialog(owner) {
  if (!picture || picture->Empty()) throw std::runtime_error(kInvalidPictureDimensions);
  setWindowTitle(tr("Resize Picture"));
  newWidth_ = picture->Width();
  newHeight_ = picture->Height();
  ratio_ = static_cast<double>(newWidth_) / newHeight_;

  auto* group = new QGroupBox(tr("Resize Properties"), this);
  auto* form = new QFormLayout(group);
  widthEdit_ = AddDimensionEdit(form, tr("Width"), newWidth_);
  widthEdit_->setObjectName(QStringLiteral("WidthEdit"));
  heightEdit_ = AddDimensionEdit(form, tr("Height"), newHeight_);
  heightEdit_->setObjectName(QStringLiteral("HeightEdit"));
  aspRatioCBox_ = new QCheckBox(tr("Maintain aspect ratio of:"), group);
  aspRatioCBox_->setObjectName(QStringLiteral("AspRatioCBox"));
  aspRatioCBox_->setChecked(true);
  aspRatioEdit_ = new QLineEdit(QString::number(ratio_, 'f', 2), group);
  aspRatioEdit_->setObjectName(QStringLiteral("AspRatioEdit"));
  form->addRow(aspRatioCBox_, aspRatioEdit_);
  ClientLayout()->addWidget(group);

  SetExitHandler(widthEdit_, [this] { WidthEditExit(); });
  SetExitHandler(heightEdit_, [this] { HeightEditExit(); });
  SetExitHandler(aspRatioEdit_, [this] { AspRatioEditExit(); });
  connect(aspRatioCBox_, &QCheckBox::clicked, this, [this] { AspRatioCBoxClick(); });
}

void TResizePicForm::SetNewWidth(long long value) {
  if (value > 0 && value <= std::numeric_limits<int>::max()) newWidth_ = static_cast<int>(value);
  widthEdit_->setText(QString::number(newWidth_));
}

void TResizePicForm::SetNewHeight(long long value) {
  if (value > 0 && value <= std::numeric_limits<int>::max()) newHeight_ = static_cast<int>(value);
  heightEdit_->setText(QString::number(newHeight_));
}

void TResizePicForm::HeightFromWidth() {
  SetNewHeight(SizeFromReal(newWidth_ / ratio_));
}

void TResizePicForm::WidthFromHeight() {
  SetNewWidth(SizeFromReal(newHeight_ * ratio_));
}

void TResizePicForm::KeepRatio() {
  if (!aspRatioCBox_->isChecked()) return;
  if (IsIntegerText(widthEdit_->text()))
    HeightFromWidth();
  else if (IsIntegerText(heightEdit_->text()))
    WidthFromHeight();
}

void TResizePicForm::SetRatio(double value) {
  // A ratio of 0 or below would make every computed size 0 or negative: keep the current one.
  if (!(value > 0) || !std::isfinite(value)) value = ratio_;
  ratio_ = value;
  KeepRatio();
  aspRatioEdit_->setText(QString::number(ratio_, 'f', 2));
}

void TResizePicForm::WidthEditExit() {
  const auto width = IntegerFromText(widthEdit_->text());
  if (!aspRatioCBox_->isChecked()) {
    if (width) SetNewWidth(*width);
    return;
  }
  if (width) {
    SetNewWidth(*width);
    HeightFromWidth();
  } else if (IsIntegerText(heightEdit_->text())) {
    WidthFromHeight();
  }
}

void TResizePicForm::HeightEditExit() {
  const auto height = IntegerFromText(heightEdit_->text());
  if (!aspRatioCBox_->isChecked()) {
    if (height) SetNewHeight(*height);
    return;
  }
  if (height) {
    SetNewHeight(*height);
    WidthFromHeight();
  } else if (IsIntegerText(widthEdit_->text())) {
    HeightFromWidth();
  }
}

void TResizePicForm::AspRatioEditExit() {
  SetRatio(FloatFromText(aspRatioEdit_->text()).value_or(ratio_));
}

void TResizePicForm::AspRatioCBoxClick() {
  const bool ticked = aspRatioCBox_->isChecked();
  aspRatioEdit_->setEnabled(ticked);
  QPalette palette = aspRatioEdit_->palette();
  palette.setColor(QPalette::Base, ticked ? QApplication::palette().color(QPalette::Base)
                                          : QApplication::palette().color(QPalette::Button));
  aspRatioEdit_->setPalette(palette);
  KeepRatio();
}

void TResizePicForm::OKButtonClick() {
  CommitActiveEdit();
  if (!IsIntegerText(widthEdit_->text()) || !IsIntegerText(heightEdit_->text())) {
    ShowInvalidMessage(tr(kDimensionsInvalid));
    return;
  }
  accept();
}

// ---- TEnlargeCanvasForm ------------------------------------------------------------------

TEnlargeCanvasForm::TEnlargeCanvasForm(QWidget* owner, int width, int height)
    : TStandardDialog(owner) {
  if (width <= 0 || height <= 0) throw std::runtime_error(kInvalidPictureDimensions);
  setWindowTitle(tr("Enlarge canvas"));
  minWidth_ = newWidth_ = width;
  minHeight_ = newHeight_ = height;

  auto* group = new QGroupBox(tr("Canvas new dimensions"), this);
  auto* form = new QFormLayout(group);
  widthEdit_ = AddDimensionEdit(form, tr("Width"), newWidth_);
  widthEdit_->setObjectName(QStringLiteral("WidthEdit"));
  heightEdit_ = AddDimensionEdit(form, tr("Height"), newHeight_);
  heightEdit_->setObjectName(QStringLiteral("HeightEdit"));
  centerPicCBox_ = new QCheckBox(tr("Center picture on canvas"), group);
  centerPicCBox_->setObjectName(QStringLiteral("CenterPicCBox"));
  form->addRow(centerPicCBox_);
  ClientLayout()->addWidget(group);

  SetExitHandler(widthEdit_, [this] { WidthEditExit(); });
  SetExitHandler(heightEdit_, [this] { HeightEditExit(); });
}

bool TEnlargeCanvasForm::CenterPicture() const {
  return centerPicCBox_->isChecked();
}

void TEnlargeCanvasForm::SetNewWidth(int value) {
  newWidth_ = std::max(value, minWidth_);
  widthEdit_->setText(QString::number(newWidth_));
}

void TEnlargeCanvasForm::SetNewHeight(int value) {
  newHeight_ = std::max(value, minHeight_);
  heightEdit_->setText(QString::number(newHeight_));
}

void TEnlargeCanvasForm::WidthEditExit() {
  if (const auto value = IntegerFromText(widthEdit_->text())) SetNewWidth(*value);
}

void TEnlargeCanvasForm::HeightEditExit() {
  if (const auto value = IntegerFromText(heightEdit_->text())) SetNewHeight(*value);
}

void TEnlargeCanvasForm::OKButtonClick() {
  CommitActiveEdit();
  if (!IsIntegerText(widthEdit_->text()) || !IsIntegerText(heightEdit_->text())) {
    ShowInvalidMessage(tr(kDimensionsInvalid));
    return;
  }
  accept();
}

}  // namespace vl
