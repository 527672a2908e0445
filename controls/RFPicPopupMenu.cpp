// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/RFPicPopupMenu.h"

#include <functional>

#include <qdrawutil.h>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPromise>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>
#include <QThreadPool>

#include "controls/FileNameText.h"
#include "imaging/FileDate.h"

namespace vl {
namespace {

using TResultPtr = std::shared_ptr<TRecentFilesPicPreviewThread::TResult>;
using TWatcher = QFutureWatcher<TResultPtr>;

// Gives the entries of the recent-files menu their thumbnails, keeps these in a file between runs
// and draws them. An added entry gets its file date in Tag, and a pool job makes what is still
// lacking; the job works on copies only, and its result returns through a future watcher to
// HandOver, which checks that the entry still fits before storing it. SaveThumbnails and
// LoadThumbnails move the entries to and from the thumbnail file. A proxy style finds the entry by
// its caption and passes measuring and painting to MeasureItem and DrawItem.
std::string LocalPath(const QString& path) {
  return TextToFileName(path);
}

bool FileExists(const QString& path) {
  const QFileInfo info(path);
  return info.exists() && info.isFile();
}

// Gives 0 when GetFileDate leaves the date untouched.
std::int32_t CurrentFileDate(const QString& path) {
  std::int32_t date = 0;
  GetFileDate(LocalPath(path), date);
  return date;
}

// The thumbnail as an image over its own rows (valid while the bitmap is unchanged).
QImage ImageOf(const TXBitmap& bitmap) {
  // The stride is passed because QImage would otherwise assume rows aligned to 32 bits.
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888);
}

// Measures and draws the menu's entries through the menu itself; everything else is the
// platform's.
class TRecentFilesMenuStyle : public QProxyStyle {
 public:
  explicit TRecentFilesMenuStyle(TRecentFilesPicPopupMenu* menu) : menu_(menu) {}

  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    TRecentFileItem* entry =
        type == CT_MenuItem && item ? menu_->ItemByCaption(item->text) : nullptr;
    if (!entry) return QProxyStyle::sizeFromContents(type, option, size, widget);
    // The platform measures a copy without the icon, since DrawItem paints the thumbnail itself
    // and MeasureItem adds the room for it.
    QStyleOptionMenuItem plain(*item);
    plain.icon = QIcon();
    return menu_->MeasureItem(entry, QProxyStyle::sizeFromContents(type, &plain, size, widget));
  }

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    TRecentFileItem* entry =
        element == CE_MenuItem && item ? menu_->ItemByCaption(item->text) : nullptr;
    if (!entry) {
      QProxyStyle::drawControl(element, option, painter, widget);
      return;
    }
    menu_->DrawItem(*painter, entry, item->rect, item->state & State_Selected);
  }

 private:
  TRecentFilesPicPopupMenu* menu_;
};

}  // namespace

namespace {

/// Runs `make` on a pool thread for a promise's one result; none when it gives none or the job
/// was cancelled.
TRecentFilesPicPreviewThread::TFuture StartOnPool(std::function<TResultPtr()> make) {
  // Shared because QPromise can only be moved, while a job held in a std::function must be
  // copyable.
  auto promise = std::make_shared<QPromise<TResultPtr>>();
  TRecentFilesPicPreviewThread::TFuture future = promise->future();
  promise->start();
  QThreadPool::globalInstance()->start([promise, make = std::move(make)] {
    // Cancelling does not interrupt make: a job not yet begun skips the work, and one already
    // running drops its result at the second test. finish is called in either case, so that the
    // watcher still reports the end.
    if (!promise->isCanceled()) {
      TResultPtr result = make();
      if (result && !promise->isCanceled()) promise->addResult(std::move(result));
    }
    promise->finish();
  });
  return future;
}

}  // namespace

TRecentFilesPicPreviewThread::TFuture TRecentFilesPicPreviewThread::Start(const QString& fileName) {
  // The path is turned into bytes before the job starts, so the pool thread never touches the menu
  // entry.
  return StartOnPool([path = LocalPath(fileName)]() -> TResultPtr {
    auto result = std::make_shared<TResult>();
    if (!MakeMenuThumbnail(path, result->Thumbnail)) return nullptr;
    result->ShownThumbnail = ShownMenuThumbnail(path, result->Thumbnail);
    return result;
  });
}

