// SPDX-License-Identifier: GPL-3.0-or-later
// The picture alone on a black screen, with a short-lived overlay naming it.
#pragma once

#include <functional>

#include <QImage>
#include <QTimer>
#include <QWidget>

namespace vl {

enum class TGoStep;

class TFullScreenView : public QWidget {
  Q_OBJECT

 public:
  explicit TFullScreenView(QWidget* parent = nullptr);

  /// Asked for the next, previous, first or last picture (keys and the wheel).
  std::function<void(TGoStep step)> OnStep;
  /// Esc or F11: the owner closes the view.
  std::function<void()> OnLeave;
  /// A picture has just been given to the view (ShowPicture).
  std::function<void()> OnPictureShown;
  /// The pixels a shared picture lies over went (see ShowPicture): the owner shows the picture
  /// again; until then the view is black.
  std::function<void()> OnPictureGone;

  /// Whether the pixels a shared picture lies over are still there, in the same place.
  using TStillThere = std::function<bool()>;
  /// Shows the picture fitted (never past 1:1) with its name and its place ("12 of 340").
  /// With stillThere, the view draws the caller's pixels as they are, without a copy (an image
  /// over another's rows), asking stillThere before each paint; without, it copies them.
  void ShowPicture(const QImage& picture, const QString& name, int index, int count,
                   TStillThere stillThere = {});
  /// Shows a picture's thumbnail in its place until the picture itself comes: scaled to the
  /// size the picture of pictureSize would be shown at, the overlay naming the picture.
  void ShowStandIn(const QImage& thumbnail, QSize pictureSize, const QString& name, int index,
                   int count);
  /// Screen pixels per picture pixel as drawn.
  double ShownScale() const { return scale_ > 0 ? scale_ : FittedScale(); }
  /// The picture drawn (the stand-in while one is shown); none after its pixels went.
  const QImage& ShownPicture() const { return picture_; }
  /// The overlay's text: name, place and size.
  QString Caption() const { return caption_; }
  bool OverlayShown() const { return overlayShown_; }
  /// Brings the overlay and the mouse cursor up for a while.
  void ShowOverlay();

  /// Whether a new picture brings the overlay up (stepping by hand) or not (a slide show).
  enum class TOverlayOnPicture { Show, Quiet };
  void SetOverlayOnPicture(TOverlayOnPicture policy) { overlayOnPicture_ = policy; }
  /// A line under the caption (a slide show's place and pace); empty for none.
  void SetNote(const QString& note);
  QString Note() const { return note_; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  static QString CaptionOf(const QString& name, int index, int count, QSize size);
  double FittedScale() const;
  void SetScale(double scale);
  void HideOverlay();

  void DropGonePicture();

  QImage picture_;  ///< ownPicture_, the stand-in, or a shared picture
  QImage ownPicture_;
  TStillThere stillThere_;
  QString caption_;
  QString note_;
  TOverlayOnPicture overlayOnPicture_ = TOverlayOnPicture::Show;
  double scale_ = 0;
  bool overlayShown_ = false;
  bool showingAgain_ = false;  ///< OnPictureGone is giving the picture again
  QTimer overlayTimer_;
};

}  // namespace vl
