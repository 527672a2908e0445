// SPDX-License-Identifier: GPL-3.0-or-later
// Stepping a picture window with the pictures read ahead: at once when ready, the thumbnail
// first when not, a held key skipping, the save question first, full screen alike.
#include "app/ReadAhead.h"

#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include "app/FullScreenView.h"
#include "app/VLMain.h"
#include "app/VLMainCommands.h"
#include "app/XMLRegFile.h"
#include "browser/VLBrwsrChildWn.h"
#include "controls/FileNameText.h"
#include "controls/SettingsKeys.h"
#include "documents/VLPicChildWn.h"
#include "imaging/PictureCodecs.h"
#include "imaging/PictureMetadata.h"
#include "tests/documents/ModalDriver.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/TempDir.h"
#include "view/PictureScrollBx.h"

namespace {

using vl::TCommandId;
using vl::TPictureReadAhead;
using vl::TVLPicChildWin;
using TState = vl::TPictureReadAhead::TState;

/// A frame and a directory of photos larger than those read when stepped to.
struct StepFrame {
  // Members are destroyed in reverse order, so the frame goes before the directory that holds its
  // settings file and photos. Keep Dir declared first.
  vltest::TempDir Dir;
  vl::TVermiluxMain Frame{QString::fromStdString(Dir.File("Vermilux.xml"))};
  QStringList Photos;

  // Photo i is made width + i pixels wide, so the width of a window's bitmap tells which photo's
  // pixels it holds: with the default width, photo 2 is 1202 wide.
  explicit StepFrame(int count, int width = 1200, int height = 1000) {
    Frame.resize(900, 700);
    Frame.show();
    for (int i = 0; i < count; ++i)
      Photos << Photo("photo" + std::to_string(i) + ".jpg", width + i, height, i);
    QApplication::processEvents();
  }
  // The body runs before the members are destroyed, so the document windows still exist here and
  // can have their modified flags cleared before the frame closes them.
  ~StepFrame() {
    // The decodes still running end on their own; no window is left asking.
    for (vl::TBasicVLChild* window : Frame.Documents())
      if (auto* picture = qobject_cast<TVLPicChildWin*>(window)) picture->SetModified(false);
  }
  // Writes a gradient picture and returns its absolute path, the form in which the tests compare
  // it with the window's FileName. Writing to an existing name replaces that file, which is how a
  // change on disk is made.
  QString Photo(const std::string& name, int width, int height, int shade,
                const vl::TPictureMetadata& metadata = {}) {
    vl::TXBitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = picture.ScanLine(y);
      for (int x = 0; x < width; ++x) {
        // The cast keeps the low eight bits, so the gradient wraps: x = 250 with shade 1 gives
        // 290, stored as 34.
        row[3 * x] = static_cast<std::uint8_t>(x + shade * 40);
        row[3 * x + 1] = static_cast<std::uint8_t>(y);
        row[3 * x + 2] = static_cast<std::uint8_t>(shade * 20);
      }
    }
    vl::WritePictureFile(picture, Dir.File(name), metadata);
    return QFileInfo(QString::fromStdString(Dir.File(name))).absoluteFilePath();
  }
  // A failed opening gives nullptr, so callers assert on the result before they use the window.
  TVLPicChildWin* Open(int index) {
    if (!Frame.OpenPicture(Photos[index])) return nullptr;
    return Frame.ActivePictureWindow();
  }
  /// Opened with nothing read ahead, so that the first step has to wait for its decode.
  TVLPicChildWin* OpenUnread(int index) {
    Frame.StepReadAhead().SetEnabled(false);
    TVLPicChildWin* window = Open(index);
    Frame.StepReadAhead().SetEnabled(true);
    return window;
  }
  const TPictureReadAhead& ReadAhead() { return Frame.StepReadAhead().Pictures(); }
  // The read-ahead knows pictures by file name and not by index, so the path is converted first. A
  // picture it does not hold, or has dropped, is Unknown.
  TState StateOf(int index) { return ReadAhead().StateOf(vl::TextToFileName(Photos[index])); }
  // The action's slots run inside trigger, so what a test checks straight after Go, with no wait
  // between, was done by the step itself. A failed ASSERT here leaves only this helper; the
  // calling test runs on.
  void Go(TCommandId command) {
    ASSERT_TRUE(Frame.Action(command)->isEnabled());
    Frame.Action(command)->trigger();
  }
  // Waiting runs the event loop, so finished decodes are also delivered to the windows meanwhile.
  // It returns as soon as the picture is Ready; one that ends up Failed uses up the whole 20
  // seconds and gives false.
  bool WaitReady(int index) {
    return QTest::qWaitFor([&] { return StateOf(index) == TState::Ready; }, 20000);
  }
  void OpenBrowser() {
    ASSERT_TRUE(Frame.OpenBrowser(QString::fromStdString(Dir.Path().string()), false));
    // The browser fills after OpenBrowser returns, so this waits until it has a directory and is
    // no longer building. The null check covers the time when no browser window is active.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      vl::TVLBrowserChildWn* browser = Frame.ActiveBrowserWindow();
      return browser && !browser->CurrentDirectory().isEmpty() && !browser->Building();
    }));
  }
};

