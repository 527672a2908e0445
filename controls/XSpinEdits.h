// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Spin edits whose steps a handler can cancel: `TXSpinEdit` for integers and
/// `TDoubleSpinEdit` for real numbers shown with a fixed number of decimals.

#include <functional>

#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

namespace vl {

class TDoubleSpinEdit;

/// Raised before a step; setting `handled` keeps the value as it is.
template <typename TSender>
using TSpinBtnClickEvent = std::function<void(TSender* sender, bool& handled)>;

/// The integer spin edit. Up and down steps (spin buttons, arrow keys, page keys, wheel) first
/// ask `OnUpClick` / `OnDownClick`; a read-only edit beeps instead of stepping.
class TXSpinEdit : public QSpinBox {
  Q_OBJECT
 public:
  explicit TXSpinEdit(QWidget* parent = nullptr);

  TSpinBtnClickEvent<TXSpinEdit> OnUpClick;
  TSpinBtnClickEvent<TXSpinEdit> OnDownClick;

  /// True when the text typed so far is a whole 32-bit integer.
  bool HasValidText() const;
  /// The edit the text is typed into.
  QLineEdit* Editor() const { return lineEdit(); }

  void stepBy(int steps) override;
};

/// The little up/down button pair at the right of a `TDoubleSpinEdit`.
class TDoubleSpinButton : public QWidget {
  Q_OBJECT
 public:
  explicit TDoubleSpinButton(TDoubleSpinEdit* edit);
  QSize sizeHint() const override { return {15, 17}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  TDoubleSpinEdit* edit_;
};

/// A single-line edit for a real number with an attached spin button it owns and places.
/// The value is the text itself; `Value` parses it and `SetValue` formats it.
class TDoubleSpinEdit : public QLineEdit {
  Q_OBJECT
 public:
  static constexpr int kSpinButtonWidth = 15;
  static constexpr int kSpinButtonHeight = 17;

  explicit TDoubleSpinEdit(QWidget* parent = nullptr);

  double MinValue() const { return minValue_; }
  void SetMinValue(double value) { minValue_ = value; }
  double MaxValue() const { return maxValue_; }
  void SetMaxValue(double value) { maxValue_ = value; }
  double Increment() const { return increment_; }
  void SetIncrement(double value) { increment_ = value; }
  bool EditorEnabled() const { return editorEnabled_; }
  void SetEditorEnabled(bool enabled) { editorEnabled_ = enabled; }
  bool AutoSelect() const { return autoSelect_; }
  void SetAutoSelect(bool autoSelect) { autoSelect_ = autoSelect; }
  int NumDecimalPoints() const { return numDecimalPoints_; }
  /// Accepts only 1 to 6 and reformats the text.
  void SetNumDecimalPoints(int count);

  /// The text as a real number; text that is not a number reads as `MinValue`.
  double Value() const;
  /// Writes the limited value with exactly `NumDecimalPoints` decimals.
  void SetValue(double value);
  /// No limit when `MaxValue` equals `MinValue`; otherwise the value limited to them.
  double ClampValue(double value) const;

  TDoubleSpinButton* SpinButton() const { return spinButton_; }

  TSpinBtnClickEvent<TDoubleSpinEdit> OnUpClick;
  TSpinBtnClickEvent<TDoubleSpinEdit> OnDownClick;

  /// Whether a typed character may enter the text (a refused one is dropped with a beep).
  virtual bool IsValidChar(QChar key) const;
  virtual void StepUp();
  virtual void StepDown();

  QSize minimumSizeHint() const override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;

 private:
  /// Runs one step unless the edit is read-only or a handler takes it over.
  void Step(const TSpinBtnClickEvent<TDoubleSpinEdit>& handler, double delta);
  void PlaceSpinButton();
  bool MayChangeText() const { return editorEnabled_ && !isReadOnly(); }

  double minValue_ = 0;
  double maxValue_ = 0;
  double increment_ = 1;
  bool editorEnabled_ = true;
  bool autoSelect_ = true;
  int numDecimalPoints_ = 2;
  TDoubleSpinButton* spinButton_;
};

}  // namespace vl
