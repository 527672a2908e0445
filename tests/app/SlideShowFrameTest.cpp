// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's slide shows and full screen from the browser: the command, its keys and
// settings, Enter on a thumbnail, and the save question over the full-screen view.
#include <memory>

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include "app/FullScreenView.h"
#include "app/SlideShow.h"
#include "app/VLMain.h"
#include "app/XMLRegFile.h"
#include "browser/VLBrwsrChildWn.h"
#include "browser/XGridCtrls.h"
#include "controls/SettingsKeys.h"
#include "documents/VLPicChildWn.h"
#include "imaging/XBitmap.h"
#include "tests/documents/ModalDriver.h"
#include "tests/support/TempDir.h"

namespace {

using enum vl::TCommandId;

// The frame's shows wait on these instead of the clock: the test says when a wait is over.
class HandTimers {
 public:
  HandTimers() {
    vl::SetSlideTimerMaker([this] { return std::make_unique<Timer>(*this); });
  }
  ~HandTimers() { vl::SetSlideTimerMaker({}); }
  HandTimers(const HandTimers&) = delete;
  HandTimers& operator=(const HandTimers&) = delete;

  /// Ends the running wait; false when none runs.
  bool Fire() {
    Timer* timer = running_;
    if (!timer) return false;
    running_ = nullptr;
    timer->OnTimeout();
    return true;
  }
  bool Waiting() const { return running_ != nullptr; }
  int LastMilliseconds = 0;

 private:
  class Timer : public vl::TSlideTimer {
   public:
    explicit Timer(HandTimers& owner) : owner_(owner) {}
    ~Timer() override { Stop(); }
    void Start(int milliseconds) override {
      owner_.running_ = this;
      owner_.LastMilliseconds = milliseconds;
    }
    void Stop() override {
      if (owner_.running_ == this) owner_.running_ = nullptr;
    }

   private:
    HandTimers& owner_;
  };
  Timer* running_ = nullptr;
};

// A shown frame with a browser on a directory of pictures p0, p1, ... of growing widths, sorted
// by size, largest first: the browser's order is not the names' order.
struct ShowFrame {
  vltest::TempDir Dir;
  QString SettingsPath = QString::fromStdString(Dir.File("Vermilux.xml"));
  HandTimers Timers;
  vl::TVermiluxMain Frame{SettingsPath};
  vl::TVLBrowserChildWn* Browser = nullptr;

  explicit ShowFrame(int count = 3) {
    Frame.resize(900, 700);
    Frame.show();
    for (int i = 0; i < count; ++i) {
      vl::TXBitmap picture(20 + 10 * i, 20);
      picture.SaveToFile(Dir.File("p" + std::to_string(i) + ".bmp"));
    }
    EXPECT_TRUE(Frame.OpenBrowser(QString::fromStdString(Dir.Path().string()), false));
    WaitForBuild();
    Frame.Action(ActBrwsrSortDesc)->trigger();
    Frame.Action(ActBrwsrSortBySize)->trigger();
  }
  void WaitForBuild() {
    EXPECT_TRUE(QTest::qWaitFor([&] {
      Browser = Frame.ActiveBrowserWindow();
      return Browser && !Browser->CurrentDirectory().isEmpty() && !Browser->Building();
    }));
  }
  QStringList Order() const {
    QStringList names;
    for (int i = 0; i < Browser->PictureCount(); ++i)
      names << Browser->PictureDB().GetNameText(i);
    return names;
  }
  void Click(int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    vl::TAdvSelectDrawGrid* grid = Browser->ThumbnailGrid();
    const vl::TGridCoord cell = grid->CellOfIndex(index);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers,
                      grid->CellRect(cell.Col, cell.Row).center());
  }
  /// The name of the picture the full-screen view shows (the caption's first word).
  QString ShownName() const {
    vl::TFullScreenView* view = Frame.FullScreenView();
    return view ? view->Caption().section(' ', 0, 0) : QString();
  }
  QString Setting(const char* name) const {
    vl::TXMLRegistryFile settings(SettingsPath);
    if (!settings.OpenKey(vl::kKeyBrowser, vl::TOpenKeyMode::Existing)) return {};
    return settings.ValueExists(name) ? settings.ReadString(name) : QString();
  }
};

