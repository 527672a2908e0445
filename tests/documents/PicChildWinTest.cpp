// SPDX-License-Identifier: GPL-3.0-or-later
#include "documents/VLPicChildWn.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QStyleOptionTitleBar>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "controls/AppGlobals.h"
#include "controls/FileNameText.h"
#include "controls/SimpleHintWin.h"
#include "editing/PictureDocument.h"
#include "imaging/PicSelection.h"
#include "imaging/XBitmap.h"
#include "tests/support/ExifJpeg.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"
#include "view/PictureScrollBx.h"

namespace {

using vl::TVLPicChildWin;
constexpr vl::TColor kRed = vl::RGBColor(255, 0, 0);
constexpr vl::TColor kBlue = vl::RGBColor(0, 0, 255);
// Full green, (0, 255, 0), is the colour Qt names Qt::green, so a pixel set to kLime in a picture
// is compared with Qt::green when it is read back from the screen.
constexpr vl::TColor kLime = vl::RGBColor(0, 255, 0);

// A document area of its own with a free area the test decides.
struct TestFrame : vl::TDocumentFrame {
  // Read through FreeArea() when a window is fitted, so a test that wants another size has to set
  // it before NewPicture, which already fits once.
  QSize Free{800, 600};
  QSize FreeArea() const override { return Free; }
};

// The document area and the frame that the windows under test are given. Frame is declared before
// Area and so is destroyed after it: the windows hold a pointer to Frame, and the area takes them
// down with it while that pointer still holds. Add hands a window over to the area, so a test must
// not delete the pointer it gets back.
struct Host {
  TestFrame Frame;
  QMdiArea Area;
  Host() {
    Area.resize(1000, 800);
    Area.show();
  }
  // Puts the window into a sub-window at the given place, as the main frame does.
  QMdiSubWindow* Add(TVLPicChildWin* window, QPoint place = {0, 0}) {
    QMdiSubWindow* sub = Area.addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    // The place is set before the fit, since the fit uses the room that is left from there: at x
    // 600 in a free area 800 wide, 200 pixels remain. Fitting first would size the window for (0,
    // 0).
    sub->move(place);
    window->FitToPicture();
    QApplication::processEvents();
    return sub;
  }
  TVLPicChildWin* NewPicture(int w, int h, QPoint place = {0, 0}) {
    auto* window = new vl::TVLNewPicChildWin(nullptr, &Frame, "New Picture #1", w, h, kRed);
    Add(window, place);
    return window;
  }
};

// Sends one wheel event to the middle of the target, with the turn given as an angle delta, where
// 120 is one notch. sendEvent returns after the event has been handled, so the caller can check
// the result on the next line.
void SendWheel(QWidget* target, int delta) {
  const QPointF pos(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent event(pos, target->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

TEST(PicChildWin, NewPictureHasItsNameCaptionAndPixels) {
  Host host;
  TVLPicChildWin* window = host.NewPicture(40, 30);
  EXPECT_EQ(window->windowTitle(), "New Picture #1 [1:1]");
  EXPECT_EQ(window->SubWindow()->windowTitle(), "New Picture #1 [1:1]");
  EXPECT_EQ(window->Kind(), vl::dkPicture);
  EXPECT_TRUE(window->FileName().isEmpty());
  EXPECT_FALSE(window->Modified());
  EXPECT_EQ(window->Bitmap().Width(), 40);
  EXPECT_EQ(window->ExtraBtnHintStr(), "Resize window to best fit");
  // What is on the screen: the red picture in the view's client area.
  vl::TPictureScrollBox* view = window->PictureScrollBox();
  // grab() paints the surface into a picture in memory, so the check doesn't depend on other
  // windows lying over it. At 1:1 the pixel (39, 29) is the last one of the 40 x 30 picture, which
  // shows that nothing is cut off at the right or the bottom.
  const QImage shot = view->PaintSurface()->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(Qt::red));
  EXPECT_EQ(QColor(shot.pixel(39, 29)), QColor(Qt::red));
}

TEST(PicChildWin, BestFitWithRoomShowsThePictureExactly) {
  Host host;
  TVLPicChildWin* window = host.NewPicture(100, 50, QPoint(10, 20));
  // Setting the zoom refits the window by itself; no FitToPicture is called after it. The 100 x 50
  // picture becomes 200 x 100, which still fits from (10, 20), so the size is the zoomed picture
  // plus the frame and the place stays.
  window->SetZoom(2, -1, -1);
  QMdiSubWindow* sub = window->SubWindow();
  EXPECT_EQ(sub->size(), QSize(200 + window->FrameWidth(), 100 + window->FrameHeight()));
  EXPECT_EQ(sub->pos(), QPoint(10, 20));
  // The frame measures are right: the view's client area is exactly the zoomed picture.
  EXPECT_EQ(window->PictureScrollBox()->ClientWidth(), 200);
  EXPECT_EQ(window->PictureScrollBox()->ClientHeight(), 100);
  EXPECT_FALSE(window->FitToPicture());  // already fitted: nothing changes
}

// One row of the fit table. ExtraWidth and ExtraHeight count scroll bar thicknesses, 0 or 1 here,
// to be added to picture plus frame. They are not looked at when the flag for that direction is
// true, as the window then reaches the edge of the free area.
struct FitCase {
  const char* Name;
  int PictureWidth, PictureHeight;
  QSize Free;
  QPoint Place;
  // Expected size, with -1 meaning "the free area from the window's place".
  int ExtraWidth, ExtraHeight;  // added to zoomed picture + frame when >= 0
  bool WidthToEdge, HeightToEdge;
};

class PicChildWinFit : public ::testing::TestWithParam<FitCase> {};

TEST_P(PicChildWinFit, SizesTheWindowByTheFreeArea) {
  const FitCase& c = GetParam();
  Host host;
  host.Frame.Free = c.Free;
  // Add has already fitted this window once. The second fit below runs with the window at its
  // fitted size, so the expected size also has to hold when fitting starts from there.
  TVLPicChildWin* window = host.NewPicture(c.PictureWidth, c.PictureHeight, c.Place);
  window->FitToPicture();
  const QSize size = window->SubWindow()->size();
  const vl::TPictureScrollBox* view = window->PictureScrollBox();
  const int wantW = c.PictureWidth + window->FrameWidth();
  const int wantH = c.PictureHeight + window->FrameHeight();
  // The room runs from the window's place to the edge of the free area. For LargerThanFree that is
  // 800 - 30 = 770 by 600 - 40 = 560.
  const int freeW = c.Free.width() - c.Place.x();
  const int freeH = c.Free.height() - c.Place.y();
  // A scroll bar needed in one direction takes room from the other. A picture 200 x 900 in 800 x
  // 600 has to scroll vertically, and without the added bar width the bar would cover part of its
  // 200 columns and call for a horizontal bar too.
  EXPECT_EQ(size.width(),
            c.WidthToEdge ? freeW : wantW + c.ExtraWidth * view->VertScrollBarWidth());
  EXPECT_EQ(size.height(),
            c.HeightToEdge ? freeH : wantH + c.ExtraHeight * view->HorzScrollBarHeight());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PicChildWinFit,
    ::testing::Values(
        FitCase{"Fits", 120, 80, {800, 600}, {0, 0}, 0, 0, false, false},
        FitCase{"LargerThanFree", 2000, 1500, {800, 600}, {30, 40}, 0, 0, true, true},
        // Fits in width, not in height: the vertical scroll bar's width is added.
        FitCase{"TallGetsScrollBarWidth", 200, 900, {800, 600}, {0, 0}, 1, 0, false, true},
        // Fits in height, not in width: the horizontal scroll bar's height is added.
        FitCase{"WideGetsScrollBarHeight", 1500, 100, {800, 600}, {0, 0}, 0, 1, true, false},
        // The window's place counts: from x 600 only 200 pixels are left.
        FitCase{"PlaceLeavesLessRoom", 250, 50, {800, 600}, {600, 0}, 0, 1, true, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(PicChildWin, MaximisedWindowIsNeverResized) {
  Host host;
  TVLPicChildWin* window = host.NewPicture(50, 40);
  QMdiSubWindow* sub = window->SubWindow();
  sub->showMaximized();
  QApplication::processEvents();
  const QSize before = sub->size();
  // BestFit reports by its result whether it changed the size, and for a maximised window it
  // refuses even a size that would fit. The zoom and the caption still follow SetZoom; it is the
  // sub-window's size that has to stay.
  EXPECT_FALSE(window->BestFit(10, 10));
  window->SetZoom(3, -1, -1);
  window->ExtraBtnPressed();
  EXPECT_EQ(sub->size(), before);
  EXPECT_EQ(window->Zoom(), 3);
  EXPECT_EQ(window->windowTitle(), "New Picture #1 [3:1]");
}

TEST(PicChildWin, WheelStepsThroughTheZoomLevelsAndTheCaptionFollows) {
  Host host;
  TVLPicChildWin* window = host.NewPicture(20, 20);
  // Gets one entry for each notification. The first notch gives 1, the double notch out gives 2,
  // since its steps are notified one by one, and the twenty notches in give 20, which makes the 23
  // expected further down.
  std::vector<unsigned> flags;
  window->OnChange = [&](TVLPicChildWin*, unsigned f) { flags.push_back(f); };
  QWidget* surface = window->PictureScrollBox()->PaintSurface();

  SendWheel(surface, 120);
  EXPECT_EQ(window->Zoom(), 2);
  EXPECT_EQ(window->windowTitle(), "New Picture #1 [2:1]");
  // The window grew with the zoom (in height: its width is held by the caption's room).
  EXPECT_EQ(window->PictureScrollBox()->ClientHeight(), 40);

  SendWheel(surface, -240);  // two notches out: 1:1, then the first reduction
  // The levels go from 1 straight to -2, where a negative zoom is a reduction: -2 is shown as 1:2.
  // There is no step at 0 or -1, so two notches out from 2 pass 1 and end at -2.
  EXPECT_EQ(window->Zoom(), -2);
  EXPECT_EQ(window->windowTitle(), "New Picture #1 [1:2]");
  for (int i = 0; i < 20; ++i)
    SendWheel(surface, 120);
  // From -2 the first notch leads to 1 and fourteen more lead to 15, the largest level. The last
  // five of the twenty are refused and leave the zoom where it is.
  EXPECT_EQ(window->Zoom(), 15);
  EXPECT_EQ(window->windowTitle(), "New Picture #1 [15:1]");
  // Every notch notified zoom and view size, also the refused ones.
  ASSERT_EQ(flags.size(), 23u);
  for (unsigned f : flags)
    EXPECT_EQ(f & (vl::pcZoom | vl::pcViewSize), unsigned(vl::pcZoom | vl::pcViewSize));
  EXPECT_FALSE(window->Modified());

  // Half notches add up.
  SendWheel(surface, -60);
  EXPECT_EQ(window->Zoom(), 15);
  SendWheel(surface, -60);
  EXPECT_EQ(window->Zoom(), 14);
  // Out past every level: the smallest reduction stays.
  for (int i = 0; i < 30; ++i)
    SendWheel(surface, -120);
  // From 14 it takes 13 notches to reach 1 and another 15 to go from -2 down to -16, which is 28.
  // The remaining two of the thirty change nothing.
  EXPECT_EQ(window->Zoom(), -16);
  EXPECT_EQ(window->windowTitle(), "New Picture #1 [1:16]");
}

// What a save writes changed: the picture's pixels, or the floating selection's pixels or place.
TEST(PicChildWin, PixelAndSelectionChangesMarkModified) {
  // Scrolling, zooming, size changes and a selection that comes or goes leave the picture
  // unmodified. Pixel changes and a moved or repainted selection mark it, but just when the caller
  // passes May; MayNot still notifies and leaves the mark alone.
  struct {
    unsigned Flags;
    vl::TMarkModified Mark;
    bool Modified;
  } const cases[] = {
      {vl::pcScroll, vl::TMarkModified::May, false},
      {vl::pcZoom | vl::pcViewSize, vl::TMarkModified::May, false},
      {vl::pcPicSize | vl::pcSelCreated | vl::pcSelGone, vl::TMarkModified::May, false},
      {vl::pcSelMoved, vl::TMarkModified::May, true},
      {vl::pcSelPixels, vl::TMarkModified::May, true},
      {vl::pcSelMoved | vl::pcSelPixels, vl::TMarkModified::MayNot, false},
      {vl::pcPixels, vl::TMarkModified::MayNot, false},
      {vl::pcPixels, vl::TMarkModified::May, true},
      {25, vl::TMarkModified::May, true},
  };
  for (const auto& c : cases) {
    // A fresh window for each case, because the modified mark stays once it is set and would carry
    // over into the cases that expect false.
    Host host;
    TVLPicChildWin* window = host.NewPicture(8, 8);
    int calls = 0;
    window->OnChange = [&](TVLPicChildWin*, unsigned f) {
      ++calls;
      EXPECT_EQ(f, c.Flags);
    };
    window->NotifyChange(c.Flags, c.Mark);
    EXPECT_EQ(window->Modified(), c.Modified) << c.Flags;
    EXPECT_EQ(calls, 1);
    // Empty flags must not reach OnChange at all. A call would raise the count to 2 and also fail
    // the comparison of flags inside the handler.
    window->NotifyChange(0);  // nothing at all
    EXPECT_EQ(calls, 1);
  }
}

TEST(PicChildWin, ScrollingAndResizingDoNotMarkModified) {
  Host host;
  TVLPicChildWin* window = host.NewPicture(600, 500);
  // At 4:1 the picture is 2400 x 2000, far more than the free area of 800 x 600, so the scrolling
  // below has somewhere to go.
  window->SetZoom(4, -1, -1);
  window->PictureScrollBox()->ScrollPictureBy(40, 40);
  window->SubWindow()->resize(300, 200);
  window->CentreViewOn(10, 10);
  QApplication::processEvents();
  EXPECT_FALSE(window->Modified());
}

// The first line names the file; a picture that cannot be read says why on a second line.
TEST(PicChildWin, CreationFailuresNameTheFullPathAndTheReason) {
  vltest::TempDir dir;
  const QString missing = QString::fromStdString(dir.File("no such.jpg"));
  const QString broken = QString::fromStdString(dir.File("broken.gif"));
  vltest::WriteFileBytes(broken.toStdString(), "GIF89a this is not a picture at all");
  TestFrame frame;
  struct {
    // The constructors throw, so each case wraps its construction in a function that runs inside
    // the try block below. Built directly in the table, the first failure would leave the test
    // before the loop began.
    std::function<void()> Create;
    QString Message;
    QString Reason;  // a part of the second line; none when empty
  } const cases[] = {
      {[&] { vl::TVLFilePicChildWin w(nullptr, &frame, missing); },
       "File " + missing + " does not exist", ""},
      {[&] { vl::TVLFilePicChildWin w(nullptr, &frame, broken); },
       "Invalid Picture format in " + broken, "GIF"},
      {[&] { vl::TVLFilePicChildWin w(nullptr, &frame, QString::fromStdString(dir.Path())); },
       "Invalid Picture format in " + QString::fromStdString(dir.Path()), "It is a directory."},
      {[&] { vl::TVLCopyPicChildWin w(nullptr, &frame, nullptr, "New Picture #1"); },
       "Invalid Picture", ""},
  };
  for (const auto& c : cases) {
    try {
      c.Create();
      ADD_FAILURE() << "no failure for " << c.Message.toStdString();
    } catch (const vl::EVermiluxError& e) {
      const QStringList lines = QString::fromStdString(e.what()).split('\n');
      EXPECT_EQ(lines.value(0), c.Message);
      // An ASSERT, since lines[1] is read next and must exist. A case without a reason must have
      // exactly one line, so an empty second line fails as well.
      ASSERT_EQ(lines.size(), c.Reason.isEmpty() ? 1 : 2) << e.what();
      if (!c.Reason.isEmpty()) {
        EXPECT_TRUE(lines[1].contains(c.Reason)) << e.what();
      }
    }
  }
}

TEST(PicChildWin, FileWindowShowsTheFileAndItsName) {
  vltest::TempDir dir;
  const QString path = QString::fromStdString(dir.File("photo.bmp"));
  vl::TXBitmap picture(3, 2);
  // The marked pixel sits in the last corner of a picture with unequal sides. A file read upside
  // down, mirrored or turned would not have blue at (2, 1).
  picture.SetPixel(2, 1, kBlue);
  picture.SaveToFile(path.toStdString());
  Host host;
  auto* window = new vl::TVLFilePicChildWin(nullptr, &host.Frame, path);
  host.Add(window);
  EXPECT_EQ(window->windowTitle(), "photo.bmp [1:1]");
  EXPECT_EQ(window->FileName(), path);
  EXPECT_EQ(window->Bitmap().Pixel(2, 1), kBlue);
}

TEST(PicChildWin, ReplacingTheFileTakesTheNewFilesMetadata) {
  vltest::TempDir dir;
  const std::string camera = dir.File("camera.jpg"), plain = dir.File("plain.png");
  // The picture is first saved as a plain JPEG, then read back as bytes and written again with an
  // Exif block put into it, so that the file is both a real picture and one with metadata.
  vl::TXBitmap(30, 20).SaveToFile(camera);
  vltest::WriteFileBytes(
      camera, vltest::WithApp1(vltest::ReadFileBytes(camera), vltest::ExifOrientationBlock(1)));
  vl::TXBitmap(20, 30).SaveToFile(plain);
  Host host;
  auto* window = new vl::TVLFilePicChildWin(nullptr, &host.Frame, QString::fromStdString(camera));
  host.Add(window);
  // Without this the later check for empty metadata would prove nothing: it has to be seen that
  // there was Exif to lose.
  ASSERT_FALSE(window->Metadata().Exif.empty());
  QString error;
  ASSERT_TRUE(window->ReplaceWithFile(QString::fromStdString(plain), &error))
      << error.toStdString();
  EXPECT_EQ(window->Bitmap().Width(), 20);
  EXPECT_TRUE(window->Metadata().Empty()) << "a save would give the camera's Exif to plain.png";
  ASSERT_TRUE(window->ReplaceWithFile(QString::fromStdString(camera), &error));
  EXPECT_EQ(window->Metadata().Exif, vl::ReadPictureMetadata(camera).Exif);
}

TEST(PicChildWin, FileWhoseNameIsNotUtf8Opens) {
  vltest::TempDir dir;
  // The byte FF can't occur in valid UTF-8, so this name has no exact text form. The file is
  // written under the raw bytes, and the window gets the text that FileNameToText makes of them.
  const std::string bytes = dir.File("x\xFF.bmp");
  vl::TXBitmap picture(3, 2);
  picture.SetPixel(2, 1, kBlue);
  picture.SaveToFile(bytes);
  Host host;
  auto* window = new vl::TVLFilePicChildWin(nullptr, &host.Frame, vl::FileNameToText(bytes));
  host.Add(window);
  EXPECT_EQ(window->Bitmap().Pixel(2, 1), kBlue);
  // The name kept by the window must turn back into the very same bytes, or a later save would go
  // to another file. The caption is for reading and shows the replacement character U+FFFD
  // instead, which is EF BF BD in UTF-8.
  EXPECT_EQ(vl::TextToFileName(window->FileName()), bytes);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("x\xEF\xBF\xBD.bmp [1:1]"));
}

TEST(PicChildWin, CopyWindowHoldsItsOwnCopy) {
  Host host;
  vl::TXBitmap picture(4, 4);
  picture.SetPixel(1, 1, kLime);
  auto* window = new vl::TVLCopyPicChildWin(nullptr, &host.Frame, &picture, "New Picture #7");
  host.Add(window);
  // The source is changed after the window was made. If the window shared its pixels, the green
  // pixel would turn black here.
  picture.SetPixel(1, 1, vl::clBlack);
  EXPECT_EQ(window->Bitmap().Pixel(1, 1), kLime);
  EXPECT_EQ(window->windowTitle(), "New Picture #7 [1:1]");
}

std::string FirstBytes(const QString& path, int count) {
  // A file shorter than count gives a shorter string, which then fails the comparison instead of
  // reading past the end.
  return vltest::ReadFileBytes(path.toStdString()).substr(0, count);
}

TEST(PicChildWin, SaveToFileWritesByExtensionAndTakesTheName) {
  vltest::TempDir dir;
  struct {
    const char* Name;
    std::string Magic;
  } const cases[] = {
      {"a.bmp", "BM"},
      {"b.GIF", "GIF8"},
      {"c.jpeg", "\xFF\xD8"},
      {"d.jpg", "\xFF\xD8"},
  };
  Host host;
  TVLPicChildWin* window = host.NewPicture(16, 8);
  for (const auto& c : cases) {
    // Marks the picture as modified before each save, so that the check after it shows that the
    // save cleared the mark. Without it the mark would be false from the start.
    window->NotifyChange(vl::pcPixels);
    const QString path = QString::fromStdString(dir.File(c.Name));
    ASSERT_TRUE(window->SaveToFile(path)) << c.Name;
    EXPECT_EQ(FirstBytes(path, int(c.Magic.size())), c.Magic) << c.Name;
    EXPECT_EQ(window->FileName(), path);
    EXPECT_EQ(window->windowTitle(), QString(c.Name) + " [1:1]");
    EXPECT_FALSE(window->Modified());
  }
}

TEST(PicChildWin, FailedSaveKeepsNameAndModifiedState) {
  vltest::TempDir dir;
  Host host;
  TVLPicChildWin* window = host.NewPicture(16, 8);
  const QString good = QString::fromStdString(dir.File("good.bmp"));
  ASSERT_TRUE(window->SaveToFile(good));
  window->NotifyChange(vl::pcPixels);
  const std::string before = vltest::ReadFileBytes(good.toStdString());
  // Two ways to fail: an extension with no known format, and a directory that does not exist.
  // After either one the window must keep its old name, caption and modified mark, and no file may
  // be left at the refused path.
  for (const QString& bad : {QString::fromStdString(dir.File("x.xyz")),
                             QString::fromStdString(dir.File("none/y.bmp"))}) {
    EXPECT_FALSE(window->SaveToFile(bad));
    EXPECT_EQ(window->FileName(), good);
    EXPECT_EQ(window->windowTitle(), "good.bmp [1:1]");
    EXPECT_TRUE(window->Modified());
    EXPECT_FALSE(QFileInfo::exists(bad));
  }
  EXPECT_EQ(vltest::ReadFileBytes(good.toStdString()), before);
  // A write-protected file is refused, whoever runs the program.
  QFile(good).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup);
  // On Unix root may write to a file that has no write permission, so the refusal can't rest on
  // the opening of the file failing. The bytes on disk must be the same as before.
  EXPECT_FALSE(window->SaveToFile(good));
  EXPECT_TRUE(window->Modified());
  EXPECT_EQ(vltest::ReadFileBytes(good.toStdString()), before);
}

TEST(PicChildWin, ExtraButtonPlacementRule) {
  vl::TCaptionMetrics& m = vl::ProgramValues().CaptionMetrics;
  // The metrics belong to the whole program, so they are put back at the end for the tests that
  // follow. The check in between is an EXPECT, which goes on after a failure and lets the
  // restoring line run.
  const vl::TCaptionMetrics saved = m;
  m.FrameWidth = 4;
  m.FrameHeight = 3;
  m.CaptionHeight = 22;
  m.CaptionButtonWidth = 20;
  // left = 300 - (18 + 3 * 20 + 4), top = (22 - 18) / 2 + 3
  EXPECT_EQ(vl::TExtraBtnForm::ExtraBtnRect(300, QSize(18, 18)), QRect(218, 5, 18, 18));
  m = saved;
}

TEST(PicChildWin, ExtraButtonHoverHintAndClick) {
  vl::ProgramValues().ExtraBtnImage = QImage(18, 18, QImage::Format_RGB32);
  vl::ProgramValues().ExtraBtnImage.fill(Qt::darkGreen);
  Host host;
  // 260 is wide enough for the caption beside the button, so the fitted width is exactly picture
  // plus frame, as the click further down expects. A narrow picture would get a wider window.
  TVLPicChildWin* window = host.NewPicture(260, 40);
  QMdiSubWindow* sub = window->SubWindow();
  ASSERT_TRUE(window->ExtraBtnVisible());
  const QRect r = window->ExtraBtnRect();
  // Half-open: the right and bottom edges are off the button.
  EXPECT_TRUE(window->IsOnExtraBtn(r.topLeft()));
  // QRect::right() is left + width - 1, still on the button, so the first column off it is worked
  // out as left + width. The rectangle is in the sub-window's coordinates, which is why it can
  // also index the grab of the sub-window.
  EXPECT_FALSE(window->IsOnExtraBtn(QPoint(r.left() + r.width(), r.top())));
  EXPECT_FALSE(window->IsOnExtraBtn(QPoint(r.left(), r.top() + r.height())));
  // The button is on the sub-window's title bar, where its pixels show.
  const QImage shot = sub->grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(r.center())), QColor(Qt::darkGreen));

  int enters = 0, leaves = 0, clicks = 0;
  window->OnExtraBtnEnter = [&](vl::TExtraBtnForm*, int) { ++enters; };
  window->OnExtraBtnLeave = [&](vl::TExtraBtnForm*, int) { ++leaves; };
  window->OnExtraBtnClick = [&](vl::TExtraBtnForm*, int) { ++clicks; };
  QWidget* button = sub->findChild<QWidget*>("ExtraCaptionButton");
  ASSERT_NE(button, nullptr);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);  // wherever the pointer was at the start
  enters = leaves = 0;
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), button->mapToGlobal(QPointF(2, 2)));
  QApplication::sendEvent(button, &enter);
  EXPECT_TRUE(window->ExtraBtnHovered());
  ASSERT_NE(window->HintWindow(), nullptr);
  EXPECT_EQ(window->HintWindow()->Text(), "Resize window to best fit");
  QApplication::sendEvent(button, &enter);  // entering again shows no second hint
  EXPECT_EQ(enters, 1);
  QApplication::sendEvent(button, &leave);
  EXPECT_EQ(leaves, 1);
  EXPECT_EQ(window->HintWindow(), nullptr);

  // A click sizes the window to fit again.
  sub->resize(400, 250);
  QApplication::processEvents();
  unsigned notified = 0;
  window->OnChange = [&](TVLPicChildWin*, unsigned f) { notified |= f; };
  // The press alone counts as the click; no release is sent. The handler is called and the window
  // goes from 400 x 250 back to its fitted size.
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), button->mapToGlobal(QPointF(3, 3)),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(button, &press);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(sub->size(), QSize(260 + window->FrameWidth(), 40 + window->FrameHeight()));
  EXPECT_TRUE(notified & vl::pcViewSize);

  // Hidden: not on the button any more, and no click.
  window->SetShowExtraBtn(false);
  EXPECT_FALSE(window->IsOnExtraBtn(r.topLeft()));
  EXPECT_FALSE(button->isVisible());
  // A minimised window shows no button even when it is switched on again, so ExtraBtnVisible
  // depends on the window's state as well as on SetShowExtraBtn.
  sub->showMinimized();
  window->SetShowExtraBtn(true);
  EXPECT_FALSE(window->ExtraBtnVisible());
}

