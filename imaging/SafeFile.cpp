// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <vector>

#include "imaging/XBitmap.h"

namespace vl {
namespace {

constexpr std::size_t kStreamBufferSize = 1 << 20;
// Keeps ".NAME.vltmp-XXXXXX" within the 255 bytes a file name may have.
constexpr std::size_t kMaxBaseInTemporaryName = 200;

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// umask() both reads and sets the mask, which would race with other threads; the kernel
// reports the current mask in /proc.
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
  }
  return 022;
}

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

bool InGroup(gid_t gid) {
  if (gid == getegid()) return true;
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[static_cast<std::size_t>(i)] == gid) return true;
  return false;
}

// The write bit of the class of users the caller belongs to. Root counts as the owner: it may
// write anything, but a file its owner protected should stop it as it stops everyone else.
bool IsWriteProtected(const struct stat& st) {
  const uid_t uid = geteuid();
  if (uid == 0 || uid == st.st_uid) return (st.st_mode & S_IWUSR) == 0;
  if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) == 0;
  return (st.st_mode & S_IWOTH) == 0;
}

// Errors with which open(O_TMPFILE) says that the file system (or an older kernel) has no
// unnamed files.
bool LacksUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// An unnamed file is linked in through its /proc entry (linkat with AT_EMPTY_PATH would need
// a capability); without /proc only named files can be put in place.
std::string ProcPathOf(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

bool ProcFdAvailable() {
  return access("/proc/self/fd", X_OK) == 0;
}

std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned counter = 0;
    const unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + ++counter;
    for (std::size_t i = 0; i < sizeof bytes; ++i)
      bytes[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string suffix;
  for (unsigned char b : bytes)
    suffix += kLetters[b % (sizeof kLetters - 1)];
  return suffix;
}

std::string TemporaryPrefixFor(const std::string& target) {
  return DirectoryOf(target) + "/." + BaseNameOf(target).substr(0, kMaxBaseInTemporaryName) +
         ".vltmp-";
}

[[noreturn]] void FailNotRegular(const std::string& fileName, mode_t mode) {
  throw EFOpenError("Cannot open file " + Quoted(fileName) + ". It is " + KindOf(mode) +
                    (S_ISDIR(mode) ? "." : ", not a regular file."));
}

// The kernel's own file systems (/proc, /sys and their kind) show "regular" files whose reads
// can block for good (/proc/kmsg) or never end; none of them holds a picture or our data.
bool IsKernelFileSystem(const struct statfs& fs) {
  static constexpr std::int64_t kKernelFileSystems[] = {
      0x9fa0,      // proc
      0x62656572,  // sysfs
      0x64626720,  // debugfs
      0x74726163,  // tracefs
      0x73636673,  // securityfs
      0x27e0eb,    // cgroup
      0x63677270,  // cgroup2
      0x62656570,  // configfs
      0xde5e81e4,  // efivarfs
      0xcafe4a11,  // bpf
      0x6165676c,  // pstore
  };
  const auto type = static_cast<std::int64_t>(fs.f_type);
  return std::find(std::begin(kKernelFileSystems), std::end(kKernelFileSystems), type) !=
         std::end(kKernelFileSystems);
}

[[noreturn]] void FailKernelFile(const std::string& fileName) {
  throw EFOpenError("Cannot open file " + Quoted(fileName) +
                    ". It is a file of the kernel (/proc, /sys), not a regular file.");
}

// ---- named temporary files left by a process that was killed --------------------------

// When this process started: a temporary file older than that is no save of ours in progress.
const std::time_t kProcessStart = std::time(nullptr);

// ".NAME.vltmp-" and six letters or digits, as TemporaryPrefixFor and RandomSuffix make them.
bool IsOurTemporaryName(const char* name) {
  static constexpr char kMark[] = ".vltmp-";
  const std::size_t length = std::strlen(name);
  constexpr std::size_t kSuffix = 6, kMarkLength = sizeof kMark - 1;
  if (name[0] != '.' || length < 1 + kMarkLength + kSuffix) return false;
  if (std::strncmp(name + length - kSuffix - kMarkLength, kMark, kMarkLength) != 0) return false;
  return std::all_of(name + length - kSuffix, name + length,
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes our own stale temporary files from `dir`, once per directory and run.
void RemoveStaleTemporaries(const std::string& dir) {
  static std::mutex mutex;
  static std::set<std::string> cleaned;
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!cleaned.insert(dir).second) return;
  }
  DIR* listing = opendir(dir.c_str());
  if (!listing) return;
  const int dirFd = dirfd(listing);
  while (const dirent* entry = readdir(listing)) {
    if (!IsOurTemporaryName(entry->d_name)) continue;
    struct stat st {};
    if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_uid == geteuid() && st.st_mtime < kProcessStart)
      unlinkat(dirFd, entry->d_name, 0);
  }
  closedir(listing);
}