TEST(StepReadAhead, OpeningReadsTheNeighboursSoTheFirstStepShowsItsPictureAtOnce) {
  StepFrame t(4);
  // Photo 1 has a neighbour on each side, so the opening has both 0 and 2 to read.
  TVLPicChildWin* window = t.Open(1);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(t.WaitReady(2));
  ASSERT_TRUE(t.WaitReady(0));
  EXPECT_EQ(t.ReadAhead().PicturesInUse(), TPictureReadAhead::kMaxPictures);
  t.Go(TCommandId::ActGoNext);
  EXPECT_EQ(window->FileName(), t.Photos[2]) << "shown in the step itself";
  // The name alone could change before the pixels do; the width shows that the bitmap came along
  // with it.
  EXPECT_EQ(window->Bitmap().Width(), 1202);
  // The opened picture is kept as the one behind, the next one read.
  EXPECT_EQ(t.StateOf(1), TState::Ready);
  ASSERT_TRUE(t.WaitReady(3));
  // Photos 1 and 3 now fill the limit that 0 and 2 filled before the step.
  EXPECT_EQ(t.ReadAhead().PicturesInUse(), TPictureReadAhead::kMaxPictures);
  t.Go(TCommandId::ActGoPrevious);
  EXPECT_EQ(window->FileName(), t.Photos[1]);
  EXPECT_EQ(window->Bitmap().Width(), 1201);
}

TEST(StepReadAhead, FullScreenReadsTheNeighboursOfItsPicture) {
  StepFrame t(5);
  TVLPicChildWin* first = t.Open(0);
  ASSERT_NE(first, nullptr);
  // The second window's opening reads the pictures next to its own.
  ASSERT_NE(t.Open(3), nullptr);
  ASSERT_TRUE(t.WaitReady(4));
  // Photo 1 is next to the first window's picture only. The frame has one read-ahead for all its
  // windows, and it now follows the second window, at photo 3.
  EXPECT_EQ(t.StateOf(1), TState::Unknown);
  // Full screen on the first window moves the read-ahead to the neighbours of photo 0: photo 1 is
  // read and photo 4 dropped.
  t.Frame.ToggleFullScreen(*first);
  ASSERT_TRUE(t.WaitReady(1));
  EXPECT_EQ(t.StateOf(4), TState::Unknown);
  EXPECT_LE(t.ReadAhead().PicturesInUse(), TPictureReadAhead::kMaxPictures);
  QTest::keyClick(t.Frame.FullScreenView(), Qt::Key_Space);
  EXPECT_EQ(first->FileName(), t.Photos[1]) << "shown in the step itself";
  t.Frame.FullScreenView()->close();
}