TEST(PicChildWin, ExtraButtonOffersTheSavedFileToDrag) {
  vltest::TempDir dir;
  const QString path = QString::fromStdString(dir.File("p.bmp"));
  vl::TXBitmap(8, 8).SaveToFile(path.toStdString());
  Host host;
  auto* file = new vl::TVLFilePicChildWin(nullptr, &host.Frame, path);
  host.Add(file);
  // The caller owns the drag data it is given, so it is held in a unique_ptr. A null result means
  // that there is nothing to drag.
  const std::unique_ptr<QMimeData> data(file->ExtraBtnDragData());
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
  // A picture never saved has no file to give.
  EXPECT_EQ(std::unique_ptr<QMimeData>(host.NewPicture(10, 10)->ExtraBtnDragData()), nullptr);
}

// A window whose button counts the drags asked of it and offers nothing, so that no drag runs.
class DragCountingForm : public vl::TExtraBtnForm {
 public:
  DragCountingForm() : TExtraBtnForm(nullptr, vl::dkPicture) {}
  QMimeData* ExtraBtnDragData() const override {
    ++Asked;
    return nullptr;
  }
  // Mutable because ExtraBtnDragData is const in the base class and the count has to grow inside
  // it.
  mutable int Asked = 0;
};

TEST(PicChildWin, ExtraButtonDragBeginsOncePastTheDragDistanceWithTheButtonHeld) {
  vl::ProgramValues().ExtraBtnImage = QImage(18, 18, QImage::Format_RGB32);
  Host host;
  auto* form = new DragCountingForm;
  QMdiSubWindow* sub = host.Area.addSubWindow(form);
  sub->resize(300, 200);
  sub->show();
  QApplication::processEvents();
  int clicks = 0;
  form->OnExtraBtnClick = [&](vl::TExtraBtnForm*, int) { ++clicks; };
  QWidget* button = sub->findChild<QWidget*>("ExtraCaptionButton");
  ASSERT_NE(button, nullptr);
  // x is the way from the press point at (3, 3), so it compares directly with the drag distance.
  // As in real Qt events, a move names no changed button, and held lists the buttons still down
  // after the event, which is none for the release.
  const auto send = [button](QEvent::Type type, int x, Qt::MouseButtons held) {
    const QPointF at(3 + x, 3);
    const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, button->mapToGlobal(at), changed, held, Qt::NoModifier);
    QApplication::sendEvent(button, &event);
  };
  const int distance = QApplication::startDragDistance();
  send(QEvent::MouseButtonPress, 0, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);  // the press does its work at once
  send(QEvent::MouseMove, distance - 1, Qt::LeftButton);
  EXPECT_EQ(form->Asked, 0);
  send(QEvent::MouseMove, distance + 1, Qt::LeftButton);
  // With a drag distance of 10 the moves are at 9, 11 and 15. The one at 9 asks for nothing and
  // the one at 11 asks once. The one at 15 must not ask again, although the first request gave no
  // data.
  send(QEvent::MouseMove, distance + 5, Qt::LeftButton);
  EXPECT_EQ(form->Asked, 1);
  send(QEvent::MouseButtonRelease, distance + 5, Qt::NoButton);
  send(QEvent::MouseMove, 2 * distance, Qt::NoButton);  // moving without the button drags nothing
  EXPECT_EQ(form->Asked, 1);
  EXPECT_EQ(clicks, 1);
}

