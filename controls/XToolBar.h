// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A tool bar that reports each change of its own visibility, so that the menu items that
/// show and hide it can follow.

#include <QToolBar>

namespace vl {

class TXToolBar : public QToolBar {
  Q_OBJECT
 public:
  explicit TXToolBar(const QString& title, QWidget* parent = nullptr);
  explicit TXToolBar(QWidget* parent = nullptr);

  void setVisible(bool visible) override;

 signals:
  /// Raised after the tool bar was shown or hidden explicitly (not when only its window was).
  void OnVisibleChange(vl::TXToolBar* sender);
};

}  // namespace vl