TEST(StepReadAhead, AStepShowsAPictureReadAheadAtOnceAndReadsItsNeighbours) {
  StepFrame t(4);
  TVLPicChildWin* window = t.OpenUnread(1);
  ASSERT_NE(window, nullptr);
  // The first step reads its picture, then the neighbours.
  t.Go(TCommandId::ActGoNext);
  // Nothing was read ahead, so the step could only ask for the decode; the window changes once the
  // event loop delivers it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->FileName() == t.Photos[2]; }, 20000));
  ASSERT_TRUE(t.WaitReady(3));
  ASSERT_TRUE(t.WaitReady(1));
  EXPECT_EQ(t.ReadAhead().PicturesInUse(), 2);
  t.Go(TCommandId::ActGoNext);
  EXPECT_EQ(window->FileName(), t.Photos[3]) << "shown in the step itself";
  EXPECT_EQ(window->Bitmap().Width(), 1203);
  EXPECT_EQ(window->windowTitle(), "photo3.jpg [Fit]");
  // Back: the picture just left was kept, so it is there without a decode.
  EXPECT_EQ(t.StateOf(2), TState::Ready);
  t.Go(TCommandId::ActGoPrevious);
  EXPECT_EQ(window->FileName(), t.Photos[2]);
  EXPECT_EQ(window->Bitmap().Width(), 1202);
  EXPECT_LE(t.ReadAhead().PicturesInUse(), TPictureReadAhead::kMaxPictures);
}

TEST(StepReadAhead, APictureNotReadYetShowsItsThumbnailThenThePicture) {
  StepFrame t(3);
  t.OpenBrowser();
  TVLPicChildWin* window = t.Open(0);
  ASSERT_NE(window, nullptr);
  // Last jumps from photo 0 over its neighbour, photo 1, to photo 2, which the opening had no
  // reason to read.
  t.Go(TCommandId::ActGoLast);
  // Still the old picture underneath, covered by the thumbnail, until the decode ends.
  EXPECT_EQ(t.Frame.StepReadAhead().PendingTarget(*qobject_cast<vl::TVLFilePicChildWin*>(window)),
            t.Photos[2]);
  QWidget* cover = nullptr;
  // The cover is recognised by its shape: a visible child whose geometry equals the whole area of
  // the scroll box.
  for (QWidget* child : window->PictureScrollBox()->findChildren<QWidget*>())
    if (child->isVisible() && child->geometry() == window->PictureScrollBox()->rect())
      cover = child;
  EXPECT_NE(cover, nullptr) << "the thumbnail covers the view";
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->FileName() == t.Photos[2]; }, 20000));
  EXPECT_EQ(window->Bitmap().Width(), 1202);
  // The target is cleared once its picture is shown; one left behind would make the next step
  // count from the wrong place.
  EXPECT_TRUE(t.Frame.StepReadAhead()
                  .PendingTarget(*qobject_cast<vl::TVLFilePicChildWin*>(window))
                  .isEmpty());
  EXPECT_EQ(t.Frame.ActiveBrowserWindow(), nullptr) << "the picture window stays active";
}

// Steps faster than the decodes (a key held down) move the target: the pictures passed are
// never decoded, never more than two are, and the last target is shown.
TEST(StepReadAhead, AHeldKeySkipsToTheLastTarget) {
  StepFrame t(8);
  TVLPicChildWin* window = t.OpenUnread(0);
  ASSERT_NE(window, nullptr);
  // No event loop runs between these steps, so no decode can reach the window. Each step must
  // count from the pending target and not from the picture shown: six steps from photo 0 lead to
  // photo 6, where counting from the shown picture would stay at photo 1.
  for (int i = 0; i < 6; ++i) {
    t.Go(TCommandId::ActGoNext);
    EXPECT_LE(t.ReadAhead().PicturesInUse(), TPictureReadAhead::kMaxPictures);
  }
  EXPECT_EQ(window->FileName(), t.Photos[0]) << "nothing was decoded in between";
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->FileName() == t.Photos[6]; }, 20000));
  EXPECT_EQ(window->Bitmap().Width(), 1206);
  EXPECT_LE(t.ReadAhead().PicturesInUse(), TPictureReadAhead::kMaxPictures);
}

TEST(StepReadAhead, APictureEditedWhileItsStepWaitsStays) {
  StepFrame t(3);
  TVLPicChildWin* window = t.OpenUnread(0);
  ASSERT_NE(window, nullptr);
  t.Go(TCommandId::ActGoNext);
  // The edit falls between the step and the delivery of its decode, as no event loop has run since
  // Go.
  window->Bitmap().SetPixel(0, 0, vl::clBlack);
  window->NotifyChange(vl::pcPixels);
  ASSERT_TRUE(window->Modified());
  // Both outcomes are allowed: the decode is kept as Ready, or it was dropped and is Unknown. The
  // wait has to come first, because it gives the decode time to arrive before the window is
  // checked.
  ASSERT_TRUE(t.WaitReady(1) || t.StateOf(1) == TState::Unknown);
  // Runs what is still queued, so that a late delivery would replace the picture before the checks
  // and not after them.
  QApplication::processEvents();
  EXPECT_EQ(window->FileName(), t.Photos[0]);
  EXPECT_TRUE(window->Modified());
}

