#include "app/VLMain.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include "app/AboutDlg.h"

namespace {

QStringList ItemTexts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* a : menu->actions())
    texts << (a->isSeparator() ? "-" : a->text());
  return texts;
}

TEST(MainFrame, CaptionSizeAndMenusInOrder) {
  vl::TVermiluxMain frame;
  EXPECT_EQ(frame.windowTitle(), "Vermilux");
  EXPECT_EQ(frame.size(), QSize(652, 534));
  QStringList titles;
  for (const QAction* a : frame.menuBar()->actions())
    titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "View", "Image", "Colour", "Browse", "&Window",
                                 "Help"}));
}

TEST(MainFrame, MenuItemsCaptionsAndOrder) {
  vl::TVermiluxMain frame;
  EXPECT_EQ(ItemTexts(frame.FileMenu),
            (QStringList{"&New", "&Open", "Browse...", "-", "&Save", "Save &As...", "&Close",
                         "Close All", "-", "&Print", "-", "E&xit"}));
  EXPECT_EQ(ItemTexts(frame.EditMenu), (QStringList{"Undo", "-", "Cu&t", "&Copy", "Paste",
                                                    "Clear Clipboard", "-", "Select All"}));
  EXPECT_EQ(ItemTexts(frame.ImageMenu),
            (QStringList{"Flip", "Mirror", "Rotate", "-", "Crop Picture", "Clear", "Enlarge canvas",
                         "Resize", "Resample", "-", "Effects"}));
  EXPECT_EQ(ItemTexts(frame.ColourMenu),
            (QStringList{"Adjust Brightness", "Gamma Correct", "Adjust RGB", "Grey Scale",
                         "Negative Image"}));
  EXPECT_EQ(ItemTexts(frame.BrowseMenu),
            (QStringList{"Refresh", "Show Directories", "-", "Sort by name", "Sort by date",
                         "Sort by type", "Sort by size", "Sort ascending", "Sort descending", "-",
                         "Open picture", "Copy picture", "Move picture", "Delete picture",
                         "Rename picture", "Rename pictures"}));
  EXPECT_EQ(ItemTexts(frame.WindowMenu),
            (QStringList{"&Cascade", "Tile &Horizontally", "Tile &Vertically", "&Minimize All",
                         "&Arrange All"}));
  EXPECT_EQ(ItemTexts(frame.HelpMenu), QStringList{"About..."});
  const QMenu* toolbars = frame.ViewMenu->actions().at(4)->menu();
  ASSERT_NE(toolbars, nullptr);
  EXPECT_EQ(ItemTexts(toolbars),
            (QStringList{"File Toolbar", "Edit Toolbar", "View Toolbar", "Image Toolbar",
                         "Colour Toolbar", "Browse Toolbar", "Tools Toolbar"}));
}

