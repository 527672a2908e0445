// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ReadAhead.h"

#include <cmath>
#include <utility>

#include <QEvent>
#include <QMetaObject>
#include <QPainter>
#include <QWidget>

#include "browser/ThumbCodec.h"
#include "controls/FileNameText.h"
#include "documents/VLPicChildWn.h"
#include "imaging/PictureCodecs.h"
#include "imaging/ViewMapping.h"
#include "view/PictureScrollBx.h"

namespace vl {

namespace {

/// The thumbnail over the view while the picture is decoded: scaled to the size the picture
/// will be shown at, and catching the mouse so that no tool acts on the picture beneath.
class TStandInCover : public QWidget {
 public:
  TStandInCover(TPictureScrollBox& view, const TStandInPicture& standIn)
      : QWidget(&view), view_(view), standIn_(standIn) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    view.installEventFilter(this);
    setGeometry(view.rect());
    show();
    raise();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &view_ && event->type() == QEvent::Resize) setGeometry(view_.rect());
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Dark));
    const QSize size = standIn_.PictureSize;
    if (size.isEmpty() || standIn_.Thumbnail.isNull()) return;
    const int level =
        FittingZoomLevel(size.width(), size.height(), view_.ClientWidth(), view_.ClientHeight());
    const double scale = (level >= 1 ? 1.0 : 1.0 / -level) / view_.DevicePixelRatio();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, size.width() * scale, size.height() * scale),
                      standIn_.Thumbnail);
  }
  void mousePressEvent(QMouseEvent*) override {}
  void mouseReleaseEvent(QMouseEvent*) override {}
  void mouseDoubleClickEvent(QMouseEvent*) override {}
  void mouseMoveEvent(QMouseEvent*) override {}

 private:
  TPictureScrollBox& view_;
  TStandInPicture standIn_;
};

bool ReadsAtOnce(const QString& path) {
  try {
    const TPictureHeader header = ReadPictureHeader(TextToFileName(path));
    return std::int64_t{header.Width} * header.Height <= TStepReadAhead::kReadAtOncePixels;
  } catch (const std::exception&) {
    // Reading it says why it cannot be read, at once.
    return true;
  }
}

}  // namespace

struct TStepReadAhead::TPending {
  QPointer<TVLFilePicChildWin> Window;
  QString Path;
  QStringList Order;
  int Direction = 1;
  QPointer<QWidget> Cover;
};

TStepReadAhead::TStepReadAhead(QObject* parent, std::int64_t pixelLimit, TStepped stepped,
                               TFindThumbnail findThumbnail, TStandInShown standInShown,
                               TStepFailed failed)
    : QObject(parent),
      stepped_(std::move(stepped)),
      findThumbnail_(std::move(findThumbnail)),
      standInShown_(std::move(standInShown)),
      failed_(std::move(failed)) {
  pictures_ = std::make_unique<TPictureReadAhead>(
      [this](const std::string& path) {
        QMetaObject::invokeMethod(
            this, [this, path] { Decoded(path); }, Qt::QueuedConnection);
      },
      DecodeWithin(ThumbnailMemoryBudget(), pixelLimit));
}

TStepReadAhead::~TStepReadAhead() {
  // No decode calls back once the read-ahead is gone; news already posted dies with this.
  pictures_->Stop();
  pictures_.reset();
  EndPending();
}

void TStepReadAhead::SetEnabled(bool on) {
  enabled_ = on;
  if (!on) {
    EndPending();
    pictures_->Want({});
  }
}

QString TStepReadAhead::PendingTarget(const TVLFilePicChildWin& window) const {
  return pending_ && pending_->Window == &window ? pending_->Path : QString();
}

void TStepReadAhead::Opened(TVLFilePicChildWin& window, const QString& path,
                            const QStringList& order, const std::optional<TFileStamp>& stamp) {
  if (!enabled_ || (pending_ && pending_->Window == &window)) return;
  // Without the stamp of its read, the picture is not kept when the window steps on.
  if (shownWindow_ != &window || shownPath_ != path) {
    shownWindow_ = &window;
    shownPath_ = stamp ? path : QString();
    shownStamp_ = stamp.value_or(TFileStamp{});
  }
  ReadNeighbours(path, order, 1);
}

