#include "browser/PicDB.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_set>

#include <QByteArray>
#include <QCollator>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>
#include <QStandardPaths>

#include "browser/ThumbCodec.h"
#include "imaging/Parallel.h"
#include "imaging/XBitmap.h"

namespace vl {
namespace {

constexpr std::int64_t kMaxDataArea = std::numeric_limits<std::int32_t>::max();

void PutInt32(std::uint8_t* p, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  p[0] = static_cast<std::uint8_t>(u);
  p[1] = static_cast<std::uint8_t>(u >> 8);
  p[2] = static_cast<std::uint8_t>(u >> 16);
  p[3] = static_cast<std::uint8_t>(u >> 24);
}

std::int32_t GetInt32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(
      static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
      static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

QString DecodeName(const std::string& name) {
  return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

std::string CutName(const std::string& name) {
  return name.size() > kMaxFileRecordName ? name.substr(0, kMaxFileRecordName) : name;
}

/// A name read from a cache file must name a file of the directory itself: no separator, no
/// NUL, not "." or "..". Anything else would reach outside the directory.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  QFile file(QFile::decodeName(QByteArray::fromStdString(path)));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const qint64 size = file.size();
  // Offsets are 32-bit: a larger cache file cannot be consistent.
  if (size < 0 || size > kMaxDataArea + kPicBrowserHeaderSize) return false;
  bytes.resize(static_cast<std::size_t>(size));
  return size == 0 || file.read(reinterpret_cast<char*>(bytes.data()), size) == size;
}

void SyncDirectoryOf(const QString& fileName) {
  const QByteArray dir = QFile::encodeName(QFileInfo(fileName).absolutePath());
  const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

/// Replaces a file through a temporary file in its directory; the old file stays intact on
/// any failure.
bool SaveBytes(const QString& fileName, const std::vector<std::uint8_t>& bytes) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const auto size = static_cast<qint64>(bytes.size());
  if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size) {
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) return false;
  SyncDirectoryOf(fileName);
  return true;
}

QCollator NameCollator() {
  QCollator collator;  // the user's locale
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  collator.setNumericMode(false);
  return collator;
}

/// Text after the last dot, dot included; empty without a dot.
QString DottedExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot);
}

/// The user's long time format without the time-zone part, which a time of day in a list
/// does not need.
QString LongTimeFormatWithoutZone(const QLocale& locale) {
  const QString format = locale.timeFormat(QLocale::LongFormat);
  QString result;
  bool quoted = false;
  for (QChar c : format) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    result += c;
  }
  return result.trimmed();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// MS-DOS dates

QDateTime DateTimeFromDosDateTime(std::int32_t dosDateTime) {
  const auto v = static_cast<std::uint32_t>(dosDateTime);
  const QDate date(static_cast<int>(v >> 25) + 1980, static_cast<int>(v >> 21 & 15),
                   static_cast<int>(v >> 16 & 31));
  const int hour = static_cast<int>(v >> 11 & 31);
  const int minute = static_cast<int>(v >> 5 & 63);
  const int second = static_cast<int>(v & 31) * 2;
  if (!date.isValid() || !QTime::isValid(hour, minute, second)) return {};
  return QDateTime(date, QTime(hour, minute, second), Qt::LocalTime);
}

// ---------------------------------------------------------------------------------------------
// TPicBrowserFile

void TPicBrowserFile::SetFileVersion(std::int32_t version) {
  fileVersion_ = version;
  headerSize_ = version > 0 ? kPicBrowserHeaderSize : kPicBrowserOldHeaderSize;
}

bool TPicBrowserFile::Read(void* data, std::int64_t size) {
  if (position_ < 0 || size < 0 || size > Size() - position_) return false;
  std::memcpy(data, bytes_.data() + position_, static_cast<std::size_t>(size));
  position_ += size;
  return true;
}

void TPicBrowserFile::Write(const void* data, std::int64_t size) {
  if (position_ + size > Size()) SetSize(position_ + size);
  std::memcpy(bytes_.data() + position_, data, static_cast<std::size_t>(size));
  position_ += size;
}

