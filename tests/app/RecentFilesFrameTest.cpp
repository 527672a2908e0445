// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's recent files and print command: entries added on open and save, removed on a
// failed open, kept in "Vermilux.rfp" beside the settings file from one run to the next.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/VLMain.h"
#include "app/XMLRegFile.h"
#include "controls/RFPicPopupMenu.h"
#include "controls/SettingsKeys.h"
#include "documents/VLPicChildWn.h"
#include "tests/documents/ModalDriver.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"

namespace {

using enum vl::TCommandId;

// The settings file and the test pictures share one directory, so "Vermilux.rfp" turns up there
// too.
struct TPictureDir {
  vltest::TempDir Dir;
  QString Settings = QString::fromStdString(Dir.File("Vermilux.xml"));
  // The length of the name is the random seed: "a.bmp" and "b.bmp" both have 5 characters and so
  // hold the same pixels at the same size. Tests tell them apart by path. The full path is
  // returned, ready for OpenPicture().
  QString Picture(const std::string& name, int w = 100, int h = 75) {
    vltest::RandomPicture(w, h, static_cast<unsigned>(name.size())).SaveToFile(Dir.File(name));
    return QString::fromStdString(Dir.File(name));
  }
};

// The captions are full paths, in menu order, so tests can compare them directly with what
// Picture() returned.
QStringList Captions(const vl::TRecentFilesPopupMenu* menu) {
  QStringList captions;
  for (int i = 0; i < menu->Count(); ++i)
    captions << menu->Item(i)->text();
  return captions;
}

// Runs the event loop until no job is left, for 20 seconds at most. The macro returns from the
// function on failure, which is why this is a void function.
void WaitForThumbnails(const vl::TRecentFilesPicPopupMenu* menu) {
  QTRY_COMPARE_WITH_TIMEOUT(menu->PendingJobs(), 0, 20000);
}

TEST(RecentFilesFrame, TheMenuSitsInTheFileMenuAndOnTheOpenButton) {
  TPictureDir dir;
  vl::TVermiluxMain frame(dir.Settings);
  vl::TRecentFilesPicPopupMenu* menu = frame.RecentFilesPopupMenu();
  // The submenu belongs to the third entry of the File menu, index 2.
  EXPECT_EQ(frame.Menu(vl::TMenuId::File)->actions().value(2)->menu(), menu);
  EXPECT_EQ(menu->title(), "Recent Files");
  EXPECT_EQ(menu->FileHeaderName(), "Vermilux RFP");
  EXPECT_EQ(menu->MaxFileList(), 5);
  EXPECT_TRUE(menu->DoubleBuffered);
  EXPECT_EQ(menu->FileNamePath, QString::fromStdString(dir.Dir.File("Vermilux.rfp")));
  auto* open = qobject_cast<QToolButton*>(
      frame.ToolBar(vl::TToolBarId::File)->widgetForAction(frame.Action(ActOpenPic)));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->menu(), menu);
}

TEST(RecentFilesFrame, OpenAndSaveAddFailedOpenRemovesAndAnEntryOpensItsFile) {
  TPictureDir dir;
  vl::TVermiluxMain frame(dir.Settings);
  const QString a = dir.Picture("a.bmp"), b = dir.Picture("b.bmp");
  vl::TRecentFilesPicPopupMenu* menu = frame.RecentFilesPopupMenu();
  EXPECT_FALSE(frame.Action(ActPrintPic)->isEnabled());
  ASSERT_TRUE(frame.OpenPicture(a));
  ASSERT_TRUE(frame.OpenPicture(b));
  EXPECT_TRUE(frame.Action(ActPrintPic)->isEnabled());
  EXPECT_EQ(Captions(menu), (QStringList{b, a}));
  // Saving the older picture puts it on top.
  vl::TVLPicChildWin* first = qobject_cast<vl::TVLPicChildWin*>(frame.Documents().first());
  // The first document is a, because it was opened first.
  ASSERT_TRUE(frame.SavePicture(first));
  EXPECT_EQ(Captions(menu), (QStringList{a, b}));
  // b spoilt on the disk and its window gone: opening it fails and it leaves the menu.
  frame.Documents().last()->parentWidget()->close();
  // The closed window is deleted by a deferred event, which has to be sent by hand since no event
  // loop runs here.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  vltest::WriteFileBytes(b.toStdString(), "not a picture");
  vltest::ModalDriver driver;
  // The answer is queued before the open, because the error box is modal and OpenPicture() returns
  // only once it is closed.
  driver.Answer(QMessageBox::Ok);
  EXPECT_FALSE(frame.OpenPicture(b));
  EXPECT_EQ(Captions(menu), QStringList{a});
  // Choosing an entry opens its file.
  frame.Documents().first()->parentWidget()->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_EQ(frame.Documents().size(), 0);
  menu->Item(0)->trigger();
  ASSERT_EQ(frame.Documents().size(), 1);
  EXPECT_EQ(qobject_cast<vl::TVLPicChildWin*>(frame.Documents().first())->FileName(), a);
  WaitForThumbnails(menu);
}

TEST(RecentFilesFrame, EntriesAndTheLimitComeBackAfterARestart) {
  TPictureDir dir;
  const QString a = dir.Picture("a.bmp"), b = dir.Picture("b.jpg", 60, 75);
  {
    vl::TVermiluxMain frame(dir.Settings);
    ASSERT_TRUE(frame.OpenPicture(a));
    ASSERT_TRUE(frame.OpenPicture(b));
    frame.RecentFilesPopupMenu()->SetMaxFileList(4);
    WaitForThumbnails(frame.RecentFilesPopupMenu());
    ASSERT_TRUE(frame.close());
  }
  ASSERT_TRUE(QFile::exists(QString::fromStdString(dir.Dir.File("Vermilux.rfp"))));
  vl::TVermiluxMain frame(dir.Settings);
  const vl::TRecentFilesPicPopupMenu* menu = frame.RecentFilesPopupMenu();
  EXPECT_EQ(Captions(menu), (QStringList{b, a}));
  EXPECT_EQ(menu->MaxFileList(), 4);
  // The thumbnails come from the file, there at once; the jobs only ask the pictures' files
  // for their colours.
  EXPECT_EQ(menu->Item(0)->Thumbnail.Width(), 56);
  EXPECT_EQ(menu->Item(1)->Thumbnail.Width(), 80);
  EXPECT_EQ(menu->PendingJobs(), 2);
  WaitForThumbnails(menu);
}

}  // namespace
