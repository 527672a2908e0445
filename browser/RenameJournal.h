// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The journal a batch rename keeps in its directory while it runs, so that a batch stopped
/// part-way (the process killed, the machine off) can be undone the next time the directory
/// is opened: no file stays under a temporary name that nothing shows.
///
/// The journal is the file ".vlrename-journal": a header line, then for each rename a line
/// "R<TAB>FROM<TAB>TO", synced before the rename is made, and after it a line "D" (done) or
/// "X" (refused). A line cut off by the end of the file was never followed by its rename. The
/// batch holds a lock on the file while it runs, so that nobody undoes a running batch.

#include <string>
#include <vector>

namespace vl {

/// The journal's name in the batch's directory.
inline constexpr char kRenameJournalName[] = ".vlrename-journal";

/// One rename of the journal and what became of it.
struct TJournalStep {
  enum class TOutcome { Done, Refused, Unknown };
  std::string From;
  std::string To;
  TOutcome Outcome = TOutcome::Unknown;
};

/// The running batch's side: the journal is made, written to and removed.
class TRenameJournalWriter {
 public:
  TRenameJournalWriter() = default;
  /// Closes the journal and leaves it where it is, unless Finish removed it.
  ~TRenameJournalWriter();
  TRenameJournalWriter(const TRenameJournalWriter&) = delete;
  TRenameJournalWriter& operator=(const TRenameJournalWriter&) = delete;

  /// Makes a new journal in `directory` (ending in '/'), locked and synced: 0 or errno
  /// (EEXIST when there is one already).
  int Create(const std::string& directory);
  /// Records, on disk, the rename about to be made: 0 or errno.
  int Intend(const std::string& from, const std::string& to);
  /// Records what became of the last rename intended: 0 or errno.
  int Outcome(bool done);
  /// The batch is complete: the journal goes.
  void Finish();

 private:
  int Append(const std::string& line, bool sync);

  std::string directory_;
  int fd_ = -1;
};

/// The journal of an interrupted batch, locked while this lives; removed by Remove.
class TInterruptedRenames {
 public:
  TInterruptedRenames() = default;
  ~TInterruptedRenames();
  TInterruptedRenames(const TInterruptedRenames&) = delete;
  TInterruptedRenames& operator=(const TInterruptedRenames&) = delete;

  /// Opens and reads the journal of `directory` (ending in '/'); false when there is none or
  /// its batch is still running.
  bool Open(const std::string& directory);
  /// The renames in the order they were intended.
  const std::vector<TJournalStep>& Steps() const { return steps_; }
  /// Removes the journal: what it recorded has been dealt with.
  void Remove();

 private:
  std::string directory_;
  std::vector<TJournalStep> steps_;
  int fd_ = -1;
};

}  // namespace vl
