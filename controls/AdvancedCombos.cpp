// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/AdvancedCombos.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <QStyledItemDelegate>
#include "controls/XGraphicCtrls.h"

namespace vl {

namespace {

/// Between an item's image and its text.
constexpr int kImageTextGap = 5;

/// The list's items, drawn by the combo box that owns the delegate.
class TOwnerDrawDelegate : public QStyledItemDelegate {
 public:
  // The combo box is both parent and drawing target, so the delegate is deleted with it and combo_
  // stays valid as long as painting can happen.
  explicit TOwnerDrawDelegate(TAdvancedCustomComboBox* combo)
      : QStyledItemDelegate(combo), combo_(combo) {}

  // Translates the view's item state into the od flags and hands over to the combo's virtual
  // DrawItem, so a derived combo changes the list and the closed box with one override. The save
  // and restore pair keeps its pen, brush and font from leaking into the next item.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    TOwnerDrawState state = 0;
    if (option.state & QStyle::State_Selected) state |= odSelected;
    if (!combo_->isEnabled()) state |= odDisabled;
    painter->save();
    painter->setFont(option.font);
    combo_->DrawItem(*painter, index.row(), option.rect, state);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    // Height follows the font but never drops below 16: a font height of 15 gives 17, one of 12
    // gives 16.
    return {option.rect.width(), std::max(16, option.fontMetrics.height() + 2)};
  }

 private:
  TAdvancedCustomComboBox* combo_;
};

/// A raised outer and a sunken inner one-pixel frame just inside rect.
void DrawBumpEdge(QPainter& painter, const QRect& rect, const QPalette& palette) {
  // QRect's right() and bottom() are the last pixels inside the rectangle, so the lines stay
  // within r. The bottom and right lines come second and therefore own the shared corners. The
  // painter is left with the bottomRight pen.
  const auto frame = [&painter](const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    painter.setPen(topLeft);
    painter.drawLine(r.topLeft(), r.topRight());
    painter.drawLine(r.topLeft(), r.bottomLeft());
    painter.setPen(bottomRight);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    painter.drawLine(r.topRight(), r.bottomRight());
  };
  frame(rect, palette.color(QPalette::Light), palette.color(QPalette::Dark));
  frame(rect.adjusted(1, 1, -1, -1), palette.color(QPalette::Dark), palette.color(QPalette::Light));
}

}  // namespace

// ---- TAdvancedCustomComboBox -------------------------------------------------------------

TAdvancedCustomComboBox::TAdvancedCustomComboBox(QWidget* parent) : QComboBox(parent) {
  selectedColour_ = QApplication::palette().color(QPalette::Highlight);
  setItemDelegate(new TOwnerDrawDelegate(this));
}

void TAdvancedCustomComboBox::SetSelectedColour(const QColor& colour) {
  selectedColour_ = colour;
  update();
}

void TAdvancedCustomComboBox::SetSelectedTextColour(const QColor& colour) {
  selectedTextColour_ = colour;
  update();
}

void TAdvancedCustomComboBox::RefreshItem(int index) {
  if (index == currentIndex()) update();
  // The open list repaints as a whole, not just the one row.
  if (view() && view()->isVisible()) view()->viewport()->update();
}

void TAdvancedCustomComboBox::PrepareItemCanvas(QPainter& painter, TOwnerDrawState state) const {
  const QPalette& colours = palette();
  // Disabled is tested first and wins over selected: a state of 3 (both flags) gets the grey
  // button colours, not the selection colours.
  if (state & odDisabled) {
    painter.setBrush(colours.color(QPalette::Button));
    painter.setPen(colours.color(QPalette::Dark));
  } else if (state & odSelected) {
    painter.setBrush(selectedColour_);
    painter.setPen(selectedTextColour_);
  } else {
    painter.setBrush(colours.color(QPalette::Base));
    painter.setPen(colours.color(QPalette::Text));
  }
}

void TAdvancedCustomComboBox::DrawItemText(QPainter& painter, int index, const QRect& rect,
                                           int x) const {
  const QString text = itemText(index);
  const int y = rect.top() + (rect.height() - painter.fontMetrics().height()) / 2;
  painter.save();
  // Intersecting keeps the clip already set on the painter, and the surrounding save and restore
  // drop this narrower one again.
  painter.setClipRect(rect, Qt::IntersectClip);
  // The width runs from x to the last pixel of rect: for a rect covering 0 to 99 and x = 23 it is
  // 77.
  painter.drawText(QRect(x, y, rect.right() - x + 1, painter.fontMetrics().height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
  painter.restore();
}

void TAdvancedCustomComboBox::DrawItem(QPainter& painter, int index, const QRect& rect,
                                       TOwnerDrawState state) {
  PrepareItemCanvas(painter, state);
  if (OnDrawItem) {
    // The handler replaces the default drawing completely: the background is not filled yet, but
    // brush and pen are already set for the state.
    OnDrawItem(this, painter, index, rect, state);
    return;
  }
  painter.fillRect(rect, painter.brush());
  DrawItemText(painter, index, rect, rect.left() + 2);
}

void TAdvancedCustomComboBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The style draws the box itself here, while the item comes from DrawItem below. Blanking text
  // and icon keeps a style from showing them a second time.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // With nothing selected the box stays empty, and DrawItem is not called for index -1.
  if (currentIndex() < 0) return;
  const QRect field =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  TOwnerDrawState state = odComboBoxEdit;
  if (!isEnabled()) state |= odDisabled;
  // The closed box has no selection of its own, so focus stands in for it and brings the selection
  // colours.
  if (hasFocus()) state |= odSelected;
  painter.save();
  painter.setFont(font());
  DrawItem(painter, currentIndex(), field, state);
  painter.restore();
}

void TAdvancedCustomComboBox::changeEvent(QEvent* event) {
  QComboBox::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) update();
}

