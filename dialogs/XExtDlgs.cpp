// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/XExtDlgs.h"

#include "controls/AdvancedCombos.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QVBoxLayout>

#include "controls/XSpinEdits.h"
#include "imaging/BitmapUtils.h"
#include "imaging/PictureCodecs.h"
#include "imaging/XBitmap.h"

namespace vl {

namespace {

// Extends Qt's file dialog with a panel that previews the chosen picture, derives an open and a
// save variant from it, and adds dialogs for save options and for entering text. A changed
// selection runs through SelectionChanged to UpdatePreview, which shows the picture or falls back
// to SetNoPreview. The file name remembered there also feeds the larger preview window. Execute
// calls PrepareShow before exec so that state from an earlier showing is reset. The text dialog
// keeps its text with CR LF line ends in entryText_, apart from the edit box, which works with
// plain line feeds.
constexpr int kPicturePanelLeft = 204;
constexpr int kPicturePanelWidth = 200;
constexpr int kPicturePanelHeight = 169;
constexpr int kPicturePanelBorder = 6;
constexpr int kPictureLabelHeight = 23;
constexpr int kExtraButtonWidth = 24;
constexpr int kExtraButtonHeight = 23;
constexpr int kExtraButtonTop = 1;
constexpr int kOpenDialogWidth = 880;
constexpr int kOpenDialogHeight = 480;

/// Reads a picture file with our own readers into an image the widgets can draw.
QImage LoadPicture(const QString& file) {
  TXBitmap bitmap;
  bitmap.LoadFromFile(QFile::encodeName(file).toStdString());
  if (bitmap.Empty()) return {};
  // This QImage constructor borrows the bitmap's memory, so the deep copy is needed before the
  // bitmap goes out of scope. The stride is passed because rows may be padded.
  return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888)
      .copy();
}

// Uses the glyph from the program's resources when it exists, else the style's standard icon. The
// left position of 0 is provisional, as LayoutExtraButtons moves the button into place.
QToolButton* MakeExtraButton(QWidget* parent, const char* glyph, QStyle::StandardPixmap fallback,
                             const QString& hint) {
  auto* button = new QToolButton(parent);
  const QString resource = QStringLiteral(":/glyphs/") + QLatin1String(glyph);
  button->setIcon(QFile::exists(resource) ? QIcon(resource)
                                          : parent->style()->standardIcon(fallback));
  button->setToolTip(hint);
  button->setAutoRaise(true);
  button->setGeometry(0, kExtraButtonTop, kExtraButtonWidth, kExtraButtonHeight);
  return button;
}

}  // namespace

// ---- TPreviewImage / TXSilentPaintPanel --------------------------------------------------

TPreviewImage::TPreviewImage(QWidget* parent) : QWidget(parent) {}

void TPreviewImage::SetImage(const QImage& image) {
  image_ = image;
  update();
}

void TPreviewImage::paintEvent(QPaintEvent*) {
  if (image_.isNull()) return;
  QSize size = image_.size();
  // Proportional and not stretched: reduced to fit, never enlarged.
  if (size.width() > width() || size.height() > height())
    size.scale(this->size(), Qt::KeepAspectRatio);
  // Scaling with whole numbers can bring a very thin picture to nothing: 1000 x 1 fitted into 100
  // x 100 becomes 100 x 0. There is nothing to draw then, and it is not reported as a failure.
  if (size.isEmpty()) return;
  const QImage scaled = image_.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The source image is valid here, so a null result means the scaling itself failed. The open
  // dialog answers the signal with a caption on the panel.
  if (scaled.isNull()) {
    emit PaintFailed();
    return;
  }
  QPainter painter(this);
  painter.drawImage((width() - size.width()) / 2, (height() - size.height()) / 2, scaled);
}

void TPreviewImage::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

TXSilentPaintPanel::TXSilentPaintPanel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setLineWidth(1);
  setContentsMargins(3, 3, 3, 3);
}

void TXSilentPaintPanel::SetCaption(const QString& caption) {
  caption_ = caption;
  update();
}

// The base class draws the frame first, and the caption is then centred inside the contents
// margins.
void TXSilentPaintPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption_.isEmpty()) return;
  QPainter painter(this);
  painter.drawText(contentsRect(), Qt::AlignCenter, caption_);
}

// ---- TXCustomOpenPictureDialog -----------------------------------------------------------

