#pragma once
/// The thumbnail database of the picture browser and its cache file "picbrowser.pbf".
///
/// Cache file, current layout (version 1); every integer is 32-bit signed little-endian:
///
///   0     1    signature length (15)
///   1     15   "Picture Browser"
///   16    4    file version (1)
///   20    4    entry count N
///   24    275N entries, in display order:
///                0    1    name length L (0..254)
///                1    254  name bytes (those after the L-th are zero here, ignored on reading)
///                255  4    file date (MS-DOS date and time of the last write, local time)
///                259  4    picture width
///                263  4    picture height
///                267  4    thumbnail offset, from the start of the data area
///                271  4    thumbnail size
///   24+275N ...    data area: one JPEG stream per entry, in any order
///
/// The old layout (version 0) has no signature: the count is at 0, the entries start at 4 and
/// the offsets count from the start of the file. A file with the signature and version 0 has
/// the 24-byte header but file-relative offsets.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QString>
#include <QStringList>

#include "imaging/FileDate.h"
#include "imaging/Types.h"

namespace vl {

class TXBitmap;

/// Fixed sizes and names of the cache file.
constexpr char kPicBrowserFileName[] = "picbrowser.pbf";
constexpr char kPicBrowserSignature[] = "Picture Browser";
constexpr int kPicBrowserSignatureLength = 15;
constexpr int kPicBrowserHeaderSize = 24;    ///< header of version 1 and later
constexpr int kPicBrowserOldHeaderSize = 4;  ///< header of version 0 (the count alone)
constexpr int kPicBrowserEntrySize = 275;
constexpr int kPicBrowserNameField = 255;  ///< length byte and 254 name bytes
constexpr int kPicBrowserMaxStoredName = 254;
constexpr int kMaxFileRecordName = 255;  ///< names are cut to this many bytes

/// One entry: a picture file of the directory and where its thumbnail lies.
struct TFileRecord {
  std::string Name;           ///< file name without directory, as the file system's bytes (UTF-8)
  std::int32_t Width = 0;     ///< picture width (not the thumbnail's)
  std::int32_t Height = 0;    ///< picture height
  std::int32_t FileDate = 0;  ///< MS-DOS date and time of the last write
  std::int32_t Offset = 0;    ///< thumbnail start in ThumbData
  std::int32_t Size = 0;      ///< thumbnail length in bytes
  // Not stored in the file:
  QString Caption;  ///< the name as drawn, possibly cut and ending in "..."
  int CaptionLeft = 0;
  int ThumbLeft = 0;
  int ThumbTop = 0;
};

/// The cache file's bytes in memory with its version and header size.
class TPicBrowserFile {
 public:
  TPicBrowserFile() = default;
  explicit TPicBrowserFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::int32_t FileVersion() const { return fileVersion_; }
  std::int32_t HeaderSize() const { return headerSize_; }
  /// Sets FileVersion and HeaderSize (24 when version > 0, else 4).
  void SetFileVersion(std::int32_t version);

  /// Reads the signature at 0; on a match (ignoring case) reads the version and makes the
  /// header 24 bytes, else version 0 and header 4. Returns FileVersion.
  std::int32_t ReadHeader();
  /// Writes the signature and FileVersion at 0.
  void WriteHeader();
  /// The count at HeaderSize - 4; false when the file is too short.
  bool ReadCount(std::int32_t& count);
  void WriteCount(std::int32_t count);
  /// One entry at the current position; false when the file ends first or the name length
  /// exceeds the 254 bytes the field holds. The position moves past the entry either way.
  bool ReadEntry(TFileRecord& entry);
  /// Writes one entry at the current position. A name longer than 254 bytes throws
  /// std::length_error (callers leave such entries out).
  void WriteEntry(const TFileRecord& entry);

  std::int64_t Position() const { return position_; }
  void Seek(std::int64_t position) { position_ = position; }
  std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
  void SetSize(std::int64_t size) { bytes_.resize(static_cast<std::size_t>(size)); }
  std::vector<std::uint8_t>& Bytes() { return bytes_; }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  bool Read(void* data, std::int64_t size);
  void Write(const void* data, std::int64_t size);

