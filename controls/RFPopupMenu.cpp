// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/RFPopupMenu.h"

#include <utility>

namespace vl {

// Maintains the file entries of the menu and the list items_ that holds their order, newest at the
// front. AddFile and AppendItem put a new entry in both menu and list before DoAddItem runs, and
// DeleteItem runs DoDeleteItem while the entry is still listed, so handlers can look it up. A file
// already listed rises to the top by moving contents between entries, so a pointer to an entry
// isn't tied to one file.
TRecentFileItem::TRecentFileItem(const QString& caption, QObject* parent)
    : QAction(caption, parent) {
  connect(this, &QAction::triggered, this, [this] {
    if (OnClick) OnClick(this);
  });
}

TRecentFilesPopupMenu::TRecentFilesPopupMenu(QWidget* parent) : QMenu(parent) {}

TRecentFilesPopupMenu::~TRecentFilesPopupMenu() {
  // Not the virtual one: a descendant is gone by now.
  while (!items_.isEmpty())
    delete items_.takeLast();
}

void TRecentFilesPopupMenu::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw ERecentFilesPopUpMenuError(
        QStringLiteral("Invalid item index %1").arg(index).toStdString());
}

TRecentFileItem* TRecentFilesPopupMenu::Item(int index) const {
  CheckIndex(index);
  return items_[index];
}

bool TRecentFilesPopupMenu::HasItem(const TRecentFileItem* item) const {
  return items_.contains(const_cast<TRecentFileItem*>(item));
}

void TRecentFilesPopupMenu::SetItemCaption(int index, const QString& text) {
  CheckIndex(index);
  items_[index]->setText(text);
}

void TRecentFilesPopupMenu::DoAddItem(TRecentFileItem* item) {
  if (OnAddItem) OnAddItem(this, item);
}

void TRecentFilesPopupMenu::DoDeleteItem(TRecentFileItem* item) {
  if (OnDeleteItem) OnDeleteItem(this, item);
}

void TRecentFilesPopupMenu::ClearItems() {
  while (!items_.isEmpty())
    delete items_.takeLast();
}

void TRecentFilesPopupMenu::DeleteItem(int index) {
  CheckIndex(index);
  DoDeleteItem(items_[index]);
  // takeAt unlinks the pointer from the list; QAction's destructor then takes the entry out of the
  // menu.
  delete items_.takeAt(index);
}

int TRecentFilesPopupMenu::IndexOfFile(const QString& path) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i]->text() == path) return i;
  return -1;
}

void TRecentFilesPopupMenu::TrimToMax() {
  while (Count() > maxFileList_)
    DeleteItem(Count() - 1);
}

void TRecentFilesPopupMenu::SetMaxFileList(std::uint8_t value) {
  if (value == maxFileList_) return;
  maxFileList_ = value;
  TrimToMax();
}

TRecentFileItem* TRecentFilesPopupMenu::AppendItem(const QString& path) {
  auto* item = new TRecentFileItem(path, this);
  // The handler is copied here, so setting DefaultOnItemClick later doesn't reach existing
  // entries.
  item->OnClick = DefaultOnItemClick;
  addAction(item);
  items_.append(item);
  DoAddItem(item);
  return item;
}

TRecentFileItem* TRecentFilesPopupMenu::AddFile(const QString& path) {
  const int index = IndexOfFile(path);
  if (index < 0) {
    auto* item = new TRecentFileItem(path, this);
    item->OnClick = DefaultOnItemClick;
    // A null position makes insertAction append, which serves the empty list.
    insertAction(items_.isEmpty() ? nullptr : items_.first(), item);
    items_.prepend(item);
    DoAddItem(item);
    TrimToMax();
    // A limit of 0 has just deleted the new entry too, hence the possible null result.
    return Count() > 0 ? items_.first() : nullptr;
  }
  if (index > 0) {
    // The entries keep their places; their contents move one place down.
    TRecentFileItem* found = items_[index];
    QString caption = found->text();
    TXBitmap thumbnail = std::move(found->Thumbnail);
    TXBitmap shown = std::move(found->ShownThumbnail);
    TRecentFileItem::TClickEvent click = std::move(found->OnClick);
    const std::int32_t tag = found->Tag;
    // Runs downward so that each entry is read before it is overwritten: with A, B, C and C added
    // again, place 2 takes B, place 1 takes A and the saved C goes to place 0, giving C, A, B.
    for (int i = index; i > 0; --i) {
      TRecentFileItem* to = items_[i];
      TRecentFileItem* from = items_[i - 1];
      to->setText(from->text());
      to->Thumbnail = std::move(from->Thumbnail);
      to->ShownThumbnail = std::move(from->ShownThumbnail);
      to->OnClick = std::move(from->OnClick);
      to->Tag = from->Tag;
    }
    TRecentFileItem* top = items_.first();
    top->setText(caption);
    top->Thumbnail = std::move(thumbnail);
    top->ShownThumbnail = std::move(shown);
    top->OnClick = std::move(click);
    top->Tag = tag;
  }
  return items_.first();
}

void TRecentFilesPopupMenu::RemoveFile(const QString& path) {
  const int index = IndexOfFile(path);
  if (index >= 0) DeleteItem(index);
}

}  // namespace vl