TEST(StepReadAhead, AModifiedPictureAsksBeforeAReadyPictureIsShown) {
  StepFrame t(3);
  TVLPicChildWin* window = t.Open(0);
  ASSERT_NE(window, nullptr);
  t.Go(TCommandId::ActGoNext);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->FileName() == t.Photos[1]; }, 20000));
  // With both neighbours ready, a step either way could show its picture at once, so only the
  // question can hold it back.
  ASSERT_TRUE(t.WaitReady(2));
  ASSERT_TRUE(t.WaitReady(0));
  window->Bitmap().SetPixel(0, 0, vl::clBlack);
  window->NotifyChange(vl::pcPixels);
  vltest::ModalDriver driver;
  // The answer is set before the step because the message box blocks inside trigger; afterwards
  // there would be no chance to give it.
  driver.Answer(QMessageBox::Cancel);
  t.Go(TCommandId::ActGoNext);
  ASSERT_EQ(driver.Texts.size(), 1);
  EXPECT_EQ(driver.Texts[0], "Save changes to photo1.jpg ?");
  EXPECT_EQ(window->FileName(), t.Photos[1]);
  // No gives up the edit and lets the step go on, while Cancel above left the window on photo 1
  // with the edit in place.
  driver.Answer(QMessageBox::No);
  t.Go(TCommandId::ActGoPrevious);
  EXPECT_EQ(window->FileName(), t.Photos[0]) << "shown at once";
  // The edited picture was not kept as the one behind: it is read again from its file.
  ASSERT_TRUE(t.WaitReady(1));
  t.Go(TCommandId::ActGoNext);
  EXPECT_EQ(window->FileName(), t.Photos[1]);
  // The file's first pixel was written with the bytes 40, 0 and 20 (shade 1), far enough from
  // black to survive JPEG loss. A black pixel would mean that the edited bitmap came back.
  EXPECT_NE(window->Bitmap().Pixel(0, 0), vl::clBlack);
}

TEST(StepReadAhead, APictureChangedOnDiskSinceItWasReadAheadIsReadAgain) {
  StepFrame t(3);
  TVLPicChildWin* window = t.Open(0);
  ASSERT_NE(window, nullptr);
  t.Go(TCommandId::ActGoNext);
  ASSERT_TRUE(t.WaitReady(2));
  // Rewritten only after the old version is Ready, so an outdated copy 1202 pixels wide is waiting
  // in the read-ahead. The new width of 700 tells the two apart.
  t.Photos[2] = t.Photo("photo2.jpg", 700, 500, 7);
  t.Go(TCommandId::ActGoNext);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->FileName() == t.Photos[2]; }, 20000));
  EXPECT_EQ(window->Bitmap().Width(), 700);
}

TEST(StepReadAhead, OffEveryStepReadsItsPictureAtOnce) {
  StepFrame t(3);
  TVLPicChildWin* window = t.Open(0);
  ASSERT_NE(window, nullptr);
  // Switched off after the opening, which may already have started a neighbour's decode; the count
  // of 0 below shows that this is let go as well.
  t.Frame.StepReadAhead().SetEnabled(false);
  t.Go(TCommandId::ActGoNext);
  // No wait comes before this check: without read-ahead the step decodes the picture itself before
  // it returns.
  EXPECT_EQ(window->FileName(), t.Photos[1]);
  EXPECT_EQ(t.ReadAhead().PicturesInUse(), 0);
  t.Frame.StepReadAhead().SetEnabled(true);
}

