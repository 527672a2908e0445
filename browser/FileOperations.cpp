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
#include <filesystem>
#include <memory>

#include <QDir>
#include <QFile>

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
int RenameNoReplace(const std::string& from, const std::string& to) {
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
    if (!mayReplace) unlink(target.c_str());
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
    error = std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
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

// The home trash, or a volume's ".Trash-UID" or ".Trash/UID".
bool IsTrashDirectory(const std::string& trash, const std::string& dataHome) {
  std::error_code ignored;
  if (std::filesystem::equivalent(trash, dataHome + "/Trash", ignored)) return true;
  const std::string uid = std::to_string(getuid());
  const std::string name = BaseNameOf(trash);
  return name == ".Trash-" + uid || (name == uid && BaseNameOf(DirectoryOf(trash)) == ".Trash");
}

std::string TrashInfoOf(const std::string& where) {
  return DirectoryOf(DirectoryOf(where)) + "/info/" + BaseNameOf(where) + ".trashinfo";
}

// A trashed file lies in TRASH/files/NAME with TRASH/info/NAME.trashinfo beside it.
bool LooksTrashed(const std::string& where, off_t size, const std::string& dataHome) {
  if (where.empty() || where.front() != '/') return false;
  const std::string filesDir = DirectoryOf(where);
  if (BaseNameOf(filesDir) != "files" || !IsTrashDirectory(DirectoryOf(filesDir), dataHome))
    return false;
  struct stat st {};
  return lstat(where.c_str(), &st) == 0 && st.st_size == size && Exists(TrashInfoOf(where));
}

// Puts a file that went somewhere other than a trash back where it was, with the info file
// and the directories made for it gone again (a directory only when it is empty).
void TakeBack(const std::string& where, const std::string& path) {
  if (RenameNoReplace(where, path) != 0) return;
  std::error_code ignored;
  const std::string info = TrashInfoOf(where);
  std::filesystem::remove(info, ignored);
  std::filesystem::remove(DirectoryOf(where), ignored);
  std::filesystem::remove(DirectoryOf(info), ignored);
}

// Moves a pending batch item out of the way under a temporary name that nobody in the batch
// wants. 0 or errno.
int MoveAside(const std::string& directory, std::string& current,
              const std::vector<TBatchRename>& renames, const TRenameStepHandler& onStep) {
  for (int n = 1; n <= kMaxTemporaryNameAttempts; ++n) {
    const std::string temporary = ".vlrename-" + std::to_string(n) + ExtensionOf(current);
    if (std::any_of(renames.begin(), renames.end(),
                    [&](const TBatchRename& r) { return r.NewName == temporary; }))
      continue;
    const int error = RenameNoReplace(directory + current, directory + temporary);
    if (error == EEXIST) continue;
    if (error != 0) return error;
    if (onStep) onStep(current, temporary);
    current = temporary;
    return 0;
  }
  return EEXIST;
}

}  // namespace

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
  int error = mayReplace ? (std::rename(source.c_str(), target.c_str()) == 0 ? 0 : errno)
                         : RenameNoReplace(source, target);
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
  if (unlink(source.c_str()) != 0) {
    error = errno;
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
  auto waits = [&](const TPending& p) {
    return std::any_of(pending.begin(), pending.end(), [&](const TPending& other) {
      return other.Index != p.Index && other.Current == renames[p.Index].NewName;
    });
  };
  while (!pending.empty()) {
    auto ready = std::find_if_not(pending.begin(), pending.end(), waits);
    if (ready == pending.end()) {
      // Every pending file wants another one's name: break the circle.
      TPending& first = pending.front();
      if (const int error = MoveAside(directory, first.Current, renames, onStep); error != 0) {
        TBatchRename& r = renames[first.Index];
        r.Result = Failure(error, RenameFailureMessage(directory, r.OldName, r.NewName, error));
        pending.erase(pending.begin());
      }
      continue;
    }
    TBatchRename& r = renames[ready->Index];
    const std::string from = ready->Current;
    if (const int error = RenameInDirectory(directory, from, r.NewName); error == 0) {
      if (onStep) onStep(from, r.NewName);
    } else {
      r.Result = Failure(error, RenameFailureMessage(directory, r.OldName, r.NewName, error));
      if (from != r.OldName) {
        if (RenameInDirectory(directory, from, r.OldName) == 0) {
          if (onStep) onStep(from, r.OldName);
        } else {
          r.Result.Message += " The file is now called " + Quoted(from) + ".";
        }
      }
    }
    pending.erase(ready);
  }
}

TFileOpResult MoveFileToTrash(const std::string& path, std::string* trashedAs) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    const int error = errno;
    return Failure(error,
                   "Cannot move " + Quoted(path) + " to the trash: " + std::strerror(error) + ".");
  }
  const std::string dataHome = DataHome();
  const TFileOpResult noTrash{TFileOpStatus::NoTrash, 0,
                              Quoted(path) + " cannot be moved to the trash."};
  if (!MakeDataHome(dataHome)) return noTrash;
  QString inTrash;
  if (!QFile::moveToTrash(QFile::decodeName(path.c_str()), &inTrash)) return noTrash;
  const std::string where = QFile::encodeName(inTrash).toStdString();
  if (LooksTrashed(where, st.st_size, dataHome) && !Exists(path)) {
    if (trashedAs) *trashedAs = where;
    return {};
  }
  if (!Exists(path)) TakeBack(where, path);
  if (Exists(path)) return noTrash;
  return Failure(EIO,
                 Quoted(path) + " was not put into a trash; it is now at " + Quoted(where) + ".");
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