std::int32_t TPicBrowserFile::ReadHeader() {
  headerSize_ = kPicBrowserOldHeaderSize;
  fileVersion_ = 0;
  position_ = 0;
  std::uint8_t head[1 + kPicBrowserSignatureLength];
  if (!Read(head, sizeof head)) return 0;
  // The length byte takes part in the comparison: a signature of another length is no match.
  const QByteArray text(reinterpret_cast<const char*>(head + 1), kPicBrowserSignatureLength);
  if (head[0] != kPicBrowserSignatureLength ||
      text.compare(kPicBrowserSignature, Qt::CaseInsensitive) != 0)
    return 0;
  std::uint8_t version[4];
  if (!Read(version, 4)) return 0;
  fileVersion_ = GetInt32(version);
  headerSize_ += 20;
  return fileVersion_;
}

void TPicBrowserFile::WriteHeader() {
  std::uint8_t head[kPicBrowserHeaderSize - 4];
  head[0] = kPicBrowserSignatureLength;
  std::memcpy(head + 1, kPicBrowserSignature, kPicBrowserSignatureLength);
  PutInt32(head + 16, fileVersion_);
  position_ = 0;
  Write(head, sizeof head);
}

bool TPicBrowserFile::ReadCount(std::int32_t& count) {
  position_ = headerSize_ - 4;
  std::uint8_t b[4];
  if (!Read(b, 4)) return false;
  count = GetInt32(b);
  return true;
}

void TPicBrowserFile::WriteCount(std::int32_t count) {
  position_ = headerSize_ - 4;
  std::uint8_t b[4];
  PutInt32(b, count);
  Write(b, 4);
}

bool TPicBrowserFile::ReadEntry(TFileRecord& entry) {
  std::uint8_t e[kPicBrowserEntrySize];
  if (!Read(e, sizeof e)) return false;
  if (e[0] > kPicBrowserMaxStoredName) return false;
  entry.Name.assign(reinterpret_cast<const char*>(e + 1), e[0]);
  entry.FileDate = GetInt32(e + 255);
  entry.Width = GetInt32(e + 259);
  entry.Height = GetInt32(e + 263);
  entry.Offset = GetInt32(e + 267);
  entry.Size = GetInt32(e + 271);
  return true;
}

void TPicBrowserFile::WriteEntry(const TFileRecord& entry) {
  if (entry.Name.size() > kPicBrowserMaxStoredName)
    throw std::length_error("file name too long for the cache entry");
  std::uint8_t e[kPicBrowserEntrySize] = {};
  e[0] = static_cast<std::uint8_t>(entry.Name.size());
  std::memcpy(e + 1, entry.Name.data(), entry.Name.size());
  PutInt32(e + 255, entry.FileDate);
  PutInt32(e + 259, entry.Width);
  PutInt32(e + 263, entry.Height);
  PutInt32(e + 267, entry.Offset);
  PutInt32(e + 271, entry.Size);
  Write(e, sizeof e);
}

// ---------------------------------------------------------------------------------------------
// TCustomPictureDB: set-up

TCustomPictureDB::TCustomPictureDB(int cellWidth, int cellHeight, int margin, TColor selectedColour,
                                   TColor textColour, TColor selectedTextColour)
    : cellWidth_(cellWidth),
      cellHeight_(cellHeight),
      margin_(margin),
      areaHeight_(cellHeight - 4 * margin),
      areaWidth_(cellWidth - 2 * margin),
      captionWidth_(cellWidth - 2 * margin),
      selectedColour_(RedOf(selectedColour), GreenOf(selectedColour), BlueOf(selectedColour)),
      textColour_(RedOf(textColour), GreenOf(textColour), BlueOf(textColour)),
      selectedTextColour_(RedOf(selectedTextColour), GreenOf(selectedTextColour),
                          BlueOf(selectedTextColour)) {
  // Without a GUI application (the command-line tool) there are no fonts: captions are then
  // laid out as the plain name, which changes nothing in the cache file.
  haveFont_ = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
  if (haveFont_) {
    const QPalette palette = QGuiApplication::palette();
    colours_.ButtonFace = palette.color(QPalette::Button);
    colours_.Light = palette.color(QPalette::Light);
    colours_.Midlight = palette.color(QPalette::Midlight);
    colours_.Dark = palette.color(QPalette::Dark);
    colours_.Shadow = palette.color(QPalette::Shadow);
    font_ = QGuiApplication::font();
    const QFontMetrics metrics(font_);
    ellipsisWidth_ = metrics.horizontalAdvance(QStringLiteral("..."));
    captionTop_ = cellHeight - metrics.height() - margin;
  } else {
    captionTop_ = cellHeight - margin;
  }
  cellBitmap_ = QImage(cellWidth, cellHeight, QImage::Format_RGB32);
  cellBitmap_.fill(colours_.ButtonFace);
  cellFrame_ = QRect(QPoint(1, 1), QPoint(cellWidth - 2, cellHeight - 2));
  userCacheDir_ =
      QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                        QStringLiteral("/Vermilux/thumbnails"))
          .toStdString();
}

