// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/DirWatcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include <QSet>

#include "browser/FileNameCoding.h"
#include "browser/PicDB.h"
#include "imaging/FileDate.h"

namespace vl {
namespace {

// Compares a directory's files with the thumbnail entries of a picture database and reports the
// differences as change records. File system events and CheckSoon only start a timer; when it
// fires, Pass stats the qualifying names, has DirectoryChanges set them against the entries and
// the previous listing, and queues the records. HandOverSlice then gives them to OnChange in short
// slices. The previous listing tells a rename from a removal plus an addition, so a new pass waits
// until the queue is empty and IsBusy does not hold it back.
int g_maxFileWatches = 2048;

bool IsDirectoryPath(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HasYoungFile(const TDirListing& listing) {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  const std::int64_t young = std::int64_t{TDirWatcher::kYoungFileMs} * 1'000'000;
  // A date in the future (another machine's clock) is not taken for a write in progress.
  return std::any_of(listing.begin(), listing.end(), [&](const auto& file) {
    return file.second.ModifiedNs <= now && now - file.second.ModifiedNs <= young;
  });
}

bool SeenSo(const TDirListing& before, const std::string& name, const TWatchedFile& file) {
  const auto last = before.find(name);
  return last != before.end() && last->second == file;
}

/// Whether an entry's thumbnail may no longer show its file. The last pass knows the state
/// the entry was brought up to; without it the entry's date tells.
bool IsStale(const TFileRecord& entry, const TDirListing& before, const TWatchedFile& file) {
  if (before.count(entry.Name)) return !SeenSo(before, entry.Name, file);
  // Without an earlier listing only the entry's date is left, so the file's time is cut to whole
  // seconds and put in DOS form before comparing.
  return DosDateTimeFromUnixTime(file.ModifiedNs / 1'000'000'000) != entry.FileDate;
}

TFileActionRecord Record(TFileAction action, const std::string& directory, const std::string& name,
                         const std::string& newName = {}) {
  return {action, DecodeFileName(directory), DecodeFileName(name),
          newName.empty() ? QString() : DecodeFileName(newName)};
}

}  // namespace

// Names are looked up through one open directory handle, so they all refer to the same directory
// even if its path changes meanwhile. A directory that cannot be opened gives an empty listing; a
// name that cannot be statted, such as a dangling link, is left out.
TDirListing StatFiles(const std::string& directory, const std::vector<std::string>& names) {
  TDirListing listing;
  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return listing;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, 0) != 0) continue;
    listing.emplace_hint(listing.end(), name,
                         TWatchedFile{st.st_ino, st.st_size, NanosecondsOf(st.st_mtim)});
  }
  ::close(dirFd);
  return listing;
}

// If the entry a.jpg had inode 7 in the last listing and the new name b.jpg has inode 7 now, the
// result is Renamed a.jpg to b.jpg, plus Changed b.jpg if its state differs too.
std::vector<TFileActionRecord> DirectoryChanges(const TCustomPictureDB& db,
                                                const TDirListing& before, const TDirListing& now) {
  const std::string& dir = db.Directory();
  std::unordered_set<std::string> entryNames;
  for (int i = 0; i < db.EntryCount(); ++i)
    entryNames.insert(db.GetEntry(i)->Name);
  // Files under names no entry has, by inode, so that a rename keeps its thumbnail.
  std::unordered_map<std::uint64_t, std::string> newByInode;
  for (const auto& [name, file] : now)
    if (!entryNames.count(name)) newByInode.emplace(file.Inode, name);

  // Changed records are kept apart and appended last, because one for a renamed file uses the new
  // name, which has an entry only after the rename is applied.
  std::vector<TFileActionRecord> records, changed;
  for (int i = 0; i < db.EntryCount(); ++i) {
    const TFileRecord& entry = *db.GetEntry(i);
    if (const auto current = now.find(entry.Name); current != now.end()) {
      if (IsStale(entry, before, current->second))
        changed.push_back(Record(TFileAction::Changed, dir, entry.Name));
      continue;
    }
    const auto last = before.find(entry.Name);
    const auto renamed =
        last == before.end() ? newByInode.end() : newByInode.find(last->second.Inode);
    if (renamed == newByInode.end()) {
      records.push_back(Record(TFileAction::Removed, dir, entry.Name));
      continue;
    }
    records.push_back(Record(TFileAction::Renamed, dir, entry.Name, renamed->second));
    if (now.at(renamed->second) != last->second)  // written to as well
      changed.push_back(Record(TFileAction::Changed, dir, renamed->second));
    // Counting the new name as an entry keeps the loop below from adding it again; erasing the
    // inode lets only one entry claim it.
    entryNames.insert(renamed->second);
    newByInode.erase(renamed);
  }
  // A file the last pass saw just so and that has no entry could not be read then either.
  for (const auto& [name, file] : now)
    if (!entryNames.count(name) && !SeenSo(before, name, file))
      records.push_back(Record(TFileAction::Added, dir, name));
  records.insert(records.end(), changed.begin(), changed.end());
  return records;
}

// ---------------------------------------------------------------------------------------------
// TDirWatcher

