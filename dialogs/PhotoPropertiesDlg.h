// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The picture properties dialog: a summary page (file, picture, camera and exposure, position,
/// author) and a page listing every tag, whose rows can be copied.

#include "controls/StandardDialog.h"
#include "imaging/PhotoProperties.h"

class QLabel;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace vl {

/// What an empty field shows.
inline constexpr char kNoValue[] = "-";

class TPhotoPropertiesDialog : public TStandardDialog {
  Q_OBJECT
 public:
  TPhotoPropertiesDialog(QWidget* owner, const TPhotoProperties& properties);

  QTabWidget* Pages() const { return pages_; }
  QTreeWidget* TagList() const { return tagList_; }
  /// Copies the position as a geo: URI; there only when the file has a position.
  QPushButton* CopyGeoButton() const { return copyGeoButton_; }
  /// Copies the selected rows of the tag list (every row when none is selected).
  QPushButton* CopyTagsButton() const { return copyTagsButton_; }
  /// The summary's value for a field by its caption ("Camera model"); none for no such field.
  QLabel* SummaryValue(const QString& caption) const;

  /// The rows as the clipboard gets them: name, a tab, value, one row a line.
  QString SelectedTagsText() const;

 private:
  QWidget* CreateSummaryPage(const TPhotoProperties& properties);
  QWidget* CreateTagsPage(const TPhotoProperties& properties);
  void CopyTags();

  QTabWidget* pages_;
  QTreeWidget* tagList_ = nullptr;
  QPushButton* copyGeoButton_ = nullptr;
  QPushButton* copyTagsButton_ = nullptr;
};

}  // namespace vl
