// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/RenameJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "imaging/SafeFile.h"

namespace vl {
namespace {

constexpr char kHeader[] = "vermilux batch rename 1\n";
// A journal has a line per rename of one directory; anything longer is not ours.
constexpr std::uint64_t kMaxJournalSize = 64 << 20;

std::string Escaped(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

// False for an escape that Escaped never writes.
bool Unescape(const std::string& text, std::string& name) {
  name.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      name += text[i];
      continue;
    }
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\':
        name += '\\';
        break;
      case 't':
        name += '\t';
        break;
      case 'n':
        name += '\n';
        break;
      default:
        return false;
    }
  }
  return !name.empty();
}

int WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// A journal with no name yet, so that it is locked and has its header from the moment it
// appears; -1 where the file system has no unnamed files.
int CreateUnnamed(const std::string& directory) {
  return open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
}

int LinkUnnamed(int fd, const std::string& path) {
  const std::string source = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
}

// Splits the journal into lines; a last line without its end was cut off and is dropped.
std::vector<std::string> CompleteLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// The steps of the lines after the header, up to the first line that makes no sense.
std::vector<TJournalStep> ParseSteps(const std::vector<std::string>& lines) {
  std::vector<TJournalStep> steps;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if ((line == "D" || line == "X") && !steps.empty() &&
        steps.back().Outcome == TJournalStep::TOutcome::Unknown) {
      steps.back().Outcome =
          line == "D" ? TJournalStep::TOutcome::Done : TJournalStep::TOutcome::Refused;
      continue;
    }
    const auto tab = line.find('\t', 2);
    TJournalStep step;
    if (line.rfind("R\t", 0) != 0 || tab == std::string::npos ||
        !Unescape(line.substr(2, tab - 2), step.From) || !Unescape(line.substr(tab + 1), step.To))
      break;
    steps.push_back(std::move(step));
  }
  return steps;
}

}  // namespace

// ---- the running batch ---------------------------------------------------------------------

TRenameJournalWriter::~TRenameJournalWriter() {
  if (fd_ >= 0) close(fd_);
}

int TRenameJournalWriter::Create(const std::string& directory) {
  directory_ = directory;
  const std::string path = directory + kRenameJournalName;
  int fd = CreateUnnamed(directory);
  const bool unnamed = fd >= 0 && access("/proc/self/fd", X_OK) == 0;
  if (!unnamed) {
    if (fd >= 0) close(fd);
    fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  }
  if (fd < 0) return errno;
  int error = flock(fd, LOCK_EX) == 0 ? 0 : errno;
  if (error == 0) error = WriteAll(fd, kHeader);
  if (error == 0 && fdatasync(fd) != 0) error = errno;
  if (error == 0 && unnamed) error = LinkUnnamed(fd, path);
  if (error != 0) {
    if (!unnamed) unlink(path.c_str());
    close(fd);
    return error;
  }
  fd_ = fd;
  SyncDirectory(directory);
  return 0;
}

int TRenameJournalWriter::Append(const std::string& line, bool sync) {
  if (fd_ < 0) return EBADF;
  if (const int error = WriteAll(fd_, line); error != 0) return error;
  return !sync || fdatasync(fd_) == 0 ? 0 : errno;
}

int TRenameJournalWriter::Intend(const std::string& from, const std::string& to) {
  return Append("R\t" + Escaped(from) + "\t" + Escaped(to) + "\n", true);
}

// Not synced: the next Intend syncs it, and a lost outcome is found out from the files.
int TRenameJournalWriter::Outcome(bool done) {
  return Append(done ? "D\n" : "X\n", false);
}

void TRenameJournalWriter::Finish() {
  if (fd_ < 0) return;
  // Removed while still locked, so that whoever waits for the lock finds it gone.
  unlink((directory_ + kRenameJournalName).c_str());
  SyncDirectory(directory_);
  close(fd_);
  fd_ = -1;
}

// ---- an interrupted batch ------------------------------------------------------------------

TInterruptedRenames::~TInterruptedRenames() {
  if (fd_ >= 0) close(fd_);
}

bool TInterruptedRenames::Open(const std::string& directory) {
  directory_ = directory;
  const std::string path = directory + kRenameJournalName;
  const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {
  }, named{};
  // A batch that ended while we waited has removed the journal: nothing is left to undo.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      opened.st_nlink == 0 || lstat(path.c_str(), &named) != 0 || named.st_ino != opened.st_ino ||
      static_cast<std::uint64_t>(opened.st_size) > kMaxJournalSize) {
    close(fd);
    return false;
  }
  fd_ = fd;
  std::string text(static_cast<std::size_t>(opened.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = pread(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  text.resize(done);
  const std::vector<std::string> lines = CompleteLines(text);
  // A journal cut off in its header never saw a rename; a file of that name that is no
  // journal of ours is left alone.
  if (!lines.empty() && lines[0] + "\n" != kHeader) {
    close(fd_);
    fd_ = -1;
    return false;
  }
  steps_ = ParseSteps(lines);
  return true;
}

void TInterruptedRenames::Remove() {
  if (fd_ < 0) return;
  unlink((directory_ + kRenameJournalName).c_str());
  SyncDirectory(directory_);
  close(fd_);
  fd_ = -1;
}

}  // namespace vl