bool TStepReadAhead::Step(TVLFilePicChildWin& window, const QString& path, const QStringList& order,
                          int direction, QString* error) {
  EndPending();
  if (!enabled_) return StepAtOnce(window, path, order, direction, error);
  if (std::optional<TReadAheadPicture> ready = pictures_->Take(TextToFileName(path))) {
    Show(window, path, std::move(*ready), order, direction);
    return true;
  }
  // A decode ahead that failed is not tried again there: reading it now says why at once.
  if (ReadsAtOnce(path) ||
      pictures_->StateOf(TextToFileName(path)) == TPictureReadAhead::TState::Failed)
    return StepAtOnce(window, path, order, direction, error);
  pending_ = std::make_unique<TPending>();
  pending_->Window = &window;
  pending_->Path = path;
  pending_->Order = order;
  pending_->Direction = direction;
  // Only the target is wanted: a key held down moves it on before the neighbours matter.
  pictures_->Want({TextToFileName(path)});
  ShowStandIn(window, path);
  return true;
}

bool TStepReadAhead::StepAtOnce(TVLFilePicChildWin& window, const QString& path,
                                const QStringList& order, int direction, QString* error) {
  const std::optional<TFileStamp> stamp = TFileStamp::Of(TextToFileName(path));
  if (!window.ReplaceWithFile(path, error)) return false;
  shownWindow_ = &window;
  shownPath_ = path;
  shownStamp_ = stamp.value_or(TFileStamp{});
  stepped_(window, path);
  if (enabled_) ReadNeighbours(path, order, direction);
  return true;
}

void TStepReadAhead::Show(TVLFilePicChildWin& window, const QString& path,
                          TReadAheadPicture picture, const QStringList& order, int direction) {
  // The picture left is offered as it was read, unless it was changed since.
  const bool keepLeft = shownWindow_ == &window && window.FileName() == shownPath_ &&
                        !window.Modified() && !shownPath_.isEmpty();
  const QString left = shownPath_;
  TReadAheadPicture leftPicture{std::move(picture.Picture), std::move(picture.Metadata),
                                std::move(picture.Colour), shownStamp_};
  window.ReplaceWithPicture(path, leftPicture.Picture, leftPicture.Metadata, leftPicture.Colour);
  if (keepLeft) pictures_->Offer(TextToFileName(left), std::move(leftPicture));
  shownWindow_ = &window;
  shownPath_ = path;
  shownStamp_ = picture.Stamp;
  stepped_(window, path);
  ReadNeighbours(path, order, direction);
  // Without an offer the old picture goes here.
}

void TStepReadAhead::ReadNeighbours(const QString& path, const QStringList& order, int direction) {
  const qsizetype index = order.indexOf(path);
  std::vector<std::string> wanted;
  if (index >= 0) {
    for (const qsizetype next : {index + direction, index - direction})
      if (next >= 0 && next < order.size()) wanted.push_back(TextToFileName(order[next]));
  }
  pictures_->Want(wanted);
}

void TStepReadAhead::ShowStandIn(TVLFilePicChildWin& window, const QString& path) {
  if (!findThumbnail_) return;
  const std::optional<TStandInPicture> standIn = findThumbnail_(path);
  if (!standIn) return;
  pending_->Cover = new TStandInCover(*window.PictureScrollBox(), *standIn);
  if (standInShown_) standInShown_(window, path, *standIn);
}

void TStepReadAhead::EndPending() {
  if (!pending_) return;
  delete pending_->Cover.data();
  pending_.reset();
}

void TStepReadAhead::Decoded(const std::string& path) {
  if (!pending_ || TextToFileName(pending_->Path) != path) return;
  const QPointer<TVLFilePicChildWin> window = pending_->Window;
  // A window closed or changed while it waited stays as it is.
  if (!window || window->Modified()) {
    EndPending();
    return;
  }
  const TPending step = *pending_;
  if (pictures_->StateOf(path) == TPictureReadAhead::TState::Failed) {
    EndPending();
    QString error;
    if (!StepAtOnce(*window, step.Path, step.Order, step.Direction, &error) && failed_)
      failed_(error);
    return;
  }
  std::optional<TReadAheadPicture> ready = pictures_->Take(path);
  // A file changed since its decode began is being read again: its news comes later.
  if (!ready) return;
  EndPending();
  Show(*window, step.Path, std::move(*ready), step.Order, step.Direction);
}

}  // namespace vl
