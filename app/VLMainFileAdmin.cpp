// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's file administration of the picture browser: copying, moving, deleting, renaming
// and turning the selected pictures of a browser window, and telling every browser window what
// changed so that each one follows; a picture window showing a turned file shows it turned.
#include <optional>

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include "app/VLMain.h"
#include "browser/FileAdmin.h"
#include "browser/FileNameCoding.h"
#include "browser/IndexTemplate.h"
#include "browser/RenameFileDlg.h"
#include "browser/RenameFilesDlg.h"
#include "browser/VLBrwsrChildWn.h"
#include "dialogs/StandardDlg.h"
#include "documents/VLPicChildWn.h"
#include "imaging/LosslessTurn.h"

namespace vl {

// ---- the operations -----------------------------------------------------------------------

void TVermiluxMain::NotifyFileAction(const TFileActionRecord& record) {
  // A picture window makes the cast null and is passed over. Each browser window gets the record
  // whichever directory it shows, so sorting out what concerns it is left to ApplyFileAction. The
  // record's Thumbnail points at a local variable of the caller and must not be used after that
  // caller has returned.
  for (TBasicVLChild* window : Documents())
    if (auto* browser = qobject_cast<TVLBrowserChildWn*>(window)) browser->ApplyFileAction(record);
}

// Looks through the open browser windows for one that shows the directory, is not making
// thumbnails and has one for this name; the first hit wins. Without a hit the result is empty, and
// the callers then send their record with a null Thumbnail.
std::optional<TCarriedThumbnail> TVermiluxMain::ThumbnailToCarry(const QString& name,
                                                                 const QString& directory) const {
  // The directories are compared as plain strings, so both must have the closing slash: "/pics"
  // would not match "/pics/".
  const QString from = WithSlash(directory);
  for (TBasicVLChild* window : Documents())
    if (auto* browser = qobject_cast<TVLBrowserChildWn*>(window))
      if (!browser->Building() && browser->CurrentDirectory() == from)
        if (auto carried = browser->PictureDB().CarriedThumbnail(EncodeFileName(name)))
          return carried;
  return std::nullopt;
}

// Only a successful copy is told to the windows. The status goes back to the caller, since
// TransferSelection must tell a cancelled operation from the other outcomes.
TFileOpStatus TVermiluxMain::CopyPictureFile(const QString& name, const QString& fromDir,
                                             const QString& toDir) {
  const std::optional<TCarriedThumbnail> carried = ThumbnailToCarry(name, fromDir);
  const TFileOpResult result = CopyFileAsking(name, fromDir, toDir);
  if (result.Ok()) {
    TFileActionRecord added{TFileAction::Added, WithSlash(toDir), name, {}};
    // Points into the local optional, which lives until this function returns and so outlasts the
    // NotifyFileAction call below.
    added.Thumbnail = carried ? &*carried : nullptr;
    NotifyFileAction(added);
  }
  return result.Status;
}

// A completed move is told as two records, Removed for the source directory and Added for the
// destination, because different windows may be showing the two.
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
  // Of the file actions, only Renamed fills the record's fourth field, the new name; the others
  // leave it empty.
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
  // The command is a pointer to a member function, so the Building() check stands here once.
  // Handlers of that signature, such as DeleteSelectionCommand, do not make the check themselves.
  BrowserCommand([&](TVLBrowserChildWn& browser) {
    // The thumbnails being made list the directory as it was; the commands wait for them.
    if (!browser.Building()) (this->*command)(browser);
  });
}

// Returns the chosen directory with its closing slash, or an empty string when the dialog was
// cancelled, which TransferSelection takes as "leave this picture out".
QString TVermiluxMain::ChooseDestination(const QString& verb, const QString& name,
                                         const QString& start) {
  // Both values go into one arg() call, which fills the places in a single pass. With chained
  // calls, a file name that itself contains "%1" or "%2" could be altered.
  QFileDialog dialog(this, tr("Choose directory to %1 '%2' to..").arg(verb, name));
  dialog.setObjectName(QStringLiteral("ChooseDirectoryDialog"));
  dialog.setFileMode(QFileDialog::Directory);
  // ShowDirsOnly has an effect only in Directory mode, which is why the file mode is set as well.
  dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::ShowDirsOnly);
  // When the start directory no longer exists, the dialog keeps its own default instead.
  if (QFileInfo(start).isDir()) dialog.setDirectory(start);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return WithSlash(dialog.selectedFiles().first());
}