TEST(PicChildWin, NarrowPictureKeepsRoomForTheCaptionLeftOfTheExtraButton) {
  vl::ProgramValues().ExtraBtnImage = QImage(18, 18, QImage::Format_RGB32);
  Host host;
  TVLPicChildWin* window = host.NewPicture(20, 60);
  QMdiSubWindow* sub = window->SubWindow();
  ASSERT_TRUE(window->ExtraBtnVisible());
  EXPECT_GT(sub->width(), 20 + window->FrameWidth());
  EXPECT_FALSE(window->FitToPicture());  // the widened window counts as fitted

  QStyleOptionTitleBar title;
  // The option is filled in by hand so that the style can be asked where it would put the caption
  // text on a title bar of this width. That place is then compared with the extra button's.
  title.initFrom(sub);
  title.rect = QRect(0, 0, sub->width(), sub->style()->pixelMetric(QStyle::PM_TitleBarHeight));
  title.titleBarFlags = sub->windowFlags();
  title.subControls = QStyle::SC_All;
  const QRect label =
      sub->style()->subControlRect(QStyle::CC_TitleBar, &title, QStyle::SC_TitleBarLabel, sub);
  // right() is the last column of the label, so being less than the button's left edge means that
  // the two share no column. The label must also keep room for at least two wide letters.
  EXPECT_LT(label.right(), window->ExtraBtnRect().left());
  EXPECT_GE(label.width(), sub->fontMetrics().horizontalAdvance("MM"));
}

