// SPDX-License-Identifier: GPL-3.0-or-later
// The browser window on directories of small pictures the tests make, with an in-memory
// settings store and a status bar of four panels.
#include "browser/VLBrwsrChildWn.h"

#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>

#include <QApplication>
#include <QDropEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include "browser/DirTreeView.h"
#include "browser/PicDBBuilder.h"
#include "browser/XGridCtrls.h"
#include "controls/AdvancedCombos.h"
#include "controls/XStatusbar.h"
#include "imaging/XBitmap.h"
#include "tests/documents/ModalDriver.h"
#include "tests/support/MemorySettings.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vl::TVLBrowserChildWn;

using vltest::MakePicture;

// A directory of pictures and a shown browser window on it; the tree's one root is the
// test's directory.
struct Browser {
  // Members are destroyed in reverse order, so W goes while the settings store, the directory and
  // the status bar it was given still exist. Its destruction writes the picture cache into Dir, so
  // W has to stay declared after them.
  vl::test::MemorySettings Store;
  vltest::TempDir Dir;
  // Initialised from Dir, so it has to follow it. The trailing slash matters: tests append a name
  // to build paths, and the window and the tree are compared with directory strings that end in a
  // slash.
  std::string Root = Dir.Path().string() + "/";
  vl::TXStatusBar Status;
  std::unique_ptr<TVLBrowserChildWn> W;
  std::vector<QString> Opened;

  // The tests read the panels by index: 0 holds the name or a message, 2 the dimensions or a
  // failure reason, 3 the position or the number selected.
  Browser() {
    for (int i = 0; i < 4; ++i)
      Status.AddPanel(i == 0 ? 300 : 120);
  }
  // Picture i is named p(10+i).bmp and is 10+i wide and 5 high, so p11.bmp is 11 x 5 and
  // dimensions identify a file. Two-digit numbers make name order equal to numeric order. Nested
  // names such as "a/b/c" work, since missing parents are created.
  void Pictures(const std::string& sub, int count) {
    fs::create_directories(Dir.Path() / sub);
    for (int i = 0; i < count; ++i)
      MakePicture(Dir.Path() / sub / ("p" + std::to_string(10 + i) + ".bmp"), 10 + i, 5);
  }
  // Can be called again to simulate a restart, but W has to be reset first: the assignment below
  // constructs the new window before it destroys the old one, so the new one could read the
  // directory before the old one has written its cache.
  void Open(const std::string& sub, bool showTree = true) {
    // An empty name opens the window on no directory of its own.
    const QString initial = sub.empty() ? QString() : QString::fromStdString(Root + sub);
    // No Qt parent is given, so the unique_ptr is the sole owner and resetting it destroys the
    // window at a known moment.
    W = std::make_unique<TVLBrowserChildWn>(nullptr, initial, showTree, false, Store.Opener());
    // Roots, status bar and handler are all set before show(), because the initial load happens
    // after that and needs the tree to know the directory.
    W->DirTreeView()->SetRoots({{Root, QStringLiteral("Test"), QIcon()}});
    W->SetStatusBar(&Status);
    W->OnOpenPicture = [this](TVLBrowserChildWn*, const QString& path) { Opened.push_back(path); };
    W->resize(800, 500);
    W->show();
    // The first directory loads once the window is on the screen.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !W->CurrentDirectory().isEmpty(); }));
    Built();
  }
  /// Waits until the thumbnails of the directory shown are made.
  void Built() const {
    // qWaitFor runs the event loop while it polls, and returns at once when nothing is being
    // built. A build that does not end fails the expectation after the default timeout instead of
    // hanging the test.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !W->Building(); }));
  }
  /// Chooses the directory in the tree and waits for its thumbnails.
  void Show(const std::string& sub) {
    // The build has already begun when SelectPath returns, so Built() cannot see an idle window
    // and return too early. Callers pass the name with its trailing slash.
    W->DirTreeView()->SelectPath(Root + sub);
    Built();
  }
  vl::TAdvSelectDrawGrid* Grid() const { return W->ThumbnailGrid(); }
  // The point is in viewport coordinates, which is what the mouse, drag and tooltip events sent to
  // the viewport expect.
  QPoint Centre(int index) const {
    const vl::TGridCoord cell = Grid()->CellOfIndex(index);
    return Grid()->CellRect(cell.Col, cell.Row).center();
  }
  void Click(int index, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, mods, Centre(index));
  }
  // Lists the names in the database's order, which is also the order of the grid's cells, so an
  // index here can be used with Centre() and Click().
  QStringList Names() const {
    QStringList names;
    for (int i = 0; i < W->PictureCount(); ++i)
      names << W->PictureDB().GetNameText(i);
    return names;
  }
  QString Panel(int i) const { return Status.Panel(i)->text(); }
  /// What a drag of the thumbnails carries.
  QMimeData* DragData() const { return Grid()->OnStartDrag(Grid()); }
};

TEST(BrowserWindow, ShowsTheInitialDirectoryWithItsPicturesAndCaption) {
  Browser b;
  b.Pictures("photos", 3);
  b.Open("photos");
  // The directory was passed without a trailing slash and comes back with one. Caption, tree node
  // and recent list below all carry that same form.
  EXPECT_EQ(b.W->CurrentDirectory().toStdString(), b.Root + "photos/");
  EXPECT_EQ(b.W->windowTitle().toStdString(), "Browsing " + b.Root + "photos/");
  EXPECT_EQ(b.W->PictureCount(), 3);
  EXPECT_EQ(b.Grid()->NumOfCells(), 3);
  EXPECT_EQ(b.W->DirTreeView()->NodePath(b.W->DirTreeView()->currentItem()), b.Root + "photos/");
  // The first picture is focused and selected alone.
  EXPECT_EQ(b.W->SelectedNames(), QStringList{"p10.bmp"});
  EXPECT_EQ(b.W->RecentDirsCombo()->itemText(0).toStdString(), b.Root + "photos/");
}

TEST(BrowserWindow, ChoosingAnotherDirectoryInTheTreeLoadsIt) {
  Browser b;
  b.Pictures("one", 2);
  b.Pictures("two", 5);
  b.Open("one");
  b.Show("two/");
  EXPECT_EQ(b.W->PictureCount(), 5);
  EXPECT_TRUE(fs::exists(b.Dir.Path() / "one" / "picbrowser.pbf"));  // the last one was saved
  // Both directories are remembered, the latest first, so the initial one counts as visited too.
  EXPECT_EQ(b.W->RecentDirsCombo()->count(), 2);
  EXPECT_EQ(b.W->RecentDirsCombo()->itemText(0).toStdString(), b.Root + "two/");
}

TEST(BrowserWindow, StatusPanelsDescribeTheSelectedPicture) {
  Browser b;
  b.Pictures("p", 3);
  b.Open("p");
  b.Click(1);
  // The argument is a zero-based picture index while the panel counts from one: index 1 is
  // p11.bmp, 11 wide, and reads "2 of 3".
  b.W->UpdateStatus(1);
  EXPECT_EQ(b.Panel(0), "p11.bmp");
  EXPECT_EQ(b.Panel(2), "11 x 5");
  EXPECT_EQ(b.Panel(3), "2 of 3");
  EXPECT_FALSE(b.Panel(1).isEmpty());
  // With the tree hidden, the first panel has to tell the directory as well, so the name gets a
  // path in front of it. Only the ending and a slash are checked, not the full text.
  b.W->ShowDirectories(false);
  b.W->UpdateStatus(1);
  EXPECT_TRUE(b.Panel(0).endsWith("p11.bmp"));
  EXPECT_TRUE(b.Panel(0).contains('/'));
  // An index of -1 stands for no picture and empties the position panel.
  b.W->UpdateStatus(-1);
  EXPECT_TRUE(b.Panel(3).isEmpty());
}

