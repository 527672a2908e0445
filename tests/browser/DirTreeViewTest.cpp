// SPDX-License-Identifier: GPL-3.0-or-later
// The directory tree on directories the tests make, with one root: the test's directory.
#include "browser/DirTreeView.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "browser/ExpdNdeLst.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vl::TDirTreeView;

// The temporary stream is closed at the end of the statement, so the file is complete on return.
// The parent directory must already exist; a failed open goes unreported.
void Touch(const fs::path& path) {
  std::ofstream(path) << "x";
}

// A tree whose one root is a fresh directory.
struct Tree {
  vltest::TempDir Dir;
  // Dir is declared first because Root is built from it. The trailing slash matches the form
  // NodePath returns, so expected paths are made by plain joining.
  std::string Root = Dir.Path().string() + "/";
  TDirTreeView T;
  std::vector<std::string> Reported;
  Tree() {
    T.SetRoots({{Root, QStringLiteral("Test"), QIcon()}});
    // Paths are recorded instead of node pointers, so the record stays readable after a refresh.
    // The callback captures this, so a Tree must stay where it was constructed.
    T.OnNodeChange = [this](vl::TCustomDirTreeView* tree, QTreeWidgetItem*, QTreeWidgetItem* node) {
      Reported.push_back(tree->NodePath(node));
    };
  }
  void Make(const std::string& relative) { fs::create_directories(Dir.Path() / relative); }
  // Directories that a test expects at the first reading are made beforehand. Sizing and showing
  // the widget gives the rows real positions, which the drag tests need. A failed ASSERT here
  // leaves only Init, not the calling test.
  void Init() {
    T.resize(300, 400);
    T.show();
    ASSERT_TRUE(T.InitTree());
  }
  QTreeWidgetItem* RootNode() const { return T.topLevelItem(0); }
  static QStringList Texts(const QTreeWidgetItem* node) {
    QStringList texts;
    for (int i = 0; i < node->childCount(); ++i)
      texts << node->child(i)->text(0);
    return texts;
  }
};

