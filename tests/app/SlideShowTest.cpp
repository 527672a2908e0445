// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SlideShow.h"

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/VLMain.h"
#include "controls/SettingsKeys.h"
#include "tests/support/MemorySettings.h"

namespace {

using vl::TGoResult;
using vl::TGoStep;
using vl::TSlideShow;
using vl::TSlideShowEnd;
using vl::TSlideShowSettings;

// A clock that moves only when told, and the show's one-shot wait on it.
class FakeClock {
 public:
  std::int64_t Now = 0;
  std::optional<std::int64_t> Due;  ///< when the running wait ends

  std::unique_ptr<vl::TSlideTimer> Timer() {
    auto timer = std::make_unique<Wait>(*this);
    wait_ = timer.get();
    return timer;
  }
  /// Lets time pass to the end of the running wait; false when none runs.
  bool RunToDue() {
    if (!Due) return false;
    Now = *Due;
    Due.reset();
    wait_->OnTimeout();
    return true;
  }
  /// Lets the milliseconds pass, or until the running wait ends when that is sooner.
  void Pass(std::int64_t milliseconds) {
    const std::int64_t until = Now + milliseconds;
    while (Due && *Due <= until)
      RunToDue();
    Now = until;
  }

 private:
  class Wait : public vl::TSlideTimer {
   public:
    explicit Wait(FakeClock& clock) : clock_(clock) {}
    void Start(int milliseconds) override { clock_.Due = clock_.Now + milliseconds; }
    void Stop() override { clock_.Due.reset(); }

   private:
    FakeClock& clock_;
  };
  Wait* wait_ = nullptr;
};

// A show of pictures "p0" ... whose owner takes DecodeMs to put each on the screen and logs
// when it got there; Answers gives other results for some pictures.
struct Show {
  FakeClock Clock;
  std::int64_t DecodeMs = 0;
  std::map<QString, TGoResult> Answers;
  struct TShown {
    QString Path;
    std::int64_t At;
  };
  std::vector<TShown> Shown;
  std::vector<QString> Notes;
  std::vector<vl::TSlideNote> NoteKinds;
  std::optional<std::int64_t> EndedAt;
  int Ends = 0;
  std::vector<int> KeptIntervals;
  std::unique_ptr<TSlideShow> S;

