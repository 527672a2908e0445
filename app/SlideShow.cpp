// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SlideShow.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

#include "app/VLMain.h"
#include "controls/SettingsKeys.h"

namespace vl {

namespace {

// Runs a slide show over a list of paths and keeps its interval and loop settings. A single-shot
// timer measures each wait; when it ends, Go asks the owner through ShowPicture for the next
// picture, and the answer decides whether the show advances, pauses or drops that path. state_
// governs everything: waits are started only while Waiting, and once it is Ended, steps, pauses
// and interval changes do nothing. TakeKeysOf lets the show handle the view's keys first and ends
// it when the view is hidden.
constexpr std::array kIntervalStops = {1, 2, 3, 4, 5, 6, 8, 10, 15, 20, 30, 45, 60};
constexpr int kMillisecondsPerSecond = 1000;

class TPreciseSlideTimer : public TSlideTimer {
 public:
  TPreciseSlideTimer() {
    timer_.setSingleShot(true);
    // A coarse timer may fire 5 % early or late: 3 s over a minute's show.
    timer_.setTimerType(Qt::PreciseTimer);
    // The lambda holds this without a context object, which is sound because the timer is a member
    // and dies with it.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (OnTimeout) OnTimeout();
    });
  }
  void Start(int milliseconds) override { timer_.start(milliseconds); }
  void Stop() override { timer_.stop(); }

 private:
  QTimer timer_;
};

TSlideTimerMaker& SlideTimerMaker() {
  // Starts out empty, which MakeSlideTimer takes as the wish for the precise timer. A maker set
  // later affects only timers made after it.
  static TSlideTimerMaker maker;
  return maker;
}

}  // namespace

std::unique_ptr<TSlideTimer> MakeSlideTimer() {
  if (const TSlideTimerMaker& maker = SlideTimerMaker()) return maker();
  return std::make_unique<TPreciseSlideTimer>();
}

void SetSlideTimerMaker(TSlideTimerMaker maker) {
  SlideTimerMaker() = std::move(maker);
}

int LongerSlideInterval(int seconds) {
  // The binary searches here and below need the stops in ascending order. The first stop above the
  // value is taken: 7 gives 8, 10 gives 15, and 60 or more stays as it is.
  const auto* stop = std::upper_bound(kIntervalStops.begin(), kIntervalStops.end(), seconds);
  return stop == kIntervalStops.end() ? seconds : *stop;
}

int ShorterSlideInterval(int seconds) {
  // Finds the first stop not below the value and takes the one before it: 7 gives 6, 10 gives 8,
  // and 1 stays 1.
  const auto* stop = std::lower_bound(kIntervalStops.begin(), kIntervalStops.end(), seconds);
  return stop == kIntervalStops.begin() ? seconds : *(stop - 1);
}

TSlideShowSettings ReadSlideShowSettings(const TSettingsOpener& settings) {
  TSlideShowSettings values;
  const std::unique_ptr<TSettingsStore> store = OpenSettings(settings);
  // Without a store or key the defaults are returned; a single missing value likewise leaves just
  // its own default.
  if (!store || !store->OpenKey(kKeyBrowser, TOpenKeyMode::Existing)) return values;
  if (store->ValueExists(kValSlideShowInterval))
    values.IntervalSeconds =
        std::clamp(store->ReadInteger(kValSlideShowInterval), kMinSlideInterval, kMaxSlideInterval);
  if (store->ValueExists(kValSlideShowLoop))
    values.End =
        store->ReadBool(kValSlideShowLoop) ? TSlideShowEnd::Loop : TSlideShowEnd::AfterLast;
  return values;
}

void WriteSlideShowSettings(const TSettingsOpener& settings, const TSlideShowSettings& values) {
  const std::unique_ptr<TSettingsStore> store = OpenSettings(settings);
  if (!store || !store->OpenKey(kKeyBrowser, TOpenKeyMode::MayCreate)) return;
  store->WriteInteger(kValSlideShowInterval, values.IntervalSeconds);
  store->WriteBool(kValSlideShowLoop, values.End == TSlideShowEnd::Loop);
}

TSlideShow::TSlideShow(QStringList paths, TSlideShowSettings settings,
                       std::unique_ptr<TSlideTimer> timer, QObject* parent)
    : QObject(parent), paths_(std::move(paths)), settings_(settings), timer_(std::move(timer)) {
  // Clamped here as well, since the settings passed in need not have come from
  // ReadSlideShowSettings.
  settings_.IntervalSeconds =
      std::clamp(settings_.IntervalSeconds, kMinSlideInterval, kMaxSlideInterval);
  timer_->OnTimeout = [this] { WaitEnded(); };
}

TSlideShow::~TSlideShow() {
  timer_->Stop();
}

// firstShown is taken to be on screen already, so the show only announces it and waits. An index
// out of range is moved to the nearest end, which needs the list to be non-empty.
void TSlideShow::Start(int firstShown) {
  if (paths_.isEmpty()) {
    Stop();
    return;
  }
  index_ = std::clamp(firstShown, 0, Count() - 1);
  state_ = TState::Waiting;
  Tell(TSlideNote::Show);
  Wait();
}

void TSlideShow::Wait() {
  // Starts a full interval each time; a wait still running is replaced, not added to.
  timer_->Start(settings_.IntervalSeconds * kMillisecondsPerSecond);
}

