// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Files written so that a failure never costs the old one, and read so that nothing hangs.
///
/// Writing: the new content goes to a temporary file in the target's directory, which is
/// synced and put in place of the target in one step only when it is complete; the directory
/// is synced after that. Where the file system allows, the temporary file has no name until
/// then (O_TMPFILE), so that a process killed part-way leaves nothing behind; elsewhere it is
/// a hidden ".NAME.vltmp-XXXXXX" beside the target.
///
/// Reading: OpenInputFile refuses what is not a regular file before reading from it.

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vl {

/// The kind of temporary file TSafeFile writes to.
enum class TTemporaryFile {
  UnnamedWhenPossible,  ///< unnamed; a named one where the file system has no unnamed files
  Named,                ///< always named (the fallback, chosen by tests)
};

class TSafeFile {
 public:
  /// Refuses a target that exists and is write-protected or not a regular file, then creates
  /// the temporary file next to `target`; throws EFCreateError naming the file and the cause.
  explicit TSafeFile(const std::string& target,
                     TTemporaryFile kind = TTemporaryFile::UnnamedWhenPossible);
  /// Removes the temporary file unless Commit succeeded.
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  /// The buffered stream to write the new content to.
  std::FILE* Stream() { return stream_; }
  /// Writes bytes; throws EFCreateError on failure.
  void Write(const void* data, std::size_t size);
  /// errno of the first write to the file that failed (through Stream or Write); 0 while
  /// none did.
  int WriteError() const { return sink_.Error; }
  /// Gives the new file exactly these permissions, whatever the old one had (a private cache
  /// tightens a file that was readable by others).
  void SetPermissions(mode_t mode);
  /// Whether the temporary file is an unnamed one.
  bool Unnamed() const { return tempName_.empty(); }
  /// Flushes and syncs the content, puts it in place of the target and syncs the directory.
  /// Throws EFCreateError (the target then is as it was).
  void Commit();
  /// As Commit, but only where no file of the target's name exists: fails with EEXIST (the
  /// error in the message) rather than replace one.
  void CommitAsNewFile();

 private:
  /// What the stream writes through; its address is the stream's cookie.
  struct TSink {
    int Fd = -1;
    int Error = 0;
  };

  static ssize_t WriteToSink(void* cookie, const char* data, std::size_t size);
  static int CloseSink(void* cookie);

  mode_t CheckTarget() const;
  int CreateUnnamed(mode_t mode);
  int CreateNamed();
  void OpenStream(int fd);
  void CommitWith(bool mayReplace);
  void LinkIntoPlace(bool mayReplace);
  [[noreturn]] void FailCreate(int error) const;
  [[noreturn]] void Fail(const std::string& what, int error) const;

  std::string target_;
  std::string tempName_;  ///< the named temporary file; empty for an unnamed one
  TSink sink_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
  int termSlot_ = -1;  ///< where the SIGTERM handler finds the named temporary file
};

/// Makes the directory's entries durable: a file created, renamed or removed in it is only
/// kept through a crash once the directory itself is synced. Does nothing when the directory
/// cannot be opened.
void SyncDirectory(const std::string& directory);

/// Opens an existing file for reading without ever waiting on it: a directory, FIFO, device or
/// socket is refused before it is opened, with EFOpenError "Cannot open file "NAME". It is a
/// FIFO (named pipe), not a regular file." (and so on); a file that cannot be opened gives
/// errno's text. Returns a blocking, close-on-exec descriptor that the caller closes.
int OpenInputFile(const std::string& fileName);

/// Reads a whole regular file (opened as OpenInputFile does) of at most maxSize bytes into
/// bytes; false when it cannot be opened or read, or is larger.
bool ReadInputFile(const std::string& fileName, std::vector<std::uint8_t>& bytes,
                   std::uint64_t maxSize);

}  // namespace vl