  explicit Show(int count, TSlideShowSettings settings = {}) {
    QStringList paths;
    for (int i = 0; i < count; ++i)
      paths << QStringLiteral("p%1").arg(i);
    S = std::make_unique<TSlideShow>(paths, settings, Clock.Timer());
    S->ShowPicture = [this](const QString& path) {
      Clock.Now += DecodeMs;
      const auto answer = Answers.find(path);
      if (answer != Answers.end()) return answer->second;
      Shown.push_back({path, Clock.Now});
      return TGoResult::Shown;
    };
    S->OnEnd = [this] {
      ++Ends;
      EndedAt = Clock.Now;
    };
    S->OnNote = [this](const QString& note, vl::TSlideNote how) {
      Notes.push_back(note);
      NoteKinds.push_back(how);
    };
    S->OnSettingsChanged = [this](const TSlideShowSettings& changed) {
      KeptIntervals.push_back(changed.IntervalSeconds);
    };
  }
  /// The first picture is on the screen at the start (the owner put it there).
  void Start() {
    Shown.push_back({QStringLiteral("p0"), Clock.Now});
    S->Start();
  }
  QStringList Paths() const {
    QStringList paths;
    for (const TShown& shown : Shown)
      paths << shown.Path;
    return paths;
  }
  /// Lets the show run until it ends, at most the given number of waits.
  void RunToEnd(int waits = 1000) {
    while (waits-- > 0 && Clock.RunToDue()) {
    }
  }
};

TSlideShowSettings Every(int seconds, TSlideShowEnd end = TSlideShowEnd::AfterLast) {
  return {.IntervalSeconds = seconds, .End = end};
}

// The check of the show as a whole: ten pictures at a one-second interval take ten seconds
// (each decode on top, since every picture gets its whole second once it is on the screen).
TEST(SlideShow, TenPicturesAtOneSecondEndAfterTenSeconds) {
  for (const std::int64_t decode : {0, 30}) {
    Show t(10, Every(1));
    t.DecodeMs = decode;
    t.Start();
    t.RunToEnd();
    ASSERT_EQ(t.Ends, 1);
    EXPECT_EQ(t.Paths(), (QStringList{"p0", "p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9"}));
    EXPECT_EQ(*t.EndedAt, 10'000 + 9 * decode);
    EXPECT_LE(*t.EndedAt - 10'000, 500) << "decode " << decode;
    EXPECT_FALSE(t.S->Running());
  }
}

// The wait starts once the picture is on the screen: a slow decode takes nothing from the
// time the picture stays.
TEST(SlideShow, ASlowDecodeDoesNotShortenThePicturesTime) {
  Show t(4, Every(2));
  t.DecodeMs = 1'500;
  t.Start();
  t.RunToEnd();
  ASSERT_EQ(t.Shown.size(), 4u);
  for (std::size_t i = 1; i < t.Shown.size(); ++i)
    EXPECT_EQ(t.Shown[i].At - t.Shown[i - 1].At, 2'000 + 1'500) << i;
  EXPECT_EQ(*t.EndedAt - t.Shown.back().At, 2'000);
}

// A picture that reaches the screen late (after a stand-in) gets its whole interval from then;
// a paused show stays paused.
TEST(SlideShow, APictureShownLateWaitsAWholeIntervalFromThen) {
  Show t(3, Every(2));
  t.Start();
  t.Clock.Pass(1'200);
  t.S->PictureShown();
  t.Clock.Pass(1'999);
  EXPECT_EQ(t.Shown.size(), 1u);
  t.Clock.Pass(1);
  EXPECT_EQ(t.Paths(), (QStringList{"p0", "p1"}));
  t.S->TogglePause();
  t.S->PictureShown();
  EXPECT_FALSE(t.Clock.Due);
}

TEST(SlideShow, LoopingComesBackToTheFirstUntilStopped) {
  Show t(3, Every(1, TSlideShowEnd::Loop));
  t.Start();
  t.Clock.Pass(4'500);
  EXPECT_EQ(t.Paths(), (QStringList{"p0", "p1", "p2", "p0", "p1"}));
  EXPECT_EQ(t.S->Index(), 1);
  EXPECT_EQ(t.Ends, 0);
  t.S->Stop();
  t.S->Stop();
  EXPECT_EQ(t.Ends, 1);
  EXPECT_FALSE(t.Clock.Due) << "no wait runs after the end";
}

// Paused, time passes without a change; going on gives the picture a whole interval again.
TEST(SlideShow, PauseHoldsThePictureAndGoingOnWaitsAWholeInterval) {
  Show t(3, Every(4));
  t.Start();
  t.Clock.Pass(3'000);
  t.S->TogglePause();
  EXPECT_TRUE(t.S->Paused());
  EXPECT_EQ(t.Notes.back(), "Slide 1 of 3   every 4 s   paused");
  t.Clock.Pass(60'000);
  EXPECT_EQ(t.Paths(), QStringList{"p0"});
  t.S->TogglePause();
  EXPECT_FALSE(t.S->Paused());
  EXPECT_EQ(t.Notes.back(), "Slide 1 of 3   every 4 s");
  t.Clock.Pass(3'999);
  EXPECT_EQ(t.Paths(), QStringList{"p0"});
  t.Clock.Pass(1);
  EXPECT_EQ(t.Paths(), (QStringList{"p0", "p1"}));
}

// The interval changes at once, counted from the change, and the owner is told to keep it.
TEST(SlideShow, LongerAndShorterIntervalsTakeEffectAtOnceAndAreKept) {
  Show t(5, Every(4));
  t.Start();
  t.Clock.Pass(3'000);
  t.S->LengthenInterval();
  EXPECT_EQ(t.S->IntervalSeconds(), 5);
  EXPECT_EQ(t.Notes.back(), "Slide 1 of 5   every 5 s");
  EXPECT_EQ(t.NoteKinds.back(), vl::TSlideNote::Show);
  t.Clock.Pass(4'999);
  EXPECT_EQ(t.Paths(), QStringList{"p0"});
  t.Clock.Pass(1);
  EXPECT_EQ(t.Paths(), (QStringList{"p0", "p1"}));
  EXPECT_EQ(t.NoteKinds.back(), vl::TSlideNote::Quiet) << "moving on by itself stays quiet";
  t.S->ShortenInterval();
  t.S->ShortenInterval();
  EXPECT_EQ(t.S->IntervalSeconds(), 3);
  EXPECT_EQ(t.KeptIntervals, (std::vector<int>{5, 4, 3}));
  t.Clock.Pass(3'000);
  EXPECT_EQ(t.Paths(), (QStringList{"p0", "p1", "p2"}));
}

TEST(SlideShow, IntervalStepsFollowTheStopsAndStayAtTheEnds) {
  const struct {
    int Seconds, Longer, Shorter;
  } kCases[] = {{1, 2, 1},   {4, 5, 3},    {6, 8, 5},    {7, 8, 6},
                {10, 15, 8}, {45, 60, 30}, {60, 60, 45}, {90, 90, 60}};
  for (const auto& c : kCases) {
    EXPECT_EQ(vl::LongerSlideInterval(c.Seconds), c.Longer) << c.Seconds;
    EXPECT_EQ(vl::ShorterSlideInterval(c.Seconds), c.Shorter) << c.Seconds;
  }
  Show t(2, Every(1));
  t.Start();
  t.S->ShortenInterval();
  EXPECT_TRUE(t.KeptIntervals.empty()) << "nothing changed, nothing to keep";
}

// The user kept the picture before (Cancel on the save question): the show pauses there, and
// going on asks for the same picture again.
TEST(SlideShow, AKeptPicturePausesTheShowWhereItIs) {
  Show t(3, Every(1));
  t.Answers["p1"] = TGoResult::Kept;
  t.Start();
  t.Clock.Pass(1'000);
  EXPECT_TRUE(t.S->Paused());
  EXPECT_EQ(t.S->Index(), 0);
  EXPECT_EQ(t.NoteKinds.back(), vl::TSlideNote::Show);
  t.Clock.Pass(10'000);
  t.Answers.clear();
  t.S->TogglePause();
  t.Clock.Pass(1'000);
  EXPECT_EQ(t.Paths(), (QStringList{"p0", "p1"}));
  EXPECT_TRUE(t.S->Running());
}

// A picture that cannot be shown leaves the show, which goes on with the rest; a show left
// without pictures ends.
TEST(SlideShow, AFailedPictureLeavesTheShow) {
  Show t(4, Every(1, TSlideShowEnd::Loop));
  t.Answers["p1"] = TGoResult::Failed;
  t.Start();
  t.Clock.Pass(1'000);
  EXPECT_EQ(t.S->Count(), 3);
  EXPECT_EQ(t.S->Index(), 0);
  t.Clock.Pass(4'000);
  EXPECT_EQ(t.Paths(), (QStringList{"p0", "p2", "p3", "p0", "p2"}));

  Show gone(2, Every(1, TSlideShowEnd::Loop));
  gone.Answers = {{"p0", TGoResult::Failed}, {"p1", TGoResult::Failed}};
  gone.Start();
  gone.RunToEnd(10);
  EXPECT_EQ(gone.Ends, 1);
}

// By hand: each step shows at once and waits a whole interval from there; the ends hold
// unless the show loops; a paused show stays paused.
TEST(SlideShow, StepsByHandRestartTheWait) {
  Show t(4, Every(2));
  t.Start();
  t.Clock.Pass(1'500);
  t.S->Step(TGoStep::Next);
  EXPECT_EQ(t.Paths(), (QStringList{"p0", "p1"}));
  t.Clock.Pass(1'999);
  EXPECT_EQ(t.Shown.size(), 2u);
  t.S->Step(TGoStep::Last);
  t.S->Step(TGoStep::Next);
  EXPECT_EQ(t.Paths(), (QStringList{"p0", "p1", "p3"})) << "the last holds";
  t.S->TogglePause();
  t.S->Step(TGoStep::First);
  t.S->Step(TGoStep::Previous);
  EXPECT_EQ(t.Paths(), (QStringList{"p0", "p1", "p3", "p0"}));
  EXPECT_TRUE(t.S->Paused());
  EXPECT_FALSE(t.Clock.Due);

  Show loop(3, Every(2, TSlideShowEnd::Loop));
  loop.Start();
  loop.S->Step(TGoStep::Previous);
  loop.S->Step(TGoStep::Next);
  EXPECT_EQ(loop.Paths(), (QStringList{"p0", "p2", "p0"}));
}

TEST(SlideShow, AShowWithoutPicturesEndsAtItsStart) {
  Show t(0);
  t.S->Start();
  EXPECT_EQ(t.Ends, 1);
  EXPECT_FALSE(t.S->Running());
}

// The show's keys come from its view before the view sees them; hiding the view ends it.
TEST(SlideShow, TakesItsKeysFromTheViewAndEndsWithIt) {
  QWidget view;
  view.show();
  Show t(3, Every(4));
  t.S->TakeKeysOf(&view);
  t.Start();
  const auto press = [&view](Qt::Key key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    return QApplication::sendEvent(&view, &event) && event.isAccepted();
  };
  press(Qt::Key_Up);
  EXPECT_EQ(t.S->IntervalSeconds(), 5);
  press(Qt::Key_Down);
  press(Qt::Key_Down);
  EXPECT_EQ(t.S->IntervalSeconds(), 3);
  press(Qt::Key_Right);
  press(Qt::Key_Right);
  press(Qt::Key_Left);
  EXPECT_EQ(t.Paths(), (QStringList{"p0", "p1", "p2", "p1"}));
  press(Qt::Key_Space);
  EXPECT_TRUE(t.S->Paused());
  press(Qt::Key_Space);
  EXPECT_FALSE(t.S->Paused());
  press(Qt::Key_PageDown);
  EXPECT_EQ(t.Shown.size(), 4u) << "the view's own keys stay the view's";
  view.hide();
  EXPECT_EQ(t.Ends, 1);
  press(Qt::Key_Right);
  EXPECT_EQ(t.Shown.size(), 4u);
}

TEST(SlideShowSettings, MissingValuesKeepTheDefaultsAndWrittenOnesComeBack) {
  vl::test::MemorySettings store;
  TSlideShowSettings read = vl::ReadSlideShowSettings(store.Opener());
  EXPECT_EQ(read.IntervalSeconds, 4);
  EXPECT_EQ(read.End, TSlideShowEnd::AfterLast);
  EXPECT_EQ(vl::ReadSlideShowSettings({}).IntervalSeconds, 4) << "no settings at all";

  vl::WriteSlideShowSettings(store.Opener(), Every(8, TSlideShowEnd::Loop));
  EXPECT_EQ(store.Key(vl::kKeyBrowser)[vl::kValSlideShowInterval], "8");
  EXPECT_EQ(store.Key(vl::kKeyBrowser)[vl::kValSlideShowLoop], "Yes");
  read = vl::ReadSlideShowSettings(store.Opener());
  EXPECT_EQ(read.IntervalSeconds, 8);
  EXPECT_EQ(read.End, TSlideShowEnd::Loop);
}

TEST(SlideShowSettings, AnIntervalWrittenByHandIsBroughtIntoRange) {
  const struct {
    const char* Stored;
    int Read;
  } kCases[] = {{"0", 1}, {"-5", 1}, {"7", 7}, {"3600", 3600}, {"100000", 3600}};
  for (const auto& c : kCases) {
    vl::test::MemorySettings store;
    store.Key(vl::kKeyBrowser)[vl::kValSlideShowInterval] = c.Stored;
    EXPECT_EQ(vl::ReadSlideShowSettings(store.Opener()).IntervalSeconds, c.Read) << c.Stored;
  }
}

}  // namespace
