// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/BrowserStatusText.h"

#include "browser/VLBrwsrChildWn.h"

namespace vl {
namespace {

const QString kGap = QStringLiteral("    ");

/// The date and camera part with as many of the two as asked for.
QString CapturePart(const TPictureStatus& status, bool withDate, bool withCamera) {
  QStringList parts;
  if (withDate && !status.Taken.isEmpty()) parts << QStringLiteral("Taken ") + status.Taken;
  if (withCamera && !status.Camera.isEmpty()) parts << status.Camera;
  return parts.join(QStringLiteral(", "));
}

/// The name in `width` pixels, a path shortened; empty when even that does not fit.
QString FittedName(const TPictureStatus& status, const QFontMetrics& metrics, int width) {
  const QString name = status.IsPath ? ShortenPath(status.Name, metrics, width) : status.Name;
  return metrics.horizontalAdvance(name) <= width ? name : QString();
}

}  // namespace

QString PictureStatusText(const TPictureStatus& status, const QFontMetrics& metrics, int width) {
  const bool choices[][2] = {{true, true}, {true, false}};
  for (const auto& [withDate, withCamera] : choices) {
    const QString capture = CapturePart(status, withDate, withCamera);
    if (capture.isEmpty()) break;
    const QString tail = kGap + capture;
    const QString name = FittedName(status, metrics, width - metrics.horizontalAdvance(tail));
    if (!name.isEmpty()) return name + tail;
  }
  const QString name = FittedName(status, metrics, width);
  return name.isEmpty() ? metrics.elidedText(status.Name, Qt::ElideMiddle, width) : name;
}

QString FullPictureStatusText(const TPictureStatus& status) {
  const QString capture = CapturePart(status, true, true);
  return capture.isEmpty() ? status.Name : status.Name + QLatin1Char('\n') + capture;
}

}  // namespace vl