// A picture whose thumbnail cannot be made has a cell with the broken-picture mark, and the
// reason in the status bar and the cell's tooltip.
TEST(BrowserWindow, PictureWithoutAThumbnailShowsWhy) {
  Browser b;
  b.Pictures("p", 1);
  // The file starts with the bitmap signature "BM" but has no valid header behind it, so it is
  // listed as a picture and fails only when its thumbnail is made.
  vltest::WriteFileBytes((b.Dir.Path() / "p" / "q.bmp").string(), "BM and nothing of a bitmap");
  b.Open("p");
  ASSERT_EQ(b.Names(), (QStringList{"p10.bmp", "q.bmp"}));
  b.Click(1);
  b.W->UpdateStatus(1);
  const QString reason = b.W->PictureDB().GetFailureText(1);
  EXPECT_TRUE(reason.startsWith("Invalid bitmap")) << reason.toStdString();
  // The panel that normally shows the dimensions carries the failure reason instead.
  EXPECT_EQ(b.Panel(2), reason);

  QWidget* viewport = b.Grid()->viewport();
  // Sending the tooltip event directly avoids the hover delay. It needs the same point twice, in
  // viewport and in screen coordinates.
  QHelpEvent overBroken(QEvent::ToolTip, b.Centre(1), viewport->mapToGlobal(b.Centre(1)));
  QApplication::sendEvent(viewport, &overBroken);
  EXPECT_EQ(QToolTip::text(), "q.bmp\n" + reason);
  QHelpEvent overGood(QEvent::ToolTip, b.Centre(0), viewport->mapToGlobal(b.Centre(0)));
  QApplication::sendEvent(viewport, &overGood);
  // The text is polled for, since a tooltip is already showing and its replacement need not be in
  // place when sendEvent returns.
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text() == "p10.bmp"; }));

  // The mark's red cross runs through the middle of the thumbnail area.
  const vl::TPicDBCell& cell = b.W->PictureDB().Cell();
  const QImage& image = b.W->PictureDB().GetCellBitmap(1, vl::TCellState::Normal);
  const QColor middle =
      image.pixelColor(cell.Margin() + cell.AreaWidth() / 2, cell.Margin() + cell.AreaHeight() / 2);
  // Loose bounds rather than an exact colour: clearly red, with little green in it.
  EXPECT_GT(middle.red(), 150);
  EXPECT_LT(middle.green(), 60);
}

TEST(BrowserWindow, SortingKeepsTheFocusedPictureFocused) {
  Browser b;
  b.Pictures("p", 4);
  b.Open("p");
  b.Click(1);  // p11
  // Descending order turns 10, 11, 12, 13 into 13, 12, 11, 10, so p11.bmp moves from index 1 to
  // index 2. Focus and selection have to go with the picture, not stay with the cell.
  b.W->SortBrowser(vl::TSortKey::Size, false);
  EXPECT_EQ(b.Names(), (QStringList{"p13.bmp", "p12.bmp", "p11.bmp", "p10.bmp"}));
  EXPECT_EQ(b.Grid()->CellIndexOf(b.Grid()->Col(), b.Grid()->Row()), 2);
  EXPECT_EQ(b.W->SelectedNames(), QStringList{"p11.bmp"});
  b.W->SetSortDirection(true);
  EXPECT_EQ(b.Names().first(), "p10.bmp");
}