TXCustomOpenPictureDialog::TXCustomOpenPictureDialog(QWidget* parent, const QString& optionsHint)
    : QFileDialog(parent) {
  // The grid layout and the list and tree views looked up below belong to Qt's own dialog. A
  // native dialog would not offer them, so this option has to be set before the lookups.
  setOption(QFileDialog::DontUseNativeDialog, true);
  setSizeGripEnabled(true);

  picturePanel_ = new QWidget(this);
  picturePanel_->setObjectName(QStringLiteral("PicturePanel"));
  picturePanel_->setGeometry(kPicturePanelLeft, 5, kPicturePanelWidth, kPicturePanelHeight);
  picturePanel_->setMinimumWidth(kPicturePanelWidth);
  auto* panelLayout = new QVBoxLayout(picturePanel_);
  panelLayout->setContentsMargins(kPicturePanelBorder, kPicturePanelBorder, kPicturePanelBorder,
                                  kPicturePanelBorder);
  panelLayout->setSpacing(0);
  pictureLabel_ = new QLabel(picturePanel_);
  pictureLabel_->setObjectName(QStringLiteral("PictureLabel"));
  pictureLabel_->setFixedHeight(kPictureLabelHeight);
  panelLayout->addWidget(pictureLabel_);
  paintPanel_ = new TXSilentPaintPanel(picturePanel_);
  paintPanel_->setObjectName(QStringLiteral("PaintPanel"));
  panelLayout->addWidget(paintPanel_, 1);
  auto* paintLayout = new QVBoxLayout(paintPanel_);
  paintLayout->setContentsMargins(0, 0, 0, 0);
  previewImage_ = new TPreviewImage(paintPanel_);
  paintLayout->addWidget(previewImage_);

  // The three buttons are not in the panel's layout. They sit over the label's strip at the top,
  // and LayoutExtraButtons positions them by hand.
  previewButton_ = MakeExtraButton(picturePanel_, "XPREVIEWGLYPH",
                                   QStyle::SP_FileDialogContentsView, tr("Preview"));
  previewButton_->setObjectName(QStringLiteral("PreviewButton"));
  previewButton_->setEnabled(false);
  browseButton_ = MakeExtraButton(picturePanel_, "XBROWSEGLYPH", QStyle::SP_DirOpenIcon,
                                  tr("Browse directory"));
  browseButton_->setObjectName(QStringLiteral("BrowseButton"));
  optionsButton_ = MakeExtraButton(picturePanel_, "XOPTIONSGLYPH",
                                   QStyle::SP_FileDialogDetailedView, optionsHint);
  optionsButton_->setObjectName(QStringLiteral("OptionsButton"));
  // Lets eventFilter see the panel's resizes, since no layout would move the buttons along with
  // its right edge.
  picturePanel_->installEventFilter(this);

  // The non-native dialog lays its controls out in a grid: the panel takes a new column on the
  // right, over all rows.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(picturePanel_, 0, grid->columnCount(), grid->rowCount(), 1);

  connect(previewButton_, &QToolButton::clicked, this, [this] { ShowPreviewWindow(); });
  connect(previewImage_, &TPreviewImage::DoubleClicked, this, [this] { ShowPreviewWindow(); });
  connect(previewImage_, &TPreviewImage::PaintFailed, this,
          [this] { paintPanel_->SetCaption(tr("Invalid image")); });
  connect(browseButton_, &QToolButton::clicked, this, [this] { BrowseButtonClick(); });
  connect(optionsButton_, &QToolButton::clicked, this, [this] { emit OptionsClick(); });
  connect(this, &QFileDialog::currentChanged, this,
          [this](const QString& path) { SelectionChanged(path); });
  connect(this, &QFileDialog::directoryEntered, this,
          [this](const QString& folder) { currentFolder_ = folder; });
  // A mouse click moves the current file before it changes the selection, so the selection's
  // own change is what shows the file that was chosen.
  if (auto* list = findChild<QAbstractItemView*>(QStringLiteral("listView")))
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(QString()); });

  // The detail view's size, type and date columns fit their widest entries (fixed widths cut
  // "117.74 MiB" short) and the names take what is left.
  if (auto* tree = findChild<QTreeView*>(QStringLiteral("treeView"))) {
    // Column 0 holds the names and takes the remaining width, so the loop starts at 1.
    QHeaderView* header = tree->header();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  // Wide enough for the names, the four columns and the picture panel side by side.
  resize(std::max(width(), kOpenDialogWidth), std::max(height(), kOpenDialogHeight));

  // SetExtraButtons returns early when the set is unchanged. Starting from the empty set makes the
  // next call do its work, which includes hiding the options button.
  extraButtons_ = {};
  SetExtraButtons(TPictureDialogExtraButton::ebPreview | TPictureDialogExtraButton::ebBrowse);
  SetNoPreview();
}

bool TXCustomOpenPictureDialog::Execute() {
  PrepareShow();
  return exec() == QDialog::Accepted;
}

// Resets what an earlier showing left behind. The remembered file must be cleared before the
// preview at the end, because UpdatePreview skips a name it already holds and the emptied panel
// would then stay empty.
void TXCustomOpenPictureDialog::PrepareShow() {
  LayoutExtraButtons();
  previewImage_->Clear();
  lastPreviewFile_.clear();
  paintPanel_->SetCaption(tr("(None)"));
  browseRequested_ = false;
  currentFolder_ = directory().absolutePath();
  // A file chosen before the dialog opens (Save As names the picture's own) is previewed.
  if (const QStringList chosen = selectedFiles(); !chosen.isEmpty()) UpdatePreview(chosen.front());
}

