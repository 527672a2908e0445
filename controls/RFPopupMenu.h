// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A popup menu of recently used files, most recent first, limited in number.

#include <cstdint>
#include <functional>
#include <stdexcept>

#include <QAction>
#include <QMenu>
#include <QString>

#include "imaging/XBitmap.h"

namespace vl {

class ERecentFilesPopUpMenuError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One entry: its caption is the file's full path, its tag the file's MS-DOS date when its
/// thumbnail was made, its picture the thumbnail (empty when it has none) with the file's
/// pixels, and beside it the same in sRGB when the file's colours are others.
class TRecentFileItem : public QAction {
  Q_OBJECT
 public:
  using TClickEvent = std::function<void(TRecentFileItem* item)>;
  TRecentFileItem(const QString& caption, QObject* parent);

  std::int32_t Tag = 0;
  TXBitmap Thumbnail;
  TXBitmap ShownThumbnail;  ///< empty when the file's colours are sRGB's (or not known yet)
  TClickEvent OnClick;
};

class TRecentFilesPopupMenu : public QMenu {
  Q_OBJECT
 public:
  using TRecentFilePopupEvent =
      std::function<void(TRecentFilesPopupMenu* sender, TRecentFileItem* item)>;
  static constexpr std::uint8_t kDefaultMaxFileList = 5;

  explicit TRecentFilesPopupMenu(QWidget* parent = nullptr);
  /// Frees the entries without DoDeleteItem.
  ~TRecentFilesPopupMenu() override;

  // Virtual operations, in the order a descendant overrides them.
  /// Sets an entry's caption; throws ERecentFilesPopUpMenuError for an invalid index.
  virtual void SetItemCaption(int index, const QString& text);
  /// Raise OnAddItem / OnDeleteItem.
  virtual void DoAddItem(TRecentFileItem* item);
  virtual void DoDeleteItem(TRecentFileItem* item);
  /// Frees every entry, the last first, without DoDeleteItem.
  virtual void ClearItems();
  /// Puts the file at the top: a new entry, or the contents of its entry rotated to the top
  /// (the stored caption kept). Gives the top entry.
  virtual TRecentFileItem* AddFile(const QString& path);

  /// Deletes the file's entry when there is one.
  void RemoveFile(const QString& path);
  /// DoDeleteItem, then removes and frees the entry; throws ERecentFilesPopUpMenuError
  /// "Invalid item index %d" for an invalid index.
  void DeleteItem(int index);
  /// The first entry whose caption equals the path (file names are case-sensitive here); -1.
  int IndexOfFile(const QString& path) const;
  /// A new entry at the end, then DoAddItem; no limit is applied.
  TRecentFileItem* AppendItem(const QString& path);

  int Count() const { return static_cast<int>(items_.size()); }
  TRecentFileItem* Item(int index) const;
  bool HasItem(const TRecentFileItem* item) const;

  std::uint8_t MaxFileList() const { return maxFileList_; }
  /// When it changes, deletes entries from the end until at most that many remain.
  void SetMaxFileList(std::uint8_t value);

  TRecentFileItem::TClickEvent DefaultOnItemClick;
  TRecentFilePopupEvent OnAddItem;
  TRecentFilePopupEvent OnDeleteItem;

 protected:
  void CheckIndex(int index) const;
  void TrimToMax();

 private:
  QList<TRecentFileItem*> items_;
  std::uint8_t maxFileList_ = kDefaultMaxFileList;
};

}  // namespace vl
