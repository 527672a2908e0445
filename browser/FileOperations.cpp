// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/FileOperations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QDir>
#include <QFile>

#include "browser/RenameJournal.h"
#include "imaging/SafeFile.h"
#include "imaging/XBitmap.h"

namespace vl {
namespace {

constexpr std::size_t kCopyChunk = 1 << 20;
constexpr int kMaxTemporaryNameAttempts = 1000;

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The paths here are absolute, so every one has a parent.
std::string DirectoryOf(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

std::string BaseNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

std::string ExtensionOf(const std::string& name) {
  const auto dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

TFileOpResult Failure(int error, std::string message) {
  return {TFileOpStatus::Failed, error, std::move(message)};
}

bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Whether two spellings lead to one directory entry, as on a file system that ignores letter
// case; two hard links are two entries, and rename(2) between them would do nothing.
bool SameEntry(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return lstat(a.c_str(), &sa) == 0 && lstat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino && sa.st_nlink == 1;
}

class TFd {
 public:
  explicit TFd(int fd) : fd_(fd) {}
  ~TFd() {
    if (fd_ >= 0) close(fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

// 0 or errno. File systems without RENAME_NOREPLACE get link + unlink, which refuses an
// existing target just the same.
int SystemRename(const std::string& from, const std::string& to, bool mayReplace) {
  if (mayReplace) return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return error;
  if (link(from.c_str(), to.c_str()) != 0) return errno;
  if (unlink(from.c_str()) != 0) {
    error = errno;
    unlink(to.c_str());
    return error;
  }
  return 0;
}

int SystemUnlink(const std::string& path) {
  return unlink(path.c_str()) == 0 ? 0 : errno;
}

TFileSystemCalls& Calls() {
  static TFileSystemCalls calls = SystemFileCalls();
  return calls;
}

int RenameNoReplace(const std::string& from, const std::string& to) {
  return Calls().Rename(from, to, false);
}

int RenameReplacing(const std::string& from, const std::string& to) {
  return Calls().Rename(from, to, true);
}

int Unlink(const std::string& path) {
  return Calls().Unlink(path);
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 with errno on failure.
ssize_t ReadFull(int fd, char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

// 0 when both files hold the same bytes, EIO when they differ, else the reading error.
int CompareFiles(const std::string& a, const std::string& b) {
  try {
    const TFd fa(OpenInputFile(a));
    const TFd fb(OpenInputFile(b));
    std::vector<char> ba(kCopyChunk), bb(kCopyChunk);
    for (;;) {
      const ssize_t na = ReadFull(fa.Get(), ba.data(), ba.size());
      const ssize_t nb = ReadFull(fb.Get(), bb.data(), bb.size());
      if (na < 0 || nb < 0) return errno;
      if (na != nb || std::memcmp(ba.data(), bb.data(), static_cast<std::size_t>(na)) != 0)
        return EIO;
      if (na == 0) return 0;
    }
  } catch (const EXBitmapError&) {
    return errno != 0 ? errno : EIO;
  }
}

// Writes the copy through TSafeFile, which leaves the target as it was on any failure.
TFileOpResult WriteCopy(int input, const std::string& source, const std::string& target,
                        bool mayReplace) {
  const std::string what = "Cannot copy " + Quoted(source) + ".\n";
  std::unique_ptr<TSafeFile> output;
  try {
    output = std::make_unique<TSafeFile>(target);
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
      const ssize_t n = ReadFull(input, buffer.data(), buffer.size());
      if (n < 0)
        return Failure(
            errno, what + "Cannot read file " + Quoted(source) + ": " + std::strerror(errno) + ".");
      if (n == 0) break;
      output->Write(buffer.data(), static_cast<std::size_t>(n));
    }
    // Someone may have made the target while the copy was written; it is not ours to replace.
    if (!mayReplace && Exists(target))
      return Failure(EEXIST, what + "The file " + Quoted(target) + " exists already.");
    output->Commit();
  } catch (const EXBitmapError& e) {
    const int error = output && output->WriteError() != 0 ? output->WriteError() : errno;
    return Failure(error, what + e.what());
  }
  return {};
}

/// Whether a copy is all there is, or the first half of a move.
enum class TCopyPurpose { Copy, Move };

// A moved file keeps its permissions. A new copy keeps those the user's mask lets through, as
// TSafeFile gave them to it; a replaced file keeps its own.
void SetModeOfCopy(const std::string& target, mode_t sourceMode, TCopyPurpose purpose,
                   bool replaced) {
  struct stat st {};
  if (purpose == TCopyPurpose::Move)
    chmod(target.c_str(), sourceMode & 0777);
  else if (!replaced && stat(target.c_str(), &st) == 0)
    chmod(target.c_str(), sourceMode & st.st_mode & 0666);
}

// Copies, checks the copy and gives it the source's times.
TFileOpResult CopyChecked(const std::string& source, const std::string& target, bool mayReplace,
                          TCopyPurpose purpose) {
  int fd = -1;
  try {
    fd = OpenInputFile(source);
  } catch (const EXBitmapError& e) {
    const int error = errno;
    return Failure(error, "Cannot copy " + Quoted(source) + ".\n" + e.what());
  }
  const TFd input(fd);
  struct stat st {};
  fstat(input.Get(), &st);
  TFileOpResult written = WriteCopy(input.Get(), source, target, mayReplace);
  if (!written.Ok()) return written;
  if (const int error = CompareFiles(source, target); error != 0) {
    if (!mayReplace) Unlink(target);
    return Failure(error, "The copy " + Quoted(target) + " does not match " + Quoted(source) +
                              " (" + std::strerror(error) + ").");
  }
  SetModeOfCopy(target, st.st_mode, purpose, mayReplace);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  utimensat(AT_FDCWD, target.c_str(), times, 0);
  return {};
}

// Done when the operation may go on, with `mayReplace` set when the target exists and the
// user chose to replace it.
TFileOpResult ResolveExistingTarget(const std::string& source, const std::string& target,
                                    const TReplaceQuestion& ask, const char* verb,
                                    bool& mayReplace) {
  mayReplace = false;
  // Nobody is asked about the target of a file that is not there.
  if (!Exists(source)) {
    const int error = errno;
    return Failure(error, std::string("Cannot ") + verb + " " + Quoted(source) + ": " +
                              std::strerror(error) + ".");
  }
  if (!Exists(target)) return {};
  if (SameFile(source, target))
    return Failure(EINVAL, std::string("Cannot ") + verb + " " + Quoted(source) +
                               ": it is the same file as " + Quoted(target) + ".");
  switch (ask ? ask(target) : TReplaceAnswer::Keep) {
    case TReplaceAnswer::Replace:
      mayReplace = true;
      return {};
    case TReplaceAnswer::Keep:
      return {TFileOpStatus::Declined, EEXIST, {}};
    case TReplaceAnswer::Cancel:
      break;
  }
  return {TFileOpStatus::Cancelled, ECANCELED, {}};
}

std::string RenameFailureMessage(const std::string& directory, const std::string& oldName,
                                 const std::string& newName, int error) {
  const std::string what = "Cannot rename " + Quoted(oldName) + " to " + Quoted(newName) + ": ";
  if (error == EEXIST)
    return what + "a file of that name exists already in " + Quoted(directory) + ".";
  return what + std::strerror(error) + ".";
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// 0 or errno.
int RenameInDirectory(const std::string& directory, const std::string& oldName,
                      const std::string& newName) {
  const std::string from = directory + oldName;
  const std::string to = directory + newName;
  int error = RenameNoReplace(from, to);
  // On a file system that ignores letter case the new spelling names the same file.
  if (error == EEXIST && EqualIgnoringCase(oldName, newName) && SameEntry(from, to))
    error = RenameReplacing(from, to);
  if (error == 0) SyncDirectory(directory);
  return error;
}

std::string DataHome() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty() || QDir::isRelativePath(base))
    base = QDir::homePath() + QStringLiteral("/.local/share");
  return QFile::encodeName(base).toStdString();
}

// QFile::moveToTrash needs the data directory: without one it puts the file into "files/"
// under the working directory and still reports success. So it is made first, and a trash
// that cannot be had there is no trash.
bool MakeDataHome(const std::string& dataHome) {
  std::error_code ignored;
  std::filesystem::create_directories(dataHome, ignored);
  struct stat st {};
  const std::string trash = dataHome + "/Trash";
  return access(dataHome.c_str(), W_OK | X_OK) == 0 &&
         (lstat(trash.c_str(), &st) != 0 || S_ISDIR(st.st_mode));
}

/// A trash directory (with files/ and info/ in it), and what the paths in its info files are
/// relative to: nothing for the home trash, whose paths are absolute, else the volume's top.
struct TTrashPlace {
  std::string Trash;
  std::string Top;
};

// A trash directory of the user's own: made 0700 where it is missing.
bool MakeTrashDirectory(const std::string& dir) {
  if (mkdir(dir.c_str(), S_IRWXU) == 0) return true;
  struct stat st {};
  return errno == EEXIST && lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         access(dir.c_str(), W_OK | X_OK) == 0;
}

// The highest directory above `path` on the same file system: the volume's top.
std::string TopDirectoryOf(const std::string& path, dev_t device) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  while (dir != dir.root_path()) {
    const std::filesystem::path parent = dir.parent_path();
    struct stat st {};
    if (stat(parent.c_str(), &st) != 0 || st.st_dev != device) break;
    dir = parent;
  }
  return dir.string();
}

// The home trash for a file on the data directory's file system; else the volume's shared
// ".Trash/UID" (a sticky directory, not a link) or its ".Trash-UID".
std::optional<TTrashPlace> TrashFor(const std::string& path, dev_t device) {
  const std::string dataHome = DataHome();
  if (!MakeDataHome(dataHome)) return std::nullopt;
  struct stat st {};
  if (stat(dataHome.c_str(), &st) == 0 && st.st_dev == device) {
    const std::string trash = dataHome + "/Trash";
    if (!MakeTrashDirectory(trash)) return std::nullopt;
    return TTrashPlace{trash, {}};
  }
  const std::string top = TopDirectoryOf(path, device);
  const std::string base = top == "/" ? std::string() : top;
  const std::string uid = std::to_string(geteuid());
  const std::string shared = base + "/.Trash";
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 &&
      MakeTrashDirectory(shared + "/" + uid))
    return TTrashPlace{shared + "/" + uid, top};
  if (MakeTrashDirectory(base + "/.Trash-" + uid)) return TTrashPlace{base + "/.Trash-" + uid, top};
  return std::nullopt;
}

// The path as the info file's Path= gives it: percent-encoded, relative to the volume's top
// for a volume's trash.
std::string TrashInfoPath(const std::string& path, const TTrashPlace& place) {
  std::string relative = path;
  if (!place.Top.empty()) relative = path.substr(place.Top == "/" ? 1 : place.Top.size() + 1);
  return QByteArray::fromStdString(relative).toPercentEncoding("/").toStdString();
}

std::string TrashInfoText(const std::string& path, const TTrashPlace& place) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32] = {};
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  return "[Trash Info]\nPath=" + TrashInfoPath(path, place) + "\nDeletionDate=" + date + "\n";
}

// Writes the info file of a file trashed as `name`, checked by reading it back; empty when it
// was written, else why not (and no info file is left).
std::string WriteTrashInfo(const std::string& info, const std::string& text) {
  try {
    TSafeFile file(info);
    file.Write(text.data(), text.size());
    file.CommitAsNewFile();
  } catch (const EXBitmapError& e) {
    return e.what();
  }
  std::vector<std::uint8_t> back;
  if (ReadInputFile(info, back, text.size()) && std::string(back.begin(), back.end()) == text)
    return {};
  Unlink(info);
  return "The trash's record " + Quoted(info) + " could not be written completely.";
}

constexpr char kTemporaryRenamePrefix[] = ".vlrename-";

bool IsTemporaryRenameName(const std::string& name) {
  return name.rfind(kTemporaryRenamePrefix, 0) == 0 && name != kRenameJournalName;
}

using TRenameSteps = std::vector<std::pair<std::string, std::string>>;

// The renames of one batch, each recorded in the journal before it is made. A journal that
// cannot be written stops the batch: every later rename fails with its error.
class TJournaledRenames {
 public:
  TJournaledRenames(const std::string& directory, TRenameJournalWriter& journal,
                    const TRenameStepHandler& onStep)
      : directory_(directory), journal_(journal), onStep_(onStep) {}

  // 0 or errno.
  int Rename(const std::string& from, const std::string& to) {
    if (journalError_ == 0) journalError_ = journal_.Intend(from, to);
    if (journalError_ != 0) return journalError_;
    const int error = RenameInDirectory(directory_, from, to);
    // A lost outcome is found out from the files.
    journal_.Outcome(error == 0);
    if (error == 0) {
      made_.emplace_back(from, to);
      if (onStep_) onStep_(from, to);
    }
    return error;
  }
  int JournalError() const { return journalError_; }
  const TRenameSteps& Made() const { return made_; }

 private:
  const std::string& directory_;
  TRenameJournalWriter& journal_;
  const TRenameStepHandler& onStep_;
  TRenameSteps made_;
  int journalError_ = 0;
};

// Moves a pending batch item out of the way under a temporary name that nobody in the batch
// wants. 0 or errno.
int MoveAside(TJournaledRenames& steps, std::string& current,
              const std::vector<TBatchRename>& renames) {
  for (int n = 1; n <= kMaxTemporaryNameAttempts; ++n) {
    const std::string temporary = kTemporaryRenamePrefix + std::to_string(n) + ExtensionOf(current);
    if (std::any_of(renames.begin(), renames.end(),
                    [&](const TBatchRename& r) { return r.NewName == temporary; }))
      continue;
    const int error = steps.Rename(current, temporary);
    if (error == EEXIST) continue;
    if (error != 0) return error;
    current = temporary;
    return 0;
  }
  return EEXIST;
}

// "a.jpg", then "a.2.jpg", "a.3.jpg", ...
std::string NumberedName(const std::string& name, int n) {
  if (n == 1) return name;
  const std::string extension = ExtensionOf(name);
  return name.substr(0, name.size() - extension.size()) + "." + std::to_string(n) + extension;
}

// Gives a file the first free one of its old name with a number, through `renameTo` (0 or
// errno); the name it got, or empty.
std::string RenameToNumbered(const std::string& oldName,
                             const std::function<int(const std::string&)>& renameTo) {
  for (int n = 2; n <= kMaxTemporaryNameAttempts; ++n) {
    const std::string numbered = NumberedName(oldName, n);
    const int error = renameTo(numbered);
    if (error == 0) return numbered;
    if (error != EEXIST) break;
  }
  return {};
}

// A file that cannot take its old name back (another file has it now) leaves its temporary
// name for the old one with a number; returns the name it has.
std::string NameInSight(TJournaledRenames& steps, const std::string& current,
                        const std::string& oldName) {
  if (!IsTemporaryRenameName(current)) return current;
  const std::string numbered = RenameToNumbered(
      oldName, [&](const std::string& name) { return steps.Rename(current, name); });
  return numbered.empty() ? current : numbered;
}

/// What undoing renames achieved.
struct TUndone {
  int Files = 0;                      ///< files that have their old names again
  std::vector<std::string> Problems;  ///< for the user, one per file that has not
};

// A file that cannot get its old name back never stays under a temporary one: it gets its
// old name with a number.
void UndoStep(const std::string& directory, const std::string& from, const std::string& to,
              const TRenameStepHandler& onStep, TUndone& undone) {
  const int error = RenameNoReplace(directory + to, directory + from);
  if (error == 0) {
    if (onStep) onStep(to, from);
    if (!IsTemporaryRenameName(from)) ++undone.Files;
    return;
  }
  const std::string problem = Quoted(to) + " could not get its old name " + Quoted(from) +
                              " back (" + std::strerror(error) + ")";
  const std::string numbered =
      IsTemporaryRenameName(to)
          ? RenameToNumbered(from,
                             [&](const std::string& name) {
                               return RenameNoReplace(directory + to, directory + name);
                             })
          : std::string();
  if (numbered.empty()) {
    undone.Problems.push_back(problem + "; it is still called " + Quoted(to) + ".");
    return;
  }
  if (onStep) onStep(to, numbered);
  undone.Problems.push_back(problem + "; it is now called " + Quoted(numbered) + ".");
}

// Undoes the renames, last first, so that each name is free again when its file comes back.
TUndone UndoRenames(const std::string& directory, const TRenameSteps& made,
                    const TRenameStepHandler& onStep) {
  TUndone undone;
  for (auto step = made.rbegin(); step != made.rend(); ++step)
    UndoStep(directory, step->first, step->second, onStep, undone);
  SyncDirectory(directory);
  return undone;
}

std::string ProblemsText(const TUndone& undone) {
  std::string text;
  for (const std::string& problem : undone.Problems)
    text += " " + problem;
  return text;
}

// The renames of an interrupted batch that were made. The last one may have been made without
// its outcome recorded: the files tell.
TRenameSteps MadeSteps(const std::string& directory, const std::vector<TJournalStep>& steps) {
  TRenameSteps made;
  for (const TJournalStep& step : steps) {
    const bool done = step.Outcome == TJournalStep::TOutcome::Done ||
                      (step.Outcome == TJournalStep::TOutcome::Unknown &&
                       !Exists(directory + step.From) && Exists(directory + step.To));
    if (done) made.emplace_back(step.From, step.To);
  }
  return made;
}

// Starts the batch's journal, after undoing what an interrupted batch left; 0 or errno.
int StartJournal(const std::string& directory, TRenameJournalWriter& journal,
                 const TRenameStepHandler& onStep) {
  const int error = journal.Create(directory);
  if (error != EEXIST) return error;
  RecoverInterruptedRenames(directory, onStep);
  return journal.Create(directory);
}

// A batch whose journal failed is undone whole: what is not on record could not be undone
// after a crash.
void FailBatch(const std::string& directory, std::vector<TBatchRename>& renames, int error,
               const std::string& problems) {
  const std::string cause =
      error == EEXIST ? "another batch rename is still running in " + Quoted(directory) + "."
                      : "the batch's journal in " + Quoted(directory) + " could not be written (" +
                            std::strerror(error) + "), so no file of the batch was renamed.";
  for (TBatchRename& r : renames) {
    if (r.OldName == r.NewName || !InvalidFileNameReason(r.NewName).empty()) continue;
    r.Result = Failure(error, "Cannot rename " + Quoted(r.OldName) + " to " + Quoted(r.NewName) +
                                  ": " + cause + problems);
  }
}

}  // namespace

TFileSystemCalls SystemFileCalls() {
  return {SystemRename, SystemUnlink};
}

TScopedFileSystemCalls::TScopedFileSystemCalls(TFileSystemCalls calls) : saved_(Calls()) {
  Calls() = std::move(calls);
}

TScopedFileSystemCalls::~TScopedFileSystemCalls() {
  Calls() = std::move(saved_);
}

std::string InvalidFileNameReason(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name == "." || name == "..") return Quoted(name) + " is not a file name";
  if (name.find('/') != std::string::npos) return "a file name cannot contain \"/\"";
  if (name.find('\0') != std::string::npos) return "a file name cannot contain a NUL character";
  if (name.size() > NAME_MAX) return "the name is longer than 255 bytes";
  return {};
}

TFileOpResult CopyFileTo(const std::string& source, const std::string& target,
                         const TReplaceQuestion& ask) {
  bool mayReplace = false;
  TFileOpResult resolved = ResolveExistingTarget(source, target, ask, "copy", mayReplace);
  if (!resolved.Ok()) return resolved;
  return CopyChecked(source, target, mayReplace, TCopyPurpose::Copy);
}

TFileOpResult MoveFileTo(const std::string& source, const std::string& target,
                         const TReplaceQuestion& ask) {
  bool mayReplace = false;
  TFileOpResult resolved = ResolveExistingTarget(source, target, ask, "move", mayReplace);
  if (!resolved.Ok()) return resolved;
  int error = mayReplace ? RenameReplacing(source, target) : RenameNoReplace(source, target);
  if (error == 0) {
    SyncDirectory(DirectoryOf(target));
    SyncDirectory(DirectoryOf(source));
    return {};
  }
  if (error != EXDEV)
    return Failure(error, "Cannot move " + Quoted(source) + " to " + Quoted(target) + ": " +
                              std::strerror(error) + ".");
  // Another file system: the original goes only once its copy is on disk and checked.
  TFileOpResult copied = CopyChecked(source, target, mayReplace, TCopyPurpose::Move);
  if (!copied.Ok()) return copied;
  if ((error = Unlink(source)) != 0) {
    return {TFileOpStatus::CopiedNotRemoved, error,
            "The file was copied to " + Quoted(target) + ", but the original " + Quoted(source) +
                " could not be removed: " + std::strerror(error) + "."};
  }
  SyncDirectory(DirectoryOf(source));
  return {};
}

TFileOpResult RenameFileIn(const std::string& directory, const std::string& oldName,
                           const std::string& newName) {
  if (const std::string reason = InvalidFileNameReason(newName); !reason.empty())
    return Failure(EINVAL, "Cannot rename " + Quoted(oldName) + " to " + Quoted(newName) + ": " +
                               reason + ".");
  if (oldName == newName) return {};
  if (const int error = RenameInDirectory(directory, oldName, newName); error != 0)
    return Failure(error, RenameFailureMessage(directory, oldName, newName, error));
  return {};
}

void RenameFilesIn(const std::string& directory, std::vector<TBatchRename>& renames,
                   const TRenameStepHandler& onStep) {
  struct TPending {
    std::size_t Index;
    std::string Current;
  };
  std::vector<TPending> pending;
  for (std::size_t i = 0; i < renames.size(); ++i) {
    TBatchRename& r = renames[i];
    r.Result = {};
    if (const std::string reason = InvalidFileNameReason(r.NewName); !reason.empty())
      r.Result = RenameFileIn(directory, r.OldName, r.NewName);
    else if (r.OldName != r.NewName)
      pending.push_back({i, r.OldName});
  }
  if (pending.empty()) return;
  TRenameJournalWriter journal;
  if (const int error = StartJournal(directory, journal, onStep); error != 0) {
    FailBatch(directory, renames, error, {});
    return;
  }
  TJournaledRenames steps(directory, journal, onStep);
  auto waits = [&](const TPending& p) {
    return std::any_of(pending.begin(), pending.end(), [&](const TPending& other) {
      return other.Index != p.Index && other.Current == renames[p.Index].NewName;
    });
  };
  while (!pending.empty() && steps.JournalError() == 0) {
    auto ready = std::find_if_not(pending.begin(), pending.end(), waits);
    if (ready == pending.end()) {
      // Every pending file wants another one's name: break the circle.
      TPending& first = pending.front();
      if (const int error = MoveAside(steps, first.Current, renames); error != 0) {
        TBatchRename& r = renames[first.Index];
        r.Result = Failure(error, RenameFailureMessage(directory, r.OldName, r.NewName, error));
        pending.erase(pending.begin());
      }
      continue;
    }
    TBatchRename& r = renames[ready->Index];
    const std::string from = ready->Current;
    if (const int error = steps.Rename(from, r.NewName); error != 0) {
      r.Result = Failure(error, RenameFailureMessage(directory, r.OldName, r.NewName, error));
      if (from != r.OldName && steps.Rename(from, r.OldName) != 0)
        r.Result.Message +=
            " The file is now called " + Quoted(NameInSight(steps, from, r.OldName)) + ".";
    }
    pending.erase(ready);
  }
  if (const int error = steps.JournalError(); error != 0)
    FailBatch(directory, renames, error,
              ProblemsText(UndoRenames(directory, steps.Made(), onStep)));
  journal.Finish();
}

std::string RecoverInterruptedRenames(const std::string& directory,
                                      const TRenameStepHandler& onStep) {
  TInterruptedRenames journal;
  if (!journal.Open(directory)) return {};
  const TUndone undone = UndoRenames(directory, MadeSteps(directory, journal.Steps()), onStep);
  journal.Remove();
  const std::string what = "A batch rename in " + Quoted(directory) + " was interrupted";
  std::string message;
  if (undone.Files == 0 && undone.Problems.empty())
    message = what + " before it renamed any file.";
  else
    message = what + "; it has been undone: " + std::to_string(undone.Files) +
              (undone.Files == 1 ? " file has its" : " files have their") + " old name again.";
  return message + ProblemsText(undone);
}

// The info file goes first, written in full and checked: a trash that holds a file without
// its record cannot give it back. Only then does the file move, and if it cannot, the record
// goes again.
TFileOpResult MoveFileToTrash(const std::string& path, std::string* trashedAs) {
  const std::string what = "Cannot move " + Quoted(path) + " to the trash: ";
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    const int error = errno;
    return Failure(error, what + std::strerror(error) + ".");
  }
  const TFileOpResult noTrash{TFileOpStatus::NoTrash, 0,
                              Quoted(path) + " cannot be moved to the trash."};
  const std::optional<TTrashPlace> place = TrashFor(path, st.st_dev);
  if (!place) return noTrash;
  const std::string files = place->Trash + "/files", infos = place->Trash + "/info";
  if (!MakeTrashDirectory(files) || !MakeTrashDirectory(infos)) return noTrash;
  const std::string text = TrashInfoText(path, *place), name = BaseNameOf(path);
  for (int n = 1; n <= kMaxTemporaryNameAttempts; ++n) {
    const std::string candidate = NumberedName(name, n);
    const std::string where = files + "/" + candidate;
    const std::string info = infos + "/" + candidate + ".trashinfo";
    if (Exists(where) || Exists(info)) continue;
    if (const std::string failed = WriteTrashInfo(info, text); !failed.empty())
      return Failure(EIO, what + failed);
    if (const int error = RenameNoReplace(path, where); error != 0) {
      std::string message = what + std::strerror(error) + ".";
      if (Unlink(info) != 0)
        message += " The trash's record " + Quoted(info) + " of it could not be removed.";
      if (error == EXDEV) return {TFileOpStatus::NoTrash, error, message};
      return Failure(error, message);
    }
    SyncDirectory(files);
    SyncDirectory(DirectoryOf(path));
    if (trashedAs) *trashedAs = where;
    return {};
  }
  return Failure(EEXIST, what + "the trash holds too many files of that name.");
}

TFileOpResult DeleteFileForGood(const std::string& path) {
  if (unlink(path.c_str()) != 0) {
    const int error = errno;
    return Failure(error, "Cannot delete " + Quoted(path) + ": " + std::strerror(error) + ".");
  }
  SyncDirectory(DirectoryOf(path));
  return {};
}

}  // namespace vl