TEST(MainFrame, Shortcuts) {
  vl::TVermiluxMain frame;
  struct {
    QAction* Action;
    QList<QKeySequence> Keys;
  } const cases[] = {
      {frame.ActNewPic, {QKeySequence("Ctrl+N")}},
      {frame.ActOpenPic, {QKeySequence("Ctrl+O")}},
      {frame.ActBrowseDir, {QKeySequence("Ctrl+B")}},
      {frame.ActPicSave, {QKeySequence("Ctrl+S")}},
      {frame.ActPicSaveAs, {QKeySequence("Ctrl+Shift+S")}},
      {frame.ActPrintPic, {QKeySequence("Ctrl+P")}},
      {frame.ActUndo, {QKeySequence("Ctrl+Z"), QKeySequence(Qt::Key_Escape)}},
      {frame.ActCutPic, {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")}},
      {frame.ActCopyPic, {QKeySequence("Ctrl+C")}},
      {frame.ActPasteIntoPic, {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")}},
      {frame.ActSelectAll, {QKeySequence("Ctrl+A")}},
      {frame.ActClearPic, {QKeySequence(Qt::Key_Delete)}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Action->shortcuts(), c.Keys) << c.Action->objectName().toStdString();
}

TEST(MainFrame, WithNoDocumentTheDocumentMenusAreHidden) {
  vl::TVermiluxMain frame;
  EXPECT_FALSE(frame.ImageMenu->menuAction()->isVisible());
  EXPECT_FALSE(frame.ColourMenu->menuAction()->isVisible());
  EXPECT_FALSE(frame.BrowseMenu->menuAction()->isVisible());
  EXPECT_FALSE(frame.ActCloseChild->isEnabled());
  EXPECT_FALSE(frame.ActPicSave->isEnabled());
  EXPECT_TRUE(frame.ActFileExit->isEnabled());
  EXPECT_TRUE(frame.ActAbout->isEnabled());
}

TEST(MainFrame, StatusPanelsFollowTheBarWidth) {
  vl::TVermiluxMain frame;
  frame.show();
  frame.resize(900, 500);
  QApplication::processEvents();
  const int bar = frame.statusBar()->width();
  EXPECT_EQ(frame.StatusPanel(0)->width(), bar - 480);
  EXPECT_EQ(frame.StatusPanel(1)->width(), 180);
  EXPECT_EQ(frame.StatusPanel(2)->width(), 200);
  EXPECT_EQ(frame.StatusPanel(3)->width(), 50);
  EXPECT_EQ(frame.StatusPanel(1)->alignment(), Qt::AlignCenter);

  frame.StatusProgressBegin(3);
  EXPECT_TRUE(frame.StatusProgress()->isVisible());
  EXPECT_FALSE(frame.StatusPanel(2)->isVisible());
  for (int i = 0; i < 5; ++i)
    frame.StatusProgressStep();
  EXPECT_EQ(frame.StatusProgress()->value(), 3);
  frame.StatusProgressEnd();
  EXPECT_FALSE(frame.StatusProgress()->isVisible());
  EXPECT_TRUE(frame.StatusPanel(2)->isVisible());
}

TEST(MainFrame, ToolbarCommandsShowAndHideTheirBars) {
  vl::TVermiluxMain frame;
  frame.show();
  QApplication::processEvents();
  frame.ActImageToolbar->trigger();
  EXPECT_FALSE(frame.ImageToolBar->isVisible());
  frame.ActImageToolbar->trigger();
  EXPECT_TRUE(frame.ImageToolBar->isVisible());
  frame.ColourToolBar->hide();  // hidden another way: the command follows
  EXPECT_FALSE(frame.ActColourToolbar->isChecked());
  EXPECT_EQ(frame.ToolList.size(), 12);
  EXPECT_TRUE(frame.ToolList.first()->isChecked());
}

TEST(MainFrame, TileCommandsArrangeTheWindows) {
  vl::TVermiluxMain frame;
  frame.show();
  QWidget* a = new QWidget;
  QWidget* b = new QWidget;
  QMdiSubWindow* wa = frame.MdiArea()->addSubWindow(a);
  QMdiSubWindow* wb = frame.MdiArea()->addSubWindow(b);
  wa->show();
  wb->show();
  QApplication::processEvents();
  const QRect area = frame.MdiArea()->viewport()->rect();

  frame.ActWindowTileHorizontal->trigger();
  EXPECT_EQ(wa->geometry(), QRect(0, 0, area.width(), area.height() / 2));
  EXPECT_EQ(wb->geometry().top(), area.height() / 2);

  frame.ActWindowTileVertical->trigger();
  EXPECT_EQ(wa->geometry(), QRect(0, 0, area.width() / 2, area.height()));
  EXPECT_EQ(wb->geometry().left(), area.width() / 2);

  frame.ActWindowMinimizeAll->trigger();
  EXPECT_TRUE(wa->isMinimized());
  EXPECT_TRUE(wb->isMinimized());
}

TEST(MainFrame, AboutCommandShowsTheAboutBox) {
  vl::TVermiluxMain frame;
  QString caption;
  QString version;
  QTimer::singleShot(0, [&] {
    auto* about = qobject_cast<vl::TAboutDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(about, nullptr);
    caption = about->windowTitle();
    version = about->VersionLabel->text();
    about->accept();
  });
  frame.ActAbout->trigger();
  EXPECT_EQ(caption, "About Vermilux");
  EXPECT_EQ(version, "Version 2.2.7");
}

}  // namespace
