// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/PicDB.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <QByteArray>
#include <QCollator>
#include <QCryptographicHash>
#include <QLocale>
#include <QStandardPaths>

#include "browser/FileNameCoding.h"
#include "browser/PicDBCapture.h"
#include "browser/ThumbCodec.h"
#include "imaging/FileDate.h"
#include "imaging/XBitmap.h"

namespace vl {
namespace {

std::string CutName(const std::string& name) {
  return name.size() > kMaxFileRecordName ? name.substr(0, kMaxFileRecordName) : name;
}

// Names ignoring case, numbers by their value as people read them (img2 before img10): the
// user's collation in numeric mode. The C locale's collation compares plain code points and
// knows no numeric mode, so there the digit runs are compared here.
class TNameCollation {
 public:
  TNameCollation() {
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collator_.setNumericMode(true);
    plain_ = collator_.locale().language() == QLocale::C;
  }
  int Compare(const QString& a, const QString& b) const {
    return plain_ ? PlainNaturalCompare(a, b) : collator_.compare(a, b);
  }

 private:
  static int PlainNaturalCompare(const QString& a, const QString& b) {
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
      if (a[i].isDigit() && b[j].isDigit()) {
        if (const int c = CompareNumbers(a, i, b, j); c != 0) return c;
        continue;
      }
      const char16_t x = a[i++].toCaseFolded().unicode(), y = b[j++].toCaseFolded().unicode();
      if (x != y) return x < y ? -1 : 1;
    }
    return (i < a.size()) - (j < b.size());
  }
  // Compares the digit runs at i and j by value and moves both past them.
  static int CompareNumbers(const QString& a, qsizetype& i, const QString& b, qsizetype& j) {
    const auto run = [](const QString& s, qsizetype& at) {
      while (at + 1 < s.size() && s[at] == u'0' && s[at + 1].isDigit())
        ++at;  // leading zeros count for nothing
      const qsizetype begin = at;
      while (at < s.size() && s[at].isDigit())
        ++at;
      return QStringView(s).mid(begin, at - begin);
    };
    const QStringView x = run(a, i), y = run(b, j);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
  }

  QCollator collator_;  // the user's locale
  bool plain_ = false;
};

/// Sorts file names ignoring case in the user's collation, numbers by their value; names it
/// calls equal are ordered by
/// their bytes, so that the order never depends on the sort itself.
void SortByName(std::vector<std::string>& names) {
  const TNameCollation collation;
  std::vector<std::pair<QString, std::string>> keyed;
  keyed.reserve(names.size());
  for (auto& n : names)
    keyed.emplace_back(DecodeFileName(n), std::move(n));
  std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
    const int c = collation.Compare(a.first, b.first);
    return c != 0 ? c < 0 : a.second < b.second;
  });
  for (std::size_t i = 0; i < names.size(); ++i)
    names[i] = std::move(keyed[i].second);
}

/// Puts the names that `order` holds first, as it orders them; the others (sorted already)
/// follow in their order.
void KeepOrder(std::vector<std::string>& names, const std::vector<std::string>& order) {
  std::unordered_map<std::string_view, std::size_t> place;
  place.reserve(order.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    place.emplace(order[i], i);
  std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    const auto pa = place.find(a);
    const auto pb = place.find(b);
    const std::size_t ia = pa == place.end() ? order.size() : pa->second;
    const std::size_t ib = pb == place.end() ? order.size() : pb->second;
    return ia < ib;
  });
}

/// Text after the last dot, dot included; empty without a dot.
QString DottedExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TCustomPictureDB: set-up

TCustomPictureDB::TCustomPictureDB(int cellWidth, int cellHeight, int margin, TColor selectedColour,
                                   TColor textColour, TColor selectedTextColour)
    : cell_(cellWidth, cellHeight, margin, selectedColour, textColour, selectedTextColour),
      thumbnails_(cell_.AreaWidth(), cell_.AreaHeight()) {
  userCacheDir_ =
      EncodeFileName(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                     QStringLiteral("/Vermilux/thumbnails"));
}

TCustomPictureDB::~TCustomPictureDB() {
  try {
    // A build still in progress ends quietly: what it took in is saved.
    OnBuildStart = nullptr;
    OnBuildStep = nullptr;
    OnBuildEnd = nullptr;
    EndBuild();
    SaveIfModified();
  } catch (...) {
    // A destructor must not throw; the next visit builds or validates again.
  }
}

