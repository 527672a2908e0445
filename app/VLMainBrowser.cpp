// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's side of the picture browser: opening browser windows, the Browse commands on the
// active browser window, their enabled states, and thumbnails dropped on the frame.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>

#include "app/VLMain.h"
#include "browser/VLBrwsrChildWn.h"
#include "controls/SettingsKeys.h"
#include "documents/VLPicChildWn.h"

namespace vl {
using enum TCommandId;

namespace {

// Connects the frame with whichever browser window is active. RegisterBrowser installs the frame's
// callbacks on a browser window, and a change in its pictures leads back to EnableBrowserCommands,
// which sets the actions from the picture count and from whether thumbnails are still being made.
// Triggered commands go through BrowserCommand, which looks up the active browser at that moment
// and does nothing when there is none.
constexpr TCommandId kFileCommands[] = {
    ActBrwsrCopyImage,    ActBrwsrMoveImage,       ActBrwsrDeleteImage, ActBrwsrRenameImage,
    ActBrwsrRenameImages, ActBrwsrRotateLeft,      ActBrwsrRotateRight, ActBrwsrFlip,
    ActBrwsrMirror,       ActBrwsrApplyOrientation};
constexpr TCommandId kSortCommands[] = {
    ActBrwsrSortByName,      ActBrwsrSortByDate, ActBrwsrSortByType, ActBrwsrSortBySize,
    ActBrwsrSortByDateTaken, ActBrwsrSortAsc,    ActBrwsrSortDesc};

}  // namespace

TVLBrowserChildWn* TVermiluxMain::ActiveBrowserWindow() const {
  return qobject_cast<TVLBrowserChildWn*>(ActiveDocument());
}

void TVermiluxMain::BrowseDirCommand() {
  // The directory of the active picture's file; none for a picture never saved.
  QString directory;
  if (TVLPicChildWin* picture = ActivePictureWindow())
    if (!picture->FileName().trimmed().isEmpty())
      directory = QFileInfo(picture->FileName()).absolutePath();
  OpenBrowser(directory, false);
}

void TVermiluxMain::BrowserCommand(const std::function<void(TVLBrowserChildWn&)>& command) {
  TVLBrowserChildWn* browser = ActiveBrowserWindow();
  if (!browser) return;
  RunGuarded([&] { command(*browser); });
}

void TVermiluxMain::SortCommand(TSortKey key) {
  // Only the ascending mark is read: CreateCommands puts both directions in one exclusive group,
  // so an unchecked ascending means descending.
  const bool ascending = Action(ActBrwsrSortAsc)->isChecked();
  BrowserCommand([&](TVLBrowserChildWn& b) { b.SortBrowser(key, ascending); });
}

void TVermiluxMain::OpenBrowserSelection(TVLBrowserChildWn& browser) {
  // The paths come from the browser passed in, not from the active window, which may change as
  // pictures open.
  for (const QString& path : browser.SelectedPaths())
    OpenPicture(path);
}

void TVermiluxMain::EnableBrowserCommands(TVLBrowserChildWn* browser) {
  const int count = browser ? browser->PictureCount() : 0;
  // With one picture there is nothing to order, so at count 1 these stay disabled while Open
  // picture is enabled.
  for (TCommandId command : kSortCommands)
    Action(command)->setEnabled(count > 1);
  Action(ActBrwsrOpenImage)->setEnabled(count > 0);
  // A show follows the browser's order, which is settled once the thumbnails are made.
  Action(ActBrwsrSlideShow)->setEnabled(count > 0 && !browser->Building());
  // The file commands wait while the thumbnails are being made.
  const bool files = count > 0 && !browser->Building();
  for (TCommandId command : kFileCommands)
    Action(command)->setEnabled(files);
  Action(ActBrwsrRefresh)->setEnabled(browser != nullptr);
  Action(ActBrwsrRebuild)->setEnabled(browser != nullptr);
  Action(ActBrwsrShowTV)->setEnabled(browser != nullptr);
  // setChecked emits toggled but not triggered, and this command listens to triggered, so showing
  // the window's state here does not run ShowDirectories again.
  if (browser) Action(ActBrwsrShowTV)->setChecked(browser->DirectoriesVisible());
}

void TVermiluxMain::RegisterBrowser(TVLBrowserChildWn* browser) {
  browser->OnOpenPicture = [this](TVLBrowserChildWn*, const QString& path) { OpenPicture(path); };
  browser->OnFullScreenPicture = [this](TVLBrowserChildWn*, const QString& path) {
    RunGuarded([&] { OpenInFullScreen(path); });
  };
  browser->OnShowProperties = [this](TVLBrowserChildWn*, const QString& path) {
    ShowFileProperties(path);
  };
  browser->OnPicturesChanged = [this](TVLBrowserChildWn* b) {
    // A browser in the background may report changes too; the actions are shared, so only the
    // active window may set them.
    if (b == ActiveBrowserWindow()) EnableBrowserCommands(b);
  };
  browser->OnCopyPicture = [this](TVLBrowserChildWn*, const QString& name, const QString& from,
                                  const QString& to) {
    // Only Cancelled gives false; every other status, whatever its outcome, gives true.
    return CopyPictureFile(name, from, to) != TFileOpStatus::Cancelled;
  };
  browser->OnMovePicture = [this](TVLBrowserChildWn*, const QString& name, const QString& from,
                                  const QString& to) {
    return MovePictureFile(name, from, to) != TFileOpStatus::Cancelled;
  };
}

void TVermiluxMain::SelectAllCommand() {
  if (ActivePictureWindow())
    PictureCommand([this](TVLPicChildWin& p) { SelectAllOf(p); });
  else
    BrowserCommand([](TVLBrowserChildWn& b) { b.SelectAllPictures(); });
}

TVLBrowserChildWn* TVermiluxMain::ThumbnailSource(const QMimeData* mime) const {
  // The format alone does not say which window the drag began in, so the open browsers are asked
  // in turn; null means none of them claimed it.
  if (!mime || !mime->hasFormat(kThumbnailsMimeType)) return nullptr;
  for (TBasicVLChild* window : Documents())
    if (auto* browser = qobject_cast<TVLBrowserChildWn*>(window))
      if (browser->IsDragSource(mime)) return browser;
  return nullptr;
}

}  // namespace vl
