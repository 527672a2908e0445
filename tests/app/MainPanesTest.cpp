// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's two panes: the View commands that show and hide them, the Viewer fed with the
// active picture window and steering it, the panes' settings across a restart, and the
// Clipboard Viewer's paste requests. Real windows offscreen.
#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/VLMain.h"
#include "app/XMLRegFile.h"
#include "clipboard/VLClipbrd.h"
#include "clipboard/VLClipbrdViewer.h"
#include "controls/SettingsKeys.h"
#include "controls/XGraphicCtrls.h"
#include "controls/XPanels.h"
#include "documents/VLPicChildWn.h"
#include "editing/ToolState.h"
#include "editing/VLPicEditOps.h"
#include "tests/support/TempDir.h"
#include "view/PictureScrollBx.h"
#include "view/ViewerFrm.h"

namespace {

using enum vl::TCommandId;
using vl::TVLPicChildWin;

// Runs a whole main frame on a settings file in its own temporary directory and checks the panes
// through the commands a user would trigger. Each test builds a PaneFrame, acts on an action, a
// pane or a picture window, and compares what the other side then reports. Some effects arrive
// only through the event loop, so such checks come after Settle or qWaitFor. The restart test
// destroys the frame and makes another on the same file; the clipboard test works on the
// application's shared clipboard, so it clears it before and after.
const vl::TColor kRed = vl::RGBColor(255, 0, 0);

// The members are initialised in this order: the directory gives the path, and Make reads the
// path. Destruction runs backwards, so the frame goes while its directory still exists. The frame
// is held by pointer so that a test can replace it.
struct PaneFrame {
  vltest::TempDir Dir;
  QString SettingsPath = QString::fromStdString(Dir.File("Vermilux.xml"));
  std::unique_ptr<vl::TVermiluxMain> Frame = Make();
  std::unique_ptr<vl::TVermiluxMain> Make() {
    auto frame = std::make_unique<vl::TVermiluxMain>(SettingsPath);
    frame->resize(900, 700);
    frame->show();
    // Delivers the pending show and layout events, so tests start from settled geometry.
    QApplication::processEvents();
    return frame;
  }
  // Looks the pane up through Frame at each call, so after a restart it gives the new frame's
  // pane. A reference kept from before the reset dangles.
  vl::TViewerForm& Viewer() const { return *Frame->ViewerPane(); }
  QAction* ViewerCommand() const { return Frame->Action(ActViewerStartStop); }
  void Settle() {
    // processEvents alone does not carry out deleteLater requests here; they have to be sent by
    // type. A null receiver means those of all objects.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
};

// Integer division drops a half: edges 10 and 15 give 12. Callers have to allow a difference of
// one.
vl::TPoint Centre(const vl::TRect& r) {
  return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
}

TEST(MainFramePanes, ViewerCommandShowsAndHidesThePaneWithItsCheckMarkAndHint) {
  PaneFrame t;
  QAction* command = t.ViewerCommand();
  EXPECT_TRUE(command->isEnabled());
  EXPECT_FALSE(command->isChecked());
  EXPECT_TRUE(t.Viewer().isHidden());
  EXPECT_EQ(command->statusTip(), "Display the Viewer");
  command->trigger();
  EXPECT_TRUE(command->isChecked());
  EXPECT_FALSE(t.Viewer().isHidden());
  EXPECT_EQ(command->toolTip(), "Viewer");
  EXPECT_EQ(command->statusTip(), "Hide the Viewer");

  // The pane's own close button: the command follows.
  t.Viewer().close();
  // The status tip names what the next trigger would do, so it flips together with the check mark.
  EXPECT_FALSE(command->isChecked());
  EXPECT_EQ(command->statusTip(), "Display the Viewer");

  QAction* cb = t.Frame->Action(ActCbViewerStartStop);
  cb->trigger();
  EXPECT_FALSE(t.Frame->CbViewerPane()->isHidden());
  EXPECT_EQ(cb->statusTip(), "Hide the Clipboard Viewer");
  cb->trigger();
  EXPECT_TRUE(t.Frame->CbViewerPane()->isHidden());
  EXPECT_EQ(cb->statusTip(), "Display the Clipboard Viewer");
}

TEST(MainFramePanes, ViewerFollowsTheActivePictureItsZoomScrollAndClosing) {
  PaneFrame t;
  TVLPicChildWin* picture = t.Frame->NewPictureWindow(800, 600, vl::clWhite);
  ASSERT_TRUE(picture);
  t.ViewerCommand()->trigger();
  vl::TViewerForm& viewer = t.Viewer();
  // The addresses are compared: the Viewer has to point at the window's own bitmap, not at an
  // equal copy. The picture was there before the pane was shown, so this also covers picking up an
  // existing one.
  EXPECT_EQ(viewer.Picture(), &picture->Bitmap());
  picture->SetZoom(4, 400, 300);
  const vl::TPictureScrollBox& view = *picture->PictureScrollBox();
  EXPECT_EQ(viewer.FrameRect(), view.VisiblePicRect());

  // Pressing in the Viewer centres the document's view there, and the frame follows.
  QWidget* surface = viewer.ViewSurface();
  // Off the middle, so that a view which stays where it was can be told from one that moved.
  const QPoint at(surface->width() / 2 + 20, surface->height() / 2 - 10);
  // Surface to picture coordinates: with the view origin at (300, 200), a press at (120, 90) means
  // picture point (420, 290).
  const vl::TPoint target{at.x() + viewer.ViewOrigin().X, at.y() + viewer.ViewOrigin().Y};
  QTest::mousePress(surface, Qt::LeftButton, {}, at);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, at);
  const vl::TPoint centre = Centre(view.VisiblePicRect());
  EXPECT_NEAR(centre.X, target.X, 1);
  EXPECT_NEAR(centre.Y, target.Y, 1);
  EXPECT_EQ(viewer.FrameRect(), view.VisiblePicRect());