// Both accepting and rejecting end here, so the clean-up of floating windows is done once for all
// outcomes.
void TXCustomOpenPictureDialog::done(int result) {
  QToolTip::hideText();
  // The file name's completion list is a window of its own, which the dialog's end leaves
  // drawn over the frame when Enter accepted a name while it showed.
  for (QCompleter* completer : findChildren<QCompleter*>())
    if (QAbstractItemView* popup = completer->popup(); popup && popup->isVisible()) popup->hide();
  QFileDialog::done(result);
}

void TXCustomOpenPictureDialog::SetExtraButtons(TPictureDialogExtraButtons buttons) {
  if (buttons == extraButtons_) return;
  extraButtons_ = buttons;
  LayoutExtraButtons();
  previewButton_->setVisible(buttons.testFlag(TPictureDialogExtraButton::ebPreview));
  browseButton_->setVisible(buttons.testFlag(TPictureDialogExtraButton::ebBrowse));
  optionsButton_->setVisible(buttons.testFlag(TPictureDialogExtraButton::ebOptions));
}

// Places the visible buttons from the right edge inwards in steps of 26. With a panel 200 wide,
// preview stands at 170, browse at 144 and options at 118. A button that is left out gives its
// place to the next one, so without browse the options button moves to 144.
void TXCustomOpenPictureDialog::LayoutExtraButtons() {
  const int panelWidth = picturePanel_->width();
  int x = panelWidth - 30;
  if (extraButtons_.testFlag(TPictureDialogExtraButton::ebPreview)) {
    previewButton_->move(x, kExtraButtonTop);
    x = panelWidth - 56;
  }
  if (extraButtons_.testFlag(TPictureDialogExtraButton::ebBrowse)) {
    browseButton_->move(x, kExtraButtonTop);
    x -= 26;
  }
  if (extraButtons_.testFlag(TPictureDialogExtraButton::ebOptions))
    optionsButton_->move(x, kExtraButtonTop);
  // The buttons overlap the label, so they are brought to the front of their sibling widgets.
  for (QToolButton* button : {previewButton_, browseButton_, optionsButton_})
    button->raise();
}

// The resize is observed and not consumed: the event still goes on to the base class.
bool TXCustomOpenPictureDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == picturePanel_ && event->type() == QEvent::Resize) LayoutExtraButtons();
  return QFileDialog::eventFilter(watched, event);
}

// Counts from 1. A selected filter missing from the list gives indexOf's -1 and so a result of 0,
// which SetFilterIndex ignores.
int TXCustomOpenPictureDialog::FilterIndex() const {
  return static_cast<int>(nameFilters().indexOf(selectedNameFilter())) + 1;
}

void TXCustomOpenPictureDialog::SetFilterIndex(int index) {
  const QStringList filters = nameFilters();
  if (index >= 1 && index <= filters.size()) selectNameFilter(filters[index - 1]);
}

// Takes the first name out of a text of quoted names and keeps what stands before the first quote.
// The text dir/"a.png" "b.png" gives dir/a.png. Without quotes the text is returned unchanged, and
// without a closing quote the name runs to the end.
QString TXCustomOpenPictureDialog::SelectedFileName(const QString& fileText) {
  const qsizetype firstQuote = fileText.indexOf(u'"');
  if (firstQuote < 0) return fileText;
  const qsizetype closing = fileText.indexOf(u'"', firstQuote + 1);
  const qsizetype end = closing < 0 ? fileText.size() : closing;
  return fileText.left(firstQuote) + fileText.mid(firstQuote + 1, end - firstQuote - 1);
}

QSize TXCustomOpenPictureDialog::ResampledPreviewSize(int width, int height, int maxWidth,
                                                      int maxHeight) {
  // Sizes of 0 or less come back unchanged, which also keeps the divisions below from dividing by
  // zero.
  if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0) return {width, height};
  const double ratio = static_cast<double>(height) / width;
  if (static_cast<double>(height) / maxHeight >= static_cast<double>(width) / maxWidth) {
    if (height > maxHeight) return {std::max(1, static_cast<int>(maxHeight / ratio)), maxHeight};
  } else if (width > maxWidth) {
    return {maxWidth, std::max(1, static_cast<int>(maxWidth * ratio))};
  }
  return {width, height};
}

// Returns the shrunken image, while width and height receive the file's own dimensions, which the
// label shows. They are taken before the shrinking for that reason. An empty bitmap or a standard
// exception gives a null image, and UpdatePreview then tries the full-size reader.
QImage TXCustomOpenPictureDialog::LoadResampledPreview(const QString& file, int maxWidth,
                                                       int maxHeight, int& width, int& height) {
  try {
    TXBitmap bitmap;
    bitmap.LoadFromFile(QFile::encodeName(file).toStdString());
    if (bitmap.Empty()) return {};
    width = bitmap.Width();
    height = bitmap.Height();
    const QSize size = ResampledPreviewSize(width, height, maxWidth, maxHeight);
    // The bitmap is reduced before it is copied into a QImage, so the copy needs memory for the
    // small size alone.
    ShrinkInPlace(bitmap, size.width(), size.height());
    return QImage(bitmap.Bits(), bitmap.Width(), bitmap.Height(),
                  static_cast<qsizetype>(bitmap.Stride()), QImage::Format_BGR888)
        .copy();
  } catch (const std::exception&) {
    return {};
  }
}