TEST(StepReadAhead, FullScreenShowsTheThumbnailThenThePicture) {
  StepFrame t(3);
  t.OpenBrowser();
  TVLPicChildWin* window = t.Open(0);
  ASSERT_NE(window, nullptr);
  t.Frame.Action(TCommandId::ActFullScreen)->trigger();
  vl::TFullScreenView* view = t.Frame.FullScreenView();
  ASSERT_NE(view, nullptr);
  QTest::keyClick(view, Qt::Key_End);
  // The size in the caption is that of the picture in the file, 1202 x 1000, although only its
  // thumbnail is on the screen. The caption therefore stays the same when the decoded picture
  // takes over.
  EXPECT_EQ(view->Caption(), "photo2.jpg   3 of 3   1202 x 1000") << "the thumbnail, named";
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->FileName() == t.Photos[2]; }, 20000));
  EXPECT_EQ(view->Caption(), "photo2.jpg   3 of 3   1202 x 1000");
  // Photo 1 is a neighbour of the picture now shown, so it is read without being asked for and the
  // step back needs no wait.
  ASSERT_TRUE(t.WaitReady(1));
  QTest::keyClick(view, Qt::Key_Backspace);
  EXPECT_EQ(view->Caption(), "photo1.jpg   2 of 3   1201 x 1000") << "read ahead: at once";
  EXPECT_EQ(window->FileName(), t.Photos[1]);
  QTest::keyClick(view, Qt::Key_Escape);
}

// A neighbour that cannot be read is not waited for: the step to it says why at once.
TEST(StepReadAhead, AStepToAPictureThatCannotBeReadSaysSoAtOnce) {
  StepFrame t(2);
  // Its header reads, so the step would wait for its decode; the pixels are cut short.
  t.Photos << t.Photo("photo2.png", 1202, 1000, 2);
  const std::string cut = vl::TextToFileName(t.Photos[2]);
  // The first 3000 bytes keep the PNG header and lose most of the pixel data. The next line makes
  // sure that the header still gives the width, so the failure can only come from decoding.
  vltest::WriteFileBytes(cut, vltest::ReadFileBytes(cut).substr(0, 3000));
  ASSERT_EQ(vl::ReadPictureHeader(cut).Width, 1202);
  TVLPicChildWin* window = t.Open(0);
  ASSERT_NE(window, nullptr);
  t.Go(TCommandId::ActGoNext);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->FileName() == t.Photos[1]; }, 20000));
  // The failure has to be known before the step, or the step would wait for the decode and report
  // nothing yet.
  ASSERT_TRUE(QTest::qWaitFor([&] { return t.StateOf(2) == TState::Failed; }, 20000));
  vltest::ModalDriver driver;
  driver.Answer(QMessageBox::Ok);
  t.Go(TCommandId::ActGoNext);
  ASSERT_EQ(driver.Texts.size(), 1) << driver.Unexpected.join(' ').toStdString();
  EXPECT_TRUE(driver.Texts[0].contains("photo2.png")) << driver.Texts[0].toStdString();
  EXPECT_EQ(window->FileName(), t.Photos[1]);
  // A failed step must leave no target behind, since the window stays on photo 1 and later steps
  // count from there.
  EXPECT_TRUE(t.Frame.StepReadAhead()
                  .PendingTarget(*qobject_cast<vl::TVLFilePicChildWin*>(window))
                  .isEmpty());
}

