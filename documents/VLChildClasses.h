// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The picture windows' base TExtraBtnForm (one extra button in the title bar of the
/// QMdiSubWindow that frames the document window, over TBasicVLChild of controls/VLChildBase),
/// and TDocumentFrame, what a picture window asks of the frame that holds it.
///
/// A document window is the widget inside a QMdiSubWindow. The sub-window is not known when
/// the document window is built: TExtraBtnForm finds it when the widget is put into one and
/// from then on follows the sub-window's size and state through an event filter.

#include <functional>
#include <stdexcept>

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "controls/VLChildBase.h"
#include "editing/DocumentSite.h"
#include "imaging/Types.h"

class QFont;
class QMdiSubWindow;
class QMimeData;

namespace vl {

class TSimpleHintWindow;
class TXStatusBar;

/// What a document window may ask of the frame that holds it: the room for documents, in
/// the coordinates of the document area (sub-window geometry), and the drawing tools' requests.
class TDocumentFrame : public TToolRequests {
 public:
  /// The add-text dialog: true with the text, font and colour when confirmed.
  bool AskForText(QString& text, QFont& font, TColor& colour, TColor foreground,
                  const TTextDrawer& apply) override;
};

class TExtraCaptionButton;

class TExtraBtnForm : public TBasicVLChild {
  Q_OBJECT

 public:
  using TExtraBtnEvent = std::function<void(TExtraBtnForm* sender, int value)>;

  TExtraBtnForm(QWidget* owner, TDocumentKind kind);
  ~TExtraBtnForm() override;

  bool ShowExtraBtn() const { return showExtraBtn_; }
  /// A new value closes a shown hint and forgets the hover.
  void SetShowExtraBtn(bool show);
  bool ExtraBtnHint() const { return extraBtnHint_; }
  /// False closes a shown hint.
  void SetExtraBtnHint(bool hint);
  QString ExtraBtnHintStr() const { return extraBtnHintStr_; }
  void SetExtraBtnHintStr(const QString& text) { extraBtnHintStr_ = text; }

  TExtraBtnEvent OnExtraBtnClick;
  TExtraBtnEvent OnExtraBtnEnter;
  TExtraBtnEvent OnExtraBtnLeave;

  /// Where the button goes in a window of the given outer width, relative to the window's
  /// outer top-left corner: left W - (bitmap width + 3 x caption-button width + frame width),
  /// top (caption height - bitmap height) / 2 + frame height, the bitmap's size.
  static QRect ExtraBtnRect(int outerWidth, QSize bitmapSize);
  /// The button's rectangle for the sub-window's current width (empty without one).
  QRect ExtraBtnRect() const;
  /// True when the point (relative to the sub-window's outer top-left corner) is on a shown
  /// button: left and top inclusive, right and bottom exclusive.
  bool IsOnExtraBtn(QPoint point) const;
  /// Whether the button is drawn now: shown, the window visible and not minimised (nor
  /// maximised, when the title bar is given up to the frame's menu bar).
  bool ExtraBtnVisible() const;
  bool ExtraBtnHovered() const { return hovered_; }
  /// The hint window shown for the button, or none.
  TSimpleHintWindow* HintWindow() const;

  /// Places the button again (after a change of the caption metrics).
  virtual void MetricsChanged();

  /// What the button does when it is pressed, entered and left; tests call them too.
  void ExtraBtnPressed();
  void ExtraBtnEntered();
  void ExtraBtnLeft();
  /// The pointer left the pressed button: starts a drag of what ExtraBtnDragData offers.
  void ExtraBtnDragged();
  /// What a drag from the button carries (the window's to free); none, the default, starts
  /// no drag.
  virtual QMimeData* ExtraBtnDragData() const { return nullptr; }

 protected:
  virtual void DoExtraBtnClick();
  virtual void DoExtraBtnEnter();
  virtual void DoExtraBtnLeave();
  virtual void ShowExtraBtnHint();

  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AttachToSubWindow();
  void PlaceExtraBtn();
  void CloseHint();

  bool showExtraBtn_ = true;
  bool extraBtnHint_ = true;
  QString extraBtnHintStr_;
  bool hovered_ = false;
  // Held as plain widgets: the sub-window and the button may be half destroyed (down to
  // QWidget) when this window goes, and a typed guard would cast them.
  QPointer<QWidget> subWindow_;
  QPointer<QWidget> button_;  // a TExtraCaptionButton, child of the sub-window
  QPointer<TSimpleHintWindow> hintWindow_;
};

}  // namespace vl
