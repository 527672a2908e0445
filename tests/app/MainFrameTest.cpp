#include "app/VLMain.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include "app/AboutDlg.h"
#include "app/SettingsKeys.h"
#include "app/XMLRegFile.h"
#include "tests/support/TempDir.h"

namespace {

// A frame on a settings file of its own in a fresh directory.
struct TestFrame {
  vltest::TempDir Dir;
  QString SettingsPath = QString::fromStdString(Dir.File("Vermilux.xml"));
  vl::TVermiluxMain Frame{SettingsPath};
};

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
  EXPECT_EQ(frame.size(), QSize(652, 534));
  QStringList titles;
  for (const QAction* a : frame.menuBar()->actions())
    titles << a->text();
  EXPECT_EQ(titles, (QStringList{"&File", "&Edit", "View", "Image", "Colour", "Browse", "&Window",
                                 "Help"}));
}

TEST(MainFrame, MenuItemsCaptionsAndOrder) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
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
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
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
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  EXPECT_FALSE(frame.ImageMenu->menuAction()->isVisible());
  EXPECT_FALSE(frame.ColourMenu->menuAction()->isVisible());
  EXPECT_FALSE(frame.BrowseMenu->menuAction()->isVisible());
  EXPECT_FALSE(frame.ActCloseChild->isEnabled());
  EXPECT_FALSE(frame.ActPicSave->isEnabled());
  EXPECT_TRUE(frame.ActFileExit->isEnabled());
  EXPECT_TRUE(frame.ActAbout->isEnabled());
}

TEST(MainFrame, StatusPanelsFollowTheBarWidth) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
  frame.show();
  frame.resize(900, 500);
  QApplication::processEvents();
  const int bar = frame.statusBar()->width();
  EXPECT_EQ(frame.StatusPanel(0)->width(), bar - 480);
  EXPECT_EQ(frame.StatusPanel(1)->width(), 180);
  EXPECT_EQ(frame.StatusPanel(2)->width(), 200);
  EXPECT_EQ(frame.StatusPanel(3)->width(), 50);
  EXPECT_EQ(frame.StatusPanel(1)->alignment(), Qt::AlignCenter);

  // Panel 2 turns into a progress bar and back into text.
  frame.StatusProgressBegin(3);
  ASSERT_NE(frame.StatusProgress(), nullptr);
  EXPECT_TRUE(frame.StatusProgress()->isVisible());
  EXPECT_EQ(frame.StatusProgress()->maximum(), 3);
  EXPECT_EQ(frame.StatusProgress()->value(), 0);
  for (int i = 0; i < 5; ++i)
    frame.StatusProgressStep();
  EXPECT_EQ(frame.StatusProgress()->value(), 3);
  frame.StatusProgressEnd();
  EXPECT_FALSE(frame.StatusProgress()->isVisible());
  EXPECT_TRUE(frame.StatusPanel(2)->isVisible());
}

TEST(MainFrame, ToolbarCommandsShowAndHideTheirBars) {
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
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
  TestFrame t;
  vl::TVermiluxMain& frame = t.Frame;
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

namespace {

TEST(MainFramePlacement, StoredRectangleIsKeptOnTheScreen) {
  struct {
    int Left, Top, Right, Bottom;
    QRect Expected;
  } const cases[] = {
      {100, 50, 5000, 4000, QRect(100, 50, 1180, 974)},
      {-20, 10, 600, 500, QRect(0, 10, 600, 490)},
      {10, -5, 300, 200, QRect(10, 0, 290, 200)},
      {0, 0, 1280, 1024, QRect(0, 0, 1280, 1024)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(
        vl::TVermiluxMain::PlacementFromStored(c.Left, c.Top, c.Right, c.Bottom, QSize(1280, 1024)),
        c.Expected);
}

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
    first.ActShowHideZoomGrid->setChecked(true);
    QApplication::processEvents();
    ASSERT_TRUE(first.close());
  }
  vl::TXMLRegistryFile stored(path);
  ASSERT_TRUE(stored.OpenKey(vl::kKeyMain, vl::TOpenKeyMode::Existing));
  EXPECT_EQ(stored.ReadInteger(vl::kValWinNormLeft), 40);
  EXPECT_EQ(stored.ReadInteger(vl::kValWinNormTop), 30);
  EXPECT_EQ(stored.ReadInteger(vl::kValWinNormRight), 540);
  EXPECT_EQ(stored.ReadInteger(vl::kValWinNormBottom), 430);
  EXPECT_EQ(stored.ReadString(vl::kValWinMaximized), "No");
  EXPECT_EQ(stored.ReadString(vl::kValShowZoomGrid), "Yes");

  vl::TVermiluxMain second(path);
  EXPECT_EQ(second.geometry(), QRect(40, 30, 500, 400));
  EXPECT_TRUE(second.ActShowHideZoomGrid->isChecked());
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
  EXPECT_EQ(frame.size(), QSize(652, 534));
  EXPECT_EQ(frame.geometry().center(), QGuiApplication::primaryScreen()->geometry().center());
  EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
}

}  // namespace
