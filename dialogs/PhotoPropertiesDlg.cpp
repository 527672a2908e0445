// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/PhotoPropertiesDlg.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vl {

namespace {

QString Text(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

// An unknown size gives an empty field. Below 2000 bytes the rounded text stands alone; from 2000
// on the exact count follows it in brackets.
QString FileSizeField(const std::optional<std::uint64_t>& bytes) {
  if (!bytes) return {};
  const std::string rounded = FileSizeText(*bytes);
  if (*bytes < 2000) return Text(rounded);
  return QStringLiteral("%1 (%2 bytes)").arg(Text(rounded)).arg(*bytes);
}

// A width or height of 0 or less counts as unknown and gives an empty string, which the summary
// page replaces with kNoValue.
QString PixelSizeField(const TPhotoProperties& p) {
  if (p.Width <= 0 || p.Height <= 0) return {};
  return QStringLiteral("%1 x %2").arg(p.Width).arg(p.Height);
}

QString PositionField(const std::optional<TGpsPosition>& position) {
  if (!position) return {};
  return QStringLiteral("%1 (%2)").arg(Text(GpsPositionText(*position)),
                                       Text(GpsDegreesText(*position)));
}

/// The summary's rows, in the order they show.
std::vector<std::pair<QString, QString>> SummaryRows(const TPhotoProperties& p) {
  // Each caption is also the source of its label's object name, so captions have to stay distinct,
  // and changing one changes what SummaryValue must be asked for.
  return {
      {QStringLiteral("File name"), Text(p.FileName)},
      {QStringLiteral("File size"), FileSizeField(p.FileBytes)},
      {QStringLiteral("Format"), Text(p.Format)},
      {QStringLiteral("Pixel size"), PixelSizeField(p)},
      {QStringLiteral("Bit depth"), Text(SampleDepthText(p.Depth))},
      {QStringLiteral("Colour profile"), Text(p.ColourProfile)},
      {QStringLiteral("Date taken"), Text(p.Capture.DateTaken)},
      {QStringLiteral("Camera make"), Text(p.Capture.Make)},
      {QStringLiteral("Camera model"), Text(p.Capture.Model)},
      {QStringLiteral("Lens"), Text(p.Lens)},
      {QStringLiteral("Exposure time"), Text(p.ExposureTime)},
      {QStringLiteral("Aperture"), Text(p.Aperture)},
      {QStringLiteral("ISO"), Text(p.Iso)},
      {QStringLiteral("Focal length"), Text(p.FocalLength)},
      {QStringLiteral("Flash"), Text(p.Flash)},
      {QStringLiteral("Orientation"), Text(p.Orientation)},
      {QStringLiteral("GPS position"), PositionField(p.Gps)},
      {QStringLiteral("Author"), Text(p.Author)},
      {QStringLiteral("Copyright"), Text(p.Copyright)},
  };
}

// Gives the object name for a caption by dropping its spaces: "Pixel size" becomes
// "Value_Pixelsize". The page builder and SummaryValue both use it, so the names match. The copy
// is needed because remove changes the string in place.
QString SummaryName(const QString& caption) {
  return QStringLiteral("Value_") + QString(caption).remove(QLatin1Char(' '));
}

}  // namespace

// Turns the properties into widgets once, during construction. The summary page shows a fixed set
// of rows and the second page lists the tags as they come; later copying reads from the widgets or
// from captured text, so the caller's object need not outlive this call.
TPhotoPropertiesDialog::TPhotoPropertiesDialog(QWidget* owner, const TPhotoProperties& properties)
    : TStandardDialog(owner) {
  setObjectName(QStringLiteral("PhotoPropertiesDialog"));
  setWindowTitle(properties.FileName.empty()
                     ? QStringLiteral("Properties")
                     : QStringLiteral("Properties of %1").arg(Text(properties.FileName)));
  // The dialog only shows values, so there is nothing to cancel.
  CancelButton()->hide();
  pages_ = new QTabWidget(this);
  pages_->setObjectName(QStringLiteral("PropertyPages"));
  pages_->addTab(CreateSummaryPage(properties), QStringLiteral("Summary"));
  pages_->addTab(CreateTagsPage(properties), QStringLiteral("All tags"));
  ClientLayout()->addWidget(pages_);
  resize(520, 560);
}

// The page is created without a parent; addTab in the constructor hands it to the tab widget,
// which then owns it.
QWidget* TPhotoPropertiesDialog::CreateSummaryPage(const TPhotoProperties& properties) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("SummaryPage"));
  auto* form = new QFormLayout(page);
  for (const auto& [caption, value] : SummaryRows(properties)) {
    // A row with no value is still shown, with kNoValue in its place, so the set of rows is the
    // same for every photo.
    auto* shown = new QLabel(value.isEmpty() ? QString::fromLatin1(kNoValue) : value);
    shown->setObjectName(SummaryName(caption));
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // QLabel would otherwise guess the format, and a value from the photo that looks like HTML
    // would be rendered instead of shown as written.
    shown->setTextFormat(Qt::PlainText);
    shown->setWordWrap(true);
    form->addRow(caption + QLatin1Char(':'), shown);
  }
  // The button is made only when there is a position, so copyGeoButton_ is set here only in that
  // case.
  if (properties.Gps) {
    const QString uri = Text(GeoUri(*properties.Gps));
    copyGeoButton_ = new QPushButton(QStringLiteral("Copy &geo: URI"), page);
    copyGeoButton_->setObjectName(QStringLiteral("CopyGeoButton"));
    copyGeoButton_->setToolTip(uri);
    // The lambda holds its own copy of the text because properties is just a reference to the
    // caller's object and may be gone at the click.
    connect(copyGeoButton_, &QPushButton::clicked, this,
            [uri] { QApplication::clipboard()->setText(uri); });
    form->addRow(QString(), copyGeoButton_);
  }
  return page;
}

