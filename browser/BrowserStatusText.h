// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The text of the status bar's first panel for the browser's focused picture: its name or
/// path, and its date taken and camera as far as the panel's width allows.

#include <QFontMetrics>
#include <QString>

namespace vl {

/// What the first panel shows of a picture.
struct TPictureStatus {
  QString Name;  ///< the file name, or the whole path when IsPath
  bool IsPath = false;
  QString Taken;   ///< the date taken as text; empty for none
  QString Camera;  ///< make and model; empty for none
};

/// The picture's name (a path shortened as ShortenPath does), then "Taken <date>" and the
/// camera, within `width` pixels: the camera gives way first, then the date, so that the name
/// stays readable; nothing is ever cut off at the panel's edge.
QString PictureStatusText(const TPictureStatus& status, const QFontMetrics& metrics, int width);
/// Everything the panel could show, for its tooltip.
QString FullPictureStatusText(const TPictureStatus& status);

}  // namespace vl