TCustomPictureDB::~TCustomPictureDB() {
  try {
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

std::string TCustomPictureDB::CacheFileToRead() const {
  const std::string own = directory_ + kPicBrowserFileName;
  const std::string user = UserCacheFileName();
  struct stat ownStat {
  }, userStat{};
  const bool haveOwn = ::stat(own.c_str(), &ownStat) == 0 && S_ISREG(ownStat.st_mode);
  const bool haveUser = ::stat(user.c_str(), &userStat) == 0;
  if (!haveOwn) return haveUser ? user : std::string();
  // A directory that cannot be written keeps an old cache file of its own; the per-user one
  // is then the newer state of it.
  if (haveUser && ::access(directory_.c_str(), W_OK) != 0 &&
      userStat.st_mtim.tv_sec >= ownStat.st_mtim.tv_sec)
    return user;
  return own;
}

void TCustomPictureDB::DeleteCacheFiles() const {
  if (directory_.empty()) return;
  ::unlink((directory_ + kPicBrowserFileName).c_str());
  ::unlink(UserCacheFileName().c_str());
}

void TCustomPictureDB::SetDirectory(const std::string& directory) {
  ClearAll(TClearMode::SaveCache);
  directory_ = directory;
  if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
  if (directory_.empty()) return;
  const std::string cacheFile = CacheFileToRead();
  if (cacheFile.empty() || !LoadCacheFile(cacheFile) || !ValidateCache()) BuildAll();
}

void TCustomPictureDB::ClearAll(TClearMode mode) {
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
  }
}

bool TCustomPictureDB::WriteCacheFile() {
  try {
    // Entries whose name fills all 255 bytes cannot be stored in the 254-byte name field; they
    // stay out of the file and are found as new files at the next visit.
    std::vector<const TFileRecord*> stored;
    stored.reserve(items_.size());
    for (const auto& item : items_)
      if (item->Name.size() <= kPicBrowserMaxStoredName) stored.push_back(item.get());

    TPicBrowserFile file;
    file.SetFileVersion(1);
    const std::int64_t dataStart =
        kPicBrowserHeaderSize + std::int64_t{kPicBrowserEntrySize} * std::ssize(stored);
    file.SetSize(dataStart + std::ssize(thumbData_));
    file.WriteHeader();
    file.WriteCount(static_cast<std::int32_t>(stored.size()));
    for (const TFileRecord* entry : stored)
      file.WriteEntry(*entry);
    if (!thumbData_.empty())
      std::memcpy(file.Bytes().data() + dataStart, thumbData_.data(), thumbData_.size());

    const QString own = QFile::decodeName(QByteArray::fromStdString(directory_)) +
                        QLatin1String(kPicBrowserFileName);
    const QString user = QFile::decodeName(QByteArray::fromStdString(UserCacheFileName()));
    if (SaveBytes(own, file.Bytes())) {
      QFile::remove(user);  // would otherwise shadow the directory's own file
      return true;
    }
    // The directory cannot be written: keep its cache per user instead.
    QDir().mkpath(QFileInfo(user).absolutePath());
    return SaveBytes(user, file.Bytes());
  } catch (...) {
    return false;
  }
}

bool TCustomPictureDB::LoadCacheFile(const std::string& fileName) {
  try {
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(fileName, bytes)) throw std::runtime_error("unreadable");
    TPicBrowserFile file(std::move(bytes));
    const std::int32_t version = file.ReadHeader();
    std::int32_t count = 0;
    if (!file.ReadCount(count) || count < 0) throw std::runtime_error("no count");
    const std::int64_t dataStart = file.HeaderSize() + std::int64_t{kPicBrowserEntrySize} * count;
    if (dataStart > file.Size()) throw std::runtime_error("entries past the end");
    const std::int64_t dataSize = file.Size() - dataStart;
    if (dataSize > kMaxDataArea) throw std::runtime_error("data area too large");

    std::vector<std::unique_ptr<TFileRecord>> entries;
    entries.reserve(static_cast<std::size_t>(count));
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    ranges.reserve(static_cast<std::size_t>(count));
    file.Seek(file.HeaderSize());
    for (std::int32_t i = 0; i < count; ++i) {
      auto entry = std::make_unique<TFileRecord>();
      if (!file.ReadEntry(*entry) || !IsPlainFileName(entry->Name))
        throw std::runtime_error("bad entry");
      std::int64_t offset = entry->Offset;
      if (version == 0) offset -= dataStart;
      // Each thumbnail must lie inside the data area and no two may overlap, or removing one
      // would move another's start in front of its bytes.
      if (offset < 0 || entry->Size <= 0 || offset + entry->Size > dataSize)
        throw std::runtime_error("thumbnail outside the data area");
      entry->Offset = static_cast<std::int32_t>(offset);
      if (entry->Width <= 0 || entry->Height <= 0) throw std::runtime_error("bad size");
      ranges.emplace_back(offset, offset + entry->Size);
      entries.push_back(std::move(entry));
    }
    std::sort(ranges.begin(), ranges.end());
    for (std::size_t i = 1; i < ranges.size(); ++i)
      if (ranges[i].first < ranges[i - 1].second) throw std::runtime_error("overlap");

    items_.insert(items_.end(), std::make_move_iterator(entries.begin()),
                  std::make_move_iterator(entries.end()));
    thumbData_.assign(file.Bytes().begin() + dataStart, file.Bytes().end());
    if (version == 0) modified_ = true;
    return true;
  } catch (...) {
    items_.clear();
    thumbData_.clear();
    return false;
  }
}

