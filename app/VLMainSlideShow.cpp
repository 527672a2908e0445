// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's side of looking at the browser's pictures big: a thumbnail opened straight into
// full screen, and slide shows of the selected (or all) thumbnails.
#include <QAction>
#include <QPointer>

#include "app/FullScreenView.h"
#include "app/SlideShow.h"
#include "app/VLMain.h"
#include "browser/VLBrwsrChildWn.h"
#include "documents/VLPicChildWn.h"

namespace vl {
using enum TCommandId;

TVLPicChildWin* TVermiluxMain::OpenInFullScreen(const QString& path) {
  if (fullScreen_ || !OpenPicture(path)) return nullptr;
  TVLPicChildWin* window = ActivePictureWindow();
  if (!window) return nullptr;
  ToggleFullScreen(*window);
  return window;
}

TSlideShow* TVermiluxMain::SlideShow() const {
  return slideShow_.data();
}

void TVermiluxMain::StartSlideShow(TVLBrowserChildWn& browser) {
  QStringList paths = browser.SelectedPaths();
  if (paths.size() < 2) paths = browser.PicturePaths();
  if (paths.isEmpty()) return;
  QPointer<TVLPicChildWin> window = OpenInFullScreen(paths.first());
  if (!window) return;
  TFullScreenView* view = fullScreen_.data();
  TSlideShowSettings settings = ReadSlideShowSettings(Settings());
  settings.End =
      Action(ActBrwsrSlideShowLoop)->isChecked() ? TSlideShowEnd::Loop : TSlideShowEnd::AfterLast;
  // The show lives as long as its view.
  auto* show = new TSlideShow(paths, settings, MakeSlideTimer(), view);
  slideShow_ = show;
  // The pictures read ahead are the show's next and previous, not the directory's.
  show->ShowPicture = [this, window, view, paths](const QString& path) {
    if (window) return GoToFile(*window, path, paths);
    view->close();
    return TGoResult::Kept;
  };
  show->OnEnd = [view] { view->close(); };
  show->OnNote = [view](const QString& note, TSlideNote how) {
    view->SetNote(note);
    if (how == TSlideNote::Show) view->ShowOverlay();
  };
  show->OnSettingsChanged = [this](const TSlideShowSettings& changed) {
    WriteSlideShowSettings(Settings(), changed);
  };
  // The view's own stepping (Page Down, the wheel, ...) goes through the show's list.
  view->OnStep = [show](TGoStep step) { show->Step(step); };
  // Each picture's time counts from when the view has it, however late that is.
  view->OnPictureShown = [show] { show->PictureShown(); };
  view->SetOverlayOnPicture(TFullScreenView::TOverlayOnPicture::Quiet);
  show->TakeKeysOf(view);
  show->Start();
}

void TVermiluxMain::KeepSlideShowLoop(bool loop) {
  TSlideShowSettings settings = ReadSlideShowSettings(Settings());
  settings.End = loop ? TSlideShowEnd::Loop : TSlideShowEnd::AfterLast;
  WriteSlideShowSettings(Settings(), settings);
}

}  // namespace vl