// Saving after a step keeps the metadata of the picture shown, not of the one before it.
TEST(StepReadAhead, ASteppedPictureSavesItsOwnMetadata) {
  StepFrame t(0);
  vl::TPictureMetadata profiled;
  profiled.Icc = vltest::WideGamutProfile();
  // Only the outer two pictures carry a profile, so each step crosses from one with a profile to
  // one without, or back, and metadata left over from the picture before would show.
  t.Photos << t.Photo("a.jpg", 1200, 1000, 1, profiled) << t.Photo("b.jpg", 1201, 1000, 2)
           << t.Photo("c.jpg", 1202, 1000, 3, profiled);
  TVLPicChildWin* window = t.Open(0);
  ASSERT_NE(window, nullptr);
  QAction* managed = t.Frame.Action(TCommandId::ActColourManagedDisplay);
  // Colour management must be on, or a null DisplayTransform below would say nothing about the
  // picture's own profile.
  if (!managed->isChecked()) managed->trigger();
  ASSERT_TRUE(managed->isChecked());
  ASSERT_NE(window->PictureScrollBox()->DisplayTransform(), nullptr);
  // Read when stepped to, then read ahead: both give the window the file's own blocks and
  // colours.
  t.Go(TCommandId::ActGoNext);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->FileName() == t.Photos[1]; }, 20000));
  EXPECT_TRUE(window->Metadata().Icc.empty());
  EXPECT_EQ(window->PictureScrollBox()->DisplayTransform(), nullptr);
  ASSERT_TRUE(t.WaitReady(2));
  t.Go(TCommandId::ActGoNext);
  // Compared without a wait, since c.jpg was Ready: this is the path that takes metadata from the
  // read-ahead and not from a fresh decode.
  ASSERT_EQ(window->FileName(), t.Photos[2]);
  EXPECT_EQ(window->Metadata().Icc, profiled.Icc);
  EXPECT_NE(window->PictureScrollBox()->DisplayTransform(), nullptr);
  t.Go(TCommandId::ActGoPrevious);
  ASSERT_EQ(window->FileName(), t.Photos[1]) << "the picture left was kept";
  EXPECT_TRUE(window->Metadata().Icc.empty()) << "with its own blocks";
  EXPECT_EQ(window->PictureScrollBox()->DisplayTransform(), nullptr);
  window->Bitmap().SetPixel(0, 0, vl::clBlack);
  window->NotifyChange(vl::pcPixels);
  ASSERT_TRUE(t.Frame.SavePicture(window));
  // Read back from the file and not from the window: the profile of c.jpg, shown just before, must
  // not have been written into b.jpg.
  EXPECT_TRUE(vl::ReadPictureMetadata(vl::TextToFileName(t.Photos[1])).Icc.empty());
}

TEST(StepReadAheadLimit, APictureOverMaxPicturePixelsIsReadOnlyWhenTheUserSaysSo) {
  vltest::TempDir settingsDir;
  const QString settings = QString::fromStdString(settingsDir.File("Vermilux.xml"));
  {
    // The block ends the registry file's life before the frame opens the same path, so the frame
    // starts with the limit already stored.
    vl::TXMLRegistryFile file(settings);
    ASSERT_TRUE(file.OpenKey(vl::kKeyMain, vl::TOpenKeyMode::MayCreate));
    file.WriteInteger(vl::kValMaxPicturePixels, 1300 * 1000);
  }
  vltest::TempDir dir;
  const auto photo = [&](const char* name, int width) {
    vl::TXBitmap picture(width, 1000);
    picture.SaveToFile(dir.File(name));
    return QFileInfo(QString::fromStdString(dir.File(name))).absoluteFilePath();
  };
  // The limit is 1300 x 1000 = 1,300,000 pixels. At a height of 1000, a has 1,100,000 and b
  // 1,200,000, both under it, while c has 1,400,000 and is over.
  const QString a = photo("a.jpg", 1100), b = photo("b.jpg", 1200), c = photo("c.jpg", 1400);
  vl::TVermiluxMain frame(settings);
  frame.resize(900, 700);
  frame.show();
  ASSERT_TRUE(frame.OpenPicture(a));
  TVLPicChildWin* window = frame.ActivePictureWindow();
  frame.Action(TCommandId::ActGoNext)->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window->FileName() == b; }, 20000));
  // Over the limit: not read ahead, and asked about as opening asks.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The read-ahead marks the picture Failed and does not ask, as no question may come up for
        // a picture the user has not stepped to. The step itself then asks.
        return frame.StepReadAhead().Pictures().StateOf(vl::TextToFileName(c)) == TState::Failed;
      },
      20000));
  vltest::ModalDriver driver;
  driver.Answer(QMessageBox::Cancel);
  frame.Action(TCommandId::ActGoNext)->trigger();
  ASSERT_EQ(driver.Texts.size(), 1);
  EXPECT_TRUE(driver.Texts[0].contains("more than the 1300000 pixels"))
      << driver.Texts[0].toStdString();
  EXPECT_EQ(window->FileName(), b);
  driver.Answer(QMessageBox::Open);
  frame.Action(TCommandId::ActGoNext)->trigger();
  // After the answer Open the step reads the picture before it returns, so no wait is needed.
  EXPECT_EQ(window->FileName(), c);
  // Texts keeps counting over both steps: one question each, so the earlier Cancel was not
  // remembered as an answer for this picture.
  EXPECT_EQ(driver.Texts.size(), 2);
  EXPECT_TRUE(driver.Unexpected.isEmpty()) << driver.Unexpected.join(' ').toStdString();
}

}  // namespace