QStringList TXCustomOpenPictureDialog::NameFiltersFromList(const QString& filterList) {
  const QStringList parts = filterList.split(u'|');
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString& pattern : parts[i + 1].split(u';', Qt::SkipEmptyParts)) {
      const QString trimmed = pattern.trimmed();
      // "*.*" means every file on the platform this list comes from, also those without a dot.
      patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    const QString joined = patterns.join(u' ');
    const QString& name = parts[i];
    // A name that already ends with its patterns in brackets is kept as it is, so they do not
    // appear twice.
    filters << (name.endsWith(QLatin1Char('(') + joined + QLatin1Char(')'))
                    ? name
                    : name + QStringLiteral(" (") + joined + QLatin1Char(')'));
  }
  return filters;
}

// Where several files can be chosen, the first selected regular file is previewed, and the given
// path counts only when there is none. This is also why the selection's own signal can pass an
// empty path.
void TXCustomOpenPictureDialog::SelectionChanged(const QString& path) {
  QString file = path;
  if (fileMode() == QFileDialog::ExistingFiles) {
    for (const QString& selected : selectedFiles())
      if (QFileInfo(selected).isFile()) {
        file = selected;
        break;
      }
  }
  UpdatePreview(file);
}

void TXCustomOpenPictureDialog::SetNoPreview() {
  pictureLabel_->setText(tr("Picture:"));
  previewButton_->setEnabled(false);
  previewImage_->Clear();
  paintPanel_->SetCaption(tr("(None)"));
}

// One click can raise several signals for the same file, so a name already handled is skipped. The
// name is stored before loading, which means a file that cannot be read is not tried again at the
// next signal.
void TXCustomOpenPictureDialog::UpdatePreview(const QString& file) {
  if (file == lastPreviewFile_) return;
  lastPreviewFile_ = file;
  const QFileInfo info(file);
  if (file.isEmpty() || !info.isFile() || !info.isReadable()) {
    SetNoPreview();
    return;
  }
  int width = 0;
  int height = 0;
  QImage image;
  if (resampleSmlPreview_)
    image =
        LoadResampledPreview(file, previewImage_->width(), previewImage_->height(), width, height);
  // Reached with a null image either because resampling is switched off or because it failed. Both
  // cases load the picture at full size, and TPreviewImage reduces it while painting.
  if (image.isNull()) {
    try {
      image = LoadPicture(file);
    } catch (const std::exception&) {
      image = QImage();
    }
    width = image.width();
    height = image.height();
  }
  if (image.isNull()) {
    SetNoPreview();
    return;
  }
  previewImage_->SetImage(image);
  pictureLabel_->setText(QStringLiteral(" (%1 x %2)").arg(width).arg(height));
  previewButton_->setEnabled(true);
  // The caption belongs to the panel behind the image, so it is cleared to keep its text from
  // showing around a picture smaller than the panel.
  paintPanel_->SetCaption(QString());
}

// Reads the file again instead of reusing the panel's image, which may have been shrunk to the
// panel's size. The form lives on the stack, and exec keeps this method running until it is
// closed.
void TXCustomOpenPictureDialog::ShowPreviewWindow() {
  if (lastPreviewFile_.isEmpty()) return;
  QDialog form(this, Qt::Tool);
  form.setObjectName(QStringLiteral("PreviewForm"));
  form.setWindowTitle(tr("Preview: %1").arg(QFileInfo(lastPreviewFile_).fileName()));
  form.setSizeGripEnabled(true);
  auto* formLayout = new QVBoxLayout(&form);
  formLayout->setContentsMargins(0, 0, 0, 0);
  auto* panel = new QFrame(&form);
  panel->setObjectName(QStringLiteral("Panel"));
  panel->setFrameStyle(QFrame::Box | QFrame::Plain);
  panel->setContentsMargins(5, 5, 5, 5);
  panel->setAutoFillBackground(true);
  panel->setBackgroundRole(QPalette::Base);
  formLayout->addWidget(panel);
  auto* panelLayout = new QVBoxLayout(panel);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  auto* image = new TPreviewImage(panel);
  image->setObjectName(QStringLiteral("Image"));
  panelLayout->addWidget(image);
  QImage picture;
  try {
    picture = LoadPicture(lastPreviewFile_);
  } catch (const std::exception&) {
    // A picture that fails to load leaves the window at 300 x 200 with nothing drawn in it.
    picture = QImage();
  }
  image->SetImage(picture);
  form.resize(300, 200);
  if (picture.width() > 0) {
    // Grow the form by what the picture needs beyond the panel's inside, up to three quarters
    // of the screen.
    const QRect screen =
        (this->screen() ? this->screen() : QApplication::primaryScreen())->availableGeometry();
    // The inside is what remains after the margin of 5 and the frame on both sides. With a frame 1
    // thick, 300 leaves 288, so a picture 500 wide asks for 300 + 500 - 288 + 10 = 522, unless
    // three quarters of the screen is less.
    const int panelInsideW = form.width() - 2 * (5 + panel->frameWidth());
    const int panelInsideH = form.height() - 2 * (5 + panel->frameWidth());
    form.resize(
        std::min(screen.width() * 3 / 4, form.width() + picture.width() - panelInsideW + 10),
        std::min(screen.height() * 3 / 4, form.height() + picture.height() - panelInsideH + 10));
    // Has to follow the resize, since the centre is computed from the form's final size.
    form.move(screen.center() - form.rect().center());
  }
  form.exec();
}