void TAdvancedCustomComboBox::showPopup() {
  setFocus(Qt::PopupFocusReason);
  QComboBox::showPopup();
}

// ---- TAdvancedComboBox -------------------------------------------------------------------

TAdvancedComboBox::TAdvancedComboBox(QWidget* parent) : TAdvancedCustomComboBox(parent) {}

QSize TAdvancedCustomComboBox::sizeHint() const {
  // The decoration is added on each call through the virtual DecorationWidth, so a derived class
  // only reports its extra width.
  return QComboBox::sizeHint() + QSize(DecorationWidth(), 0);
}

QSize TAdvancedCustomComboBox::minimumSizeHint() const {
  return QComboBox::minimumSizeHint() + QSize(DecorationWidth(), 0);
}

int TAdvancedComboBox::DecorationWidth() const {
  // The first image's width stands for all of them, here and in DrawItem, so images are expected
  // to share one size.
  return images_.isEmpty() ? 0 : images_.first().width() + kImageTextGap;
}

void TAdvancedComboBox::SetImages(const QList<QImage>& images) {
  images_ = images;
  // The images change DecorationWidth and with it the size hints, so the layout has to ask again;
  // a repaint alone would keep the old width.
  updateGeometry();
  update();
  if (view()) view()->viewport()->update();
}

void TAdvancedComboBox::SetImagesLeft(bool left) {
  imagesLeft_ = left;
  update();
}

void TAdvancedComboBox::DrawItem(QPainter& painter, int index, const QRect& rect,
                                 TOwnerDrawState state) {
  if (images_.isEmpty()) {
    TAdvancedCustomComboBox::DrawItem(painter, index, rect, state);
    return;
  }
  PrepareItemCanvas(painter, state);
  painter.fillRect(rect, painter.brush());
  // An item beyond the end of the list gets no image, but its text keeps the same offset so the
  // column stays aligned.
  const QImage* image = index >= 0 && index < images_.size() ? &images_[index] : nullptr;
  const int imageWidth = images_.first().width();
  const int imageY = rect.top() + (rect.height() - images_.first().height()) / 2;
  if (imagesLeft_) {
    if (image) painter.drawImage(rect.left() + 2, imageY, *image);
    // With a 16 pixel image, the image covers left + 2 to left + 17 and the text starts at left +
    // 23, leaving the gap of 5.
    DrawItemText(painter, index, rect, rect.left() + imageWidth + kImageTextGap + 2);
  } else {
    DrawItemText(painter, index, rect, rect.left() + 2);
    // right() + 1 is the edge just past rect, so the image ends 2 pixels inside it: for a rect of
    // 0 to 99 and a width of 16 it starts at 82. It is drawn after the text and covers any that
    // reaches this far.
    if (image) painter.drawImage(rect.right() + 1 - imageWidth - 2, imageY, *image);
  }
  // Unlike in the base class, the handler here adds to a finished item. Without images the base
  // DrawItem runs instead, and there the handler replaces the drawing.
  if (OnDrawItem) OnDrawItem(this, painter, index, rect, state);
}

// ---- TCustomColourComboSel ---------------------------------------------------------------

TCustomColourComboSel::TCustomColourComboSel(QWidget* parent) : TAdvancedCustomComboBox(parent) {}

void TCustomColourComboSel::AddColour(const QString& name, TColor colour) {
  addItem(name, QVariant::fromValue(static_cast<int>(colour)));
}

TColor TCustomColourComboSel::GetItemColour(int index) const {
  if (index < 0 || index >= count()) return defaultColour_;
  // The colour is kept as an int in the item's user data; an item added without one reads as 0.
  return static_cast<TColor>(itemData(index).toInt());
}

void TCustomColourComboSel::SetItemColour(int index, TColor colour) {
  if (index < 0 || index >= count()) return;
  setItemData(index, QVariant::fromValue(static_cast<int>(colour)));
  RefreshItem(index);
}

TColor TCustomColourComboSel::ChosenColour() const {
  return GetItemColour(currentIndex());
}

// The swatch is as wide as an item is high.
int TCustomColourComboSel::DecorationWidth() const {
  return std::max(16, fontMetrics().height() + 2) + 1;
}

void TCustomColourComboSel::DrawItem(QPainter& painter, int index, const QRect& rect,
                                     TOwnerDrawState state) {
  PrepareItemCanvas(painter, state);
  painter.fillRect(rect, painter.brush());
  const int side = rect.height();
  // A square inset by 2 pixels on each side: an item 20 high gets a 16 pixel swatch. At a height
  // of 4 or less it is empty and is skipped below.
  const QRect swatch(rect.left() + 2, rect.top() + 2, side - 4, side - 4);
  const TColor colour = GetItemColour(index);
  if (isEnabled() && colour != NoColour && !swatch.isEmpty()) {
    painter.fillRect(swatch, QColorOf(colour));
    // DrawBumpEdge changes the pen, so the text colour chosen by PrepareItemCanvas is put back
    // before the text is drawn.
    const QPen textPen = painter.pen();
    DrawBumpEdge(painter, swatch, palette());
    painter.setPen(textPen);
  }
  // The text position does not depend on whether a swatch was drawn, so names line up for NoColour
  // items and in a disabled control too.
  DrawItemText(painter, index, rect, swatch.left() + swatch.width() + 3);
}

}  // namespace vl