TEST(DirTree, ChildrenAreReadOnFirstExpansionWithTheirMarks) {
  Tree t;
  t.Make("b/inner");
  t.Make("A");
  t.Make(".hidden");
  t.Make("empty");
  // The upper-case extension checks that pictures are recognised whatever the case of their
  // suffix; the text file in b must not count as one.
  Touch(t.Dir.Path() / "A" / "x.JPG");
  Touch(t.Dir.Path() / "b" / "y.txt");
  t.Init();
  QTreeWidgetItem* root = t.RootNode();
  EXPECT_FALSE(TDirTreeView::NodeLoaded(root));
  EXPECT_EQ(root->childCount(), 0);
  root->setExpanded(true);
  ASSERT_TRUE(TDirTreeView::NodeLoaded(root));
  EXPECT_EQ(Tree::Texts(root), (QStringList{"A", "b", "empty"}));  // the dot directory is left out
  QTreeWidgetItem* a = root->child(0);
  QTreeWidgetItem* b = root->child(1);
  QTreeWidgetItem* empty = root->child(2);
  EXPECT_TRUE(TDirTreeView::NodeHasPictures(a));
  EXPECT_FALSE(TDirTreeView::NodeHasPictures(b));
  // b has a subdirectory, so it offers the expand button before its own children are read; a
  // directory without subdirectories offers none.
  EXPECT_EQ(b->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  EXPECT_EQ(empty->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
  EXPECT_FALSE(TDirTreeView::NodeLoaded(b));
  EXPECT_EQ(t.T.NodePath(b), t.Root + "b/");
}

TEST(DirTree, SelectPathStopsAtTheDeepestExistingNodeAndReportsItOnce) {
  Tree t;
  t.Make("Photos/2003");
  t.Init();
  // 2004 does not exist, so the walk ends at Photos. Only that final node is reported, not the
  // root passed on the way. The next call shows that a path without its trailing slash works too.
  t.T.SelectPath(t.Root + "Photos/2004/");
  ASSERT_NE(t.T.currentItem(), nullptr);
  EXPECT_EQ(t.T.NodePath(t.T.currentItem()), t.Root + "Photos/");
  EXPECT_EQ(t.Reported, (std::vector<std::string>{t.Root + "Photos/"}));
  t.T.SelectPath(t.Root + "Photos/2003");
  EXPECT_EQ(t.Reported.back(), t.Root + "Photos/2003/");
  EXPECT_EQ(t.Reported.size(), 2u);
  // Names compare exactly.
  EXPECT_EQ(t.T.FindNode(t.Root + "photos/"), nullptr);
  EXPECT_EQ(t.T.FindNode(t.Root + "Photos/2003/"), t.T.currentItem());
}

TEST(DirTree, UserSelectionIsReportedOnce) {
  Tree t;
  t.Make("one");
  t.Make("two");
  t.Init();
  t.RootNode()->setExpanded(true);
  t.T.setCurrentItem(t.RootNode()->child(1));
  // Setting the same item again changes nothing, so it must not add a second report.
  t.T.setCurrentItem(t.RootNode()->child(1));
  EXPECT_EQ(t.Reported, (std::vector<std::string>{t.Root + "two/"}));
}

TEST(DirTree, RefreshKeepsExpandedBranchesAndTheSelection) {
  Tree t;
  t.Make("a/a1/a2");
  t.Make("b/b1");
  t.Init();
  t.T.SelectPath(t.Root + "a/a1/");
  QTreeWidgetItem* b = t.T.FindNode(t.Root + "b/");
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->isExpanded());
  t.Make("c");  // appears after the refresh
  // Clearing removes the report made by SelectPath, so whatever is found at the end comes from the
  // refresh alone.
  t.Reported.clear();
  t.T.RefreshTree();
  // Nodes are looked up again by path and the pointer b is not used after the refresh, so the test
  // does not rely on items surviving it.
  QTreeWidgetItem* a1 = t.T.FindNode(t.Root + "a/a1/");
  ASSERT_NE(a1, nullptr);
  EXPECT_EQ(t.T.currentItem(), a1);
  EXPECT_TRUE(a1->parent()->isExpanded());
  EXPECT_FALSE(t.T.FindNode(t.Root + "b/")->isExpanded());
  EXPECT_EQ(Tree::Texts(t.RootNode()), (QStringList{"a", "b", "c"}));
  EXPECT_TRUE(t.Reported.empty());  // the same directory: nothing new to report
}

TEST(DirTree, RefreshAfterTheSelectedDirectoryWentSelectsNothingThere) {
  Tree t;
  t.Make("gone/deeper");
  t.Init();
  t.T.SelectPath(t.Root + "gone/deeper/");
  // This removes the selected directory together with its parent, so neither node can be restored;
  // the root must still come back expanded.
  fs::remove_all(t.Dir.Path() / "gone");
  t.T.RefreshTree();
  EXPECT_EQ(t.T.FindNode(t.Root + "gone/"), nullptr);
  EXPECT_TRUE(t.RootNode()->isExpanded());
}

TEST(DirTree, NamesThatAreNotUtf8KeepTheirBytes) {
  Tree t;
  const std::string odd = "caf\xe9";  // Latin-1, not valid UTF-8
  t.Make(odd);
  t.Init();
  t.RootNode()->setExpanded(true);
  ASSERT_EQ(t.RootNode()->childCount(), 1);
  // Decoding the lone byte E9 as UTF-8 gives a replacement character that cannot be turned back,
  // so the path has to come from the stored bytes and not from the displayed text.
  EXPECT_EQ(t.T.NodePath(t.RootNode()->child(0)), t.Root + odd + "/");
  t.T.SelectPath(t.Root + odd + "/");
  EXPECT_EQ(t.Reported.back(), t.Root + odd + "/");
}

TEST(DirTree, SymbolicLinkLoopOpensOneLevelAtATime) {
  Tree t;
  t.Make("real");
  // The link points back to its own parent, so real/loop/loop names real again and the tree has no
  // end. Reading one level per step keeps the walk finite, and the path keeps every loop as
  // written instead of being resolved.
  fs::create_directory_symlink(t.Dir.Path() / "real", t.Dir.Path() / "real" / "loop");
  t.Init();
  t.T.SelectPath(t.Root + "real/loop/loop/loop/");
  EXPECT_EQ(t.T.NodePath(t.T.currentItem()), t.Root + "real/loop/loop/loop/");
}

TEST(DirTree, UnreadableDirectoryKeepsItsExpandButtonAndShowsNothing) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  Tree t;
  t.Make("locked");
  fs::permissions(t.Dir.Path() / "locked", fs::perms::none);
  t.Init();
  t.RootNode()->setExpanded(true);
  QTreeWidgetItem* locked = t.RootNode()->child(0);
  EXPECT_EQ(locked->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
  locked->setExpanded(true);
  EXPECT_EQ(locked->childCount(), 0);
  // Access is given back so that the directory can be opened again, for instance when the
  // temporary tree is removed.
  fs::permissions(t.Dir.Path() / "locked", fs::perms::owner_all);
}

// A drag of data entering the tree's viewport, then moved to a point of it. (The application
// sends moves and drops only to the widget that took the entry.)
void DragTo(TDirTreeView& tree, QMimeData& data, QPoint pos) {
  // The events carry only a pointer to data, so the caller's object must outlive the drag. Both
  // are delivered before sendEvent returns, so a test can look at the pending action straight
  // afterwards.
  QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(tree.viewport(), &enter);
  QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(tree.viewport(), &move);
}

TEST(DirTree, RestingOnACollapsedNodeExpandsIt) {
  Tree t;
  t.Make("one/child");
  t.Init();
  t.RootNode()->setExpanded(true);
  t.T.OnDragOver = [](vl::TCustomDirTreeView*, const QMimeData*, QPoint, bool& accept) {
    accept = true;
  };
  t.T.SetExpandOnDragOverTime(20);
  QMimeData data;
  QTreeWidgetItem* one = t.RootNode()->child(0);
  DragTo(t.T, data, t.T.visualItemRect(one).center());
  // No event loop has run since the move, so the timer cannot have fired yet and the action is
  // still pending. The wait below then lets it run.
  EXPECT_EQ(t.T.PendingDragAction(), vl::TCustomDirTreeView::TDragAction::Expand);
  EXPECT_TRUE(QTest::qWaitFor([&] { return one->isExpanded(); }, 2000));
  EXPECT_EQ(one->childCount(), 1);
}

TEST(DirTree, RestingOnTheLastVisibleNodeScrollsToTheEnd) {
  Tree t;
  for (int i = 0; i < 40; ++i)
    t.Make("d" + std::to_string(100 + i));
  t.Init();
  t.T.resize(300, 150);
  t.RootNode()->setExpanded(true);
  // Pending layout work must finish first, or the viewport height and the scroll bar range used
  // below could be out of date.
  QApplication::processEvents();
  t.T.OnDragOver = [](vl::TCustomDirTreeView*, const QMimeData*, QPoint, bool& accept) {
    accept = true;
  };
  t.T.SetScrollOnDragOverTime(5);
  QMimeData data;
  // Three pixels above the lower edge falls on the last row in view, the place that arms scrolling
  // down.
  const QPoint bottom(20, t.T.viewport()->height() - 3);
  DragTo(t.T, data, bottom);
  QScrollBar* bar = t.T.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(t.T.PendingDragAction(), vl::TCustomDirTreeView::TDragAction::ScrollDown);
  // Step by step until the tree's last node shows; then nothing more is armed.
  QTreeWidgetItem* last = t.RootNode()->child(39);
  // No further move is sent, so each scroll step has to arm the next by itself. The wait ends when
  // the top of the last row is inside the viewport and nothing is pending.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        return t.T.visualItemRect(last).top() < t.T.viewport()->height() &&
               t.T.PendingDragAction() == vl::TCustomDirTreeView::TDragAction::None;
      },
      5000));
  // The last row may be only partly in view when scrolling stops, so one step short of the maximum
  // is accepted.
  EXPECT_GE(bar->value(), bar->maximum() - 1);
  t.T.EndDrag();
  EXPECT_EQ(t.T.PendingDragAction(), vl::TCustomDirTreeView::TDragAction::None);
}

