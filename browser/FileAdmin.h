// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The browser's file commands as a desktop user expects them: copy, move and rename ask
/// before an existing file is replaced (a rename never replaces one), a deleted file goes to
/// the trash after a question, and a failure shows an error box that names the file and the
/// cause. Each Shell routine returns true only when the file really was copied, moved,
/// renamed or trashed. The file work itself is in FileOperations.

#include <string>
#include <vector>

#include <QString>

#include "browser/FileOperations.h"

namespace vl {

/// The directory with a trailing '/'.
QString WithSlash(const QString& directory);

/// Whether the routine asks the user before it acts.
enum class TConfirm {
  Ask,
  /// No question: an existing target is kept (never replaced) and a file is trashed at once;
  /// one that no trash can take is not deleted. Errors are still shown.
  DontAsk,
};

/// The questions and the error box, replaceable so that tests can answer them.
class TFileAdminPrompts {
 public:
  virtual ~TFileAdminPrompts() = default;
  /// "... exists already. Do you want to replace the existing file?" Yes / No / Cancel.
  virtual TReplaceAnswer AskReplace(const QString& target);
  /// "Do you want to move ... to the trash?" Yes / No.
  virtual bool AskMoveToTrash(const QString& path);
  /// The file cannot go to the trash: "Do you want to delete it for good?" Yes / No.
  virtual bool AskDeleteForGood(const QString& path, const QString& reason);
  /// The error box.
  virtual void ShowError(const QString& text);
};

/// The prompts in use: message boxes, unless SetFileAdminPrompts put others in their place.
TFileAdminPrompts& FileAdminPrompts();
/// Puts `prompts` (owned by the caller) in place of the message boxes; nullptr restores them.
void SetFileAdminPrompts(TFileAdminPrompts* prompts);

/// The routines below with the whole outcome, for callers that tell "No" from "Cancel"
/// (a command over several files stops at Cancel). Directories end in '/' or not.
TFileOpResult CopyFileAsking(const QString& fileName, const QString& fromDirectory,
                             const QString& toDirectory, TConfirm confirm = TConfirm::Ask);
TFileOpResult MoveFileAsking(const QString& fileName, const QString& fromDirectory,
                             const QString& toDirectory, TConfirm confirm = TConfirm::Ask);
TFileOpResult RenameFileAsking(const QString& oldName, const QString& newName,
                               const QString& directory);
TFileOpResult DeleteFileAsking(const QString& path, TConfirm confirm = TConfirm::Ask);

/// Copies fromDirectory/fileName to toDirectory/fileName.
bool ShellCopyFile(const QString& fileName, const QString& fromDirectory,
                   const QString& toDirectory, TConfirm confirm = TConfirm::Ask);
/// Moves fromDirectory/fileName to toDirectory/fileName.
bool ShellMoveFile(const QString& fileName, const QString& fromDirectory,
                   const QString& toDirectory, TConfirm confirm = TConfirm::Ask);
/// Renames directory/oldName to directory/newName; never replaces a file, so there is nothing
/// to confirm.
bool ShellRenameFile(const QString& oldName, const QString& newName, const QString& directory,
                     TConfirm confirm = TConfirm::Ask);
/// Moves `path` to the trash.
bool ShellDeleteFile(const QString& path, TConfirm confirm = TConfirm::Ask);

/// One rename of "Rename pictures".
struct TRenameRequest {
  QString OldName;
  QString NewName;
};

/// Renames files of `directory` as RenameFilesIn does, calls `onStep` after each rename
/// really made (old name, new name) and shows one error box listing those refused. Returns
/// how many files got their new names.
int RenameFilesAsking(const QString& directory, const std::vector<TRenameRequest>& renames,
                      const std::function<void(const QString&, const QString&)>& onStep);

}  // namespace vl
