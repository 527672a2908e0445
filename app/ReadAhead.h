// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Stepping a picture window through its directory without waiting for the decoder: the
/// pictures next to the one shown (one ahead in the direction of travel, one behind) are read
/// ahead on the workers (TPictureReadAhead), so that a step to one of them shows it at once. A
/// step to a picture not read yet covers the view with the picture's thumbnail scaled up (when
/// the frame knows one) and shows the picture when it is decoded; a further step before that
/// moves the target, so a key held down skips pictures instead of queueing their decodes. The
/// picture just left is kept as the one behind, never decoded again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>

#include "imaging/PictureReadAhead.h"

namespace vl {

class TVLFilePicChildWin;

/// A picture's thumbnail and the size of the picture it stands for.
struct TStandInPicture {
  QImage Thumbnail;
  QSize PictureSize;
};

class TStepReadAhead : public QObject {
  Q_OBJECT
 public:
  /// The window shows the picture of `path` now: the frame's follow-ups (caption, recent files,
  /// browser focus, Viewer, full screen).
  using TStepped = std::function<void(TVLFilePicChildWin& window, const QString& path)>;
  /// The thumbnail the frame knows of the picture file; none when it knows none.
  using TFindThumbnail = std::function<std::optional<TStandInPicture>(const QString& path)>;
  /// The window shows the thumbnail of `path` while the picture is decoded.
  using TStandInShown = std::function<void(TVLFilePicChildWin& window, const QString& path,
                                           const TStandInPicture& standIn)>;
  /// A step's picture could not be read: the window stays; the frame shows the reason.
  using TStepFailed = std::function<void(const QString& error)>;

  /// Pictures of at most this many pixels are read when stepped to (it takes milliseconds)
  /// unless they were read ahead.
  static constexpr std::int64_t kReadAtOncePixels = 1 << 20;

  /// Pictures of more than pixelLimit pixels are not read ahead (the step asks first).
  TStepReadAhead(QObject* parent, std::int64_t pixelLimit, TStepped stepped,
                 TFindThumbnail findThumbnail, TStandInShown standInShown, TStepFailed failed);
  ~TStepReadAhead() override;

  /// Shows the picture of `path` in the window, at once when it was read ahead (or is small, or
  /// its decode ahead failed), else when it is decoded; `order` is the directory's order and
  /// `direction` +1 or -1 the way of travel, for the pictures read ahead next. False (the reason in
  /// error) when the picture was read at once and could not be.
  bool Step(TVLFilePicChildWin& window, const QString& path, const QStringList& order,
            int direction, QString* error);
  /// The window shows the picture of `path` as opened, read from a file of the stamp `stamp`:
  /// its neighbours in `order` are read ahead (the next one first) before the first step, and the
  /// picture is kept as the one behind when the window steps on.
  void Opened(TVLFilePicChildWin& window, const QString& path, const QStringList& order,
              const std::optional<TFileStamp>& stamp);
  /// The picture the window is on its way to (a step waiting for its decode); empty for none.
  QString PendingTarget(const TVLFilePicChildWin& window) const;
  /// Off, every step reads its picture when it is taken, as opening does.
  void SetEnabled(bool on);
  bool Enabled() const { return enabled_; }
  /// The pictures read ahead, for tests and benchmarks.
  const TPictureReadAhead& Pictures() const { return *pictures_; }

 private:
  struct TPending;
  void Decoded(const std::string& path);
  bool StepAtOnce(TVLFilePicChildWin& window, const QString& path, const QStringList& order,
                  int direction, QString* error);
  void Show(TVLFilePicChildWin& window, const QString& path, TReadAheadPicture picture,
            const QStringList& order, int direction);
  void ReadNeighbours(const QString& path, const QStringList& order, int direction);
  void ShowStandIn(TVLFilePicChildWin& window, const QString& path);
  void EndPending();

  TStepped stepped_;
  TFindThumbnail findThumbnail_;
  TStandInShown standInShown_;
  TStepFailed failed_;
  bool enabled_ = true;
  std::unique_ptr<TPictureReadAhead> pictures_;
  std::unique_ptr<TPending> pending_;
  /// The picture a window shows as it was read, to be kept when the window steps on.
  QPointer<TVLFilePicChildWin> shownWindow_;
  QString shownPath_;
  TFileStamp shownStamp_;
};

}  // namespace vl