// Closes the dialog as rejected, so Execute returns false just as for Cancel. The flag tells the
// two apart, and the folder is noted before closing.
void TXCustomOpenPictureDialog::BrowseButtonClick() {
  browseRequested_ = true;
  currentFolder_ = directory().absolutePath();
  reject();
}

// ---- TXOpenPictureDialog / TXSavePictureDialog -------------------------------------------

namespace {

// "*.tif; *.tiff" for the extensions of one file type.
QString PatternsOf(const TPictureFileType& type) {
  QStringList patterns;
  for (const std::string& ext : ExtensionsOf(type))
    patterns << QStringLiteral("*.") + QString::fromStdString(ext);
  return patterns.join(QStringLiteral("; "));
}

// One "name|patterns" pair per file type that `keep` accepts, '|' between.
template <typename Keep>
QStringList FileTypeFilters(Keep keep) {
  // Keeps the order of PictureFileTypes, on which FilterIndexForExtension relies when it counts
  // filters.
  QStringList parts;
  for (const TPictureFileType& type : PictureFileTypes())
    if (keep(type)) parts << QString::fromLatin1(type.FilterName) << PatternsOf(type);
  return parts;
}

}  // namespace

QString TXOpenPictureDialog::FilterList() {
  QStringList parts = FileTypeFilters([](const TPictureFileType&) { return true; });
  QStringList all;
  for (const std::string& ext : PictureExtensions())
    all << QStringLiteral("*.") + QString::fromStdString(ext);
  // These two entries follow the single types. NameFiltersFromList later turns the "*.*" into "*",
  // so that names without a dot are listed too.
  parts << QStringLiteral("All picture files") << all.join(QStringLiteral("; "))
        << QStringLiteral("All files") << QStringLiteral("*.*");
  return parts.join(u'|');
}

TXOpenPictureDialog::TXOpenPictureDialog(QWidget* parent)
    : TXCustomOpenPictureDialog(parent, tr("Open picture options")) {
  setWindowTitle(tr("Open Picture"));
  setAcceptMode(QFileDialog::AcceptOpen);
  // Several files may be chosen, which makes SelectionChanged look for the first regular file
  // among them.
  setFileMode(QFileDialog::ExistingFiles);
  setDefaultSuffix(QStringLiteral("bmp"));
  setNameFilters(NameFiltersFromList(FilterList()));
}

QString TXSavePictureDialog::FilterList() {
  return FileTypeFilters([](const TPictureFileType& type) { return CanWriteFormat(type.Format); })
      .join(u'|');
}

TXSavePictureDialog::TXSavePictureDialog(QWidget* parent)
    : TXCustomOpenPictureDialog(parent, tr("Save picture options")) {
  setWindowTitle(tr("Save Picture"));
  setAcceptMode(QFileDialog::AcceptSave);
  setFileMode(QFileDialog::AnyFile);
  setDefaultSuffix(QStringLiteral("BMP"));
  setNameFilters(NameFiltersFromList(FilterList()));
  // Replaces the set chosen by the base constructor: browse disappears and the options button
  // takes its place beside preview.
  SetExtraButtons(TPictureDialogExtraButton::ebPreview | TPictureDialogExtraButton::ebOptions);
  connect(this, &TXCustomOpenPictureDialog::OptionsClick, this, [this] { ShowSaveOptions(); });
  keepMetadata_ = new QCheckBox(tr("&Keep metadata"), this);
  keepMetadata_->setObjectName(QStringLiteral("KeepMetadata"));
  keepMetadata_->setToolTip(
      tr("Carry the date taken, camera, position, copyright and colour "
         "profile of the original file into the saved one"));
  keepMetadata_->setChecked(true);
  // Below the file name and type rows, left of the picture panel's column.
  if (auto* grid = qobject_cast<QGridLayout*>(layout()))
    grid->addWidget(keepMetadata_, grid->rowCount(), 0, 1, std::max(1, grid->columnCount() - 1));
}

bool TXSavePictureDialog::KeepMetadata() const {
  return keepMetadata_->isChecked();
}

void TXSavePictureDialog::SetKeepMetadata(bool keep) {
  keepMetadata_->setChecked(keep);
}

// Walks the same writable types in the same order as FilterList, so the count matches the filter's
// position from 1. Types that cannot be written are skipped without counting. An unknown or empty
// extension gives 1, the first filter.
int TXSavePictureDialog::FilterIndexForExtension(const QString& extension) {
  const std::string lower = extension.toLower().toStdString();
  int index = 0;
  for (const TPictureFileType& type : PictureFileTypes()) {
    if (!CanWriteFormat(type.Format)) continue;
    ++index;
    const std::vector<std::string> extensions = ExtensionsOf(type);
    if (std::find(extensions.begin(), extensions.end(), lower) != extensions.end()) return index;
  }
  return 1;
}

