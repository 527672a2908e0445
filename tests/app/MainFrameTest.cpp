// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/VLMain.h"

#include <climits>
#include <functional>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/AboutDlg.h"
#include "app/FullScreenView.h"
#include "app/XMLRegFile.h"
#include "controls/AppGlobals.h"
#include "controls/SettingsKeys.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

using enum vl::TCommandId;
using vl::TMenuId;
using vl::TToolBarId;

// A frame on a settings file of its own in a fresh directory.
struct TestFrame {
  // The order of the members matters. SettingsPath is built from Dir and Frame from SettingsPath,
  // and destruction runs the other way round, so the frame is gone before the directory object it
  // keeps its settings in.
  vltest::TempDir Dir;
  QString SettingsPath = QString::fromStdString(Dir.File("Vermilux.xml"));
  vl::TVermiluxMain Frame{SettingsPath};
};

// Flattens a menu into one string per action, with "-" standing for a separator, so that captions,
// order and grouping are compared in a single list. QMenu::actions() also returns hidden and
// disabled actions, so the result does not depend on the state of the commands.
QStringList ItemTexts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* a : menu->actions())
    texts << (a->isSeparator() ? "-" : a->text());
  return texts;
}

TEST(MainFrame, CaptionSizeAndMenusInOrder) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  EXPECT_EQ(frame.windowTitle(), "Vermilux");
  // The directory is fresh, so there is no stored placement to restore. The expected rectangle is
  // computed from the real screen and the frame's own needs, which keeps the check independent of
  // the screen the test runs on. It shows that the constructor applies FirstStartPlacement; the
  // arithmetic of that function is covered by the MainFrameFirstStart cases.
  EXPECT_EQ(frame.geometry(),
            vl::TVermiluxMain::FirstStartPlacement(
                QGuiApplication::primaryScreen()->availableGeometry(), frame.FirstStartNeeds()));
  QStringList titles;
  // Titles are collected whether or not they are visible: Image, Colour and Browse are in the
  // expected list although they are hidden while no document is open.
  for (const QAction* a : frame.menuBar()->actions())
    titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "View", "Image", "Colour", "Browse", "&Window",
                                 "Help"}));
}

// The ampersands belong to the expected texts, since they set the keyboard mnemonics, and each "-"
// fixes where a group ends. Moving a command across a separator therefore fails here even if the
// order of the commands stays the same.
TEST(MainFrame, MenuItemsCaptionsAndOrder) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  EXPECT_EQ(ItemTexts(frame.Menu(TMenuId::File)),
            (QStringList{"&New", "&Open", "Recent Files", "Browse...", "-", "&Save", "Save &As...",
                         "&Close", "Close All", "-", "&Print", "-", "E&xit"}));
  EXPECT_EQ(ItemTexts(frame.Menu(TMenuId::Edit)),
            (QStringList{"Undo", "Redo", "-", "Cu&t", "&Copy", "Paste", "Clear Clipboard", "-",
                         "Select All"}));
  EXPECT_EQ(ItemTexts(frame.Menu(TMenuId::Image)),
            (QStringList{"Flip", "Mirror", "Rotate", "-", "Crop Picture", "Clear", "Enlarge canvas",
                         "Resize", "Resample", "-", "Effects", "-", "Properties..."}));
  EXPECT_EQ(ItemTexts(frame.Menu(TMenuId::Colour)),
            (QStringList{"Adjust Brightness", "Gamma Correct", "Adjust RGB", "Grey Scale",
                         "Negative Image"}));
  EXPECT_EQ(ItemTexts(frame.Menu(TMenuId::Browse)),
            (QStringList{"Refresh",
                         "Rebuild thumbnails",
                         "Show Directories",
                         "-",
                         "Sort by name",
                         "Sort by date",
                         "Sort by type",
                         "Sort by size",
                         "Sort by date taken",
                         "Sort ascending",
                         "Sort descending",
                         "-",
                         "Open picture",
                         "Copy picture",
                         "Move picture",
                         "Delete picture",
                         "Rename picture",
                         "Rename pictures",
                         "-",
                         "Rotate Left",
                         "Rotate Right",
                         "Flip",
                         "Mirror",
                         "Apply Exif orientation losslessly",
                         "-",
                         "Slide Show",
                         "Loop Slide Show"}));
  EXPECT_EQ(ItemTexts(frame.Menu(TMenuId::Window)),
            (QStringList{"&Cascade", "Tile &Horizontally", "Tile &Vertically", "&Minimize All",
                         "&Arrange All"}));
  EXPECT_EQ(ItemTexts(frame.Menu(TMenuId::Help)), QStringList{"About..."});
  EXPECT_EQ(ItemTexts(frame.Menu(TMenuId::View)),
            (QStringList{"Viewer", "Clipboard Viewer", "Zoom grid", "Colour managed display", "-",
                         "Next Picture", "Previous Picture", "First Picture", "Last Picture",
                         "Full Screen", "-", "Toolbars"}));
  // Separators count as actions: Viewer is 0, the first separator 4, Full Screen 9, the second
  // separator 10, and so Toolbars is 11. An item added to the View menu above it shifts this index
  // as well as the list checked before.
  const QMenu* toolbars = frame.Menu(TMenuId::View)->actions().at(11)->menu();
  ASSERT_NE(toolbars, nullptr);
  EXPECT_EQ(ItemTexts(toolbars),
            (QStringList{"File Toolbar", "Edit Toolbar", "View Toolbar", "Image Toolbar",
                         "Colour Toolbar", "Browse Toolbar", "Tools Toolbar"}));
}

TEST(MainFrame, Shortcuts) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  struct {
    QAction* Action;
    // The whole list is compared, so the order of the keys counts too. Qt treats the first key as
    // the primary shortcut, the one a menu shows beside the command, and the others as
    // alternatives: Undo shows Ctrl+Z and also answers to Escape.
    QList<QKeySequence> Keys;
  } const cases[] = {
      {frame.Action(ActNewPic), {QKeySequence("Ctrl+N")}},
      {frame.Action(ActOpenPic), {QKeySequence("Ctrl+O")}},
      {frame.Action(ActBrowseDir), {QKeySequence("Ctrl+B")}},
      {frame.Action(ActPicSave), {QKeySequence("Ctrl+S")}},
      {frame.Action(ActPicSaveAs), {QKeySequence("Ctrl+Shift+S")}},
      {frame.Action(ActPrintPic), {QKeySequence("Ctrl+P")}},
      {frame.Action(ActUndo), {QKeySequence("Ctrl+Z"), QKeySequence(Qt::Key_Escape)}},
      {frame.Action(ActCutPic), {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}},
      {frame.Action(ActCopyPic), {QKeySequence("Ctrl+C")}},
      {frame.Action(ActPasteIntoPic), {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}},
      {frame.Action(ActSelectAll), {QKeySequence("Ctrl+A")}},
      {frame.Action(ActClearPic), {QKeySequence(Qt::Key_Delete)}},
      {frame.Action(ActGoNext), {QKeySequence(Qt::Key_Space), QKeySequence(Qt::Key_PageDown)}},
      {frame.Action(ActGoPrevious),
       {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::Key_PageUp)}},
      {frame.Action(ActGoFirst), {QKeySequence(Qt::Key_Home)}},
      {frame.Action(ActGoLast), {QKeySequence(Qt::Key_End)}},
      {frame.Action(ActFullScreen), {QKeySequence(Qt::Key_F11)}},
      {frame.Action(ActBrwsrSlideShow), {QKeySequence(Qt::Key_F5)}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Action->shortcuts(), c.Keys) << c.Action->objectName().toStdString();
}

TEST(MainFrame, WithNoDocumentTheDocumentMenusAreHidden) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  // The visibility is asked of menuAction(), which stands for the title in the menu bar. Asking
  // the QMenu itself would tell whether it is popped up at the moment, which is false here in
  // either case.
  EXPECT_FALSE(frame.Menu(TMenuId::Image)->menuAction()->isVisible());
  EXPECT_FALSE(frame.Menu(TMenuId::Colour)->menuAction()->isVisible());
  EXPECT_FALSE(frame.Menu(TMenuId::Browse)->menuAction()->isVisible());
  EXPECT_FALSE(frame.Action(ActCloseChild)->isEnabled());
  EXPECT_FALSE(frame.Action(ActPicSave)->isEnabled());
  // Exit and About do not depend on a document, so they show that the commands above are off for
  // want of a window and not because the whole frame is disabled.
  EXPECT_TRUE(frame.Action(ActFileExit)->isEnabled());
  EXPECT_TRUE(frame.Action(ActAbout)->isEnabled());
}

TEST(MainFrame, StatusPanelsFollowTheBarWidth) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  frame.show();
  frame.resize(900, 500);
  // The panels get their widths from the layout, which runs with the event loop. Measuring before
  // the resize has been processed would read the widths of an earlier layout.
  QApplication::processEvents();
  const int bar = frame.statusBar()->width();
  QLabel* pointer = frame.StatusPanel(3);
  // The first panel gives up whatever the pointer panel needs beyond 50 pixels. In a bar 900 wide
  // it is 420 wide beside a pointer panel of 50, and 390 beside one of 80, because 900 - 480 - 30
  // = 390. The other two panels keep their fixed widths.
  EXPECT_EQ(frame.StatusPanel(0)->width(), bar - 480 - (pointer->width() - 50));
  EXPECT_EQ(frame.StatusPanel(1)->width(), 180);
  EXPECT_EQ(frame.StatusPanel(2)->width(), 200);
  // The pointer panel is at least 50 wide and shows the widest position whole.
  EXPECT_GE(pointer->width(), 50);
  EXPECT_LE(pointer->fontMetrics().horizontalAdvance("32767 , 32767"),
            pointer->contentsRect().width());
  EXPECT_EQ(frame.StatusPanel(1)->alignment(), Qt::AlignCenter);

  // Panel 2 turns into a progress bar and back into text.
  frame.StatusProgressBegin(3);
  ASSERT_NE(frame.StatusProgress(), nullptr);
  EXPECT_TRUE(frame.StatusProgress()->isVisible());
  EXPECT_EQ(frame.StatusProgress()->maximum(), 3);
  EXPECT_EQ(frame.StatusProgress()->value(), 0);
  // Five steps against a maximum of three: the fourth and fifth must leave the bar at 3, so an
  // operation that reports more steps than it announced does no harm to the display.
  for (int i = 0; i < 5; ++i)
    frame.StatusProgressStep();
  EXPECT_EQ(frame.StatusProgress()->value(), 3);
  frame.StatusProgressEnd();
  // StatusProgressEnd hides the bar but does not delete it, so StatusProgress() can still be asked
  // here. The text panel it stood in for must be back at the same time.
  EXPECT_FALSE(frame.StatusProgress()->isVisible());
  EXPECT_TRUE(frame.StatusPanel(2)->isVisible());
}

// The buttons show glyphs only: a button without one would be an empty square.
TEST(MainFrame, ToolBarsHoldTheirCommandsInOrderEachWithItsGlyph) {
  TestFrame t;
  const struct {
    TToolBarId Bar;
    const char* Title;
    // Commands are named by the object names of their actions, which do not change with captions,
    // and "-" stands for a separator, as in ItemTexts.
    QStringList Buttons;
  } cases[] = {
      {TToolBarId::File,
       "File",
       {"ActNewPic", "ActOpenPic", "ActBrowseDir", "ActPicSave", "ActPicSaveAs", "-",
        "ActPrintPic"}},
      {TToolBarId::Tools,
       "Tools",
       {"ActPen", "ActFill", "ActSpecialPen", "ActSprayCan", "ActShapes", "ActAddText",
        "ActDropper", "ActDrag", "ActZoom", "ActSelectRect", "ActSelectFreehand", "ActMagicWand"}},
      {TToolBarId::Edit,
       "Edit",
       {"ActUndo", "ActCutPic", "ActCopyPic", "ActPasteClever", "ActClearClipboard"}},
      {TToolBarId::View,
       "View",
       {"ActCbViewerStartStop", "ActViewerStartStop", "ActShowHideZoomGrid"}},
      {TToolBarId::Image,
       "Image",
       {"ActFlipPic", "ActMirrorPic", "ActRotatePic", "-", "ActClearPic", "ActEnlargePicCanvas",
        "ActResizePic", "ActResamplePic"}},
      {TToolBarId::Colour,
       "Colour",
       {"ActBrightenPic", "ActGammaCorrectPic", "ActAdjustRGBPic", "ActGreyScalePic",
        "ActNegativePic"}},
      {TToolBarId::Browser,
       "Browser",
       {"ActBrwsrOpenImage", "-", "ActBrwsrRefresh", "ActBrwsrShowTV", "ActBrwsrSortByName",
        "ActBrwsrSortByDate", "ActBrwsrSortByType", "ActBrwsrSortBySize", "ActBrwsrSortAsc",
        "ActBrwsrSortDesc"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Title);
    const QToolBar* bar = t.Frame.ToolBar(c.Bar);
    EXPECT_EQ(bar->windowTitle(), c.Title);
    QStringList buttons;
    for (const QAction* a : bar->actions()) {
      buttons << (a->isSeparator() ? "-" : a->objectName());
      if (!a->isSeparator()) {
        // The icon is rendered instead of being asked isNull(): a QIcon made from a file name is
        // not null even when the file cannot be loaded, and then its pixmap comes out empty.
        EXPECT_FALSE(a->icon().pixmap(16, 16).isNull()) << a->objectName().toStdString();
      }
    }
    EXPECT_EQ(buttons, c.Buttons);
  }
}

// A bar and its command follow each other in both directions: triggering the command hides or
// shows the bar, and hiding or showing the bar directly moves the check mark. Both directions are
// needed, because a bar can be hidden without its command being used.
TEST(MainFrame, ToolbarCommandsShowAndHideTheirBars) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  frame.show();
  QApplication::processEvents();
  frame.Action(ActImageToolbar)->trigger();
  EXPECT_FALSE(frame.ToolBar(TToolBarId::Image)->isVisible());
  frame.Action(ActImageToolbar)->trigger();
  EXPECT_TRUE(frame.ToolBar(TToolBarId::Image)->isVisible());
  frame.ToolBar(TToolBarId::Colour)->hide();  // hidden another way: the command follows
  EXPECT_FALSE(frame.Action(ActColourToolbar)->isChecked());
  frame.ToolBar(TToolBarId::Colour)->show();
  EXPECT_TRUE(frame.Action(ActColourToolbar)->isChecked());
  // Minimising hides the bars only with their window: the marks stay.
  frame.showMinimized();
  QApplication::processEvents();
  EXPECT_TRUE(frame.Action(ActColourToolbar)->isChecked());
  // The drawing tools form one group of twelve actions, and the pen is the tool marked at the
  // start.
  EXPECT_EQ(frame.ToolGroup()->actions().size(), 12);
  EXPECT_TRUE(frame.ToolAction(vl::tiPen)->isChecked());
}

TEST(MainFrame, TileCommandsArrangeTheWindows) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  frame.show();
  QWidget* a = new QWidget;
  QWidget* b = new QWidget;
  QMdiSubWindow* wa = frame.MdiArea()->addSubWindow(a);
  QMdiSubWindow* wb = frame.MdiArea()->addSubWindow(b);
  wa->show();
  wb->show();
  QApplication::processEvents();
  // Read after the events have been processed, so that the frame's layout has given the document
  // area its final size. The expected rectangles below are derived from it and not from the
  // frame's size.
  const QRect area = frame.MdiArea()->viewport()->rect();

  // Horizontal tiling stacks the windows at full width, in the order they were added. In an area
  // 600 high the first covers rows 0 to 299 and the second starts at 300. The second window's
  // height is left unchecked, since an odd area height does not divide evenly.
  frame.Action(ActWindowTileHorizontal)->trigger();
  EXPECT_EQ(wa->geometry(), QRect(0, 0, area.width(), area.height() / 2));
  EXPECT_EQ(wb->geometry().top(), area.height() / 2);

  // Vertical tiling puts the same two windows side by side at full height; the second starts where
  // the integer half of the width ends.
  frame.Action(ActWindowTileVertical)->trigger();
  EXPECT_EQ(wa->geometry(), QRect(0, 0, area.width() / 2, area.height()));
  EXPECT_EQ(wb->geometry().left(), area.width() / 2);

  frame.Action(ActWindowMinimizeAll)->trigger();
  EXPECT_TRUE(wa->isMinimized());
  EXPECT_TRUE(wb->isMinimized());
}

// Cascade keeps each window's size where it fits and every title bar in the area.
TEST(MainFrame, CascadeKeepsSizesAndEveryTitleBarVisible) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  frame.show();
  std::vector<QMdiSubWindow*> windows;
  for (int i = 0; i < 3; ++i) {
    QMdiSubWindow* w = frame.MdiArea()->addSubWindow(new QWidget);
    // The widths are 300, 310 and 320, so a cascade that gave the windows one common size would be
    // noticed, and so would one that mixed up their order.
    w->resize(300 + 10 * i, 200);
    w->show();
    windows.push_back(w);
  }
  // The middle window is maximised on purpose. Cascading must first bring it back to its normal
  // state and then use its normal size, 310 x 200, and not the size it had while filling the area.
  windows[1]->showMaximized();
  QApplication::processEvents();
  frame.Action(ActWindowCascade)->trigger();
  QApplication::processEvents();
  const QRect area = frame.MdiArea()->viewport()->rect();
  // Starts below zero so that a first window placed at top 0 still passes the "lower than the one
  // before" check.
  int lastTop = -1;
  for (int i = 0; i < 3; ++i) {
    QMdiSubWindow* w = windows[static_cast<std::size_t>(i)];
    EXPECT_FALSE(w->isMaximized());
    EXPECT_EQ(w->size(), QSize(300 + 10 * i, 200)) << i;
    EXPECT_TRUE(area.contains(w->geometry())) << i;
    EXPECT_GT(w->geometry().top(), lastTop);
    lastTop = w->geometry().top();
    // Nothing lies over this window's title bar but the windows cascaded after it, which
    // start lower.
    if (i + 1 < 3) {
      // The next window must start at least one title bar lower, with the height taken from the
      // style that draws this window. A smaller step would let the next window cover part of this
      // caption and its buttons.
      EXPECT_GE(
          windows[static_cast<std::size_t>(i) + 1]->geometry().top(),
          w->geometry().top() + w->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, w));
    }
  }
  // The last window of the cascade lies over the others, so it has to be the active one as well.
  EXPECT_EQ(frame.MdiArea()->activeSubWindow(), windows.back());
}

