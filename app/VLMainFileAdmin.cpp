// The frame's file administration of the picture browser: copying, moving, deleting and
// renaming the selected pictures of a browser window, and telling every browser window what
// changed so that each one follows.
#include <optional>

#include <QFileDialog>
#include <QFileInfo>

#include "app/VLMain.h"
#include "browser/FileAdmin.h"
#include "browser/FileNameCoding.h"
#include "browser/IndexTemplate.h"
#include "browser/RenameFileDlg.h"
#include "browser/RenameFilesDlg.h"
#include "browser/VLBrwsrChildWn.h"
#include "dialogs/StandardDlg.h"

namespace vl {

// ---- the operations -----------------------------------------------------------------------

void TVermiluxMain::NotifyFileAction(const TFileActionRecord& record) {
  for (TBasicVLChild* window : Documents())
    if (auto* browser = qobject_cast<TVLBrowserChildWn*>(window)) browser->ApplyFileAction(record);
}

std::optional<TCarriedThumbnail> TVermiluxMain::ThumbnailToCarry(const QString& name,
                                                                 const QString& directory) const {
  const QString from = WithSlash(directory);
  for (TBasicVLChild* window : Documents())
    if (auto* browser = qobject_cast<TVLBrowserChildWn*>(window))
      if (!browser->Building() && browser->CurrentDirectory() == from)
        if (auto carried = browser->PictureDB().CarriedThumbnail(EncodeFileName(name)))
          return carried;
  return std::nullopt;
}

TFileOpStatus TVermiluxMain::CopyPictureFile(const QString& name, const QString& fromDir,
                                             const QString& toDir) {
  const std::optional<TCarriedThumbnail> carried = ThumbnailToCarry(name, fromDir);
  const TFileOpResult result = CopyFileAsking(name, fromDir, toDir);
  if (result.Ok()) {
    TFileActionRecord added{TFileAction::Added, WithSlash(toDir), name, {}};
    added.Thumbnail = carried ? &*carried : nullptr;
    NotifyFileAction(added);
  }
  return result.Status;
}

TFileOpStatus TVermiluxMain::MovePictureFile(const QString& name, const QString& fromDir,
                                             const QString& toDir) {
  // Taken before the move: the entry and its file are still where the thumbnail came from.
  const std::optional<TCarriedThumbnail> carried = ThumbnailToCarry(name, fromDir);
  const TFileOpResult result = MoveFileAsking(name, fromDir, toDir);
  if (result.Ok()) {
    NotifyFileAction({TFileAction::Removed, WithSlash(fromDir), name, {}});
    TFileActionRecord added{TFileAction::Added, WithSlash(toDir), name, {}};
    added.Thumbnail = carried ? &*carried : nullptr;
    NotifyFileAction(added);
  } else if (result.Status == TFileOpStatus::CopiedNotRemoved) {
    // Both files exist now; the one at the destination is new.
    NotifyFileAction({TFileAction::Added, WithSlash(toDir), name, {}});
  }
  return result.Status;
}

TFileOpStatus TVermiluxMain::RenamePictureFile(const QString& oldName, const QString& newName,
                                               const QString& directory) {
  // Names that differ in letter case only are two names on this file system.
  if (oldName == newName) return TFileOpStatus::Declined;
  const TFileOpResult result = RenameFileAsking(oldName, newName, directory);
  if (result.Ok()) NotifyFileAction({TFileAction::Renamed, WithSlash(directory), oldName, newName});
  return result.Status;
}

TFileOpStatus TVermiluxMain::DeletePictureFile(const QString& name, const QString& directory) {
  const TFileOpResult result = DeleteFileAsking(WithSlash(directory) + name);
  if (result.Ok()) NotifyFileAction({TFileAction::Removed, WithSlash(directory), name, {}});
  return result.Status;
}

// ---- the Browse commands ------------------------------------------------------------------

void TVermiluxMain::BrowserFileCommand(void (TVermiluxMain::*command)(TVLBrowserChildWn&)) {
  BrowserCommand([&](TVLBrowserChildWn& browser) {
    // The thumbnails being made list the directory as it was; the commands wait for them.
    if (!browser.Building()) (this->*command)(browser);
  });
}

QString TVermiluxMain::ChooseDestination(const QString& verb, const QString& name,
                                         const QString& start) {
  QFileDialog dialog(this, tr("Choose directory to %1 '%2' to..").arg(verb, name));
  dialog.setObjectName(QStringLiteral("ChooseDirectoryDialog"));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
  if (QFileInfo(start).isDir()) dialog.setDirectory(start);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return WithSlash(dialog.selectedFiles().first());
}

void TVermiluxMain::TransferSelection(TVLBrowserChildWn& browser, TTransfer transfer) {
  const QString from = browser.CurrentDirectory();
  const QString verb =
      transfer == TTransfer::Copy ? QStringLiteral("copy") : QStringLiteral("move");
  for (const QString& name : browser.SelectedNames()) {
    const QString to = ChooseDestination(verb, name, from);
    if (to.isEmpty()) continue;
    const TFileOpStatus status = transfer == TTransfer::Copy ? CopyPictureFile(name, from, to)
                                                             : MovePictureFile(name, from, to);
    if (status == TFileOpStatus::Cancelled) break;
  }
}

void TVermiluxMain::CopySelectionCommand(TVLBrowserChildWn& browser) {
  TransferSelection(browser, TTransfer::Copy);
}

void TVermiluxMain::MoveSelectionCommand(TVLBrowserChildWn& browser) {
  TransferSelection(browser, TTransfer::Move);
}

void TVermiluxMain::DeleteSelectionCommand(TVLBrowserChildWn& browser) {
  const QString directory = browser.CurrentDirectory();
  for (const QString& name : browser.SelectedNames())
    if (DeletePictureFile(name, directory) == TFileOpStatus::Cancelled) break;
}

void TVermiluxMain::RenamePictureCommand(TVLBrowserChildWn& browser) {
  const QStringList names = browser.SelectedNames();
  if (names.isEmpty()) return;
  TRenameFileDialog dialog(this, names.first());
  if (dialog.exec() != QDialog::Accepted) return;
  RenamePictureFile(names.first(), dialog.GetNewName(), browser.CurrentDirectory());
}

void TVermiluxMain::RenamePicturesCommand(TVLBrowserChildWn& browser) {
  const QStringList names = browser.SelectedNames();
  if (names.isEmpty()) return;
  TRenameFilesDialog dialog(this);
  if (dialog.exec() != QDialog::Accepted) return;
  QString error;
  const QStringList newNames = IndexedNames(dialog.GetTemplate(), names, &error);
  if (!error.isEmpty()) {
    ShowErrorBox(this, error);
    return;
  }
  std::vector<TRenameRequest> renames;
  for (qsizetype i = 0; i < names.size(); ++i)
    renames.push_back({names[i], newNames[i]});
  const QString directory = WithSlash(browser.CurrentDirectory());
  // Every step is told, those through a temporary name too, so that the windows follow.
  RenameFilesAsking(directory, renames, [&](const QString& from, const QString& to) {
    NotifyFileAction({TFileAction::Renamed, directory, from, to});
  });
}

}  // namespace vl