QString TXSavePictureDialog::FilterExtension(const QString& nameFilter) {
  // "GIF (*.gif)" -> "gif"
  const qsizetype star = nameFilter.lastIndexOf(QLatin1String("(*."));
  // A filter such as "All files (*)" names no extension, and the empty result makes accept leave
  // the default suffix alone.
  if (star < 0) return {};
  const qsizetype begin = star + 3;
  qsizetype end = nameFilter.indexOf(u')', begin);
  // "TIFF Image File (*.tif *.tiff)": the first pattern's.
  const qsizetype space = nameFilter.indexOf(u' ', begin);
  // For "TIFF Image File (*.tif *.tiff)" the space comes before the bracket, so the result is
  // "tif". With a single pattern the closing bracket ends it.
  if (space >= 0 && (end < 0 || space < end)) end = space;
  return nameFilter.mid(begin, end < 0 ? -1 : end - begin).toLower();
}

void TXSavePictureDialog::accept() {
  // A name typed without an extension takes the chosen filter's, as the desktop's own save
  // dialogs do, so that the file's format is the one the user chose.
  const QString extension = FilterExtension(selectedNameFilter());
  // Must come before the base accept, which completes the typed name with the default suffix.
  if (!extension.isEmpty()) setDefaultSuffix(extension);
  TXCustomOpenPictureDialog::accept();
}

void TXSavePictureDialog::PrepareForFile(const QString& fileName) {
  const QString extension = QFileInfo(fileName).suffix();
  setDefaultSuffix(extension);
  // The filter first: choosing a filter in a save dialog may rewrite the extension of a name
  // already in the box.
  SetFilterIndex(FilterIndexForExtension(extension));
  selectFile(fileName);
}

void TXSavePictureDialog::ShowSaveOptions() {
  TSaveOptionsForm form(this);
  // The form shows compression, the opposite of quality: a quality of 80 appears as level 20. The
  // spin edit holds 1 to 99, so a quality of 100 shows as level 1. Cancel leaves the stored
  // quality untouched.
  form.JPGComp()->setValue(100 - saveOptions_.JpegQuality);
  if (form.exec() == QDialog::Accepted)
    saveOptions_.JpegQuality = TSaveOptionsForm::JpegQualityOfLevel(form.JPGComp()->value());
}

// ---- TSaveOptionsForm --------------------------------------------------------------------

TSaveOptionsForm::TSaveOptionsForm(QWidget* owner) : TStandardDialog(owner) {
  setWindowTitle(tr("Save Options"));
  pageControl_ = new QTabWidget(this);
  pageControl_->setObjectName(QStringLiteral("PageControl"));

  // Created without a parent because addTab hands the page over to the tab widget.
  auto* gifPage = new QWidget;
  auto* gifLayout = new QVBoxLayout(gifPage);
  auto* transparency = new QGroupBox(tr("Transparency settings"), gifPage);
  transparency->setObjectName(QStringLiteral("TransparencyRGroup"));
  auto* transparencyLayout = new QVBoxLayout(transparency);
  // The order of these texts fixes the numbers TransparencyMode returns, from 0 for the first.
  // Inserting a text shifts the numbers after it.
  for (const QString& text : {tr("Maintain original file's transparency information"),
                              tr("Do not save any transparency information"),
                              tr("Set the transparency value to the background colour")}) {
    auto* button = new QRadioButton(text, transparency);
    transparencyLayout->addWidget(button);
    transparencyButtons_ << button;
  }
  transparencyButtons_.front()->setChecked(true);
  gifLayout->addWidget(transparency);
  auto* reduction = new QGroupBox(tr("Colour reduction"), gifPage);
  reduction->setObjectName(QStringLiteral("ColourReductionGBox"));
  gifLayout->addWidget(reduction, 1);
  pageControl_->addTab(gifPage, tr("GIF"));

  auto* jpgPage = new QWidget;
  auto* jpgLayout = new QVBoxLayout(jpgPage);
  auto* general = new QGroupBox(tr("General"), jpgPage);
  general->setObjectName(QStringLiteral("JPGGeneralGBox"));
  auto* generalLayout = new QHBoxLayout(general);
  generalLayout->addWidget(new QLabel(tr("Compression Level"), general));
  jpgComp_ = new TXSpinEdit(general);
  jpgComp_->setObjectName(QStringLiteral("JPGComp"));
  jpgComp_->setRange(1, 99);
  jpgComp_->setValue(kDefaultCompressionLevel);
  generalLayout->addWidget(jpgComp_);
  jpgLayout->addWidget(general);
  jpgLayout->addStretch(1);
  pageControl_->addTab(jpgPage, tr("JPG"));
  pageControl_->setCurrentWidget(jpgPage);

  ClientLayout()->addWidget(pageControl_);
}

// The mode is the index of the checked button. If none is checked, the result is 0, the same as
// for the first button.
int TSaveOptionsForm::TransparencyMode() const {
  for (int i = 0; i < transparencyButtons_.size(); ++i)
    if (transparencyButtons_[i]->isChecked()) return i;
  return 0;
}

