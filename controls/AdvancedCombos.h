// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Combo boxes whose items the control draws itself: with a selection colour of their own,
/// with images beside the text, or with a colour swatch per item.

#include <functional>

#include <QComboBox>
#include <QImage>
#include <QList>

#include "imaging/Types.h"

namespace vl {

/// How an item is to be drawn.
enum TOwnerDrawFlag : unsigned {
  odSelected = 1,      ///< the item is highlighted (or the closed box has the focus)
  odDisabled = 2,      ///< the control is disabled
  odComboBoxEdit = 4,  ///< the item shows in the closed box, not in the list
};
using TOwnerDrawState = unsigned;

/// The "no colour" value of colour items: they show no swatch.
constexpr TColor NoColour = 0x0FFFFFFF;

/// A combo box drawing fixed-height items itself; every item's canvas is prepared first
/// (PrepareItemCanvas), then drawn by default or by OnDrawItem.
class TAdvancedCustomComboBox : public QComboBox {
  Q_OBJECT
 public:
  using TDrawItemEvent = std::function<void(TAdvancedCustomComboBox* sender, QPainter& painter,
                                            int index, const QRect& rect, TOwnerDrawState state)>;

  explicit TAdvancedCustomComboBox(QWidget* parent = nullptr);

  QColor SelectedColour() const { return selectedColour_; }
  void SetSelectedColour(const QColor& colour);
  QColor SelectedTextColour() const { return selectedTextColour_; }
  void SetSelectedTextColour(const QColor& colour);

  /// Repaints when index is the selected item or the list is dropped down.
  void RefreshItem(int index);

  /// Sets the painter's brush (item background) and pen (text) for an item in state.
  void PrepareItemCanvas(QPainter& painter, TOwnerDrawState state) const;
  /// Draws one item into rect; the list and the closed box both come here.
  virtual void DrawItem(QPainter& painter, int index, const QRect& rect, TOwnerDrawState state);

  TDrawItemEvent OnDrawItem;

  void showPopup() override;
  /// Room for the longest text beside what each item draws before or after it.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  /// The width an item takes besides its text (an image, a swatch).
  virtual int DecorationWidth() const { return 0; }
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  /// The item's text drawn at (x, vertically centred), clipped to rect.
  void DrawItemText(QPainter& painter, int index, const QRect& rect, int x) const;

 private:
  QColor selectedColour_;
  QColor selectedTextColour_ = Qt::white;
};

/// With Images, every item shows the image of its index beside its text.
class TAdvancedComboBox : public TAdvancedCustomComboBox {
  Q_OBJECT
 public:
  explicit TAdvancedComboBox(QWidget* parent = nullptr);

  const QList<QImage>& Images() const { return images_; }
  void SetImages(const QList<QImage>& images);
  bool ImagesLeft() const { return imagesLeft_; }
  void SetImagesLeft(bool left);

  void DrawItem(QPainter& painter, int index, const QRect& rect, TOwnerDrawState state) override;

 protected:
  int DecorationWidth() const override;

 private:
  QList<QImage> images_;
  bool imagesLeft_ = true;
};

/// Items naming colours: each keeps its colour as the item's value and shows a swatch of it.
class TCustomColourComboSel : public TAdvancedCustomComboBox {
  Q_OBJECT
 public:
  explicit TCustomColourComboSel(QWidget* parent = nullptr);

  void AddColour(const QString& name, TColor colour);
  /// The default colour for an index outside the list.
  TColor GetItemColour(int index) const;
  /// Repaints when that item is shown.
  void SetItemColour(int index, TColor colour);
  /// The selected item's colour, or the default colour when none is selected.
  TColor ChosenColour() const;
  TColor DefaultColour() const { return defaultColour_; }
  void SetDefaultColour(TColor colour) { defaultColour_ = colour; }

  void DrawItem(QPainter& painter, int index, const QRect& rect, TOwnerDrawState state) override;

 protected:
  int DecorationWidth() const override;

 private:
  TColor defaultColour_ = clBlack;
};

class TColourComboSel : public TCustomColourComboSel {
  Q_OBJECT
 public:
  using TCustomColourComboSel::TCustomColourComboSel;
};

}  // namespace vl
