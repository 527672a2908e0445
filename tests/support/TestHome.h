// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Points HOME and the XDG base directories at a fresh temporary directory while it lives, so
/// that nothing a test program runs (Qt's dialogs and settings, our settings, caches, child
/// processes) writes into the real home directory. The directory goes with everything in it
/// when the object does. Made first thing in every test main, before any Qt object.

#include <filesystem>

namespace vltest {

class TTestHome {
 public:
  TTestHome();
  ~TTestHome();
  TTestHome(const TTestHome&) = delete;
  TTestHome& operator=(const TTestHome&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace vltest