// Asks for a destination for each selected picture in turn, and every dialog starts at the source
// directory, not at the previous choice.
void TVermiluxMain::TransferSelection(TVLBrowserChildWn& browser, TTransfer transfer) {
  const QString from = browser.CurrentDirectory();
  const QString verb =
      transfer == TTransfer::Copy ? QStringLiteral("copy") : QStringLiteral("move");
  for (const QString& name : browser.SelectedNames()) {
    const QString to = ChooseDestination(verb, name, from);
    // Cancelling the directory dialog passes over this picture only; the next one still gets its
    // own dialog.
    if (to.isEmpty()) continue;
    const TFileOpStatus status = transfer == TTransfer::Copy ? CopyPictureFile(name, from, to)
                                                             : MovePictureFile(name, from, to);
    // Only Cancelled ends the run. With three pictures selected and Cancelled at the second, the
    // first stays transferred and the third is not asked about; a declined or failed picture does
    // not stop the rest.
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

// Works on the first selected picture only, however many are selected.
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
  // The new names are worked out for the whole selection before any file is touched, so an error
  // in the template leaves every file as it was.
  const QStringList newNames = IndexedNames(dialog.GetTemplate(), names, &error);
  if (!error.isEmpty()) {
    ShowErrorBox(this, error);
    return;
  }
  std::vector<TRenameRequest> renames;
  // The two lists run in parallel: newNames[i] is the new name of names[i], so IndexedNames must
  // give one name for each selected picture.
  for (qsizetype i = 0; i < names.size(); ++i)
    renames.push_back({names[i], newNames[i]});
  const QString directory = WithSlash(browser.CurrentDirectory());
  // Every step is told, those through a temporary name too, so that the windows follow.
  RenameFilesAsking(directory, renames, [&](const QString& from, const QString& to) {
    NotifyFileAction({TFileAction::Renamed, directory, from, to});
  });
}

// ---- turning files -----------------------------------------------------------------------

void TVermiluxMain::TurnSelectionCommand(TFileTurn turn) {
  // Makes the same Building() check as BrowserFileCommand, which cannot be used here because its
  // handlers take no turn argument.
  BrowserCommand([&](TVLBrowserChildWn& browser) {
    if (!browser.Building()) TurnSelection(browser, turn);
  });
}

void TVermiluxMain::TurnSelection(TVLBrowserChildWn& browser, TFileTurn turn) {
  const QString directory = WithSlash(browser.CurrentDirectory());
  std::optional<TEdgeChoice> edge;  // asked at the first file that needs it, for all of them
  QStringList keptEdits;
  for (const QString& name : browser.SelectedNames()) {
    const bool trims = TurnTrimsEdge(EncodeFileName(directory + name), turn);
    // If the second and fourth of four pictures would lose an edge, the question comes at the
    // second and its answer serves the fourth too. Cancelling there leaves the first one turned
    // and ends the run.
    if (trims && !edge) {
      edge = AskEdgeChoice();
      if (!edge) break;
    }
    // The choice is still empty here only when no picture so far would lose an edge, this one
    // included; Trim is then just a value to pass on.
    if (!TurnPictureFileTelling(name, directory, turn, edge.value_or(TEdgeChoice::Trim), trims,
                                keptEdits))
      break;
  }
  // Reached after a break as well, so windows whose files were turned before a cancel or an error
  // are still reported.
  SayTurnedUnderEdits(keptEdits);
}

namespace {

/// The file a name stands for, the same for every name of it.
QString SameFileKey(const QString& path) {
  // The canonical path resolves symbolic links and ".." parts, so a link and its target give the
  // same key. It is empty for a file that does not exist, hence the absolute path as a fallback.
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

// Reloads the unmodified windows that show the turned file and returns the display names of the
// modified ones, which TurnSelection gathers into a single message at the end.
QStringList TVermiluxMain::ShowTurnedFile(const QString& path) {
  const QString turned = SameFileKey(path);
  QStringList keptEdits;
  for (TBasicVLChild* document : Documents()) {
    auto* window = qobject_cast<TVLFilePicChildWin*>(document);
    // The order of the tests matters: the cast is null for other kinds of window, and a picture
    // without a file name has no file to compare.
    if (!window || window->FileName().isEmpty() || SameFileKey(window->FileName()) != turned)
      continue;
    // Edits are the user's work: the window keeps them, and saving puts them over the turn.
    if (window->Modified()) {
      keptEdits << window->DisplayName();
      continue;
    }
    QString error;
    // Reloads under the window's own name, which may be another name for the same file than the
    // path given here.
    if (!window->ReplaceWithFile(window->FileName(), &error)) {
      ShowErrorBox(this, error);
      continue;
    }
    // A quarter turn swaps the sides, 600 x 400 becoming 400 x 600, so the window is fitted again.
    // FitToPicture runs when opening fitted is off or when ZoomToFit returns false.
    if (!openFitted_ || !window->ZoomToFit()) window->FitToPicture();
    RefreshViewer(window, TViewerRefresh::IfShown);
  }
  return keptEdits;
}

void TVermiluxMain::SayTurnedUnderEdits(const QStringList& names) {
  if (names.isEmpty()) return;
  QMessageBox box(QMessageBox::Information, tr("Turn pictures"),
                  names.size() == 1
                      ? tr("%1 was turned on disk, but its window has changes that are not saved: "
                           "it keeps them and shows the picture as it was before the turn. "
                           "Saving it writes that picture over the turned file.")
                            .arg(names.first())
                      : tr("%1 were turned on disk, but their windows have changes that are not "
                           "saved: they keep them and show the pictures as they were before the "
                           "turn. Saving one writes that picture over its turned file.")
                            .arg(names.join(QStringLiteral(", "))),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("TurnedUnderEditsBox"));
  box.exec();
}

// An empty result means Cancel and ends the whole run, whereas Skip is a choice like the others
// and is kept for the later pictures.
std::optional<TEdgeChoice> TVermiluxMain::AskEdgeChoice() {
  QMessageBox box(QMessageBox::Question, tr("Turn pictures"),
                  tr("The width or height of some of these JPEG pictures is not a multiple of "
                     "their block size: a lossless turn would cut off the pixels at that edge."),
                  QMessageBox::NoButton, this);
  box.setObjectName(QStringLiteral("EdgeChoiceBox"));
  QPushButton* trim = box.addButton(tr("Trim the edge"), QMessageBox::AcceptRole);
  trim->setObjectName(QStringLiteral("TrimButton"));
  QPushButton* reencode =
      box.addButton(tr("Re-encode at quality %1").arg(kReencodeQuality), QMessageBox::AcceptRole);
  reencode->setObjectName(QStringLiteral("ReencodeButton"));
  QPushButton* skip = box.addButton(tr("Skip"), QMessageBox::RejectRole);
  skip->setObjectName(QStringLiteral("SkipButton"));
  QPushButton* cancel = box.addButton(QMessageBox::Cancel);
  // Enter picks Skip, the choice that neither cuts off pixels nor re-encodes; Escape or closing
  // the box counts as Cancel.
  box.setDefaultButton(skip);
  box.setEscapeButton(cancel);
  box.exec();
  // The buttons are compared by pointer because the return value of exec() does not identify
  // custom buttons.
  if (box.clickedButton() == trim) return TEdgeChoice::Trim;
  if (box.clickedButton() == reencode) return TEdgeChoice::Reencode;
  if (box.clickedButton() == skip) return TEdgeChoice::Skip;
  return std::nullopt;
}

// Returns false only after an error, which ends the caller's loop. The directory must already end
// in a slash, as the name is appended to it directly.
bool TVermiluxMain::TurnPictureFileTelling(const QString& name, const QString& directory,
                                           TFileTurn turn, TEdgeChoice edge, bool trims,
                                           QStringList& keptEdits) {
  const std::string path = EncodeFileName(directory + name);
  // Taken before the turn: the entry is still the file's. A trimmed picture lost pixels the
  // thumbnail still shows, so it is made anew.
  const std::optional<TCarriedThumbnail> carried =
      trims && edge == TEdgeChoice::Trim ? std::nullopt : ThumbnailToCarry(name, directory);
  TTurnOutcome outcome = TTurnOutcome::Unchanged;
  try {
    outcome = TurnPictureFile(path, turn, edge);
  } catch (const EXBitmapError& e) {
    ShowErrorBox(this, QString::fromStdString(e.what()));
    return false;
  }
  // A picture that was not turned sends no record and reloads no window, but still returns true so
  // that the next one gets its turn.
  if (outcome != TTurnOutcome::Turned) return true;
  // The carried thumbnail is given the same turn as the file. Without one, the record goes out
  // with a null Thumbnail.
  const std::optional<TCarriedThumbnail> turned =
      carried ? TurnedThumbnail(*carried, turn, path) : std::nullopt;
  TFileActionRecord changed{TFileAction::Changed, directory, name, {}};
  changed.Thumbnail = turned ? &*turned : nullptr;
  NotifyFileAction(changed);
  keptEdits += ShowTurnedFile(directory + name);
  return true;
}

}  // namespace vl