// One row for CascadePlacements: the size of the area, the window sizes in cascade order and the
// rectangle expected for each of them. Name becomes part of the test's name, so it has to be
// unique among the rows and made of letters and digits.
struct TCascadeCase {
  const char* Name;
  QSize Area;
  std::vector<QSize> Sizes;
  std::vector<QRect> Expected;
};

class MainFrameCascade : public ::testing::TestWithParam<TCascadeCase> {};

TEST_P(MainFrameCascade, PlacesEachWindowOneStepOn) {
  const TCascadeCase& c = GetParam();
  // The step is 20 pixels and 100 x 50 is the smallest room a window is given. In TooBigIsCut the
  // second window starts at (20, 20) of a 500 x 400 area, where 480 x 380 is left, so its 900 x
  // 900 is cut to exactly that.
  EXPECT_EQ(vl::TVermiluxMain::CascadePlacements(c.Area, c.Sizes, QSize(100, 50), 20), c.Expected);
}

// StartsAgainAtTheCorner runs out of room in an area of 160 x 100. The first window keeps its 150
// x 90, the second has 140 x 80 left and the third 120 x 60. At (60, 60) there would be 100 x 40,
// lower than the smallest height of 50, so the fourth goes back to (0, 0) and has its full size
// again.
INSTANTIATE_TEST_SUITE_P(
    Areas, MainFrameCascade,
    ::testing::Values(TCascadeCase{"SizesKept",
                                   QSize(800, 600),
                                   {QSize(300, 200), QSize(400, 300)},
                                   {QRect(0, 0, 300, 200), QRect(20, 20, 400, 300)}},
                      TCascadeCase{"TooBigIsCut",
                                   QSize(500, 400),
                                   {QSize(300, 200), QSize(900, 900)},
                                   {QRect(0, 0, 300, 200), QRect(20, 20, 480, 380)}},
                      TCascadeCase{"StartsAgainAtTheCorner",
                                   QSize(160, 100),
                                   {QSize(150, 90), QSize(150, 90), QSize(150, 90), QSize(150, 90)},
                                   {QRect(0, 0, 150, 90), QRect(20, 20, 140, 80),
                                    QRect(40, 40, 120, 60), QRect(0, 0, 150, 90)}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// Screen readers (AT-SPI) read every button and colour control of the frame by a name for
// people, and each has a tooltip.
TEST(MainFrame, ControlsHaveAccessibleNamesAndTooltips) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  frame.show();
  QApplication::processEvents();
  QList<QWidget*> controls;
  // Takes the buttons that are on the screen. qt_toolbar_ext_button is the button QToolBar itself
  // adds when a bar is too narrow for its items; its name and tooltip come from Qt and are left
  // out of the check.
  for (QToolBar* bar : frame.findChildren<QToolBar*>())
    for (QAbstractButton* b : bar->findChildren<QAbstractButton*>())
      if (b->isVisible() && b->objectName() != "qt_toolbar_ext_button") controls << b;
  const char* panelParts[] = {"FGColourShow", "SwapColoursBut", "BGColourShow", "ColourSpectrum",
                              "RecentColorsGrid"};
  // The parts of the colour panel are found by object name, so renaming one of them in the panel
  // stops the test at the assertion, with the name that was not found.
  for (const char* part : panelParts) {
    auto* w = frame.findChild<QWidget*>(part);
    ASSERT_NE(w, nullptr) << part;
    controls << w;
  }
  for (QWidget* w : controls) {
    // Goes through Qt's accessibility interface, the same way a screen reader does, so a name that
    // Qt derives from a button's text or tooltip counts as well as one set explicitly.
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(access, nullptr);
    const QString name = access->text(QAccessible::Name);
    const std::string id = w->objectName().toStdString() + " " + name.toStdString();
    EXPECT_FALSE(name.isEmpty()) << id;
    // "Act" is how the commands' object names begin. An accessible name starting like that would
    // mean the internal identifier is being read out in place of a caption.
    EXPECT_FALSE(name.startsWith("Act")) << id;
    EXPECT_GE(name.size(), 3) << id;  // words, not a glyph
    EXPECT_FALSE(w->toolTip().isEmpty()) << id;
  }
}

TEST(MainFrame, AboutCommandShowsTheAboutBox) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  QString caption;
  QString version;
  // The dialog is modal, so trigger() does not return until it is closed. The answer is therefore
  // queued beforehand and runs inside the dialog's own event loop. What it finds is copied into
  // locals, to be compared after the dialog has ended.
  QTimer::singleShot(0, [&] {
    auto* about = qobject_cast<vl::TAboutDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(about, nullptr);
    caption = about->windowTitle();
    version = about->VersionLabel->text();
    about->accept();
  });
  frame.Action(ActAbout)->trigger();
  EXPECT_EQ(caption, "About Vermilux");
  // The version is spelled out, so raising the program's version means changing this line too.
  EXPECT_EQ(version, "Version 2.2.7");
}

}  // namespace

namespace {

// The four stored values are edges, and right and bottom are exclusive. They are brought onto the
// 1280 x 1024 screen and then turned into a size: 100, 50, 5000, 4000 becomes edges 100, 50, 1280,
// 1024 and so 1180 x 974. Where nothing remains, the result is a null QRect: 2000 to 3000 lies
// wholly to the right of the screen, and 600 to 100 is inside out. The INT_MIN and INT_MAX rows
// would overflow if a difference were taken before the edges are limited.
TEST(MainFramePlacement, StoredRectangleIsKeptOnTheScreen) {
  struct {
    int Left, Top, Right, Bottom;
    QRect Expected;
  } const cases[] = {
      {100, 50, 5000, 4000, QRect(100, 50, 1180, 974)},
      {-20, 10, 600, 500, QRect(0, 10, 600, 490)},
      {10, -5, 300, 200, QRect(10, 0, 290, 200)},
      {0, 0, 1280, 1024, QRect(0, 0, 1280, 1024)},
      // Edited by hand: no overflow, and nothing off the screen or inside out.
      {10, 10, 600, INT_MIN, QRect()},
      {INT_MIN, INT_MIN, INT_MAX, INT_MAX, QRect(0, 0, 1280, 1024)},
      {INT_MAX, INT_MAX, INT_MAX, INT_MAX, QRect()},
      {600, 500, 100, 100, QRect()},
      {2000, 10, 3000, 500, QRect()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        vl::TVermiluxMain::PlacementFromStored(c.Left, c.Top, c.Right, c.Bottom, QSize(1280, 1024)),
        c.Expected);
}

// Prepares a settings file before a frame reads it. The file object is local, so it has gone out
// of scope when the caller builds its frame on the same path. The function returns void because
// ASSERT_TRUE needs that; a failure there leaves this helper, while the calling test goes on.
void WriteMain(const QString& path, const std::function<void(vl::TXMLRegistryFile&)>& write) {
  vl::TXMLRegistryFile settings(path);
  ASSERT_TRUE(settings.OpenKey(vl::kKeyMain, vl::TOpenKeyMode::MayCreate));
  write(settings);
}

TEST(MainFramePlacement, ClosingWritesAndTheNextFrameReads) {
  vltest::TempDir dir;
  const QString path = QString::fromStdString(dir.File("Vermilux.xml"));
  {
    vl::TVermiluxMain first(path);
    first.show();
    first.setGeometry(40, 30, 500, 400);
    first.Action(ActShowHideZoomGrid)->setChecked(true);
    QApplication::processEvents();
    // Closing the frame is what writes the settings. The surrounding scope then destroys the first
    // frame before the file is examined and before a second frame is built on it.
    ASSERT_TRUE(first.close());
  }
  vl::TXMLRegistryFile stored(path);
  ASSERT_TRUE(stored.OpenKey(vl::kKeyMain, vl::TOpenKeyMode::Existing));
  EXPECT_EQ(stored.ReadInteger(vl::kValWinNormLeft), 40);
  EXPECT_EQ(stored.ReadInteger(vl::kValWinNormTop), 30);
  // Edges are stored and not sizes: 40 + 500 = 540 and 30 + 400 = 430. These are one more than
  // QRect::right() and QRect::bottom() would give, and the placement read back relies on that.
  EXPECT_EQ(stored.ReadInteger(vl::kValWinNormRight), 540);
  EXPECT_EQ(stored.ReadInteger(vl::kValWinNormBottom), 430);
  EXPECT_EQ(stored.ReadString(vl::kValWinMaximized), "No");
  EXPECT_EQ(stored.ReadString(vl::kValShowZoomGrid), "Yes");

  // The second frame is not shown: the placement and the check marks must already be in force when
  // the constructor returns.
  vl::TVermiluxMain second(path);
  EXPECT_EQ(second.geometry(), QRect(40, 30, 500, 400));
  EXPECT_TRUE(second.Action(ActShowHideZoomGrid)->isChecked());
}

TEST(MainFramePlacement, MissingEdgeCentresAndMaximizedIsRestored) {
  vltest::TempDir dir;
  const QString path = QString::fromStdString(dir.File("Vermilux.xml"));
  WriteMain(path, [](vl::TXMLRegistryFile& s) {
    s.WriteInteger(vl::kValWinNormLeft, 10);
    s.WriteInteger(vl::kValWinNormTop, 10);
    s.WriteInteger(vl::kValWinNormRight, 300);  // no bottom edge
    s.WriteBool(vl::kValWinMaximized, true);
  });
  vl::TVermiluxMain frame(path);
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // Three edges without the fourth do not make a rectangle, so the stored 10, 10 and 300 are
  // ignored and the frame is placed as on a first start. The maximised flag is read independently
  // of the edges and still applies.
  EXPECT_EQ(frame.geometry(),
            vl::TVermiluxMain::FirstStartPlacement(available, frame.FirstStartNeeds()));
  // The window state carries the maximised flag before the window has been shown, which is why no
  // show() is needed here.
  EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
}

// Without a stored placement the frame takes most of the available screen, centred, and never
// less than its tool bars need where the screen has room.
struct TFirstStartCase {
  const char* Name;
  QRect Available;
  QSize Needed;
  QRect Expected;
};

class MainFrameFirstStart : public ::testing::TestWithParam<TFirstStartCase> {};

TEST_P(MainFrameFirstStart, TakesMostOfTheAvailableScreen) {
  const TFirstStartCase& c = GetParam();
  // Most of the screen means 85 percent in each direction, rounded down and centred. Wide: 1600
  // becomes 1360 with (1600 - 1360) / 2 = 120 on the left, and 1000 becomes 850 with 75 above.
  // PanelAtTheTop: 960 becomes 816, and the 72 above it is added to the available area's own top
  // of 40, giving 112.
  EXPECT_EQ(vl::TVermiluxMain::FirstStartPlacement(c.Available, c.Needed), c.Expected);
}

// The last two rows show which rule wins. In ToolBarsWiderThanMost 85 percent of 1024 is 870, less
// than the 1000 needed, so the width is 1000 and the margin 12; the height stays at 652, which is
// more than 534. In SmallScreen the need is larger than the screen, and the screen sets the limit.
INSTANTIATE_TEST_SUITE_P(
    Screens, MainFrameFirstStart,
    ::testing::Values(TFirstStartCase{"Wide", QRect(0, 0, 1600, 1000), QSize(700, 534),
                                      QRect(120, 75, 1360, 850)},
                      TFirstStartCase{"PanelAtTheTop", QRect(0, 40, 1600, 960), QSize(700, 534),
                                      QRect(120, 112, 1360, 816)},
                      TFirstStartCase{"ToolBarsWiderThanMost", QRect(0, 0, 1024, 768),
                                      QSize(1000, 534), QRect(12, 58, 1000, 652)},
                      TFirstStartCase{"SmallScreen", QRect(0, 0, 800, 480), QSize(1000, 534),
                                      QRect(0, 0, 800, 480)}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(MainFramePlacement, FirstStartShowsEveryToolBarWhole) {
  vltest::TempDir dir;
  vl::TVermiluxMain frame(QString::fromStdString(dir.File("Vermilux.xml")));
  frame.show();
  QApplication::processEvents();
  const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
  // A first start placement does not exceed the screen, so on a screen narrower than the bars they
  // cannot be shown whole, and the check would say nothing about the frame.
  if (frame.FirstStartNeeds().width() > available.width())
    GTEST_SKIP() << "the test screen is narrower than the tool bars";
  for (QToolBar* bar : frame.findChildren<QToolBar*>()) {
    // QToolBar shows this extension button when some of its items do not fit. It is found by the
    // object name Qt gives it; a bar without the button, or with a hidden one, shows its items
    // completely.
    const auto* more = bar->findChild<QWidget*>("qt_toolbar_ext_button");
    EXPECT_TRUE(!more || !more->isVisible()) << bar->objectName().toStdString();
  }
}

}  // namespace

// ---- the frame's panels --------------------------------------------------------------------

#include <QMouseEvent>

#include "controls/XPanels.h"

namespace {

// Gives a widget's rectangle in the frame's coordinates, so that widgets with different parents
// can be compared. The widget must be inside the frame, as mapTo requires. QRect::right() and
// bottom() name the last pixel inside, which is why the comparisons add 1 where two widgets touch.
QRect InFrame(const QWidget* frame, const QWidget* w) {
  return QRect(w->mapTo(frame, QPoint(0, 0)), w->size());
}

TEST(MainFramePanels, ToolSettingsOverTheDocumentAreaAndTheSideBarRightOfIt) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  frame.resize(900, 700);
  frame.show();
  QApplication::processEvents();
  const QRect settings = InFrame(&frame, frame.ToolSettingsPanel());
  const QRect area = InFrame(&frame, frame.MdiArea());
  const QRect side = InFrame(&frame, frame.SidePanel());
  for (const QWidget* bar : {frame.ToolBar(TToolBarId::File), frame.ToolBar(TToolBarId::Image)})
    EXPECT_LE(InFrame(&frame, bar).bottom(), settings.top());
  EXPECT_EQ(settings.width(), frame.centralWidget()->width());
  // Equality, not just an order: the settings panel, the document area, the side bar and the
  // status bar must meet without a gap and without overlapping.
  EXPECT_EQ(area.top(), settings.bottom() + 1);
  EXPECT_EQ(area.right() + 1, side.left());
  EXPECT_EQ(side.right() + 1, frame.width());
  EXPECT_EQ(side.width(), 89);
  EXPECT_EQ(area.bottom() + 1, InFrame(&frame, frame.statusBar()).top());
  EXPECT_TRUE(frame.SidePanel()->isVisible());
  EXPECT_EQ(frame.SidePanel()->Delay(), 400);
  EXPECT_TRUE(frame.SidePanel()->AutoHideControls());

  // The free area is what the document area leaves inside; a collapsed side bar widens it.
  const QSize free = frame.FreeArea();
  // The document area's own border takes a few pixels that depend on the style, so the width is
  // held between limits: no more than the room left of the side bar, and less than 20 pixels short
  // of it.
  EXPECT_LE(free.width(), side.left());
  EXPECT_GT(free.width(), side.left() - 20);
  EXPECT_LE(free.height(), area.height());
  frame.SidePanel()->SetExpanded(false);
  QApplication::processEvents();
  // A collapsed side bar still shows its sizing bar, so the area gains the expanded width less
  // that strip. With a sizing bar of 9 pixels the gain would be 89 - 9 = 80. The height must not
  // change.
  EXPECT_EQ(frame.FreeArea().width(), free.width() + 89 - frame.SidePanel()->SizingBarSize());
  EXPECT_EQ(frame.FreeArea().height(), free.height());
}

// A window fitted while the side bar was collapsed is moved back into the document area when
// the side bar expands, so that its caption buttons and scroll bar show.
TEST(MainFramePanels, ExpandingTheSideBarKeepsWindowsInsideTheArea) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  frame.resize(900, 700);
  frame.show();
  frame.SidePanel()->SetExpanded(false);
  QApplication::processEvents();
  QMdiSubWindow* fitted = frame.MdiArea()->addSubWindow(new QWidget);
  QMdiSubWindow* small = frame.MdiArea()->addSubWindow(new QWidget);
  fitted->show();
  small->show();
  const QRect wide = frame.MdiArea()->viewport()->rect();
  // Placed against the right edge with 120 pixels free on its left. The expanding side bar takes
  // at most 89 pixels, so moving the window left is enough and it has no need to shrink.
  fitted->setGeometry(QRect(120, 10, wide.width() - 120, 300));
  // A small window whose right edge ends 21 pixels inside the wide area. It is not flush with the
  // edge, yet the narrower area would leave it partly outside.
  small->setGeometry(QRect(wide.right() - 100, 20, 80, 80));
  frame.SidePanel()->SetExpanded(true);
  QApplication::processEvents();
  const QRect area = frame.MdiArea()->viewport()->rect();
  // Without a narrower area the checks that follow would pass without having shown anything, so
  // the test stops here if the side bar took no room.
  ASSERT_LT(area.width(), wide.width());
  EXPECT_TRUE(area.contains(fitted->geometry())) << fitted->geometry().right();
  // The window moves just as far as it must: its right edge lands on the new right edge of the
  // area and not further left.
  EXPECT_EQ(fitted->geometry().right(), area.right());
  EXPECT_EQ(fitted->size(), QSize(wide.width() - 120, 300));  // moved, not shrunk: it fits
  EXPECT_TRUE(area.contains(small->geometry()));
  EXPECT_EQ(small->size(), QSize(80, 80));
}

TEST(MainFramePanels, SideBarStartsExpandedAndUnlockedWithoutSettings) {
  TestFrame t;
  // No settings file exists in the fresh directory, so these are the built-in defaults. The round
  // trip below builds on them: it needs one click to lock the bar because the bar starts unlocked.
  EXPECT_TRUE(t.Frame.SidePanel()->Expanded());
  EXPECT_FALSE(t.Frame.SidePanel()->Locked());
}

TEST(MainFramePanels, SideBarStateRoundTripsThroughTheSettings) {
  struct {
    bool Expanded;
    bool Locked;
  } const cases[] = {{false, true}, {true, true}, {false, false}, {true, false}};
  // The four combinations of the two flags are run separately, each with its own settings file, so
  // that a flag stored under the other's name, or one that is not stored at all, shows up in at
  // least one of them.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "expanded " << c.Expanded << " locked " << c.Locked);
    vltest::TempDir dir;
    const QString path = QString::fromStdString(dir.File("Vermilux.xml"));
    {
      vl::TVermiluxMain first(path);
      first.show();
      QApplication::processEvents();
      vl::TCollapsingPanel* side = first.SidePanel();
      if (c.Locked) {
        // A click on the sizing bar locks the bar.
        const QPoint bar = side->SizingBarRect().center();
        // The press is sent straight to the panel, at a point taken from SizingBarRect(), so the
        // real mouse pointer plays no part. The button press alone does the locking; no release
        // follows.
        QMouseEvent press(QEvent::MouseButtonPress, bar, side->mapToGlobal(bar), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(side, &press);
        ASSERT_TRUE(side->Locked());
      }
      // Done after the click, while the bar was still expanded as it starts. The state set here is
      // the one that closing writes.
      side->SetExpanded(c.Expanded);
      ASSERT_TRUE(first.close());
    }
    {
      vl::TXMLRegistryFile stored(path);
      ASSERT_TRUE(stored.OpenKey(vl::kKeyColourPanel, vl::TOpenKeyMode::Existing));
      // The file is read on its own before the second frame is built. If writing goes wrong it is
      // reported here, and an error further down then points to the reading.
      EXPECT_EQ(stored.ReadString(vl::kValExpanded), c.Expanded ? "Yes" : "No");
      EXPECT_EQ(stored.ReadString(vl::kValLocked), c.Locked ? "Yes" : "No");
    }
    vl::TVermiluxMain second(path);
    second.show();
    QApplication::processEvents();
    EXPECT_EQ(second.SidePanel()->Expanded(), c.Expanded);
    EXPECT_EQ(second.SidePanel()->Locked(), c.Locked);
    // The width is checked next to the flag: a restored state has to reach the layout too, with 89
    // pixels when expanded and the bare sizing bar when collapsed.
    EXPECT_EQ(second.SidePanel()->width(), c.Expanded ? 89 : second.SidePanel()->SizingBarSize());
  }
}

}  // namespace

// ---- documents in the frame ------------------------------------------------------------

#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/StartUp.h"
#include "browser/VLBrwsrChildWn.h"
#include "browser/XGridCtrls.h"
#include "clipboard/VLClipbrd.h"
#include "controls/RFPicPopupMenu.h"
#include "controls/XSpinEdits.h"
#include "controls/XStatusbar.h"
#include "dialogs/StandardDlg.h"
#include "dialogs/XExtDlgs.h"
#include "documents/VLPicChildWn.h"
#include "editing/PictureDocument.h"
#include "editing/VLPicEditOps.h"
#include "imaging/PictureMetadata.h"
#include "imaging/XBitmap.h"
#include "tests/documents/ModalDriver.h"
#include "tests/support/ExifJpeg.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/PictureHelpers.h"
#include "view/PictureScrollBx.h"

namespace {

using vl::TVLPicChildWin;

// A shown frame with its own settings and a directory for pictures.
struct DocFrame {
  vltest::TempDir Dir;
  vl::TVermiluxMain Frame{QString::fromStdString(Dir.File("Vermilux.xml"))};
  // Sized, shown and laid out before a test body runs, so that tests can use positions in the
  // frame and the size of the document area at once.
  DocFrame() {
    Frame.resize(900, 700);
    Frame.show();
    QApplication::processEvents();
  }
  // Saves a picture of the given size in the test's directory and returns its full path; it does
  // not open it. Tests pass different sizes where they need to tell afterwards which file a window
  // shows.
  QString Picture(const std::string& name, int w = 30, int h = 20) {
    const std::string path = Dir.File(name);
    vl::TXBitmap picture(w, h);
    picture.SetPixel(0, 0, vl::clWhite);
    picture.SaveToFile(path);
    return QString::fromStdString(path);
  }
  int Count() const { return static_cast<int>(Frame.Documents().size()); }
  // A closed window is destroyed through deleteLater(). processEvents() alone does not carry out
  // such deletions when called from the test body, so they are sent explicitly; after that the
  // frame gets to handle what follows from them. Call it before counting documents after a close.
  void Settle() {
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
};

// A browser window loads its first directory once it is on the screen.
// Waits until the active browser window shows a directory with all its thumbnails.
void WaitForDirectory(vl::TVermiluxMain& frame) {
  // Loading runs from the event loop, which qWaitFor keeps going until the condition holds or its
  // time is up. Both parts are needed: before loading has begun Building() can be false as well,
  // and the empty directory is what tells that state from a finished one.
  EXPECT_TRUE(QTest::qWaitFor([&] {
    vl::TVLBrowserChildWn* browser = frame.ActiveBrowserWindow();
    return browser && !browser->CurrentDirectory().isEmpty() && !browser->Building();
  }));
}

// The first n bytes of a file, for comparing with a format's signature. A shorter file gives a
// shorter string, which then differs from the signature, so no separate size check is needed.
std::string Magic(const QString& path, std::size_t n) {
  return vltest::ReadFileBytes(path.toStdString()).substr(0, n);
}

TEST(MainFrameDocuments, NewPicturesAreNumberedAndNumberingRestarts) {
  DocFrame t;
  TVLPicChildWin* first = t.Frame.NewPictureWindow(40, 30, vl::clWhite);
  TVLPicChildWin* second = t.Frame.NewPictureWindow(40, 30, vl::clWhite);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->windowTitle(), "New Picture #1 [1:1]");
  EXPECT_EQ(second->windowTitle(), "New Picture #2 [1:1]");
  EXPECT_EQ(t.Frame.ActivePictureWindow(), second);
  t.Frame.Action(ActCloseAllChildren)->trigger();
  t.Settle();
  EXPECT_EQ(t.Count(), 0);
  // Numbers count up while pictures are open and start over when the last window has gone, so the
  // picture made next is #1 again and not #3. Settle() comes first because the windows must really
  // be gone.
  EXPECT_EQ(t.Frame.NewPictureCounter(), 0);
  EXPECT_FALSE(t.Frame.Action(ActPicSave)->isEnabled());
  TVLPicChildWin* again = t.Frame.NewPictureWindow(10, 10, vl::clWhite);
  EXPECT_EQ(again->DisplayName(), "New Picture #1");
}

// Runs `answer` on the modal dialog of type T that the next command opens; any other window is
// closed so that the test fails instead of waiting.
template <class T>
void OnDialog(std::function<void(T*)> answer) {
  // Call this before the command that opens the dialog. The command blocks in the dialog's event
  // loop, and the timer fires there. The callback is copied into the lambda because this function
  // has returned by then. The callback itself has to end the dialog, or the command does not
  // return.
  QTimer::singleShot(0, [answer] {
    QWidget* modal = QApplication::activeModalWidget();
    auto* dialog = qobject_cast<T*>(modal);
    if (!dialog) {
      // Closing the unexpected window ends its event loop, so the command returns and the failure
      // is reported.
      ADD_FAILURE() << "unexpected window " << (modal ? modal->metaObject()->className() : "none");
      if (modal) modal->close();
      return;
    }
    // Typed keys reach a control only in the active window; the frame's own activation may
    // still be on its way, so ask until the dialog has it.
    EXPECT_TRUE(QTest::qWaitFor([dialog] {
      dialog->activateWindow();
      return dialog->isActiveWindow();
    }));
    answer(dialog);
  });
}

// Replaces the text through key events and not setText(), so that the field's validator and the
// handlers of a user's edits run, such as the one that keeps the aspect ratio in the resize
// dialog.
void TypeInto(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
}

TEST(MainFrameDocuments, NewAsksForSizeAndColourAndCancelMakesNothing) {
  DocFrame t;
  OnDialog<vl::TNewPicForm>([](vl::TNewPicForm* form) {
    TypeInto(form->WidthEdit(), "120");
    TypeInto(form->HeightEdit(), "90");
    // From "Background Colour" down past "White" and "Black" to "Red".
    form->ColourCombo()->setFocus();
    for (int i = 0; i < 3; ++i)
      QTest::keyClick(form->ColourCombo(), Qt::Key_Down);
    QTest::mouseClick(form->OKButton(), Qt::LeftButton);
  });
  t.Frame.Action(ActNewPic)->trigger();
  TVLPicChildWin* window = t.Frame.ActivePictureWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->DisplayName(), "New Picture #1");
  EXPECT_EQ(window->Bitmap().Width(), 120);
  EXPECT_EQ(window->Bitmap().Height(), 90);
  EXPECT_EQ(window->Bitmap().Pixel(0, 0), vl::RGBColor(255, 0, 0));
  // Coordinates start at 0, so (119, 89) is the last pixel of a 120 x 90 picture. Together with
  // (0, 0) it shows that the fill reaches both far corners.
  EXPECT_EQ(window->Bitmap().Pixel(119, 89), vl::RGBColor(255, 0, 0));

