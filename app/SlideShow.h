// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A slide show: a list of pictures shown one after another, each for the whole interval from
/// the moment it is on the screen, paused and resumed, faster or slower, once through or round
/// and round. It knows nothing of windows: the owner shows each picture and ends the view.

#include <functional>
#include <memory>

#include <QObject>
#include <QStringList>

#include "controls/SettingsStore.h"

namespace vl {

enum class TGoResult;
enum class TGoStep;

/// The one-shot wait a slide show times its pictures with; tests drive one by hand.
class TSlideTimer {
 public:
  virtual ~TSlideTimer() = default;
  /// OnTimeout comes once, after the milliseconds; a wait already running is dropped.
  virtual void Start(int milliseconds) = 0;
  virtual void Stop() = 0;
  std::function<void()> OnTimeout;
};

using TSlideTimerMaker = std::function<std::unique_ptr<TSlideTimer>()>;
/// The wait the frame's shows get: one to the millisecond, unless a test has put its own maker
/// in place (an empty maker goes back to the real one).
std::unique_ptr<TSlideTimer> MakeSlideTimer();
void SetSlideTimerMaker(TSlideTimerMaker maker);

/// What a show does after its last picture.
enum class TSlideShowEnd {
  AfterLast,  ///< the show ends
  Loop,       ///< the first picture comes again
};

/// What a show keeps from one run to the next.
struct TSlideShowSettings {
  int IntervalSeconds = 4;
  TSlideShowEnd End = TSlideShowEnd::AfterLast;
};

inline constexpr int kMinSlideInterval = 1;
inline constexpr int kMaxSlideInterval = 3600;
/// The interval one step longer or shorter: the next stop of 1, 2, 3, 4, 5, 6, 8, 10, 15, 20,
/// 30, 45 and 60 seconds (a hand-written value between two stops goes to the nearer of them in
/// that direction); at the ends of that range the interval stays where it is.
int LongerSlideInterval(int seconds);
int ShorterSlideInterval(int seconds);

/// Missing values keep the defaults; an interval out of range is brought into it.
TSlideShowSettings ReadSlideShowSettings(const TSettingsOpener& settings);
void WriteSlideShowSettings(const TSettingsOpener& settings, const TSlideShowSettings& values);

/// Whether a change of the show's line is worth bringing the overlay up for.
enum class TSlideNote {
  Quiet,  ///< the show moved on by itself: the line changes where it stands
  Show,   ///< the user did something: the line shows
};

class TSlideShow : public QObject {
  Q_OBJECT

 public:
  using TShowPicture = std::function<TGoResult(const QString& path)>;

  /// paths: the pictures in the order they come; none makes a show that ends at its start.
  TSlideShow(QStringList paths, TSlideShowSettings settings, std::unique_ptr<TSlideTimer> timer,
             QObject* parent = nullptr);
  ~TSlideShow() override;

  /// Puts a picture of the list on the screen: Shown, Kept (the user keeps the one before;
  /// the show pauses) or Failed (said why; the picture leaves the show). Set before Start.
  TShowPicture ShowPicture;
  /// The show is over (after its last picture, or Stop); called once.
  std::function<void()> OnEnd;
  /// The line the owner shows over the picture: the place, the interval, "paused".
  std::function<void(const QString& note, TSlideNote how)> OnNote;
  /// The user changed the interval: the owner keeps it for the next show.
  std::function<void(const TSlideShowSettings& settings)> OnSettingsChanged;

  /// Starts with the picture at firstShown already on the screen: its wait begins now.
  void Start(int firstShown = 0);
  /// Pausing stops the wait; going on gives the shown picture a whole interval again.
  void TogglePause();
  /// The next (previous, first, last) picture of the list at once, by hand; past either end
  /// only when the show loops. A running show waits a whole interval from there.
  void Step(TGoStep step);
  void LengthenInterval();
  void ShortenInterval();
  /// Ends the show at once.
  void Stop();
  /// A picture has just come on the screen (also one that took the place of a stand-in after
  /// the step): a running show's wait starts again from now.
  void PictureShown();

  /// Takes the keys of a show from the view it runs in: Space pauses and goes on, Up and Down
  /// make the interval longer and shorter, Right and Left step. Other keys stay the view's.
  void TakeKeysOf(QObject* view);

  bool Running() const { return state_ != TState::Ended; }
  bool Paused() const { return state_ == TState::Paused; }
  int Index() const { return index_; }
  int Count() const { return static_cast<int>(paths_.size()); }
  int IntervalSeconds() const { return settings_.IntervalSeconds; }
  /// "Slide 3 of 10   every 4 s" and, while paused, "   paused".
  QString Note() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class TState { Waiting, Paused, Ended };
  void WaitEnded();
  /// Shows the picture at index. When the user keeps the one before, the show pauses; a
  /// picture that cannot be shown leaves the list.
  void Go(int index, TSlideNote how);
  void Wait();
  void SetInterval(int seconds);
  void Tell(TSlideNote how);

  QStringList paths_;
  TSlideShowSettings settings_;
  std::unique_ptr<TSlideTimer> timer_;
  TState state_ = TState::Waiting;
  int index_ = 0;
};

}  // namespace vl