void TSlideShow::WaitEnded() {
  // A timeout that arrives while the show is paused or over is ignored.
  if (state_ != TState::Waiting) return;
  int next = index_ + 1;
  // With five pictures and index_ at 4, next is 5: the show ends there, or goes on at 0 when it
  // loops.
  if (next >= Count()) {
    if (settings_.End == TSlideShowEnd::AfterLast) {
      Stop();
      return;
    }
    next = 0;
  }
  Go(next, TSlideNote::Quiet);
}

void TSlideShow::Go(int index, TSlideNote how) {
  // Without a handler the picture counts as failed. index_ still names the old picture during the
  // call and moves only once the new one is shown.
  const TGoResult shown = ShowPicture ? ShowPicture(paths_[index]) : TGoResult::Failed;
  // A question or an error box lets events run: the show may have been ended meanwhile.
  if (state_ == TState::Ended) return;
  switch (shown) {
    case TGoResult::Shown:
      index_ = index;
      break;
    // The old picture stayed, so the show pauses there with index_ unchanged instead of asking for
    // the same one again after each interval.
    case TGoResult::Kept:
      timer_->Stop();
      state_ = TState::Paused;
      Tell(TSlideNote::Show);
      return;
    case TGoResult::Failed:
      // Said once is enough: the picture leaves the show, which goes on from the one shown.
      paths_.removeAt(index);
      // Removing an earlier path shifts the shown one down: with index_ 3 and path 1 removed, it
      // is now at 2. Removing a later path leaves index_ right, and the next wait leads to the
      // path that moved into the gap.
      if (index < index_) --index_;
      if (paths_.isEmpty()) {
        Stop();
        return;
      }
      break;
  }
  Tell(how);
  // A step taken by hand while paused changes the picture but leaves the show paused.
  if (state_ == TState::Waiting) Wait();
}

void TSlideShow::TogglePause() {
  if (state_ == TState::Ended) return;
  if (state_ == TState::Paused) {
    // Resuming gives the picture a full interval, not the rest of the one that was interrupted.
    state_ = TState::Waiting;
    Wait();
  } else {
    state_ = TState::Paused;
    timer_->Stop();
  }
  Tell(TSlideNote::Show);
}

void TSlideShow::Step(TGoStep step) {
  if (state_ == TState::Ended) return;
  const bool loops = settings_.End == TSlideShowEnd::Loop;
  const int last = Count() - 1;
  int target = index_;
  switch (step) {
    case TGoStep::Next:
      // Without looping, the target at either end is the picture already shown, and the check
      // after the switch then leaves everything as it is, the running wait included.
      target = index_ < last ? index_ + 1 : (loops ? 0 : last);
      break;
    case TGoStep::Previous:
      target = index_ > 0 ? index_ - 1 : (loops ? last : 0);
      break;
    case TGoStep::First:
      target = 0;
      break;
    case TGoStep::Last:
      target = last;
      break;
  }
  if (target != index_) Go(target, TSlideNote::Show);
}

void TSlideShow::LengthenInterval() {
  SetInterval(LongerSlideInterval(settings_.IntervalSeconds));
}

void TSlideShow::ShortenInterval() {
  SetInterval(ShorterSlideInterval(settings_.IntervalSeconds));
}

void TSlideShow::SetInterval(int seconds) {
  // At the shortest or longest stop the value comes back unchanged, so there is no new wait, note
  // or OnSettingsChanged call.
  if (state_ == TState::Ended || seconds == settings_.IntervalSeconds) return;
  settings_.IntervalSeconds = seconds;
  // The shown picture stays for the new interval, counted from the change.
  if (state_ == TState::Waiting) Wait();
  Tell(TSlideNote::Show);
  if (OnSettingsChanged) OnSettingsChanged(settings_);
}

void TSlideShow::PictureShown() {
  // Restarts the wait, so time spent before the picture came up is not taken from its interval.
  if (state_ == TState::Waiting) Wait();
}

void TSlideShow::Stop() {
  if (state_ == TState::Ended) return;
  // Set before OnEnd runs: if the handler hides the view, the event filter calls Stop again, and
  // that call returns at once instead of ending the show twice.
  state_ = TState::Ended;
  timer_->Stop();
  if (OnEnd) OnEnd();
}

QString TSlideShow::Note() const {
  QString note = QStringLiteral("Slide %1 of %2   every %3 s")
                     .arg(index_ + 1)
                     .arg(Count())
                     .arg(settings_.IntervalSeconds);
  if (state_ == TState::Paused) note += QStringLiteral("   paused");
  return note;
}

// The show's own advances pass Quiet, while starting, pausing, stepping by hand and changing the
// interval pass Show, so the owner can tell when to bring the note up.
void TSlideShow::Tell(TSlideNote how) {
  if (OnNote) OnNote(Note(), how);
}

void TSlideShow::TakeKeysOf(QObject* view) {
  view->installEventFilter(this);
}

bool TSlideShow::eventFilter(QObject* watched, QEvent* event) {
  // However the view goes (Esc, F11, closed from outside), the show goes with it.
  if (event->type() == QEvent::Hide) Stop();
  // After the end the keys go to the view as usual.
  if (event->type() != QEvent::KeyPress || state_ == TState::Ended)
    return QObject::eventFilter(watched, event);
  switch (static_cast<QKeyEvent*>(event)->key()) {
    // Returning true keeps the key from the view, where Space would step to the next picture. Keys
    // not listed here still reach it.
    case Qt::Key_Space:
      TogglePause();
      return true;
    case Qt::Key_Up:
      LengthenInterval();
      return true;
    case Qt::Key_Down:
      ShortenInterval();
      return true;
    case Qt::Key_Right:
      Step(TGoStep::Next);
      return true;
    case Qt::Key_Left:
      Step(TGoStep::Previous);
      return true;
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace vl
