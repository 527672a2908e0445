// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The picture file dialogs (open and save with a picture panel: preview and size of the
/// selected file, full-size preview window, browse and options buttons), the save-options
/// dialog and the add-text dialog (font chooser plus the text and the recently used texts).

#include <functional>

#include <QDialog>
#include <QFileDialog>
#include <QFlags>
#include <QFrame>
#include <QImage>
#include <QStringList>

#include "dialogs/StandardDlg.h"
#include "imaging/XBitmap.h"

class QCheckBox;
class QComboBox;
class QFontDialog;
class QLabel;
class QLayout;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

namespace vl {

class TColourComboSel;
class TXSpinEdit;

/// A picture drawn scaled down to fit (never enlarged), keeping its proportions, centred.
class TPreviewImage : public QWidget {
  Q_OBJECT
 public:
  explicit TPreviewImage(QWidget* parent = nullptr);
  void SetImage(const QImage& image);
  const QImage& Image() const { return image_; }
  void Clear() { SetImage(QImage()); }

 signals:
  void DoubleClicked();
  /// The picture could not be drawn.
  void PaintFailed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QImage image_;
};

/// A panel that paints its caption centred; a picture in it that cannot be drawn turns the
/// caption into "Invalid image" instead of an error.
class TXSilentPaintPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TXSilentPaintPanel(QWidget* parent = nullptr);
  QString Caption() const { return caption_; }
  void SetCaption(const QString& caption);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString caption_;
};

enum class TPictureDialogExtraButton { ebPreview = 1, ebBrowse = 2, ebOptions = 4 };
using TPictureDialogExtraButtons = QFlags<TPictureDialogExtraButton>;
Q_DECLARE_OPERATORS_FOR_FLAGS(TPictureDialogExtraButtons)

/// A file dialog (our own, not the desktop's, so that the picture panel fits beside the file
/// list) with `PicturePanel` on its right.
class TXCustomOpenPictureDialog : public QFileDialog {
  Q_OBJECT
 public:
  TXCustomOpenPictureDialog(QWidget* parent, const QString& optionsHint);

  /// Runs the dialog modally; true when a file was chosen. False also after the browse button,
  /// with `BrowseRequested` set and `CurrentFolder` naming the folder to browse.
  bool Execute();
  /// What Execute does before it shows the dialog, for a dialog shown otherwise.
  void PrepareShow();

  TPictureDialogExtraButtons ExtraButtons() const { return extraButtons_; }
  void SetExtraButtons(TPictureDialogExtraButtons buttons);
  bool ResampleSmlPreview() const { return resampleSmlPreview_; }
  void SetResampleSmlPreview(bool resample) { resampleSmlPreview_ = resample; }

  QString LastPreviewFile() const { return lastPreviewFile_; }
  bool BrowseRequested() const { return browseRequested_; }
  QString CurrentFolder() const { return currentFolder_; }

  /// The (1-based) filter and the (1-based) index of the selected one.
  int FilterIndex() const;
  void SetFilterIndex(int index);

  /// The file a selection text names: with a double quote in it (several files), the text
  /// before the first quote followed by the first quoted name; else the text itself.
  static QString SelectedFileName(const QString& fileText);
  /// Loads the file with our own readers and reduces it to fit maxWidth x maxHeight by area
  /// averaging; the size before reducing goes to width and height. Null on any failure.
  static QImage LoadResampledPreview(const QString& file, int maxWidth, int maxHeight, int& width,
                                     int& height);
  /// The size a width x height picture is reduced to inside maxWidth x maxHeight.
  static QSize ResampledPreviewSize(int width, int height, int maxWidth, int maxHeight);
  /// Converts "Name|*.a;*.b|..." into the dialog's name filters.
  static QStringList NameFiltersFromList(const QString& filterList);

  QWidget* PicturePanel() const { return picturePanel_; }
  QLabel* PictureLabel() const { return pictureLabel_; }
  QToolButton* PreviewButton() const { return previewButton_; }
  QToolButton* BrowseButton() const { return browseButton_; }
  QToolButton* OptionsButton() const { return optionsButton_; }
  TXSilentPaintPanel* PaintPanel() const { return paintPanel_; }
  TPreviewImage* PreviewImage() const { return previewImage_; }

  /// Shows the selected file's preview and size on the picture panel (what a selection change
  /// does); the same file twice is loaded once.
  void UpdatePreview(const QString& file);
  /// The modal full-size preview of the selected file.
  void ShowPreviewWindow();

 signals:
  void OptionsClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  void LayoutExtraButtons();
  void SelectionChanged(const QString& path);
  void SetNoPreview();
  void BrowseButtonClick();

  TPictureDialogExtraButtons extraButtons_;
  bool resampleSmlPreview_ = false;
  QString lastPreviewFile_;
  bool browseRequested_ = false;
  QString currentFolder_;
  QWidget* picturePanel_;
  QLabel* pictureLabel_;
  QToolButton* previewButton_;
  QToolButton* browseButton_;
  QToolButton* optionsButton_;
  TXSilentPaintPanel* paintPanel_;
  TPreviewImage* previewImage_;
};

