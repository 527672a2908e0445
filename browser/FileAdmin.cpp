// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/FileAdmin.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include "browser/FileNameCoding.h"
#include "controls/StandardDialog.h"

namespace vl {
namespace {

// Stands between callers that hold text and file routines that work on the file system's bytes:
// names are encoded on the way in, questions and messages decoded on the way out. Copy and move
// hand down a replace question, which is called only when the target exists. Outcomes of
// single-file work go through Reported, which opens the error box where one is due and passes the
// result on for the Shell routines to reduce to a bool. Questions and error boxes go through
// FileAdminPrompts(), looked up at each use, so a replacement takes effect at once.
TFileAdminPrompts& MessageBoxPrompts() {
  static TFileAdminPrompts prompts;
  return prompts;
}

// Not owned, so it must be set back to nullptr before the object it points to dies.
TFileAdminPrompts* currentPrompts = nullptr;

QString Tr(const char* text) {
  return QCoreApplication::translate("FileAdmin", text);
}

// `byDefault` is what Enter picks: No where a yes would lose data, Yes for the trash.
QMessageBox::StandardButton Ask(const QString& text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton byDefault) {
  return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationName(), text,
                               buttons, byDefault);
}

TReplaceQuestion ReplaceQuestion(TConfirm confirm) {
  if (confirm == TConfirm::DontAsk) return [](const std::string&) { return TReplaceAnswer::Keep; };
  return [](const std::string& target) {
    return FileAdminPrompts().AskReplace(DecodeFileName(target));
  };
}

/// Shows the error box of a failed operation; a kept target needs none when the user chose
/// to keep it, but does when nobody was asked.
TFileOpResult Reported(TFileOpResult result, TConfirm confirm, const QString& target) {
  // Declined comes without a message, so unless one is made here the box below would stay shut.
  if (result.Status == TFileOpStatus::Declined && confirm == TConfirm::DontAsk)
    result.Message =
        Tr("The file \"%1\" exists already; it was left as it is.").arg(target).toStdString();
  // An empty message is what keeps Cancel and the user's own No silent.
  if (!result.Message.empty() && !result.Ok())
    FileAdminPrompts().ShowError(DecodeFileName(result.Message));
  return result;
}

}  // namespace

// "/a" becomes "/a/" and "/a/" stays; an empty directory becomes "/", the root.
QString WithSlash(const QString& directory) {
  return directory.endsWith(u'/') ? directory : directory + u'/';
}

