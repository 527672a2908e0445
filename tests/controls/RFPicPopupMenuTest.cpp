// SPDX-License-Identifier: GPL-3.0-or-later
// The recent-files menus: the order and limit of entries, thumbnails that arrive after their
// entry (or are dropped when it has gone), the popup's update, the thumbnail file, drawing.
#include "controls/RFPicPopupMenu.h"

#include <sys/time.h>

#include <memory>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "imaging/ColourProfile.h"
#include "imaging/FileDate.h"
#include "imaging/PictureMetadata.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"

namespace {

using vl::TRecentFileItem;
using vl::TRecentFilesPicPopupMenu;
using vl::TRecentFilesPopupMenu;

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

void SetFileTime(const std::string& path, long seconds) {
  const timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// Pictures of distinct sizes in a fresh directory.
struct Pictures {
  vltest::TempDir Dir;
  std::string Make(const std::string& name, int w, int h, unsigned seed = 1) {
    vltest::RandomPicture(w, h, seed).SaveToFile(Dir.File(name));
    return Dir.File(name);
  }
};

// Every job has handed its result over (or dropped it).
void WaitForJobs(const TRecentFilesPicPopupMenu& menu) {
  QTRY_COMPARE_WITH_TIMEOUT(menu.PendingJobs(), 0, 20000);
}

QStringList Captions(const TRecentFilesPopupMenu& menu) {
  QStringList captions;
  for (int i = 0; i < menu.Count(); ++i)
    captions << menu.Item(i)->text();
  return captions;
}

TEST(RecentFilesPopupMenu, NewestFirstLimitedAndRotatedOnReuse) {
  TRecentFilesPopupMenu menu;
  for (const char* name : {"/a", "/b", "/c", "/d", "/e", "/f"})
    menu.AddFile(name);
  EXPECT_EQ(Captions(menu), (QStringList{"/f", "/e", "/d", "/c", "/b"}));  // "/a" dropped
  for (int i = 0; i < menu.Count(); ++i)
    menu.Item(i)->Tag = 100 + i;
  menu.Item(2)->Thumbnail = vl::TXBitmap(3, 2);
  // The third entry's contents go to the top; the first two move down one place.
  TRecentFileItem* top = menu.AddFile("/d");
  EXPECT_EQ(top, menu.Item(0));
  EXPECT_EQ(Captions(menu), (QStringList{"/d", "/f", "/e", "/c", "/b"}));
  EXPECT_EQ(menu.Item(0)->Tag, 102);
  EXPECT_EQ(menu.Item(0)->Thumbnail.Width(), 3);
  EXPECT_EQ(menu.Item(1)->Tag, 100);
  EXPECT_TRUE(menu.Item(1)->Thumbnail.Empty());
  EXPECT_EQ(menu.Item(2)->Tag, 101);
  // A name differing only in case is another file here.
  menu.AddFile("/D");
  EXPECT_EQ(Captions(menu), (QStringList{"/D", "/d", "/f", "/e", "/c"}));
  menu.AddFile("/D");
  EXPECT_EQ(menu.Count(), 5);
  menu.SetMaxFileList(2);
  EXPECT_EQ(Captions(menu), (QStringList{"/D", "/d"}));
  menu.RemoveFile("/d");
  menu.RemoveFile("/nothing");
  EXPECT_EQ(Captions(menu), QStringList{"/D"});
  EXPECT_EQ(menu.actions().size(), 1);
}

TEST(RecentFilesPopupMenu, InvalidIndexIsAnError) {
  TRecentFilesPopupMenu menu;
  menu.AddFile("/a");
  int deleted = 0;
  menu.OnDeleteItem = [&](TRecentFilesPopupMenu*, TRecentFileItem*) { ++deleted; };
  EXPECT_EQ(vltest::MessageOf<vl::ERecentFilesPopUpMenuError>([&] { menu.DeleteItem(1); }),
            "Invalid item index 1");
  EXPECT_EQ(
      vltest::MessageOf<vl::ERecentFilesPopUpMenuError>([&] { menu.SetItemCaption(-1, "x"); }),
      "Invalid item index -1");
  menu.DeleteItem(0);
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(menu.Count(), 0);
}

TEST(RecentFilesPicPopupMenu, ThumbnailArrivesAfterTheEntry) {
  Pictures pics;
  const std::string a = pics.Make("a.bmp", 100, 75);
  TRecentFilesPicPopupMenu menu;
  int clicked = 0;
  menu.DefaultOnItemClick = [&](TRecentFileItem*) { ++clicked; };
  TRecentFileItem* item = menu.AddFile(Q(a));
  // Nothing waited for the picture: the hand-over needs the event loop.
  EXPECT_TRUE(item->Thumbnail.Empty());
  std::int32_t date = 0;
  ASSERT_TRUE(vl::GetFileDate(a, date));
  EXPECT_EQ(item->Tag, date);
  WaitForJobs(menu);
  EXPECT_EQ(item->Thumbnail.Width(), 80);
  EXPECT_EQ(item->Thumbnail.Height(), 60);
  item->trigger();
  EXPECT_EQ(clicked, 1);
}

// A file whose picture was just read gets its thumbnail from that picture at once, the same as
// the one read from the file; only the sRGB copy of a profiled picture comes later.
TEST(RecentFilesPicPopupMenu, APictureJustReadGivesItsThumbnailAtOnce) {
  Pictures pics;
  const std::string plain = pics.Make("plain.jpg", 640, 480, 3);
  vl::TPictureMetadata wide;
  wide.Icc = vltest::WideGamutProfile();
  const std::string profiled = pics.Dir.File("wide.png");
  vl::WritePictureFile(vltest::RandomPicture(300, 200, 4), profiled, wide);
  TRecentFilesPicPopupMenu menu;
  for (const std::string& path : {plain, profiled}) {
    SCOPED_TRACE(path);
    vl::TXBitmap picture;
    picture.LoadFromFile(path);
    TRecentFileItem* item = menu.AddReadFile(Q(path), picture);
    vl::TXBitmap fromFile;
    ASSERT_TRUE(vl::MakeMenuThumbnail(path, fromFile));
    EXPECT_TRUE(vltest::SamePixels(item->Thumbnail, fromFile));
    std::int32_t date = 0;
    ASSERT_TRUE(vl::GetFileDate(path, date));
    EXPECT_EQ(item->Tag, date);
  }
  WaitForJobs(menu);
  const TRecentFileItem* item = menu.Item(menu.IndexOfFile(Q(profiled)));
  const auto transform = vl::SrgbTransformFor(vl::TBytes(wide.Icc));
  ASSERT_NE(transform, nullptr);
  EXPECT_TRUE(vltest::SamePixels(item->ShownThumbnail, transform->Converted(item->Thumbnail)));
  EXPECT_TRUE(menu.Item(menu.IndexOfFile(Q(plain)))->ShownThumbnail.Empty());
  // A later AddFile reads the file as before.
  const std::string other = pics.Make("other.bmp", 100, 75);
  EXPECT_TRUE(menu.AddFile(Q(other))->Thumbnail.Empty());
  WaitForJobs(menu);
  EXPECT_EQ(menu.Item(0)->Thumbnail.Width(), 80);
}

TEST(RecentFilesPicPopupMenu, LateResultsForGoneOrChangedEntriesAreDropped) {
  Pictures pics;
  const QString a = Q(pics.Make("a.bmp", 40, 30)), b = Q(pics.Make("b.bmp", 20, 10));
  TRecentFilesPicPopupMenu menu;
  menu.AddFile(a);
  menu.AddFile(b);
  // Rotating the contents gives each entry the other file: neither job's result fits.
  menu.AddFile(a);
  menu.AddFile(Q(pics.Make("c.bmp", 30, 30)));
  menu.RemoveFile(Q(pics.Dir.File("c.bmp")));
  WaitForJobs(menu);
  ASSERT_EQ(Captions(menu), (QStringList{a, b}));
  EXPECT_TRUE(menu.Item(0)->Thumbnail.Empty());
  EXPECT_TRUE(menu.Item(1)->Thumbnail.Empty());
}

TEST(RecentFilesPicPopupMenu, JobsOutliveADestroyedMenu) {
  Pictures pics;
  const QString a = Q(pics.Make("a.jpg", 1200, 900));
  {
    TRecentFilesPicPopupMenu menu;
    menu.AddFile(a);
    // Nothing has handed the result over: the menu goes with its job still out.
    ASSERT_EQ(menu.PendingJobs(), 1);
  }
  // The job ends on the pool with no menu to hand over to; a hand-over reaching the destroyed
  // menu is a use after free, which the sanitizer build reports.
  ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(20000));
  QCoreApplication::processEvents();
  // The pool still serves, and the picture is unharmed: a new menu's job for it delivers.
  TRecentFilesPicPopupMenu next;
  TRecentFileItem* item = next.AddFile(a);
  WaitForJobs(next);
  EXPECT_EQ(item->Thumbnail.Width(), 80);
  EXPECT_EQ(item->Thumbnail.Height(), 60);
}

TEST(RecentFilesPicPopupMenu, PopupDropsGoneAndUnfinishedEntriesAndRenewsChangedOnes) {
  Pictures pics;
  const std::string a = pics.Make("a.bmp", 40, 30), b = pics.Make("b.bmp", 60, 75);
  TRecentFilesPicPopupMenu menu;
  menu.AddFile(Q(a));
  menu.AddFile(Q(b));
  WaitForJobs(menu);
  // Changed on the disk: new content and date; a new thumbnail at once.
  SetFileTime(a, 1000000000);
  pics.Make("b.bmp", 100, 75, 9);
  SetFileTime(b, 1100000000);
  menu.UpdateItems();
  ASSERT_EQ(menu.Count(), 2);
  EXPECT_EQ(menu.Item(0)->Thumbnail.Width(), 80);  // b is 100 x 75 now
  EXPECT_EQ(menu.Item(0)->Tag, vl::DosDateTimeFromUnixTime(1100000000));
  EXPECT_EQ(menu.Item(1)->Thumbnail.Width(), 40);
  // Deleted from the disk.
  QFile::remove(Q(b));
  // Opened just now: its job has not handed over yet.
  menu.AddFile(Q(pics.Make("c.bmp", 10, 10)));
  menu.UpdateItems();
  EXPECT_EQ(Captions(menu), QStringList{Q(a)});
  WaitForJobs(menu);
  EXPECT_EQ(menu.Count(), 1);
}

TEST(RecentFilesPicPopupMenu, ThumbnailFileRoundTrip) {
  Pictures pics;
  const std::string a = pics.Make("a.bmp", 40, 30), b = pics.Make("b.gif", 60, 75);
  const QString rfp = Q(pics.Dir.File("Vermilux.rfp"));
  {
    TRecentFilesPicPopupMenu menu;
    menu.SetFileHeaderName("Vermilux RFP");
    menu.FileNamePath = rfp;
    menu.AddFile(Q(a));
    menu.AddFile(Q(b));
    menu.AddFile(Q(pics.Dir.File("never-there.bmp")));
    WaitForJobs(menu);
    ASSERT_TRUE(menu.SaveThumbnails());
  }
  SetFileTime(a, 1000000000);  // changed since its thumbnail was made
  TRecentFilesPicPopupMenu menu;
  menu.SetFileHeaderName("Vermilux RFP");
  menu.FileNamePath = rfp;
  ASSERT_TRUE(menu.LoadThumbnails());
  EXPECT_FALSE(menu.LoadingCurrent);
  // The missing file and its empty thumbnail are left out.
  ASSERT_EQ(Captions(menu), (QStringList{Q(b), Q(a)}));
  EXPECT_EQ(menu.Item(0)->Thumbnail.Width(), 56);  // from the file
  // a's thumbnail is made again; b's file is only asked for its colours.
  EXPECT_EQ(menu.PendingJobs(), 2);
  EXPECT_TRUE(menu.Item(1)->Thumbnail.Empty());
  WaitForJobs(menu);
  EXPECT_EQ(menu.Item(1)->Thumbnail.Width(), 40);

  TRecentFilesPicPopupMenu other;
  other.FileNamePath = rfp;  // "Pic Popup File" is not "Vermilux RFP"
  EXPECT_FALSE(other.LoadThumbnails());
  EXPECT_EQ(other.Count(), 0);
}

TEST(RecentFilesPicPopupMenu, DamagedThumbnailFileIsIgnoredAsAWhole) {
  Pictures pics;
  const std::string a = pics.Make("a.bmp", 40, 30);
  const QString rfp = Q(pics.Dir.File("Vermilux.rfp"));
  {
    TRecentFilesPicPopupMenu menu;
    menu.FileNamePath = rfp;
    menu.AddFile(Q(a));
    menu.AddFile(Q(pics.Make("b.bmp", 20, 20)));
    WaitForJobs(menu);
    ASSERT_TRUE(menu.SaveThumbnails());
  }
  std::string bytes = vltest::ReadFileBytes(rfp.toStdString());
  bytes.resize(bytes.size() - 10);  // the last thumbnail cut short
  vltest::WriteFileBytes(rfp.toStdString(), bytes);
  TRecentFilesPicPopupMenu menu;
  menu.FileNamePath = rfp;
  EXPECT_FALSE(menu.LoadThumbnails());
  EXPECT_EQ(menu.Count(), 0);
}

TEST(RecentFilesPicPopupMenu, EntriesAreMeasuredAndDrawnAroundTheirThumbnail) {
  TRecentFilesPicPopupMenu menu;
  menu.DoubleBuffered = true;
  TRecentFileItem* item = menu.AddFile("/no/such/file.bmp");
  item->Thumbnail = vltest::RandomPicture(56, 70, 4);
  EXPECT_EQ(menu.MeasureItem(item, QSize(120, 22)), QSize(220, 78));
  EXPECT_EQ(menu.MeasureItem(item, QSize(120, 90)), QSize(220, 98));

  const QRect rect(0, 10, 300, 78);
  QImage image(300, 100, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    menu.DrawItem(painter, item, rect, false);
  }
  // The thumbnail at x = 5 + (80 - 56) / 2 = 17, y = 10 + (78 - 70) / 2 = 14.
  for (const QPoint p : {QPoint(0, 0), QPoint(55, 69)}) {
    const vl::TColor c = item->Thumbnail.Pixel(p.x(), p.y());
    EXPECT_EQ(image.pixelColor(17 + p.x(), 14 + p.y()),
              QColor(c & 255, c >> 8 & 255, c >> 16 & 255));
  }
  // A sunken edge two pixels out, the menu colour between thumbnail and caption.
  EXPECT_NE(image.pixelColor(15, 14), menu.palette().color(QPalette::Window));
  EXPECT_EQ(image.pixelColor(90, 40), menu.palette().color(QPalette::Window));
  bool captionDrawn = false;
  for (int x = 95; x < 300; ++x)
    for (int y = 10; y < 88; ++y)
      captionDrawn |= image.pixelColor(x, y) != menu.palette().color(QPalette::Window);
  EXPECT_TRUE(captionDrawn);
  EXPECT_EQ(image.pixelColor(0, 5), QColor(Qt::black));  // nothing outside the rectangle
}

// A picture in a wide-gamut space shows its thumbnail in sRGB while the colours are managed,
// and its own pixels when they are not; the thumbnail file keeps the file's pixels, and a
// thumbnail read back from it gets its sRGB copy again.
TEST(RecentFilesPicPopupMenu, ThumbnailsAreShownInSrgbWhenColoursAreManaged) {
  Pictures pics;
  vl::TPictureMetadata wide;
  wide.Icc = vltest::WideGamutProfile();
  const std::string profiled = pics.Dir.File("wide.png");
  vl::WritePictureFile(vltest::RandomPicture(80, 60, 7), profiled, wide);
  const std::string plain = pics.Make("plain.png", 80, 60, 7);
  const auto transform = vl::SrgbTransformFor(vl::TBytes(wide.Icc));
  ASSERT_NE(transform, nullptr);
  const QString rfp = Q(pics.Dir.File("Vermilux.rfp"));
  const auto expectShown = [&](const TRecentFilesPicPopupMenu& menu) {
    const TRecentFileItem* item = menu.Item(menu.IndexOfFile(Q(profiled)));
    ASSERT_FALSE(item->Thumbnail.Empty());
    EXPECT_TRUE(vltest::SamePixels(item->ShownThumbnail, transform->Converted(item->Thumbnail)));
    EXPECT_EQ(&menu.ShownThumbnail(item), &item->ShownThumbnail);
    const TRecentFileItem* other = menu.Item(menu.IndexOfFile(Q(plain)));
    EXPECT_TRUE(other->ShownThumbnail.Empty());
    EXPECT_EQ(&menu.ShownThumbnail(other), &other->Thumbnail);
  };
  {
    TRecentFilesPicPopupMenu menu;
    menu.FileNamePath = rfp;
    menu.AddFile(Q(profiled));
    menu.AddFile(Q(plain));
    WaitForJobs(menu);
    expectShown(menu);
    // Moved up by a reopening, the entry's contents keep their sRGB copy.
    menu.AddFile(Q(profiled));
    expectShown(menu);
    const TRecentFileItem* item = menu.Item(0);
    menu.SetColourManaged(false);
    EXPECT_EQ(&menu.ShownThumbnail(item), &item->Thumbnail);
    menu.SetColourManaged(true);
    ASSERT_TRUE(menu.SaveThumbnails());
  }
  TRecentFilesPicPopupMenu menu;
  menu.FileNamePath = rfp;
  ASSERT_TRUE(menu.LoadThumbnails());
  WaitForJobs(menu);
  expectShown(menu);
}

}  // namespace