QWidget* TPhotoPropertiesDialog::CreateTagsPage(const TPhotoProperties& properties) {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("TagsPage"));
  auto* layout = new QVBoxLayout(page);
  tagList_ = new QTreeWidget(page);
  tagList_->setObjectName(QStringLiteral("TagList"));
  tagList_->setColumnCount(2);
  tagList_->setHeaderLabels({QStringLiteral("Tag"), QStringLiteral("Value")});
  tagList_->setRootIsDecorated(false);
  // Lets the view measure one row and use that height for the rest, which matters for long tag
  // lists.
  tagList_->setUniformRowHeights(true);
  tagList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  QList<QTreeWidgetItem*> rows;
  rows.reserve(static_cast<qsizetype>(properties.Tags.size()));
  for (const TPhotoTag& tag : properties.Tags)
    rows.append(new QTreeWidgetItem(QStringList{Text(tag.Name), Text(tag.Value)}));
  // The rows are gathered first and added in one call, so the view is updated once rather than for
  // each tag.
  tagList_->addTopLevelItems(rows);
  // Has to come after the rows are added, since the width is taken from their contents.
  tagList_->resizeColumnToContents(0);
  layout->addWidget(tagList_);

  auto* copy = new QAction(QStringLiteral("Copy"), tagList_);
  copy->setShortcut(QKeySequence::Copy);
  // The shortcut works only while the list itself has the focus, so the copy key still copies
  // selected text in a summary label.
  copy->setShortcutContext(Qt::WidgetShortcut);
  tagList_->addAction(copy);
  connect(copy, &QAction::triggered, this, &TPhotoPropertiesDialog::CopyTags);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  copyTagsButton_ = new QPushButton(QStringLiteral("&Copy"), page);
  copyTagsButton_->setObjectName(QStringLiteral("CopyTagsButton"));
  copyTagsButton_->setToolTip(QStringLiteral("Copies the selected rows, or every row"));
  // Keeps Enter for the dialog's default button instead of copying.
  copyTagsButton_->setAutoDefault(false);
  copyTagsButton_->setEnabled(!properties.Tags.empty());
  connect(copyTagsButton_, &QPushButton::clicked, this, &TPhotoPropertiesDialog::CopyTags);
  buttons->addWidget(copyTagsButton_);
  layout->addLayout(buttons);
  return page;
}

// Searches all levels below the tab widget for the label named after the caption; an unknown
// caption gives nullptr.
QLabel* TPhotoPropertiesDialog::SummaryValue(const QString& caption) const {
  return pages_->findChild<QLabel*>(SummaryName(caption));
}

// Builds one line per row, with a tab between name and value, so the text pastes into a
// spreadsheet as two columns. With nothing selected, all rows are taken. Walking the list by index
// gives the rows in list order, whereas selectedItems promises no such order.
QString TPhotoPropertiesDialog::SelectedTagsText() const {
  const bool all = tagList_->selectedItems().isEmpty();
  QString text;
  for (int i = 0; i < tagList_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = tagList_->topLevelItem(i);
    if (all || row->isSelected())
      text += row->text(0) + QLatin1Char('\t') + row->text(1) + QLatin1Char('\n');
  }
  return text;
}

void TPhotoPropertiesDialog::CopyTags() {
  // The Copy action stays enabled when there are no tags, so this check keeps it from replacing
  // the clipboard with empty text.
  if (tagList_->topLevelItemCount() > 0) QApplication::clipboard()->setText(SelectedTagsText());
}

}  // namespace vl