// The full-screen view once it is the active window, as it is when the user presses keys: the
// frame's shortcuts then stay out of its way.
vl::TFullScreenView* ActiveView(const vl::TVermiluxMain& frame) {
  vl::TFullScreenView* view = frame.FullScreenView();
  // Not QTest::qWaitForWindowActive: a window whose parent is active counts as active there.
  if (view) {
    EXPECT_TRUE(QTest::qWaitFor([view] { return QApplication::activeWindow() == view; }));
  }
  return view;
}

void WaitUntilFullScreenGoes(vl::TVermiluxMain& frame) {
  EXPECT_TRUE(QTest::qWaitFor([&] { return frame.FullScreenView() == nullptr; }));
}

// With one thumbnail selected the show takes them all, in the browser's order, each for the
// interval, and ends after the last, leaving its window on the last picture.
TEST(SlideShowFrame, ShowsAllInTheBrowsersOrderAndEndsAfterTheLast) {
  ShowFrame t;
  const QStringList order = t.Order();
  ASSERT_EQ(order, (QStringList{"p2.bmp", "p1.bmp", "p0.bmp"}));
  ASSERT_EQ(t.Browser->SelectedNames().size(), 1);
  ASSERT_TRUE(t.Frame.Action(ActBrwsrSlideShow)->isEnabled());
  t.Frame.Action(ActBrwsrSlideShow)->trigger();
  vl::TFullScreenView* view = ActiveView(t.Frame);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(t.Frame.SlideShow(), nullptr);
  EXPECT_EQ(t.ShownName(), "p2.bmp");
  EXPECT_EQ(view->Note(), "Slide 1 of 3   every 4 s");
  EXPECT_EQ(t.Timers.LastMilliseconds, 4000);
  ASSERT_TRUE(t.Timers.Fire());
  EXPECT_EQ(t.ShownName(), "p1.bmp");
  EXPECT_EQ(view->Note(), "Slide 2 of 3   every 4 s");
  ASSERT_TRUE(t.Timers.Fire());
  EXPECT_EQ(t.ShownName(), "p0.bmp");
  EXPECT_EQ(t.Browser->SelectedNames(), QStringList{"p0.bmp"}) << "the browser follows";
  ASSERT_TRUE(t.Timers.Fire());
  WaitUntilFullScreenGoes(t.Frame);
  EXPECT_EQ(t.Frame.SlideShow(), nullptr);
  ASSERT_NE(t.Frame.ActivePictureWindow(), nullptr);
  EXPECT_EQ(QFileInfo(t.Frame.ActivePictureWindow()->FileName()).fileName(), "p0.bmp");
  EXPECT_EQ(t.Frame.Documents().size(), 2) << "one picture window for the whole show";
}

