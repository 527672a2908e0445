// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A fresh directory for one test, removed with everything in it when the test ends.

#include <filesystem>
#include <string>

namespace vltest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  /// Full path of a file inside the directory.
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

/// Writes bytes to a file, replacing it.
void WriteFileBytes(const std::string& path, const std::string& bytes);
/// Reads a whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::string& path);

}  // namespace vltest