// The named temporary files being written now, for the SIGTERM handler: fixed slots of plain
// characters, since a handler may neither allocate nor lock.
constexpr std::size_t kTemporarySlots = 64;
struct TTemporarySlot {
  std::atomic<bool> InUse{false};
  char Path[PATH_MAX] = {};
};
TTemporarySlot gTemporaries[kTemporarySlots];

void RemoveTemporariesAndEnd(int signal) {
  for (TTemporarySlot& slot : gTemporaries)
    if (slot.InUse.load()) unlink(slot.Path);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

// Installed only where nobody else handles SIGTERM.
void InstallTermHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    if (sigaction(SIGTERM, nullptr, &old) != 0 || old.sa_handler != SIG_DFL ||
        (old.sa_flags & SA_SIGINFO) != 0)
      return;
    struct sigaction handler {};
    handler.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGTERM, &handler, nullptr);
  });
}

// A slot for the name, or -1 when all are taken (the file then is only cleaned up later).
int HoldTemporaryName(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  InstallTermHandler();
  for (std::size_t i = 0; i < kTemporarySlots; ++i) {
    TTemporarySlot& slot = gTemporaries[i];
    bool expected = false;
    if (!slot.InUse.compare_exchange_strong(expected, true)) continue;
    // Filled while marked in use: the handler may see a half-written path, never a stale
    // one that another save reuses.
    std::memcpy(slot.Path, path.c_str(), path.size() + 1);
    return static_cast<int>(i);
  }
  return -1;
}

void ReleaseTemporaryName(int slot) {
  if (slot >= 0) gTemporaries[slot].InUse.store(false);
}

}  // namespace

void SyncDirectory(const std::string& directory) {
  const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  fsync(dirFd);
  close(dirFd);
}

TSafeFile::TSafeFile(const std::string& target, TTemporaryFile kind) : target_(target) {
  RemoveStaleTemporaries(DirectoryOf(target_));
  const mode_t mode = CheckTarget();
  int fd = -1;
  if (kind == TTemporaryFile::UnnamedWhenPossible && ProcFdAvailable()) fd = CreateUnnamed(mode);
  if (fd < 0) fd = CreateNamed();
  // A new file gets the permissions an ordinary create would give it; a replaced file keeps
  // its own.
  fchmod(fd, mode);
  OpenStream(fd);
}

TSafeFile::~TSafeFile() {
  if (stream_) std::fclose(stream_);
  if (!committed_ && !tempName_.empty()) unlink(tempName_.c_str());
  ReleaseTemporaryName(termSlot_);
}

// Returns the mode the new file gets.
mode_t TSafeFile::CheckTarget() const {
  struct stat old {};
  if (stat(target_.c_str(), &old) != 0) return 0666 & ~CurrentUmask();
  if (!S_ISREG(old.st_mode))
    throw EFCreateError("Cannot replace " + Quoted(target_) + ": it is " + KindOf(old.st_mode) +
                        ", not a regular file.");
  if (IsWriteProtected(old))
    throw EFCreateError("File " + Quoted(target_) + " is write-protected.");
  return old.st_mode & 07777;
}

// -1 when the file system has no unnamed files.
int TSafeFile::CreateUnnamed(mode_t mode) {
  const int fd = open(DirectoryOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd >= 0) return fd;
  const int error = errno;
  if (LacksUnnamedFiles(error)) return -1;
  FailCreate(error);
}

int TSafeFile::CreateNamed() {
  tempName_ = TemporaryPrefixFor(target_) + "XXXXXX";
  // Held before the file exists, so that a SIGTERM at any point finds its name.
  termSlot_ = HoldTemporaryName(tempName_);
  const int fd = mkostemp(tempName_.data(), O_CLOEXEC);
  if (termSlot_ >= 0)
    std::memcpy(gTemporaries[termSlot_].Path, tempName_.c_str(), tempName_.size() + 1);
  if (fd >= 0) return fd;
  const int error = errno;
  tempName_.clear();
  FailCreate(error);
}