// Two or more selected: only those, in the browser's order; looping, the interval keys and
// Esc; the loop and the interval are remembered for the next frame.
TEST(SlideShowFrame, ShowsTheSelectionLoopingAndRemembersItsSettings) {
  ShowFrame t(4);
  const QStringList order = t.Order();
  t.Click(3);
  t.Click(1, Qt::ControlModifier);
  ASSERT_EQ(t.Browser->SelectedNames(), (QStringList{order[1], order[3]}));
  t.Frame.Action(ActBrwsrSlideShowLoop)->trigger();
  ASSERT_TRUE(t.Frame.Action(ActBrwsrSlideShowLoop)->isChecked());
  EXPECT_EQ(t.Setting(vl::kValSlideShowLoop), "Yes");

  t.Frame.Action(ActBrwsrSlideShow)->trigger();
  vl::TFullScreenView* view = ActiveView(t.Frame);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(t.ShownName(), order[1]);
  QTest::keyClick(view, Qt::Key_Up);
  EXPECT_EQ(t.Timers.LastMilliseconds, 5000);
  EXPECT_EQ(view->Note(), "Slide 1 of 2   every 5 s");
  EXPECT_TRUE(view->OverlayShown());
  EXPECT_EQ(t.Setting(vl::kValSlideShowInterval), "5");
  ASSERT_TRUE(t.Timers.Fire());
  EXPECT_EQ(t.ShownName(), order[3]);
  ASSERT_TRUE(t.Timers.Fire());
  EXPECT_EQ(t.ShownName(), order[1]) << "round again";
  // Page Down and the others step through the show's pictures, not the directory's.
  QTest::keyClick(view, Qt::Key_PageDown);
  EXPECT_EQ(t.ShownName(), order[3]);
  QTest::keyClick(view, Qt::Key_Escape);
  WaitUntilFullScreenGoes(t.Frame);
  EXPECT_FALSE(t.Timers.Waiting());

  vl::TVermiluxMain next(t.SettingsPath);
  EXPECT_TRUE(next.Action(ActBrwsrSlideShowLoop)->isChecked());
  EXPECT_EQ(vl::ReadSlideShowSettings(next.Settings()).IntervalSeconds, 5);
}

TEST(SlideShowFrame, SpacePausesAndGoesOn) {
  ShowFrame t;
  t.Frame.Action(ActBrwsrSlideShow)->trigger();
  vl::TFullScreenView* view = ActiveView(t.Frame);
  ASSERT_NE(view, nullptr);
  QTest::keyClick(view, Qt::Key_Space);
  ASSERT_NE(t.Frame.SlideShow(), nullptr);
  EXPECT_TRUE(t.Frame.SlideShow()->Paused());
  EXPECT_EQ(view->Note(), "Slide 1 of 3   every 4 s   paused");
  EXPECT_FALSE(t.Timers.Fire());
  EXPECT_EQ(t.ShownName(), "p2.bmp");
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_FALSE(t.Frame.SlideShow()->Paused());
  ASSERT_TRUE(t.Timers.Fire());
  EXPECT_EQ(t.ShownName(), "p1.bmp");
  QTest::keyClick(view, Qt::Key_Escape);
  WaitUntilFullScreenGoes(t.Frame);
}

// Enter on a thumbnail shows that picture in full screen; stepping there follows the browser.
TEST(SlideShowFrame, EnterOnAThumbnailShowsItInFullScreen) {
  ShowFrame t;
  t.Click(1);
  QTest::keyClick(t.Browser->ThumbnailGrid(), Qt::Key_Return);
  vl::TFullScreenView* view = ActiveView(t.Frame);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Caption(), "p1.bmp   2 of 3   30 x 20");
  EXPECT_EQ(t.Frame.SlideShow(), nullptr);
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(view->Caption(), "p0.bmp   3 of 3   20 x 20");
  QTest::keyClick(view, Qt::Key_Escape);
  WaitUntilFullScreenGoes(t.Frame);
  ASSERT_NE(t.Frame.ActivePictureWindow(), nullptr);
  EXPECT_EQ(QFileInfo(t.Frame.ActivePictureWindow()->FileName()).fileName(), "p0.bmp");
}