TEST(BrowserWindow, SelectionOpensByDoubleClickAndShiftEnterInReadingOrder) {
  Browser b;
  b.Pictures("p", 4);
  b.Open("p");
  b.Click(3);
  b.Click(1, Qt::ControlModifier);
  const QString dir = QString::fromStdString(b.Root + "p/");
  // The pictures were clicked as 3, then 1, yet the paths come in cell order. The opening below
  // relies on the same order.
  EXPECT_EQ(b.W->SelectedPaths(), (QStringList{dir + "p11.bmp", dir + "p13.bmp"}));
  QTest::keyClick(b.Grid(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(b.Opened, (std::vector<QString>{dir + "p11.bmp", dir + "p13.bmp"}));
  // Emptied so that the double click's result is seen on its own.
  b.Opened.clear();
  // Picture 2 was not in the selection. The double click opens it alone and does not open pictures
  // 1 and 3 again.
  QTest::mouseDClick(b.Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, b.Centre(2));
  EXPECT_EQ(b.Opened, (std::vector<QString>{dir + "p12.bmp"}));
  b.W->SelectAllPictures();
  EXPECT_EQ(b.W->SelectedNames().size(), 4);
}

// Enter (either of them) asks for the focused picture alone on the screen, whatever else is
// selected; with Ctrl or Alt it is not this key's.
TEST(BrowserWindow, EnterAsksForTheFocusedPictureInFullScreen) {
  Browser b;
  b.Pictures("p", 4);
  b.Open("p");
  std::vector<QString> fullScreen;
  b.W->OnFullScreenPicture = [&](TVLBrowserChildWn*, const QString& path) {
    fullScreen.push_back(path);
  };
  b.Click(2);
  // Selects the range 0 to 2. The right click that follows moves the focus to 3 and leaves that
  // range selected, so the focused picture lies outside the selection.
  b.Click(0, Qt::ShiftModifier);
  QTest::mouseClick(b.Grid()->viewport(), Qt::RightButton, Qt::NoModifier, b.Centre(3));
  const QString dir = QString::fromStdString(b.Root + "p/");
  QTest::keyClick(b.Grid(), Qt::Key_Return);
  // The keypad's Enter arrives as a different key and with KeypadModifier set, which must not be
  // taken for a modifier like Ctrl or Alt.
  QTest::keyClick(b.Grid(), Qt::Key_Enter, Qt::KeypadModifier);
  QTest::keyClick(b.Grid(), Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(b.Grid(), Qt::Key_Return, Qt::AltModifier);
  // Two requests from four key presses: Return and keypad Enter each ask for p13.bmp, while the
  // Ctrl and Alt variants add nothing.
  EXPECT_EQ(fullScreen, (std::vector<QString>{dir + "p13.bmp", dir + "p13.bmp"}));
  // Plain Enter goes to the full-screen handler only; opening is left to Shift+Enter.
  EXPECT_TRUE(b.Opened.empty());
}

TEST(BrowserWindow, RightPressMovesTheFocusAndKeepsTheSelection) {
  Browser b;
  b.Pictures("p", 4);
  b.Open("p");
  b.Click(0);
  b.Click(1, Qt::ControlModifier);
  QTest::mouseClick(b.Grid()->viewport(), Qt::RightButton, Qt::NoModifier, b.Centre(3));
  // The focus sits on cell 3 while the selection still holds 0 and 1, so code must not assume that
  // the focused picture is a selected one.
  EXPECT_EQ(b.Grid()->CellIndexOf(b.Grid()->Col(), b.Grid()->Row()), 3);
  EXPECT_EQ(b.W->SelectedNames(), (QStringList{"p10.bmp", "p11.bmp"}));
}

// Presses on a picture, moves without leaving the drag threshold (the drag is armed, not
// started) and drops the window's thumbnails on another cell.
void DragPicture(Browser& b, int from, int to) {
  // Works in two halves: the mouse events make the window remember which picture is dragged, then
  // hand-made drag events deliver the drop. A real drag would run its own event loop and block the
  // test.
  QTest::mousePress(b.Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, b.Centre(from));
  // Built by hand to report the left button as held during the move. The position equals that of
  // the press, so the distance moved is zero and no drag starts.
  QMouseEvent move(QEvent::MouseMove, QPointF(b.Centre(from)), QPointF(b.Centre(from)),
                   QPointF(b.Grid()->viewport()->mapToGlobal(b.Centre(from))), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b.Grid()->viewport(), &move);
  QTest::mouseRelease(b.Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, b.Centre(from));
  // The index is still remembered after the release, and the drop below depends on it. A failed
  // ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_EQ(b.W->DragIndex(), from);
  // No QDrag takes over the data here, so the test owns it. The events keep only a pointer to it,
  // so it has to outlive both of them.
  const std::unique_ptr<QMimeData> data(b.DragData());
  QDragEnterEvent enter(b.Centre(to), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b.Grid()->viewport(), &enter);
  QDropEvent drop(b.Centre(to), Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b.Grid()->viewport(), &drop);
}

TEST(BrowserWindow, DragOffersTheSelectedFilesInOrderBesideTheThumbnailsOwnFormat) {
  Browser b;
  b.Pictures("p", 4);
  b.Open("p");
  b.Click(3);
  b.Click(1, Qt::ControlModifier);
  const std::unique_ptr<QMimeData> data(b.DragData());
  // The window recognises its own drag from the data alone. The file URLs below sit beside that
  // format, so other programs can accept the same drag.
  EXPECT_TRUE(b.W->IsDragSource(data.get()));
  const QString dir = QString::fromStdString(b.Root + "p/");
  EXPECT_EQ(data->urls(), (QList<QUrl>{QUrl::fromLocalFile(dir + "p11.bmp"),
                                       QUrl::fromLocalFile(dir + "p13.bmp")}));
}

TEST(BrowserWindow, DraggedPictureTakesItsNewPlaceAndKeepsItAfterARestart) {
  Browser b;
  b.Pictures("p", 8);
  b.Open("p");
  // Picture 7 takes index 2, and those that were at 2 to 6 each move up by one: p12.bmp goes from
  // 2 to 3 and p16.bmp from 6 to 7.
  DragPicture(b, 7, 2);
  const QStringList expected = {"p10.bmp", "p11.bmp", "p17.bmp", "p12.bmp",
                                "p13.bmp", "p14.bmp", "p15.bmp", "p16.bmp"};
  EXPECT_EQ(b.Names(), expected);
  EXPECT_EQ(b.W->SelectedNames(), QStringList{"p17.bmp"});
  b.W.reset();  // writes the cache
  b.Open("p");
  // Neither name nor size order would put p17.bmp at index 2, so the order must have come from the
  // cache file.
  EXPECT_EQ(b.Names(), expected);
}

TEST(BrowserWindow, DropOnTheTreeOffersCopyAndMoveForEachSelectedPicture) {
  Browser b;
  b.Pictures("p", 3);
  // Created before the window opens, so that the tree has a node for it when it is looked up
  // below.
  fs::create_directories(b.Dir.Path() / "target");
  b.Open("p");
  b.Click(0);
  b.Click(2, Qt::ControlModifier);
  std::vector<QStringList> copies;
  // Receives the bare name and the two directories separately, one call for each picture.
  b.W->OnCopyPicture = [&](TVLBrowserChildWn*, const QString& name, const QString& from,
                           const QString& to) {
    copies.push_back({name, from, to});
    return true;
  };
  vl::TDirTreeView* tree = b.W->DirTreeView();
  // FindNode gives null for a path the tree does not hold, hence the ASSERT before the node is
  // used.
  QTreeWidgetItem* target = tree->FindNode(b.Root + "target/");
  ASSERT_NE(target, nullptr);
  const std::unique_ptr<QMimeData> data(b.DragData());
  const QPoint at = tree->visualItemRect(target).center();
  QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree->viewport(), &drop);
  QMenu* menu = b.W->FileOptionsMenu();
  // The menu opens only after the drop has been handled, so the event loop has to run before an
  // entry can be triggered.
  EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
  menu->actions().at(0)->trigger();  // "Copy here"
  menu->close();
  const QString from = QString::fromStdString(b.Root + "p/");
  const QString to = QString::fromStdString(b.Root + "target/");
  // Two calls in cell order. p11.bmp lies between the two pictures but was not selected, so it is
  // left out.
  EXPECT_EQ(copies, (std::vector<QStringList>{{"p10.bmp", from, to}, {"p12.bmp", from, to}}));
  QStringList texts;
  for (QAction* a : menu->actions())
    texts << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(texts, (QStringList{"Copy here", "Move here", "-", "Cancel"}));
}

TEST(BrowserWindow, DragsFromElsewhereAreRefused) {
  Browser b;
  b.Pictures("p", 2);
  b.Open("p");
  QMimeData data;
  // The data carries the window's own format with other content. The format being present is not
  // enough: the content must identify this window.
  data.setData(vl::kThumbnailsMimeType, "12345");
  EXPECT_FALSE(b.W->IsDragSource(&data));
  data.setText("x");
  QMimeData none;
  EXPECT_FALSE(b.W->IsDragSource(&none));
}

TEST(BrowserWindow, RecentDirectoriesKeepTheFiveLatestAndRoundTripThroughTheSettings) {
  Browser b;
  for (int i = 1; i <= 6; ++i)
    b.Pictures("d" + std::to_string(i), 1);
  // Visiting d1 to d6 in turn makes six entries, and d1 drops off the end to leave 6, 5, 4, 3, 2.
  // Showing d4 again moves it up instead of adding it twice: 4, 6, 5, 3, 2.
  b.Open("d1");
  for (int i = 2; i <= 6; ++i)
    b.Show("d" + std::to_string(i) + "/");
  b.Show("d4/");  // moves to the top
  QStringList expected;
  for (int i : {4, 6, 5, 3, 2})
    expected << QString::fromStdString(b.Root + "d" + std::to_string(i) + "/");
  QStringList items;
  for (int i = 0; i < b.W->RecentDirsCombo()->count(); ++i)
    items << b.W->RecentDirsCombo()->itemText(i);
  EXPECT_EQ(items, expected);
  // CloseQuery writes the settings while the window stays alive, so the store can be examined
  // before the window goes.
  ASSERT_TRUE(b.W->CloseQuery());
  const auto& dirs = b.Store.Keys().at("Vermilux\\Picture_Browser\\Recent_Dirs");
  EXPECT_EQ(dirs.at("Dir1"), expected[0]);
  EXPECT_EQ(dirs.at("Dir5"), expected[4]);
  // Colours are stored as decimal text. With nothing stored beforehand, the selection colour is
  // the highlight colour.
  EXPECT_EQ(b.Store.Keys().at("Vermilux\\Picture_Browser").at("SelectColour"),
            QString::number(vl::clHighlight));

  // A new window with no directory of its own opens the most recent one.
  b.Store.Keys()["Vermilux\\Picture_Browser"]["SelectColour"] =
      QString::number(vl::RGBColor(255, 0, 0));
  // The red colour was put in the store while this window still existed, so its destruction must
  // not write the settings again, or the new window would read the old colour.
  b.W.reset();
  b.Open("");
  EXPECT_EQ(b.W->CurrentDirectory(), expected[0]);
  EXPECT_EQ(b.W->SelectColour(), vl::RGBColor(255, 0, 0));
  // The text colour is not read from the store but follows from the selection colour: black is the
  // contrast to pure red.
  EXPECT_EQ(b.W->SelectTextColour(), vl::clBlack);
}

TEST(BrowserWindow, ChoosingARecentDirectoryThatWentSaysSoAndDropsIt) {
  Browser b;
  b.Pictures("kept", 1);
  b.Pictures("gone", 1);
  b.Open("kept");
  b.Show("gone/");
  b.Show("kept/");
  vl::TAdvancedComboBox* combo = b.W->RecentDirsCombo();
  ASSERT_EQ(combo->count(), 2);
  // Removed without running the event loop, so the choice below meets the missing directory before
  // the watcher can react to it.
  fs::remove_all(b.Dir.Path() / "gone");
  // The message box is modal and blocks inside activated(), so its answer has to be arranged
  // beforehand. The driver also records the text shown.
  vltest::ModalDriver driver;
  driver.Answer(QMessageBox::Ok);
  // Emits the signal that a user's choice gives. Entry 1 is "gone/", because "kept/" was shown
  // last and heads the list.
  combo->activated(1);
  EXPECT_EQ(driver.Texts, QStringList{QString::fromStdString(b.Root + "gone/ does not exist.")});
  EXPECT_EQ(combo->count(), 1);
  // The combo goes back to the directory still shown, so its text and the grid keep agreeing.
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(b.W->CurrentDirectory().toStdString(), b.Root + "kept/");
}

TEST(BrowserWindow, ShowDirectoriesHidesTheTreePanel) {
  Browser b;
  b.Pictures("p", 1);
  b.Open("p", false);
  EXPECT_FALSE(b.W->DirectoriesVisible());
  b.W->ShowDirectories(true);
  EXPECT_TRUE(b.W->DirectoriesVisible());
}

TEST(BrowserWindow, RefreshPicksUpFilesAddedOutsideAndKeepsTheFocus) {
  Browser b;
  b.Pictures("p", 3);
  b.Open("p");
  b.Click(2);
  MakePicture(b.Dir.Path() / "p" / "new.bmp", 7, 7);
  // The refresh covers the tree as well as the pictures, and this new directory is there to show
  // it.
  fs::create_directories(b.Dir.Path() / "later");
  b.W->RefreshBrowser();
  // The refresh makes the new thumbnail in the background, so the count is right only after this
  // wait.
  b.Built();
  EXPECT_EQ(b.W->PictureCount(), 4);
  EXPECT_EQ(b.Grid()->CellIndexOf(b.Grid()->Col(), b.Grid()->Row()), 2);
  EXPECT_NE(b.W->DirTreeView()->FindNode(b.Root + "later/"), nullptr);
  EXPECT_EQ(b.W->CurrentDirectory().toStdString(), b.Root + "p/");
}

// A batch rename stopped after it moved p10.bmp aside: opening the directory undoes it and
// the status bar says so, with every picture under its old name.
TEST(BrowserWindow, InterruptedBatchRenameIsUndoneWhenTheDirectoryIsOpened) {
  Browser b;
  b.Pictures("p", 3);
  const fs::path dir = b.Dir.Path() / "p";
  // Recreates what such a rename leaves behind: the picture under a temporary name, and a journal
  // that says where it came from.
  fs::rename(dir / "p10.bmp", dir / ".vlrename-1.bmp");
  // The R line pairs the old name with the temporary one, separated by a tab. That is all the
  // window has for putting the name back.
  vltest::WriteFileBytes((dir / ".vlrename-journal").string(),
                         "vermilux batch rename 1\nR\tp10.bmp\t.vlrename-1.bmp\nD\n");
  b.Open("p");
  EXPECT_EQ(b.Names(), (QStringList{"p10.bmp", "p11.bmp", "p12.bmp"}));
  EXPECT_TRUE(
      b.Panel(0).contains("was interrupted; it has been undone: 1 file has its old name again."))
      << b.Panel(0).toStdString();
  // Journal and temporary name are both gone, so a later visit finds nothing left to undo.
  EXPECT_FALSE(fs::exists(dir / ".vlrename-journal"));
  EXPECT_FALSE(fs::exists(dir / ".vlrename-1.bmp"));
}

TEST(BrowserWindowBuild, BuildEndedByAFailureShowsWhatWasMadeAndSaysWhy) {
  Browser b;
  b.Pictures("p", 3);
  b.Pictures("other", 1);
  b.Open("other");
  // Replaced only after "other" has loaded, so the failure hits just the next build. This maker
  // throws without committing a thumbnail, which is why the count below is zero.
  b.W->ThumbnailBuilder().SetMaker(
      [](const std::string&, const std::vector<std::string>&,
         const vl::TPicDBThumbnails::TCommit&) { throw std::runtime_error("The pool broke."); });
  b.Show("p/");
  EXPECT_EQ(b.W->PictureCount(), 0);
  EXPECT_EQ(b.Panel(0), "The thumbnails could not all be made: The pool broke.");
  // The message is the panel's tooltip too, so it can be read whole where the panel is too narrow.
  EXPECT_EQ(b.Status.Panel(0)->toolTip(), b.Panel(0));
}

TEST(BrowserWindow, DirectoryThatVanishesGivesAnEmptyGridAndSaysSo) {
  Browser b;
  b.Pictures("p", 3);
  b.Open("p");
  fs::remove_all(b.Dir.Path() / "p");
  vltest::ModalDriver driver;
  driver.Answer(QMessageBox::Ok);
  // Called with no events processed since the removal, so the refresh itself meets the missing
  // directory and asks, before the watcher can move the window to a parent.
  b.W->RefreshBrowser();
  EXPECT_EQ(driver.Texts, QStringList{QString::fromStdString(b.Root + "p/ does not exist.")});
  EXPECT_EQ(b.W->PictureCount(), 0);
  EXPECT_EQ(b.W->SelectedNames(), QStringList());
}

TEST(BrowserWindow, RebuildMakesEveryThumbnailAgainWhereTheCacheWentStale) {
  Browser b;
  b.Pictures("p", 3);
  b.Open("p");
  b.W.reset();  // writes the cache
  // New pixels under the old dates: the cache's entries still match the files.
  for (int i = 0; i < 3; ++i) {
    const fs::path file = b.Dir.Path() / "p" / ("p" + std::to_string(10 + i) + ".bmp");
    // Taken before the picture is overwritten and put back afterwards, since saving changes it.
    const fs::file_time_type date = fs::last_write_time(file);
    // Same width and height as the picture it replaces; only row 2, the middle of the five, turns
    // red.
    vl::TXBitmap picture(10 + i, 5);
    for (int x = 0; x < 10 + i; ++x)
      picture.SetPixel(x, 2, vl::RGBColor(255, 0, 0));
    picture.SaveToFile(file.string());
    fs::last_write_time(file, date);
  }
  b.Open("p");
  // A copy, since the rebuild replaces the data it is compared with.
  const std::vector<std::uint8_t> stale = b.W->PictureDB().ThumbData();
  b.Click(1);
  std::vector<int> progress;
  // Set after the directory has loaded, so only the rebuild is recorded: one beginning, with a
  // total of three pictures.
  b.W->OnProgressBegin = [&](vl::TBasicVLChild*, int total) { progress.push_back(total); };

  b.W->RebuildThumbnails();
  b.Built();
  EXPECT_EQ(progress, std::vector<int>{3});
  const std::vector<std::uint8_t> rebuilt = b.W->PictureDB().ThumbData();
  EXPECT_NE(rebuilt, stale);
  EXPECT_EQ(b.Grid()->CellIndexOf(b.Grid()->Col(), b.Grid()->Row()), 1);
  EXPECT_EQ(b.W->windowTitle(), QString::fromStdString("Browsing " + b.Root + "p/"));
  // The new cache is on disk already, its thumbnails behind the three entries.
  const std::string cache = vltest::ReadFileBytes(b.Root + "p/" + vl::kPicBrowserFileName);
  // The thumbnails start behind 24 leading bytes and three entries of 275 bytes, at 24 + 825 =
  // 849. The size is asserted first, because substr throws when its start lies past the end.
  ASSERT_GE(cache.size(), 24 + 3 * 275 + rebuilt.size());
  EXPECT_EQ(cache.substr(24 + 3 * 275, rebuilt.size()),
            std::string(rebuilt.begin(), rebuilt.end()));

  // The same thumbnails as a first visit makes.
  b.W.reset();
  // Removed only after the window is gone, because its destruction can write the file again.
  fs::remove(b.Root + "p/" + vl::kPicBrowserFileName);
  b.Open("p");
  EXPECT_EQ(b.W->PictureDB().ThumbData(), rebuilt);
}

// ---- following file actions ---------------------------------------------------------------

vl::TFileActionRecord Action(vl::TFileAction action, const std::string& dir, const QString& name,
                             const QString& newName = {}) {
  // The directory must end in a slash, as the window's own does. The new name stays empty except
  // for a rename.
  return {action, QString::fromStdString(dir), name, newName};
}

TEST(BrowserWindowFileActions, AddedRemovedRenamedAndChangedFilesShowAsTheyAreNow) {
  using enum vl::TFileAction;
  Browser b;
  b.Pictures("p", 3);
  b.Open("p");
  const std::string dir = b.Root + "p/";
  // The file is put in place before the action is reported, because the window reads the picture
  // to make its thumbnail.
  MakePicture(dir + "new.bmp", 7, 3);
  b.W->ApplyFileAction(Action(Added, dir, "new.bmp"));
  // An added picture goes to the end and is not sorted in: by name, new.bmp would come before
  // p10.bmp.
  EXPECT_EQ(b.Names(), (QStringList{"p10.bmp", "p11.bmp", "p12.bmp", "new.bmp"}));
  EXPECT_EQ(b.Grid()->NumOfCells(), 4);
  // Added by a name shown already: that thumbnail is made again.
  MakePicture(dir + "p10.bmp", 30, 20);
  b.W->ApplyFileAction(Action(Added, dir, "p10.bmp"));
  EXPECT_EQ(b.W->PictureDB().GetDimensionsText(0), "30 x 20");
  MakePicture(dir + "p11.bmp", 40, 20);
  b.W->ApplyFileAction(Action(Changed, dir, "p11.bmp"));
  EXPECT_EQ(b.W->PictureDB().GetDimensionsText(1), "40 x 20");
  // Only the letter case changes, which must still count as a rename. The picture keeps index 2.
  fs::rename(dir + "p12.bmp", dir + "P12.bmp");
  b.W->ApplyFileAction(Action(Renamed, dir, "p12.bmp", "P12.bmp"));
  EXPECT_EQ(b.Names(), (QStringList{"p10.bmp", "p11.bmp", "P12.bmp", "new.bmp"}));
  // Not pictures, another directory by letter case, or a name not shown: nothing changes.
  fs::copy_file(dir + "new.bmp", dir + "notes.txt");
  // notes.txt holds a real bitmap, so it is ruled out by its name and not by its content.
  b.W->ApplyFileAction(Action(Added, dir, "notes.txt"));
  // "P/" differs from the shown "p/" in case alone. Were the two taken for the same directory,
  // p10.bmp would vanish from the grid and the count below would be 3.
  b.W->ApplyFileAction(Action(Removed, b.Root + "P/", "p10.bmp"));
  b.W->ApplyFileAction(Action(Removed, dir, "gone.bmp"));
  // The old name is not shown, so the rename adds nothing, although the new name is that of a
  // picture.
  b.W->ApplyFileAction(Action(Renamed, dir, "p99.txt", "p99.bmp"));
  EXPECT_EQ(b.W->PictureCount(), 4);
}

TEST(BrowserWindowFileActions, TheGridShowsAChangedPictureAnewAndTheOthersAsBefore) {
  Browser b;
  b.Pictures("p", 3);
  b.Open("p");
  const std::string dir = b.Root + "p/";
  // Cuts one cell out of a grab of the whole viewport, so a repaint can be checked cell by cell.
  const auto cellImage = [&](const QImage& grid, int index) {
    const vl::TGridCoord cell = b.Grid()->CellOfIndex(index);
    return grid.copy(b.Grid()->CellRect(cell.Col, cell.Row));
  };
  const QImage before = b.Grid()->viewport()->grab().toImage();
  vl::TXBitmap picture(40, 30);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      picture.SetPixel(x, y, vl::RGBColor(200, 30, 30));
  picture.SaveToFile(dir + "p11.bmp");
  b.W->ApplyFileAction(Action(vl::TFileAction::Changed, dir, "p11.bmp"));
  const QImage after = b.Grid()->viewport()->grab().toImage();
  EXPECT_NE(cellImage(after, 1), cellImage(before, 1));
  // The neighbours must match pixel for pixel, so the update may not move the focus or selection,
  // or shift the layout.
  EXPECT_EQ(cellImage(after, 0), cellImage(before, 0));
  EXPECT_EQ(cellImage(after, 2), cellImage(before, 2));
  // Renamed: the new caption shows.
  fs::rename(dir + "p12.bmp", dir + "renamed-to-something-else.bmp");
  b.W->ApplyFileAction(
      Action(vl::TFileAction::Renamed, dir, "p12.bmp", "renamed-to-something-else.bmp"));
  EXPECT_NE(cellImage(b.Grid()->viewport()->grab().toImage(), 2), cellImage(before, 2));
}

TEST(BrowserWindowFileActions, TheStatusBarFollowsTheFocusedPictureAndTheCount) {
  using enum vl::TFileAction;
  Browser b;
  b.Pictures("p", 3);
  b.Open("p");
  // After this the window updates the panels by itself, so the test does not call UpdateStatus.
  b.W->Activated();
  const std::string dir = b.Root + "p/";
  b.Click(2);
  EXPECT_EQ(b.Panel(0), "p12.bmp");
  EXPECT_EQ(b.Panel(3), "3 of 3");
  QTest::keyClick(b.Grid(), Qt::Key_Left);
  EXPECT_EQ(b.Panel(0), "p11.bmp");
  MakePicture(dir + "new.bmp", 7, 3);
  b.W->ApplyFileAction(Action(Added, dir, "new.bmp"));
  // The focus stays on the second picture, and only the total changes, from 3 to 4.
  EXPECT_EQ(b.Panel(3), "2 of 4");
  fs::rename(dir + "p11.bmp", dir + "q.bmp");
  b.W->ApplyFileAction(Action(Renamed, dir, "p11.bmp", "q.bmp"));
  EXPECT_EQ(b.Panel(0), "q.bmp");
}

TEST(BrowserWindowFileActions, RemovingTheLastPictureFocusesTheNewLastAndTheOnlyOneClearsTheMark) {
  Browser b;
  b.Pictures("p", 3);
  b.Pictures("one", 1);
  b.Open("p");
  const std::string dir = b.Root + "p/";
  b.Click(2);
  // The focused picture was the last of three, at index 2. With it gone that index is out of
  // range, and focus and selection fall to p11.bmp at index 1.
  b.W->ApplyFileAction(Action(vl::TFileAction::Removed, dir, "p12.bmp"));
  EXPECT_EQ(b.W->PictureCount(), 2);
  EXPECT_EQ(b.Grid()->NumOfCells(), 2);
  EXPECT_EQ(b.W->SelectedNames(), QStringList{"p11.bmp"});
  b.W->ApplyFileAction(Action(vl::TFileAction::Removed, dir, "p10.bmp"));
  EXPECT_EQ(b.Names(), QStringList{"p11.bmp"});

  vl::TDirTreeView* tree = b.W->DirTreeView();
  b.Show("one/");
  ASSERT_TRUE(vl::TDirTreeView::NodeHasPictures(tree->currentItem()));
  // The file itself is still on disk, so for the shown directory the mark follows the thumbnails
  // left, not a new look at the directory.
  b.W->ApplyFileAction(Action(vl::TFileAction::Removed, b.Root + "one/", "p10.bmp"));
  EXPECT_EQ(b.W->PictureCount(), 0);
  EXPECT_TRUE(b.W->SelectedNames().isEmpty());
  EXPECT_FALSE(vl::TDirTreeView::NodeHasPictures(tree->currentItem()));
}

TEST(BrowserWindowFileActions, AnotherDirectorysTreeNodeIsMarkedWhileItHoldsPictures) {
  Browser b;
  b.Pictures("p", 2);
  fs::create_directories(b.Dir.Path() / "empty");
  b.Open("p");
  const std::string other = b.Root + "empty/";
  vl::TDirTreeView* tree = b.W->DirTreeView();
  QTreeWidgetItem* node = tree->FindNode(other);
  // The node's mark is tested from here on through this pointer, so the file actions must not
  // replace the node.
  ASSERT_NE(node, nullptr);
  ASSERT_FALSE(vl::TDirTreeView::NodeHasPictures(node));
  MakePicture(other + "a.bmp", 5, 5);
  MakePicture(other + "b.bmp", 5, 5);
  b.W->ApplyFileAction(Action(vl::TFileAction::Added, other, "a.bmp"));
  EXPECT_TRUE(vl::TDirTreeView::NodeHasPictures(node));
  // The file goes before the action is reported: for a directory that is not shown, the mark
  // depends on what is still in it.
  fs::remove(other + "a.bmp");
  b.W->ApplyFileAction(Action(vl::TFileAction::Removed, other, "a.bmp"));
  EXPECT_TRUE(vl::TDirTreeView::NodeHasPictures(node));  // b.bmp is still there
  fs::remove(other + "b.bmp");
  b.W->ApplyFileAction(Action(vl::TFileAction::Removed, other, "b.bmp"));
  EXPECT_FALSE(vl::TDirTreeView::NodeHasPictures(node));
  // Actions on another directory touch its tree node only; the shown pictures stay as they are.
  EXPECT_EQ(b.W->PictureCount(), 2);
}

// Thumbnails made are shown one by one.
struct EveryThumbnail {
  // The interval is static and so shared by all browser windows. At zero, no thumbnails are held
  // back to be shown together, which lets a test step in while a build is partly done.
  EveryThumbnail() { TVLBrowserChildWn::SetBuildBatchInterval(0); }
  // Puts 20 back, so that tests run later in the same process do not inherit the zero interval.
  ~EveryThumbnail() { TVLBrowserChildWn::SetBuildBatchInterval(20); }
};

// Does what a user would once the window shows its first thumbnails while it builds.
class DuringBuild {
 public:
  // Takes over the window's OnPicturesChanged. It has to be created before the directory under
  // test is chosen, so that it hears the first change; the tests load "other" first for this
  // reason.
  DuringBuild(TVLBrowserChildWn& window, std::function<void()> act) : act_(std::move(act)) {
    window.OnPicturesChanged = [this](TVLBrowserChildWn* sender) {
      // Acts once, and only in the middle of a build: changes reported after the build or before
      // the first thumbnail are passed over.
      if (done_ || !sender->Building() || sender->PictureCount() == 0) return;
      // Set before acting, because the action can change the pictures again and re-enter this
      // handler.
      done_ = true;
      act_();
    };
  }
  bool Done() const { return done_; }

 private:
  std::function<void()> act_;
  bool done_ = false;
};

TEST(BrowserWindowBuild, GridGrowsWhileThumbnailsComeAndAnotherDirectoryStopsTheBuild) {
  EveryThumbnail every;
  Browser b;
  b.Pictures("many", 12);
  b.Pictures("other", 2);
  b.Open("other");
  int seenCount = -1, seenCells = -1;
  DuringBuild user(*b.W, [&] {
    seenCount = b.W->PictureCount();
    seenCells = b.Grid()->NumOfCells();
    // Chooses another directory from inside the build's own notification, so the window has to
    // cope with its build being stopped while it reports progress.
    b.W->DirTreeView()->SelectPath(b.Root + "other/");
  });
  b.Show("many/");
  EXPECT_TRUE(user.Done());
  EXPECT_GT(seenCount, 0);
  EXPECT_LT(seenCount, 12);
  // The grid has exactly as many cells as pictures taken in so far, even halfway through.
  EXPECT_EQ(seenCells, seenCount);
  EXPECT_EQ(b.W->CurrentDirectory().toStdString(), b.Root + "other/");
  EXPECT_EQ(b.W->PictureCount(), 2);
  // What was taken in was saved; the next visit adds the rest.
  b.Show("many/");
  EXPECT_EQ(b.W->PictureCount(), 12);
  // Twelve pictures run from p10 to p21, so this is the last one listed. Those added by the second
  // visit follow in order.
  EXPECT_EQ(b.Names().last(), "p21.bmp");
}

TEST(BrowserWindowBuild, ClosingDuringTheBuildStopsItAndKeepsWhatItMade) {
  EveryThumbnail every;
  Browser b;
  b.Pictures("many", 10);
  b.Pictures("other", 1);
  b.Open("other");
  DuringBuild user(*b.W, [&] { b.W->close(); });
  // SelectPath and not Show, as what is awaited is the window being hidden by the close, not the
  // end of the build.
  b.W->DirTreeView()->SelectPath(b.Root + "many/");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !b.W->isVisible(); }));
  EXPECT_FALSE(b.W->Building());
  // Fewer than ten were made, which proves that the close stopped the build and did not wait for
  // it to finish.
  EXPECT_LT(b.W->PictureCount(), 10);
  // The settings were written by the close.
  EXPECT_TRUE(b.Store.Keys().count("Vermilux\\Picture_Browser\\Recent_Dirs"));
  b.W.reset();  // writes the cache
  b.Open("many");
  // The second window completes what the first one's cache lacked.
  EXPECT_EQ(b.W->PictureCount(), 10);
}

