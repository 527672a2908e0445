// SPDX-License-Identifier: GPL-3.0-or-later
// Stepping a picture window through the pictures of its directory.
#include <algorithm>

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include "app/FullScreenView.h"
#include "app/ReadAhead.h"
#include "app/StartUp.h"
#include "app/VLMain.h"
#include "app/VersionInfo.h"
#include "browser/ThumbCodec.h"
#include "browser/VLBrwsrChildWn.h"
#include "controls/FileNameText.h"
#include "controls/RFPicPopupMenu.h"
#include "controls/StandardDialog.h"
#include "controls/VLChildBase.h"
#include "controls/XGraphicCtrls.h"
#include "documents/VLPicChildWn.h"

namespace vl {

namespace {

int StepTarget(int current, int count, TGoStep step) {
  switch (step) {
    case TGoStep::Next:
      return std::min(current + 1, count - 1);
    case TGoStep::Previous:
      return std::max(current - 1, 0);
    case TGoStep::First:
      return 0;
    case TGoStep::Last:
      return count - 1;
  }
  return current;
}

// Natural name order: runs of digits compare by their value ("p2" before "p10"), the rest as
// the collator says. The collator's own numeric mode is not there under every locale backend.
bool NaturalLess(const QCollator& collator, const QString& a, const QString& b) {
  qsizetype i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].isDigit() && b[j].isDigit()) {
      qsizetype ei = i, ej = j;
      while (ei < a.size() && a[ei].isDigit())
        ++ei;
      while (ej < b.size() && b[ej].isDigit())
        ++ej;
      // Leading zeros aside, the longer run is the larger number.
      QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
      while (da.size() > 1 && da[0] == '0')
        da = da.mid(1);
      while (db.size() > 1 && db[0] == '0')
        db = db.mid(1);
      if (da.size() != db.size()) return da.size() < db.size();
      if (const int c = da.compare(db); c != 0) return c < 0;
      i = ei;
      j = ej;
      continue;
    }
    qsizetype ei = i, ej = j;
    while (ei < a.size() && !a[ei].isDigit())
      ++ei;
    while (ej < b.size() && !b[ej].isDigit())
      ++ej;
    if (const int c =
            collator.compare(QStringView(a).mid(i, ei - i), QStringView(b).mid(j, ej - j));
        c != 0)
      return c < 0;
    i = ei;
    j = ej;
  }
  return a.size() - i < b.size() - j;
}

// The thumbnail of a browser window showing the picture's directory, while it is the file's.
std::optional<TStandInPicture> KnownThumbnail(const QList<TBasicVLChild*>& documents,
                                              const QString& path) {
  const QFileInfo file(path);
  for (TBasicVLChild* document : documents) {
    auto* browser = qobject_cast<TVLBrowserChildWn*>(document);
    if (!browser || browser->Building() || browser->CurrentDirectory() != file.absolutePath() + '/')
      continue;
    const std::optional<TCarriedThumbnail> carried =
        browser->PictureDB().CarriedThumbnail(TextToFileName(file.fileName()));
    TXBitmap thumbnail;
    if (!carried || !DecodeThumbnailJpeg(carried->Thumbnail.Jpeg.data(),
                                         carried->Thumbnail.Jpeg.size(), thumbnail))
      continue;
    return TStandInPicture{BitmapImage(thumbnail).copy(),
                           QSize(carried->Thumbnail.Width, carried->Thumbnail.Height)};
  }
  return std::nullopt;
}

}  // namespace

QStringList TVermiluxMain::PictureOrder(const QString& directory) const {
  for (TBasicVLChild* window : Documents()) {
    auto* browser = qobject_cast<TVLBrowserChildWn*>(window);
    if (browser && !browser->Building() && browser->CurrentDirectory() == directory)
      return browser->PicturePaths();
  }
  QStringList paths;
  const QDir dir(directory);
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
    if (IsPictureFileName(dir.filePath(name))) paths.append(dir.filePath(name));
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::sort(paths.begin(), paths.end(), [&collator](const QString& a, const QString& b) {
    return NaturalLess(collator, a, b);
  });
  return paths;
}

