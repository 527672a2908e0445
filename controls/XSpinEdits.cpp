// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/XSpinEdits.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "controls/TextRoutines.h"

namespace vl {

// ---- TXSpinEdit ------------------------------------------------------------------------

TXSpinEdit::TXSpinEdit(QWidget* parent) : QSpinBox(parent) {}

// cleanText leaves out the prefix, the suffix and surrounding blanks, so an edit that shows a unit
// after the number is still judged by the number alone.
bool TXSpinEdit::HasValidText() const {
  return IsIntegerText(cleanText());
}

// QSpinBox sends its buttons, arrow keys, page keys and wheel through this one method, so the veto
// covers them together. The handler is asked once per call and learns only the direction: a page
// step of 10 raises one OnUpClick, not ten.
void TXSpinEdit::stepBy(int steps) {
  // Zero has no direction and would otherwise be reported as a down click.
  if (steps == 0) return;
  if (isReadOnly()) {
    QApplication::beep();
    return;
  }
  bool handled = false;
  const auto& handler = steps > 0 ? OnUpClick : OnDownClick;
  if (handler) handler(this, handled);
  if (!handled) QSpinBox::stepBy(steps);
}

// ---- TDoubleSpinButton -------------------------------------------------------------------

TDoubleSpinButton::TDoubleSpinButton(TDoubleSpinEdit* edit) : QWidget(edit), edit_(edit) {
  setCursor(Qt::ArrowCursor);
  // A click on the buttons leaves the keyboard focus in the edit, so stepping does not set off its
  // focus-out handling.
  setFocusPolicy(Qt::NoFocus);
  resize(TDoubleSpinEdit::kSpinButtonWidth, TDoubleSpinEdit::kSpinButtonHeight);
}

void TDoubleSpinButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOption option;
  option.initFrom(this);
  // With an odd height the lower half gets the spare pixel: 17 splits into 8 and 9.
  // mousePressEvent divides at the same height() / 2, so the clickable halves match the painted
  // ones.
  const int half = height() / 2;
  const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
  const QStyle::PrimitiveElement arrows[2] = {QStyle::PE_IndicatorArrowUp,
                                              QStyle::PE_IndicatorArrowDown};
  for (int i = 0; i < 2; ++i) {
    option.rect = halves[i];
    style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, this);
    style()->drawPrimitive(arrows[i], &option, &painter, this);
  }
}

void TDoubleSpinButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (event->position().y() < height() / 2)
    edit_->StepUp();
  else
    edit_->StepDown();
}

// ---- TDoubleSpinEdit ---------------------------------------------------------------------

TDoubleSpinEdit::TDoubleSpinEdit(QWidget* parent)
    : QLineEdit(parent), spinButton_(new TDoubleSpinButton(this)) {
  // Reserves 15 + 2 = 17 pixels on the right, so that the text does not run underneath the spin
  // button.
  setTextMargins(0, 0, kSpinButtonWidth + 2, 0);
  SetValue(0);
  PlaceSpinButton();
}

void TDoubleSpinEdit::SetNumDecimalPoints(int count) {
  if (count < 1 || count > 6) return;
  // The value lives only in the text, so it is read before the format changes. Digits dropped here
  // are gone: 1.26 shown with one decimal becomes 1.3, and going back to two gives 1.30.
  const double value = Value();
  numDecimalPoints_ = count;
  SetValue(value);
}

double TDoubleSpinEdit::Value() const {
  return FloatFromText(text()).value_or(minValue_);
}

void TDoubleSpinEdit::SetValue(double value) {
  setText(QLocale().toString(ClampValue(value), 'f', numDecimalPoints_));
}

double TDoubleSpinEdit::ClampValue(double value) const {
  // Both limits start at 0, so a new edit is unlimited until they differ. With limits 0 and 10, a
  // value of 12 becomes 10.
  if (maxValue_ == minValue_) return value;
  return Clamp(value, minValue_, maxValue_);
}

bool TDoubleSpinEdit::IsValidChar(QChar key) const {
  const ushort code = key.unicode();
  // Control codes below 32, such as backspace, count as valid because they edit rather than
  // insert; carriage return (13) is excluded. Exponent letters and blanks are refused.
  bool valid = key == u'+' || key == u'-' || (key >= u'0' && key <= u'9') ||
               key == QLocale().decimalPoint().front() || (code < 32 && code != 13);
  // With the editor disabled, printable characters and backspace (8) are refused as well, while
  // the remaining control codes still pass.
  if (valid && !editorEnabled_ && (code >= 32 || code == 8)) valid = false;
  return valid;
}