  // The defaults: 600 x 400 in the background colour, white.
  OnDialog<vl::TNewPicForm>(
      [](vl::TNewPicForm* form) { QTest::keyClick(form->OKButton(), Qt::Key_Return); });
  t.Frame.Action(ActNewPic)->trigger();
  window = t.Frame.ActivePictureWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->DisplayName(), "New Picture #2");
  EXPECT_EQ(window->Bitmap().Width(), 600);
  EXPECT_EQ(window->Bitmap().Height(), 400);
  EXPECT_EQ(window->Bitmap().Pixel(5, 5), vl::clWhite);

  OnDialog<vl::TNewPicForm>([](vl::TNewPicForm* form) { QTest::keyClick(form, Qt::Key_Escape); });
  t.Frame.Action(ActNewPic)->trigger();
  EXPECT_EQ(t.Count(), 2);
  // A cancelled dialog must not use up a number: the counter stays at 2, so the next new picture
  // would be #3.
  EXPECT_EQ(t.Frame.NewPictureCounter(), 2);
}

TEST(MainFrameDocuments, MenusAndCommandsFollowTheDocumentKind) {
  DocFrame t;
  EXPECT_FALSE(t.Frame.Menu(TMenuId::Image)->menuAction()->isVisible());
  EXPECT_FALSE(t.Frame.Menu(TMenuId::Colour)->menuAction()->isVisible());
  t.Frame.NewPictureWindow(10, 10, vl::clWhite);
  EXPECT_TRUE(t.Frame.Menu(TMenuId::Image)->menuAction()->isVisible());
  EXPECT_TRUE(t.Frame.Menu(TMenuId::Colour)->menuAction()->isVisible());
  // A picture window brings up the Image and Colour menus but not Browse, which belongs to browser
  // windows.
  EXPECT_FALSE(t.Frame.Menu(TMenuId::Browse)->menuAction()->isVisible());
  for (QAction* a : {t.Frame.Action(ActPicSave), t.Frame.Action(ActPicSaveAs),
                     t.Frame.Action(ActCloseChild), t.Frame.Action(ActCloseAllChildren)})
    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
  EXPECT_FALSE(t.Frame.Action(ActUndo)->isEnabled());  // no undo history yet
  EXPECT_FALSE(t.Frame.Action(ActCropPic)->isEnabled());
  t.Frame.Action(ActCloseChild)->trigger();
  t.Settle();
  EXPECT_FALSE(t.Frame.Menu(TMenuId::Image)->menuAction()->isVisible());
  EXPECT_FALSE(t.Frame.Action(ActCloseChild)->isEnabled());
}

TEST(MainFrameDocuments, OpenShowsTheFileSizedToFitAndStatusPanels) {
  DocFrame t;
  const QString path = t.Picture("photo.bmp", 120, 80);
  ASSERT_TRUE(t.Frame.OpenPicture(path));
  TVLPicChildWin* window = t.Frame.ActivePictureWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "photo.bmp [1:1]");
  // The view's client area is exactly the picture's size, so at 1:1 the window has neither scroll
  // bars nor an empty margin around the picture.
  EXPECT_EQ(window->PictureScrollBox()->ClientWidth(), 120);
  EXPECT_EQ(window->PictureScrollBox()->ClientHeight(), 80);
  EXPECT_EQ(t.Frame.StatusPanel(1)->text(), "120w x 80h");
  EXPECT_EQ(t.Frame.StatusPanel(2)->text(), "");
  // NotifyChange marks the document as changed without a pixel being touched. Many tests below use
  // it to get a modified window cheaply.
  window->NotifyChange(vl::pcPixels);
  EXPECT_EQ(t.Frame.StatusPanel(2)->text(), "Modified");
  // The pointer over the picture shows its position in panel 3.
  QWidget* surface = window->PictureScrollBox()->PaintSurface();
  // A move without buttons, as when the pointer merely passes over the picture. At 1:1 and
  // unscrolled, a point of the surface is the same point of the picture, so (7, 5) appears
  // unchanged in the panel.
  QMouseEvent move(QEvent::MouseMove, QPointF(7, 5), surface->mapToGlobal(QPointF(7, 5)),
                   Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &move);
  EXPECT_EQ(t.Frame.StatusPanel(3)->text(), "7 , 5");
}

// A photo larger than the frame opens at the largest reduction that shows it whole; without
// OpenFitted, or when it fits, at 1:1 as always.
TEST(MainFrameDocuments, ALargePhotoOpensFittedAndShowsWhole) {
  for (const bool openFitted : {true, false}) {
    vltest::TempDir dir;
    const QString settings = QString::fromStdString(dir.File("Vermilux.xml"));
    WriteMain(settings,
              [&](vl::TXMLRegistryFile& s) { s.WriteBool(vl::kValOpenFitted, openFitted); });
    const std::string photo = dir.File("photo.jpg");
    // 6000 x 4000 is several times the 1600 x 1000 frame in both directions, so it cannot be shown
    // whole at 1:1.
    vltest::MakePicture(photo, 6000, 4000, vl::RGBColor(40, 90, 160));
    vl::TVermiluxMain frame(settings);
    frame.resize(1600, 1000);
    frame.show();
    QApplication::processEvents();
    ASSERT_TRUE(frame.OpenPicture(QString::fromStdString(photo)));
    TVLPicChildWin* window = frame.ActivePictureWindow();
    ASSERT_NE(window, nullptr);
    vl::TPictureScrollBox& view = *window->PictureScrollBox();
    if (!openFitted) {
      EXPECT_EQ(window->windowTitle(), "photo.jpg [1:1]");
      EXPECT_TRUE(view.HorzScrollBar().Visible());
      continue;
    }
    EXPECT_EQ(window->windowTitle(), "photo.jpg [Fit]");
    EXPECT_TRUE(window->Fitted());
    // A negative zoom stands for a reduction: -n shows the picture at one nth of its size.
    EXPECT_LT(window->Zoom(), 0);
    EXPECT_FALSE(view.HorzScrollBar().Visible());
    EXPECT_FALSE(view.VertScrollBar().Visible());
    EXPECT_EQ(view.VisiblePicRect(), (vl::TRect{0, 0, 6000, 4000}));
    // Turns the reduction back into pixels. At a zoom of -6 the view would have to be at least
    // 6000 / 6 = 1000 wide to hold the whole picture.
    EXPECT_GE(view.ClientWidth(), 6000 / -window->Zoom());
    // A solid picture: every block's mean is its colour.
    EXPECT_EQ(view.ScreenImage().Pixel(10, 10), window->Bitmap().Pixel(0, 0));
    // Any zoom the user picks ends the fit.
    window->SetZoom(1, -1, -1);
    EXPECT_EQ(window->windowTitle(), "photo.jpg [1:1]");
    EXPECT_FALSE(window->Fitted());
  }
}

// Opening an open file brings its window to the front; a name differing only in letter case is
// another file and opens a window of its own.
TEST(MainFrameDocuments, OpeningAnOpenFileBringsItsWindowToTheFrontButOtherCaseIsAnother) {
  DocFrame t;
  const QString path = t.Picture("photo.bmp", 30, 20);
  // The two names differ in one letter's case and the pictures in their size. The width of 12 read
  // at the end proves that the second file was loaded and not the first one shown again.
  const QString other = t.Picture("Photo.bmp", 12, 10);
  ASSERT_TRUE(t.Frame.OpenPicture(path));
  TVLPicChildWin* first = t.Frame.ActivePictureWindow();
  t.Frame.NewPictureWindow(10, 10, vl::clWhite);
  // The first window is minimised and another is in front of it, so opening the file again has to
  // do two things: restore the window and activate it. The count of 2 is this file and the new
  // picture.
  first->SubWindow()->showMinimized();
  EXPECT_TRUE(t.Frame.OpenPicture(path));
  EXPECT_EQ(t.Count(), 2);
  EXPECT_EQ(t.Frame.ActivePictureWindow(), first);
  EXPECT_FALSE(first->SubWindow()->isMinimized());

  EXPECT_TRUE(t.Frame.OpenPicture(other));
  EXPECT_EQ(t.Count(), 3);
  TVLPicChildWin* second = t.Frame.ActivePictureWindow();
  EXPECT_NE(second, first);
  EXPECT_EQ(second->FileName(), other);
  EXPECT_EQ(second->Bitmap().Width(), 12);
}

TEST(MainFrameDocuments, FailedOpenShowsTheMessageAndNoWindow) {
  DocFrame t;
  const QString missing = QString::fromStdString(t.Dir.File("gone.jpg"));
  vltest::ModalDriver driver;
  // The answer is queued before the command, because OpenPicture does not return until the message
  // box has been closed.
  driver.Answer(QMessageBox::Ok);
  EXPECT_FALSE(t.Frame.OpenPicture(missing));
  EXPECT_EQ(driver.Texts, QStringList{"File " + missing + " does not exist"});
  // value(0) gives a default when the list is empty, so a missing box fails the comparison and
  // does not read outside the list.
  EXPECT_EQ(driver.Icons.value(0), QMessageBox::Critical);
  EXPECT_EQ(t.Count(), 0);
  // Opening must take its wait cursor back on the failing path as well; one left behind would stay
  // over the whole program.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(MainFrameDocuments, FailedOpenOfADamagedFileSaysWhyOnASecondLine) {
  DocFrame t;
  const QString broken = QString::fromStdString(t.Dir.File("cut.bmp"));
  // Starts with the two signature bytes of a bitmap and goes on with text, so the file exists and
  // looks like a bitmap at first, and reading it fails later.
  vltest::WriteFileBytes(broken.toStdString(), "BM and nothing more");
  vltest::ModalDriver driver;
  driver.Answer(QMessageBox::Ok);
  EXPECT_FALSE(t.Frame.OpenPicture(broken));
  ASSERT_EQ(driver.Texts.size(), 1);
  const QStringList lines = driver.Texts[0].split('\n');
  ASSERT_EQ(lines.size(), 2) << driver.Texts[0].toStdString();
  EXPECT_EQ(lines[0], "Invalid Picture format in " + broken);
  // The wording of the reason is left open, since it comes from the decoding. What is required is
  // that a second line exists and says something.
  EXPECT_FALSE(lines[1].trimmed().isEmpty());
  EXPECT_EQ(t.Count(), 0);
}