void TVermiluxMain::GoToPicture(TVLPicChildWin& picture, TGoStep step) {
  auto* window = qobject_cast<TVLFilePicChildWin*>(&picture);
  if (!window || window->FileName().isEmpty()) return;
  // A step still waiting for its picture is where the next one starts from.
  const QString pending = StepReadAhead().PendingTarget(*window);
  const QFileInfo current(pending.isEmpty() ? window->FileName() : pending);
  const QStringList order = PictureOrder(current.absolutePath() + '/');
  if (order.isEmpty()) return;
  // A picture no longer in the list (renamed or deleted since) steps from the start.
  const int index = static_cast<int>(order.indexOf(current.absoluteFilePath()));
  const int target = index < 0 ? StepTarget(-1, static_cast<int>(order.size()), step)
                               : StepTarget(index, static_cast<int>(order.size()), step);
  if (target < 0 || target == index) return;
  GoToFile(*window, order[target], order, step == TGoStep::Next || step == TGoStep::First ? 1 : -1);
}

TGoResult TVermiluxMain::GoToFile(TVLPicChildWin& picture, const QString& path,
                                  const QStringList& order, int direction) {
  auto* window = qobject_cast<TVLFilePicChildWin*>(&picture);
  if (!window || window->FileName().isEmpty()) return TGoResult::Kept;
  // As opening does, a picture over the MaxPicturePixels setting is read only if the user says.
  if (!ConfirmPictureSize(path)) return TGoResult::Kept;
  QWidget* asking = DialogParent();
  if (window->Modified()) {
    QMessageBox box(QMessageBox::Question, kProductName,
                    QStringLiteral("Save changes to %1 ?").arg(window->DisplayName()),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, asking);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer != QMessageBox::Yes && answer != QMessageBox::No) return TGoResult::Kept;
    // Leaving the picture after a failed save would lose the changes.
    if (answer == QMessageBox::Yes && !SavePicture(window)) return TGoResult::Kept;
  }
  QString error;
  const QStringList& through =
      order.isEmpty() ? PictureOrder(QFileInfo(path).absolutePath() + '/') : order;
  // A picture not read yet comes when it is decoded, which the step counts as shown.
  if (!StepReadAhead().Step(*window, path, through, direction, &error)) {
    ShowErrorBox(asking, error);
    return TGoResult::Failed;
  }
  return TGoResult::Shown;
}

TStepReadAhead& TVermiluxMain::StepReadAhead() {
  if (readAhead_) return *readAhead_;
  const auto stepped = [this](TVLFilePicChildWin& window, const QString& path) {
    if (!openFitted_ || !window.ZoomToFit()) window.FitToPicture();
    recentFiles_->AddReadFile(path, window.Bitmap());
    const QString directory = QFileInfo(path).absolutePath() + '/';
    for (TBasicVLChild* document : Documents())
      if (auto* browser = qobject_cast<TVLBrowserChildWn*>(document);
          browser && browser->CurrentDirectory() == directory)
        browser->FocusPicture(QFileInfo(path).fileName());
    RefreshViewer(&window, TViewerRefresh::IfShown);
    EnableCommands(&window);
    if (fullScreen_ && fullScreenPicture_ == &window) ShowInFullScreen(window);
  };
  const auto standInShown = [this](TVLFilePicChildWin& window, const QString& path,
                                   const TStandInPicture& standIn) {
    if (!fullScreen_ || fullScreenPicture_ != &window) return;
    const QStringList order = PictureOrder(QFileInfo(path).absolutePath() + '/');
    fullScreen_->ShowStandIn(standIn.Thumbnail, standIn.PictureSize, QFileInfo(path).fileName(),
                             std::max(static_cast<int>(order.indexOf(path)), 0),
                             std::max(static_cast<int>(order.size()), 1));
  };
  readAhead_ = new TStepReadAhead(
      this, maxPicturePixels_, stepped,
      [this](const QString& path) { return KnownThumbnail(Documents(), path); }, standInShown,
      [this](const QString& error) { ShowErrorBox(DialogParent(), error); });
  return *readAhead_;
}

