// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's own settings: its placement, the zoom grid and the side bar, read at creation
// and written when the frame closes.
#include "app/VLMain.h"

#include <algorithm>
#include <cstdint>

#include <QAction>
#include <QGuiApplication>
#include <QScreen>

#include "app/SlideShow.h"
#include "app/VLMainToolPanel.h"
#include "app/XMLRegFile.h"
#include "app/XMLSettingsStore.h"
#include "clipboard/VLClipbrdViewer.h"
#include "controls/RFPicPopupMenu.h"
#include "controls/SettingsKeys.h"
#include "controls/XPanels.h"
#include "controls/XToolBar.h"
#include "editing/VLUndo.h"
#include "view/ViewerFrm.h"

namespace vl {
namespace {

// The least size FirstStartNeeds asks for; tool bars can only raise the width.
constexpr int kDesignedWidth = 652;
constexpr int kDesignedHeight = 534;
/// The part of the available screen a first start takes, in each direction.
constexpr double kFirstStartShare = 0.85;
/// Room between and beside tool bars in a line (handles and the layout's spacing).
constexpr int kToolBarSpacing = 8;

}  // namespace

// For code that opens the settings by itself, such as the panes and the slide show. ReadSettings
// and WriteSettings open the same path directly.
TSettingsOpener TVermiluxMain::Settings() const {
  return XMLSettingsOpener(settingsPath_);
}

// The stored values may be edited by hand: anything from INT_MIN to INT_MAX. The sums are
// made in 64 bits and the rectangle kept on the screen; nothing left of it gives no placement.
QRect TVermiluxMain::PlacementFromStored(int left, int top, int right, int bottom, QSize screen) {
  // On a 1024 x 768 screen the stored edges -50, 20, 700, 5000 give x 0, y 20, width 700 - 0 = 700
  // and height 768 - 20 = 748. Right and bottom are the edges just past the frame, so a plain
  // difference is the size.
  const std::int64_t x = std::clamp<std::int64_t>(left, 0, screen.width());
  const std::int64_t y = std::clamp<std::int64_t>(top, 0, screen.height());
  const std::int64_t width = std::min<std::int64_t>(right, screen.width()) - x;
  const std::int64_t height = std::min<std::int64_t>(bottom, screen.height()) - y;
  // A left edge of 2000 on that screen is clamped to 1024, which leaves a width of 0 or less. The
  // empty rectangle is not valid, and ReadSettings then places the frame as on a first start.
  if (width <= 0 || height <= 0) return {};
  return QRect(static_cast<int>(x), static_cast<int>(y), static_cast<int>(width),
               static_cast<int>(height));
}

QRect TVermiluxMain::FirstStartPlacement(const QRect& available, QSize needed) {
  const QSize most(static_cast<int>(available.width() * kFirstStartShare),
                   static_cast<int>(available.height() * kFirstStartShare));
  // The order decides who wins: the share of the screen grows to what is needed, then the screen
  // cuts it. With 652 x 534 needed, 800 x 600 available gives 680 x 534, while 640 x 480 gives the
  // whole 640 x 480.
  QRect frame(QPoint(), most.expandedTo(needed).boundedTo(available.size()));
  frame.moveCenter(available.center());
  return frame;
}

// The width that shows every line of tool bars whole, and the designed height.
QSize TVermiluxMain::FirstStartNeeds() const {
  // The tool bars must have been added to the frame before this is asked. Bars of 300 and 400 in
  // one line and 500 after a break make lines of 716 and 508, so the width is 716.
  int width = kDesignedWidth;
  int line = 0;
  for (TXToolBar* bar : toolBars_) {
    if (!bar) continue;
    // A break before this bar starts a new line, so the sum starts again.
    if (toolBarBreak(bar)) line = 0;
    line += bar->sizeHint().width() + kToolBarSpacing;
    width = std::max(width, line);
  }
  return {width, kDesignedHeight};
}

// Each OpenKey decides which key the reads after it use, so a value has to be read under its own
// key. The commands, the side panel, the tool panel and the recent files list must exist by now.
// Where ValueExists guards a read, a missing value leaves the current setting as it is.
void TVermiluxMain::ReadSettings() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  QRect placement;
  bool maximized = false;
  TXMLRegistryFile settings(settingsPath_);
  // The limit is clamped before the narrowing cast; otherwise a stored 256 would turn into 0.
  if (settings.OpenKey(kKeyRecentFiles, TOpenKeyMode::Existing) &&
      settings.ValueExists(kValMaxFileList))
    recentFiles_->SetMaxFileList(
        static_cast<std::uint8_t>(std::clamp(settings.ReadInteger(kValMaxFileList), 0, 255)));
  if (settings.OpenKey(kKeyMain, TOpenKeyMode::Existing)) {
    // All four edges or none: a rectangle made partly of stored edges would have a meaningless
    // size.
    const bool stored =
        settings.ValueExists(kValWinNormLeft) && settings.ValueExists(kValWinNormTop) &&
        settings.ValueExists(kValWinNormRight) && settings.ValueExists(kValWinNormBottom);
    if (stored)
      placement = PlacementFromStored(settings.ReadInteger(kValWinNormLeft),
                                      settings.ReadInteger(kValWinNormTop),
                                      settings.ReadInteger(kValWinNormRight),
                                      settings.ReadInteger(kValWinNormBottom), desktop.size());
    maximized = settings.ReadBool(kValWinMaximized);
    if (settings.ValueExists(kValUndoLimit))
      TVLUndoActionFactory::SetDefaultLimit(settings.ReadInteger(kValUndoLimit));
    // Whatever the file says, the limit stays between 1 and kMaxPicturePixels.
    if (settings.ValueExists(kValMaxPicturePixels))
      maxPicturePixels_ = std::clamp<std::int64_t>(settings.ReadInteger(kValMaxPicturePixels), 1,
                                                   kMaxPicturePixels);
    if (settings.ValueExists(kValKeepMetadata)) keepMetadata_ = settings.ReadBool(kValKeepMetadata);
    if (settings.ValueExists(kValColourManaged))
      Action(TCommandId::ActColourManagedDisplay)->setChecked(settings.ReadBool(kValColourManaged));
    if (settings.ValueExists(kValOpenFitted)) openFitted_ = settings.ReadBool(kValOpenFitted);
    if (settings.ValueExists(kValShowZoomGrid))
      Action(TCommandId::ActShowHideZoomGrid)->setChecked(settings.ReadBool(kValShowZoomGrid));
    // The panes are not shown from here; the two flags wait for ShowPanesAtStart.
    if (settings.ValueExists(kValViewerIsVisible))
      panes_.ShowViewerAtStart = settings.ReadBool(kValViewerIsVisible);
    if (settings.ValueExists(kValCbViewerIsVisible))
      panes_.ShowCbViewerAtStart = settings.ReadBool(kValCbViewerIsVisible);
    if (settings.ValueExists(kValBrowserTreeVisible))
      Action(TCommandId::ActBrwsrShowTV)->setChecked(settings.ReadBool(kValBrowserTreeVisible));
  }
  // Without the key the side bar starts expanded and unlocked, as when its values are missing.
  const bool sideKey = settings.OpenKey(kKeyColourPanel, TOpenKeyMode::Existing);
  // sideKey stands first in both conditions, so no value is looked up when the key did not open.
  sidePanel_->SetExpanded(
      sideKey && settings.ValueExists(kValExpanded) ? settings.ReadBool(kValExpanded) : true);
  sidePanel_->SetLocked(sideKey && settings.ValueExists(kValLocked) &&
                        settings.ReadBool(kValLocked));
  // Not valid when no full set of edges was stored, or when nothing of it lies on the screen.
  if (placement.isValid()) {
    setGeometry(placement);
  } else {
    const QRect available = screen ? screen->availableGeometry() : desktop;
    setGeometry(FirstStartPlacement(available, FirstStartNeeds()));
  }
  // Comes after setGeometry, so that the placement set above is what the frame returns to when it
  // is restored.
  if (maximized) setWindowState(Qt::WindowMaximized);
  toolPanel_->ReadSettings(settings);
  Action(TCommandId::ActBrwsrSlideShowLoop)
      ->setChecked(ReadSlideShowSettings(Settings()).End == TSlideShowEnd::Loop);
}