  std::vector<std::uint8_t> bytes_;
  std::int64_t position_ = 0;
  std::int32_t fileVersion_ = 0;
  std::int32_t headerSize_ = kPicBrowserOldHeaderSize;
};

/// The local date and time of an MS-DOS value; invalid for impossible fields.
QDateTime DateTimeFromDosDateTime(std::int32_t dosDateTime);

enum class TSortKey { Name, Date, Type, Size };
enum class TSortOrder { Ascending, Descending };
/// What ClearAll does with the cache file of the directory being left.
enum class TClearMode { SaveCache, DeleteCache };
enum class TCellState { Normal, Selected };

/// Colours of the cell's face and its raised edge; the defaults are the usual light scheme,
/// the database takes the application palette's when there is a GUI application.
struct TCellColours {
  QColor ButtonFace{240, 240, 240};
  QColor Light{255, 255, 255};     ///< inner ring, top and left
  QColor Midlight{227, 227, 227};  ///< outer ring, top and left
  QColor Dark{160, 160, 160};      ///< inner ring, bottom and right
  QColor Shadow{105, 105, 105};    ///< outer ring, bottom and right
};

/// What making one thumbnail gives: the file's date, the picture's size and the JPEG stream.
struct TThumbnail {
  std::int32_t FileDate = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<std::uint8_t> Jpeg;
};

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

  /// Leaves the current directory (writing or deleting its cache file) and opens another:
  /// reads and checks its cache file, or makes every thumbnail. A missing trailing "/" is
  /// added.
  void SetDirectory(const std::string& directory);
  const std::string& Directory() const { return directory_; }
  void ClearAll(TClearMode mode);
  void SaveIfModified();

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
  bool UpdatePicture(int index);
  bool DeletePicture(int index);
  bool MovePicture(int from, int to);
  bool RenamePicture(int index, const std::string& name);
  bool SortPictures(TSortKey key, TSortOrder order);
  TSortKey SortKey() const { return sortKey_; }

  /// Draws the cell of an entry into CellBitmap and gives it (it stays the database's). An
  /// invalid index leaves it unchanged.
  const QImage& GetCellBitmap(int index, TCellState state);
  const QImage& CellBitmap() const { return cellBitmap_; }

  QString GetNameText(int index) const;
  QString GetDimensionsText(int index) const;
  QString GetDateText(int index) const;

  bool Modified() const { return modified_; }
  const std::vector<std::uint8_t>& ThumbData() const { return thumbData_; }

  int Margin() const { return margin_; }
  int AreaWidth() const { return areaWidth_; }
  int AreaHeight() const { return areaHeight_; }
  int CaptionWidth() const { return captionWidth_; }
  int CaptionTop() const { return captionTop_; }
  const TCellColours& CellColours() const { return colours_; }

  /// The thumbnail size of a w x h picture in the thumbnail area; 0 on an axis when the
  /// picture is too thin to be reduced. Pictures are never enlarged.
  static void ThumbnailSize(int width, int height, int areaWidth, int areaHeight, int& thumbWidth,
                            int& thumbHeight);
  /// Loads a picture file and makes its thumbnail; false when it cannot. Safe to call from
  /// several threads at once.
  bool MakeThumbnail(const std::string& path, TThumbnail& result) const;

  // The steps of opening a directory, public for tests and the command-line tool.
  bool LoadCacheFile(const std::string& fileName);
  bool ValidateCache();
  void BuildAll();
  bool WriteCacheFile();
  void LayoutEntry(TFileRecord& entry) const;
  /// The caption of a name and its x in the cell.
  void FitCaption(const std::string& name, QString& caption, int& captionLeft) const;

 private:
  struct TPlanStep;
  int AppendPicture(const std::string& name);
  int AppendThumbnail(const std::string& name, TThumbnail& thumb);
  void RemoveThumbBytes(std::int32_t offset, std::int32_t size);
  void SetThumbPosition(TFileRecord& entry, int thumbWidth, int thumbHeight) const;
  /// The qualifying names of the directory, extension by extension, each extension's names
  /// in byte order.
  std::vector<std::string> QualifyingNames() const;
  /// Makes the thumbnails of several files on all cores and hands each result, in order, to
  /// commit on the calling thread.
  void MakeThumbnails(const std::vector<std::string>& names,
                      const std::function<void(std::size_t, bool, TThumbnail&)>& commit) const;
  std::string CacheFileToRead() const;
  void DeleteCacheFiles() const;
  void FireBuildStart(int count);
  void FireBuildStep();
  void FireBuildEnd();

  std::vector<std::uint8_t> thumbData_;
  std::vector<std::unique_ptr<TFileRecord>> items_;
  bool modified_ = false;
  TSortKey sortKey_ = TSortKey::Name;
  QStringList extensions_;
  std::string directory_;
  std::string userCacheDir_;
  QImage cellBitmap_;
  QRect cellFrame_;
  int cellWidth_;
  int cellHeight_;
  int margin_;
  int areaHeight_;
  int areaWidth_;
  int captionWidth_;
  int ellipsisWidth_ = 0;
  int captionTop_ = 0;
  QColor selectedColour_;
  QColor textColour_;
  QColor selectedTextColour_;
  TCellColours colours_;
  bool haveFont_ = false;
  QFont font_;
};

/// The database the browser creates.
class TPictureDB : public TCustomPictureDB {
 public:
  using TCustomPictureDB::TCustomPictureDB;
};

}  // namespace vl