std::vector<std::string> TCustomPictureDB::QualifyingNames() const {
  std::vector<std::string> all;
  DIR* dir = ::opendir(directory_.c_str());
  if (!dir) return {};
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
    f.second = DecodeName(f.first);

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
// Thumbnails

void TCustomPictureDB::ThumbnailSize(int width, int height, int areaWidth, int areaHeight,
                                     int& thumbWidth, int& thumbHeight) {
  thumbWidth = width;
  thumbHeight = height;
  if (width <= 0 || height <= 0) {
    thumbWidth = thumbHeight = 0;
    return;
  }
  const double r = static_cast<double>(height) / width;
  const long double w = width, h = height;
  if (h / areaHeight >= w / areaWidth) {
    if (height > areaHeight) {
      thumbWidth = static_cast<int>(static_cast<long double>(areaHeight) / r);
      thumbHeight = areaHeight;
    }
  } else if (width > areaWidth) {
    thumbWidth = areaWidth;
    thumbHeight = static_cast<int>(static_cast<long double>(r) * areaWidth);
  }
}

bool TCustomPictureDB::MakeThumbnail(const std::string& path, TThumbnail& result) const {
  try {
    // The date is taken before the picture is read: a file that changes meanwhile then looks
    // changed at the next visit.
    if (!GetFileDate(path, result.FileDate)) return false;
    const auto fit = [this](int w, int h, int& tw, int& th) {
      ThumbnailSize(w, h, areaWidth_, areaHeight_, tw, th);
    };
    TXBitmap picture;
    int tw = 0, th = 0;
    if (!LoadThumbnailPicture(path, fit, picture, result.Width, result.Height, tw, th))
      return false;
    if (tw <= 0 || th <= 0) return false;
    if (picture.Width() != tw || picture.Height() != th) ShrinkPicture(picture, tw, th);
    if (th < 2) {
      picture.SetSize(tw, 2);
      const QColor face = colours_.ButtonFace;
      std::uint8_t* row = picture.ScanLine(1);
      for (int x = 0; x < tw; ++x) {
        row[3 * x] = static_cast<std::uint8_t>(face.blue());
        row[3 * x + 1] = static_cast<std::uint8_t>(face.green());
        row[3 * x + 2] = static_cast<std::uint8_t>(face.red());
      }
    }
    result.Jpeg = EncodeThumbnailJpeg(picture);
    return !result.Jpeg.empty();
  } catch (...) {
    return false;
  }
}

void TCustomPictureDB::MakeThumbnails(
    const std::vector<std::string>& names,
    const std::function<void(std::size_t, bool, TThumbnail&)>& commit) const {
  const std::size_t count = names.size();
  const int threads = static_cast<int>(
      std::min<std::size_t>(static_cast<std::size_t>(ParallelThreadCount()), count));
  if (threads <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      TThumbnail thumb;
      const bool ok = MakeThumbnail(directory_ + names[i], thumb);
      commit(i, ok, thumb);
    }
    return;
  }

  // Workers take files in order and may run at most `window` files ahead of the commits, so
  // only a few pictures per core are decoded or waiting at any time; the calling thread
  // commits the results strictly in order, which makes them the same as one by one.
  struct TSlot {
    bool done = false;
    bool ok = false;
    TThumbnail thumb;
  };
  std::vector<TSlot> results(count);
  const std::size_t window = static_cast<std::size_t>(threads) * 3;
  std::mutex lock;
  std::condition_variable ready, space;
  std::size_t next = 0, committed = 0;
  bool stop = false;

  auto work = [&] {
    for (;;) {
      std::size_t i;
      {
        std::unique_lock guard(lock);
        space.wait(guard, [&] { return stop || next >= count || next < committed + window; });
        if (stop || next >= count) return;
        i = next++;
      }
      TThumbnail thumb;
      const bool ok = MakeThumbnail(directory_ + names[i], thumb);
      std::lock_guard guard(lock);
      results[i].thumb = std::move(thumb);
      results[i].ok = ok;
      results[i].done = true;
      ready.notify_all();
    }
  };
  std::vector<std::jthread> workers;
  auto finish = [&] {
    {
      std::lock_guard guard(lock);
      stop = true;
    }
    space.notify_all();
    workers.clear();  // joins
  };
  try {
    for (int t = 0; t < threads; ++t)
      workers.emplace_back(work);
    for (std::size_t i = 0; i < count; ++i) {
      TSlot slot;
      {
        std::unique_lock guard(lock);
        ready.wait(guard, [&] { return results[i].done; });
        slot = std::move(results[i]);
        results[i] = TSlot{};
        committed = i + 1;
      }
      space.notify_all();
      commit(i, slot.ok, slot.thumb);
    }
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

void TCustomPictureDB::SetThumbPosition(TFileRecord& entry, int thumbWidth, int thumbHeight) const {
  // Halves rounded down, also when a thumbnail is wider than the area.
  const auto half = [](int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); };
  entry.ThumbLeft = half(areaWidth_ - thumbWidth) + margin_;
  entry.ThumbTop = half(areaHeight_ - thumbHeight) + margin_;
}

int TCustomPictureDB::AppendThumbnail(const std::string& name, TThumbnail& thumb) {
  if (static_cast<std::int64_t>(thumbData_.size()) + std::ssize(thumb.Jpeg) > kMaxDataArea)
    return -1;
  auto entry = std::make_unique<TFileRecord>();
  entry->Name = CutName(name);
  entry->FileDate = thumb.FileDate;
  entry->Width = thumb.Width;
  entry->Height = thumb.Height;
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
    if (!MakeThumbnail(directory_ + name, thumb)) return -1;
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

void TCustomPictureDB::BuildAll() {
  std::vector<std::string> names = QualifyingNames();
  if (names.empty()) return;
  {
    const QCollator collator = NameCollator();
    std::vector<std::pair<QString, std::string>> keyed;
    keyed.reserve(names.size());
    for (auto& n : names)
      keyed.emplace_back(DecodeName(n), std::move(n));
    std::sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
      const int c = collator.compare(a.first, b.first);
      return c != 0 ? c < 0 : a.second < b.second;
    });
    for (std::size_t i = 0; i < names.size(); ++i)
      names[i] = std::move(keyed[i].second);
  }
  FireBuildStart(static_cast<int>(names.size()));
  struct TEnd {
    TCustomPictureDB* db;
    ~TEnd() {
      // Runs also while an exception passes, so nothing may leave it.
      for (const auto& item : db->items_) {
        try {
          db->LayoutEntry(*item);
        } catch (...) {
        }
      }
      db->modified_ = true;
      try {
        db->FireBuildEnd();
      } catch (...) {
      }
    }
  };
  // Laying out, the end event and Modified follow also when a step failed.
  [[maybe_unused]] TEnd end{this};
  MakeThumbnails(names, [&](std::size_t i, bool ok, TThumbnail& thumb) {
    if (ok) AppendThumbnail(names[i], thumb);
    FireBuildStep();
  });
}