void TCustomPictureDB::SetExtensions(const QString& commaText) {
  extensions_.clear();
  for (const QString& part : commaText.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString ext = part.trimmed();
    if (!ext.isEmpty()) extensions_.append(ext);
  }
}

bool TCustomPictureDB::IsPictureExtension(const QString& extension) const {
  return extensions_.contains(extension, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------------------------
// Entries

TFileRecord* TCustomPictureDB::GetEntry(int index) const {
  if (index < 0 || index >= EntryCount()) return nullptr;
  return items_[static_cast<std::size_t>(index)].get();
}

int TCustomPictureDB::IndexOfEntry(const TFileRecord* entry) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == entry) return static_cast<int>(i);
  return -1;
}

int TCustomPictureDB::IndexOfName(const std::string& name) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->Name == name) return static_cast<int>(i);
  return -1;
}

// ---------------------------------------------------------------------------------------------
// Directory, cache files

std::string TCustomPictureDB::UserCacheFileName() const {
  // The absolute path names the directory however it was given ("photos/", "./photos").
  std::error_code error;
  std::string path = std::filesystem::absolute(directory_, error).lexically_normal().string();
  if (error) path = directory_;
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha1).toHex();
  return userCacheDir_ + "/" + hash.toStdString() + ".pbf";
}

std::vector<std::string> TCustomPictureDB::CacheFilesToRead() const {
  const std::string own = directory_ + kPicBrowserFileName;
  const std::string user = UserCacheFileName();
  struct stat ownStat {
  }, userStat{};
  const bool haveOwn = ::stat(own.c_str(), &ownStat) == 0 && S_ISREG(ownStat.st_mode);
  const bool haveUser = ::stat(user.c_str(), &userStat) == 0 && S_ISREG(userStat.st_mode);
  std::vector<std::string> files;
  if (haveOwn) files.push_back(own);
  if (haveUser) files.push_back(user);
  // The per-user copy is written only when the own file cannot be replaced (an unwritable
  // directory, a write-protected file), so the newer of the two is the latest state. Either
  // stands in when the other cannot be read.
  if (haveOwn && haveUser && NanosecondsOf(userStat.st_mtim) >= NanosecondsOf(ownStat.st_mtim))
    std::swap(files[0], files[1]);
  return files;
}

void TCustomPictureDB::DeleteCacheFiles() const {
  if (directory_.empty()) return;
  ::unlink((directory_ + kPicBrowserFileName).c_str());
  ::unlink(UserCacheFileName().c_str());
}

/// What a build needs between its beginning and its end. A renewal walks the entries read
/// from the cache in order, copying the unchanged ones between the remade ones, and then
/// appends the new files; a full build appends every file.
struct TCustomPictureDB::TBuild {
  std::vector<std::string> Names;  ///< the files to make, remakes first
  std::size_t Next = 0;            ///< the index TakeThumbnail takes next
  bool SaveAtEnd = false;
  bool Renewal = false;
  // A renewal only:
  TFileRecords OldItems;
  std::vector<std::uint8_t> OldData;
  std::vector<TEntryFate> Fates;
  std::vector<std::size_t> RemadeEntry;  ///< the old entry of each remake
  std::size_t Remakes = 0;
  std::size_t NewCount = 0;
  std::size_t Cursor = 0;  ///< the next old entry to copy
  bool Started = false;    ///< the new files began, with the build events
};

void TCustomPictureDB::SetDirectory(const std::string& directory) {
  BeginDirectory(directory);
  RunBuild();
}

void TCustomPictureDB::BeginDirectory(const std::string& directory) {
  ClearAll(TClearMode::SaveCache);
  stopBuild_ = false;
  directory_ = directory;
  if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
  if (directory_.empty()) return;
  bool loaded = false;
  for (const std::string& file : CacheFilesToRead())
    if ((loaded = LoadCacheFile(file))) break;
  if (!loaded || !ValidateCache()) BeginBuildAll();
  // A renewal that only drops entries has nothing to make.
  if (build_ && build_->Names.empty()) EndBuild();
}

void TCustomPictureDB::Rebuild() {
  if (Building() || directory_.empty()) return;
  BeginRebuild();
  RunBuild();
}

void TCustomPictureDB::BeginRebuild() {
  if (Building() || directory_.empty()) return;
  // The order the user made (by dragging or sorting) outlives the thumbnails.
  std::vector<std::string> order;
  order.reserve(items_.size());
  for (const auto& entry : items_)
    order.push_back(entry->Name);
  ClearAll(TClearMode::DeleteCache);
  stopBuild_ = false;
  BeginBuildAll();
  if (build_) KeepOrder(build_->Names, order);
  // Written at the end: the point of a rebuild is a sound cache file on disk.
  if (build_)
    build_->SaveAtEnd = true;
  else
    SaveIfModified();
}

