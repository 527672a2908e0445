#include "imaging/SafeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "imaging/XBitmap.h"

namespace vl {
namespace {

constexpr std::size_t kStreamBufferSize = 1 << 20;

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

}  // namespace

TSafeFile::TSafeFile(const std::string& target) : target_(target) {
  const std::string dir = DirectoryOf(target);
  const auto slash = target.find_last_of('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  tempName_ = dir + "/." + base + ".vltmp-XXXXXX";
  const int fd = mkostemp(tempName_.data(), O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    tempName_.clear();
    Fail("Cannot create file", error);
  }
  // A new file gets the permissions an ordinary create would give it; a replaced file keeps
  // its own.
  struct stat old {};
  const mode_t mode =
      stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~CurrentUmask());
  fchmod(fd, mode);
  stream_ = fdopen(fd, "wb");
  if (!stream_) {
    const int error = errno;
    close(fd);
    Fail("Cannot create file", error);
  }
  std::setvbuf(stream_, nullptr, _IOFBF, kStreamBufferSize);
}

TSafeFile::~TSafeFile() {
  if (stream_) std::fclose(stream_);
  if (!committed_ && !tempName_.empty()) unlink(tempName_.c_str());
}

void TSafeFile::Fail(const std::string& what, int error) {
  throw EFCreateError(what + " " + target_ + ": " + std::strerror(error));
}

void TSafeFile::Write(const void* data, std::size_t size) {
  if (size != 0 && std::fwrite(data, 1, size, stream_) != size) Fail("Cannot write file", errno);
}

void TSafeFile::Commit() {
  if (std::fflush(stream_) != 0 || std::ferror(stream_)) Fail("Cannot write file", errno);
  if (fsync(fileno(stream_)) != 0) Fail("Cannot write file", errno);
  std::FILE* stream = stream_;
  stream_ = nullptr;
  if (std::fclose(stream) != 0) Fail("Cannot write file", errno);
  if (std::rename(tempName_.c_str(), target_.c_str()) != 0) Fail("Cannot replace file", errno);
  committed_ = true;
  // The rename is durable only once the directory entry is on disk.
  const int dirFd = open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    fsync(dirFd);
    close(dirFd);
  }
}

}  // namespace vl