// Starts from what the text says now, so text that is no number steps from the minimum. With
// limits 0 and 10 and an increment of 1, stepping up from 9.50 gives 10.50, which SetValue limits
// to 10.00.
void TDoubleSpinEdit::Step(const TSpinBtnClickEvent<TDoubleSpinEdit>& handler, double delta) {
  if (isReadOnly()) {
    QApplication::beep();
    return;
  }
  bool handled = false;
  if (handler) handler(this, handled);
  if (!handled) SetValue(Value() + delta);
}

void TDoubleSpinEdit::StepUp() {
  Step(OnUpClick, increment_);
}
void TDoubleSpinEdit::StepDown() {
  Step(OnDownClick, -increment_);
}

QSize TDoubleSpinEdit::minimumSizeHint() const {
  // Four border heights, the text, a quarter of the smaller of this and the system font's
  // text height and 2 pixels: the edit is never squeezed below one readable line.
  const int border = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  const int textHeight = fontMetrics().height();
  const int systemHeight = QFontMetrics(QApplication::font()).height();
  // For example, a border of 2 and both text heights at 16 give 8 + 16 + 4 + 2 = 30 pixels.
  const int minEditHeight = 4 * border + textHeight + std::min(textHeight, systemHeight) / 4 + 2;
  QSize size = QLineEdit::minimumSizeHint();
  size.setHeight(std::max(size.height(), minEditHeight));
  return size;
}

void TDoubleSpinEdit::keyPressEvent(QKeyEvent* event) {
  // Up and Down are consumed here, and they work even with the editor disabled, since Step checks
  // only for read-only.
  if (event->key() == Qt::Key_Up) {
    StepUp();
    return;
  }
  if (event->key() == Qt::Key_Down) {
    StepDown();
    return;
  }
  // Tested before the character filter, which lets Ctrl combinations through and so would not hold
  // these two back. When changes are not allowed the key is swallowed without a beep.
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut)) {
    if (MayChangeText()) QLineEdit::keyPressEvent(event);
    return;
  }
  // Enter is no character of a number, but it is not refused either: it goes on to the dialog,
  // whose default button accepts it.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  const QString typed = event->text();
  // Shortcuts such as Ctrl+C may carry text too; they are commands, not input, so the character
  // check is skipped for them.
  const bool shortcut = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
  if (!typed.isEmpty() && !shortcut) {
    for (const QChar c : typed)
      if (!IsValidChar(c)) {
        // One refused character drops the whole key event, so no part of its text gets in.
        QApplication::beep();
        return;
      }
  }
  QLineEdit::keyPressEvent(event);
}

void TDoubleSpinEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // When a left click brings the focus, the button is still down; selecting everything then would
  // interfere with the click placing the cursor.
  if (autoSelect_ && !(QApplication::mouseButtons() & Qt::LeftButton)) selectAll();
}

void TDoubleSpinEdit::focusOutEvent(QFocusEvent* event) {
  // Only a value outside the limits is rewritten: a value inside keeps the text as typed.
  const double value = Value();
  // Done before the base class call, which emits editingFinished, so that listeners already read
  // the limited value.
  if (ClampValue(value) != value) SetValue(value);
  QLineEdit::focusOutEvent(event);
}

void TDoubleSpinEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // The button is a plain child outside any layout, so it has to be moved by hand whenever the
  // edit changes size.
  PlaceSpinButton();
}

void TDoubleSpinEdit::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = createStandardContextMenu();
  if (!MayChangeText())
    for (QAction* action : menu->actions()) {
      // The actions are recognised by object name because their visible text is translated.
      const QString name = action->objectName();
      if (name == QLatin1String("edit-paste") || name == QLatin1String("edit-cut"))
        action->setEnabled(false);
    }
  // popup returns at once, so the menu must outlive this method; it deletes itself when closed.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void TDoubleSpinEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Composed text bypasses keyPressEvent; hold it to the same characters.
  for (const QChar c : event->commitString())
    if (!IsValidChar(c)) {
      QApplication::beep();
      event->ignore();
      return;
    }
  QLineEdit::inputMethodEvent(event);
}

void TDoubleSpinEdit::PlaceSpinButton() {
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  // The height stays at least 1 even when the edit is lower than its two frames. At 100 by 24 with
  // a frame of 2, the button sits at x = 83, y = 2 and is 20 high.
  const int h = std::max(1, height() - 2 * frame);
  spinButton_->setGeometry(width() - kSpinButtonWidth - frame, frame, kSpinButtonWidth, h);
}

}  // namespace vl
