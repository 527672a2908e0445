// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The Clipboard Viewer pane: a numbered tab for every item of the program's clipboard (tab 1
/// is the newest), the selected item drawn on the outside pattern, and five commands on it:
/// paste into the active picture, paste as a new picture, make it the first item, delete it,
/// clear the clipboard. The tabs are rebuilt from the clipboard on every change message, also
/// for changes this pane's own commands make.

#include <functional>
#include <memory>
#include <vector>

#include "clipboard/VLClipbrdStream.h"
#include "controls/VLPinnedFrm.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

class QAction;
class QLabel;
class QScrollArea;
class QTabBar;

namespace vl {

class TVLClipboard;
class TXDrawSurface;

/// The tabs' copies of the clipboard items, in tab order.
class TCbTabDataList {
 public:
  struct TRecord {
    TXBitmap Bitmap;
    TColor TransparentColour = -1;            ///< -1: none
    TVLClipboardStream::TItemId ItemId = -1;  ///< -1: a plain bitmap of another program
  };

  /// Keeps a copy of the bitmap; returns the record's index.
  int Add(TVLClipboardStream::TItemId id, const TXBitmap& bitmap, TColor colour);
  void Clear() { records_.clear(); }
  int Count() const { return static_cast<int>(records_.size()); }
  /// Throws std::out_of_range "Item index %d out of bounds" outside 0 .. Count() - 1.
  const TRecord& Item(int index) const;

 private:
  std::vector<std::unique_ptr<TRecord>> records_;
};

/// Whether a paste request makes a new picture or goes into the active one.
enum class TPasteTarget { ActivePicture, NewPicture };

class TCbViewerForm : public TVLBasePinnedForm {
  Q_OBJECT
 public:
  using TPasteImageEvent = std::function<void(TCbViewerForm* sender, const TXBitmap& graphic,
                                              TColor transparentColour, TPasteTarget target)>;

  static constexpr int kTabWidth = 40;

  /// clipboard: the program's clipboard (none shows an empty one).
  TCbViewerForm(TDockingPanel* targetPanel, const QString& settingsKey, QWidget* mainFrame,
                TSettingsOpener settings, TVLClipboard* clipboard);
  ~TCbViewerForm() override;

  /// Rebuilds every tab from the clipboard.
  void RefreshItems();
  /// The record of the tab, or none outside the tabs.
  const TCbTabDataList::TRecord* TabItemAt(int index) const;
  /// Draws the selected tab's item.
  void ShowCurrentItem();
  /// Enables the commands for the tabs there are.
  void UpdateActions();

  QTabBar* ClipboardPages() const { return clipboardPages_; }
  QLabel* CBIsEmptyLabel() const { return emptyLabel_; }
  QScrollArea* ImageScrollBox() const { return imageScrollBox_; }
  TXDrawSurface* CbItemImage() const { return cbItemImage_; }
  const TXBitmap& ItemImage() const { return itemImage_; }
  QAction* PasteCbImage() const { return pasteCbImage_; }
  QAction* PasteCbImageAsNew() const { return pasteCbImageAsNew_; }
  QAction* PromoteCbImage() const { return promoteCbImage_; }
  QAction* DeleteCbImage() const { return deleteCbImage_; }
  QAction* ClearCb() const { return clearCb_; }

  TPasteImageEvent OnPasteImage;

  void setVisible(bool visible) override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* AddCommand(const char* name, const char* glyph, const QString& hint,
                      void (TCbViewerForm::*handler)());
  const TCbTabDataList::TRecord* SelectedItem() const;
  void PasteSelected(TPasteTarget target);
  void PasteCbImageExecute() { PasteSelected(TPasteTarget::ActivePicture); }
  void PasteCbImageAsNewExecute() { PasteSelected(TPasteTarget::NewPicture); }
  void PromoteCbImageExecute();
  void DeleteCbImageExecute();
  void ClearCbExecute();
  void CentreEmptyLabel();
  void Register();
  void Unregister();

  TVLClipboard* clipboard_ = nullptr;
  bool registered_ = false;
  TCbTabDataList tabData_;
  TXBitmap itemImage_;
  QWidget* tabArea_ = nullptr;
  QTabBar* clipboardPages_ = nullptr;
  QLabel* emptyLabel_ = nullptr;
  QScrollArea* imageScrollBox_ = nullptr;
  TXDrawSurface* cbItemImage_ = nullptr;
  QAction* pasteCbImage_ = nullptr;
  QAction* pasteCbImageAsNew_ = nullptr;
  QAction* promoteCbImage_ = nullptr;
  QAction* deleteCbImage_ = nullptr;
  QAction* clearCb_ = nullptr;
};

}  // namespace vl