  // A second picture becomes active: the Viewer shows it; the first returns when activated.
  TVLPicChildWin* second = t.Frame->NewPictureWindow(50, 40, vl::clBlack);
  EXPECT_EQ(viewer.Picture(), &second->Bitmap());
  EXPECT_EQ(viewer.ViewSurface()->size(), QSize(50, 40));
  // The newest picture is the active one, so this closes the second and leaves the first to be
  // activated.
  t.Frame->MdiArea()->closeActiveSubWindow();
  t.Settle();
  EXPECT_EQ(viewer.Picture(), &picture->Bitmap());
  t.Frame->MdiArea()->closeActiveSubWindow();
  t.Settle();
  EXPECT_EQ(viewer.Picture(), nullptr);
}

TEST(MainFramePanes, ViewerFollowsSelectionAndPictureSize) {
  PaneFrame t;
  TVLPicChildWin* picture = t.Frame->NewPictureWindow(300, 200, vl::clWhite);
  t.ViewerCommand()->trigger();
  vl::TViewerForm& viewer = t.Viewer();
  picture->EditOps().SelectAll();
  EXPECT_EQ(viewer.Selection(), picture->Selection());
  picture->EditOps().DropSelection(vl::TDropAction::Merge, vl::TDropRepaint::Repaint);
  // Dropping the selection has to reach the Viewer as a null pointer, or it would go on pointing
  // at a selection the picture no longer has.
  EXPECT_EQ(viewer.Selection(), nullptr);
  picture->EditOps().ResizePic(60, 50);
  EXPECT_EQ(viewer.ViewSurface()->size(), QSize(60, 50));
}

TEST(MainFramePanes, PanesShownAtQuitAreShownAgainAtTheNextStartWhereTheyWere) {
  PaneFrame t;
  t.ViewerCommand()->trigger();
  t.Frame->Action(ActCbViewerStartStop)->trigger();
  t.Viewer().move(321, 234);
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.Viewer().pos() == QPoint(321, 234); }));
  // One pane floats and the other is docked, so the restart has to bring back both kinds of
  // placement.
  t.Frame->CbViewerPane()->DockToPanel();
  ASSERT_TRUE(t.Frame->close());
  t.Frame.reset();
  {
    // Read before the second frame is made, so the values can only be those the first one left.
    // The block ends the reader's life before that frame opens the same file.
    vl::TXMLRegistryFile settings(t.SettingsPath);
    ASSERT_TRUE(settings.OpenKey(vl::kKeyMain, vl::TOpenKeyMode::Existing));
    EXPECT_TRUE(settings.ReadBool(vl::kValViewerIsVisible));
    EXPECT_TRUE(settings.ReadBool(vl::kValCbViewerIsVisible));
    ASSERT_TRUE(settings.OpenKey(vl::kKeyViewer, vl::TOpenKeyMode::Existing));
    EXPECT_EQ(settings.ReadInteger(vl::kValLeft), 321);
  }
  t.Frame = t.Make();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !t.Viewer().isHidden(); }));
  EXPECT_TRUE(t.ViewerCommand()->isChecked());
  EXPECT_EQ(t.Viewer().pos(), QPoint(321, 234));
  vl::TCbViewerForm& cb = *t.Frame->CbViewerPane();
  EXPECT_FALSE(cb.isHidden());
  EXPECT_TRUE(cb.Docked());
  // reinterpret_cast does not adjust the pointer, so this compares plain addresses and relies on
  // QWidget lying at the start of the panel object.
  EXPECT_EQ(cb.parentWidget(), reinterpret_cast<QWidget*>(t.Frame->SideBarDockingPanel()));
  EXPECT_TRUE(t.Frame->Action(ActCbViewerStartStop)->isChecked());
}