TEST(BrowserWindowBuild, DestroyedDuringTheBuildItSavesWhatItMade) {
  Browser b;
  b.Pictures("many", 12);
  b.Pictures("other", 1);
  b.Open("other");
  b.W->DirTreeView()->SelectPath(b.Root + "many/");
  // No events are processed between choosing the directory and this check, so the build is certain
  // to be still in progress without a batch interval of zero.
  EXPECT_TRUE(b.W->Building());
  b.W.reset();  // waits for the worker, which has nothing to hand over any more
  // Delivers whatever was still queued when the window went, which must not reach the destroyed
  // window.
  QApplication::processEvents();
  b.Open("many");
  EXPECT_EQ(b.W->PictureCount(), 12);
  EXPECT_EQ(b.Names().last(), "p21.bmp");
}

TEST(BrowserWindowBuild, RebuildIsRefusedWhileThumbnailsAreMade) {
  EveryThumbnail every;
  Browser b;
  b.Pictures("many", 10);
  b.Pictures("other", 1);
  b.Open("other");
  int begins = 0;
  // Counted from here, after "other" has loaded. The build of "many" begins once, and a rebuild
  // that was let through would make it two.
  b.W->OnProgressBegin = [&](vl::TBasicVLChild*, int) { ++begins; };
  DuringBuild user(*b.W, [&] { b.W->RebuildThumbnails(); });
  b.Show("many/");
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(b.W->PictureCount(), 10);
}