// The last extension decides, without regard to case: x.jpg.gif gives 4, as b.Gif does. "jpg" and
// "jpeg" have entries of their own, 2 and 3. A name with no extension, or with one that has no
// entry, such as g.xyz or i.heic, falls back to 1, the entry for bmp.
TEST(MainFrameDocuments, SaveFilterIndexByExtension) {
  struct {
    const char* Name;
    int Index;
  } const cases[] = {{"a.jpg", 2},  {"a.JPEG", 3}, {"b.Gif", 4},     {"c.bmp", 1},  {"d.png", 5},
                     {"e.tif", 7},  {"noext", 1},  {"x.jpg.gif", 4}, {"f.WEBP", 6}, {"g.xyz", 1},
                     {"h.avif", 8}, {"i.heic", 1}, {"j.JXL", 9},     {"k.dng", 1}};
  for (const auto& c : cases)
    EXPECT_EQ(vl::TVermiluxMain::SaveFilterIndexFor(c.Name), c.Index) << c.Name;
}

TEST(MainFrameDocuments, SaveAsPreparesTheDialogFromTheFileName) {
  DocFrame t;
  const QString path = t.Picture("holiday.JPEG");
  ASSERT_TRUE(t.Frame.OpenPicture(path));
  int index = 0;
  QString suffix, title;
  QStringList files;
  vltest::ModalDriver driver;
  // An empty name makes the driver cancel the dialog after the callback has looked at it. The test
  // learns how the dialog was prepared and nothing is written.
  driver.ChooseFile({}, [&](QFileDialog* dialog) {
    auto* save = qobject_cast<vl::TXSavePictureDialog*>(dialog);
    ASSERT_NE(save, nullptr);
    index = save->FilterIndex();
    suffix = dialog->defaultSuffix();
    title = dialog->windowTitle();
    files = dialog->selectedFiles();
  });
  t.Frame.Action(ActPicSaveAs)->trigger();
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(index, 3);
  // The suffix keeps the spelling of the opened file, capitals included, so a name typed without
  // an extension gets the same one.
  EXPECT_EQ(suffix, "JPEG");
  EXPECT_EQ(title, "Save Picture");
  EXPECT_EQ(files, QStringList{path});

  EXPECT_TRUE(driver.Unexpected.isEmpty());

  // A picture never saved finds the dialog as it was left; Save asks the same dialog.
  t.Frame.NewPictureWindow(10, 10, vl::clWhite);
  QFileDialog* shown = nullptr;
  vltest::ModalDriver again;  // a driver answers each dialog object once
  again.ChooseFile({}, [&](QFileDialog* dialog) {
    shown = dialog;
    index = qobject_cast<vl::TXSavePictureDialog*>(dialog)->FilterIndex();
  });
  t.Frame.Action(ActPicSave)->trigger();
  EXPECT_TRUE(again.Done());
  // Save on a picture without a file goes through the frame's one save dialog and not a new one.
  // That is why filter 3, set for the .JPEG file before, is still selected.
  EXPECT_EQ(shown, t.Frame.SaveDialog());
  EXPECT_EQ(index, 3);
  EXPECT_TRUE(again.Unexpected.isEmpty());
}

// Saves the active picture through Save As, setting the dialog's "Keep metadata" box first and
// reporting what it showed before.
bool SaveAsWithKeepMetadata(vl::TVermiluxMain& frame, const QString& path, bool keep) {
  bool shown = !keep;
  vltest::ModalDriver driver;
  // The callback runs while the dialog is open and before the name is accepted, so the state it
  // gives the box applies to this very save.
  driver.ChooseFile(path, [&](QFileDialog* dialog) {
    auto* box = dialog->findChild<QCheckBox*>("KeepMetadata");
    ASSERT_NE(box, nullptr);
    shown = box->isChecked();
    box->setChecked(keep);
  });
  frame.Action(ActPicSaveAs)->trigger();
  EXPECT_TRUE(driver.Done());
  EXPECT_TRUE(driver.Unexpected.isEmpty());
  return shown;
}

TEST(MainFrameDocuments, KeepMetadataBoxDecidesWhatIsSavedAndIsRemembered) {
  vltest::TempDir dir;
  const QString settings = QString::fromStdString(dir.File("Vermilux.xml"));
  const std::string camera = dir.File("camera.jpg");
  vl::TXBitmap(30, 20).SaveToFile(camera);
  // Inserts an Exif block into the JPEG just saved, as a camera would have written it. Without it
  // both results would lack metadata and the box would seem to do nothing.
  vltest::WriteFileBytes(
      camera, vltest::WithApp1(vltest::ReadFileBytes(camera), vltest::ExifOrientationBlock(1)));
  const std::string kept = dir.File("kept.jpg"), stripped = dir.File("stripped.jpg");
  {
    vl::TVermiluxMain frame(settings);
    frame.show();
    ASSERT_TRUE(frame.OpenPicture(QString::fromStdString(camera)));
    EXPECT_TRUE(SaveAsWithKeepMetadata(frame, QString::fromStdString(kept), true)) << "on at first";
    // Called with false, yet it still expects to find the box ticked, because the save before it
    // kept the metadata. From here on the remembered choice is to drop it.
    EXPECT_TRUE(SaveAsWithKeepMetadata(frame, QString::fromStdString(stripped), false));
    // Save without the dialog follows the last choice.
    frame.ActivePictureWindow()->NotifyChange(vl::pcPixels);
    frame.Action(ActPicSave)->trigger();
    EXPECT_TRUE(frame.close());
  }
  EXPECT_FALSE(vl::ReadPictureMetadata(kept).Exif.empty());
  // By now stripped.jpg has been written twice, once through the dialog and once by the plain
  // Save, so an empty result covers both ways.
  EXPECT_TRUE(vl::ReadPictureMetadata(stripped).Empty());

  vl::TVermiluxMain again(settings);
  again.show();
  ASSERT_TRUE(again.OpenPicture(QString::fromStdString(camera)));
  // The box is expected unticked although true is passed: the return value is what the dialog
  // showed before the helper changed it, and here that comes from the settings the first frame
  // wrote.
  EXPECT_FALSE(SaveAsWithKeepMetadata(again, QString::fromStdString(kept), true))
      << "the choice is read back from the settings";
  EXPECT_TRUE(again.close());
}

TEST(MainFrameDocuments, ColourManagedDisplayFollowsTheCommandAndIsRemembered) {
  vltest::TempDir dir;
  const QString settings = QString::fromStdString(dir.File("Vermilux.xml"));
  vl::TPictureMetadata wide;
  wide.Icc = vltest::WideGamutProfile();
  const QString profiled = QString::fromStdString(dir.File("wide.jpg"));
  const QString plain = QString::fromStdString(dir.File("plain.jpg"));
  // One file carries the wide gamut profile and the other has none. Comparing the two shows that
  // the conversion depends on the picture's profile and not just on the command.
  vl::WritePictureFile(vl::TXBitmap(20, 10), profiled.toStdString(), wide);
  vl::TXBitmap(20, 10).SaveToFile(plain.toStdString());
  // The view holds a display transform when it converts colours and null when it shows the pixels
  // as they are, so the state can be tested without comparing colours on the screen.
  auto shownConverted = [](vl::TVermiluxMain& frame) {
    return frame.ActivePictureWindow()->PictureScrollBox()->DisplayTransform() != nullptr;
  };
  {
    vl::TVermiluxMain frame(settings);
    frame.show();
    QAction* managed = frame.Action(ActColourManagedDisplay);
    EXPECT_TRUE(managed->isChecked()) << "on at first";
    ASSERT_TRUE(frame.OpenPicture(plain));
    EXPECT_FALSE(shownConverted(frame)) << "no profile: taken as sRGB";
    ASSERT_TRUE(frame.OpenPicture(profiled));
    EXPECT_TRUE(shownConverted(frame));
    // Switching the command must reach the window that is already open, not just pictures opened
    // later.
    managed->trigger();
    EXPECT_FALSE(shownConverted(frame));
    EXPECT_TRUE(frame.close());
  }
  vl::TVermiluxMain again(settings);
  again.show();
  EXPECT_FALSE(again.Action(ActColourManagedDisplay)->isChecked());
  ASSERT_TRUE(again.OpenPicture(profiled));
  EXPECT_FALSE(shownConverted(again));
  again.Action(ActColourManagedDisplay)->trigger();
  EXPECT_TRUE(shownConverted(again));
  EXPECT_TRUE(again.close());
}

TEST(MainFrameDocuments, OpenDialogOpensEverySelectedFileInOrder) {
  DocFrame t;
  t.Picture("one.bmp", 12, 10);
  t.Picture("two.bmp", 14, 10);
  vltest::ModalDriver driver;
  QString title;
  // Several names are given as a user types them into the name field, each in quotation marks and
  // without a path. They are looked up in the dialog's directory, so the callback sets that before
  // the names are accepted.
  driver.ChooseFile("\"one.bmp\" \"two.bmp\"", [&](QFileDialog* dialog) {
    title = dialog->windowTitle();
    dialog->setDirectory(QString::fromStdString(t.Dir.Path().string()));
  });
  t.Frame.Action(ActOpenPic)->trigger();
  EXPECT_TRUE(driver.Done());
  EXPECT_TRUE(driver.Unexpected.isEmpty());
  EXPECT_EQ(title, "Open Picture");
  QStringList names;
  for (vl::TBasicVLChild* window : t.Frame.Documents())
    names << qobject_cast<TVLPicChildWin*>(window)->DisplayName();
  EXPECT_EQ(names, (QStringList{"one.bmp", "two.bmp"}));
  // No browse request is recorded when files were chosen; the Browse button in the next test is
  // what sets it.
  EXPECT_TRUE(t.Frame.BrowseRequestFolder().isEmpty());
}

TEST(MainFrameDocuments, OpenDialogBrowseButtonOpensABrowserOnTheFolder) {
  DocFrame t;
  const QString folder =
      QFileInfo(QString::fromStdString(t.Dir.Path().string())).absoluteFilePath();
  OnDialog<vl::TXOpenPictureDialog>([folder](vl::TXOpenPictureDialog* dialog) {
    dialog->setDirectory(folder);
    // The Browse button ends the dialog without a file being opened. The frame then finds the
    // folder the dialog showed and opens a browser there, which is the single document counted
    // below.
    QTest::mouseClick(dialog->BrowseButton(), Qt::LeftButton);
  });
  t.Frame.Action(ActOpenPic)->trigger();
  EXPECT_EQ(t.Frame.BrowseRequestFolder(), folder);
  ASSERT_EQ(t.Count(), 1);
  WaitForDirectory(t.Frame);
  vl::TVLBrowserChildWn* browser = t.Frame.ActiveBrowserWindow();
  ASSERT_NE(browser, nullptr);
  // The browser keeps its directory with a trailing slash, while the requested folder has none.
  EXPECT_EQ(browser->CurrentDirectory(), folder + "/");
  EXPECT_FALSE(browser->SubWindow()->isMaximized());
}

TEST(MainFrameBrowser, BrowseCommandsActOnTheActiveBrowserWindow) {
  DocFrame t;
  t.Picture("a.bmp", 30, 20);
  // Widths of 30, 60 and 10 at the same height give files whose sizes fall in the order b, a, c,
  // which is not the order of their names.
  t.Picture("b.bmp", 60, 20);
  t.Picture("c.bmp", 10, 20);
  ASSERT_TRUE(t.Frame.OpenBrowser(QString::fromStdString(t.Dir.Path().string()), false));
  WaitForDirectory(t.Frame);
  vl::TVLBrowserChildWn* browser = t.Frame.ActiveBrowserWindow();
  ASSERT_NE(browser, nullptr);
  ASSERT_EQ(browser->PictureCount(), 3);
  EXPECT_TRUE(t.Frame.Menu(TMenuId::Browse)->menuAction()->isVisible());
  EXPECT_FALSE(t.Frame.Menu(TMenuId::Colour)->menuAction()->isVisible());
  for (auto command : {ActBrwsrRefresh, ActBrwsrRebuild, ActBrwsrShowTV, ActBrwsrSortByName,
                       ActBrwsrSortBySize, ActBrwsrSortByDateTaken, ActBrwsrSortAsc,
                       ActBrwsrSortDesc, ActBrwsrOpenImage, ActBrwsrCopyImage, ActBrwsrMoveImage,
                       ActBrwsrDeleteImage, ActBrwsrRenameImage, ActBrwsrRenameImages})
    EXPECT_TRUE(t.Frame.Action(command)->isEnabled())
        << t.Frame.Action(command)->objectName().toStdString();

  // Direction and key are separate commands, and choosing the key afterwards must not reset the
  // direction. Sorting by size alone in ascending order would give c, a, b.
  t.Frame.Action(ActBrwsrSortDesc)->trigger();
  t.Frame.Action(ActBrwsrSortBySize)->trigger();
  QStringList names;
  for (int i = 0; i < 3; ++i)
    names << browser->PictureDB().GetNameText(i);
  EXPECT_EQ(names, (QStringList{"b.bmp", "a.bmp", "c.bmp"}));
  EXPECT_TRUE(t.Frame.Action(ActBrwsrSortDesc)->isChecked());
  EXPECT_FALSE(t.Frame.Action(ActBrwsrSortAsc)->isChecked());

  t.Frame.Action(ActBrwsrShowTV)->trigger();
  EXPECT_FALSE(browser->DirectoriesVisible());

  t.Frame.Action(ActSelectAll)->trigger();
  EXPECT_EQ(browser->SelectedNames().size(), 3);
  t.Frame.Action(ActBrwsrOpenImage)->trigger();
  // The browser itself and the three pictures opened from its selection.
  ASSERT_EQ(t.Count(), 4);
  // A picture window is active now: the browser's commands go off.
  EXPECT_NE(t.Frame.ActivePictureWindow(), nullptr);
  EXPECT_FALSE(t.Frame.Action(ActBrwsrSortByName)->isEnabled());
  EXPECT_FALSE(t.Frame.Action(ActBrwsrOpenImage)->isEnabled());
  EXPECT_FALSE(t.Frame.Action(ActBrwsrRebuild)->isEnabled());
  EXPECT_FALSE(t.Frame.Action(ActBrwsrRenameImages)->isEnabled());
  EXPECT_FALSE(t.Frame.Menu(TMenuId::Browse)->menuAction()->isVisible());
}

// Full screen shows the window's picture alone, steps with the same keys and the wheel, and
// leaves with Esc, the window showing where it got to.
TEST(MainFrameGo, FullScreenStepsAndLeaves) {
  DocFrame t;
  t.Picture("p1.bmp", 30, 20);
  const QString p2 = t.Picture("p2.bmp", 31, 20);
  t.Picture("p10.bmp", 32, 20);
  // Starts in the middle, so there is a picture to step to on both sides. In natural order the
  // three are p1, p2, p10; a plain text sort would put p10 before p2 and change the numbers in the
  // captions.
  ASSERT_TRUE(t.Frame.OpenPicture(p2));
  TVLPicChildWin* window = t.Frame.ActivePictureWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(t.Frame.Action(ActFullScreen)->isEnabled());
  t.Frame.Action(ActFullScreen)->trigger();
  vl::TFullScreenView* view = t.Frame.FullScreenView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Caption(), "p2.bmp   2 of 3   31 x 20");
  EXPECT_TRUE(view->OverlayShown());
  EXPECT_DOUBLE_EQ(view->ShownScale(), 1.0) << "a small picture is not enlarged";
  // The steps build on one another, starting from p2: Space goes to p10, Home to p1, PageDown to
  // p2, Backspace to p1, End to p10 and PageUp back to p2. Inserting or reordering a row changes
  // what the rows after it must expect.
  const struct {
    Qt::Key Key;
    const char* Caption;
  } kSteps[] = {{Qt::Key_Space, "p10.bmp   3 of 3   32 x 20"},
                {Qt::Key_Home, "p1.bmp   1 of 3   30 x 20"},
                {Qt::Key_PageDown, "p2.bmp   2 of 3   31 x 20"},
                {Qt::Key_Backspace, "p1.bmp   1 of 3   30 x 20"},
                {Qt::Key_End, "p10.bmp   3 of 3   32 x 20"},
                {Qt::Key_PageUp, "p2.bmp   2 of 3   31 x 20"}};
  for (const auto& step : kSteps) {
    QTest::keyClick(view, step.Key);
    EXPECT_EQ(view->Caption(), step.Caption);
  }
  QTest::keyClick(view, Qt::Key_Plus);
  EXPECT_GT(view->ShownScale(), 1.0);
  QTest::keyClick(view, Qt::Key_1);
  EXPECT_DOUBLE_EQ(view->ShownScale(), 1.0);
  // An angle of -120 is one notch of the wheel towards the user, which steps forward: from p2 to
  // p10.
  QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(view, &wheel);
  EXPECT_EQ(view->Caption(), "p10.bmp   3 of 3   32 x 20");
  QTest::keyClick(view, Qt::Key_Escape);
  // The view is not gone when the key press returns, so the test lets the event loop run until the
  // frame no longer has it.
  QTRY_VERIFY(t.Frame.FullScreenView() == nullptr);
  // Index 2 is the last of the three in stepping order, p10. The window has followed the full
  // screen view and does not go back to the p2 it started from.
  EXPECT_EQ(window->FileName(), t.Frame.PictureOrder(QFileInfo(p2).absolutePath() + '/')[2]);
  EXPECT_EQ(t.Count(), 1);
}