void TVermiluxMain::ShowInFullScreen(TVLPicChildWin& picture) {
  const QString path = QFileInfo(picture.FileName()).absoluteFilePath();
  const QStringList order = PictureOrder(QFileInfo(path).absolutePath() + '/');
  const int index = static_cast<int>(order.indexOf(path));
  // Shown in the window's colours: converted from the file's, as the view shows it, into the
  // buffer of the picture shown before; else the window's own pixels, not copied.
  const std::shared_ptr<const TSrgbTransform>& colours = picture.DisplayTransform();
  if (colours)
    colours->ConvertInto(picture.Bitmap(), *fullScreenConverted_);
  else
    *fullScreenConverted_ = TXBitmap();
  const TXBitmap& shown = colours ? *fullScreenConverted_ : picture.Bitmap();
  // The converted buffer changes only here; the window's pixels go with a step, a new size or
  // the window itself.
  const auto stillThere = [window = QPointer<TVLPicChildWin>(&picture),
                           converted = colours ? fullScreenConverted_ : nullptr,
                           bits = shown.Bits(), width = shown.Width(), height = shown.Height()] {
    const TXBitmap* now = converted ? converted.get() : window ? &window->Bitmap() : nullptr;
    return now && now->Bits() == bits && now->Width() == width && now->Height() == height;
  };
  fullScreen_->ShowPicture(BitmapImage(shown), picture.DisplayName(), std::max(index, 0),
                           std::max(static_cast<int>(order.size()), 1), stillThere);
}

void TVermiluxMain::ReadAroundShown(TVLPicChildWin& picture,
                                    const std::optional<TFileStamp>& stamp) {
  auto* window = qobject_cast<TVLFilePicChildWin*>(&picture);
  if (!window || window->FileName().isEmpty() || window->Modified()) return;
  const QString path = QFileInfo(window->FileName()).absoluteFilePath();
  StepReadAhead().Opened(*window, path, PictureOrder(QFileInfo(path).absolutePath() + '/'), stamp);
}

TFullScreenView* TVermiluxMain::FullScreenView() const {
  return fullScreen_.data();
}

QWidget* TVermiluxMain::DialogParent() {
  // Over the frame, a question would wait unseen behind the full-screen view.
  if (fullScreen_ && fullScreen_->isVisible()) return fullScreen_.data();
  return this;
}

void TVermiluxMain::ToggleFullScreen(TVLPicChildWin& picture) {
  if (fullScreen_) {
    fullScreen_->close();
    return;
  }
  fullScreen_ = new TFullScreenView(this);
  fullScreen_->setAttribute(Qt::WA_DeleteOnClose);
  fullScreenPicture_ = &picture;
  fullScreen_->OnStep = [this](TGoStep step) {
    if (fullScreenPicture_) GoToPicture(*fullScreenPicture_, step);
  };
  fullScreen_->OnLeave = [this] { fullScreen_->close(); };
  fullScreen_->OnPictureGone = [this] {
    if (fullScreenPicture_) ShowInFullScreen(*fullScreenPicture_);
  };
  // Its converted picture goes with it (also when the frame itself goes).
  connect(fullScreen_, &QObject::destroyed,
          [converted = fullScreenConverted_] { *converted = TXBitmap(); });
  ShowInFullScreen(picture);
  // Another window's stepping may have read ahead other pictures since this one was shown.
  ReadAroundShown(picture, std::nullopt);
  fullScreen_->showFullScreen();
  fullScreen_->activateWindow();
}

}  // namespace vl