TEST(BrowserWindowBuild, FileActionsDuringTheBuildAreAppliedWhenItEnds) {
  EveryThumbnail every;
  Browser b;
  b.Pictures("many", 12);
  b.Pictures("other", 1);
  b.Open("other");
  const std::string dir = b.Root + "many/";
  DuringBuild user(*b.W, [&] {
    // Files the build listed already, changed behind it.
    fs::rename(dir + "p21.bmp", dir + "last.bmp");
    // The build has listed p21.bmp under its old name, so applying this at once would find nothing
    // to rename. The actions wait until the listing has been worked off.
    b.W->ApplyFileAction(Action(vl::TFileAction::Renamed, dir, "p21.bmp", "last.bmp"));
    fs::remove(dir + "p10.bmp");
    b.W->ApplyFileAction(Action(vl::TFileAction::Removed, dir, "p10.bmp"));
    MakePicture(dir + "added.bmp", 5, 5);
    b.W->ApplyFileAction(Action(vl::TFileAction::Added, dir, "added.bmp"));
  });
  b.Show("many/");
  EXPECT_TRUE(user.Done());
  EXPECT_FALSE(b.W->Building());
  const QStringList names = b.Names();
  // Twelve listed, one removed and one added make twelve again; the rename does not change the
  // count.
  EXPECT_EQ(names.size(), 12);
  EXPECT_FALSE(names.contains("p10.bmp"));
  EXPECT_FALSE(names.contains("p21.bmp"));
  EXPECT_TRUE(names.contains("last.bmp"));
  EXPECT_EQ(names.last(), "added.bmp");
  EXPECT_EQ(b.Grid()->NumOfCells(), 12);
}