// Takes the thumbnail by value, so the entry's own may change while the job runs. Thumbnail stays
// empty in the result, and by this HandOver tells such a job from one of Start.
TRecentFilesPicPreviewThread::TFuture TRecentFilesPicPreviewThread::StartShown(
    const QString& fileName, TXBitmap thumbnail) {
  return StartOnPool(
      [path = LocalPath(fileName), thumbnail = std::move(thumbnail)]() -> TResultPtr {
        auto result = std::make_shared<TResult>();
        result->ShownThumbnail = ShownMenuThumbnail(path, thumbnail);
        // An empty copy means the plain thumbnail is shown as it is, so there is nothing to hand
        // over.
        return result->ShownThumbnail.Empty() ? nullptr : result;
      });
}

// ---- the menu ---------------------------------------------------------------------------

TRecentFilesPicPopupMenu::TRecentFilesPicPopupMenu(QWidget* parent)
    : TRecentFilesPopupMenu(parent) {
  auto* style = new TRecentFilesMenuStyle(this);
  // setStyle does not take ownership; as a child of the menu the style is deleted with it, and its
  // pointer to the menu serves for as long as it is used.
  style->setParent(this);
  setStyle(style);
  connect(this, &QMenu::aboutToShow, this, [this] {
    if (AutoUpdateOnPopup) UpdateItems();
  });
}

// Only cancels and does not wait: the jobs hold their own copies and the shared promise, never the
// menu.
TRecentFilesPicPopupMenu::~TRecentFilesPicPopupMenu() {
  for (TWatcher* job : jobs_)
    job->future().cancel();
}

void TRecentFilesPicPopupMenu::SetFileHeaderName(const QString& name) {
  // Counts UTF-16 units, while SetHeaderName cuts the UTF-8 form again to 15 bytes. Saving and
  // loading both go through the two cuts, so the names still agree.
  fileHeaderName_ = name.left(kRfpMaxHeaderName);
}

TRecentFileItem* TRecentFilesPicPopupMenu::ItemByCaption(const QString& caption) const {
  const int index = IndexOfFile(caption);
  return index >= 0 ? Item(index) : nullptr;
}

// While LoadingCurrent is set, LoadThumbnails supplies date and thumbnail itself, so neither is
// worked out here.
void TRecentFilesPicPopupMenu::DoAddItem(TRecentFileItem* item) {
  if (!LoadingCurrent) {
    // Must come before a job is started, because Watch copies Tag to compare it later.
    item->Tag = CurrentFileDate(item->text());
    // Only the sRGB copy is left to a job: it reads the file's colours.
    if (readPicture_ && MakeMenuThumbnailFrom(*readPicture_, item->Thumbnail))
      StartShownJob(item);
    else if (FileExists(item->text()))
      StartJob(item);
  }
  // A job may end before this call, but its watcher reports through the event loop, so HandOver
  // finds the item already in the menu.
  TRecentFilesPopupMenu::DoAddItem(item);
}

TRecentFileItem* TRecentFilesPicPopupMenu::AddReadFile(const QString& path,
                                                       const TXBitmap& picture) {
  // Points to the caller's picture only while AddFile runs. Both ways out reset it, or a later
  // entry would take its thumbnail from this picture.
  readPicture_ = &picture;
  TRecentFileItem* top = nullptr;
  try {
    top = AddFile(path);
  } catch (...) {
    readPicture_ = nullptr;
    throw;
  }
  readPicture_ = nullptr;
  return top;
}

// Needs only a repaint, since each entry keeps both versions and ShownThumbnail chooses between
// them.
void TRecentFilesPicPopupMenu::SetColourManaged(bool on) {
  if (on == colourManaged_) return;
  colourManaged_ = on;
  update();
}

// Falls back to the plain thumbnail while the sRGB copy is still being made, or when none is
// needed.
const TXBitmap& TRecentFilesPicPopupMenu::ShownThumbnail(const TRecentFileItem* item) const {
  return colourManaged_ && !item->ShownThumbnail.Empty() ? item->ShownThumbnail : item->Thumbnail;
}