TReplaceAnswer TFileAdminPrompts::AskReplace(const QString& target) {
  const auto answer =
      Ask(Tr("The file \"%1\" exists already.\nDo you want to replace the "
             "existing file?")
              .arg(target),
          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
  // Closing the box counts as Cancel, not as No.
  if (answer == QMessageBox::Yes) return TReplaceAnswer::Replace;
  return answer == QMessageBox::No ? TReplaceAnswer::Keep : TReplaceAnswer::Cancel;
}

bool TFileAdminPrompts::AskMoveToTrash(const QString& path) {
  return Ask(Tr("Do you want to move \"%1\" to the trash?").arg(path),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

bool TFileAdminPrompts::AskDeleteForGood(const QString& path, const QString& reason) {
  // Both texts go in with one arg call; chained calls would also replace a "%2" in a file name
  // inside the reason.
  return Ask(Tr("%1\nDo you want to delete \"%2\" for good? It cannot be restored.")
                 .arg(reason, path),
             QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

void TFileAdminPrompts::ShowError(const QString& text) {
  ShowErrorBox(QApplication::activeWindow(), text);
}

TFileAdminPrompts& FileAdminPrompts() {
  return currentPrompts ? *currentPrompts : MessageBoxPrompts();
}

void SetFileAdminPrompts(TFileAdminPrompts* prompts) {
  currentPrompts = prompts;
}

TFileOpResult CopyFileAsking(const QString& fileName, const QString& fromDirectory,
                             const QString& toDirectory, TConfirm confirm) {
  const QString target = WithSlash(toDirectory) + fileName;
  return Reported(CopyFileTo(EncodeFileName(WithSlash(fromDirectory) + fileName),
                             EncodeFileName(target), ReplaceQuestion(confirm)),
                  confirm, target);
}

// Within one file system this is a rename. Across two, the original is removed only after its copy
// compared equal; if that removal fails, both files exist and the status is CopiedNotRemoved.
TFileOpResult MoveFileAsking(const QString& fileName, const QString& fromDirectory,
                             const QString& toDirectory, TConfirm confirm) {
  const QString target = WithSlash(toDirectory) + fileName;
  return Reported(MoveFileTo(EncodeFileName(WithSlash(fromDirectory) + fileName),
                             EncodeFileName(target), ReplaceQuestion(confirm)),
                  confirm, target);
}

TFileOpResult RenameFileAsking(const QString& oldName, const QString& newName,
                               const QString& directory) {
  // Ask puts no question here: a taken name comes back as Failed with its own message, never as
  // Declined.
  return Reported(RenameFileIn(EncodeFileName(WithSlash(directory)), EncodeFileName(oldName),
                               EncodeFileName(newName)),
                  TConfirm::Ask, newName);
}

TFileOpResult DeleteFileAsking(const QString& path, TConfirm confirm) {
  if (confirm == TConfirm::Ask && !FileAdminPrompts().AskMoveToTrash(path))
    return {TFileOpStatus::Declined, 0, {}};
  TFileOpResult trashed = MoveFileToTrash(EncodeFileName(path));
  // Only NoTrash leads on to the second question; after another failure the file stays and
  // deleting for good is not offered.
  if (trashed.Status != TFileOpStatus::NoTrash) return Reported(trashed, confirm, path);
  // No trash on that medium: deleting for good needs the user's own yes.
  if (confirm == TConfirm::DontAsk ||
      !FileAdminPrompts().AskDeleteForGood(path, DecodeFileName(trashed.Message)))
    return {TFileOpStatus::Declined, 0, {}};
  return Reported(DeleteFileForGood(EncodeFileName(path)), confirm, path);
}

// False covers No, Cancel and failure alike.
bool ShellCopyFile(const QString& fileName, const QString& fromDirectory,
                   const QString& toDirectory, TConfirm confirm) {
  return CopyFileAsking(fileName, fromDirectory, toDirectory, confirm).Ok();
}

bool ShellMoveFile(const QString& fileName, const QString& fromDirectory,
                   const QString& toDirectory, TConfirm confirm) {
  return MoveFileAsking(fileName, fromDirectory, toDirectory, confirm).Ok();
}

bool ShellRenameFile(const QString& oldName, const QString& newName, const QString& directory,
                     TConfirm) {
  return RenameFileAsking(oldName, newName, directory).Ok();
}

bool ShellDeleteFile(const QString& path, TConfirm confirm) {
  return DeleteFileAsking(path, confirm).Ok();
}

int RenameFilesAsking(const QString& directory, const std::vector<TRenameRequest>& renames,
                      const std::function<void(const QString&, const QString&)>& onStep) {
  // Same order as `renames`; RenameFilesIn writes each outcome into its item's Result.
  std::vector<TBatchRename> batch;
  batch.reserve(renames.size());
  for (const TRenameRequest& r : renames)
    batch.push_back({EncodeFileName(r.OldName), EncodeFileName(r.NewName), {}});
  RenameFilesIn(EncodeFileName(WithSlash(directory)), batch,
                [&](const std::string& from, const std::string& to) {
                  // Steps may carry temporary names. Swapping a.jpg and b.jpg calls this three
                  // times: a.jpg to .vlrename-1.jpg, b.jpg to a.jpg, .vlrename-1.jpg to b.jpg.
                  // Undone renames are reported too, so a listener must follow the steps in order.
                  if (onStep) onStep(DecodeFileName(from), DecodeFileName(to));
                });
  // Counts items, not steps: the swap above gives 2. An item whose two names are equal counts as
  // well.
  int renamed = 0;
  QStringList refused;
  for (const TBatchRename& r : batch) {
    if (r.Result.Ok())
      ++renamed;
    else
      refused << DecodeFileName(r.Result.Message);
  }
  if (!refused.isEmpty()) FileAdminPrompts().ShowError(refused.join(u'\n'));
  return renamed;
}

}  // namespace vl