// ---- following the file system --------------------------------------------------------------

TEST(BrowserWindowFollows, PicturesThatOtherProgramsCopyRemoveRewriteOrRenameShowWithoutARefresh) {
  Browser b;
  b.Pictures("p", 3);
  b.Open("p");
  const fs::path dir = b.Dir.Path() / "p";
  // From here on the test reports no file action. The window has to notice each change through its
  // directory watcher, which needs the event loop, hence the waits.
  fs::copy_file(dir / "p10.bmp", dir / "copied.bmp");
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.Names().contains("copied.bmp"); }));
  EXPECT_EQ(b.Grid()->NumOfCells(), 4);

  fs::remove(dir / "p11.bmp");
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.W->PictureCount() == 3; }));
  EXPECT_EQ(b.Names(), (QStringList{"p10.bmp", "p12.bmp", "copied.bmp"}));
  EXPECT_EQ(b.Grid()->NumOfCells(), 3);

  // Rewritten in place, as a copy over it does.
  const QImage before = b.W->PictureDB().GetCellBitmap(1, vl::TCellState::Normal).copy();
  // Made outside the shown directory and then copied over p12.bmp, so that the directory sees only
  // an overwrite and no extra file.
  MakePicture(b.Dir.Path() / "big.bmp", 40, 30);
  fs::copy_file(b.Dir.Path() / "big.bmp", dir / "p12.bmp", fs::copy_options::overwrite_existing);
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.W->PictureDB().GetDimensionsText(1) == "40 x 30"; }));
  EXPECT_NE(b.W->PictureDB().GetCellBitmap(1, vl::TCellState::Normal), before);

  // A renamed file keeps its place.
  fs::rename(dir / "p10.bmp", dir / "renamed.bmp");
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.Names().contains("renamed.bmp"); }));
  // The new name stands at index 0. A removal followed by an addition would have put it at the
  // end, so the watcher must have matched the two names as one file.
  EXPECT_EQ(b.Names(), (QStringList{"renamed.bmp", "p12.bmp", "copied.bmp"}));
  // The window's own writing of its cache file changes nothing.
  const int passes = b.W->DirWatcher().ChangePasses();
  b.W->PictureDB().SaveIfModified();
  b.W->DirWatcher().CheckSoon();
  // Passes() counts each look at the directory, ChangePasses() those that found something. Waiting
  // for one more pass makes sure a look took place; without it the comparison below would hold
  // trivially.
  const int runs = b.W->DirWatcher().Passes();
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.W->DirWatcher().Passes() > runs; }));
  EXPECT_EQ(b.W->DirWatcher().ChangePasses(), passes);
}

