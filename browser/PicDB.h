// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The thumbnail database of the picture browser: the entries of one directory in display
/// order, their thumbnails in memory, opening a directory (reading and checking its cache file
/// or making every thumbnail), the changes the browser makes, sorting, and the cells the grid
/// shows. The cache file's layout is in PicDBFile, the making of thumbnails in
/// PicDBThumbnails, the drawing of a cell in PicDBCell.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QString>
#include <QStringList>

#include "browser/PicDBCell.h"
#include "browser/PicDBFile.h"
#include "browser/PicDBThumbnails.h"
#include "imaging/LosslessTurn.h"
#include "imaging/Types.h"

namespace vl {

/// Date is the file's last write; DateTaken the date the picture was taken (Exif
/// DateTimeOriginal), the file's date for a picture without one.
enum class TSortKey { Name, Date, Type, Size, DateTaken };
enum class TSortOrder { Ascending, Descending };
/// What ClearAll does with the cache file of the directory being left.
enum class TClearMode { SaveCache, DeleteCache };

/// An entry's thumbnail taken along when its file is copied or moved to another directory:
/// the file's size and modification time when it was taken tell whether it still fits.
struct TCarriedThumbnail {
  TThumbnail Thumbnail;
  std::int64_t FileSize = 0;
  std::int64_t ModifiedNs = 0;
};

/// The carried thumbnail of a file that was turned, turned with it (the JPEG losslessly where
/// its size allows, else decoded, turned and encoded again at the thumbnails' quality), and
/// dated by the file at `path` as it is now; none when it cannot be done.
std::optional<TCarriedThumbnail> TurnedThumbnail(const TCarriedThumbnail& carried, TFileTurn turn,
                                                 const std::string& path);

/// The entries of one directory, their thumbnails, the cache file and the drawing of a cell.
class TCustomPictureDB {
 public:
  using TBuildStartEvent = std::function<void(TCustomPictureDB* sender, int count)>;
  using TBuildEvent = std::function<void(TCustomPictureDB* sender)>;

  TCustomPictureDB(int cellWidth, int cellHeight, int margin, TColor selectedColour,
                   TColor textColour, TColor selectedTextColour);
  /// Writes the cache file if needed.
  virtual ~TCustomPictureDB();
  TCustomPictureDB(const TCustomPictureDB&) = delete;
  TCustomPictureDB& operator=(const TCustomPictureDB&) = delete;

  TBuildStartEvent OnBuildStart;
  TBuildEvent OnBuildStep;
  TBuildEvent OnBuildEnd;

  /// Replaces the extensions (without dot) from a comma-separated text.
  void SetExtensions(const QString& commaText);
  const QStringList& Extensions() const { return extensions_; }
  bool IsPictureExtension(const QString& extension) const;
  /// The names of `directory` this database takes as pictures (not hidden, not a directory,
  /// one of the extensions), extension by extension, each extension's names in byte order;
  /// none when the directory cannot be read.
  std::optional<std::vector<std::string>> QualifyingNamesIn(const std::string& directory) const;

  /// Leaves the current directory (writing or deleting its cache file) and opens another:
  /// reads and checks its cache file, or makes every thumbnail. A missing trailing "/" is
  /// added.
  void SetDirectory(const std::string& directory);
  const std::string& Directory() const { return directory_; }
  /// Ends a build in progress, then leaves the directory: writes its cache file or deletes it.
  void ClearAll(TClearMode mode);
  void SaveIfModified();
  /// Discards the current directory's cache files and entries, makes every thumbnail again
  /// and writes the new cache file. Nothing happens during a build or without a directory.
  void Rebuild();

  // The same in steps, for a caller that makes the thumbnails elsewhere (on a worker, with
  // Thumbnails()) and hands them in here on the database's own thread. Begin... does all but
  // making the thumbnails; when some are needed, Building() is true, BuildNames() lists the
  // files in order, TakeThumbnail takes each made one in that order and EndBuild closes the
  // build, also one stopped early. The entries and the build events change only in these
  // calls, so the entries taken in so far may be shown meanwhile; the other changes wait for
  // the end.