bool TCustomPictureDB::ValidateCache() {
  try {
    std::unordered_set<std::string> known;
    known.reserve(items_.size());
    for (const auto& item : items_)
      known.insert(item->Name);
    // Names are compared exactly: on this file system A.jpg and a.jpg are two files, and a
    // file renamed to other case must show up as new rather than vanish.
    std::vector<std::string> newNames;
    for (std::string& name : QualifyingNames())
      if (!known.count(name)) newNames.push_back(std::move(name));

    enum class TFate { Drop, Keep, Remake };
    std::vector<TFate> fates(items_.size(), TFate::Keep);
    bool stale = !newNames.empty();
    const int dirFd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (std::size_t i = 0; i < items_.size(); ++i) {
      struct stat st {};
      if (dirFd < 0 || ::fstatat(dirFd, items_[i]->Name.c_str(), &st, 0) != 0) {
        fates[i] = TFate::Drop;
        stale = true;
      } else if (DosDateTimeFromUnixTime(st.st_mtim.tv_sec) != items_[i]->FileDate) {
        fates[i] = TFate::Remake;
        stale = true;
      }
    }
    if (dirFd >= 0) ::close(dirFd);

    if (stale) {
      std::vector<std::unique_ptr<TFileRecord>> oldItems;
      std::vector<std::uint8_t> oldData;
      oldItems.swap(items_);
      oldData.swap(thumbData_);
      thumbData_.reserve(oldData.size());

      // One batch of thumbnails for the changed entries followed by the new files; the
      // commits walk the old entries in order, copying unchanged ones in between.
      std::vector<std::string> jobs;
      std::vector<std::size_t> jobEntry;  // old entry of each remake job
      for (std::size_t i = 0; i < oldItems.size(); ++i)
        if (fates[i] == TFate::Remake) {
          jobs.push_back(oldItems[i]->Name);
          jobEntry.push_back(i);
        }
      const std::size_t remakes = jobs.size();
      jobs.insert(jobs.end(), newNames.begin(), newNames.end());

      std::size_t cursor = 0;  // next old entry to handle
      const auto copyUpTo = [&](std::size_t end) {
        for (; cursor < end; ++cursor) {
          if (fates[cursor] != TFate::Keep) continue;
          auto entry = std::make_unique<TFileRecord>(*oldItems[cursor]);
          entry->Offset = static_cast<std::int32_t>(thumbData_.size());
          const auto from = oldData.begin() + oldItems[cursor]->Offset;
          thumbData_.insert(thumbData_.end(), from, from + oldItems[cursor]->Size);
          items_.push_back(std::move(entry));
        }
      };
      bool started = false;
      MakeThumbnails(jobs, [&](std::size_t j, bool ok, TThumbnail& thumb) {
        if (j < remakes) {
          copyUpTo(jobEntry[j]);
          ++cursor;
          if (ok) AppendThumbnail(jobs[j], thumb);
          return;
        }
        if (!started) {
          copyUpTo(oldItems.size());
          FireBuildStart(static_cast<int>(newNames.size()));
          started = true;
        }
        if (ok) AppendThumbnail(jobs[j], thumb);
        FireBuildStep();
      });
      copyUpTo(oldItems.size());
      if (started) FireBuildEnd();
      modified_ = true;
    }
    for (const auto& item : items_)
      LayoutEntry(*item);
    return true;
  } catch (...) {
    ClearAll(TClearMode::DeleteCache);
    return false;
  }
}