void TCustomPictureDB::ClearAll(TClearMode mode) {
  EndBuild();
  if (mode == TClearMode::DeleteCache) {
    DeleteCacheFiles();
    modified_ = false;
  } else {
    SaveIfModified();
  }
  items_.clear();
  thumbData_.clear();
  thumbData_.shrink_to_fit();
}

void TCustomPictureDB::SaveIfModified() {
  if (directory_.empty()) return;
  if (items_.empty()) {
    DeleteCacheFiles();
    return;
  }
  if (modified_) {
    WriteCacheFile();
    modified_ = false;
  } else {
    // A cache written before a picture became private must not go on showing it.
    const std::string own = directory_ + kPicBrowserFileName;
    struct stat st {};
    if (::stat(own.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
        AnyPictureHiddenFromOthers())
      ::chmod(own.c_str(), S_IRUSR | S_IWUSR);
  }
}

// A thumbnail shows as much as its picture: when a picture may not be read by its group or by
// others, neither may the directory's cache.
bool TCustomPictureDB::AnyPictureHiddenFromOthers() const {
  constexpr mode_t kReadByOthers = S_IRGRP | S_IROTH;
  return std::any_of(items_.begin(), items_.end(), [&](const auto& item) {
    struct stat st {};
    return ::stat((directory_ + item->Name).c_str(), &st) == 0 &&
           (st.st_mode & kReadByOthers) != kReadByOthers;
  });
}

// The per-user cache holds thumbnails of directories that others may not even list: its
// directories are the user's alone.
void TCustomPictureDB::MakeUserCacheDirectory() const {
  std::filesystem::path made;
  for (const auto& part : std::filesystem::path(userCacheDir_)) {
    made /= part;
    ::mkdir(made.c_str(), S_IRWXU);
  }
  struct stat st {};
  if (::stat(userCacheDir_.c_str(), &st) == 0 && st.st_uid == ::geteuid() &&
      (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    ::chmod(userCacheDir_.c_str(), S_IRWXU);
}

bool TCustomPictureDB::WriteCacheFile() {
  try {
    const std::string own = directory_ + kPicBrowserFileName;
    const std::string user = UserCacheFileName();
    // A cache file of the directory that this user may not read or write stays as its owner
    // left it; the per-user copy stands in for it.
    const bool ownUsable =
        ::access(own.c_str(), F_OK) != 0 || ::access(own.c_str(), R_OK | W_OK) == 0;
    const TCacheAccess ownAccess =
        AnyPictureHiddenFromOthers() ? TCacheAccess::OwnerOnly : TCacheAccess::AsCreated;
    if (ownUsable && WritePicBrowserFile(own, items_, thumbData_, ownAccess)) {
      ::unlink(user.c_str());  // would otherwise shadow the directory's own file
      return true;
    }
    // The directory cannot be written: keep its cache per user instead.
    MakeUserCacheDirectory();
    return WritePicBrowserFile(user, items_, thumbData_, TCacheAccess::OwnerOnly);
  } catch (...) {
    return false;
  }
}

bool TCustomPictureDB::LoadCacheFile(const std::string& fileName) {
  TPicBrowserContents contents;
  if (!ReadPicBrowserFile(fileName, contents)) return false;
  items_ = std::move(contents.Entries);
  thumbData_ = std::move(contents.ThumbData);
  if (contents.FileVersion == 0) modified_ = true;  // rewritten in the current layout
  return true;
}

std::vector<std::string> TCustomPictureDB::QualifyingNames() const {
  return QualifyingNamesIn(directory_).value_or(std::vector<std::string>{});
}

std::optional<std::vector<std::string>> TCustomPictureDB::QualifyingNamesIn(
    const std::string& directory) const {
  std::vector<std::string> all;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return std::nullopt;
  const int dirFd = ::dirfd(dir);
  std::vector<std::pair<std::string, QString>> files;
  while (const dirent* d = ::readdir(dir)) {
    if (d->d_name[0] == '.') continue;  // hidden, and "." / ".."
    bool isDirectory = d->d_type == DT_DIR;
    if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
      struct stat st {};
      isDirectory = ::fstatat(dirFd, d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    // A matching sub-directory is never a picture; listing it would make it a "new file" at
    // every validation.
    if (isDirectory) continue;
    files.emplace_back(d->d_name, QString());
  }
  ::closedir(dir);
  // The enumeration order of a directory is whatever the file system gives; byte order makes
  // it the same on every run.
  std::sort(files.begin(), files.end());
  for (auto& f : files)
    f.second = DecodeFileName(f.first);

  std::unordered_set<std::string> taken;
  for (const QString& ext : extensions_) {
    const QString suffix = QLatin1Char('.') + ext;
    for (const auto& [name, text] : files)
      if (text.endsWith(suffix, Qt::CaseInsensitive) && taken.insert(name).second)
        all.push_back(name);
  }
  return all;
}

// ---------------------------------------------------------------------------------------------
// Building, checking and laying out

int TCustomPictureDB::AppendThumbnail(const std::string& name, TThumbnail& thumb) {
  if (static_cast<std::int64_t>(thumbData_.size()) + std::ssize(thumb.Jpeg) > kMaxThumbDataSize) {
    thumb.Jpeg.clear();
    thumb.Failure = "The directory's thumbnails hold no more room.";
  }
  auto entry = std::make_unique<TFileRecord>();
  entry->Name = CutName(name);
  entry->FileDate = thumb.FileDate;
  entry->Width = thumb.Width;
  entry->Height = thumb.Height;
  entry->Failure = thumb.Failure;
  entry->Capture = thumb.Capture;
  entry->CaptureKnown = true;
  entry->Offset = static_cast<std::int32_t>(thumbData_.size());
  entry->Size = static_cast<std::int32_t>(thumb.Jpeg.size());
  items_.reserve(items_.size() + 1);
  thumbData_.insert(thumbData_.end(), thumb.Jpeg.begin(), thumb.Jpeg.end());
  items_.push_back(std::move(entry));
  return EntryCount() - 1;
}

int TCustomPictureDB::AppendPicture(const std::string& name) {
  try {
    TThumbnail thumb;
    // A file that is not there is no picture of the directory; one that fails is listed so.
    const std::string path = directory_ + name;
    if (!thumbnails_.MakeThumbnail(path, thumb) && ::access(path.c_str(), F_OK) != 0) return -1;
    return AppendThumbnail(name, thumb);
  } catch (...) {
    return -1;
  }
}

void TCustomPictureDB::RemoveThumbBytes(std::int32_t offset, std::int32_t size) {
  for (const auto& item : items_)
    if (item->Offset > offset) item->Offset -= size;
  thumbData_.erase(thumbData_.begin() + offset, thumbData_.begin() + offset + size);
}

void TCustomPictureDB::FireBuildStart(int count) {
  if (OnBuildStart) OnBuildStart(this, count);
}
void TCustomPictureDB::FireBuildStep() {
  if (OnBuildStep) OnBuildStep(this);
}
void TCustomPictureDB::FireBuildEnd() {
  if (OnBuildEnd) OnBuildEnd(this);
}

const std::vector<std::string>& TCustomPictureDB::BuildNames() const {
  static const std::vector<std::string> none;
  return build_ ? build_->Names : none;
}

void TCustomPictureDB::BeginBuildAll() {
  std::vector<std::string> names = QualifyingNames();
  if (names.empty()) return;
  SortByName(names);
  auto build = std::make_unique<TBuild>();
  build->Names = std::move(names);
  build_ = std::move(build);
  FireBuildStart(static_cast<int>(build_->Names.size()));
}

void TCustomPictureDB::RunBuild() {
  if (!build_) return;
  struct TEnd {
    TCustomPictureDB* db;
    ~TEnd() {
      // Runs also while an exception passes, so nothing may leave it.
      try {
        db->EndBuild();
      } catch (...) {
      }
    }
  };
  [[maybe_unused]] TEnd end{this};
  const auto take = [&](std::size_t i, std::optional<TThumbnail>& thumb) {
    StopIfAsked();
    TakeThumbnail(i, thumb);
  };
  try {
    thumbnails_.MakeThumbnails(directory_, build_->Names, take);
  } catch (const TBuildStopped&) {
  }
}

void TCustomPictureDB::TakeThumbnail(std::size_t index, std::optional<TThumbnail>& thumbnail) {
  if (!build_ || index != build_->Next || index >= build_->Names.size()) return;
  ++build_->Next;
  if (build_->Renewal) {
    TakeRenewed(index, thumbnail);
    return;
  }
  if (thumbnail) LayoutTakenEntry(AppendThumbnail(build_->Names[index], *thumbnail));
  FireBuildStep();
}

void TCustomPictureDB::EndBuild() {
  if (!build_) return;
  const bool save = build_->SaveAtEnd;
  if (build_->Renewal) {
    EndRenewal();
  } else {
    build_.reset();
    LayoutAllTaken();
    modified_ = true;
    FireBuildEnd();
  }
  if (save) SaveIfModified();
}

void TCustomPictureDB::LayoutAllTaken() {
  for (const auto& item : items_) {
    try {
      LayoutEntry(*item);
    } catch (...) {
    }
  }
}

void TCustomPictureDB::StopIfAsked() const {
  if (stopBuild_) throw TBuildStopped{};
}

void TCustomPictureDB::LayoutTakenEntry(int index) {
  if (index < 0) return;
  try {
    LayoutEntry(*items_[static_cast<std::size_t>(index)]);
  } catch (...) {
  }
}

std::vector<std::string> TCustomPictureDB::NewNames() const {
  std::unordered_set<std::string> known;
  known.reserve(items_.size());
  for (const auto& item : items_)
    known.insert(item->Name);
  // Names are compared exactly: on this file system A.jpg and a.jpg are two files, and a
  // file renamed to other case must show up as new rather than vanish.
  std::vector<std::string> newNames;
  for (std::string& name : QualifyingNames())
    if (!known.count(name)) newNames.push_back(std::move(name));
  return newNames;
}

std::vector<TCustomPictureDB::TEntryFate> TCustomPictureDB::EntryFates() const {
  std::vector<TEntryFate> fates(items_.size(), TEntryFate::Keep);
  const int dirFd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    struct stat st {};
    if (dirFd < 0 || ::fstatat(dirFd, items_[i]->Name.c_str(), &st, 0) != 0)
      fates[i] = TEntryFate::Drop;
    else if (DosDateTimeFromUnixTime(st.st_mtim.tv_sec) != items_[i]->FileDate)
      fates[i] = TEntryFate::Remake;
  }
  if (dirFd >= 0) ::close(dirFd);
  return fates;
}

bool TCustomPictureDB::ValidateCache() {
  try {
    const std::vector<std::string> newNames = NewNames();
    const std::vector<TEntryFate> fates = EntryFates();
    // An entry that stays must be one this database can draw; otherwise the cache is made
    // anew.
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (fates[i] == TEntryFate::Keep) LayoutEntry(*items_[i]);
    ReadMissingCaptures(fates);
    const auto changed = [](TEntryFate fate) { return fate != TEntryFate::Keep; };
    if (!newNames.empty() || std::any_of(fates.begin(), fates.end(), changed))
      BeginRenewal(fates, newNames);
    return true;
  } catch (...) {
    ClearAll(TClearMode::DeleteCache);
    return false;
  }
}

void TCustomPictureDB::BeginRenewal(const std::vector<TEntryFate>& fates,
                                    const std::vector<std::string>& newNames) {
  auto build = std::make_unique<TBuild>();
  build->Renewal = true;
  build->Fates = fates;
  // One batch of thumbnails for the changed entries followed by the new files.
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (fates[i] == TEntryFate::Remake) {
      build->Names.push_back(items_[i]->Name);
      build->RemadeEntry.push_back(i);
    }
  build->Remakes = build->Names.size();
  build->Names.insert(build->Names.end(), newNames.begin(), newNames.end());
  build->NewCount = newNames.size();
  build->OldItems.swap(items_);
  build->OldData.swap(thumbData_);
  thumbData_.reserve(build->OldData.size());
  build_ = std::move(build);
}

void TCustomPictureDB::CopyKeptUpTo(std::size_t end) {
  TBuild& build = *build_;
  for (; build.Cursor < end; ++build.Cursor) {
    const TFileRecord& old = *build.OldItems[build.Cursor];
    if (build.Fates[build.Cursor] != TEntryFate::Keep) continue;
    auto entry = std::make_unique<TFileRecord>(old);
    entry->Offset = static_cast<std::int32_t>(thumbData_.size());
    const auto from = build.OldData.begin() + old.Offset;
    thumbData_.insert(thumbData_.end(), from, from + old.Size);
    items_.push_back(std::move(entry));
    LayoutTakenEntry(EntryCount() - 1);
  }
}

void TCustomPictureDB::TakeRenewed(std::size_t index, std::optional<TThumbnail>& thumbnail) {
  TBuild& build = *build_;
  if (index < build.Remakes) {
    CopyKeptUpTo(build.RemadeEntry[index]);
    ++build.Cursor;
    if (thumbnail) LayoutTakenEntry(AppendThumbnail(build.Names[index], *thumbnail));
    return;
  }
  if (!build.Started) {
    CopyKeptUpTo(build.OldItems.size());
    build.Started = true;
    FireBuildStart(static_cast<int>(build.NewCount));
  }
  if (thumbnail) LayoutTakenEntry(AppendThumbnail(build.Names[index], *thumbnail));
  FireBuildStep();
}

void TCustomPictureDB::EndRenewal() {
  // Changed entries not remade yet are left out: their files come back as new ones.
  CopyKeptUpTo(build_->OldItems.size());
  const bool started = build_->Started;
  build_.reset();
  modified_ = true;
  LayoutAllTaken();
  if (started) FireBuildEnd();
}

void TCustomPictureDB::LayoutEntry(TFileRecord& entry) const {
  cell_.FitCaption(entry.Name, entry.Caption, entry.CaptionLeft);
  if (entry.Failed()) return;  // the cell shows the broken-picture mark instead
  if (entry.Offset < 0 || entry.Size <= 0 ||
      static_cast<std::int64_t>(entry.Offset) + entry.Size > std::ssize(thumbData_))
    throw std::runtime_error("thumbnail outside the data area");
  int tw = 0, th = 0;
  ThumbnailJpegSize(thumbData_.data() + entry.Offset, static_cast<std::size_t>(entry.Size), tw, th);
  // A thumbnail larger than the area was not made here; drawing it would leave the cell.
  if (tw <= 0 || th <= 0 || tw > cell_.AreaWidth() || th > std::max(cell_.AreaHeight(), 2))
    throw std::runtime_error("thumbnail does not fit the cell");
  cell_.PlaceThumbnail(entry, tw, th);
}

// ---------------------------------------------------------------------------------------------
// Changes

bool TCustomPictureDB::AddPicture(const std::string& name) {
  const int index = AppendPicture(name);
  if (index < 0) return false;
  try {
    LayoutEntry(*items_[static_cast<std::size_t>(index)]);
  } catch (...) {
    // A thumbnail made here always fits; keep the entry even so.
  }
  modified_ = true;
  return true;
}

bool TCustomPictureDB::AddPicture(const std::string& name, const TCarriedThumbnail* carried) {
  if (!carried || !CarriedThumbnailFits(name, *carried)) return AddPicture(name);
  TThumbnail thumb = carried->Thumbnail;
  const int index = AppendThumbnail(name, thumb);
  if (index < 0) return false;
  LayoutTakenEntry(index);
  modified_ = true;
  return true;
}

bool TCustomPictureDB::CarriedThumbnailFits(const std::string& name,
                                            const TCarriedThumbnail& carried) const {
  struct stat st {};
  if (::stat((directory_ + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != carried.FileSize || NanosecondsOf(st.st_mtim) != carried.ModifiedNs)
    return false;
  const TThumbnail& thumb = carried.Thumbnail;
  if (thumb.FileDate != DosDateTimeFromUnixTime(st.st_mtim.tv_sec) || thumb.Jpeg.empty())
    return false;
  // Made for a cell of another size, it would not be what this database makes.
  int expectedWidth = 0, expectedHeight = 0, width = 0, height = 0;
  TPicDBThumbnails::ThumbnailSize(thumb.Width, thumb.Height, cell_.AreaWidth(), cell_.AreaHeight(),
                                  expectedWidth, expectedHeight);
  ThumbnailJpegSize(thumb.Jpeg.data(), thumb.Jpeg.size(), width, height);
  return width == expectedWidth && height == (expectedHeight == 1 ? 2 : expectedHeight);
}

namespace {

// A thumbnail JPEG turned as TurnedThumbnail says; empty when it cannot be.
std::vector<std::uint8_t> TurnedThumbnailJpeg(const std::vector<std::uint8_t>& jpeg,
                                              TFileTurn turn) {
  try {
    const std::optional<TJpegTurnPlan> plan = PlanJpegTurn(jpeg, turn);
    if (!plan) return {};
    if (!plan->TrimsEdge) return TurnJpeg(jpeg, turn, TEdgeChoice::Trim);
    TXBitmap decoded, turned;
    if (!DecodeThumbnailJpeg(jpeg.data(), jpeg.size(), decoded)) return {};
    TurnPicture(decoded, turned, turn);
    return EncodeThumbnailJpeg(turned);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace

std::optional<TCarriedThumbnail> TurnedThumbnail(const TCarriedThumbnail& carried, TFileTurn turn,
                                                 const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || carried.Thumbnail.Jpeg.empty()) return std::nullopt;
  TCarriedThumbnail turned = carried;
  if (turn == TFileTurn::RotateLeft || turn == TFileTurn::RotateRight)
    std::swap(turned.Thumbnail.Width, turned.Thumbnail.Height);
  if (turn != TFileTurn::Upright) {
    turned.Thumbnail.Jpeg = TurnedThumbnailJpeg(carried.Thumbnail.Jpeg, turn);
    if (turned.Thumbnail.Jpeg.empty()) return std::nullopt;
  }
  turned.Thumbnail.FileDate = DosDateTimeFromUnixTime(st.st_mtim.tv_sec);
  turned.FileSize = st.st_size;
  turned.ModifiedNs = NanosecondsOf(st.st_mtim);
  return turned;
}

std::optional<TCarriedThumbnail> TCustomPictureDB::CarriedThumbnail(const std::string& name) const {
  const TFileRecord* entry = GetEntry(IndexOfName(name));
  struct stat st {};
  if (!entry || entry->Failed() || ::stat((directory_ + name).c_str(), &st) != 0 ||
      DosDateTimeFromUnixTime(st.st_mtim.tv_sec) != entry->FileDate)
    return std::nullopt;
  TCarriedThumbnail carried;
  carried.Thumbnail.FileDate = entry->FileDate;
  carried.Thumbnail.Width = entry->Width;
  carried.Thumbnail.Height = entry->Height;
  carried.Thumbnail.Capture =
      entry->CaptureKnown ? entry->Capture : ReadCaptureInfo(directory_ + name);
  const auto from = thumbData_.begin() + entry->Offset;
  carried.Thumbnail.Jpeg.assign(from, from + entry->Size);
  carried.FileSize = st.st_size;
  carried.ModifiedNs = NanosecondsOf(st.st_mtim);
  return carried;
}

bool TCustomPictureDB::UpdatePicture(int index) {
  TFileRecord* entry = GetEntry(index);
  if (!entry) return false;
  const std::string path = directory_ + entry->Name;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  TThumbnail thumb;
  if (!thumbnails_.MakeThumbnail(path, thumb)) {
    // A good thumbnail of the old picture stays; an entry that had none says the new reason.
    if (entry->Failed()) entry->Failure = thumb.Failure;
    return true;
  }
  StoreThumbnail(*entry, thumb);
  return true;
}

bool TCustomPictureDB::UpdatePicture(int index, const TCarriedThumbnail* carried) {
  TFileRecord* entry = GetEntry(index);
  if (!entry || !carried || !CarriedThumbnailFits(entry->Name, *carried))
    return UpdatePicture(index);
  StoreThumbnail(*entry, carried->Thumbnail);
  return true;
}

void TCustomPictureDB::StoreThumbnail(TFileRecord& entry, const TThumbnail& thumb) {
  if (static_cast<std::int64_t>(thumbData_.size()) - entry.Size + std::ssize(thumb.Jpeg) >
      kMaxThumbDataSize)
    return;
  entry.FileDate = thumb.FileDate;
  entry.Width = thumb.Width;
  entry.Height = thumb.Height;
  entry.Capture = thumb.Capture;
  entry.CaptureKnown = true;
  entry.Failure.clear();
  RemoveThumbBytes(entry.Offset, entry.Size);
  entry.Offset = static_cast<std::int32_t>(thumbData_.size());
  entry.Size = static_cast<std::int32_t>(thumb.Jpeg.size());
  thumbData_.insert(thumbData_.end(), thumb.Jpeg.begin(), thumb.Jpeg.end());
  int tw = 0, th = 0;
  ThumbnailJpegSize(thumb.Jpeg.data(), thumb.Jpeg.size(), tw, th);
  cell_.PlaceThumbnail(entry, tw, th);
  modified_ = true;
}

bool TCustomPictureDB::DeletePicture(int index) {
  TFileRecord* entry = GetEntry(index);
  if (!entry) return false;
  const std::int32_t offset = entry->Offset, size = entry->Size;
  items_.erase(items_.begin() + index);
  if (items_.empty())
    thumbData_.clear();
  else
    RemoveThumbBytes(offset, size);
  modified_ = true;
  return true;
}

bool TCustomPictureDB::MovePicture(int from, int to) {
  if (!GetEntry(from) || !GetEntry(to) || from == to) return false;
  auto entry = std::move(items_[static_cast<std::size_t>(from)]);
  items_.erase(items_.begin() + from);
  items_.insert(items_.begin() + to, std::move(entry));
  modified_ = true;
  return true;
}

bool TCustomPictureDB::RenamePicture(int index, const std::string& name) {
  TFileRecord* entry = GetEntry(index);
  if (!entry) return false;
  entry->Name = CutName(name);
  cell_.FitCaption(entry->Name, entry->Caption, entry->CaptionLeft);
  modified_ = true;
  return true;
}

bool TCustomPictureDB::SortPictures(TSortKey key, TSortOrder order) {
  try {
    sortKey_ = key;
    const TNameCollation collation;
    struct TKeyed {
      std::unique_ptr<TFileRecord> entry;
      QString name;
      QString type;
    };
    std::vector<TKeyed> keyed;
    keyed.reserve(items_.size());
    for (auto& item : items_) {
      TKeyed k{std::move(item), {}, {}};
      k.name = DecodeFileName(k.entry->Name);
      if (key == TSortKey::Type) k.type = DottedExtension(k.name);
      keyed.push_back(std::move(k));
    }
    // Every comparison ends in the names; names the collation calls equal (differing in case
    // only) are ordered by their bytes so that the order never depends on the sort itself.
    const auto byName = [&](const TKeyed& a, const TKeyed& b) {
      const int c = collation.Compare(a.name, b.name);
      if (c != 0) return c;
      return a.entry->Name.compare(b.entry->Name);
    };
    const auto compare = [&](const TKeyed& a, const TKeyed& b) -> int {
      switch (key) {
        case TSortKey::Name:
          break;
        case TSortKey::Date:
          if (a.entry->FileDate != b.entry->FileDate)
            return a.entry->FileDate < b.entry->FileDate ? -1 : 1;
          break;
        case TSortKey::Type:
          if (const int c = collation.Compare(a.type, b.type); c != 0) return c;
          break;
        case TSortKey::DateTaken:
          if (const int c = CompareDatesTaken(*a.entry, *b.entry); c != 0) return c;
          break;
        case TSortKey::Size: {
          const std::int64_t pa = std::int64_t{a.entry->Width} * a.entry->Height;
          const std::int64_t pb = std::int64_t{b.entry->Width} * b.entry->Height;
          if (pa != pb) return pa < pb ? -1 : 1;
          break;
        }
      }
      return byName(a, b);
    };
    const bool ascending = order == TSortOrder::Ascending;
    std::stable_sort(keyed.begin(), keyed.end(), [&](const TKeyed& a, const TKeyed& b) {
      return ascending ? compare(a, b) < 0 : compare(b, a) < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
      items_[i] = std::move(keyed[i].entry);
    modified_ = true;
    return true;
  } catch (...) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing a cell and the text getters

const QImage& TCustomPictureDB::GetCellBitmap(int index, TCellState state) {
  const TFileRecord* entry = GetEntry(index);
  if (!entry) return cell_.Bitmap();
  TXBitmap thumb;
  const bool haveThumb =
      !entry->Failed() && DecodeThumbnailJpeg(thumbData_.data() + entry->Offset,
                                              static_cast<std::size_t>(entry->Size), thumb);
  return cell_.Draw(*entry, haveThumb ? &thumb : nullptr, state);
}

QString TCustomPictureDB::GetNameText(int index) const {
  const TFileRecord* entry = GetEntry(index);
  return entry ? DecodeFileName(entry->Name) : QString();
}

QString TCustomPictureDB::GetDimensionsText(int index) const {
  const TFileRecord* entry = GetEntry(index);
  if (!entry) return QStringLiteral("????");
  return QStringLiteral("%1 x %2").arg(entry->Width).arg(entry->Height);
}

QString TCustomPictureDB::GetFailureText(int index) const {
  const TFileRecord* entry = GetEntry(index);
  return entry ? QString::fromStdString(entry->Failure) : QString();
}

QString TCustomPictureDB::GetDateText(int index) const {
  const TFileRecord* entry = GetEntry(index);
  if (!entry) return QStringLiteral("????");
  const QDateTime when = DateTimeFromDosDateTime(entry->FileDate);
  if (!when.isValid()) return QStringLiteral("????");
  return LocalDateTimeText(when.date(), when.time());
}

}  // namespace vl