TEST(PicChildWin, ProgressOfThePictureIsForwarded) {
  Host host;
  TVLPicChildWin* window = host.NewPicture(5, 3);
  int total = -1, steps = 0, ends = 0;
  window->OnProgressBegin = [&](vl::TBasicVLChild*, int count) { total = count; };
  window->OnProgressStep = [&](vl::TBasicVLChild*) { ++steps; };
  window->OnProgressEnd = [&](vl::TBasicVLChild*) { ++ends; };
  // Work on the picture itself, not on the window, has to reach the window's handlers. The picture
  // is 5 x 3, so a total of 3 with three steps means one step for each row; the unequal sides tell
  // rows from columns.
  window->Bitmap().Negative();
  EXPECT_EQ(total, 3);
  EXPECT_EQ(steps, 3);
  EXPECT_EQ(ends, 1);
}

TEST(PicChildWin, BusyBracketShowsTheHourglassAndRestoresIt) {
  Host host;
  TVLPicChildWin* window = host.NewPicture(5, 3);
  {
    // The scope ends with the inner block, and its destructor takes the hourglass away again
    // before the last check.
    vl::TBusyScope busy(*window);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(PicChildWin, CloseQueryHookDecides) {
  Host host;
  TVLPicChildWin* window = host.NewPicture(5, 3);
  // A QPointer turns null when its object is deleted, which is how the test tells a refused close
  // from a done one.
  QPointer<QMdiSubWindow> sub = window->SubWindow();
  bool allow = false;
  window->OnCloseQuery = [&](vl::TBasicVLChild*, bool& canClose) { canClose = allow; };
  sub->close();
  QApplication::processEvents();
  EXPECT_FALSE(sub.isNull());
  allow = true;
  sub->close();
  // Add set WA_DeleteOnClose, so an accepted close deletes the sub-window through a deferred
  // delete. processEvents does not carry that out here, outside a running event loop, so the event
  // is sent by name.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(sub.isNull());
}

TEST(PicChildWin, CtrlArrowsWithoutASelectionDoNothing) {
  Host host;
  TVLPicChildWin* window = host.NewPicture(5, 3);
  int calls = 0;
  window->OnChange = [&](TVLPicChildWin*, unsigned) { ++calls; };
  for (Qt::KeyboardModifiers mods : {Qt::KeyboardModifiers(Qt::ControlModifier),
                                     Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier),
                                     Qt::KeyboardModifiers(Qt::NoModifier)}) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, mods);
    QApplication::sendEvent(window, &key);
  }
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(window->Modified());
}

}  // namespace

