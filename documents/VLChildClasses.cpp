// SPDX-License-Identifier: GPL-3.0-or-later
#include "documents/VLChildClasses.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDrag>
#include <QEvent>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QToolTip>

#include "controls/AppGlobals.h"
#include "controls/SimpleHintWin.h"
#include "dialogs/XExtDlgs.h"

namespace vl {

namespace {

constexpr char kExtraBtnName[] = "ExtraCaptionButton";
constexpr int kExtraBtnGap = 2;  // between the caption text and the button

// The sub-window style of a window with an extra button: the caption text ends left of the
// button, so that the toolkit elides the text rather than the button covering it.
class TExtraBtnTitleStyle : public QProxyStyle {
 public:
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    QRect rect = QProxyStyle::subControlRect(control, option, sub, widget);
    if (control != CC_TitleBar || sub != SC_TitleBarLabel || !widget) return rect;
    const auto* button =
        widget->findChild<const QWidget*>(kExtraBtnName, Qt::FindDirectChildrenOnly);
    if (button && !button->isHidden())
      rect.setRight(std::min(rect.right(), button->x() - kExtraBtnGap - 1));
    return rect;
  }
};

QStyle* ExtraBtnTitleStyle() {
  static QPointer<TExtraBtnTitleStyle> style;
  if (!style) {
    style = new TExtraBtnTitleStyle;
    style->setParent(qApp);
  }
  return style;
}

// The narrowest window whose caption still shows a few characters left of the button: the
// frame, the window icon (as wide as the caption is high), the text and the button with the
// three caption buttons right of it.
int ExtraBtnMinimumWidth(const QWidget& subWindow, QSize bitmapSize) {
  const TCaptionMetrics& m = ProgramValues().CaptionMetrics;
  const int text = subWindow.fontMetrics().horizontalAdvance(QStringLiteral("MMM..."));
  return 2 * m.FrameWidth + m.CaptionHeight + text + kExtraBtnGap + bitmapSize.width() +
         3 * m.CaptionButtonWidth;
}

}  // namespace

// ---- the extra caption button -----------------------------------------------------------

// A small child of the sub-window laid over its title bar. Being a widget of its own, it gets
// the enter, leave and press events of its rectangle, and a press on it never reaches the
// title bar (no window drag starts).
class TExtraCaptionButton : public QWidget {
 public:
  TExtraCaptionButton(QWidget* parent, TExtraBtnForm* form) : QWidget(parent), form_(form) {
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(kExtraBtnName);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.drawImage(0, 0, ProgramValues().ExtraBtnImage);
  }
  void enterEvent(QEnterEvent* event) override {
    QWidget::enterEvent(event);
    form_->ExtraBtnEntered();
  }
  void leaveEvent(QEvent* event) override {
    QWidget::leaveEvent(event);
    form_->ExtraBtnLeft();
  }
  void mousePressEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    // The press does its work at once; moving on with the button held drags the window's file.
    pressedAt_ = event->globalPosition().toPoint();
    dragArmed_ = true;
    form_->ExtraBtnPressed();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    event->accept();
    if (!dragArmed_ || !(event->buttons() & Qt::LeftButton)) return;
    // Screen coordinates: the press may have resized the window and moved the button.
    const QPoint moved = event->globalPosition().toPoint() - pressedAt_;
    if (moved.manhattanLength() < QApplication::startDragDistance()) return;
    dragArmed_ = false;
    form_->ExtraBtnDragged();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    dragArmed_ = false;
  }
  void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

 private:
  TExtraBtnForm* form_;
  QPoint pressedAt_;
  bool dragArmed_ = false;
};

// ---- TExtraBtnForm ----------------------------------------------------------------------

TExtraBtnForm::TExtraBtnForm(QWidget* owner, TDocumentKind kind) : TBasicVLChild(owner, kind) {
  AttachToSubWindow();
}

TExtraBtnForm::~TExtraBtnForm() {
  CloseHint();
  if (subWindow_) subWindow_->removeEventFilter(this);
  delete button_;  // a child of the sub-window, which may outlive this widget by a moment
}

TSimpleHintWindow* TExtraBtnForm::HintWindow() const {
  return hintWindow_.data();
}

QRect TExtraBtnForm::ExtraBtnRect(int outerWidth, QSize bitmapSize) {
  const TCaptionMetrics& m = ProgramValues().CaptionMetrics;
  const int left = outerWidth - (bitmapSize.width() + 3 * m.CaptionButtonWidth + m.FrameWidth);
  const int top = (m.CaptionHeight - bitmapSize.height()) / 2 + m.FrameHeight;
  return QRect(QPoint(left, top), bitmapSize);
}

QRect TExtraBtnForm::ExtraBtnRect() const {
  if (!subWindow_) return {};
  return ExtraBtnRect(subWindow_->width(), ProgramValues().ExtraBtnImage.size());
}

bool TExtraBtnForm::ExtraBtnVisible() const {
  return showExtraBtn_ && subWindow_ && subWindow_->isVisible() && !subWindow_->isMinimized() &&
         !subWindow_->isMaximized() && !ProgramValues().ExtraBtnImage.isNull();
}

