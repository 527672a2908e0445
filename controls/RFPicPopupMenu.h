// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The recent-files menu with a thumbnail beside each path. Thumbnails are made by worker
/// jobs (`TRecentFilesPicPreviewThread`), so adding an entry never waits for a picture; the
/// file "Vermilux.rfp" (controls/RFPicPopupFile) keeps them from one run to the next.

#include <cstdint>
#include <memory>
#include <string>

#include <QFutureWatcher>
#include <QList>
#include <QPointer>
#include <QString>

#include "controls/RFPicPopupFile.h"
#include "controls/RFPopupMenu.h"

class QPainter;

namespace vl {

/// One thumbnail job for one entry. It runs on a pool thread with its own copy of the path
/// and its own bitmap; the result reaches the entry on the user-interface thread (the menu's
/// queued hand-over), only while the entry exists and still shows that file.
class TRecentFilesPicPreviewThread {
 public:
  struct TResult {
    TXBitmap Thumbnail;       ///< empty for a job that only converts a kept thumbnail
    TXBitmap ShownThumbnail;  ///< ShownMenuThumbnail's
  };
  using TFuture = QFuture<std::shared_ptr<TResult>>;

  /// Starts the job; the future holds a result only when the thumbnail was made.
  static TFuture Start(const QString& fileName);
  /// Starts a job that only makes the sRGB copy of a thumbnail kept from an earlier run.
  static TFuture StartShown(const QString& fileName, TXBitmap thumbnail);
};

class TRecentFilesPicPopupMenu : public TRecentFilesPopupMenu {
  Q_OBJECT
 public:
  static constexpr int kThumbBoxWidth = kMenuThumbBoxWidth;
  static constexpr int kThumbBoxHeight = kMenuThumbBoxHeight;
  static constexpr int kThumbLeft = 5;
  static constexpr int kCaptionLeft = 95;

  explicit TRecentFilesPicPopupMenu(QWidget* parent = nullptr);
  /// Asks the jobs still running to stop; their results are dropped.
  ~TRecentFilesPicPopupMenu() override;

  QString FileNamePath;
  QString FileHeaderName() const { return fileHeaderName_; }
  /// Cut to its first 15 characters.
  void SetFileHeaderName(const QString& name);
  bool AutoUpdateOnPopup = true;
  bool DoubleBuffered = false;
  int Version = 1;
  bool LoadingCurrent = false;

  void DoAddItem(TRecentFileItem* item) override;
  /// AddFile for a file whose picture was just read into `picture` (unchanged since): a new
  /// entry's thumbnail is made from it at once instead of reading the file again.
  TRecentFileItem* AddReadFile(const QString& path, const TXBitmap& picture);
  /// The entry's size from the platform's size of its caption.
  virtual QSize MeasureItem(const TRecentFileItem* item, QSize platformSize) const;
  /// Whether thumbnails are shown in sRGB, converted from their files' colours (the default),
  /// or with their files' pixels as they are.
  void SetColourManaged(bool on);
  bool ColourManaged() const { return colourManaged_; }
  /// The thumbnail the entry shows.
  const TXBitmap& ShownThumbnail(const TRecentFileItem* item) const;
  /// Draws the entry into its rectangle.
  void DrawItem(QPainter& painter, const TRecentFileItem* item, const QRect& rect,
                bool selected) const;

  /// Each returns success; failures are silent.
  bool LoadThumbnails();
  bool SaveThumbnails();
  /// Drops entries whose file has gone or that have no thumbnail; makes new thumbnails, at
  /// once, for files changed since theirs.
  void UpdateItems();

  /// Thumbnail jobs whose results have not been handed over yet.
  int PendingJobs() const { return static_cast<int>(jobs_.size()); }
  /// The entry drawn at or measured for this caption (the first one).
  TRecentFileItem* ItemByCaption(const QString& caption) const;

 private:
  using TJobWatcher = QFutureWatcher<std::shared_ptr<TRecentFilesPicPreviewThread::TResult>>;
  void StartJob(TRecentFileItem* item);
  void StartShownJob(TRecentFileItem* item);
  void Watch(TJobWatcher* watcher, TRecentFileItem* item);
  void HandOver(TJobWatcher* watcher, QPointer<TRecentFileItem> item, const QString& fileName,
                std::int32_t fileDate);

  QString fileHeaderName_ = QStringLiteral("Pic Popup File");
  QList<TJobWatcher*> jobs_;
  const TXBitmap* readPicture_ = nullptr;  ///< AddReadFile's picture while it adds
  bool colourManaged_ = true;
};

}  // namespace vl