// ---- TAddTextDialog ----------------------------------------------------------------------

TAddTextDialog::TAddTextDialog(QWidget* parent) : TStandardDialog(parent) {
  setWindowTitle(tr("Add Text"));
  fontDialog_ = new QFontDialog(this);
  // The font dialog is embedded as a part of this one, so its own buttons are left out and this
  // dialog's buttons decide.
  fontDialog_->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
  // A QDialog is a window of its own by default. The plain widget flag lets it sit inside the
  // layout.
  fontDialog_->setWindowFlags(Qt::Widget);
  ClientLayout()->addWidget(fontDialog_);
  // The user-interface font at about 13 pixels on a 96 dpi screen.
  QFont font = QApplication::font();
  font.setPointSize(10);
  // No script choice: the text is drawn in whatever the font offers for it.
  for (QComboBox* combo : fontDialog_->findChildren<QComboBox*>()) {
    combo->hide();
    // A label is matched to its combo box through the buddy link, so that no caption is left
    // standing beside a hidden control.
    for (QLabel* label : fontDialog_->findChildren<QLabel*>())
      if (label->buddy() == combo) label->hide();
  }
  fontDialog_->setCurrentFont(font);

  textPanel_ = new QWidget(this);
  textPanel_->setObjectName(QStringLiteral("TextPanel"));
  auto* panelLayout = new QVBoxLayout(textPanel_);
  panelLayout->setContentsMargins(0, 0, 0, 0);
  auto* inner = new QFrame(textPanel_);
  inner->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  auto* innerLayout = new QVBoxLayout(inner);
  innerLayout->setContentsMargins(0, 0, 0, 0);
  textBox_ = new QPlainTextEdit(inner);
  textBox_->setObjectName(QStringLiteral("TextBox"));
  textBox_->setFrameShape(QFrame::NoFrame);
  textBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Tab moves on to the next control instead of putting a tab character into the text.
  textBox_->setTabChangesFocus(true);
  textBox_->setMinimumHeight(58);
  innerLayout->addWidget(textBox_);
  panelLayout->addWidget(inner, 1);
  recentBox_ = new TAdvancedComboBox(textPanel_);
  recentBox_->setObjectName(QStringLiteral("RecentTextsBox"));
  // The list shows each text on one line, greyed unless highlighted.
  recentBox_->OnDrawItem = [](TAdvancedCustomComboBox* box, QPainter& painter, int index,
                              const QRect& rect, TOwnerDrawState state) {
    painter.fillRect(rect, painter.brush());
    const QColor pen = state & (odSelected | odDisabled)
                           ? painter.pen().color()
                           : box->palette().color(QPalette::Disabled, QPalette::Text);
    DrawRecentText(painter, rect, box->itemText(index), pen);
  };
  panelLayout->addWidget(recentBox_);
  ClientLayout()->addWidget(textPanel_);

  // The font chooser's colour effect: white text is drawn on black (MakeTextBitmap).
  auto* colourRow = new QHBoxLayout;
  auto* colourLabel = new QLabel(tr("C&olour"), this);
  colourCombo_ = new TColourComboSel(this);
  colourCombo_->setObjectName(QStringLiteral("TextColourCombo"));
  // The first entry has to stay first: SetForegroundColour recolours index 0 and PrepareShow
  // selects it. Its black is the value used until a foreground colour is set.
  const std::pair<QString, TColor> colours[] = {
      {tr("Foreground Colour"), clBlack},     {tr("Black"), RGBColor(0, 0, 0)},
      {tr("White"), RGBColor(255, 255, 255)}, {tr("Red"), RGBColor(255, 0, 0)},
      {tr("Green"), RGBColor(0, 128, 0)},     {tr("Blue"), RGBColor(0, 0, 255)}};
  for (const auto& [name, colour] : colours)
    colourCombo_->AddColour(name, colour);
  colourCombo_->setCurrentIndex(0);
  colourLabel->setBuddy(colourCombo_);
  colourRow->addWidget(colourLabel);
  colourRow->addWidget(colourCombo_, 1);
  PlaceColourAmongEffects(colourRow);
  setTabOrder(textBox_, recentBox_);

  applyButton_ = new QPushButton(tr("&Apply"), ButtonPanel());
  applyButton_->setObjectName(QStringLiteral("ApplyButton"));
  // The cast is not checked at run time, so the button panel has to keep a QHBoxLayout.
  static_cast<QHBoxLayout*>(ButtonPanel()->layout())->addWidget(applyButton_);
  connect(applyButton_, &QPushButton::clicked, this, [this] {
    // The callback is optional, and the dialog stays open after it runs.
    if (OnApply) OnApply();
  });

  connect(textBox_, &QPlainTextEdit::textChanged, this, [this] {
    // SetEntryText sets this flag while it fills the box, so that text set by code is kept exactly
    // as given and is not rebuilt from the box.
    if (updatingTextBox_) return;
    // The edit box separates lines with a line feed, while entryText_ uses CR LF, the separator
    // DrawRecentText splits at.
    entryText_ = textBox_->toPlainText().replace(u'\n', QStringLiteral("\r\n"));
  });
  // The activated signal comes from the user's choice and not from setCurrentIndex. Selecting the
  // first recent text in PrepareShow therefore does not overwrite the entry.
  connect(recentBox_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0 && index < recentTexts_.size()) SetEntryText(recentTexts_[index]);
  });
}