bool TExtraBtnForm::IsOnExtraBtn(QPoint point) const {
  // QRect::contains treats right() and bottom() as inside: right() is left + width - 1, so
  // this is the half-open test.
  return ExtraBtnVisible() && ExtraBtnRect().contains(point);
}

void TExtraBtnForm::SetShowExtraBtn(bool show) {
  if (show == showExtraBtn_) return;
  showExtraBtn_ = show;
  CloseHint();
  hovered_ = false;
  PlaceExtraBtn();
}

void TExtraBtnForm::SetExtraBtnHint(bool hint) {
  extraBtnHint_ = hint;
  if (!hint) CloseHint();
}

void TExtraBtnForm::MetricsChanged() {
  PlaceExtraBtn();
}

void TExtraBtnForm::DoExtraBtnClick() {
  if (OnExtraBtnClick) OnExtraBtnClick(this, 0);
}

void TExtraBtnForm::DoExtraBtnEnter() {
  if (OnExtraBtnEnter) OnExtraBtnEnter(this, 0);
}

void TExtraBtnForm::DoExtraBtnLeave() {
  if (OnExtraBtnLeave) OnExtraBtnLeave(this, 0);
}

void TExtraBtnForm::ShowExtraBtnHint() {
  if (hintWindow_ || !extraBtnHint_) return;
  const QColor background = QToolTip::palette().color(QPalette::ToolTipBase);
  auto* hint = new TSimpleHintWindow(this, true, false, extraBtnHintStr_, background,
                                     TSimpleHintWindow::kDefaultHintHidePause);
  hint->OnHintDestroyed = [this](TSimpleHintWindow*) { hintWindow_ = nullptr; };
  hintWindow_ = hint;
}

void TExtraBtnForm::CloseHint() {
  if (!hintWindow_) return;
  TSimpleHintWindow* hint = hintWindow_.data();
  hintWindow_ = nullptr;
  hint->OnHintDestroyed = nullptr;
  delete hint;
}

void TExtraBtnForm::ExtraBtnEntered() {
  if (!showExtraBtn_ || hovered_) return;
  hovered_ = true;
  DoExtraBtnEnter();
  ShowExtraBtnHint();
}

void TExtraBtnForm::ExtraBtnLeft() {
  if (!hovered_) return;
  CloseHint();
  DoExtraBtnLeave();
  hovered_ = false;
}

void TExtraBtnForm::ExtraBtnPressed() {
  if (ExtraBtnVisible()) DoExtraBtnClick();
}

void TExtraBtnForm::ExtraBtnDragged() {
  QMimeData* mime = ExtraBtnDragData();
  if (!mime) return;
  CloseHint();
  auto* drag = new QDrag(button_ ? button_.data() : static_cast<QWidget*>(this));
  drag->setMimeData(mime);
  if (!ProgramValues().ExtraBtnImage.isNull())
    drag->setPixmap(QPixmap::fromImage(ProgramValues().ExtraBtnImage));
  // Only a copy: the file stays where this window reads and saves it.
  drag->exec(Qt::CopyAction);
}

bool TExtraBtnForm::event(QEvent* event) {
  if (event->type() == QEvent::ParentChange) AttachToSubWindow();
  return TBasicVLChild::event(event);
}

bool TExtraBtnForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == subWindow_) {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::WindowStateChange:
      case QEvent::WindowTitleChange:
      case QEvent::StyleChange:
        PlaceExtraBtn();
        break;
      case QEvent::Hide:
        ExtraBtnLeft();
        break;
      default:
        break;
    }
  }
  return TBasicVLChild::eventFilter(watched, event);
}

void TExtraBtnForm::AttachToSubWindow() {
  QMdiSubWindow* sub = SubWindow();
  if (sub == subWindow_) return;
  if (subWindow_) subWindow_->removeEventFilter(this);
  delete button_;
  button_ = nullptr;
  subWindow_ = sub;
  if (!sub) return;
  sub->installEventFilter(this);
  button_ = new TExtraCaptionButton(sub, this);
  sub->setStyle(ExtraBtnTitleStyle());
  sub->setMinimumWidth(ExtraBtnMinimumWidth(*sub, ProgramValues().ExtraBtnImage.size()));
  PlaceExtraBtn();
}

void TExtraBtnForm::PlaceExtraBtn() {
  if (!button_) return;
  if (!ExtraBtnVisible()) {
    ExtraBtnLeft();
    button_->hide();
    return;
  }
  button_->setGeometry(ExtraBtnRect());
  button_->raise();
  button_->show();
  button_->update();
}

}  // namespace vl

// ---- the tools' requests, for a frame without a colour panel ----------------------------

namespace vl {

bool TDocumentFrame::AskForText(QString& text, QFont& font, TColor& colour, TColor foreground,
                                const TTextDrawer& apply) {
  TAddTextDialog dialog;
  dialog.SetForegroundColour(foreground);
  dialog.OnApply = [&dialog, &apply] {
    apply(dialog.EntryText(), dialog.SelectedFont(), dialog.TextColour());
  };
  if (!dialog.Execute()) return false;
  text = dialog.EntryText();
  font = dialog.SelectedFont();
  colour = dialog.TextColour();
  return true;
}

}  // namespace vl