namespace {

// A 4 x 4 green piece floating at (2, 2) over a red picture.
std::unique_ptr<vl::TPictureSelection> GreenPiece(TVLPicChildWin* window) {
  vl::TXBitmap piece(4, 4);
  // With its corner at (2, 2) the piece covers columns and rows 2 to 5. That puts (3, 3) inside
  // it, while (1, 1) and (8, 8) show the red picture.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      piece.SetPixel(x, y, kLime);
  return std::make_unique<vl::TBitmapPictureSelection>(&window->Bitmap(), &piece, vl::TPoint{2, 2},
                                                       -1);
}

QColor ScreenPixel(TVLPicChildWin* window, int x, int y) {
  // Surface and picture coordinates agree here because the pictures are shown at 1:1 and not
  // scrolled. The surface is grabbed anew on each call, so the colour is the one after the latest
  // change.
  const QImage shot = window->PictureScrollBox()->PaintSurface()->grab().toImage();
  return QColor(shot.pixel(x, y));
}

TEST(PicChildWinSelection, FloatingPiecePaintsOverThePictureAndSavesIntoACopy) {
  vltest::TempDir dir;
  Host host;
  TVLPicChildWin* window = host.NewPicture(12, 10);
  window->Document().SetSelection(GreenPiece(window));
  ASSERT_TRUE(window->HasSelection());
  EXPECT_EQ(ScreenPixel(window, 3, 3), QColor(Qt::green));
  EXPECT_EQ(ScreenPixel(window, 8, 8), QColor(Qt::red));

  const QString path = QString::fromStdString(dir.File("with piece.bmp"));
  // The file gets the piece merged into the picture, while the picture in the window keeps its own
  // pixels under the piece. That is why the file has green at (3, 3) and Bitmap() still has red
  // there.
  ASSERT_TRUE(window->SaveToFile(path));
  vl::TXBitmap saved;
  saved.LoadFromFile(path.toStdString());
  EXPECT_EQ(saved.Pixel(3, 3), kLime);
  EXPECT_EQ(saved.Pixel(1, 1), kRed);
  // The picture itself is untouched and the piece still floats.
  EXPECT_EQ(window->Bitmap().Pixel(3, 3), kRed);
  EXPECT_TRUE(window->HasSelection());
}

TEST(PicChildWinSelection, CtrlArrowsNudgeTheSelectionOnePixel) {
  struct {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    vl::TPoint Expected;
  } const cases[] = {
      {Qt::Key_Left, Qt::ControlModifier, {1, 2}},
      {Qt::Key_Up, Qt::ControlModifier, {2, 1}},
      {Qt::Key_Right, Qt::ControlModifier, {3, 2}},
      {Qt::Key_Down, Qt::ControlModifier, {2, 3}},
      {Qt::Key_Right, Qt::ControlModifier | Qt::KeypadModifier, {3, 2}},
      {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, {2, 2}},
      {Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier, {2, 2}},
      {Qt::Key_Left, Qt::NoModifier, {2, 2}},
      {Qt::Key_A, Qt::ControlModifier, {2, 2}},
  };
  for (const auto& c : cases) {
    // Each case starts with a new piece at (2, 2), so the expected places don't depend on the
    // order of the cases. Ctrl with the keypad modifier counts as Ctrl alone, while Shift or Alt
    // added to it stops the nudge.
    Host host;
    TVLPicChildWin* window = host.NewPicture(12, 10);
    window->Document().SetSelection(GreenPiece(window));
    unsigned flags = 0;
    window->OnChange = [&](TVLPicChildWin*, unsigned f) { flags |= f; };
    QKeyEvent key(QEvent::KeyPress, c.Key, c.Modifiers);
    QApplication::sendEvent(window, &key);
    const vl::TRect r = window->Selection()->SelRect();
    EXPECT_EQ(r.Left, c.Expected.X) << c.Key << " " << c.Modifiers;
    EXPECT_EQ(r.Top, c.Expected.Y) << c.Key << " " << c.Modifiers;
    const bool moved = c.Expected.X != 2 || c.Expected.Y != 2;
    EXPECT_EQ(flags, moved ? unsigned(vl::pcSelMoved) : 0u);
    EXPECT_EQ(window->Modified(), moved);
    if (moved) {  // the screen follows: the old left column shows the picture again
      // Picks a column that the piece has just left. Moved left it covers 1 to 4, so column 5 is
      // free; moved right it covers 3 to 6, so column 2 is free. Rows work the same way. The value
      // 3 stands for no move in that direction and is not used by the checks below.
      const int oldEdge = c.Expected.X < 2 ? 5 : (c.Expected.X > 2 ? 2 : 3);
      const int row = c.Expected.Y < 2 ? 5 : (c.Expected.Y > 2 ? 2 : 3);
      if (c.Expected.X != 2) {
        EXPECT_EQ(ScreenPixel(window, oldEdge, 3), QColor(Qt::red));
      }
      if (c.Expected.Y != 2) {
        EXPECT_EQ(ScreenPixel(window, 3, row), QColor(Qt::red));
      }
    }
  }
}

TEST(PicChildWinSelection, BusyAndActivationStopAndRestartTheDashes) {
  Host host;
  TVLPicChildWin* window = host.NewPicture(12, 10);
  window->Document().SetSelection(GreenPiece(window));
  // The dashes march from the moment the selection is set. Busy work and deactivation each stop
  // them, and EndBusy or Activated starts them again, so these calls belong in pairs.
  EXPECT_TRUE(window->Selection()->Marching());
  window->BeginBusy();
  EXPECT_FALSE(window->Selection()->Marching());
  window->EndBusy();
  EXPECT_TRUE(window->Selection()->Marching());
  window->Deactivated();
  EXPECT_FALSE(window->Selection()->Marching());
  window->Activated();
  EXPECT_TRUE(window->Selection()->Marching());
  window->Document().SetSelection(nullptr);
  EXPECT_FALSE(window->HasSelection());
}

}  // namespace