TDirWatcher::TDirWatcher(const TCustomPictureDB& db) : db_(db) {
  timer_.setSingleShot(true);
  QObject::connect(&timer_, &QTimer::timeout, &watcher_, [this] { Pass(); });
  sliceTimer_.setSingleShot(true);
  QObject::connect(&sliceTimer_, &QTimer::timeout, &watcher_, [this] { HandOverSlice(); });
  QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, &watcher_,
                   [this] { EventCame(); });
  QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, &watcher_, [this] { EventCame(); });
}

void TDirWatcher::Watch(const std::string& directory) {
  timer_.stop();
  sliceTimer_.stop();
  queue_.clear();
  firstEvent_.invalidate();
  // Qt prints a warning when asked to remove an empty list.
  if (const QStringList paths = watcher_.files() + watcher_.directories(); !paths.isEmpty())
    watcher_.removePaths(paths);
  directory_ = directory;
  last_.clear();
  if (directory_.empty()) return;
  watcher_.addPath(DecodeFileName(directory_));
  if (const auto names = db_.QualifyingNamesIn(directory_)) last_ = StatFiles(directory_, *names);
}

void TDirWatcher::CheckSoon() {
  EventCame();
}

// Each event restarts the quiet wait, but not past kLongestWaitMs from the first of a burst. With
// a quiet time of 300 and a limit of 2000, an event 1900 ms after the first would wait only 100
// ms.
void TDirWatcher::EventCame() {
  if (directory_.empty()) return;
  if (!firstEvent_.isValid()) firstEvent_.start();
  const qint64 left = kLongestWaitMs - firstEvent_.elapsed();
  timer_.start(static_cast<int>(std::clamp<qint64>(left, 0, kQuietMs)));
}

void TDirWatcher::Pass() {
  if (directory_.empty()) return;
  // A pass compares with the last one, whose records must all be in the database first.
  if (!queue_.empty() || (IsBusy && IsBusy())) {
    timer_.start(kQuietMs);
    return;
  }
  firstEvent_.invalidate();
  const auto names = db_.QualifyingNamesIn(directory_);
  if (!names && !IsDirectoryPath(directory_)) {
    // Copied because Watch clears directory_. Stopping before the callback lets the handler start
    // watching another directory without having that undone.
    const std::string gone = directory_;
    Watch({});
    if (OnDirectoryGone) OnDirectoryGone(gone);
    return;
  }
  // A directory that cannot be read leaves the view as it is.
  if (!names || db_.Directory() != directory_) return;
  ++passes_;
  // Watched before their state is taken: a write after this is an event of its own.
  const bool allWatched = WatchFiles(*names);
  TDirListing now = StatFiles(directory_, *names);
  std::vector<TFileActionRecord> records = DirectoryChanges(db_, last_, now);
  // A file without its own watch may still be growing unnoticed, so the pass repeats while a young
  // one is present.
  if (!allWatched && HasYoungFile(now)) timer_.start(kLookAgainMs);
  last_ = std::move(now);
  if (records.empty()) return;
  ++changePasses_;
  queue_.assign(std::make_move_iterator(records.begin()), std::make_move_iterator(records.end()));
  HandOverSlice();
}

void TDirWatcher::HandOverSlice() {
  if (queue_.empty()) return;
  if (IsBusy && IsBusy()) {
    sliceTimer_.start(kQuietMs);
    return;
  }
  QElapsedTimer slice;
  slice.start();
  // At least one record goes out per slice, however slow its handler. A handler that calls Watch
  // empties the queue, which ends the loop.
  do {
    const TFileActionRecord record = std::move(queue_.front());
    queue_.pop_front();
    if (OnChange) OnChange(record);
  } while (!queue_.empty() && slice.elapsed() < kSliceMs);
  if (!queue_.empty()) sliceTimer_.start(kSliceGapMs);
}

// The limit is shared by all watchers and applies from their next pass; watches already set are
// not taken back.
void TDirWatcher::SetMaxFileWatches(int count) {
  g_maxFileWatches = std::max(0, count);
}

bool TDirWatcher::WatchFiles(const std::vector<std::string>& names) {
  const QStringList watched = watcher_.files();
  const QSet<QString> known(watched.begin(), watched.end());
  QSet<QString> present;
  QStringList toAdd;
  const QString dir = DecodeFileName(directory_);
  for (const std::string& name : names) {
    const QString path = dir + DecodeFileName(name);
    present.insert(path);
    if (!known.contains(path)) toAdd.append(path);
  }
  QStringList toRemove;
  for (const QString& path : watched)
    if (!present.contains(path)) toRemove.append(path);
  if (!toRemove.isEmpty()) watcher_.removePaths(toRemove);
  // Watches of vanished files free their room first: with a limit of 2048, 2040 watched, 10 gone
  // and 30 new, 18 are added.
  const qsizetype room = g_maxFileWatches - (watched.size() - toRemove.size());
  if (toAdd.size() > room) toAdd.resize(std::max<qsizetype>(room, 0));
  if (!toAdd.isEmpty()) watcher_.addPaths(toAdd);
  // Counted from the watcher itself, since addPaths can fail for single paths.
  return watcher_.files().size() == static_cast<qsizetype>(names.size());
}

}  // namespace vl