// The font chooser's effects group holds the strikeout and underline boxes; the colour goes
// beneath them. Without such a group it goes under the text.
void TAddTextDialog::PlaceColourAmongEffects(QLayout* colourRow) {
  // The first group that has both a box layout and check boxes is taken. Groups without check
  // boxes are passed over.
  for (QGroupBox* group : fontDialog_->findChildren<QGroupBox*>()) {
    auto* effects = qobject_cast<QBoxLayout*>(group->layout());
    if (effects && !group->findChildren<QCheckBox*>().isEmpty()) {
      effects->addLayout(colourRow);
      return;
    }
  }
  ClientLayout()->addLayout(colourRow);
}

// Stores the text with its CR LF line ends and shows a copy with plain line feeds. The flag
// surrounds setPlainText because its change signal arrives during that call.
void TAddTextDialog::SetEntryText(const QString& text) {
  entryText_ = text;
  QString plain = text;
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  updatingTextBox_ = true;
  textBox_->setPlainText(plain);
  updatingTextBox_ = false;
}

void TAddTextDialog::SetRecentTexts(const QStringList& texts) {
  recentTexts_ = texts;
  TrimRecent();
}

void TAddTextDialog::SetMaxRecent(int count) {
  if (count == maxRecent_) return;
  // A negative count is held as 0, which empties the list and keeps it empty.
  maxRecent_ = std::max(0, count);
  TrimRecent();
}

// Removes from the end, where the oldest texts are, since AddRecentText puts new ones in front.
void TAddTextDialog::TrimRecent() {
  while (recentTexts_.size() > maxRecent_)
    recentTexts_.removeLast();
}

// A text already in the list moves to the front instead of appearing twice. With room for three,
// adding c to a, b, c gives c, a, b, and adding d to a, b, c gives d, a, b.
void TAddTextDialog::AddRecentText(const QString& text) {
  if (text.isEmpty()) return;
  recentTexts_.removeAll(text);
  recentTexts_.prepend(text);
  TrimRecent();
}

QFont TAddTextDialog::SelectedFont() const {
  return fontDialog_->currentFont();
}

void TAddTextDialog::SetSelectedFont(const QFont& font) {
  fontDialog_->setCurrentFont(font);
}

TColor TAddTextDialog::TextColour() const {
  return colourCombo_->ChosenColour();
}

// Recolours the first entry alone and leaves the selection as it is.
void TAddTextDialog::SetForegroundColour(TColor colour) {
  colourCombo_->SetItemColour(0, colour);
}

// The recent texts are copied into the combo box here and not when the list changes, so a text
// added later appears at the next showing. The order must match recentTexts_, because a chosen
// index is looked up there.
void TAddTextDialog::PrepareShow() {
  colourCombo_->setCurrentIndex(0);
  SetEntryText(entryText_);
  recentBox_->clear();
  recentBox_->addItems(recentTexts_);
  if (!recentTexts_.isEmpty()) recentBox_->setCurrentIndex(0);
  textBox_->setFocus();
}

// The text joins the recent list after OK, not after Cancel, and the result tells the caller which
// it was.
bool TAddTextDialog::Execute() {
  PrepareShow();
  const bool confirmed = exec() == QDialog::Accepted;
  if (confirmed && !entryText_.isEmpty()) AddRecentText(entryText_);
  return confirmed;
}

void TAddTextDialog::DrawRecentText(QPainter& painter, const QRect& rect, const QString& text,
                                    const QColor& pen) {
  painter.setPen(pen);
  const QFontMetrics metrics = painter.fontMetrics();
  // Centres the text by its ascent and descent. In a row 20 high with ascent 12 and descent 4 the
  // baseline lies 14 below the top, leaving 2 free above and below.
  const int baseline = rect.top() + (rect.height() + metrics.ascent() - metrics.descent()) / 2;
  // Splitting gives one segment more than there are line breaks. A text ending with a break
  // therefore has an empty last segment, and its final mark is still drawn.
  const QStringList segments = text.split(QStringLiteral("\r\n"));
  int x = rect.left() + 2;
  const int top = rect.top();
  for (qsizetype i = 0; i < segments.size(); ++i) {
    painter.drawText(x, baseline, segments[i]);
    x += metrics.horizontalAdvance(segments[i]);
    // Stops before the mark, as no line break follows the last segment.
    if (i + 1 == segments.size()) break;
    // The line-break mark: a hook down and left, and a short stroke for the arrow.
    painter.drawLine(x + 7, top + 3, x + 7, top + 7);
    painter.drawLine(x + 7, top + 7, x + 2, top + 7);
    painter.drawLine(x + 4, top + 8, x + 4, top + 5);
    // The mark reaches from 2 to 7 beyond the text, so a step of 10 leaves a small gap before the
    // next segment.
    x += 10;
  }
}

}  // namespace vl