// ---------------------------------------------------------------------------------------------
// Layout and captions

void TCustomPictureDB::LayoutEntry(TFileRecord& entry) const {
  FitCaption(entry.Name, entry.Caption, entry.CaptionLeft);
  if (entry.Offset < 0 || entry.Size <= 0 ||
      static_cast<std::int64_t>(entry.Offset) + entry.Size > std::ssize(thumbData_))
    throw std::runtime_error("thumbnail outside the data area");
  int tw = 0, th = 0;
  ThumbnailJpegSize(thumbData_.data() + entry.Offset, static_cast<std::size_t>(entry.Size), tw, th);
  // A thumbnail larger than the area was not made here; drawing it would leave the cell.
  if (tw <= 0 || th <= 0 || tw > areaWidth_ || th > std::max(areaHeight_, 2))
    throw std::runtime_error("thumbnail does not fit the cell");
  SetThumbPosition(entry, tw, th);
}

void TCustomPictureDB::FitCaption(const std::string& name, QString& caption,
                                  int& captionLeft) const {
  const QString text = DecodeName(name);
  if (!haveFont_) {
    caption = text;
    captionLeft = margin_;
    return;
  }
  const QFontMetrics metrics(font_);
  const int width = metrics.horizontalAdvance(text);
  if (width <= captionWidth_) {
    caption = text;
    captionLeft = (captionWidth_ - width) / 2 + margin_;
    return;
  }
  // Prefix widths grow with the prefix: a binary search over whole code points finds the
  // longest prefix that leaves room for the ellipsis.
  std::vector<qsizetype> ends;  // prefix lengths that end on a code point
  for (qsizetype i = 0; i < text.size();) {
    i += (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    ends.push_back(i);
  }
  const auto prefixWidth = [&](std::size_t points) {
    return metrics.horizontalAdvance(text.left(ends[points - 1]));
  };
  std::size_t lo = 0, hi = ends.size();  // the answer lies in [lo, hi]
  while (lo < hi) {
    const std::size_t mid = (lo + hi + 1) / 2;
    if (prefixWidth(mid) + ellipsisWidth_ <= captionWidth_)
      lo = mid;
    else
      hi = mid - 1;
  }
  if (lo == 0) {
    caption = QStringLiteral("...");
    captionLeft = captionWidth_ / 2 + margin_;
    return;
  }
  const int fitWidth = prefixWidth(lo);
  caption = text.left(ends[lo - 1]) + QStringLiteral("...");
  captionLeft = (captionWidth_ - (fitWidth + ellipsisWidth_)) / 2 + margin_;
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

bool TCustomPictureDB::UpdatePicture(int index) {
  TFileRecord* entry = GetEntry(index);
  if (!entry) return false;
  const std::string path = directory_ + entry->Name;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return true;
  TThumbnail thumb;
  if (!MakeThumbnail(path, thumb)) return true;
  if (static_cast<std::int64_t>(thumbData_.size()) - entry->Size + std::ssize(thumb.Jpeg) >
      kMaxDataArea)
    return true;
  entry->FileDate = thumb.FileDate;
  entry->Width = thumb.Width;
  entry->Height = thumb.Height;
  RemoveThumbBytes(entry->Offset, entry->Size);
  entry->Offset = static_cast<std::int32_t>(thumbData_.size());
  entry->Size = static_cast<std::int32_t>(thumb.Jpeg.size());
  thumbData_.insert(thumbData_.end(), thumb.Jpeg.begin(), thumb.Jpeg.end());
  int tw = 0, th = 0;
  ThumbnailJpegSize(thumb.Jpeg.data(), thumb.Jpeg.size(), tw, th);
  SetThumbPosition(*entry, tw, th);
  modified_ = true;
  return true;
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
  FitCaption(entry->Name, entry->Caption, entry->CaptionLeft);
  modified_ = true;
  return true;
}

bool TCustomPictureDB::SortPictures(TSortKey key, TSortOrder order) {
  try {
    sortKey_ = key;
    const QCollator collator = NameCollator();
    struct TKeyed {
      std::unique_ptr<TFileRecord> entry;
      QString name;
      QString type;
    };
    std::vector<TKeyed> keyed;
    keyed.reserve(items_.size());
    for (auto& item : items_) {
      TKeyed k{std::move(item), {}, {}};
      k.name = DecodeName(k.entry->Name);
      if (key == TSortKey::Type) k.type = DottedExtension(k.name);
      keyed.push_back(std::move(k));
    }
    // Every comparison ends in the names; names the collation calls equal (differing in case
    // only) are ordered by their bytes so that the order never depends on the sort itself.
    const auto byName = [&](const TKeyed& a, const TKeyed& b) {
      const int c = collator.compare(a.name, b.name);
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
          if (const int c = collator.compare(a.type, b.type); c != 0) return c;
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
  if (!entry) return cellBitmap_;
  TXBitmap thumb;
  const bool haveThumb = DecodeThumbnailJpeg(thumbData_.data() + entry->Offset,
                                             static_cast<std::size_t>(entry->Size), thumb);
  const bool selected = state == TCellState::Selected;
  const QColor fill = selected ? selectedColour_ : colours_.ButtonFace;
  const QColor text = selected ? selectedTextColour_ : textColour_;

  QPainter painter(&cellBitmap_);
  painter.fillRect(cellFrame_, fill);
  // Raised edge: outer ring light (top, left) and dark shadow (bottom, right), inner ring
  // highlight and shadow; the top-right and bottom-left corners belong to the dark sides.
  const auto ring = [&](QRect r, const QColor& topLeft, const QColor& bottomRight) {
    painter.fillRect(r.left(), r.top(), r.width() - 1, 1, topLeft);
    painter.fillRect(r.left(), r.top(), 1, r.height() - 1, topLeft);
    painter.fillRect(r.left(), r.bottom(), r.width(), 1, bottomRight);
    painter.fillRect(r.right(), r.top(), 1, r.height(), bottomRight);
  };
  ring(cellFrame_, colours_.Midlight, colours_.Shadow);
  ring(cellFrame_.adjusted(1, 1, -1, -1), colours_.Light, colours_.Dark);
  painter.end();

  if (haveThumb) {
    for (int y = 0; y < thumb.Height(); ++y) {
      const int cy = entry->ThumbTop + y;
      if (cy < 0 || cy >= cellBitmap_.height()) continue;
      const std::uint8_t* src = thumb.ScanLine(y);
      auto* dst = reinterpret_cast<QRgb*>(cellBitmap_.scanLine(cy));
      for (int x = 0; x < thumb.Width(); ++x) {
        const int cx = entry->ThumbLeft + x;
        if (cx >= 0 && cx < cellBitmap_.width())
          dst[cx] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
      }
    }
  }
  if (haveFont_) {
    QPainter textPainter(&cellBitmap_);
    textPainter.setFont(font_);
    textPainter.setPen(text);
    textPainter.setBackgroundMode(Qt::OpaqueMode);
    textPainter.setBackground(fill);
    const QFontMetrics metrics(font_);
    textPainter.drawText(QPoint(entry->CaptionLeft, captionTop_ + metrics.ascent()),
                         entry->Caption);
  }
  return cellBitmap_;
}

QString TCustomPictureDB::GetNameText(int index) const {
  const TFileRecord* entry = GetEntry(index);
  return entry ? DecodeName(entry->Name) : QString();
}

QString TCustomPictureDB::GetDimensionsText(int index) const {
  const TFileRecord* entry = GetEntry(index);
  if (!entry) return QStringLiteral("????");
  return QStringLiteral("%1 x %2").arg(entry->Width).arg(entry->Height);
}

QString TCustomPictureDB::GetDateText(int index) const {
  const TFileRecord* entry = GetEntry(index);
  if (!entry) return QStringLiteral("????");
  const QDateTime when = DateTimeFromDosDateTime(entry->FileDate);
  if (!when.isValid()) return QStringLiteral("????");
  const QLocale locale;
  QString text = locale.toString(when.date(), QLocale::ShortFormat);
  if (when.time() != QTime(0, 0))
    text += QLatin1Char(' ') + locale.toString(when.time(), LongTimeFormatWithoutZone(locale));
  return text;
}

}  // namespace vl