// Next, previous, first and last step one window through its directory: in natural name
// order without a browser, in the browser's order with one; a modified picture asks first.
TEST(MainFrameGo, StepsThroughTheDirectoryInOneWindow) {
  DocFrame t;
  const QString p1 = t.Picture("p1.bmp", 30, 20), p2 = t.Picture("p2.bmp", 31, 20),
                p10 = t.Picture("p10.bmp", 32, 20);
  ASSERT_TRUE(t.Frame.OpenPicture(p2));
  TVLPicChildWin* window = t.Frame.ActivePictureWindow();
  ASSERT_NE(window, nullptr);
  // Requires the command to be enabled first: triggering a disabled action does nothing in Qt, and
  // the failure would show up later as a wrong title.
  const auto go = [&](vl::TCommandId command) {
    ASSERT_TRUE(t.Frame.Action(command)->isEnabled());
    t.Frame.Action(command)->trigger();
  };
  // Returns the title and also checks that there is still one document, since stepping must reuse
  // the window and not open a second one.
  const auto shown = [&] {
    EXPECT_EQ(t.Count(), 1);
    return window->windowTitle().toStdString();
  };
  go(ActGoNext);
  EXPECT_EQ(shown(), "p10.bmp [1:1]");
  EXPECT_EQ(window->Bitmap().Width(), 32);
  EXPECT_EQ(window->FileName(), p10);
  // Stepping counts as opening, so the new picture goes to the top of the recent files.
  EXPECT_EQ(t.Frame.RecentFilesPopupMenu()->Item(0)->text(), p10);
  go(ActGoNext);  // the last stays
  EXPECT_EQ(shown(), "p10.bmp [1:1]");
  go(ActGoFirst);
  EXPECT_EQ(shown(), "p1.bmp [1:1]");
  go(ActGoPrevious);  // the first stays
  EXPECT_EQ(shown(), "p1.bmp [1:1]");
  go(ActGoLast);
  EXPECT_EQ(shown(), "p10.bmp [1:1]");
  // The mouse's back and forward buttons over the picture.
  QWidget* surface = window->PictureScrollBox()->PaintSurface();
  QTest::mouseClick(surface, Qt::BackButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(shown(), "p2.bmp [1:1]");
  QTest::mouseClick(surface, Qt::ForwardButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(shown(), "p10.bmp [1:1]");

  // Modified: Cancel stays, No leaves without saving.
  window->Bitmap().SetPixel(0, 0, vl::clBlack);
  window->NotifyChange(vl::pcPixels);
  ASSERT_TRUE(window->Modified());
  vltest::ModalDriver driver;
  driver.Answer(QMessageBox::Cancel);
  go(ActGoPrevious);
  EXPECT_EQ(shown(), "p10.bmp [1:1]");
  EXPECT_TRUE(window->Modified());
  ASSERT_EQ(driver.Texts.size(), 1);
  EXPECT_EQ(driver.Texts[0], "Save changes to p10.bmp ?");
  driver.Answer(QMessageBox::No);
  go(ActGoPrevious);
  // After No the window has moved on to p2 as a freshly opened file: it is not modified, and the
  // undo history of the picture left behind has been dropped.
  EXPECT_EQ(shown(), "p2.bmp [1:1]");
  EXPECT_FALSE(window->Modified());
  EXPECT_EQ(window->UndoCount(), 0);

  // A browser on the directory sorted by size, largest first: p10, p2, p1; its focus follows.
  ASSERT_TRUE(t.Frame.OpenBrowser(QString::fromStdString(t.Dir.Path().string()), false));
  WaitForDirectory(t.Frame);
  vl::TVLBrowserChildWn* browser = t.Frame.ActiveBrowserWindow();
  ASSERT_NE(browser, nullptr);
  t.Frame.Action(ActBrwsrSortDesc)->trigger();
  t.Frame.Action(ActBrwsrSortBySize)->trigger();
  EXPECT_FALSE(t.Frame.Action(ActGoNext)->isEnabled()) << "the keys stay the grid's";
  // The file is open already, so this just brings its window to the front. The step commands are
  // off while the browser is active and need a picture window there.
  ASSERT_TRUE(t.Frame.OpenPicture(window->FileName()));  // its window comes to the front
  ASSERT_EQ(t.Frame.ActivePictureWindow(), window);
  // From p2 the browser's order leads to p1, while the order by name would lead to p10, so the
  // title shows which of the two is in use. In the same way First gives p10 here and not p1.
  go(ActGoNext);
  EXPECT_EQ(window->windowTitle().toStdString(), "p1.bmp [1:1]");
  // The browser behind follows along: the picture now shown becomes its selection.
  EXPECT_EQ(browser->SelectedNames(), QStringList{"p1.bmp"});
  go(ActGoFirst);
  EXPECT_EQ(window->windowTitle().toStdString(), "p10.bmp [1:1]");
  EXPECT_EQ(browser->SelectedNames(), QStringList{"p10.bmp"});
}

// Sorted by date taken, the browser's order is the one a picture window steps through; the
// status bar names the focused picture's date taken and camera.
TEST(MainFrameGo, StepsInTheOrderOfTheDatesTaken) {
  DocFrame t;
  // Builds a JPEG in memory, adds an Exif block with a camera and a capture time, and writes it
  // under the given name. The files are written in the order a, b, c, while the times run b, c, a,
  // so neither the names nor the writing order can pass for the date taken.
  const auto photo = [&](const std::string& name, const std::string& date) {
    const std::vector<std::uint8_t> jpeg =
        vl::EncodePicture(vl::TXBitmap(30, 20), vl::TPictureFormat::Jpeg);
    vltest::WriteFileBytes(t.Dir.File(name), vltest::WithApp1(std::string(jpeg.begin(), jpeg.end()),
                                                              vltest::ExifCaptureBlock(
                                                                  "Canon", "Canon EOS R5", date)));
    return QString::fromStdString(t.Dir.File(name));
  };
  const QString a = photo("a.jpg", "2024:05:06 10:00:00");
  const QString b = photo("b.jpg", "2024:05:06 08:00:00");
  photo("c.jpg", "2024:05:06 09:00:00");
  ASSERT_TRUE(t.Frame.OpenBrowser(QString::fromStdString(t.Dir.Path().string()), false));
  WaitForDirectory(t.Frame);
  vl::TVLBrowserChildWn* browser = t.Frame.ActiveBrowserWindow();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(t.Frame.Action(ActBrwsrSortByDateTaken)->isEnabled());
  t.Frame.Action(ActBrwsrSortAsc)->trigger();
  t.Frame.Action(ActBrwsrSortByDateTaken)->trigger();
  // a.jpg was first by name and had the focus. By date taken it moves to the end, and the focus
  // has to move with it and not stay at the first place.
  EXPECT_EQ(browser->SelectedNames(), QStringList{"a.jpg"}) << "the focus follows its picture";
  EXPECT_TRUE(t.Frame.StatusPanel(0)->text().contains("Canon EOS R5"))
      << t.Frame.StatusPanel(0)->text().toStdString();
  ASSERT_TRUE(t.Frame.OpenPicture(b));
  TVLPicChildWin* window = t.Frame.ActivePictureWindow();
  ASSERT_NE(window, nullptr);
  // Starts at b, taken at 8:00. The next by time is c at 9:00 and after it a at 10:00, which is
  // past the end of nothing by name: from c there would be no further picture in name order.
  t.Frame.Action(ActGoNext)->trigger();
  EXPECT_EQ(window->windowTitle().toStdString(), "c.jpg [1:1]");
  t.Frame.Action(ActGoNext)->trigger();
  EXPECT_EQ(window->FileName(), a);
}

TEST(MainFrameBrowser, RebuildThumbnailsWritesTheDirectorysCacheAnew) {
  DocFrame t;
  t.Picture("a.bmp");
  t.Picture("b.bmp");
  ASSERT_TRUE(t.Frame.OpenBrowser(QString::fromStdString(t.Dir.Path().string()), false));
  WaitForDirectory(t.Frame);
  const std::string cache = t.Dir.File(vl::kPicBrowserFileName);
  // Replaces the cache by a few bytes that are no cache, so a rebuild that left the file alone
  // would be found out.
  vltest::WriteFileBytes(cache, "stale");
  t.Frame.Action(ActBrwsrRebuild)->trigger();
  WaitForDirectory(t.Frame);
  // The cache begins with a length byte, 15, followed by the 15 characters of "Picture Browser",
  // which makes 16 bytes. The length is passed to the string explicitly to match.
  EXPECT_EQ(vltest::ReadFileBytes(cache).substr(0, 16), std::string("\x0fPicture Browser", 16));
  EXPECT_EQ(t.Frame.ActiveBrowserWindow()->PictureCount(), 2);
}

TEST(MainFrameBrowser, OnePictureEnablesOpeningButNotSorting) {
  DocFrame t;
  t.Picture("only.bmp");
  ASSERT_TRUE(t.Frame.OpenBrowser(QString::fromStdString(t.Dir.Path().string()), false));
  WaitForDirectory(t.Frame);
  // Opening needs one picture and sorting at least two, since a single one has no order to change.
  EXPECT_TRUE(t.Frame.Action(ActBrwsrOpenImage)->isEnabled());
  EXPECT_FALSE(t.Frame.Action(ActBrwsrSortByName)->isEnabled());
  EXPECT_FALSE(t.Frame.Action(ActBrwsrSortAsc)->isEnabled());
}

TEST(MainFrameBrowser, BrowseOpensOnTheActivePicturesDirectory) {
  DocFrame t;
  const QString picture = t.Picture("p.bmp");
  ASSERT_TRUE(t.Frame.OpenPicture(picture));
  // With a picture window active, Browse takes the directory from that picture and asks for
  // nothing.
  t.Frame.Action(ActBrowseDir)->trigger();
  WaitForDirectory(t.Frame);
  vl::TVLBrowserChildWn* browser = t.Frame.ActiveBrowserWindow();
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->CurrentDirectory(), QFileInfo(picture).absolutePath() + "/");
  EXPECT_FALSE(browser->SubWindow()->isMaximized());
}

TEST(MainFrameBrowser, ThumbnailsDroppedOnTheFrameOpenTheirBrowsersSelection) {
  DocFrame t;
  t.Picture("a.bmp");
  t.Picture("b.bmp");
  ASSERT_TRUE(t.Frame.OpenBrowser(QString::fromStdString(t.Dir.Path().string()), false));
  WaitForDirectory(t.Frame);
  vl::TVLBrowserChildWn* browser = t.Frame.ActiveBrowserWindow();
  browser->SelectAllPictures();
  // The drag's own data, which names the files for other programs too: each opens once.
  vl::TAdvSelectDrawGrid* grid = browser->ThumbnailGrid();
  // The grid hands out the data it would give a real drag, and the unique_ptr takes ownership. It
  // has to outlive both events below, which merely point to it.
  const std::unique_ptr<QMimeData> data(grid->OnStartDrag(grid));
  ASSERT_EQ(data->urls().size(), 2);
  // A drag enters before it drops, and the target accepts or refuses on entering. The test sends
  // both events itself, as a window system would.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&t.Frame, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPoint(5, 5), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&t.Frame, &drop);
  // The browser and two pictures. The data names the files in two ways, as thumbnails and as URLs;
  // using both would give five documents.
  ASSERT_EQ(t.Count(), 3);
  EXPECT_NE(qobject_cast<TVLPicChildWin*>(t.Frame.Documents()[1]), nullptr);
  EXPECT_EQ(qobject_cast<TVLPicChildWin*>(t.Frame.Documents()[1])->DisplayName(), "a.bmp");
  EXPECT_EQ(qobject_cast<TVLPicChildWin*>(t.Frame.Documents()[2])->DisplayName(), "b.bmp");
}

TEST(MainFrameBrowser, ShowDirectoriesRoundTripsThroughTheSettings) {
  vltest::TempDir dir;
  const QString path = QString::fromStdString(dir.File("Vermilux.xml"));
  {
    vl::TVermiluxMain frame(path);
    EXPECT_TRUE(frame.Action(ActBrwsrShowTV)->isChecked());  // absent: shown
    frame.Action(ActBrwsrShowTV)->setChecked(false);
    // The changed command is written when the frame is closed, so it is shown and closed here
    // before a second frame reads the same file.
    frame.show();
    frame.close();
  }
  vl::TVermiluxMain again(path);
  EXPECT_FALSE(again.Action(ActBrwsrShowTV)->isChecked());
}

TEST(MainFrameDocuments, SaveAsWritesTheFormatOfTheChosenName) {
  DocFrame t;
  ASSERT_TRUE(t.Frame.OpenPicture(t.Picture("photo.bmp")));
  TVLPicChildWin* window = t.Frame.ActivePictureWindow();
  struct {
    const char* Name;
    std::string Magic;
  } const cases[] = {{"out.gif", "GIF8"}, {"out.bmp", "BM"}, {"out.jpg", "\xFF\xD8"}};
  // One window is saved three times. After each save it takes over the new name, so the title has
  // to follow, and the next round starts from the format written last.
  for (const auto& c : cases) {
    // Marks the picture as changed again, so that the Modified check below shows that the save
    // cleared it.
    window->NotifyChange(vl::pcPixels);
    const QString target = QString::fromStdString(t.Dir.File(c.Name));
    vltest::ModalDriver driver;
    driver.ChooseFile(target);
    EXPECT_TRUE(t.Frame.SavePictureAs(window));
    // The format is judged by the first bytes of the file and not by its name: saving a bitmap
    // under the name out.gif would otherwise go unnoticed.
    EXPECT_EQ(Magic(target, c.Magic.size()), c.Magic) << c.Name;
    EXPECT_EQ(window->windowTitle(), QString(c.Name) + " [1:1]");
    EXPECT_FALSE(window->Modified());
    EXPECT_TRUE(driver.Unexpected.isEmpty());
  }
}

TEST(MainFrameDocuments, FailedSaveOfANeverSavedPictureNamesTheChosenFile) {
  DocFrame t;
  TVLPicChildWin* window = t.Frame.NewPictureWindow(10, 10, vl::clWhite);
  window->NotifyChange(vl::pcPixels);
  const QString target = QString::fromStdString(t.Dir.File("picture.xyz"));
  vltest::ModalDriver driver;
  // The queued answers are used in turn: first the save dialog gets the name, then the error box
  // that follows is confirmed.
  driver.ChooseFile(target);
  driver.Answer(QMessageBox::Ok);
  t.Frame.Action(ActPicSave)->trigger();
  // The box names the file, then says why.
  ASSERT_EQ(driver.Texts.size(), 1);
  EXPECT_TRUE(driver.Texts[0].startsWith("Error Saving Picture " + target + "\n"))
      << driver.Texts[0].toStdString();
  EXPECT_TRUE(driver.Texts[0].contains("Unknown picture format")) << driver.Texts[0].toStdString();
  // A failed save must not leave half of its effects: the window keeps its old name, the picture
  // is still modified, and no file appears under the chosen name.
  EXPECT_EQ(window->DisplayName(), "New Picture #1");
  EXPECT_TRUE(window->Modified());
  EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(MainFrameDocuments, ClosingAModifiedWindowAsksAndFollowsTheAnswer) {
  // Cancel keeps the window and saves nothing, No closes without saving, and Yes saves and then
  // closes. For each row a new frame and file are made, since a closed window cannot be used
  // again.
  struct {
    QMessageBox::StandardButton Answer;
    bool StaysOpen;
    bool Saved;
  } const cases[] = {
      {QMessageBox::Cancel, true, false},
      {QMessageBox::No, false, false},
      {QMessageBox::Yes, false, true},
  };
  for (const auto& c : cases) {
    DocFrame t;
    const QString path = t.Picture("photo.bmp", 30, 20);
    const std::string before = vltest::ReadFileBytes(path.toStdString());
    ASSERT_TRUE(t.Frame.OpenPicture(path));
    TVLPicChildWin* window = t.Frame.ActivePictureWindow();
    // The pixels are changed, not just marked, so that a save alters the bytes on disk. Comparing
    // them with the bytes read before tells whether the file was written.
    window->Bitmap().FillAll(vl::clWhite);
    window->NotifyChange(vl::pcPixels);
    vltest::ModalDriver driver;
    driver.Answer(c.Answer);
    t.Frame.Action(ActCloseChild)->trigger();
    t.Settle();
    EXPECT_EQ(driver.Texts, QStringList{"Save changes to photo.bmp ?"});
    EXPECT_EQ(driver.Icons.value(0), QMessageBox::Question);
    EXPECT_EQ(driver.Buttons.value(0), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(t.Count(), c.StaysOpen ? 1 : 0);
    if (c.StaysOpen) {
      EXPECT_TRUE(window->Modified());
    }
    EXPECT_EQ(vltest::ReadFileBytes(path.toStdString()) != before, c.Saved);
  }
}

// Yes to "Save changes" closes the window only when the save happened.
TEST(MainFrameDocuments, AnsweringYesKeepsTheWindowWhenItsSaveDidNotHappen) {
  enum class How { SaveAsCancelled, SaveFails };
  enum class Close { Window, Frame };
  struct {
    const char* Name;
    How Failure;
    Close Closing;
  } const cases[] = {
      {"SaveAsCancelled", How::SaveAsCancelled, Close::Window},
      {"SaveFails", How::SaveFails, Close::Window},
      {"SaveFailsOnFrameClose", How::SaveFails, Close::Frame},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DocFrame t;
    vltest::ModalDriver driver;
    TVLPicChildWin* window = nullptr;
    // A new picture has no file yet, so Yes leads to the Save As dialog, and cancelling that
    // dialog is how its save does not happen.
    if (c.Failure == How::SaveAsCancelled) {
      window = t.Frame.NewPictureWindow(10, 10, vl::clWhite);
      driver.Answer(QMessageBox::Yes);
      driver.ChooseFile(QString());  // the Save As dialog is cancelled
    } else {
      // The file's directory went away: the save cannot write it.
      const QString dir = QString::fromStdString(t.Dir.File("gone"));
      ASSERT_TRUE(QDir().mkpath(dir));
      const QString path = dir + "/photo.bmp";
      vl::TXBitmap(8, 8).SaveToFile(path.toStdString());
      ASSERT_TRUE(t.Frame.OpenPicture(path));
      // The picture is already in memory, so the window stays usable after its directory has been
      // removed. The failure comes when the save tries to write the file.
      ASSERT_TRUE(QDir(dir).removeRecursively());
      window = t.Frame.ActivePictureWindow();
      driver.Answer(QMessageBox::Yes);
      driver.Answer(QMessageBox::Ok);  // the error box
    }
    window->NotifyChange(vl::pcPixels);
    // QPointer becomes null when the window is destroyed. Settle() carries out pending deletions
    // first, so a window that was closed by mistake is noticed and not used through a dangling
    // pointer.
    QPointer<TVLPicChildWin> alive = window;
    if (c.Closing == Close::Window) {
      window->SubWindow()->close();
    } else {
      // Closing the frame asks about its documents as well, and one failed save must stop the
      // whole program from closing.
      EXPECT_FALSE(t.Frame.close());
    }
    t.Settle();
    EXPECT_TRUE(driver.Done());
    EXPECT_TRUE(driver.Unexpected.isEmpty()) << driver.Unexpected.join(' ').toStdString();
    ASSERT_FALSE(alive.isNull());
    EXPECT_EQ(t.Count(), 1);
    EXPECT_TRUE(window->Modified());
    EXPECT_TRUE(t.Frame.isVisible());
  }
}

TEST(MainFrameDocuments, CloseAllAsksForEachAndYesSavesTheNamedWindow) {
  DocFrame t;
  const QString a = t.Picture("a.bmp");
  const QString b = t.Picture("b.bmp");
  // b is answered with No, so its bytes on disk must be the same at the end.
  const std::string bBefore = vltest::ReadFileBytes(b.toStdString());
  ASSERT_TRUE(t.Frame.OpenPicture(a));
  t.Frame.ActivePictureWindow()->Bitmap().FillAll(vl::clWhite);
  t.Frame.ActivePictureWindow()->NotifyChange(vl::pcPixels);
  ASSERT_TRUE(t.Frame.OpenPicture(b));
  t.Frame.ActivePictureWindow()->NotifyChange(vl::pcPixels);
  vltest::ModalDriver driver;
  driver.Answer(QMessageBox::No);   // the last window first: b
  driver.Answer(QMessageBox::Yes);  // then a
  t.Frame.Action(ActCloseAllChildren)->trigger();
  t.Settle();
  EXPECT_EQ(driver.Texts, (QStringList{"Save changes to b.bmp ?", "Save changes to a.bmp ?"}));
  EXPECT_EQ(t.Count(), 0);
  // Reads a.bmp back from disk. White at (5, 5) shows that Yes saved the window the question
  // named, which was not the active one when the command was given.
  vl::TXBitmap saved;
  saved.LoadFromFile(a.toStdString());
  EXPECT_EQ(saved.Pixel(5, 5), vl::clWhite);
  EXPECT_EQ(vltest::ReadFileBytes(b.toStdString()), bBefore);
  // The last window gone: the commands are off and the panels empty.
  EXPECT_FALSE(t.Frame.Action(ActPicSave)->isEnabled());
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(t.Frame.StatusPanel(i)->text(), "") << i;
}

// Two windows are open and one of them is modified. Just that one is asked about, and Cancel stops
// the closing of the unmodified window too.
TEST(MainFrameDocuments, ClosingTheFrameWithCancelKeepsEverythingOpen) {
  DocFrame t;
  TVLPicChildWin* clean = t.Frame.NewPictureWindow(10, 10, vl::clWhite);
  TVLPicChildWin* dirty = t.Frame.NewPictureWindow(10, 10, vl::clWhite);
  dirty->NotifyChange(vl::pcPixels);
  vltest::ModalDriver driver;
  driver.Answer(QMessageBox::Cancel);
  EXPECT_FALSE(t.Frame.close());
  EXPECT_EQ(driver.Texts, QStringList{"Save changes to New Picture #2 ?"});
  EXPECT_EQ(t.Count(), 2);
  EXPECT_TRUE(clean->isVisible());
  EXPECT_TRUE(t.Frame.isVisible());
}

// A floating selection is saved with the picture: changing it after a save is a change to ask
// about when the window closes.
TEST(MainFrameDocuments, ChangingAFloatingSelectionAfterASaveAsksOnClose) {
  struct {
    const char* Name;
    // Each change gets both the frame and the window, because some go through a command of the
    // frame and others through keys or the mouse in the window.
    std::function<void(vl::TVermiluxMain&, TVLPicChildWin*)> Change;
  } const cases[] = {
      {"CtrlArrow",
       [](vl::TVermiluxMain&, TVLPicChildWin* w) {
         QTest::keyClick(w, Qt::Key_Right, Qt::ControlModifier);
       }},
      {"MouseDrag",
       [](vl::TVermiluxMain& f, TVLPicChildWin* w) {
         // The rectangle tool must be active for the drag to move the selection. Pressing at (10,
         // 10), which is inside it, and releasing at (14, 12) shifts it by 4 and 2 pixels.
         f.Action(ActSelectRect)->trigger();
         QWidget* surface = w->PictureScrollBox()->PaintSurface();
         QTest::mousePress(surface, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
         QTest::mouseMove(surface, QPoint(14, 12));
         QTest::mouseRelease(surface, Qt::LeftButton, Qt::NoModifier, QPoint(14, 12));
       }},
      {"Negative",
       [](vl::TVermiluxMain& f, TVLPicChildWin*) { f.Action(ActNegativePic)->trigger(); }},
      {"Cut", [](vl::TVermiluxMain& f, TVLPicChildWin*) { f.Action(ActCutPic)->trigger(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    vl::TAppClipboardScope clipboard;
    DocFrame t;
    const QString path = t.Picture("photo.bmp", 30, 20);
    ASSERT_TRUE(t.Frame.OpenPicture(path));
    TVLPicChildWin* window = t.Frame.ActivePictureWindow();
    // Selecting the whole picture and then saving leaves the window unmodified while the selection
    // is still there. That is the starting point the changes need.
    t.Frame.Action(ActSelectAll)->trigger();
    ASSERT_TRUE(window->HasSelection());
    t.Frame.Action(ActPicSave)->trigger();
    ASSERT_FALSE(window->Modified());
    c.Change(t.Frame, window);
    // Checked before the window is closed, so a missing mark is told apart from a missing
    // question.
    EXPECT_TRUE(window->Modified());
    vltest::ModalDriver driver;
    driver.Answer(QMessageBox::Cancel);
    t.Frame.Action(ActCloseChild)->trigger();
    t.Settle();
    EXPECT_EQ(driver.Texts, QStringList{"Save changes to photo.bmp ?"});
    EXPECT_EQ(t.Count(), 1);
  }
}

TEST(MainFrameDocuments, DroppingThreeFilesOpensOnlyTheFirst) {
  DocFrame t;
  const QList<QUrl> urls = {QUrl::fromLocalFile(t.Picture("one.bmp")),
                            QUrl::fromLocalFile(t.Picture("two.bmp")),
                            QUrl::fromLocalFile(t.Picture("three.bmp"))};
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&t.Frame, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&t.Frame, &drop);
  // Files dropped from another program open one window, unlike thumbnails dropped from a browser,
  // where the whole selection opens.
  ASSERT_EQ(t.Count(), 1);
  EXPECT_EQ(t.Frame.ActivePictureWindow()->DisplayName(), "one.bmp");

  QMimeData text;
  text.setText("not a file");
  // Data without files is refused on entering, so no drop would follow.
  QDragEnterEvent textEnter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&t.Frame, &textEnter);
  EXPECT_FALSE(textEnter.isAccepted());
}

TEST(MainFrameDocuments, FirstShowOpensTheCommandLinePictures) {
  vltest::TempDir dir;
  const QString a = QString::fromStdString(dir.File("a.bmp"));
  vl::TXBitmap(4, 4).SaveToFile(a.toStdString());
  // The parameters are one object for the whole program. They are reset before they are filled and
  // again at the end, so that frames made by other tests do not open these files on their first
  // show.
  vl::TAppParams& params = vl::AppParams();
  params = vl::TAppParams();
  params.AddFile(a);
  params.IncludeFlag(vl::TAppParamFlag::PictureFiles);
  params.SetDirectory(QString::fromStdString(dir.Path().string()));
  params.IncludeFlag(vl::TAppParamFlag::Directory);
  {
    vl::TVermiluxMain frame(QString::fromStdString(dir.File("Vermilux.xml")));
    frame.show();
    QApplication::processEvents();
    WaitForDirectory(frame);
    // The picture and the browser, in that order.
    ASSERT_EQ(frame.Documents().size(), 2);
    EXPECT_EQ(qobject_cast<TVLPicChildWin*>(frame.Documents()[0])->DisplayName(), "a.bmp");
    // The flags are cleared once they have been acted on. That is why hiding and showing the frame
    // again below opens nothing more.
    EXPECT_FALSE(params.HasFlag(vl::TAppParamFlag::PictureFiles));
    EXPECT_FALSE(params.HasFlag(vl::TAppParamFlag::Directory));
    // With a picture named too, the browser is not maximised.
    vl::TVLBrowserChildWn* browser = frame.ActiveBrowserWindow();
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->SubWindow()->isMaximized());
    EXPECT_EQ(browser->CurrentDirectory().toStdString(), dir.Path().string() + "/");
    EXPECT_EQ(browser->PictureCount(), 1);
    frame.hide();
    frame.show();  // a later show opens nothing
    EXPECT_EQ(frame.Documents().size(), 2);
  }
  params = vl::TAppParams();
}

TEST(MainFrameDocuments, FirstShowBrowsesTheCommandLineDirectoryMaximised) {
  vltest::TempDir dir;
  vl::TAppParams& params = vl::AppParams();
  params = vl::TAppParams();
  params.SetDirectory(QString::fromStdString(dir.Path().string()));
  params.IncludeFlag(vl::TAppParamFlag::Directory);
  {
    vl::TVermiluxMain frame(QString::fromStdString(dir.File("Vermilux.xml")));
    frame.show();
    QApplication::processEvents();
    ASSERT_EQ(frame.Documents().size(), 1);
    vl::TVLBrowserChildWn* browser = frame.ActiveBrowserWindow();
    ASSERT_NE(browser, nullptr);
    // With a directory and no picture on the command line the browser has the frame to itself and
    // fills it, in contrast to the test above.
    EXPECT_TRUE(browser->SubWindow()->isMaximized());
    EXPECT_TRUE(frame.Menu(TMenuId::Browse)->menuAction()->isVisible());
    EXPECT_FALSE(frame.Menu(TMenuId::Image)->menuAction()->isVisible());
  }
  params = vl::TAppParams();
}

// "vermilux ." browses the working directory by its full path.
TEST(MainFrameDocuments, FirstShowBrowsesARelativeCommandLineDirectoryByItsFullPath) {
  vltest::TempDir dir;
  const QString pictures = QString::fromStdString(dir.File("pictures"));
  ASSERT_TRUE(QDir().mkpath(pictures));
  vl::TXBitmap(8, 8).SaveToFile(pictures.toStdString() + "/one.bmp");
  // The working directory belongs to the whole process. It is remembered here and put back at the
  // end, while the temporary directory still exists.
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(pictures));
  vl::TAppParams& params = vl::AppParams();
  params = vl::TAppParams();
  vl::ParseCommandLine({"."}, params);
  {
    vl::TVermiluxMain frame(QString::fromStdString(dir.File("Vermilux.xml")));
    frame.show();
    QApplication::processEvents();
    WaitForDirectory(frame);
    vl::TVLBrowserChildWn* browser = frame.ActiveBrowserWindow();
    ASSERT_NE(browser, nullptr);
    // cleanPath removes the trailing slash the browser keeps, which pictures does not have. That
    // the path is absolute is checked separately below.
    EXPECT_EQ(QDir::cleanPath(browser->CurrentDirectory()), pictures);
    EXPECT_TRUE(QDir::isAbsolutePath(browser->CurrentDirectory()));
  }
  params = vl::TAppParams();
  QDir::setCurrent(before);
}

TEST(MainFrameDocuments, WindowMenuListsTheDocumentsAndActivatesThem) {
  DocFrame t;
  TVLPicChildWin* first = t.Frame.NewPictureWindow(10, 10, vl::clWhite);
  t.Frame.NewPictureWindow(10, 10, vl::clWhite);
  // The list of windows is filled in when the menu is about to be shown. The test does not pop the
  // menu up, so it sends the signal itself.
  emit t.Frame.Menu(TMenuId::Window)->aboutToShow();
  const QList<QAction*> items = t.Frame.Menu(TMenuId::Window)->actions();
  ASSERT_EQ(items.size(), 8);  // five commands, a separator, two windows
  // The position in the list serves as the mnemonic, so Alt or the menu's keyboard handling can
  // pick a window by its number. The title after it is the full one, zoom included.
  EXPECT_EQ(items[6]->text(), "&1 New Picture #1 [1:1]");
  EXPECT_EQ(items[7]->text(), "&2 New Picture #2 [1:1]");
  EXPECT_TRUE(items[7]->isChecked());
  items[6]->trigger();
  EXPECT_EQ(t.Frame.ActivePictureWindow(), first);

  // A minimised window chosen from the list comes back in its normal size.
  first->SubWindow()->showMinimized();
  emit t.Frame.Menu(TMenuId::Window)->aboutToShow();
  // The actions are fetched again after the second signal; the list taken before may hold entries
  // from the earlier filling.
  t.Frame.Menu(TMenuId::Window)->actions()[6]->trigger();
  EXPECT_FALSE(first->SubWindow()->isMinimized());
  EXPECT_EQ(t.Frame.ActivePictureWindow(), first);
}

TEST(MainFrameDocuments, ZoomGridCommandReachesEveryPictureWindow) {
  DocFrame t;
  EXPECT_TRUE(t.Frame.Action(ActShowHideZoomGrid)->isChecked());  // not in the settings: on
  TVLPicChildWin* a = t.Frame.NewPictureWindow(10, 10, vl::clWhite);
  TVLPicChildWin* b = t.Frame.NewPictureWindow(10, 10, vl::clWhite);
  EXPECT_TRUE(a->PictureScrollBox()->ShowZoomGrid());
  // One trigger must reach both open windows, and the window made afterwards has to start with the
  // same setting.
  t.Frame.Action(ActShowHideZoomGrid)->trigger();
  EXPECT_FALSE(a->PictureScrollBox()->ShowZoomGrid());
  EXPECT_FALSE(b->PictureScrollBox()->ShowZoomGrid());
  TVLPicChildWin* c = t.Frame.NewPictureWindow(10, 10, vl::clWhite);
  EXPECT_FALSE(c->PictureScrollBox()->ShowZoomGrid());
}

TEST(MainFrameDocuments, ProgressOfAPictureShowsInPanelTwo) {
  DocFrame t;
  TVLPicChildWin* window = t.Frame.NewPictureWindow(4, 6, vl::clWhite);
  int maximum = -1;
  bool shown = false;
  // Takes the place of the bitmap's step handler, so it has to pass the step on to the window
  // itself. It then looks at the bar while the operation is still running, since the bar is hidden
  // again when Negative() returns.
  window->Bitmap().OnProgressStep = [&](vl::TEffectsBitmap*) {
    window->DoProgressStep();
    if (QProgressBar* bar = t.Frame.StatusProgress()) {
      maximum = bar->maximum();
      shown = shown || bar->isVisible();
    }
  };
  window->Bitmap().Negative();
  // The picture is 4 wide and 6 high, and the maximum is 6: the steps are counted in rows.
  EXPECT_EQ(maximum, 6);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(t.Frame.StatusProgress()->isVisible());
}

// The frame with the program's clipboard, as at start-up.
TEST(MainFrameClipboard, CommandsFollowTheClipboardAndClearEmptiesIt) {
  // Declared before the frame, so that the program's clipboard exists when the frame is built and
  // is still there when the frame is destroyed.
  vl::TAppClipboardScope scope;
  vl::AppClipboard().Clear();
  DocFrame t;
  auto pasteCommands = [&] {
    return QList<bool>{t.Frame.Action(ActPasteClever)->isEnabled(),
                       t.Frame.Action(ActPasteAsNew)->isEnabled(),
                       t.Frame.Action(ActClearClipboard)->isEnabled()};
  };
  EXPECT_EQ(pasteCommands(), (QList<bool>{false, false, false}));
  vl::TXBitmap picture(3, 3);
  vl::AppClipboard().CopyPicture(&picture);
  // The frame learns of the new contents from a message, which is delivered when the events are
  // processed. Asking for the commands before that would show their old state.
  QApplication::processEvents();
  EXPECT_TRUE(t.Frame.ClipboardHasItems());
  EXPECT_EQ(pasteCommands(), (QList<bool>{true, true, true}));
  EXPECT_FALSE(t.Frame.Action(ActPasteIntoPic)->isEnabled());  // no picture to paste into
  t.Frame.NewPictureWindow(5, 5, vl::clWhite);
  // Pasting into a picture needs both contents and a picture window. Contents alone left it
  // disabled, and opening the window turns it on without another clipboard change.
  EXPECT_TRUE(t.Frame.Action(ActPasteIntoPic)->isEnabled());

  t.Frame.Action(ActClearClipboard)->trigger();
  QApplication::processEvents();
  EXPECT_FALSE(vl::AppClipboard().HasItems());
  EXPECT_EQ(pasteCommands(), (QList<bool>{false, false, false}));
  EXPECT_FALSE(t.Frame.Action(ActPasteIntoPic)->isEnabled());
}

TEST(MainFrameClipboard, StateIsReadAtStartAndOnEveryChangeMessage) {
  vl::TAppClipboardScope scope;
  vl::TXBitmap picture(3, 3);
  vl::AppClipboard().CopyPicture(&picture);
  DocFrame t;
  EXPECT_TRUE(t.Frame.Action(ActClearClipboard)->isEnabled());  // at start
  // A change the frame hears of only through the change message.
  vl::AppClipboard().SetEnabled(false);
  vl::AppClipboard().Clear();
  QApplication::processEvents();
  EXPECT_TRUE(t.Frame.Action(ActClearClipboard)->isEnabled());
  QEvent change(static_cast<QEvent::Type>(vl::kVLClipboardChangeMessage));
  // Delivering the message by hand makes the frame read the clipboard anew, and the commands go
  // off.
  QApplication::sendEvent(&t.Frame, &change);
  EXPECT_FALSE(t.Frame.Action(ActClearClipboard)->isEnabled());
  EXPECT_FALSE(t.Frame.Action(ActPasteClever)->isEnabled());
  vl::AppClipboard().SetEnabled(true);
}

TEST(MainFrameClipboard, PasteAsNewOpensACopyOrSaysThereIsNothing) {
  vl::TAppClipboardScope scope;
  vl::AppClipboard().Clear();
  DocFrame t;
  vltest::ModalDriver driver;
  driver.Answer(QMessageBox::Ok);
  t.Frame.Action(ActPasteAsNew)->setEnabled(true);  // the command itself also checks
  t.Frame.Action(ActPasteAsNew)->trigger();
  EXPECT_EQ(driver.Texts, QStringList{"There is not a bitmap on the Clipboard"});

  vl::TXBitmap picture(6, 4);
  picture.SetPixel(2, 2, vl::RGBColor(9, 8, 7));
  vl::AppClipboard().CopyPicture(&picture);
  QApplication::processEvents();
  t.Frame.Action(ActPasteClever)->trigger();  // no picture window: a new one
  ASSERT_EQ(t.Count(), 1);
  TVLPicChildWin* window = t.Frame.ActivePictureWindow();
  EXPECT_EQ(window->DisplayName(), "New Picture #1");
  EXPECT_EQ(window->Bitmap().Width(), 6);
  EXPECT_EQ(window->Bitmap().Pixel(2, 2), vl::RGBColor(9, 8, 7));
}

// A BMP header for a w x h picture of 24 bits, with no pixels after it.
QByteArray BmpHeaderOnly(int w, int h) {
  // 54 bytes are the two headers of a BMP file: 14 for the file header and 40 for the picture
  // header.
  QByteArray b(54, '\0');
  // Writes a 32-bit number with the lowest byte first, as BMP requires. 9000 is 0x2328, so it is
  // stored as 28 23 00 00. The planes and bits per pixel further down are 16-bit fields, where
  // setting the low byte is enough.
  const auto put32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i)
      b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
  };
  b[0] = 'B';
  b[1] = 'M';
  // The file size at offset 2 and the start of the pixels at offset 10 are both 54, so the file
  // ends where its pixels should begin. The picture header's own size of 40 follows at 14, then
  // width and height.
  put32(2, 54);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<quint32>(w));
  put32(22, static_cast<quint32>(h));
  b[26] = 1;
  b[28] = 24;
  return b;
}