/// "Open Picture": several existing files, preview and browse buttons.
class TXOpenPictureDialog : public TXCustomOpenPictureDialog {
  Q_OBJECT
 public:
  /// "Name|patterns|..." of every picture file type, all picture files and all files.
  static QString FilterList();
  explicit TXOpenPictureDialog(QWidget* parent = nullptr);
};

/// "Save Picture": preview and options buttons; the options button opens `TSaveOptionsForm`.
class TXSavePictureDialog : public TXCustomOpenPictureDialog {
  Q_OBJECT
 public:
  /// "Name|patterns|..." of every file type that can be written, in the table's order.
  static QString FilterList();
  explicit TXSavePictureDialog(QWidget* parent = nullptr);

  /// The filter (from 1) whose extensions hold an extension without its dot, letter case
  /// ignored: "jpg" 2, "jpeg" 3, "gif" 4, "png" 5, ...; anything else 1.
  static int FilterIndexForExtension(const QString& extension);
  /// Prepares the dialog for saving an existing file again: its extension becomes the default
  /// one, its name the selected file and its extension chooses the filter.
  void PrepareForFile(const QString& fileName);

  /// Opens the save options modally (what the options button does); OK keeps its choices.
  void ShowSaveOptions();
  /// The "Keep metadata" box: whether the saved file carries the metadata of the file the
  /// picture was read from.
  bool KeepMetadata() const;
  void SetKeepMetadata(bool keep);
  /// How the chosen file is to be encoded, from the save options last confirmed.
  TSaveOptions SaveOptions() const { return saveOptions_; }
  /// The first pattern's extension of a name filter in lower case ("GIF (*.gif)" gives "gif",
  /// "TIFF Image File (*.tif *.tiff)" "tif").
  static QString FilterExtension(const QString& nameFilter);

 public slots:
  void accept() override;

 private:
  QCheckBox* keepMetadata_;
  TSaveOptions saveOptions_;
};

/// "Save Options": GIF transparency and JPEG compression choices. The JPEG compression level
/// (1 to 99) sets the quality a JPEG is saved at: 100 minus the level. The GIF choices are not
/// read: saving keeps a GIF's transparency.
class TSaveOptionsForm : public TStandardDialog {
  Q_OBJECT
 public:
  /// The level of the quality a JPEG was always saved at.
  static constexpr int kDefaultCompressionLevel = 100 - TSaveOptions::kDefaultJpegQuality;

  explicit TSaveOptionsForm(QWidget* owner = nullptr);

  static int JpegQualityOfLevel(int level) { return 100 - level; }

  QTabWidget* PageControl() const { return pageControl_; }
  TXSpinEdit* JPGComp() const { return jpgComp_; }
  /// The index of the chosen transparency mode (0 = keep the file's own).
  int TransparencyMode() const;

 private:
  QTabWidget* pageControl_;
  TXSpinEdit* jpgComp_;
  QList<QRadioButton*> transparencyButtons_;
};

/// "Add Text": the font chooser with a multi-line text box and the recently used texts.
class TAddTextDialog : public TStandardDialog {
  Q_OBJECT
 public:
  static constexpr int kDefaultMaxRecent = 10;

  explicit TAddTextDialog(QWidget* parent = nullptr);

  /// Runs the dialog modally; on OK with a text, the text moves to the front of the recent
  /// texts. True when confirmed.
  bool Execute();

  /// The text, lines separated by CR LF.
  QString EntryText() const { return entryText_; }
  void SetEntryText(const QString& text);
  const QStringList& RecentTexts() const { return recentTexts_; }
  void SetRecentTexts(const QStringList& texts);
  int MaxRecent() const { return maxRecent_; }
  void SetMaxRecent(int count);
  /// What a confirmed dialog does with its text: to the front, the oldest beyond MaxRecent
  /// dropped.
  void AddRecentText(const QString& text);

  QFont SelectedFont() const;
  void SetSelectedFont(const QFont& font);
  /// The colour the text is drawn in; each showing starts at the foreground colour.
  TColor TextColour() const;
  void SetForegroundColour(TColor colour);
  TColourComboSel* TextColourCombo() const { return colourCombo_; }
  QPushButton* ApplyButton() const { return applyButton_; }
  /// Run by the Apply button: the owner draws the current text, font and colour while the
  /// dialog stays open.
  std::function<void()> OnApply;

  QFontDialog* FontDialog() const { return fontDialog_; }
  QWidget* TextPanel() const { return textPanel_; }
  QPlainTextEdit* TextBox() const { return textBox_; }
  TAdvancedComboBox* RecentTextsBox() const { return recentBox_; }

  /// Draws one recent text on one line: the parts between line breaks with a small line-break
  /// mark after each part but the last.
  static void DrawRecentText(QPainter& painter, const QRect& rect, const QString& text,
                             const QColor& pen);

 private:
  void PrepareShow();
  void TrimRecent();
  void PlaceColourAmongEffects(QLayout* colourRow);

  QString entryText_;
  QStringList recentTexts_;
  int maxRecent_ = kDefaultMaxRecent;
  QFontDialog* fontDialog_;
  QWidget* textPanel_;
  QPlainTextEdit* textBox_;
  TAdvancedComboBox* recentBox_;
  TColourComboSel* colourCombo_;
  QPushButton* applyButton_;
  bool updatingTextBox_ = false;
};

}  // namespace vl