TEST(DirTree, DropRemembersTheNodeAndFiresTheEvent) {
  Tree t;
  t.Make("target");
  t.Init();
  t.RootNode()->setExpanded(true);
  t.T.OnDragOver = [](vl::TCustomDirTreeView*, const QMimeData*, QPoint, bool& accept) {
    accept = true;
  };
  int drops = 0;
  t.T.OnFileDragDrop = [&](vl::TCustomDirTreeView*, const QMimeData*, int, int) { ++drops; };
  QMimeData data;
  // visualItemRect gives viewport coordinates, and the events go to the viewport, so the point
  // needs no conversion.
  const QPoint at = t.T.visualItemRect(t.RootNode()->child(0)).center();
  DragTo(t.T, data, at);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(t.T.viewport(), &drop);
  EXPECT_EQ(drops, 1);
  EXPECT_EQ(t.T.DragDropPath(), t.Root + "target/");
}

TEST(DirTree, SystemRootsAreTheFileSystemRootHomeAndMountedDirectories) {
  const std::vector<vl::TDirTreeRoot> roots = vl::TCustomDirTreeView::SystemRoots();
  ASSERT_FALSE(roots.empty());
  EXPECT_EQ(roots.front().Path, "/");
  // QDir::homePath gives no trailing slash, while the paths of the roots end in one.
  const std::string home = QDir::homePath().toStdString() + "/";
  EXPECT_TRUE(std::any_of(roots.begin(), roots.end(),
                          [&](const vl::TDirTreeRoot& r) { return r.Path == home; }));
  for (const vl::TDirTreeRoot& root : roots) {
    EXPECT_EQ(root.Path.back(), '/') << root.Path;
    EXPECT_TRUE(fs::is_directory(root.Path)) << root.Path;
    EXPECT_FALSE(root.Text.isEmpty()) << root.Path;
  }
}

TEST(ExpdNodeList, RecordsOwnTheirChildrenAndMatchExactly) {
  vl::TExpdNodeList list;
  // Add hands back the new record, so 2004 goes into the child list of Photos and does not count
  // in the outer list.
  list.Add("Photos").Children->Add("2004");
  list.Add("photos");
  EXPECT_EQ(list.IndexOfText("photos"), 1);
  EXPECT_EQ(list.Item(0).Children->Count(), 1);
  list.Delete(0);
  // Only photos is left; a lookup that ignored case would find it here and not return -1.
  EXPECT_EQ(list.IndexOfText("Photos"), -1);
  EXPECT_EQ(list.Count(), 1);
}

}  // namespace
