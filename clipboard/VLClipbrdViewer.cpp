// SPDX-License-Identifier: GPL-3.0-or-later
#include "clipboard/VLClipbrdViewer.h"

#include <algorithm>
#include <stdexcept>

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "clipboard/VLClipbrd.h"
#include "controls/AppGlobals.h"
#include "controls/XGraphicCtrls.h"
#include "imaging/Canvas.h"

namespace vl {

// ---- TCbTabDataList ----------------------------------------------------------------------

int TCbTabDataList::Add(TVLClipboardStream::TItemId id, const TXBitmap& bitmap, TColor colour) {
  // The bitmap is copied because the enumeration reuses its own for the next item. Each record has
  // its own allocation, so its address does not change when more are added.
  auto record = std::make_unique<TRecord>();
  record->Bitmap = bitmap;
  record->TransparentColour = colour;
  record->ItemId = id;
  records_.push_back(std::move(record));
  return Count() - 1;
}

// Strict access: a bad index throws. TabItemAt tests the range first and gives null instead, which
// suits a tab bar that may have no current tab.
const TCbTabDataList::TRecord& TCbTabDataList::Item(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("Item index " + std::to_string(index) + " out of bounds");
  return *records_[static_cast<std::size_t>(index)];
}

// ---- TCbViewerForm -----------------------------------------------------------------------

namespace {

// Tabs of one width, whatever their caption.
class TFixedWidthTabBar : public QTabBar {
 public:
  using QTabBar::QTabBar;