TEST(BrowserWindowFollows, TheShownDirectoryIsFollowedAndWhatChangesDuringItsBuildIsNotLost) {
  EveryThumbnail every;
  Browser b;
  b.Pictures("many", 8);
  b.Pictures("other", 1);
  b.Open("other");
  const std::string dir = b.Root + "many/";
  // Changes the directory behind the build without reporting an action, so only the watcher can
  // find out. p17.bmp is the last of the eight pictures.
  DuringBuild user(*b.W, [&] {
    MakePicture(dir + "late.bmp", 5, 5);
    fs::remove(dir + "p17.bmp");
  });
  b.Show("many/");
  EXPECT_TRUE(user.Done());
  EXPECT_EQ(b.W->DirWatcher().Directory(), dir);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return b.Names().contains("late.bmp") && !b.Names().contains("p17.bmp"); }));
  // Eight listed, one removed and one added.
  EXPECT_EQ(b.W->PictureCount(), 8);
  // Opening an empty path leaves no directory shown, and the watcher lets go of the last one.
  b.W->OpenDirectory("");
  EXPECT_TRUE(b.W->DirWatcher().Directory().empty());
}

TEST(BrowserWindowRules, ContrastColour) {
  // Pure red is light enough for black text, while pure blue, and the darker purple below, get
  // white.
  EXPECT_EQ(vl::ContrastColour(vl::RGBColor(255, 0, 0)), vl::clBlack);
  EXPECT_EQ(vl::ContrastColour(vl::RGBColor(0, 0, 255)), vl::clWhite);
  EXPECT_EQ(vl::ContrastColour(vl::RGBColor(200, 200, 200)), vl::clBlack);
  EXPECT_EQ(vl::ContrastColour(vl::RGBColor(137, 0, 137)), vl::clWhite);
  // The highlight colour is the selection colour used when none is stored, and it takes white
  // text.
  EXPECT_EQ(vl::ContrastColour(vl::clHighlight), vl::clWhite);
}

TEST(BrowserWindowRules, ShortenedPathsGiveWayFromTheFrontAndKeepTheName) {
  const QFontMetrics metrics(QApplication::font());
  const QString path = "/home/user/Pictures/Holidays/2004/beach.jpg";
  EXPECT_EQ(vl::ShortenPath(path, metrics, 10000), path);
  const int name = metrics.horizontalAdvance("beach.jpg");
  // One pixel too narrow for the whole path, so just the first directory, "home", gives way to the
  // dots. Widths are measured from the strings, which keeps the test independent of the font.
  const QString one = vl::ShortenPath(path, metrics, metrics.horizontalAdvance(path) - 1);
  EXPECT_EQ(one, "/.../user/Pictures/Holidays/2004/beach.jpg");
  const QString tight =
      vl::ShortenPath(path, metrics, metrics.horizontalAdvance("/.../2004/beach.jpg"));
  EXPECT_EQ(tight, "/.../2004/beach.jpg");
  // With room for the name alone, even the dots are dropped.
  EXPECT_EQ(vl::ShortenPath(path, metrics, name), "beach.jpg");
}

}  // namespace

// A shown directory removed or renamed away by another program is followed to its nearest
// existing parent, and is dropped from the tree and the recent directories.
class GoneDirectory : public ::testing::TestWithParam<bool> {};

TEST_P(GoneDirectory, IsFollowedToTheNearestParent) {
  const bool renamed = GetParam();
  Browser b;
  // Only c holds pictures, so the parent the window ends up in has none, and the count of zero
  // shows that it was really loaded.
  b.Pictures("a/b/c", 2);
  b.Pictures("other", 1);
  b.Open("other");
  b.Show("a/b/c/");
  ASSERT_EQ(b.W->PictureCount(), 2);
  // The new place lies outside "a". The window must still go to the parent of the old path and not
  // follow the directory to its new one.
  if (renamed)
    fs::rename(b.Dir.Path() / "a" / "b", b.Dir.Path() / "elsewhere");
  else
    fs::remove_all(b.Dir.Path() / "a" / "b");
  const std::string parent = b.Root + "a/";
  // Both a/b/c and a/b are gone, so the search has to climb two levels to reach "a/".
  EXPECT_TRUE(QTest::qWaitFor([&] { return b.W->CurrentDirectory().toStdString() == parent; }));
  b.Built();
  EXPECT_EQ(b.W->PictureCount(), 0);
  vl::TCustomDirTreeView* tree = b.W->DirTreeView();
  EXPECT_EQ(tree->NodePath(tree->currentItem()), parent);
  EXPECT_EQ(tree->FindNode(b.Root + "a/b/"), nullptr);
  QStringList recent;
  for (int i = 0; i < b.W->RecentDirsCombo()->count(); ++i)
    recent << b.W->RecentDirsCombo()->itemText(i);
  // The vanished directory leaves the list and its parent enters at the top, above the one visited
  // before.
  EXPECT_EQ(recent, (QStringList{QString::fromStdString(parent),
                                 QString::fromStdString(b.Root + "other/")}));
  // The notice is a temporary message of the status bar, not text in a panel, and it names the
  // directory that was lost.
  EXPECT_TRUE(b.Status.currentMessage().contains(QString::fromStdString(b.Root + "a/b/c/")))
      << b.Status.currentMessage().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, GoneDirectory, ::testing::Values(false, true),
                         [](const auto& caseInfo) {
                           return caseInfo.param ? "Renamed" : "Removed";
                         });

