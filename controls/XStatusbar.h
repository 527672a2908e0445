// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A status bar of fixed-width panels, any of which can turn into a progress bar or show an
/// image. The main frame shows the progress of long work in one panel: ProgressBegin(total),
/// ProgressStep per item, ProgressEnd.

#include <functional>
#include <vector>

#include <QLabel>
#include <QPixmap>
#include <QStatusBar>

class QPainter;
class QProgressBar;

namespace vl {

class TXStatusBar;
class TXStatusPanel;

enum class TXStatusPanelStyle { xsText, xsProgressBar, xsImages };

/// Range and position of a panel's progress bar, passed on to the bar when it exists.
class TXStatusPanelProgressBarOptions {
 public:
  explicit TXStatusPanelProgressBarOptions(TXStatusPanel& panel) : panel_(panel) {}

  int Min() const { return min_; }
  /// Ignored when unchanged or not below Max.
  void SetMin(int value);
  int Max() const { return max_; }
  /// Ignored when unchanged or not above Min.
  void SetMax(int value);
  int Position() const { return position_; }
  /// Limited to Min..Max; ignored when unchanged.
  void SetPosition(int value);
  bool Smooth() const { return smooth_; }
  void SetSmooth(bool value);

 private:
  void Apply();

  TXStatusPanel& panel_;
  int min_ = 0;
  int max_ = 10;
  int position_ = 0;
  bool smooth_ = false;
};

/// One panel: a label (so text panels work as any label) that can be owner-drawn instead. A
/// plain text wider than the panel is shown from its start, cut short with an ellipsis
/// whatever the alignment, and given whole by the tooltip when the panel has none of its own.
class TXStatusPanel : public QLabel {
  Q_OBJECT
 public:
  TXStatusPanel(TXStatusBar& bar, int width);

  TXStatusPanelStyle Style() const { return style_; }
  /// xsProgressBar creates the progress bar on first use and shows it; any other style hides
  /// it. xsText paints the label's text; the other two styles paint the panel themselves.
  void SetStyle(TXStatusPanelStyle style);
  TXStatusPanelProgressBarOptions& ProgressBarOptions() { return options_; }
  /// With the progress bar style: Position + 1 (limited to Max).
  void StepProgress();
  /// The progress bar, or nullptr before the panel first had the progress bar style.
  QProgressBar* ProgressBar() const { return progress_; }
  /// Fixed width in pixels.
  void SetWidth(int width) { setFixedWidth(width); }
  /// Whether the text is too wide for the panel and is shown cut short.
  bool TextCut() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class TXStatusPanelProgressBarOptions;

  /// Where QLabel lays out its text: the contents less the margin and the indent.
  QRect TextRect() const;
  void PaintCutText();

  TXStatusBar& bar_;
  TXStatusPanelStyle style_ = TXStatusPanelStyle::xsText;
  TXStatusPanelProgressBarOptions options_;
  QProgressBar* progress_ = nullptr;
};

class TXStatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit TXStatusBar(QWidget* parent = nullptr);

  /// Appends a panel of the fixed width; text is aligned as given.
  TXStatusPanel* AddPanel(int width, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
  int PanelCount() const { return static_cast<int>(panels_.size()); }
  /// The panel, or nullptr for an index out of range.
  TXStatusPanel* Panel(int index) const;

  /// Images drawn by xsImages panels (image 0, at the panel's top-left corner); changes repaint.
  const std::vector<QPixmap>& Images() const { return images_; }
  void SetImages(std::vector<QPixmap> images);

  /// Progress in panel index: Position 0, Max total (kept when total is not above Min),
  /// progress bar style.
  void ProgressBegin(int index, int total);
  void ProgressStep(int index);
  /// Back to a text panel.
  void ProgressEnd(int index);

  /// Raised after the bar's own drawing of an owner-drawn panel.
  std::function<void(TXStatusBar* sender, TXStatusPanel* panel, QPainter& painter,
                     const QRect& rect)>
      OnDrawPanel;
  /// Raised after every size change, so that the owner can set panel widths.
  std::function<void(TXStatusBar* sender)> OnResize;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::vector<TXStatusPanel*> panels_;
  std::vector<QPixmap> images_;
};

}  // namespace vl
