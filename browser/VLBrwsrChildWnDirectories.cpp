// SPDX-License-Identifier: GPL-3.0-or-later
// The directory the browser window shows: opening it, its thumbnails coming in and the build's
// end, reloading, rebuilding, following it when it goes, and the recent directories.
#include "browser/VLBrwsrChildWn.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>

#include "browser/DirTreeView.h"
#include "browser/FileNameCoding.h"
#include "browser/FileOperations.h"
#include "browser/PicDBBuilder.h"
#include "browser/VLBrwsrChildWnPaths.h"
#include "controls/AdvancedCombos.h"
#include "controls/FileNameText.h"
#include "controls/StandardDialog.h"
#include "controls/XStatusbar.h"

namespace vl {
namespace {

constexpr int kMaxRecentDirs = 5;
constexpr int kGoneNoticeMs = 15000;

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string NearestExistingParent(std::string path) {
  while (!path.empty() && !IsDirectory(path)) {
    path.pop_back();  // the slash
    const auto slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash + 1);
  }
  return path;
}

}  // namespace

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// ---- showing directories ------------------------------------------------------------------

void TVLBrowserChildWn::showEvent(QShowEvent* event) {
  TBasicVLChild::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // Once the window has its place (a maximised sub-window gets its size after the show), so
  // that thumbnails coming in fill the grid as it will be.
  QTimer::singleShot(0, this, &TVLBrowserChildWn::FormShow);
}

void TVLBrowserChildWn::FormShow() {
  tree_->InitTree();
  const std::string initial = WithSlash(EncodeFileName(initialDirectory_));
  if (IsDirectory(initial))
    tree_->SelectPath(initial);
  else if (recentDirs_->count() == 0)
    tree_->SelectPath(WithSlash(EncodeFileName(QDir::currentPath())));
  else
    tree_->SelectPath(recentDirs_->itemData(0, kDirBytesRole).toByteArray().toStdString());
  if (grid_->focusPolicy() != Qt::NoFocus) grid_->setFocus();
}

QString TVLBrowserChildWn::CurrentDirectory() const {
  return DecodeFileName(currentDirectory_);
}

void TVLBrowserChildWn::OpenDirectory(const std::string& path) {
  const std::string directory = WithSlash(path);
  if (directory == currentDirectory_) return;
  StopBuild();
  currentDirectory_ = directory;
  if (directory.empty()) {
    ClearView();
    return;
  }
  TBusyScope busy(*this);
  AddRecentDirectory();
  ReloadDirectory(0, 0);
}

void TVLBrowserChildWn::StopBuild() {
  if (!builder_->Running()) return;
  builder_->Stop();
  BuildEnded();
}

void TVLBrowserChildWn::ShowBatch() {
  const int count = PictureCount();
  grid_->SetNumOfCells(count);
  if (reloadFocus_) {
    // The first thumbnails: the cell focused before takes the focus again when it has come.
    const TGridCoord focus = *reloadFocus_;
    reloadFocus_.reset();
    grid_->DeselectFrom(count);
    if (grid_->CellIndexOf(focus.Col, focus.Row) < count)
      grid_->FocusCellAt(focus.Col, focus.Row, true);
  }
  FirePicturesChanged();
  ShowFocusedStatus();
}

void TVLBrowserChildWn::AddRecentDirectory() {
  const QByteArray bytes = QByteArray::fromStdString(currentDirectory_);
  int found = -1;
  for (int i = 0; i < recentDirs_->count() && found < 0; ++i)
    if (recentDirs_->itemData(i, kDirBytesRole).toByteArray() == bytes) found = i;
  if (found > 0) recentDirs_->removeItem(found);
  if (found != 0) recentDirs_->insertItem(0, CurrentDirectory(), bytes);
  while (recentDirs_->count() > kMaxRecentDirs)
    recentDirs_->removeItem(kMaxRecentDirs);
  recentDirs_->setCurrentIndex(0);
}

void TVLBrowserChildWn::ReloadDirectory(int row, int col) {
  ReloadDirectory(row, col, TReload::Validate);
}

void TVLBrowserChildWn::ReloadDirectory(int row, int col, TReload how) {
  StopBuild();
  // A batch rename stopped part-way here is undone before the directory is read; what became
  // of it is said once the directory is shown.
  if (!currentDirectory_.empty())
    noteAfterBuild_ = DecodeFileName(RecoverInterruptedRenames(WithSlash(currentDirectory_)));
  // What changes while the directory is read is found by the first pass after it.
  dirWatcher_->Watch(currentDirectory_);
  cells_.Clear();
  reloadFocus_ = TGridCoord{col, row};
  if (how == TReload::Rebuild)
    pictureDB_->BeginRebuild();
  else
    pictureDB_->BeginDirectory(currentDirectory_);
  setWindowTitle(QStringLiteral("Browsing %1").arg(CurrentDirectory()));
  grid_->InvalidateGrid();
  if (!Building()) {
    BuildEnded();
    return;
  }
  // The thumbnails show as they come (ShowBatch); the user may go on meanwhile.
  grid_->SetNumOfCells(PictureCount());
  FirePicturesChanged();
  builder_->Start();
}