// The stream writes through a cookie, because stdio does not keep errno of a failed write(2)
// reliably. The cookie's contract is the count of bytes written, 0 on an error: stdio takes a
// negative count as progress and reads past the caller's data.
ssize_t TSafeFile::WriteToSink(void* cookie, const char* data, std::size_t size) {
  auto* sink = static_cast<TSink*>(cookie);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(sink->Fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (sink->Error == 0) sink->Error = n < 0 ? errno : EIO;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

int TSafeFile::CloseSink(void* cookie) {
  auto* sink = static_cast<TSink*>(cookie);
  const int result = ::close(sink->Fd);
  sink->Fd = -1;
  return result;
}

void TSafeFile::OpenStream(int fd) {
  sink_.Fd = fd;
  stream_ =
      fopencookie(&sink_, "wb", cookie_io_functions_t{nullptr, WriteToSink, nullptr, CloseSink});
  if (!stream_) {
    const int error = errno;
    close(fd);
    sink_.Fd = -1;
    FailCreate(error);
  }
  std::setvbuf(stream_, nullptr, _IOFBF, kStreamBufferSize);
}

void TSafeFile::FailCreate(int error) const {
  const std::string dir = Quoted(DirectoryOf(target_));
  std::string cause;
  switch (error) {
    case EACCES:
    case EPERM:
      cause = "the directory " + dir + " is not writable";
      break;
    case EROFS:
      cause = "the directory " + dir + " is on a read-only file system";
      break;
    case ENOENT:
      cause = "the directory " + dir + " does not exist";
      break;
    case ENOTDIR:
      cause = "a part of the path " + dir + " is not a directory";
      break;
    default:
      cause = std::strerror(error);
  }
  throw EFCreateError("Cannot create file " + Quoted(target_) + ": " + cause + ".");
}

void TSafeFile::Fail(const std::string& what, int error) const {
  throw EFCreateError(what + " " + Quoted(target_) + ": " + std::strerror(error) + ".");
}

void TSafeFile::SetPermissions(mode_t mode) {
  if (fchmod(sink_.Fd, mode) != 0) Fail("Cannot set the permissions of", errno);
}

void TSafeFile::Write(const void* data, std::size_t size) {
  if (size != 0 && std::fwrite(data, 1, size, stream_) != size)
    Fail("Cannot write file", sink_.Error != 0 ? sink_.Error : EIO);
}

void TSafeFile::Commit() {
  CommitWith(true);
}

void TSafeFile::CommitAsNewFile() {
  CommitWith(false);
}

void TSafeFile::CommitWith(bool mayReplace) {
  if (std::fflush(stream_) != 0 || std::ferror(stream_))
    Fail("Cannot write file", sink_.Error != 0 ? sink_.Error : EIO);
  if (fsync(sink_.Fd) != 0) Fail("Cannot write file", errno);
  if (tempName_.empty()) {
    LinkIntoPlace(mayReplace);
  } else if (mayReplace) {
    if (std::rename(tempName_.c_str(), target_.c_str()) != 0) Fail("Cannot replace file", errno);
  } else {
    // A second name that can only be new, then the temporary one goes.
    if (link(tempName_.c_str(), target_.c_str()) != 0) Fail("Cannot create file", errno);
    unlink(tempName_.c_str());
  }
  committed_ = true;
  ReleaseTemporaryName(termSlot_);
  termSlot_ = -1;
  // The content is on disk already; closing cannot lose it.
  std::fclose(stream_);
  stream_ = nullptr;
  // The new name is durable only once the directory entry is on disk.
  SyncDirectory(DirectoryOf(target_));
}

// A new target is the unnamed file's first name. An existing one is replaced in one step: the
// complete file gets a temporary name, which the rename over the target takes away again.
void TSafeFile::LinkIntoPlace(bool mayReplace) {
  const std::string source = ProcPathOf(sink_.Fd);
  auto link = [&](const std::string& name) {
    return linkat(AT_FDCWD, source.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                            : errno;
  };
  int error = link(target_);
  if (error == 0) return;
  if (error != EEXIST) Fail("Cannot replace file", error);
  if (!mayReplace) Fail("Cannot create file", error);
  const std::string prefix = TemporaryPrefixFor(target_);
  std::string linked;
  for (int attempt = 0; attempt < 100; ++attempt) {
    linked = prefix + RandomSuffix();
    error = link(linked);
    if (error != EEXIST) break;
  }
  if (error != 0) Fail("Cannot replace file", error);
  if (std::rename(linked.c_str(), target_.c_str()) != 0) {
    error = errno;
    unlink(linked.c_str());
    Fail("Cannot replace file", error);
  }
}

int OpenInputFile(const std::string& fileName) {
  // stat first, so that no device or FIFO is ever opened; fstat after, for the file really
  // opened.
  struct stat st {};
  if (stat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    FailNotRegular(fileName, st.st_mode);
  struct statfs fs {};
  if (statfs(fileName.c_str(), &fs) == 0 && IsKernelFileSystem(fs)) FailKernelFile(fileName);
  const int fd = open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0)
    throw EFOpenError("Cannot open file " + Quoted(fileName) + ". " + std::strerror(errno));
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    throw EFOpenError("Cannot open file " + Quoted(fileName) + ". " + std::strerror(error));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    FailNotRegular(fileName, st.st_mode);
  }
  if (fstatfs(fd, &fs) == 0 && IsKernelFileSystem(fs)) {
    close(fd);
    FailKernelFile(fileName);
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    const int error = errno;
    close(fd);
    throw EFOpenError("Cannot open file " + Quoted(fileName) + ". " + std::strerror(error));
  }
  return fd;
}

bool ReadInputFile(const std::string& fileName, std::vector<std::uint8_t>& bytes,
                   std::uint64_t maxSize) {
  int fd = -1;
  try {
    fd = OpenInputFile(fileName);
  } catch (const std::exception&) {
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && static_cast<std::uint64_t>(st.st_size) <= maxSize;
  if (ok) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace vl
