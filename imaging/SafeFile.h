#pragma once
/// Replacing a file so that a failure leaves the old one intact: the new content goes to a
/// temporary file in the same directory, which is synced and renamed over the target, and the
/// directory is synced after the rename.

#include <cstdio>
#include <string>

namespace vl {

class TSafeFile {
 public:
  /// Creates the temporary file next to `target`; throws EFCreateError when it cannot.
  explicit TSafeFile(const std::string& target);
  /// Removes the temporary file unless Commit succeeded.
  ~TSafeFile();
  TSafeFile(const TSafeFile&) = delete;
  TSafeFile& operator=(const TSafeFile&) = delete;

  /// The buffered stream to write the new content to.
  std::FILE* Stream() { return stream_; }
  /// Writes bytes; throws EFCreateError on failure.
  void Write(const void* data, std::size_t size);
  /// Flushes and syncs the content, renames it over the target and syncs the directory.
  /// Throws EFCreateError (the target then is as it was).
  void Commit();

 private:
  [[noreturn]] void Fail(const std::string& what, int error);

  std::string target_;
  std::string tempName_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

}  // namespace vl
