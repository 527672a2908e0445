// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/TestHome.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vltest {

namespace {

std::filesystem::path MakeDirectory(const std::filesystem::path& path) {
  std::filesystem::create_directories(path);
  return path;
}

}  // namespace

TTestHome::TTestHome() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vltest-home-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed for the test home");
  path_ = pattern;
  // The last argument 1 replaces a value inherited from the caller's environment, here and for the
  // XDG variables below.
  setenv("HOME", path_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", MakeDirectory(path_ / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", MakeDirectory(path_ / ".local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", MakeDirectory(path_ / ".cache").c_str(), 1);
  setenv("XDG_STATE_HOME", MakeDirectory(path_ / ".local/state").c_str(), 1);
  // Qt insists on a runtime directory only its owner may enter; without one it makes its own
  // under /tmp.
  const std::filesystem::path runtime = MakeDirectory(path_ / "runtime");
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

TTestHome::~TTestHome() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace vltest