// An image another program offers that gives no picture: both pastes refuse it and say why.
TEST(MainFrameClipboard, AnImageThatGivesNoPictureIsRefusedWithTheReason) {
  struct {
    const char* Name;
    QByteArray Bytes;
    const char* Reason;
  } const cases[] = {
      {"Unreadable", QByteArray("this is no picture"), "cannot be pasted"},
      {"TooLarge", BmpHeaderOnly(9000, 9000), "9000 x 9000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    vl::TAppClipboardScope scope;
    DocFrame t;
    TVLPicChildWin* window = t.Frame.NewPictureWindow(10, 8, vl::clWhite);
    auto* offer = new QMimeData;
    // The same bytes are offered under two types, Qt's own for images and the usual one for
    // bitmaps, so whichever the paste looks for, it finds these.
    offer->setData("application/x-qt-image", c.Bytes);
    offer->setData("image/bmp", c.Bytes);
    // The clipboard takes ownership of the data, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(offer);
    QApplication::processEvents();
    // The offer calls itself an image, and that is enough to enable the commands. Whether it gives
    // a picture turns out when its bytes are read, and this is where the refusal comes in.
    ASSERT_TRUE(t.Frame.Action(ActPasteIntoPic)->isEnabled());

    vltest::ModalDriver driver;
    // Two answers, one for each of the pastes below, which both show their own message.
    driver.Answer(QMessageBox::Ok);
    driver.Answer(QMessageBox::Ok);
    t.Frame.Action(ActPasteIntoPic)->trigger();
    t.Frame.Action(ActPasteAsNew)->trigger();
    ASSERT_EQ(driver.Texts.size(), 2);
    for (const QString& text : driver.Texts)
      EXPECT_TRUE(text.contains(c.Reason)) << text.toStdString();
    EXPECT_FALSE(window->HasSelection());
    // A refused paste must leave no trace: no selection, no entry in the undo history and no new
    // window.
    EXPECT_EQ(window->UndoCount(), 0);
    EXPECT_EQ(t.Count(), 1) << "no empty picture opened";
    QGuiApplication::clipboard()->clear();
  }
}

}  // namespace

