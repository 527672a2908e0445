// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The file work behind the browser's copy, move, rename and delete, free of widgets: every
/// operation says what really happened and why not, and asks its caller (through a callback)
/// before it replaces anything. No operation ever replaces a file silently, and a rename never
/// replaces one at all.

#include <functional>
#include <string>
#include <vector>

namespace vl {

/// What the user chose when the target exists already.
enum class TReplaceAnswer {
  Replace,  ///< put the new file in place of the existing one
  Keep,     ///< leave both as they are; this file is not copied or moved
  Cancel,   ///< leave both as they are and stop the whole command
};

/// Asked with the full path of the existing target.
using TReplaceQuestion = std::function<TReplaceAnswer(const std::string& target)>;

enum class TFileOpStatus {
  Done,              ///< the file really was copied, moved, renamed, trashed or deleted
  Declined,          ///< the user kept the existing target
  Cancelled,         ///< the user cancelled
  Failed,            ///< nothing changed; Message says why
  CopiedNotRemoved,  ///< a move copied the file but could not remove the original: both exist
  NoTrash,           ///< no trash can take the file; it is untouched
};

struct TFileOpResult {
  TFileOpStatus Status = TFileOpStatus::Done;
  int Error = 0;        ///< errno of the failure, when there was one
  std::string Message;  ///< for the user: names the file and the cause
  bool Ok() const { return Status == TFileOpStatus::Done; }
};

/// Copies `source` to the file `target` through a synced temporary file in the target's
/// directory, checks the copy's size and content against the source and gives it the
/// source's modification time. An existing target is replaced only when `ask` says so.
TFileOpResult CopyFileTo(const std::string& source, const std::string& target,
                         const TReplaceQuestion& ask);

/// Moves `source` to `target`: a rename on one file system; across file systems a checked
/// copy as CopyFileTo, after which the source is removed. An existing target is replaced only
/// when `ask` says so.
TFileOpResult MoveFileTo(const std::string& source, const std::string& target,
                         const TReplaceQuestion& ask);

/// Renames `oldName` to `newName` in `directory` (ending in '/'); never replaces a file.
/// Names that differ only in letter case are different names.
TFileOpResult RenameFileIn(const std::string& directory, const std::string& oldName,
                           const std::string& newName);

/// One rename of a batch, and what became of it.
struct TBatchRename {
  std::string OldName;
  std::string NewName;
  TFileOpResult Result;
};

/// Called after each rename a batch really made, in order (including any step through a
/// temporary name), so that whoever shows the directory can follow.
using TRenameStepHandler = std::function<void(const std::string& from, const std::string& to)>;

/// Renames many files of one directory. A file whose new name is another file's old name
/// waits until that one has moved; files that would take each other's names go through a
/// temporary name. No rename replaces a file, so a refused one leaves its file as it was.
/// The batch keeps a journal in the directory while it runs (browser/RenameJournal.h); a batch
/// that cannot keep one is undone and renames nothing.
void RenameFilesIn(const std::string& directory, std::vector<TBatchRename>& renames,
                   const TRenameStepHandler& onStep);

/// Undoes what a batch rename that was interrupted (its journal left in `directory`, ending in
/// '/') had done, and says so: which files have their old names again, and any that could not
/// (none stays under a temporary name). Empty when there was no such batch, or it is still
/// running. `onStep` follows each rename made.
std::string RecoverInterruptedRenames(const std::string& directory,
                                      const TRenameStepHandler& onStep = {});

/// Moves `path` to the user's trash (the freedesktop trash: the home trash, or the trash of
/// the file's own volume) with its .trashinfo, and accepts that only when the file is found
/// there and gone from where it was. NoTrash when no trash can take it.
TFileOpResult MoveFileToTrash(const std::string& path, std::string* trashedAs = nullptr);

/// Removes `path` for good.
TFileOpResult DeleteFileForGood(const std::string& path);

/// Why `name` cannot be a file name in a directory (empty when it can).
std::string InvalidFileNameReason(const std::string& name);

/// The calls through which the operations rename and remove files; each gives 0 or errno.
/// Rename with `mayReplace` false never replaces a file. Tests put in calls that fail at a
/// chosen step, to see what a failure there leaves.
struct TFileSystemCalls {
  std::function<int(const std::string& from, const std::string& to, bool mayReplace)> Rename;
  std::function<int(const std::string& path)> Unlink;
};

/// The system's own calls.
TFileSystemCalls SystemFileCalls();

/// Puts other calls in place of the current ones while it lives.
class TScopedFileSystemCalls {
 public:
  explicit TScopedFileSystemCalls(TFileSystemCalls calls);
  ~TScopedFileSystemCalls();
  TScopedFileSystemCalls(const TScopedFileSystemCalls&) = delete;
  TScopedFileSystemCalls& operator=(const TScopedFileSystemCalls&) = delete;

 private:
  TFileSystemCalls saved_;
};

}  // namespace vl
