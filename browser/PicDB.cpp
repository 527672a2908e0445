// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/PicDB.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QStandardPaths>

#include "browser/FileNameCoding.h"
#include "browser/PicDBCapture.h"
#include "browser/PicDBSort.h"
#include "browser/ThumbCodec.h"
#include "imaging/FileDate.h"
#include "imaging/XBitmap.h"

namespace vl {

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
// Directory, cache files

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

// ---------------------------------------------------------------------------------------------
// Building, checking and laying out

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