TEST(MainFramePanes, PaneDroppedWhereTheCollapsedSideBarOpensDocksAndOpensIt) {
  PaneFrame t;
  vl::TCollapsingPanel* bar = t.Frame->SidePanel();
  // The real pointer stays away: only the drop opens the bar.
  bar->CursorPosition = [] { return QPoint(-1000, -1000); };
  bar->SetExpanded(false);
  // Collapsed, and laid out at the frame's right edge again.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // Both conditions matter, as the drop point below is worked out from the bar's width and
    // place. QRect's right() is inclusive: in a parent 900 wide it has to be 899.
    return bar->width() < bar->ExpandedSize() &&
           bar->geometry().right() == bar->parentWidget()->width() - 1;
  }));
  t.ViewerCommand()->trigger();
  vl::TViewerForm& viewer = t.Viewer();
  // Left of the thin bar, inside the width it opens to.
  const QPoint pointer = bar->mapToGlobal(QPoint(bar->width() - bar->ExpandedSize() + 10, 100));
  // Set before the move, so that the pane already finds the pointer over the drop place when it
  // reacts to being moved.
  viewer.CursorPosition = [pointer] { return pointer; };
  viewer.move(pointer - QPoint(40, 10));
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer.Docked(); }));
  EXPECT_TRUE(bar->Expanded());
  EXPECT_TRUE(viewer.isVisible());
  EXPECT_EQ(viewer.parentWidget(), reinterpret_cast<QWidget*>(t.Frame->SideBarDockingPanel()));
}

TEST(MainFramePanes, ClipboardViewerPastesAsNewPictureOrIntoTheActiveOne) {
  vl::TAppClipboardScope scope;
  vl::AppClipboard().Clear();
  PaneFrame t;
  t.Frame->Action(ActCbViewerStartStop)->trigger();
  vl::TCbViewerForm& cb = *t.Frame->CbViewerPane();
  vl::TXBitmap item(4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      item.SetPixel(x, y, x == 0 ? vl::RGBColor(1, 2, 3) : kRed);
  vl::AppClipboard().CopyBitmap(&item, vl::RGBColor(1, 2, 3));
  vl::AppClipboard().CopyPicture(&item);
  ASSERT_EQ(cb.ClipboardPages()->count(), 2);

  // With no picture window, Paste makes a new picture too; the see-through colour becomes the
  // background colour.
  cb.ClipboardPages()->setCurrentIndex(1);
  cb.PasteCbImage()->trigger();
  TVLPicChildWin* made = t.Frame->ActivePictureWindow();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->DisplayName(), "New Picture #1");
  EXPECT_EQ(made->Bitmap().Pixel(0, 0), vl::ToolState().BackgroundColour);
  EXPECT_EQ(made->Bitmap().Pixel(1, 0), kRed);

  // Into the active picture: a floating selection, and the rectangle-selection tool.
  cb.PasteCbImage()->trigger();
  // Still one document: the same command now pastes into the picture it made before.
  EXPECT_EQ(t.Frame->Documents().size(), 1);
  EXPECT_TRUE(made->HasSelection());
  EXPECT_TRUE(t.Frame->ToolAction(vl::tiSelectRect)->isChecked());
  cb.PasteCbImageAsNew()->trigger();
  EXPECT_EQ(t.Frame->Documents().size(), 2);
  vl::AppClipboard().Clear();
}

}  // namespace
