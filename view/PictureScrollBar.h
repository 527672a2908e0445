// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The scroll-bar model of the picture view (declared apart from view/PictureScrollBx.h, which
/// includes it).

class QScrollBar;

namespace vl {

class TPictureScrollBox;

enum class TScrollBarKind { Horizontal, Vertical };

/// The model of one scroll bar of the view: range, position and steps in view pixels. It moves
/// nothing by itself: a position change only tells the owner the delta (DoScrolling) and then
/// announces the move (DoScroll); the owner decides ranges and redraws.
class TIdleControlScrollBar {
 public:
  TIdleControlScrollBar(TPictureScrollBox& owner, TScrollBarKind kind);
  TIdleControlScrollBar(const TIdleControlScrollBar&) = delete;
  TIdleControlScrollBar& operator=(const TIdleControlScrollBar&) = delete;

  TScrollBarKind Kind() const { return kind_; }
  /// Line step, 1..32767 (default 5).
  int Increment() const { return increment_; }
  void SetIncrement(int value);
  /// Page step, 1..32767 (default 20): one wheel notch over the bar. A click in the bar's
  /// trough pages by the visible extent instead.
  int PageIncrement() const { return pageIncrement_; }
  void SetPageIncrement(int value);
  /// Current position in view pixels, kept within 0..MaxPosition().
  int Position() const { return position_; }
  void SetPosition(int value);
  /// Total extent in view pixels, never below 0.
  int Range() const { return range_; }
  void SetRange(int value);
  /// False also sets Position and Range to 0.
  bool Visible() const { return visible_; }
  void SetVisible(bool value);
  /// Follow the thumb while it is dragged (default false: the position changes on release).
  bool Tracking() const { return tracking_; }
  void SetTracking(bool value);
  /// max(Range - visible extent, 0), computed at each scroll-bar refresh.
  int MaxPosition() const { return maxPosition_; }
  /// Adds delta to Position (first limited to 0..Range); zero does nothing.
  void ScrollBy(int delta);

  /// The toolkit's scroll bar that shows this model (owned by the view).
  QScrollBar* Widget() const { return bar_; }

 private:
  friend class TPictureScrollBox;
  /// Refresh with the visible extent (0 when the bar is not shown).
  void Refresh(bool shown, int extent);
  void ChangePosition(int value, bool fromUser);
  void BarValueChanged(int value);

  TPictureScrollBox& owner_;
  TScrollBarKind kind_;
  QScrollBar* bar_ = nullptr;
  int increment_ = 5;
  int pageIncrement_ = 20;
  int position_ = 0;
  int range_ = 0;
  int maxPosition_ = 0;
  bool visible_ = true;
  bool tracking_ = false;
  bool settingBar_ = false;
};

}  // namespace vl