void TVLBrowserChildWn::BuildEnded() {
  ApplyDeferredFileActions();
  dirWatcher_->CheckSoon();
  FirePicturesChanged();
  const int count = PictureCount();
  grid_->DeselectFrom(count);
  const std::optional<TGridCoord> focus = reloadFocus_;
  reloadFocus_.reset();
  if (count == 0) {
    grid_->SetColCount(1);
    grid_->SetRowCount(1);
    grid_->DeselectFrom(0);
    UpdateStatus(-1);
    ShowNoteAfterBuild();
    return;
  }
  grid_->SetNumOfCells(count);
  // What the user chose while the thumbnails came in stays chosen.
  if (focus && focus->Row < grid_->RowCount() && focus->Col < grid_->ColCount())
    grid_->FocusCellAt(focus->Col, focus->Row, true);
  ShowFocusedStatus();
  ShowNoteAfterBuild();
}

void TVLBrowserChildWn::ShowNoteAfterBuild() {
  if (noteAfterBuild_.isEmpty()) return;
  ShowStatusNote(noteAfterBuild_);
  noteAfterBuild_.clear();
}

void TVLBrowserChildWn::ClearView() {
  dirWatcher_->Watch({});
  grid_->FocusCellAt(0, 0, true);
  grid_->DeselectFrom(0);
  cells_.Clear();
  pictureDB_->ClearAll(TClearMode::SaveCache);
  grid_->InvalidateGrid();
  UpdateStatus(-1);
  FirePicturesChanged();
}

void TVLBrowserChildWn::RefreshBrowser() {
  if (Building()) return;
  TBusyScope busy(*this);
  tree_->RefreshTree();
  // The refreshed tree may have chosen another directory, whose thumbnails are coming now.
  if (!currentDirectory_.empty() && !Building()) ReloadDirectory(grid_->Row(), grid_->Col());
  SayIfDirectoryWent();
}

void TVLBrowserChildWn::FollowGoneDirectory(const std::string& gone) {
  if (WithSlash(gone) != currentDirectory_) return;
  StopBuild();
  const std::string parent = NearestExistingParent(currentDirectory_);
  const QString goneText = CurrentDirectory();
  for (int i = recentDirs_->count() - 1; i >= 0; --i)
    if (recentDirs_->itemData(i, kDirBytesRole)
            .toByteArray()
            .startsWith(QByteArray::fromStdString(currentDirectory_)))
      recentDirs_->removeItem(i);
  // The tree is read again without the directory; what it selects is shown.
  currentDirectory_.clear();
  tree_->RefreshTree();
  tree_->SelectPath(parent);
  if (currentDirectory_ != WithSlash(parent)) OpenDirectory(parent);
  if (TXStatusBar* bar = StatusBar())
    bar->showMessage(QStringLiteral("%1 is gone; showing %2 instead.")
                         .arg(FileNameForDisplay(goneText), FileNameForDisplay(CurrentDirectory())),
                     kGoneNoticeMs);
}

void TVLBrowserChildWn::SayIfDirectoryWent() {
  // A directory removed while it was shown leaves an empty grid; the user is told why.
  if (!currentDirectory_.empty() && !IsDirectory(currentDirectory_))
    ShowErrorBox(this, CurrentDirectory() + QStringLiteral(" does not exist."));
}

void TVLBrowserChildWn::RebuildThumbnails() {
  if (Building() || currentDirectory_.empty()) return;
  {
    TBusyScope busy(*this);
    ReloadDirectory(grid_->Row(), grid_->Col(), TReload::Rebuild);
  }
  SayIfDirectoryWent();
}

void TVLBrowserChildWn::FirePicturesChanged() {
  if (OnPicturesChanged) OnPicturesChanged(this);
}

void TVLBrowserChildWn::ShowDirectories(bool visible) {
  treeViewPanel_->setVisible(visible);
  ShowFocusedStatus();  // the first panel shows the path without the tree
}

bool TVLBrowserChildWn::DirectoriesVisible() const {
  return !treeViewPanel_->isHidden();
}

int TVLBrowserChildWn::PictureCount() const {
  return pictureDB_ ? pictureDB_->EntryCount() : 0;
}

// ---- recent directories -------------------------------------------------------------------

void TVLBrowserChildWn::DrawRecentDir(QPainter& painter, int index, const QRect& rect,
                                      unsigned state) {
  const bool selected = state & odSelected;
  painter.fillRect(
      rect, selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
  painter.setPen(selected ? QColor(Qt::white) : palette().color(QPalette::Text));
  const QString text =
      ShortenPath(recentDirs_->itemText(index), painter.fontMetrics(), rect.width());
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void TVLBrowserChildWn::RecentDirsComboChange(int index) {
  if (index < 0) return;
  const std::string dir = recentDirs_->itemData(index, kDirBytesRole).toByteArray().toStdString();
  if (dir == currentDirectory_) return;
  if (IsDirectory(dir)) {
    const QString text = recentDirs_->itemText(index);
    recentDirs_->removeItem(index);
    recentDirs_->insertItem(0, text, QByteArray::fromStdString(dir));
    recentDirs_->setCurrentIndex(0);
    tree_->SelectPath(dir);
    tree_->setFocus();
    return;
  }
  const QString text = recentDirs_->itemText(index);
  recentDirs_->removeItem(index);
  recentDirs_->setCurrentIndex(recentDirs_->count() > 0 ? 0 : -1);
  ShowErrorBox(this, text + QStringLiteral(" does not exist."));
}

}  // namespace vl