// A key that cannot be opened ends the writing there, and the values of the keys after it are not
// written.
void TVermiluxMain::WriteSettings() {
  TXMLRegistryFile settings(settingsPath_);
  toolPanel_->WriteSettings(settings);
  if (!settings.OpenKey(kKeyRecentFiles, TOpenKeyMode::MayCreate)) return;
  settings.WriteInteger(kValMaxFileList, recentFiles_->MaxFileList());
  if (!settings.OpenKey(kKeyMain, TOpenKeyMode::MayCreate)) return;
  settings.WriteBool(kValKeepMetadata, keepMetadata_);
  settings.WriteBool(kValColourManaged, Action(TCommandId::ActColourManagedDisplay)->isChecked());
  settings.WriteBool(kValShowZoomGrid, Action(TCommandId::ActShowHideZoomGrid)->isChecked());
  settings.WriteBool(kValBrowserTreeVisible, Action(TCommandId::ActBrwsrShowTV)->isChecked());
  settings.WriteBool(kValWinMaximized, isMaximized());
  // A pane that is gone counts as not visible, so this has to run before DestroyPanes; afterwards
  // both panes would be stored as hidden.
  settings.WriteBool(kValViewerIsVisible, panes_.Viewer && !panes_.Viewer->isHidden());
  settings.WriteBool(kValCbViewerIsVisible, panes_.CbViewer && !panes_.CbViewer->isHidden());
  // The geometry of a maximized or minimized frame is not the one to come back to, so the normal
  // one is stored, with the maximized state kept as a value of its own.
  const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  settings.WriteInteger(kValWinNormLeft, normal.left());
  settings.WriteInteger(kValWinNormTop, normal.top());
  // Left plus width, not QRect::right(), which is one less. A frame at 10 with width 700 is stored
  // as 10 and 710, and PlacementFromStored gets 700 back; with right() the frame would shrink by a
  // pixel at each start.
  settings.WriteInteger(kValWinNormRight, normal.left() + normal.width());
  settings.WriteInteger(kValWinNormBottom, normal.top() + normal.height());
  if (!settings.OpenKey(kKeyColourPanel, TOpenKeyMode::MayCreate)) return;
  settings.WriteBool(kValExpanded, sidePanel_->Expanded());
  settings.WriteBool(kValLocked, sidePanel_->Locked());
}

}  // namespace vl