// ---- edit, image and colour commands -------------------------------------------------------

#include <optional>

#include <QActionGroup>
#include <QCheckBox>

#include "editing/ToolState.h"
#include "tests/support/PictureHelpers.h"

namespace {

using vl::TVermiluxMain;

// The tool state is program-wide: each test leaves it as a new program starts.
struct ToolStateReset {
  // Done in a destructor so that it also happens when an assertion ends a test early.
  ~ToolStateReset() { vl::ToolState() = vl::TToolState{}; }
};

// A shown frame with the program's clipboard (emptied) and one picture of random pixels.
struct EditFrame {
  // Declared first and so destroyed last: the tool state is reset once the frame is gone. The
  // clipboard scope comes before Doc for the same reason, as the frame uses it for as long as it
  // lives.
  ToolStateReset Reset;
  vl::TAppClipboardScope Scope;
  DocFrame Doc;
  TVermiluxMain& Frame = Doc.Frame;
  vl::TXBitmap Original = vltest::RandomPicture(30, 20, 7);
  TVLPicChildWin* Window = nullptr;

  EditFrame() {
    vl::AppClipboard().Clear();
    QApplication::processEvents();
    // The window works on a copy, so Original stays as it was and serves the tests as the picture
    // to compare with.
    Window = Frame.CopyPictureWindow(&Original);
  }
  // Refers to the window's bitmap as it is at the moment and changes with it. A test that needs an
  // earlier state has to copy it.
  const vl::TXBitmap& Pixels() const { return Window->Bitmap(); }
};

// Copies a rectangle out of a picture pixel by pixel, for comparison with what the program's own
// cropping gives. Right and bottom are exclusive: {3, 2, 17, 11} gives 14 x 9 pixels. The
// rectangle has to lie inside the source.
vl::TXBitmap Part(const vl::TXBitmap& source, const vl::TRect& r) {
  vl::TXBitmap part(r.Width(), r.Height());
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      part.SetPixel(x - r.Left, y - r.Top, source.Pixel(x, y));
  return part;
}

// The compression level confirmed in the save options is the JPEG quality saved with (100
// minus the level); the level starts at the quality 90 that was always used.
TEST(MainFrameDocuments, TheJpegCompressionLevelOfTheSaveOptionsIsSavedWith) {
  EditFrame t;
  // Produces the bytes a save at a given quality should give, by encoding the same picture
  // directly. Comparing whole files works because equal pixels at an equal quality encode alike.
  const auto encoded = [&](int quality) {
    const std::string path = t.Doc.Dir.File("q" + std::to_string(quality) + ".jpg");
    t.Original.SaveToFile(path, vl::TSaveOptions{quality});
    return vltest::ReadFileBytes(path);
  };
  struct {
    const char* Level;  // typed into the options; none for the options left alone
    bool Confirmed;
    // The rows follow on from one another, since the dialog keeps its level. Left alone it gives
    // 90, level 60 gives 100 - 60 = 40, level 5 is cancelled and leaves 40, and level 5 confirmed
    // gives 95.
    int Quality;
  } const cases[] = {{"", false, 90}, {"60", true, 40}, {"5", false, 40}, {"5", true, 95}};
  // If two qualities gave the same bytes, the comparisons below would hold whatever level was
  // used.
  ASSERT_NE(encoded(40), encoded(90)) << "the quality reaches the encoder";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Level);
    vltest::ModalDriver driver;
    if (*c.Level) {
      driver.Then([&c](QWidget* modal) {
        auto* form = qobject_cast<vl::TSaveOptionsForm*>(modal);
        if (!form) {
          modal->close();
          return;
        }
        QLineEdit* edit = form->JPGComp()->Editor();
        edit->selectAll();
        QTest::keyClicks(edit, c.Level);
        QTest::mouseClick(c.Confirmed ? form->OKButton() : form->CancelButton(), Qt::LeftButton);
      });
      // Opens the options, which the callback queued above fills in and ends. The save dialog
      // comes afterwards and uses the level that is then in force.
      t.Frame.SaveDialog()->ShowSaveOptions();
    }
    const QString target = QString::fromStdString(t.Doc.Dir.File("saved.jpg"));
    driver.ChooseFile(target);
    ASSERT_TRUE(t.Frame.SavePictureAs(t.Window));
    EXPECT_EQ(vltest::ReadFileBytes(target.toStdString()), encoded(c.Quality));
    EXPECT_TRUE(driver.Unexpected.isEmpty());
  }
}

// Which commands are enabled in each state of the frame.
TEST(MainFrameEdit, CommandsAreEnabledByWindowSelectionUndoAndClipboard) {
  enum State { NoWindow, Picture, WithSelection, ClipboardNoWindow, ClipboardAndPicture };
  struct {
    State Setup;
    // The expected states, one per group of commands. Cut and Copy are on without a selection,
    // because they then take the whole picture. Undo is on in the WithSelection row because making
    // a selection is itself a step that can be undone.
    bool Undo, CutCopy, PasteInto, PasteAsNew, SelectAll, Crop, Image;
  } const cases[] = {
      {NoWindow, false, false, false, false, false, false, false},
      {Picture, false, true, false, false, true, false, true},
      {WithSelection, true, true, false, false, true, true, true},
      {ClipboardNoWindow, false, false, false, true, false, false, false},
      {ClipboardAndPicture, false, true, true, true, true, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "state " << c.Setup);
    ToolStateReset reset;
    vl::TAppClipboardScope scope;
    vl::AppClipboard().Clear();
    DocFrame t;
    TVermiluxMain& f = t.Frame;
    const vl::TXBitmap picture = vltest::RandomPicture(8, 6, 1);
    if (c.Setup == ClipboardNoWindow || c.Setup == ClipboardAndPicture)
      vl::AppClipboard().CopyPicture(&picture);
    // The frame must have heard of the clipboard contents before its commands are asked.
    QApplication::processEvents();
    if (c.Setup != NoWindow && c.Setup != ClipboardNoWindow) f.CopyPictureWindow(&picture);
    if (c.Setup == WithSelection) f.Action(ActSelectAll)->trigger();

    EXPECT_EQ(f.Action(ActUndo)->isEnabled(), c.Undo);
    EXPECT_EQ(f.Action(ActCutPic)->isEnabled(), c.CutCopy);
    EXPECT_EQ(f.Action(ActCopyPic)->isEnabled(), c.CutCopy);
    EXPECT_EQ(f.Action(ActPasteIntoPic)->isEnabled(), c.PasteInto);
    EXPECT_EQ(f.Action(ActPasteAsNew)->isEnabled(), c.PasteAsNew);
    EXPECT_EQ(f.Menu(TMenuId::Paste)->menuAction()->isEnabled(), c.PasteAsNew);
    EXPECT_EQ(f.Action(ActPasteClever)->isEnabled(), c.PasteAsNew);
    EXPECT_EQ(f.Action(ActSelectAll)->isEnabled(), c.SelectAll);
    EXPECT_EQ(f.Action(ActCropPic)->isEnabled(), c.Crop);
    // These commands share one condition, an active picture window. A selection or the clipboard
    // makes no difference to them.
    for (vl::TCommandId command :
         {ActFlipPic, ActMirrorPic, ActRotatePic, ActClearPic, ActEnlargePicCanvas, ActResizePic,
          ActResamplePic, ActBlurPic, ActBrightenPic, ActGammaCorrectPic, ActAdjustRGBPic,
          ActGreyScalePic, ActNegativePic})
      EXPECT_EQ(f.Action(command)->isEnabled(), c.Image)
          << f.Action(command)->objectName().toStdString();
  }
}

TEST(MainFrameEdit, UndoAndCropFollowTheActiveWindow) {
  EditFrame t;
  t.Frame.Action(ActSelectAll)->trigger();
  EXPECT_TRUE(t.Frame.Action(ActUndo)->isEnabled());
  EXPECT_TRUE(t.Frame.Action(ActCropPic)->isEnabled());
  // Another window: its own (empty) history and no selection.
  TVLPicChildWin* other = t.Frame.NewPictureWindow(5, 5, vl::clWhite);
  EXPECT_FALSE(t.Frame.Action(ActUndo)->isEnabled());
  EXPECT_FALSE(t.Frame.Action(ActCropPic)->isEnabled());
  // A change of the window behind does not reach the commands.
  t.Window->EditOps().DropSelection(vl::TDropAction::Merge, vl::TDropRepaint::Repaint);
  t.Window->EditOps().MakeRectSelection({1, 1, 3, 3}, -1);
  EXPECT_FALSE(t.Frame.Action(ActCropPic)->isEnabled());
  // The same change as just before, now in the active window, and this time the command follows.
  other->EditOps().MakeRectSelection({1, 1, 3, 3}, -1);
  EXPECT_TRUE(t.Frame.Action(ActCropPic)->isEnabled());
  // Going back to the first window brings its own state along: the history it had and the
  // selection made while it was behind.
  t.Frame.MdiArea()->setActiveSubWindow(t.Window->SubWindow());
  EXPECT_TRUE(t.Frame.Action(ActUndo)->isEnabled());
  EXPECT_TRUE(t.Frame.Action(ActCropPic)->isEnabled());
  t.Window->EditOps().DropSelection(vl::TDropAction::Merge, vl::TDropRepaint::Repaint);
  EXPECT_FALSE(t.Frame.Action(ActCropPic)->isEnabled());
}

TEST(MainFrameEdit, RedoFollowsUndoAndANewChangeEndsIt) {
  EditFrame t;
  EXPECT_FALSE(t.Frame.Action(ActRedo)->isEnabled());
  EXPECT_EQ(t.Frame.Action(ActRedo)->shortcuts(),
            (QList<QKeySequence>{QKeySequence("Ctrl+Y"), QKeySequence("Ctrl+Shift+Z")}));
  t.Frame.Action(ActNegativePic)->trigger();
  // A copy, because Pixels() refers to the live bitmap, which the undo below changes.
  const vl::TXBitmap negative(t.Pixels());
  t.Frame.Action(ActUndo)->trigger();
  EXPECT_TRUE(t.Frame.Action(ActRedo)->isEnabled());
  t.Frame.Action(ActRedo)->trigger();
  EXPECT_EQ(t.Pixels().Pixel(3, 4), negative.Pixel(3, 4));
  EXPECT_FALSE(t.Frame.Action(ActRedo)->isEnabled());
  t.Frame.Action(ActUndo)->trigger();
  t.Frame.Action(ActFlipPic)->trigger();  // a new change: nothing to redo any more
  EXPECT_FALSE(t.Frame.Action(ActRedo)->isEnabled());
}

TEST(MainFrameDocuments, ANewDesktopLookPlacesTheExtraButtonsAgain) {
  DocFrame t;
  t.Frame.show();
  // Puts an image in place for the extra button before the window is made; the button is looked up
  // by name below.
  vl::ProgramValues().ExtraBtnImage = QImage(18, 18, QImage::Format_RGB32);
  TVLPicChildWin* window = t.Frame.NewPictureWindow(300, 200, vl::clWhite);
  QApplication::processEvents();
  vl::TCaptionMetrics& metrics = vl::ProgramValues().CaptionMetrics;
  const vl::TCaptionMetrics saved = metrics;
  vl::ReadCaptionMetrics(*t.Frame.style());
  // The values the style gives now are kept, so that the width read again further down can be
  // compared with them.
  const vl::TCaptionMetrics read = metrics;
  metrics.CaptionButtonWidth += 40;  // as if the look had changed since start-up
  // Moves the button according to the falsified width. That gives a wrong position, which the
  // style change has to correct.
  window->MetricsChanged();
  auto* button = window->SubWindow()->findChild<QWidget*>("ExtraCaptionButton");
  ASSERT_NE(button, nullptr);
  const QRect moved = button->geometry();
  QEvent styleChange(QEvent::StyleChange);
  // Stands for a change of the desktop's look. The frame has to read the metrics from the style
  // again and have its windows place their buttons anew; one without the other would leave the
  // button at the wrong position.
  QApplication::sendEvent(&t.Frame, &styleChange);
  EXPECT_EQ(metrics.CaptionButtonWidth, read.CaptionButtonWidth);  // read again
  EXPECT_NE(button->geometry(), moved);
  EXPECT_EQ(button->geometry(), window->ExtraBtnRect());
  // The metrics are shared by the whole program, so the values found at the start are put back.
  metrics = saved;
}

// Over the MaxPicturePixels setting the frame asks first, naming the size and the memory;
// Cancel opens nothing and reads no pixels.
TEST(MainFrameDocuments, PictureOverMaxPicturePixelsOpensOnlyWhenTheUserSaysSo) {
  vltest::TempDir dir;
  const QString settings = QString::fromStdString(dir.File("Vermilux.xml"));
  WriteMain(settings,
            [](vl::TXMLRegistryFile& s) { s.WriteInteger(vl::kValMaxPicturePixels, 1000); });
  // The limit is set to 1000 pixels. 400 x 300 is 120000 and well over it, while 25 x 40 is
  // exactly 1000, and a picture at the limit is opened without a question.
  const std::string large = dir.File("large.png"), cut = dir.File("cut.png"),
                    small = dir.File("small.png");
  vltest::GradientPicture(400, 300).SaveToFile(large);
  // Its header says 400 x 300; reading its pixels would fail with a message box.
  vltest::WriteFileBytes(cut, vltest::ReadFileBytes(large).substr(0, 100));
  vltest::GradientPicture(25, 40).SaveToFile(small);
  vl::TVermiluxMain frame(settings);
  frame.show();
  vltest::ModalDriver driver;
  driver.Answer(QMessageBox::Cancel);
  // Cancel ends the opening with just the one message. An attempt to read the pixels of the cut
  // file would have brought a second.
  EXPECT_FALSE(frame.OpenPicture(QString::fromStdString(cut)));
  EXPECT_TRUE(frame.Documents().isEmpty());
  ASSERT_EQ(driver.Texts.size(), 1);
  EXPECT_TRUE(driver.Texts[0].contains("400 x 300 pixels")) << driver.Texts[0].toStdString();
  EXPECT_TRUE(driver.Texts[0].contains("more than the 1000 pixels"))
      << driver.Texts[0].toStdString();
  EXPECT_TRUE(driver.Texts[0].contains("about 1 MB")) << driver.Texts[0].toStdString();
  EXPECT_EQ(driver.Buttons.value(0), QMessageBox::Open | QMessageBox::Cancel);

  driver.Answer(QMessageBox::Open);
  EXPECT_TRUE(frame.OpenPicture(QString::fromStdString(large)));
  EXPECT_EQ(frame.Documents().size(), 1);
  EXPECT_TRUE(frame.OpenPicture(QString::fromStdString(small)));  // 1000 pixels: not asked
  EXPECT_EQ(frame.Documents().size(), 2);
  // Two questions in total, one for each picture over the limit. The small one added none.
  EXPECT_EQ(driver.Texts.size(), 2);
  EXPECT_TRUE(driver.Unexpected.isEmpty()) << driver.Unexpected.join(' ').toStdString();
}

TEST(MainFrameEdit, TheUndoLimitComesFromTheSettings) {
  vltest::TempDir dir;
  const QString path = QString::fromStdString(dir.File("Vermilux.xml"));
  WriteMain(path, [](vl::TXMLRegistryFile& s) { s.WriteInteger(vl::kValUndoLimit, 12); });
  {
    vl::TVermiluxMain frame(path);
    TVLPicChildWin* window = frame.NewPictureWindow(5, 5, vl::clWhite);
    EXPECT_EQ(window->Document().UndoActions().Limit(), 12);
  }
  // The frame has set the limit for new histories of the whole program, so the usual one is put
  // back for the tests that follow.
  vl::TVLUndoActionFactory::SetDefaultLimit(vl::TVLUndoActionFactory::kLimit);
}