// Files dragged in from another program are offered to be copied or moved into the browsed
// directory, or opened.
struct TDropCase {
  // Becomes the suffix of the test's name, so it may hold only letters and digits.
  const char* Name;
  int Action;  ///< the menu's entry chosen
  // Used as a flag, like Moved below: any text that is not empty means the call is expected.
  const char* Copied;
  const char* Moved;
  int Opened;
};

class DropFromElsewhere : public ::testing::TestWithParam<TDropCase> {};

TEST_P(DropFromElsewhere, OffersCopyMoveAndOpen) {
  const TDropCase& c = GetParam();
  Browser b;
  b.Pictures("p", 2);
  b.Pictures("outside", 1);
  b.Open("p");
  QStringList calls;
  // Makes a handler for either call. The verb is captured by value, because the parameter is gone
  // by the time the handler runs.
  const auto record = [&](const char* verb) {
    return [&calls, verb](TVLBrowserChildWn*, const QString& name, const QString& from,
                          const QString& to) {
      calls << QString("%1 %2 %3 %4").arg(verb, name, from, to);
      return true;
    };
  };
  b.W->OnCopyPicture = record("copy");
  b.W->OnMovePicture = record("move");
  const QString outside = QString::fromStdString(b.Root + "outside/");
  QMimeData data;
  // One local file and one web address. Only the file can be copied, moved or opened, so each
  // choice is expected to act once at most.
  data.setUrls({QUrl::fromLocalFile(outside + "p10.bmp"), QUrl("https://example.org/a.png")});
  // Near the lower right corner, away from the two thumbnails, so the drop lands on empty grid and
  // not on a picture.
  const QPoint at(b.Grid()->viewport()->width() - 5, b.Grid()->viewport()->height() - 5);
  QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b.Grid()->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent move(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b.Grid()->viewport(), &move);
  EXPECT_TRUE(move.isAccepted());
  // A file manager offers both and proposes a move.
  QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  // Sets the proposed action to a move. If the window accepted that, the source program could
  // delete its file, whatever the user then chose from the menu.
  drop.setDropAction(Qt::MoveAction);
  QApplication::sendEvent(b.Grid()->viewport(), &drop);
  EXPECT_EQ(drop.dropAction(), Qt::CopyAction);  // the other program keeps its file
  QMenu* menu = b.W->DroppedFilesMenu();
  EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }));
  QStringList texts;
  for (QAction* a : menu->actions())
    texts << (a->isSeparator() ? "-" : a->text());
  EXPECT_EQ(texts, (QStringList{"Copy here", "Move here", "Open", "-", "Cancel"}));
  // The index counts the separator, which is why Cancel is entry 4 and not 3.
  menu->actions().at(c.Action)->trigger();
  menu->close();
  const QString here = QString::fromStdString(b.Root + "p/");
  QStringList expected;
  if (*c.Copied) expected << QString("copy p10.bmp %1 %2").arg(outside, here);
  if (*c.Moved) expected << QString("move p10.bmp %1 %2").arg(outside, here);
  EXPECT_EQ(calls, expected);
  EXPECT_EQ(b.Opened.size(), static_cast<std::size_t>(c.Opened));
  if (c.Opened) {
    EXPECT_EQ(b.Opened.front(), outside + "p10.bmp");
  }
}

INSTANTIATE_TEST_SUITE_P(Choices, DropFromElsewhere,
                         ::testing::Values(TDropCase{"Copy", 0, "y", "", 0},
                                           TDropCase{"Move", 1, "", "y", 0},
                                           TDropCase{"Open", 2, "", "", 1},
                                           TDropCase{"Cancel", 4, "", "", 0}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(BrowserWindowDrop, TextWithoutFilesIsRefused) {
  Browser b;
  b.Pictures("p", 1);
  b.Open("p");
  QMimeData data;
  data.setText("hello");
  // The enter event goes first, as it would in a real drag; the verdict is read from the move.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b.Grid()->viewport(), &enter);
  QDragMoveEvent move(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(b.Grid()->viewport(), &move);
  EXPECT_FALSE(move.isAccepted());
}

// Captions cut short tell pictures apart by their tooltip, which names the whole file.
TEST(BrowserWindow, ThumbnailTooltipNamesTheWholeFile) {
  Browser b;
  fs::create_directories(b.Dir.Path() / "p");
  // Long enough for the caption to be cut, and the two names differ only at the very end.
  const std::string stem = "Holiday photo on the beach at sunset number ";
  MakePicture(b.Dir.Path() / "p" / (stem + "1.bmp"), 4, 4);
  MakePicture(b.Dir.Path() / "p" / (stem + "2.bmp"), 4, 4);
  b.Open("p");
  for (int i = 0; i < 2; ++i) {
    const QPoint at = b.Centre(i);
    QHelpEvent help(QEvent::ToolTip, at, b.Grid()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(b.Grid()->viewport(), &help);
    EXPECT_EQ(QToolTip::text().toStdString(), stem + std::to_string(i + 1) + ".bmp");
  }
  const QPoint empty(b.Grid()->viewport()->width() - 3, b.Grid()->viewport()->height() - 3);
  QHelpEvent none(QEvent::ToolTip, empty, b.Grid()->viewport()->mapToGlobal(empty));
  QApplication::sendEvent(b.Grid()->viewport(), &none);
  // Qt hides a tooltip after a short delay, so the empty text has to be waited for.
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::text().isEmpty(); }));
}

// With many pictures selected the status bar keeps naming the focused one and counts them.
TEST(BrowserWindow, StatusNamesTheFocusedPictureAndCountsTheSelection) {
  Browser b;
  b.Pictures("p", 4);
  b.Open("p");
  b.W->Activated();
  b.Click(2);
  // Selecting everything leaves the focus on picture 2, and the name and dimensions stay those of
  // p12.bmp.
  b.W->SelectAllPictures();
  EXPECT_EQ(b.Panel(0), "p12.bmp");
  EXPECT_EQ(b.Panel(2), "12 x 5");
  EXPECT_EQ(b.Panel(3), "4 selected");
  b.Click(0, Qt::ControlModifier);  // taken out of the selection
  EXPECT_EQ(b.Panel(3), "3 selected");
  // A plain click reduces the selection to one picture, and the panel goes back from the number
  // selected to the position.
  b.Click(3);
  EXPECT_EQ(b.Panel(0), "p13.bmp");
  EXPECT_EQ(b.Panel(3), "4 of 4");
}

// The recent directories are written whole, and an older list naming a directory twice (or
// with a gap) is read without the repeat.
TEST(BrowserWindow, RecentDirectoriesAreWrittenWholeAndReadWithoutRepeats) {
  Browser b;
  b.Pictures("a", 1);
  b.Pictures("b", 1);
  const QString a = QString::fromStdString(b.Root + "a/");
  const QString bDir = QString::fromStdString(b.Root + "b/");
  auto& stored = b.Store.Key("Vermilux\\Picture_Browser\\Recent_Dirs");
  // Dir3 repeats Dir1, Dir4 is a gap and Dir5 repeats Dir2, so five stored values come down to two
  // directories.
  stored = {{"Dir1", a}, {"Dir2", bDir}, {"Dir3", a}, {"Dir4", ""}, {"Dir5", bDir}};
  // Opens Dir1. It heads the list already, so the visit does not change the order checked below.
  b.Open("");
  QStringList items;
  for (int i = 0; i < b.W->RecentDirsCombo()->count(); ++i)
    items << b.W->RecentDirsCombo()->itemText(i);
  EXPECT_EQ(items, (QStringList{a, bDir}));
  ASSERT_TRUE(b.W->CloseQuery());
  const auto& dirs = b.Store.Keys().at("Vermilux\\Picture_Browser\\Recent_Dirs");
  // All five values are written, the unused ones empty. Otherwise the old Dir3 and Dir5 would
  // survive in the store and come back with the next window.
  EXPECT_EQ(dirs, (vl::test::MemorySettings::TValues{
                      {"Dir1", a}, {"Dir2", bDir}, {"Dir3", ""}, {"Dir4", ""}, {"Dir5", ""}}));
}