void TRecentFilesPicPopupMenu::StartJob(TRecentFileItem* item) {
  auto* watcher = new TJobWatcher(this);
  // Connects before setFuture, so that the end of a very quick job is not missed.
  Watch(watcher, item);
  watcher->setFuture(TRecentFilesPicPreviewThread::Start(item->text()));
}

void TRecentFilesPicPopupMenu::StartShownJob(TRecentFileItem* item) {
  auto* watcher = new TJobWatcher(this);
  Watch(watcher, item);
  watcher->setFuture(TRecentFilesPicPreviewThread::StartShown(item->text(), item->Thumbnail));
}

void TRecentFilesPicPopupMenu::Watch(TJobWatcher* watcher, TRecentFileItem* item) {
  jobs_.append(watcher);
  const QString fileName = item->text();
  const std::int32_t fileDate = item->Tag;
  // Becomes null when the item is deleted, whereas a plain pointer in the lambda would dangle.
  QPointer<TRecentFileItem> entry(item);
  connect(watcher, &TJobWatcher::finished, this, [this, watcher, entry, fileName, fileDate] {
    HandOver(watcher, entry, fileName, fileDate);
  });
}

void TRecentFilesPicPopupMenu::HandOver(TJobWatcher* watcher, QPointer<TRecentFileItem> item,
                                        const QString& fileName, std::int32_t fileDate) {
  jobs_.removeOne(watcher);
  // Deleted later because this runs inside the watcher's own finished signal.
  watcher->deleteLater();
  // A cancelled or failed job has no result, and result() may be called only when there is one.
  const TResultPtr result = watcher->future().resultCount() > 0 ? watcher->result() : nullptr;
  // The entry may have gone, or been given another file's contents by AddFile.
  if (!result || !item || !HasItem(item) || item->text() != fileName) return;
  // A thumbnail in the result comes from Start and replaces both versions, even when the sRGB copy
  // is empty, so that no copy of the former picture stays.
  if (!result->Thumbnail.Empty()) {
    item->Thumbnail = std::move(result->Thumbnail);
    item->ShownThumbnail = std::move(result->ShownThumbnail);
  } else if (item->Tag == fileDate) {
    // The sRGB copy of the kept thumbnail, which a newer file would have replaced.
    item->ShownThumbnail = std::move(result->ShownThumbnail);
  }
}

// Runs on the caller's thread, so changed pictures are read again before the menu appears.
void TRecentFilesPicPopupMenu::UpdateItems() {
  int i = 0;
  while (i < Count()) {
    TRecentFileItem* item = Item(i);
    if (!FileExists(item->text()) || item->Thumbnail.Empty()) {
      // The next entry moves to position i, so i must not advance.
      DeleteItem(i);
      continue;
    }
    const std::int32_t date = CurrentFileDate(item->text());
    if (date != item->Tag) {
      item->Tag = date;
      TXBitmap thumbnail;
      if (MakeMenuThumbnail(LocalPath(item->text()), thumbnail)) {
        // Must come before the move below, which takes the thumbnail's contents away.
        item->ShownThumbnail = ShownMenuThumbnail(LocalPath(item->text()), thumbnail);
        item->Thumbnail = std::move(thumbnail);
      }
    }
    ++i;
  }
}

