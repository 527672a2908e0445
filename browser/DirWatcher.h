// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Follows the browsed directory for the browser window: other programs' additions, removals,
/// renames and rewrites of its pictures come out as the same file-action records the frame
/// sends after its own file commands. Bursts of events are gathered into one pass, and each
/// pass compares the directory with the database's entries, so a pass that finds nothing to
/// do (the cache file's own write, a temporary file, a change the browser made itself) gives
/// no records.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QTimer>

#include "browser/FileActionRecord.h"

namespace vl {

class TCustomPictureDB;

/// What a pass knows of a picture file.
struct TWatchedFile {
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  bool operator==(const TWatchedFile&) const = default;
};
/// The picture files of a directory by name (the file system's bytes).
using TDirListing = std::map<std::string, TWatchedFile>;

/// The state of each named file; names that went meanwhile are left out.
TDirListing StatFiles(const std::string& directory, const std::vector<std::string>& names);

/// The records that bring the database's entries up to the directory as it is now: Removed
/// for entries whose file went, Renamed where the same file is found under a name no entry
/// has, Added for the other names no entry has, Changed for entries whose file differs from
/// the last pass (or from the entry's date, for a file the last pass did not see). `before`
/// is the directory at the last pass; a file it holds unchanged that has no entry is not
/// added again, as it could not be read then.
std::vector<TFileActionRecord> DirectoryChanges(const TCustomPictureDB& db,
                                                const TDirListing& before, const TDirListing& now);

class TDirWatcher {
 public:
  using TChangeEvent = std::function<void(const TFileActionRecord& record)>;

  /// The database's directory is the one followed; it must outlive the watcher.
  explicit TDirWatcher(const TCustomPictureDB& db);

  /// Follows the directory (empty: none). Its state now is what the first pass compares
  /// with, so that what changes while the database reads it is found afterwards.
  void Watch(const std::string& directory);
  const std::string& Directory() const { return directory_; }
  /// Runs a pass soon, as an event would.
  void CheckSoon();

  /// Gets the records of a pass one by one. Many of them (a thousand pictures moved in) are
  /// handed over a slice at a time, so that the window stays responsive meanwhile.
  TChangeEvent OnChange;
  /// Told (with the directory's path) when a pass finds the followed directory gone: removed,
  /// or renamed away. The watcher then follows nothing.
  std::function<void(const std::string& directory)> OnDirectoryGone;
  /// While it says so, passes and records wait (the directory is being read by the database).
  std::function<bool()> IsBusy;
  /// Whether records of the last pass are still to be handed over.
  bool Pending() const { return !queue_.empty(); }

  /// Passes run, and those of them that found changes.
  int Passes() const { return passes_; }
  int ChangePasses() const { return changePasses_; }

  /// A pass runs once events have stopped for the quiet time, and at the latest the longest
  /// wait after the first of them.
  static constexpr int kQuietMs = 200;
  static constexpr int kLongestWaitMs = 700;
  /// A file written in the last seconds may still be being written; unless its own watch
  /// reports the rest, the directory is looked at again after this long.
  static constexpr int kYoungFileMs = 2000;
  static constexpr int kLookAgainMs = 500;
  static constexpr int kSliceMs = 50;
  /// Between slices: long enough for the window's repaint, which a timer of no wait starves.
  static constexpr int kSliceGapMs = 10;

  /// At most so many files of a directory are watched one by one, so that a big directory
  /// does not use up the watches the user's other programs need (2048 unless set).
  static void SetMaxFileWatches(int count);

 private:
  void EventCame();
  void Pass();
  void HandOverSlice();
  /// Watches the files that are not watched yet, for rewrites in place, which the directory's
  /// own watch does not report. A failure (no watches left) only means those are not followed.
  /// Gives whether every file is watched.
  bool WatchFiles(const std::vector<std::string>& names);

  const TCustomPictureDB& db_;
  std::string directory_;
  TDirListing last_;
  QFileSystemWatcher watcher_;
  QTimer timer_;
  QTimer sliceTimer_;
  std::deque<TFileActionRecord> queue_;
  QElapsedTimer firstEvent_;
  int passes_ = 0;
  int changePasses_ = 0;
};

}  // namespace vl