TEST(MainFrameEdit, SelectAllCopyAndPasteAsNewGiveASecondWindowWithTheSamePixels) {
  EditFrame t;
  t.Frame.Action(ActSelectAll)->trigger();
  EXPECT_TRUE(t.Window->HasSelection());
  // Selecting everything also switches to the rectangle tool, in the tool bar as well as in the
  // shared tool state, so that the selection can be moved right away.
  EXPECT_TRUE(t.Frame.ToolAction(vl::tiSelectRect)->isChecked());
  EXPECT_EQ(vl::ToolState().CurrentTool, vl::tiSelectRect);
  // The paste commands follow our own copy at once, without waiting for the change message.
  vl::AppClipboard().SetEnabled(false);
  t.Frame.Action(ActCopyPic)->trigger();
  vl::AppClipboard().SetEnabled(true);
  EXPECT_TRUE(t.Frame.Action(ActPasteAsNew)->isEnabled());
  EXPECT_TRUE(t.Frame.Action(ActPasteIntoPic)->isEnabled());
  EXPECT_FALSE(t.Window->HasSelection());  // a copy merges the selection
  EXPECT_TRUE(vltest::SamePixels(t.Pixels(), t.Original));

  t.Frame.Action(ActPasteAsNew)->trigger();
  ASSERT_EQ(t.Doc.Count(), 2);
  TVLPicChildWin* pasted = t.Frame.ActivePictureWindow();
  ASSERT_NE(pasted, t.Window);
  // The picture made by EditFrame was #1, so the pasted one continues the numbering.
  EXPECT_EQ(pasted->DisplayName(), "New Picture #2");
  EXPECT_TRUE(vltest::SamePixels(pasted->Bitmap(), t.Original));
}

TEST(MainFrameEdit, CutLeavesTheBackgroundAndUndoBringsThePictureBack) {
  EditFrame t;
  vl::ToolState().BackgroundColour = vl::RGBColor(0, 0, 200);
  vl::AppClipboard().SetEnabled(false);
  t.Frame.Action(ActCutPic)->trigger();  // no selection: the whole picture
  // Enabled again before the checks, which then show that the cut itself updated the paste
  // commands without waiting for a message.
  vl::AppClipboard().SetEnabled(true);
  EXPECT_TRUE(t.Frame.Action(ActPasteAsNew)->isEnabled());
  EXPECT_EQ(t.Pixels().Pixel(4, 4), vl::RGBColor(0, 0, 200));
  t.Frame.Action(ActUndo)->trigger();
  EXPECT_TRUE(vltest::SamePixels(t.Pixels(), t.Original));
}

TEST(MainFrameEdit, PasteAsNewShowsTheTransparentColourAsTheCurrentBackground) {
  EditFrame t;
  // The colour handed over with the copy as the transparent one. A single pixel has it, and the
  // rest of the picture has another.
  const vl::TColor key = vl::RGBColor(1, 2, 3);
  vl::TEffectsBitmap picture;
  picture.SetSize(4, 3);
  picture.FillAll(vl::RGBColor(50, 60, 70));
  picture.SetPixel(1, 1, key);
  vl::AppClipboard().CopyBitmap(&picture, key);
  QApplication::processEvents();
  // Set after the copy was made. Finding green at (1, 1) shows that the transparent pixel is
  // filled at the time of pasting, with the background colour in force then.
  vl::ToolState().BackgroundColour = vl::RGBColor(0, 255, 0);
  t.Frame.Action(ActPasteAsNew)->trigger();
  ASSERT_EQ(t.Doc.Count(), 2);
  const vl::TEffectsBitmap& pasted = t.Frame.ActivePictureWindow()->Bitmap();
  EXPECT_EQ(pasted.Pixel(1, 1), vl::RGBColor(0, 255, 0));
  EXPECT_EQ(pasted.Pixel(0, 0), vl::RGBColor(50, 60, 70));
}

TEST(MainFrameEdit, PasteIntoPictureAndPasteCleverSelectTheRectangleTool) {
  for (const bool clever : {false, true}) {
    SCOPED_TRACE(clever ? "Paste Clever" : "Paste into Picture");
    EditFrame t;
    const vl::TXBitmap small = vltest::RandomPicture(5, 4, 3);
    vl::AppClipboard().CopyPicture(&small);
    QApplication::processEvents();
    // Starts from the pen, so that the rectangle tool checked below must have come from the paste.
    ASSERT_TRUE(t.Frame.ToolAction(vl::tiPen)->isChecked());
    (clever ? t.Frame.Action(ActPasteClever) : t.Frame.Action(ActPasteIntoPic))->trigger();
    EXPECT_EQ(t.Doc.Count(), 1);  // into the picture, not a new window
    ASSERT_TRUE(t.Window->HasSelection());
    EXPECT_TRUE(t.Frame.ToolAction(vl::tiSelectRect)->isChecked());
    EXPECT_EQ(vl::ToolState().CurrentTool, vl::tiSelectRect);
    EXPECT_EQ(vl::ToolState().ToolCursor, 19);
    EXPECT_TRUE(t.Frame.Action(ActCropPic)->isEnabled());
    // Cropping to the pasted selection leaves a picture of just its size, so comparing it with the
    // small picture shows that the paste brought the right pixels.
    t.Frame.Action(ActCropPic)->trigger();
    EXPECT_TRUE(vltest::SamePixels(t.Pixels(), small));
  }
}

TEST(MainFrameEdit, CropKeepsTheSelectedPart) {
  EditFrame t;
  t.Frame.Action(ActSelectAll)->trigger();
  t.Frame.Action(ActCropPic)->trigger();  // all of it: the same picture
  EXPECT_TRUE(vltest::SamePixels(t.Pixels(), t.Original));
  EXPECT_FALSE(t.Frame.Action(ActCropPic)->isEnabled());

  // Right and bottom are exclusive, so the part is 17 - 3 = 14 wide and 11 - 2 = 9 high, which is
  // also what the status panel must show after the crop.
  const vl::TRect part{3, 2, 17, 11};
  t.Window->EditOps().MakeRectSelection(part, -1);  // as the rectangle tool makes it
  ASSERT_TRUE(t.Frame.Action(ActCropPic)->isEnabled());
  t.Frame.Action(ActCropPic)->trigger();
  EXPECT_TRUE(vltest::SamePixels(t.Pixels(), Part(t.Original, part)));
  EXPECT_FALSE(t.Window->HasSelection());
  EXPECT_FALSE(t.Frame.Action(ActCropPic)->isEnabled());
  EXPECT_EQ(t.Frame.StatusPanel(1)->text(), "14w x 9h");
}

TEST(MainFrameEdit, FlipMirrorNegativeAndUndoGiveTheOriginal) {
  EditFrame t;
  // The expected picture is made by flipping a copy directly, so the command is compared with
  // something that did not pass through the window.
  vl::TEffectsBitmap flipped;
  flipped.Assign(t.Original);
  flipped.Flip();
  t.Frame.Action(ActFlipPic)->trigger();
  EXPECT_TRUE(vltest::SamePixels(t.Pixels(), flipped));
  EXPECT_TRUE(t.Window->Modified());
  t.Frame.Action(ActMirrorPic)->trigger();
  t.Frame.Action(ActNegativePic)->trigger();
  t.Frame.Action(ActGreyScalePic)->trigger();
  EXPECT_EQ(t.Window->UndoCount(), 4);
  // Four commands and four entries in the history. Undoing them in reverse order must give back
  // the original pixels exactly, which matters for Grey Scale, since it cannot be reversed by
  // calculation.
  for (int i = 0; i < 4; ++i)
    t.Frame.Action(ActUndo)->trigger();
  EXPECT_TRUE(vltest::SamePixels(t.Pixels(), t.Original));
  EXPECT_FALSE(t.Frame.Action(ActUndo)->isEnabled());
  // With the last change undone, the picture is the one it started as, so it no longer counts as
  // modified.
  EXPECT_FALSE(t.Window->Modified());
}

TEST(MainFrameEdit, EscapeUndoesTheLastAction) {
  EditFrame t;
  t.Frame.activateWindow();
  // Shortcuts are matched in the active window, so the key is not sent before the frame has become
  // active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&t.Frame));
  t.Frame.Action(ActMirrorPic)->trigger();
  ASSERT_FALSE(vltest::SamePixels(t.Pixels(), t.Original));
  QWidget* surface = t.Window->PictureScrollBox()->PaintSurface();
  surface->setFocus();
  // The key goes to the widget that has the focus, as it would for a user, and from there it must
  // reach the Undo shortcut and not be used up on the way.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : surface,
                  Qt::Key_Escape);
  EXPECT_TRUE(vltest::SamePixels(t.Pixels(), t.Original));
  EXPECT_EQ(t.Window->UndoCount(), 0);
}

TEST(MainFrameEdit, ClearFillsWithTheBackgroundColour) {
  EditFrame t;
  vl::ToolState().BackgroundColour = vl::RGBColor(10, 20, 30);
  t.Frame.Action(ActClearPic)->trigger();
  EXPECT_EQ(t.Pixels().Pixel(0, 0), vl::RGBColor(10, 20, 30));
  // The last pixel of the 30 x 20 picture, so the fill is checked at both ends.
  EXPECT_EQ(t.Pixels().Pixel(29, 19), vl::RGBColor(10, 20, 30));
}

TEST(MainFrameEdit, ResizeAndResampleAskForTheSizeUnderTheirCaptions) {
  struct {
    vl::TCommandId Command;
    const char* Caption;
  } const cases[] = {{ActResizePic, "Resize Picture"}, {ActResamplePic, "Resample Picture"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    EditFrame t;
    QString caption;
    OnDialog<vl::TResizePicForm>([&](vl::TResizePicForm* form) {
      caption = form->windowTitle();
      TypeInto(form->WidthEdit(), "60");  // the height keeps the ratio: 40
      QTest::mouseClick(form->OKButton(), Qt::LeftButton);
    });
    t.Frame.Action(c.Command)->trigger();
    EXPECT_EQ(caption, c.Caption);
    EXPECT_EQ(t.Pixels().Width(), 60);
    // The picture is 30 x 20. Typing 60 doubles the width, and the kept ratio doubles the height
    // to 40 without its field being touched.
    EXPECT_EQ(t.Pixels().Height(), 40);
    EXPECT_EQ(t.Frame.StatusPanel(1)->text(), "60w x 40h");
    EXPECT_TRUE(t.Frame.Action(ActUndo)->isEnabled());

    // Cancel changes nothing.
    OnDialog<vl::TResizePicForm>([](vl::TResizePicForm* form) {
      TypeInto(form->WidthEdit(), "90");
      QTest::mouseClick(form->CancelButton(), Qt::LeftButton);
    });
    t.Frame.Action(c.Command)->trigger();
    EXPECT_EQ(t.Pixels().Width(), 60);
    // A single undo gives the original back, so the cancelled dialog has added nothing to the
    // history.
    t.Frame.Action(ActUndo)->trigger();
    EXPECT_TRUE(vltest::SamePixels(t.Pixels(), t.Original));
  }
}

TEST(MainFrameEdit, EnlargeCanvasUsesTheBackgroundColourAndTheCentreTick) {
  for (const bool centre : {false, true}) {
    SCOPED_TRACE(centre ? "centred" : "top left");
    EditFrame t;
    const vl::TColor fill = vl::RGBColor(200, 0, 0);
    vl::ToolState().BackgroundColour = fill;
    int shownWidth = 0;
    OnDialog<vl::TEnlargeCanvasForm>([&](vl::TEnlargeCanvasForm* form) {
      // The smallest width the dialog allows is the picture's own, since this command adds room
      // and does not cut.
      shownWidth = form->MinWidth();
      TypeInto(form->WidthEdit(), "40");
      TypeInto(form->HeightEdit(), "30");
      form->CenterPicCBox()->setChecked(centre);
      QTest::mouseClick(form->OKButton(), Qt::LeftButton);
    });
    t.Frame.Action(ActEnlargePicCanvas)->trigger();
    EXPECT_EQ(shownWidth, 30);
    ASSERT_EQ(t.Pixels().Width(), 40);
    ASSERT_EQ(t.Pixels().Height(), 30);
    // Centred, the additional 10 pixels in each direction are split: (40 - 30) / 2 = 5 on the left
    // and (30 - 20) / 2 = 5 above, which gives {5, 5, 35, 25}. Otherwise the picture stays at the
    // top left corner.
    const vl::TRect placed = centre ? vl::TRect{5, 5, 35, 25} : vl::TRect{0, 0, 30, 20};
    EXPECT_TRUE(vltest::SamePixels(Part(t.Pixels(), placed), t.Original));
    EXPECT_EQ(t.Pixels().Pixel(39, 29), fill);
    // The point has to lie in the added room: (0, 0) is there when the picture is centred but
    // belongs to the picture when it is not, so (35, 0), to the right of it, is used then.
    EXPECT_EQ(t.Pixels().Pixel(centre ? 0 : 35, 0), fill);
  }
}

TEST(MainFrameEdit, AFailingOperationShowsTheErrorBoxAndChangesNothing) {
  EditFrame t;
  // Empty until the resize dialog has been answered, so that the driver meets the error box and
  // does not take the resize dialog for it.
  std::optional<vltest::ModalDriver> errors;
  OnDialog<vl::TResizePicForm>([&](vl::TResizePicForm* form) {
    // With the ratio released the height keeps its value, so just the typed width of 70000 is at
    // fault.
    QTest::mouseClick(form->AspRatioCBox(), Qt::LeftButton);  // free width and height
    TypeInto(form->WidthEdit(), "70000");
    QTest::mouseClick(form->OKButton(), Qt::LeftButton);
    // The dialog is gone; the next modal window is the error box.
    errors.emplace();
    errors->Answer(QMessageBox::Ok);
  });
  t.Frame.Action(ActResizePic)->trigger();
  ASSERT_TRUE(errors.has_value());
  ASSERT_EQ(errors->Texts.size(), 1);
  EXPECT_TRUE(errors->Texts.first().startsWith("Resizing Error. "))
      << errors->Texts.first().toStdString();
  EXPECT_EQ(errors->Icons.value(0), QMessageBox::Critical);
  EXPECT_TRUE(errors->Unexpected.isEmpty());
  EXPECT_TRUE(vltest::SamePixels(t.Pixels(), t.Original));
  // The wait cursor has to be taken back when the operation fails, as after a failed open.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The frame goes on: the next command works.
  t.Frame.Action(ActFlipPic)->trigger();
  EXPECT_FALSE(vltest::SamePixels(t.Pixels(), t.Original));
}

TEST(MainFrameTools, EachToolSetsTheToolAndItsCursorOnEveryPictureWindow) {
  ToolStateReset reset;
  DocFrame t;
  vltest::ModalDriver driver;  // the Text tool asks for its text at once: cancelled
  driver.Then([](QWidget* modal) { modal->close(); });
  // The cursor expected for each tool, indexed by the tool's number. Some tools share one: the
  // entries 0 and 2 are both 10.
  constexpr vl::TCursorId cursors[] = {10, 11, 10, 25, 17, 23, 12, 26, 18, 19, 20, 21};
  // A distinct cursor shape per identifier, to see which one a view shows.
  auto shapeOf = [](vl::TCursorId id) { return static_cast<Qt::CursorShape>(id - 9); };
  for (const vl::TCursorId id : cursors)
    vl::RegisterToolCursor(id, QCursor(shapeOf(id)));
  TVLPicChildWin* a = t.Frame.NewPictureWindow(5, 5, vl::clWhite);
  TVLPicChildWin* b = t.Frame.NewPictureWindow(5, 5, vl::clWhite);
  auto viewCursor = [](TVLPicChildWin* w) {
    return w->PictureScrollBox()->PaintSurface()->cursor().shape();
  };
  EXPECT_EQ(vl::ToolState().CurrentTool, vl::tiPen);
  EXPECT_EQ(viewCursor(a), shapeOf(10));
  // Backwards, so that every step changes the cursor at least once in a while.
  for (int i = 11; i >= 0; --i) {
    QAction* tool = t.Frame.ToolAction(static_cast<vl::TToolIndex>(i));
    SCOPED_TRACE(tool->objectName().toStdString());
    tool->trigger();
    EXPECT_EQ(vl::ToolState().CurrentTool, i);
    EXPECT_EQ(vl::ToolState().ToolCursor, cursors[i]);
    EXPECT_TRUE(tool->isChecked());
    // Both windows are looked at after each step, since a tool belongs to the program and not to
    // the active window.
    EXPECT_EQ(viewCursor(a), shapeOf(cursors[i]));
    EXPECT_EQ(viewCursor(b), shapeOf(cursors[i]));
  }
  EXPECT_TRUE(driver.Done());
  t.Frame.ToolAction(vl::tiMagicWand)->trigger();
  // A window made after the tool was chosen must start with that tool's cursor too.
  EXPECT_EQ(viewCursor(t.Frame.NewPictureWindow(5, 5, vl::clWhite)), shapeOf(21));
  EXPECT_EQ(t.Frame.ToolGroup()->checkedAction(), t.Frame.ToolAction(vl::tiMagicWand));
}

TEST(MainFrameTools, NewPictureOffersTheCurrentColours) {
  ToolStateReset reset;
  DocFrame t;
  vl::ToolState().ForegroundColour = vl::RGBColor(255, 0, 0);
  // The dialog offers the background colour as its first choice, so confirming it unchanged must
  // give a blue picture. The foreground is set to red to tell the two apart.
  vl::ToolState().BackgroundColour = vl::RGBColor(0, 0, 255);
  QStringList items;
  OnDialog<vl::TNewPicForm>([&](vl::TNewPicForm* form) {
    for (int i = 0; i < 2; ++i)
      items << form->ColourCombo()->itemText(i);
    QTest::keyClick(form->OKButton(), Qt::Key_Return);
  });
  t.Frame.Action(ActNewPic)->trigger();
  ASSERT_NE(t.Frame.ActivePictureWindow(), nullptr);
  EXPECT_EQ(t.Frame.ActivePictureWindow()->Bitmap().Pixel(3, 3), vl::RGBColor(0, 0, 255));
}

}  // namespace