 protected:
  QSize tabSizeHint(int index) const override {
    return {TCbViewerForm::kTabWidth, QTabBar::tabSizeHint(index).height()};
  }
};

}  // namespace

// Stacks the tab row above tabArea_, which takes the remaining height. The label and the scroll
// box both lie in tabArea_ without a layout and are placed by eventFilter. The scroll box is
// created later and so lies on top: showing it covers the empty message, hiding it reveals the
// message.
TCbViewerForm::TCbViewerForm(TDockingPanel* targetPanel, const QString& settingsKey,
                             QWidget* mainFrame, TSettingsOpener settings, TVLClipboard* clipboard)
    : TVLBasePinnedForm(targetPanel, settingsKey, mainFrame, std::move(settings)),
      clipboard_(clipboard) {
  setObjectName("CbViewerForm");
  setWindowTitle(QStringLiteral("Clipboard Viewer"));
  auto* column = new QVBoxLayout(ClientArea());
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  clipboardPages_ = new TFixedWidthTabBar(ClientArea());
  clipboardPages_->setObjectName("ClipboardPages");
  clipboardPages_->setExpanding(false);
  clipboardPages_->setUsesScrollButtons(true);
  // The row keeps the height of a tab, with or without tabs: a tab bar that gets its tabs
  // while hidden (docked in a collapsed side bar) would otherwise stay as high as none.
  clipboardPages_->addTab(QStringLiteral("1"));
  clipboardPages_->setFixedHeight(clipboardPages_->sizeHint().height());
  clipboardPages_->removeTab(0);
  column->addWidget(clipboardPages_);
  tabArea_ = new QWidget(ClientArea());
  tabArea_->setObjectName("TabArea");
  tabArea_->installEventFilter(this);
  column->addWidget(tabArea_, 1);

  emptyLabel_ = new QLabel(QStringLiteral("The clipboard is empty"), tabArea_);
  emptyLabel_->setObjectName("CBIsEmptyLabel");
  emptyLabel_->adjustSize();
  imageScrollBox_ = new QScrollArea(tabArea_);
  imageScrollBox_->setObjectName("ImageScrollBox");
  imageScrollBox_->setFrameShape(QFrame::NoFrame);
  // The viewport is watched, not the scroll box, because the viewport also changes size when a
  // scroll bar appears or goes, and the picture is centred in the viewport.
  imageScrollBox_->viewport()->installEventFilter(this);
  cbItemImage_ = new TXDrawSurface;
  cbItemImage_->setObjectName("CbItemImage");
  // Painting just copies the image that ShowCurrentItem has composed, so exposing the widget again
  // does not repeat the centring or the transparent drawing.
  cbItemImage_->OnPaint = [this](TXDrawSurface*, QPainter& painter) {
    if (!itemImage_.Empty()) painter.drawImage(0, 0, BitmapImage(itemImage_));
  };
  // The surface was created without a parent; from here the scroll area owns and deletes it.
  imageScrollBox_->setWidget(cbItemImage_);
  imageScrollBox_->hide();
  // Connected after the trial tab is gone, and no tab may be added before the commands below
  // exist: the first tab would emit currentChanged, and UpdateActions uses all five actions.
  connect(clipboardPages_, &QTabBar::currentChanged, this, [this] {
    ShowCurrentItem();
    UpdateActions();
  });

  pasteCbImage_ = AddCommand("PasteCbImage", "PASTE", "Paste image into the active picture.",
                             &TCbViewerForm::PasteCbImageExecute);
  pasteCbImageAsNew_ = AddCommand("PasteCbImageAsNew", "NEW", "Paste image as new picture.",
                                  &TCbViewerForm::PasteCbImageAsNewExecute);
  promoteCbImage_ =
      AddCommand("PromoteCbImage", "PROMOTE",
                 "Make image the main clipboard image\n(This allows other programs to paste it).",
                 &TCbViewerForm::PromoteCbImageExecute);
  deleteCbImage_ = AddCommand("DeleteCbImage", "DELETE", "Delete image from the clipboard.",
                              &TCbViewerForm::DeleteCbImageExecute);
  clearCb_ = AddCommand("ClearCb", "CLEARCLIPBOARD", "Clear all images from the clipboard",
                        &TCbViewerForm::ClearCbExecute);
  // There are no records yet, so this starts all the commands disabled.
  UpdateActions();
}

TCbViewerForm::~TCbViewerForm() {
  // Comes first so that the clipboard no longer lists this object while it is being taken apart.
  // The settings are saved here while the members and child widgets still exist.
  Unregister();
  tabData_.Clear();
  SaveSettings();
}

QAction* TCbViewerForm::AddCommand(const char* name, const char* glyph, const QString& hint,
                                   void (TCbViewerForm::*handler)()) {
  auto* action = new QAction(this);
  action->setObjectName(name);
  action->setIcon(QIcon(QStringLiteral(":/glyphs/") + glyph));
  action->setToolTip(hint);
  action->setStatusTip(hint);
  connect(action, &QAction::triggered, this, handler);
  auto* button = new QToolButton;
  button->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
  // The button takes its icon, hints and enabled state from the action, so UpdateActions has to
  // switch the actions alone.
  button->setDefaultAction(action);
  AddPanelButton(button);
  return action;
}

void TCbViewerForm::Register() {
  // The flag makes repeated calls harmless: the pane is entered once however often it is shown,
  // and Unregister removes it once.
  if (registered_ || !clipboard_) return;
  // The pane registers as an object: docking or floating it changes its native window, not it.
  clipboard_->AddWindow(this);
  registered_ = true;
}

void TCbViewerForm::Unregister() {
  if (!registered_ || !clipboard_) return;
  clipboard_->RemoveWindow(this);
  registered_ = false;
}

void TCbViewerForm::setVisible(bool visible) {
  // Read before the base call, which changes the hidden state. isHidden is about the pane itself,
  // not its parents, so a repeated show inside a collapsed parent does not count as a new one.
  const bool showing = visible && isHidden();
  TVLBasePinnedForm::setVisible(visible);
  if (!showing) return;
  Register();
  // Changes made while the pane was not registered sent it no event, so the list is read afresh on
  // each showing.
  RefreshItems();
}

void TCbViewerForm::closeEvent(QCloseEvent* event) {
  TVLBasePinnedForm::closeEvent(event);
  // The base class may refuse the close. The pane then stays open and must stay registered to
  // follow the clipboard.
  if (event->isAccepted()) Unregister();
}

bool TCbViewerForm::event(QEvent* event) {
  // The event type is a run-time value taken from the clipboard object. With the default of 1034
  // it lies in Qt's user range, which begins at 1000.
  if (clipboard_ && event->type() == static_cast<QEvent::Type>(clipboard_->ChangeMessage())) {
    RefreshItems();
    return true;
  }
  return TVLBasePinnedForm::event(event);
}

// Rebuilds tabs and records from nothing; the selection is not kept. Qt makes the first tab added
// the current one, so the newest item is selected afterwards.
void TCbViewerForm::RefreshItems() {
  // The tab bar's signals stay quiet while it is rebuilt; the item is drawn once at the end.
  {
    const QSignalBlocker quiet(clipboardPages_);
    // The destructor does the closing steps even when the enumeration is left by an exception, so
    // the scroll box and the commands match the records gathered so far. Being declared after the
    // blocker, it runs while the signals are still blocked.
    struct TResume {
      TCbViewerForm& Form;
      ~TResume() {
        Form.imageScrollBox_->setVisible(Form.tabData_.Count() > 0);
        Form.UpdateActions();
      }
    } resume{*this};
    while (clipboardPages_->count() > 0)
      clipboardPages_->removeTab(clipboardPages_->count() - 1);
    tabData_.Clear();
    if (clipboard_)
      clipboard_->EnumVLClipboardItems(
          [this](TVLClipboardStream::TItemId id, const TXBitmap& bitmap, TColor colour, bool&) {
            // Record and tab are added together, so a tab's index is also its record's index,
            // which SelectedItem depends on. Captions count from 1: record 0 gets "1".
            tabData_.Add(id, bitmap, colour);
            clipboardPages_->addTab(QString::number(tabData_.Count()));
          });
  }
  // Needed because the blocked currentChanged did not draw the item. By now the scroll box has its
  // new visibility.
  ShowCurrentItem();
}

const TCbTabDataList::TRecord* TCbViewerForm::TabItemAt(int index) const {
  // A tab bar without tabs has the current index -1, which ends here as null.
  if (index < 0 || index >= tabData_.Count()) return nullptr;
  return &tabData_.Item(index);
}

const TCbTabDataList::TRecord* TCbViewerForm::SelectedItem() const {
  return TabItemAt(clipboardPages_->currentIndex());
}

void TCbViewerForm::ShowCurrentItem() {
  const TCbTabDataList::TRecord* record = SelectedItem();
  if (!record) return;
  const TXBitmap& bitmap = record->Bitmap;
  const QSize room = imageScrollBox_->viewport()->size();
  // The surface is at least as big as the viewport, so the pattern fills all of it, and grows with
  // a larger picture, which then scrolls. A 100 x 260 picture in a 300 x 200 viewport gives 300 x
  // 260 with the picture at x = 100, y = 0.
  const int width = std::max(room.width(), bitmap.Width());
  const int height = std::max(room.height(), bitmap.Height());
  cbItemImage_->resize(width, height);
  if (itemImage_.Width() != width || itemImage_.Height() != height)
    itemImage_.SetSize(width, height);
  // itemImage_ is reused between items, so the pattern must cover it first or the previous picture
  // would show around and through the new one.
  FillWithNoCanvasPattern(itemImage_);
  TCanvas canvas(itemImage_);
  const int x = std::max(width - bitmap.Width(), 0) / 2;
  const int y = std::max(height - bitmap.Height(), 0) / 2;
  if (record->TransparentColour >= 0)
    canvas.DrawTransparent(x, y, bitmap, record->TransparentColour);
  else
    canvas.Draw(x, y, bitmap);
  cbItemImage_->update();
}

void TCbViewerForm::UpdateActions() {
  const bool any = tabData_.Count() > 0;
  for (QAction* action : {pasteCbImage_, pasteCbImageAsNew_, deleteCbImage_, clearCb_})
    action->setEnabled(any);
  // The item on tab 0 is already the one offered to other programs, so promoting starts at index
  // 1.
  promoteCbImage_->setEnabled(any && clipboardPages_->currentIndex() > 0);
}

void TCbViewerForm::PasteSelected(TPasteTarget target) {
  const TCbTabDataList::TRecord* record = SelectedItem();
  // An item whose picture could not be read has nothing to paste.
  if (record && !record->Bitmap.Empty() && OnPasteImage)
    OnPasteImage(this, record->Bitmap, record->TransparentColour, target);
}

void TCbViewerForm::PromoteCbImageExecute() {
  if (const TCbTabDataList::TRecord* record = SelectedItem(); record && clipboard_)
    clipboard_->PromoteItem(record->ItemId);
}

void TCbViewerForm::DeleteCbImageExecute() {
  if (const TCbTabDataList::TRecord* record = SelectedItem(); record && clipboard_)
    clipboard_->DeleteItem(record->ItemId);
}

void TCbViewerForm::ClearCbExecute() {
  if (clipboard_) clipboard_->Clear();
}

void TCbViewerForm::CentreEmptyLabel() {
  const QSize room = tabArea_->size();
  // The lower bound of 0 keeps the start of the text visible in a narrow pane: with 60 pixels of
  // room for a 140-pixel label, x is 0 and not -40.
  emptyLabel_->move(std::max(room.width() - emptyLabel_->width(), 0) / 2,
                    std::max(room.height() - emptyLabel_->height(), 0) / 2);
}

bool TCbViewerForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    if (watched == tabArea_) {
      // Resizing the scroll box resizes its viewport in turn, and that event reaches the second
      // branch, which composes the picture for the new room.
      imageScrollBox_->setGeometry(tabArea_->rect());
      CentreEmptyLabel();
    } else if (watched == imageScrollBox_->viewport()) {
      ShowCurrentItem();
    }
  }
  // The event is passed on after both branches, so the watched widgets still handle their own
  // resize.
  return TVLBasePinnedForm::eventFilter(watched, event);
}

}  // namespace vl