  /// SetDirectory up to the thumbnails to be made.
  void BeginDirectory(const std::string& directory);
  /// Rebuild up to the thumbnails to be made; the cache file is written at EndBuild.
  void BeginRebuild();
  /// The files (names in the directory) whose thumbnails the build takes, in order.
  const std::vector<std::string>& BuildNames() const;
  /// Takes in the thumbnail of BuildNames()[index] (nothing when it could not be made). Each
  /// index comes once, in order; any other is ignored.
  void TakeThumbnail(std::size_t index, std::optional<TThumbnail>& thumbnail);
  /// Ends the build: the entries taken in so far stay (and are saved), the files not reached
  /// come as new ones at the next visit. Nothing happens without a build.
  void EndBuild();
  /// Makes the thumbnails of this database's cells; usable on any thread while it lives.
  const TPicDBThumbnails& Thumbnails() const { return thumbnails_; }

  /// Whether a build is in progress: thumbnails are being made and taken in.
  bool Building() const { return build_ != nullptr; }
  /// Asks the build that SetDirectory or Rebuild runs to stop before the next thumbnail is
  /// taken in: the entries taken in so far stay (and are saved); the next visit adds the
  /// rest as new files. The build events call back on the calling thread, so this comes from
  /// one of them.
  void StopBuild() { stopBuild_ = true; }

  /// Where the cache of a directory that cannot be written goes: one file per directory,
  /// named by a hash of its path. Defaults to the application's cache location.
  void SetUserCacheDirectory(const std::string& path) { userCacheDir_ = path; }
  /// The per-user cache file that stands in for the directory's own.
  std::string UserCacheFileName() const;

  int EntryCount() const { return static_cast<int>(items_.size()); }
  TFileRecord* GetEntry(int index) const;
  int IndexOfEntry(const TFileRecord* entry) const;
  /// The first entry named exactly so (case included); -1 for none.
  int IndexOfName(const std::string& name) const;

  bool AddPicture(const std::string& name);
  /// Takes the carried thumbnail when the file is still the one it was made of (same size
  /// and modification time) and it fits the cell as a new one would; else makes it anew.
  bool AddPicture(const std::string& name, const TCarriedThumbnail* carried);
  /// The thumbnail of the entry named so, to go with its file; none when there is no such
  /// entry or the entry is older than its file.
  std::optional<TCarriedThumbnail> CarriedThumbnail(const std::string& name) const;
  bool UpdatePicture(int index);
  /// As UpdatePicture, taking the carried thumbnail (the old one turned, say) where it fits
  /// the file as AddPicture would take it.
  bool UpdatePicture(int index, const TCarriedThumbnail* carried);
  bool DeletePicture(int index);
  bool MovePicture(int from, int to);
  bool RenamePicture(int index, const std::string& name);
  /// Sorts by the key, equal keys by name (ignoring case, numbers by value), names equal so by
  /// their bytes; descending reverses the whole order, ties included. Date taken and file
  /// dates compare as wall-clock times, so pictures without a date taken fall in among the
  /// others by their file's date.
  bool SortPictures(TSortKey key, TSortOrder order);
  TSortKey SortKey() const { return sortKey_; }

  /// Draws the cell of an entry into the cell bitmap and gives it (it stays the database's).
  /// An invalid index leaves it unchanged.
  const QImage& GetCellBitmap(int index, TCellState state);
  /// The cell's geometry, colours and caption fitting.
  const TPicDBCell& Cell() const { return cell_; }

