// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures the user picks in the browser window: sorting, selecting and opening them, and
// dragging them about the grid, onto the tree and in from other programs.
#include "browser/VLBrwsrChildWn.h"

#include <algorithm>
#include <exception>

#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

#include "browser/DirTreeView.h"
#include "browser/FileNameCoding.h"
#include "browser/VLBrwsrChildWnPaths.h"
#include "controls/StandardDialog.h"

namespace vl {

// ---- sorting and selection ----------------------------------------------------------------

void TVLBrowserChildWn::SortBrowser(TSortKey key, bool ascending) {
  // The entries keep the build's order until it is done.
  if (Building()) return;
  try {
    // The entry outlasts the sort while its index does not, so the focus follows the entry: a
    // picture at index 7 that sorts to index 2 is focused at cell 2.
    const TFileRecord* focused = pictureDB_->GetEntry(FocusedIndex());
    pictureDB_->SortPictures(key, ascending ? TSortOrder::Ascending : TSortOrder::Descending);
    const int index = pictureDB_->IndexOfEntry(focused);
    if (index >= 0) {
      const TGridCoord cell = grid_->CellOfIndex(index);
      // Outside the grid's own changes, focusing a cell also makes it the whole selection, so a
      // selection of several pictures shrinks to the focused one here.
      grid_->FocusCellAt(cell.Col, cell.Row, true);
    }
    grid_->InvalidateGrid();
  } catch (const std::exception&) {
    // The sort may have stopped partway, so the grid is repainted to match the order the entries
    // have now.
    grid_->InvalidateGrid();
    ShowErrorBox(this, QStringLiteral("Error Sorting Data."));
  }
}

void TVLBrowserChildWn::SetSortDirection(bool ascending) {
  SortBrowser(pictureDB_->SortKey(), ascending);
}

void TVLBrowserChildWn::SelectAllPictures() {
  grid_->SelectAll();
  ShowFocusedStatus();
}

// Fills selectedList_ afresh and returns a copy. The names come in reading order, row by row,
// because the grid keeps its selection sorted that way.
QStringList TVLBrowserChildWn::SelectedNames() {
  selectedList_.clear();
  for (int i = 0; i < grid_->SelectedCount(); ++i) {
    const TGridCoord cell = grid_->GetSelected(i);
    const int index = grid_->CellIndexOf(cell.Col, cell.Row);
    // The last row may have cells past the last picture: with 10 pictures in 4 columns, cells 10
    // and 11 have no name to give.
    if (index < PictureCount()) selectedList_.append(pictureDB_->GetNameText(index));
  }
  return selectedList_;
}

QStringList TVLBrowserChildWn::SelectedPaths() {
  SelectedNames();
  const QString dir = CurrentDirectory();
  // The member itself is turned into paths here, so it holds full paths until SelectedNames fills
  // it again.
  for (QString& name : selectedList_)
    name.prepend(dir);
  return selectedList_;
}

QStringList TVLBrowserChildWn::PicturePaths() const {
  QStringList paths;
  const QString dir = CurrentDirectory();
  for (int i = 0; i < PictureCount(); ++i)
    paths.append(dir + pictureDB_->GetNameText(i));
  return paths;
}

// Takes the first picture whose name text matches exactly, letter case included, and returns false
// when there is none. Focusing it also scrolls it into view.
bool TVLBrowserChildWn::FocusPicture(const QString& name) {
  for (int i = 0; i < PictureCount(); ++i) {
    if (pictureDB_->GetNameText(i) != name) continue;
    const TGridCoord cell = grid_->CellOfIndex(i);
    grid_->FocusCellAt(cell.Col, cell.Row, true);
    return true;
  }
  return false;
}

void TVLBrowserChildWn::OpenSelected() {
  if (!OnOpenPicture) return;
  // The loop runs over a returned copy, so a handler that changes the selection does not disturb
  // it.
  for (const QString& path : SelectedPaths())
    OnOpenPicture(this, path);
}

// ---- mouse, dragging and dropping ---------------------------------------------------------

int TVLBrowserChildWn::IndexAt(QPoint pos) const {
  const TGridCoord cell = grid_->MouseCoord(pos);
  // MouseCoord answers {-1, -1} for a point outside the cells. A cell after the last picture gives
  // -1 below as well.
  if (cell.Col < 0) return -1;
  const int index = grid_->CellIndexOf(cell.Col, cell.Row);
  return index < PictureCount() ? index : -1;
}

void TVLBrowserChildWn::GridMouseDown(Qt::MouseButton button, QPoint pos) {
  // The left button was already dealt with by the grid's own press before this handler is called.
  if (button != Qt::RightButton) return;
  const int index = IndexAt(pos);
  if (index < 0) return;
  // The grid is inside its own press here, so the selection stays as it is.
  const TGridCoord cell = grid_->CellOfIndex(index);
  grid_->FocusCellAt(cell.Col, cell.Row, true);
}

void TVLBrowserChildWn::GridMouseMove(Qt::MouseButtons buttons, QPoint pos) {
  // Once asked for, the drag carries the picture it began on, wherever the pointer is when
  // it passes the threshold.
  if (!(buttons & (Qt::LeftButton | Qt::RightButton)) || grid_->DragPending()) return;
  // Remembered as the source index for a later drop inside this grid, where GridDragDrop moves the
  // picture from it.
  dragIndex_ = IndexAt(pos);
  // Not at once, and with the platform's own drag distance as the threshold.
  if (dragIndex_ >= 0) grid_->BeginDragCells(false, -1);
}

QMimeData* TVLBrowserChildWn::DragData() {
  auto* mime = new QMimeData;
  // This window's address, as a decimal number, marks the drag. IsDragSource compares it, which
  // tells this window's thumbnails from those of another browser window.
  mime->setData(kThumbnailsMimeType, QByteArray::number(reinterpret_cast<quintptr>(this)));
  // The files themselves, for file managers, upload boxes and other programs.
  QList<QUrl> urls;
  for (const QString& path : SelectedPaths())
    urls.append(QUrl::fromLocalFile(path));
  // The grid looks for these URLs when it chooses the drag's actions: with them it proposes a
  // copy, or a move while Shift is held.
  mime->setUrls(urls);
  return mime;
}

bool TVLBrowserChildWn::IsDragSource(const QMimeData* mime) const {
  return mime && mime->hasFormat(kThumbnailsMimeType) &&
         mime->data(kThumbnailsMimeType) == QByteArray::number(reinterpret_cast<quintptr>(this));
}

bool TVLBrowserChildWn::TakesDroppedFiles(const QMimeData* mime) const {
  // A drag from this window carries file URLs too, so it is ruled out first; otherwise reordering
  // thumbnails would be taken for a drop of files.
  if (!mime || IsDragSource(mime) || currentDirectory_.empty() || !mime->hasUrls()) return false;
  const QList<QUrl> urls = mime->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

void TVLBrowserChildWn::GridDragDrop(const QMimeData* mime, QPoint pos) {
  if (TakesDroppedFiles(mime)) {
    // The menu returns at once and its choice comes after this drop has ended, so the paths are
    // kept here instead of the drag's data.
    droppedFiles_.clear();
    for (const QUrl& url : mime->urls())
      if (url.isLocalFile()) droppedFiles_ << url.toLocalFile();
    droppedFilesMenu_->popup(grid_->viewport()->mapToGlobal(pos));
    return;
  }
  if (!IsDragSource(mime) || Building()) return;
  const int target = IndexAt(pos);
  // Nothing moves when the drop misses the pictures, when no source index is known, or when the
  // picture lands on itself.
  if (target < 0 || dragIndex_ < 0 || target == dragIndex_) return;
  pictureDB_->MovePicture(dragIndex_, target);
  const TGridCoord cell = grid_->CellOfIndex(target);
  grid_->FocusCellAt(cell.Col, cell.Row, true);
  // The pictures between the two places shift by one, so the whole span is redrawn: a move from 2
  // to 6 repaints cells 2 to 6.
  for (int i = std::min(dragIndex_, target); i <= std::max(dragIndex_, target); ++i) {
    const TGridCoord redraw = grid_->CellOfIndex(i);
    grid_->InvalidateCell(redraw.Col, redraw.Row);
  }
}

void TVLBrowserChildWn::TreeDrop(int x, int y) {
  fileOptionsMenu_->popup(tree_->viewport()->mapToGlobal(QPoint(x, y)));
}

void TVLBrowserChildWn::FileOptionExecute(bool move) {
  // The thumbnails being made list the directory as it was when they began.
  if (Building()) return;
  const std::string target = tree_->DragDropPath();
  if (target.empty()) return;
  const QString toDir = DecodeFileName(WithSlash(target));
  const QString fromDir = CurrentDirectory();
  // The names are collected before the first file is handled, so pictures leaving the grid during
  // a move do not change what is still to be done.
  for (const QString& name : SelectedNames()) {
    const bool goOn =
        move ? DoMovePicture(name, fromDir, toDir) : DoCopyPicture(name, fromDir, toDir);
    if (!goOn) break;
  }
}

void TVLBrowserChildWn::DroppedFilesExecute(bool move) {
  if (Building() || currentDirectory_.empty()) return;
  const QString toDir = CurrentDirectory();
  for (const QString& path : droppedFiles_) {
    const QFileInfo file(path);
    QString fromDir = file.path();
    // QFileInfo gives "/a" for "/a/b.jpg" but "/" for "/b.jpg". The slash is added where it is
    // missing, so that the comparison with toDir holds.
    if (!fromDir.endsWith('/')) fromDir += '/';
    if (fromDir == toDir) continue;  // already here
    const bool goOn = move ? DoMovePicture(file.fileName(), fromDir, toDir)
                           : DoCopyPicture(file.fileName(), fromDir, toDir);
    if (!goOn) break;
  }
  droppedFiles_.clear();
}

void TVLBrowserChildWn::OpenDroppedFiles() {
  if (OnOpenPicture)
    for (const QString& path : droppedFiles_)
      OnOpenPicture(this, path);
  // The list is emptied even when no handler took the files.
  droppedFiles_.clear();
}

bool TVLBrowserChildWn::DoCopyPicture(const QString& name, const QString& fromDir,
                                      const QString& toDir) {
  // Without a handler the answer is true and the caller's loop runs on. A handler's false ends the
  // loop, leaving the remaining files alone.
  return !OnCopyPicture || OnCopyPicture(this, name, fromDir, toDir);
}

bool TVLBrowserChildWn::DoMovePicture(const QString& name, const QString& fromDir,
                                      const QString& toDir) {
  return !OnMovePicture || OnMovePicture(this, name, fromDir, toDir);
}

}  // namespace vl