// Leaving a modified picture from full screen asks over the view, where the user looks;
// Cancel stays on the picture, in full screen.
TEST(SlideShowFrame, TheSaveQuestionComesOverTheFullScreenView) {
  ShowFrame t;
  t.Click(0);
  QTest::keyClick(t.Browser->ThumbnailGrid(), Qt::Key_Return);
  vl::TFullScreenView* view = ActiveView(t.Frame);
  ASSERT_NE(view, nullptr);
  vl::TVLPicChildWin* window = t.Frame.ActivePictureWindow();
  ASSERT_NE(window, nullptr);
  window->Bitmap().SetPixel(0, 0, static_cast<vl::TColor>(0x123456));
  window->NotifyChange(vl::pcPixels);
  ASSERT_TRUE(window->Modified());

  vltest::ModalDriver driver;
  QWidget* parent = nullptr;
  driver.Then([&](QWidget* modal) {
    parent = modal->parentWidget();
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Save changes to p2.bmp ?");
    box->done(QMessageBox::Cancel);
  });
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(parent, view);
  EXPECT_EQ(t.Frame.FullScreenView(), view);
  EXPECT_EQ(t.ShownName(), "p2.bmp");
  EXPECT_TRUE(window->Modified());

  driver.Answer(QMessageBox::No);
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_EQ(t.ShownName(), "p1.bmp");
  EXPECT_FALSE(window->Modified());
  EXPECT_TRUE(driver.Unexpected.isEmpty());
  QTest::keyClick(view, Qt::Key_Escape);
  WaitUntilFullScreenGoes(t.Frame);
}

// The pointer, hidden with the overlay, shows while the question is up, to answer it with.
TEST(SlideShowFrame, ThePointerShowsOverTheViewWhileTheQuestionIsUp) {
  ShowFrame t;
  t.Click(0);
  QTest::keyClick(t.Browser->ThumbnailGrid(), Qt::Key_Return);
  vl::TFullScreenView* view = ActiveView(t.Frame);
  ASSERT_NE(view, nullptr);
  vl::TVLPicChildWin* window = t.Frame.ActivePictureWindow();
  ASSERT_NE(window, nullptr);
  window->Bitmap().SetPixel(0, 0, static_cast<vl::TColor>(0x123456));
  window->NotifyChange(vl::pcPixels);
  ASSERT_TRUE(QTest::qWaitFor([view] { return !view->OverlayShown(); }, 5000));
  ASSERT_EQ(view->cursor().shape(), Qt::BlankCursor);

  vltest::ModalDriver driver;
  bool overlay = false;
  Qt::CursorShape pointer = Qt::BlankCursor;
  driver.Then([&](QWidget* modal) {
    overlay = view->OverlayShown();
    pointer = view->cursor().shape();
    static_cast<QMessageBox*>(modal)->done(QMessageBox::Cancel);
  });
  QTest::keyClick(view, Qt::Key_Space);
  EXPECT_TRUE(driver.Done());
  EXPECT_TRUE(overlay);
  EXPECT_NE(pointer, Qt::BlankCursor);
  QTest::keyClick(view, Qt::Key_Escape);
  WaitUntilFullScreenGoes(t.Frame);
}

// A slide show stops at a modified picture the user keeps, and goes on when asked to.
TEST(SlideShowFrame, KeepingAModifiedPicturePausesTheShow) {
  ShowFrame t;
  t.Frame.Action(ActBrwsrSlideShow)->trigger();
  vl::TFullScreenView* view = ActiveView(t.Frame);
  ASSERT_NE(view, nullptr);
  vl::TVLPicChildWin* window = t.Frame.ActivePictureWindow();
  ASSERT_NE(window, nullptr);
  window->Bitmap().SetPixel(0, 0, static_cast<vl::TColor>(0x123456));
  window->NotifyChange(vl::pcPixels);
  vltest::ModalDriver driver;
  driver.Answer(QMessageBox::Cancel);
  ASSERT_TRUE(t.Timers.Fire());
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(t.ShownName(), "p2.bmp");
  ASSERT_NE(t.Frame.SlideShow(), nullptr);
  EXPECT_TRUE(t.Frame.SlideShow()->Paused());
  driver.Answer(QMessageBox::No);
  QTest::keyClick(view, Qt::Key_Space);
  ASSERT_TRUE(t.Timers.Fire());
  EXPECT_EQ(t.ShownName(), "p1.bmp");
  QTest::keyClick(view, Qt::Key_Escape);
  WaitUntilFullScreenGoes(t.Frame);
}

}  // namespace
