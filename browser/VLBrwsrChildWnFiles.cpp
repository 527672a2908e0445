// SPDX-License-Identifier: GPL-3.0-or-later
// How a browser window follows the files that were added, removed, renamed or changed: by the
// frame's file commands, or by other programs as the directory watch finds them.
#include "browser/DirTreeView.h"
#include "browser/FileAdmin.h"
#include "browser/FileNameCoding.h"
#include "browser/VLBrwsrChildWn.h"

namespace vl {

void TVLBrowserChildWn::ApplyFileAction(const TFileActionRecord& record) {
  const QString& name = record.FileName;
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot < 0 || !pictureDB_->IsPictureExtension(name.mid(dot + 1))) return;
  if (Building()) {
    // The build lists the directory once, at its start, and the entries may not change under
    // it: what happens meanwhile is applied when it is done.
    deferredActions_.push_back(record);
    deferredActions_.back().Thumbnail = nullptr;  // lives only during this call
    return;
  }
  // Names that differ in letter case are different directories here.
  if (!currentDirectory_.empty() &&
      EncodeFileName(WithSlash(record.Directory)) == currentDirectory_)
    ApplyInCurrentDirectory(record);
  else
    FollowOtherDirectory(record);
}

void TVLBrowserChildWn::ApplyDeferredFileActions() {
  std::vector<TFileActionRecord> records;
  records.swap(deferredActions_);
  for (const TFileActionRecord& record : records)
    ApplyFileAction(record);
}

void TVLBrowserChildWn::ApplyInCurrentDirectory(const TFileActionRecord& record) {
  const int index = pictureDB_->IndexOfName(EncodeFileName(record.FileName));
  switch (record.Action) {
    case TFileAction::Added:
      if (index < 0)
        AddPictureNamed(record.FileName, record.Thumbnail);
      else
        UpdatePictureAt(index);
      break;
    case TFileAction::Removed:
      if (index >= 0) RemovePictureAt(index);
      break;
    case TFileAction::Renamed:
      if (index >= 0)
        RenamePictureAt(index, record.NewFileName);
      else if (pictureDB_->IndexOfName(EncodeFileName(record.NewFileName)) < 0)
        AddPictureNamed(record.NewFileName, nullptr);  // one the build had not reached yet
      break;
    case TFileAction::Changed:
      if (index >= 0) UpdatePictureAt(index, record.Thumbnail);
      break;
  }
}

void TVLBrowserChildWn::FollowOtherDirectory(const TFileActionRecord& record) {
  if (record.Action != TFileAction::Added && record.Action != TFileAction::Removed) return;
  const std::string directory = EncodeFileName(WithSlash(record.Directory));
  QTreeWidgetItem* node = tree_->FindNode(directory);
  if (!node) return;
  // The directory is read only when the mark could change.
  const bool marked = TDirTreeView::NodeHasPictures(node);
  if (record.Action == TFileAction::Added && !marked && tree_->DirHasPictures(directory))
    tree_->SetNodeHasPictures(node, true);
  if (record.Action == TFileAction::Removed && marked && !tree_->DirHasPictures(directory))
    tree_->SetNodeHasPictures(node, false);
}

void TVLBrowserChildWn::AddPictureNamed(const QString& name, const TCarriedThumbnail* carried) {
  if (!pictureDB_->AddPicture(EncodeFileName(name), carried)) return;
  FirePicturesChanged();
  tree_->SetNodeHasPictures(tree_->currentItem(), true);
  grid_->SetNumOfCells(PictureCount());
  RedrawPicture(PictureCount() - 1);
  ShowFocusedStatus();
}

void TVLBrowserChildWn::UpdatePictureAt(int index, const TCarriedThumbnail* carried) {
  const TFileRecord* entry = pictureDB_->GetEntry(index);
  if (!entry || !pictureDB_->UpdatePicture(index, carried)) return;
  cells_.Drop(*entry);
  RedrawPicture(index);
  ShowFocusedStatus();
}

void TVLBrowserChildWn::RedrawPicture(int index) {
  const TGridCoord cell = grid_->CellOfIndex(index);
  grid_->InvalidateCell(cell.Col, cell.Row);
}

void TVLBrowserChildWn::RemovePictureAt(int index) {
  const TFileRecord* entry = pictureDB_->GetEntry(index);
  if (!entry) return;
  cells_.Drop(*entry);  // its memory may hold a new entry later
  if (!pictureDB_->DeletePicture(index)) return;
  // The cells after it move up a place.
  grid_->InvalidateGrid();
  FirePicturesChanged();
  const int count = PictureCount();
  if (count == 0) tree_->SetNodeHasPictures(tree_->currentItem(), false);
  if (index > 0 && index >= count) {
    const TGridCoord cell = grid_->CellOfIndex(index - 1);
    grid_->FocusCellAt(cell.Col, cell.Row, true);
  }
  grid_->SetNumOfCells(count);
  grid_->DeselectFrom(count);
  if (count == 0)
    UpdateStatus(-1);
  else
    ShowFocusedStatus();
}

void TVLBrowserChildWn::RenamePictureAt(int index, const QString& newName) {
  const TFileRecord* entry = pictureDB_->GetEntry(index);
  if (!entry || !pictureDB_->RenamePicture(index, EncodeFileName(newName))) return;
  cells_.Drop(*entry);
  RedrawPicture(index);
  ShowFocusedStatus();
  // Only the window the user works in takes the keyboard focus; another one would be
  // brought to the front by it.
  if (active_) grid_->setFocus();
}

}  // namespace vl