  QString GetNameText(int index) const;
  QString GetDimensionsText(int index) const;
  QString GetDateText(int index) const;
  /// The date taken in the user's short date and long time formats; empty when the picture
  /// has none (or for an invalid index).
  QString GetDateTakenText(int index) const;
  /// The camera's make and model ("Canon EOS R5"; the make once when the model repeats it);
  /// empty when the picture names none.
  QString GetCameraText(int index) const;
  /// Why the entry's thumbnail could not be made; empty when it has one.
  QString GetFailureText(int index) const;

  bool Modified() const { return modified_; }
  const std::vector<std::uint8_t>& ThumbData() const { return thumbData_; }

 private:
  /// Thrown out of the thumbnail pipeline when a stop was asked for.
  struct TBuildStopped {};
  /// The state of a build between its beginning and its end.
  struct TBuild;

  /// Lays out an entry as soon as it is taken in, so that it can be drawn while the build
  /// goes on; a failure is left to the layout at the end.
  void LayoutTakenEntry(int index);
  void StopIfAsked() const;

  /// What validation does with an entry of the cache file.
  enum class TEntryFate { Keep, Remake, Drop };

  /// The cache files to try, the likeliest newest state first.
  std::vector<std::string> CacheFilesToRead() const;
  bool LoadCacheFile(const std::string& fileName);
  bool ValidateCache();
  /// Reads the date taken and camera of the kept entries whose cache file had none (one of an
  /// older layout), from the pictures' tags alone; the cache is then written again.
  void ReadMissingCaptures(const std::vector<TEntryFate>& fates);
  /// Qualifying names no entry has.
  std::vector<std::string> NewNames() const;
  /// Each entry's fate: dropped when its file has gone, remade when its date changed.
  std::vector<TEntryFate> EntryFates() const;
  /// Begins the renewal of the entries read from the cache: the unchanged ones stay in order,
  /// the changed ones are remade in place, the gone ones dropped and the new files appended.
  void BeginRenewal(const std::vector<TEntryFate>& fates, const std::vector<std::string>& newNames);
  /// Begins making the thumbnails of every qualifying file of the directory, in name order.
  void BeginBuildAll();
  /// Makes the build's thumbnails here, on all cores, and ends it.
  void RunBuild();
  void TakeRenewed(std::size_t index, std::optional<TThumbnail>& thumbnail);
  /// Copies the unchanged entries before old entry `end` that were not copied yet.
  void CopyKeptUpTo(std::size_t end);
  void EndRenewal();
  void LayoutAllTaken();
  bool WriteCacheFile();
  bool AnyPictureHiddenFromOthers() const;
  void MakeUserCacheDirectory() const;
  void DeleteCacheFiles() const;
  void LayoutEntry(TFileRecord& entry) const;
  /// QualifyingNamesIn the current directory; none when it cannot be read.
  std::vector<std::string> QualifyingNames() const;
  int AppendPicture(const std::string& name);
  /// Whether the carried thumbnail may stand for a new one of directory + name.
  bool CarriedThumbnailFits(const std::string& name, const TCarriedThumbnail& carried) const;
  /// Puts the thumbnail in place of the entry's (nothing when the thumbnail data would grow
  /// past its limit).
  void StoreThumbnail(TFileRecord& entry, const TThumbnail& thumb);
  int AppendThumbnail(const std::string& name, TThumbnail& thumb);
  void RemoveThumbBytes(std::int32_t offset, std::int32_t size);
  void FireBuildStart(int count);
  void FireBuildStep();
  void FireBuildEnd();

  std::vector<std::uint8_t> thumbData_;
  TFileRecords items_;
  bool modified_ = false;
  std::unique_ptr<TBuild> build_;
  bool stopBuild_ = false;
  TSortKey sortKey_ = TSortKey::Name;
  QStringList extensions_;
  std::string directory_;
  std::string userCacheDir_;
  TPicDBCell cell_;
  TPicDBThumbnails thumbnails_;
};

/// The database the browser creates.
class TPictureDB : public TCustomPictureDB {
 public:
  using TCustomPictureDB::TCustomPictureDB;
};

}  // namespace vl