bool TRecentFilesPicPopupMenu::SaveThumbnails() {
  try {
    TPicPopupThumbnailFile file(LocalPath(FileNamePath), TPicPopupThumbnailFile::TMode::Create);
    file.SetHeaderName(fileHeaderName_.toStdString());
    file.Version = 1;
    file.WriteHeader();
    // Comes before the records, as WriteRecord ignores an index past this count. The thumbnails
    // are saved in their files' own colours; the sRGB copies are made anew after loading.
    file.WriteCount(Count());
    for (int i = 0; i < Count(); ++i)
      file.WriteRecord(i, LocalPath(Item(i)->text()), Item(i)->Tag, &Item(i)->Thumbnail);
    file.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRecentFilesPicPopupMenu::LoadThumbnails() {
  struct TRecord {
    QString Path;
    std::int32_t Date = 0;
    TXBitmap Thumbnail;
  };
  // Everything is read into this list first, so a file that proves damaged at its last record
  // leaves the menu as it was.
  QList<TRecord> records;
  try {
    TPicPopupThumbnailFile file(LocalPath(FileNamePath), TPicPopupThumbnailFile::TMode::ReadOnly);
    file.SetHeaderName(fileHeaderName_.toStdString());
    if (!file.ReadHeader() || !file.ReadCount()) return false;
    // A damaged record spoils the whole file: nothing is taken from it.
    for (int i = 0; i < file.Count(); ++i) {
      TRecord record;
      std::string path;
      if (!file.ReadRecord(i, path, record.Date, &record.Thumbnail)) return false;
      record.Path = FileNameToText(path);
      records.append(std::move(record));
    }
  } catch (const std::exception&) {
    return false;
  }
  for (TRecord& record : records) {
    if (!FileExists(record.Path) || record.Thumbnail.Empty()) continue;
    // Set before AppendItem because DoAddItem tests it. When the dates differ, the stored
    // thumbnail is not used and DoAddItem starts a job for a new one.
    LoadingCurrent = CurrentFileDate(record.Path) == record.Date;
    TRecentFileItem* item = AppendItem(record.Path);
    if (LoadingCurrent) {
      item->Thumbnail = std::move(record.Thumbnail);
      item->Tag = record.Date;
      // Comes after thumbnail and Tag are set, since the job copies the one and Watch the other.
      StartShownJob(item);
    }
  }
  // Left set, it would keep later entries from getting a date and a thumbnail.
  LoadingCurrent = false;
  return true;
}

// ---- measuring and drawing ----------------------------------------------------------------

QSize TRecentFilesPicPopupMenu::MeasureItem(const TRecentFileItem* item, QSize platformSize) const {
  return {platformSize.width() + 100,
          std::max(item->Thumbnail.Height(), platformSize.height()) + 8};
}

void TRecentFilesPicPopupMenu::DrawItem(QPainter& painter, const TRecentFileItem* item,
                                        const QRect& rect, bool selected) const {
  QImage buffer;
  QPainter bufferPainter;
  QPainter* p = &painter;
  QRect r = rect;
  if (DoubleBuffered) {
    buffer = QImage(rect.size(), QImage::Format_RGB32);
    bufferPainter.begin(&buffer);
    // A painter begun on an image does not have the menu's font, which the text height below
    // depends on.
    bufferPainter.setFont(painter.font());
    p = &bufferPainter;
    // The buffer has its origin at the entry's corner, so all places below are worked out from r,
    // not rect.
    r = QRect(QPoint(0, 0), rect.size());
  }
  const QPalette& colours = palette();
  // Must cover the whole of r first, as a new QImage holds uninitialised pixels.
  p->fillRect(r, selected ? colours.color(QPalette::Highlight) : colours.color(QPalette::Window));
  const int h = r.height();
  const TXBitmap& thumb = ShownThumbnail(item);
  if (!thumb.Empty()) {
    // Centred in both directions: in an entry 68 high, a thumbnail 60 high starts (68 - 60) / 2 =
    // 4 pixels down.
    const QRect place(r.left() + kThumbLeft + (kThumbBoxWidth - thumb.Width()) / 2,
                      r.top() + (h - thumb.Height()) / 2, thumb.Width(), thumb.Height());
    p->drawImage(place.topLeft(), ImageOf(thumb));
    if (!selected) qDrawWinPanel(p, place.adjusted(-2, -2, 2, 2), colours, true);
  }
  p->setPen(colours.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
  const int textHeight = p->fontMetrics().height();
  p->drawText(QRect(r.left() + kCaptionLeft, r.top() + (h - textHeight) / 2,
                    std::max(0, r.right() - kCaptionLeft), textHeight),
              Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, item->text());
  if (DoubleBuffered) {
    // Ends painting on the buffer before it is drawn into the menu.
    bufferPainter.end();
    painter.drawImage(rect.topLeft(), buffer);
  }
}

}  // namespace vl
