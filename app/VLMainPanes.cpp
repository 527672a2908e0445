// SPDX-License-Identifier: GPL-3.0-or-later
// The two panes of the side bar: the Viewer, fed with the active picture window's picture,
// selection and visible rectangle, and the Clipboard Viewer; their commands, their requests
// and their following of the frame.
#include "app/VLMain.h"

#include <memory>

#include <QAction>
#include <QVBoxLayout>

#include "clipboard/VLClipbrdViewer.h"
#include "controls/DockingPnl.h"
#include "controls/SettingsKeys.h"
#include "controls/XGraphicCtrls.h"
#include "controls/XPanels.h"
#include "documents/VLPicChildWn.h"
#include "editing/VLPicEditOps.h"
#include "view/PictureScrollBx.h"
#include "view/ViewerFrm.h"

namespace vl {
using enum TCommandId;

namespace {

// %1 becomes Hide or Display in SetPaneCommandHint, so the Viewer's command reads "Viewer|Hide the
// Viewer" while the pane is shown.
constexpr char kViewerHint[] = "Viewer|%1 the Viewer";
constexpr char kCbViewerHint[] = "Clipboard Viewer|%1 the Clipboard Viewer";
constexpr TCursorId kDragCursor = 26;

// Every command but ActViewerStartStop gets the Clipboard Viewer's hint, so a further pane would
// need a case of its own here.
const char* HintOf(TCommandId command) {
  return command == ActViewerStartStop ? kViewerHint : kCbViewerHint;
}

void SetPaneCommandHint(QAction* command, const char* hint, bool shown) {
  SetHint(command, QString::fromLatin1(hint).arg(shown ? QStringLiteral("Hide")
                                                       : QStringLiteral("Display")));
}

}  // namespace

// Needs sidePanel_ and the two pane commands to exist already: it builds into the one and sets the
// hints of the others.
void TVermiluxMain::CreatePanes() {
  // The side bar's column: the colour panel, when it is there already, then the docked panes.
  auto* sideColumn = qobject_cast<QBoxLayout*>(sidePanel_->layout());
  // A side panel without a layout makes the cast give null too; constructing the column on
  // sidePanel_ also installs it as the panel's layout.
  if (!sideColumn) sideColumn = new QVBoxLayout(sidePanel_);
  sideColumn->setContentsMargins(0, 0, 0, 0);
  panes_.DockingPanel = new TDockingPanel(sidePanel_);
  panes_.DockingPanel->setObjectName("SideBarDockingPanel");
  panes_.DockingPanel->SetBevelOuter(TPanelBevel::None);
  // Stretch 1 gives the docking panel the height that column items without a stretch leave over.
  sideColumn->addWidget(panes_.DockingPanel, 1);

  const TSettingsOpener settings = Settings();
  panes_.Viewer = new TViewerForm(panes_.DockingPanel, kKeyViewer, this, settings);
  panes_.Viewer->ViewSurface()->setCursor(ToolCursorFor(kDragCursor));
  panes_.Viewer->OnPaneClosed = [this](TVLBasePinnedForm*) { PaneClosed(ActViewerStartStop); };
  panes_.Viewer->OnPicturePoint = [this](TViewerForm*, int x, int y) {
    RunGuarded([&] { ViewerPicturePoint(x, y); });
  };
  panes_.CbViewer =
      new TCbViewerForm(panes_.DockingPanel, kKeyCbViewer, this, settings, ClipboardOrNone());
  panes_.CbViewer->OnPaneClosed = [this](TVLBasePinnedForm*) { PaneClosed(ActCbViewerStartStop); };
  panes_.CbViewer->OnPasteImage = [this](TCbViewerForm*, const TXBitmap& graphic,
                                         TColor transparent, TPasteTarget target) {
    RunGuarded([&] { CbViewerPasteImage(graphic, transparent, target); });
  };
  // No pane has been shown yet, so both hints start by offering Display.
  SetPaneCommandHint(Action(ActViewerStartStop), kViewerHint, false);
  SetPaneCommandHint(Action(ActCbViewerStartStop), kCbViewerHint, false);
}

void TVermiluxMain::DestroyPanes() {
  // Each pane writes its settings as it goes.
  delete panes_.Viewer;
  // RefreshViewer, ViewerPictureChange, ViewerPictureClosing and FollowMainFrame test these
  // pointers, so a call that comes after the panes have gone does nothing.
  panes_.Viewer = nullptr;
  delete panes_.CbViewer;
  panes_.CbViewer = nullptr;
}

// Acts on the wishes ReadSettings left in panes_. Each is cleared once used, so a second call does
// not bring back a pane the user has closed since.
void TVermiluxMain::ShowPanesAtStart() {
  if (panes_.ShowViewerAtStart) {
    Action(ActViewerStartStop)->setChecked(true);
    // QAction::setChecked does not emit triggered; this call shows the pane itself.
    ViewerStartStop(true);
    panes_.ShowViewerAtStart = false;
  }
  if (panes_.ShowCbViewerAtStart) {
    Action(ActCbViewerStartStop)->setChecked(true);
    CbViewerStartStop(true);
    panes_.ShowCbViewerAtStart = false;
  }
}

// Needs CreatePanes to have run. When hiding, the check mark and the hint are left to PaneClosed,
// which the pane reaches through OnPaneClosed.
void TVermiluxMain::ViewerStartStop(bool show) {
  if (!show) {
    panes_.Viewer->close();
    return;
  }
  SetPaneCommandHint(Action(ActViewerStartStop), kViewerHint, true);
  // The pane is still hidden here, and IfShown would return without doing anything; Forced gives
  // it the active picture before it appears.
  RefreshViewer(ActiveDocument(), TViewerRefresh::Forced);
  panes_.Viewer->show();
  // A pane shown docked in a collapsed side bar is seen once the bar opens.
  panes_.Viewer->raise();
}

void TVermiluxMain::CbViewerStartStop(bool show) {
  if (!show) {
    panes_.CbViewer->close();
    return;
  }
  SetPaneCommandHint(Action(ActCbViewerStartStop), kCbViewerHint, true);
  panes_.CbViewer->show();
  panes_.CbViewer->raise();
}

void TVermiluxMain::PaneClosed(TCommandId command) {
  Action(command)->setChecked(false);
  SetPaneCommandHint(Action(command), HintOf(command), false);
}

// A null window, or one that holds no picture such as a browser, fails the cast and empties the
// Viewer.
void TVermiluxMain::RefreshViewer(TBasicVLChild* window, TViewerRefresh refresh) {
  TViewerForm* viewer = panes_.Viewer;
  if (!viewer || (refresh == TViewerRefresh::IfShown && viewer->isHidden())) return;
  auto* picture = qobject_cast<TVLPicChildWin*>(window);
  if (!picture) {
    viewer->ClearPicture(TViewerRedraw::Redraw);
    return;
  }
  viewer->LockRedraw();
  // Unlocks on every way out of the function, an exception included; a lock left behind would keep
  // the Viewer from redrawing. The lock spans the setters below, so that no half-updated mix of
  // new picture and old selection is drawn.
  struct TUnlock {
    TViewerForm* Viewer;
    ~TUnlock() { Viewer->UnlockRedraw(); }
  } unlock{viewer};
  // The Viewer keeps the address of the window's own bitmap. ViewerPictureChange and
  // ViewerPictureClosing compare that address to tell whether the Viewer shows a given window.
  viewer->SetPicture(&picture->Bitmap());
  viewer->SetDisplayTransform(picture->PictureScrollBox()->DisplayTransform());
  viewer->SetSelection(picture->Selection());
  viewer->SetViewRect(picture->PictureScrollBox()->VisiblePicRect());
}

void TVermiluxMain::ViewerPictureChange(TVLPicChildWin* picture, unsigned flags) {
  TViewerForm* viewer = panes_.Viewer;
  if (!viewer || viewer->isHidden() || viewer->Picture() != &picture->Bitmap()) return;
  // A window reports a dropped selection before it frees it: the Viewer lets go of it then.
  // Otherwise it takes the window's selection, so that it never draws one that has gone.
  const bool gone = (flags & pcSelGone) && !(flags & pcSelCreated);
  viewer->SetSelection(gone ? nullptr : picture->Selection());
  const TRect visible = picture->PictureScrollBox()->VisiblePicRect();
  // The size is tested first because it needs both a new layout and a new rectangle: with
  // pcPicSize and pcScroll together this branch alone does all the work. Changes that move nothing
  // end in the plain redraw.
  if (flags & pcPicSize) {
    viewer->LayoutSurface();
    viewer->SetViewRect(visible);
  } else if (flags & (pcScroll | pcZoom | pcViewSize)) {
    viewer->SetViewRect(visible);
  } else {
    viewer->Redraw();
  }
}

// Has to be called while the window's bitmap still exists, since the Viewer points at it. Unlike
// ViewerPictureChange it does not skip a hidden Viewer, which would otherwise keep the pointer and
// use it later. A Viewer showing another window's picture is left alone.
void TVermiluxMain::ViewerPictureClosing(TVLPicChildWin* picture) {
  TViewerForm* viewer = panes_.Viewer;
  if (viewer && viewer->Picture() == &picture->Bitmap())
    viewer->ClearPicture(TViewerRedraw::Redraw);
}

void TVermiluxMain::ViewerPicturePoint(int x, int y) {
  // The point goes to the active picture window; without one it is dropped.
  if (TVLPicChildWin* picture = ActivePictureWindow()) picture->CentreViewOn(x, y);
}

void TVermiluxMain::CbViewerPasteImage(const TXBitmap& graphic, TColor transparent,
                                       TPasteTarget target) {
  TVLPicChildWin* picture = ActivePictureWindow();
  // With no picture window active there is nothing to paste into, so a paste meant for the current
  // picture opens a new one as well.
  if (target == TPasteTarget::NewPicture || !picture) {
    // What was see-through on the clipboard shows the current background colour.
    TEffectsBitmap copy;
    copy.Assign(graphic);
    // A negative value means that no colour is see-through; 0 is a colour like others and is
    // replaced. The replacing is done in the copy, as the clipboard's graphic is const.
    if (transparent >= 0) copy.ReplaceColourAll(transparent, ToolState().BackgroundColour, 0);
    CopyPictureWindow(&copy);
    return;
  }
  // The rectangle tool is chosen only when the paste succeeded; after a failed one the user keeps
  // the current tool.
  if (picture->EditOps().PasteBitmap(&graphic, transparent)) SelectRectTool();
}

void TVermiluxMain::FollowMainFrame() {
  // The casts give both pointers one type, without which the braced list could not be deduced.
  for (TVLBasePinnedForm* pane : {static_cast<TVLBasePinnedForm*>(panes_.Viewer),
                                  static_cast<TVLBasePinnedForm*>(panes_.CbViewer)})
    if (pane && !pane->isHidden()) pane->FollowMainFrame();
}

// Qt can deliver move and resize events while there are no panes; the null test in FollowMainFrame
// covers that.
void TVermiluxMain::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  FollowMainFrame();
}

void TVermiluxMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FollowMainFrame();
}

}  // namespace vl
