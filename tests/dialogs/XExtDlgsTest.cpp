// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/XExtDlgs.h"

#include <filesystem>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "controls/XSpinEdits.h"
#include "imaging/XBitmap.h"
#include "tests/dialogs/DialogTestUtil.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNames.h"

namespace {

using vl::TPictureDialogExtraButton;

/// A picture file of the directory, as the dialogs take it.
QString MakePicture(const vltest::TempDir& dir, const std::string& name, int width, int height) {
  const std::string path = dir.File(name);
  vltest::MakePicture(path, width, height, vl::RGBColor(200, 10, 10));
  return QString::fromStdString(path);
}

TEST(OpenPictureDialog, TitleFiltersAndButtons) {
  vl::TXOpenPictureDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Open Picture");
  EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
  // Qt's own dialog is required: the tests below look up its inner widgets by object name, and a
  // native dialog has no such child widgets.
  EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
  EXPECT_EQ(
      dialog.nameFilters(),
      QStringList({"Windows Bitmap (*.bmp)", "JPG Image File (*.jpg)", "JPEG Image File (*.jpeg)",
                   "GIF (*.gif)", "PNG Image File (*.png)", "WebP Image File (*.webp)",
                   "TIFF Image File (*.tif *.tiff)", "HEIF Image File (*.heic *.heif)",
                   "AVIF Image File (*.avif)", "JPEG XL Image File (*.jxl)",
                   "Camera raw (*.cr2 *.cr3 *.nef *.arw *.dng *.raf *.orf *.rw2)",
                   "All picture files (*.bmp *.jpg *.jpeg *.gif *.png *.webp *.tif *.tiff "
                   "*.heic *.heif *.avif *.jxl *.cr2 *.cr3 *.nef *.arw *.dng *.raf *.orf *.rw2)",
                   "All files (*)"}));
  // Only the preview and browse buttons are on by default here. The options button exists all the
  // same, with its tool tip, but is hidden once the dialog shows.
  EXPECT_EQ(dialog.ExtraButtons(),
            TPictureDialogExtraButton::ebPreview | TPictureDialogExtraButton::ebBrowse);
  EXPECT_FALSE(dialog.ResampleSmlPreview());
  EXPECT_EQ(dialog.PreviewButton()->toolTip(), "Preview");
  EXPECT_EQ(dialog.BrowseButton()->toolTip(), "Browse directory");
  EXPECT_EQ(dialog.OptionsButton()->toolTip(), "Open picture options");
  // No file has been previewed yet, so there is nothing for the preview button to open.
  EXPECT_FALSE(dialog.PreviewButton()->isEnabled());
  EXPECT_EQ(dialog.PicturePanel()->parentWidget(), &dialog);

  dialog.show();
  const int w = dialog.PicturePanel()->width();
  EXPECT_GE(w, 200);
  EXPECT_FALSE(dialog.PreviewButton()->isHidden());
  EXPECT_FALSE(dialog.BrowseButton()->isHidden());
  EXPECT_TRUE(dialog.OptionsButton()->isHidden());
  // The buttons are placed from the right edge of the panel, 26 pixels apart: the preview button
  // at w - 30 and the next one at w - 56.
  EXPECT_EQ(dialog.PreviewButton()->x(), w - 30);
  EXPECT_EQ(dialog.BrowseButton()->x(), w - 56);
}

TEST(SavePictureDialog, TitleFiltersAndButtons) {
  vl::TXSavePictureDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Save Picture");
  EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
  // The list for saving is shorter than the one for opening: it has no HEIF or camera raw entry
  // and no entries for all pictures or all files.
  EXPECT_EQ(dialog.nameFilters(),
            QStringList({"Windows Bitmap (*.bmp)", "JPG Image File (*.jpg)",
                         "JPEG Image File (*.jpeg)", "GIF (*.gif)", "PNG Image File (*.png)",
                         "WebP Image File (*.webp)", "TIFF Image File (*.tif *.tiff)",
                         "AVIF Image File (*.avif)", "JPEG XL Image File (*.jxl)"}));
  // Filter indexes count from 1, so 1 is the first entry, Windows Bitmap.
  EXPECT_EQ(dialog.FilterIndex(), 1);
  EXPECT_EQ(dialog.OptionsButton()->toolTip(), "Save picture options");
  dialog.show();
  const int w = dialog.PicturePanel()->width();
  EXPECT_TRUE(dialog.BrowseButton()->isHidden());
  EXPECT_FALSE(dialog.OptionsButton()->isHidden());
  EXPECT_EQ(dialog.PreviewButton()->x(), w - 30);
  // The options button takes the place that the browse button has in the open dialog, so a hidden
  // button leaves no gap.
  EXPECT_EQ(dialog.OptionsButton()->x(), w - 56);
}

// Pairs an extension, written without its dot, with the 1-based index of the save filter it should
// select.
struct ExtensionCase {
  const char* extension;
  int index;
};
class SaveFilterIndex : public ::testing::TestWithParam<ExtensionCase> {};

// Case does not matter in the lookup, and both "tif" and "TIFF" lead to filter 7. An extension
// without a save filter falls back to 1, the bitmap; this includes "heic", which the open dialog
// does list.
TEST_P(SaveFilterIndex, FollowsTheExtension) {
  EXPECT_EQ(vl::TXSavePictureDialog::FilterIndexForExtension(GetParam().extension),
            GetParam().index);
}

// The last argument builds each case's name from its extension. GoogleTest requires these names to
// be unique within the suite and to hold only letters, digits and underscores, and the list has
// pairs such as "png" and "PNG".
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveFilterIndex,
    ::testing::Values(ExtensionCase{"jpg", 2}, ExtensionCase{"JPEG", 3}, ExtensionCase{"Gif", 4},
                      ExtensionCase{"bmp", 1}, ExtensionCase{"png", 5}, ExtensionCase{"PNG", 5},
                      ExtensionCase{"webp", 6}, ExtensionCase{"WebP", 6}, ExtensionCase{"tif", 7},
                      ExtensionCase{"TIFF", 7}, ExtensionCase{"avif", 8}, ExtensionCase{"heic", 1},
                      ExtensionCase{"JXL", 9}, ExtensionCase{"xyz", 1}, ExtensionCase{"", 1}),
    [](const auto& caseInfo) { return vltest::CaseName(caseInfo.param.extension); });

TEST(SavePictureDialog, PreparedForAFileKeepsItsNameAndChoosesTheFilter) {
  vltest::TempDir dir;
  const QString file = MakePicture(dir, "pic.JPEG", 4, 4);
  vl::TXSavePictureDialog dialog;
  dialog.PrepareForFile(file);
  EXPECT_EQ(dialog.FilterIndex(), 3);
  // The suffix keeps the file's own spelling, "JPEG", although the filter, number 3, is found
  // without regard to case.
  EXPECT_EQ(dialog.defaultSuffix(), "JPEG");
  ASSERT_FALSE(dialog.selectedFiles().isEmpty());
  EXPECT_EQ(QFileInfo(dialog.selectedFiles().front()).fileName(), "pic.JPEG");
}

TEST(SavePictureDialog, NameWithoutExtensionTakesTheChosenFiltersExtension) {
  vltest::TempDir dir;
  // Each case gives the 1-based filter, the name typed and the name expected. Filter 7 has two
  // patterns, *.tif and *.tiff, and the first one supplies the extension. The last case shows that
  // a typed extension wins over the chosen filter: "pic.BMP" stays as it is under the GIF filter.
  const struct {
    int Filter;
    const char* Typed;
    const char* Saved;
  } cases[] = {{1, "pic", "pic.bmp"},    {2, "pic", "pic.jpg"},  {3, "pic", "pic.jpeg"},
               {4, "pic", "pic.gif"},    {6, "pic", "pic.webp"}, {7, "pic", "pic.tif"},
               {4, "pic.BMP", "pic.BMP"}};
  for (const auto& c : cases) {
    // A new dialog for each case keeps the suffix and selection of one case from reaching the
    // next.
    vl::TXSavePictureDialog dialog;
    dialog.setDirectory(QString::fromStdString(dir.Path().string()));
    dialog.SetFilterIndex(c.Filter);
    // "fileNameEdit" is the object name Qt gives the name field of its own file dialog. Setting
    // its text and calling accept() takes the route of a typed name without showing the dialog.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(c.Typed);
    dialog.accept();
    ASSERT_EQ(dialog.selectedFiles().size(), 1);
    EXPECT_EQ(QFileInfo(dialog.selectedFiles().front()).fileName(), c.Saved) << c.Filter;
  }
}

TEST(PictureDialog, SelectedFileNameOfSeveralIsTheFirst) {
  using D = vl::TXCustomOpenPictureDialog;
  // A multiple selection arrives as a folder followed by quoted names. The folder is joined to the
  // first quoted name, so /pics/ and "a.bmp" give /pics/a.bmp; a path without quotes comes back
  // unchanged.
  EXPECT_EQ(D::SelectedFileName("/pics/\"a.bmp\" \"b.bmp\""), "/pics/a.bmp");
  EXPECT_EQ(D::SelectedFileName("\"a.bmp\" \"b.bmp\""), "a.bmp");
  EXPECT_EQ(D::SelectedFileName("/pics/one.bmp"), "/pics/one.bmp");
}

TEST(PictureDialog, PreviewShowsTheSizeOrNone) {
  vltest::TempDir dir;
  const QString jpeg = MakePicture(dir, "photo.jpg", 640, 480);
  const std::string textFile = dir.File("notes.txt");
  vltest::WriteFileBytes(textFile, "not a picture");
  vl::TXOpenPictureDialog dialog;
  dialog.show();

  dialog.UpdatePreview(jpeg);
  EXPECT_EQ(dialog.PictureLabel()->text(), " (640 x 480)");
  EXPECT_TRUE(dialog.PreviewButton()->isEnabled());
  EXPECT_EQ(dialog.PaintPanel()->Caption(), "");
  EXPECT_EQ(dialog.PreviewImage()->Image().size(), QSize(640, 480));

  // A file that exists but holds no picture must clear what the JPEG left behind: the size in the
  // label, the image and the enabled button.
  dialog.UpdatePreview(QString::fromStdString(textFile));
  EXPECT_EQ(dialog.PictureLabel()->text(), "Picture:");
  EXPECT_FALSE(dialog.PreviewButton()->isEnabled());
  EXPECT_EQ(dialog.PaintPanel()->Caption(), "(None)");
  EXPECT_TRUE(dialog.PreviewImage()->Image().isNull());

  // A path with no file behind it ends in the same state as an unreadable file, with the plain
  // label.
  dialog.UpdatePreview(dir.File("missing.bmp").c_str());
  EXPECT_EQ(dialog.PictureLabel()->text(), "Picture:");
}

TEST(PictureDialog, SameFileIsNotLoadedAgain) {
  vltest::TempDir dir;
  const QString bmp = MakePicture(dir, "a.bmp", 30, 20);
  vl::TXOpenPictureDialog dialog;
  dialog.UpdatePreview(bmp);
  ASSERT_EQ(dialog.PictureLabel()->text(), " (30 x 20)");
  // With the file gone, a second load would reset the label to "Picture:". The size staying in
  // place shows that a repeated name is recognised and not read again.
  std::filesystem::remove(bmp.toStdString());
  dialog.UpdatePreview(bmp);
  EXPECT_EQ(dialog.PictureLabel()->text(), " (30 x 20)");
  EXPECT_EQ(dialog.LastPreviewFile(), bmp);
}

/// The row of a file name in the dialog's file list, once the list has read the folder.
QModelIndex FileRow(QListView* list, const QString& name) {
  // Stays invalid if the name does not turn up before the wait ends. The failed EXPECT_TRUE does
  // not stop the helper, so callers check the index before they use it.
  QModelIndex found;
  EXPECT_TRUE(QTest::qWaitFor([&] {
    QAbstractItemModel* model = list->model();
    // The model covers the whole file system, so rows are counted and fetched below the list's
    // root index, which stands for the folder on show.
    for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
      const QModelIndex index = model->index(row, 0, list->rootIndex());
      if (index.data().toString() == name) found = index;
    }
    return found.isValid();
  }));
  return found;
}

TEST(PictureDialog, ClickingFilesPreviewsTheFirstSelected) {
  vltest::TempDir dir;
  const QString first = MakePicture(dir, "a.bmp", 12, 9);
  MakePicture(dir, "b.bmp", 5, 5);
  vl::TXOpenPictureDialog dialog;
  dialog.setDirectory(QString::fromStdString(dir.Path().string()));
  dialog.show();
  auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
  ASSERT_NE(list, nullptr);
  const QModelIndex a = FileRow(list, "a.bmp");
  const QModelIndex b = FileRow(list, "b.bmp");
  ASSERT_TRUE(a.isValid() && b.isValid());
  // The click goes to the viewport because that is the widget in which an item view receives the
  // mouse, and visualRect is given in its coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(a).center());
  EXPECT_EQ(dialog.LastPreviewFile(), first);
  EXPECT_EQ(dialog.PictureLabel()->text(), " (12 x 9)");
  // Ctrl adds the second file to the selection instead of replacing it. The first selected file is
  // still a.bmp, so the preview does not change.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                    list->visualRect(b).center());
  EXPECT_EQ(dialog.selectedFiles().size(), 2);
  EXPECT_EQ(dialog.LastPreviewFile(), first);
  EXPECT_EQ(dialog.PictureLabel()->text(), " (12 x 9)");
  // A plain click on the other file previews it, not the one clicked before.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(b).center());
  EXPECT_EQ(dialog.selectedFiles().size(), 1);
  EXPECT_EQ(QFileInfo(dialog.LastPreviewFile()).fileName(), "b.bmp");
  EXPECT_EQ(dialog.PictureLabel()->text(), " (5 x 5)");
}

TEST(PictureDialog, ResampledPreviewFitsTheBox) {
  using D = vl::TXCustomOpenPictureDialog;
  // The smaller of the two scale factors decides: min(150 / 1000, 150 / 500) = 0.15, which makes
  // 1000 x 500 into 150 x 75.
  EXPECT_EQ(D::ResampledPreviewSize(1000, 500, 150, 150), QSize(150, 75));
  EXPECT_EQ(D::ResampledPreviewSize(500, 1000, 150, 150), QSize(75, 150));
  // A picture that already fits the box keeps its size; it is never enlarged to fill it.
  EXPECT_EQ(D::ResampledPreviewSize(100, 50, 150, 150), QSize(100, 50));
  vltest::TempDir dir;
  const QString bmp = MakePicture(dir, "wide.bmp", 1000, 500);
  int width = 0, height = 0;
  // The returned image is the reduced one, while width and height are filled with the size of the
  // picture in the file.
  const QImage preview = D::LoadResampledPreview(bmp, 150, 150, width, height);
  EXPECT_EQ(preview.size(), QSize(150, 75));
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(height, 500);
  // A file that cannot be loaded gives a null image.
  EXPECT_TRUE(
      D::LoadResampledPreview(dir.File("none.bmp").c_str(), 150, 150, width, height).isNull());

  vl::TXOpenPictureDialog dialog;
  dialog.SetResampleSmlPreview(true);
  dialog.show();
  dialog.UpdatePreview(bmp);
  // The label still shows the size of the file's picture, although the image held for the preview
  // has been reduced.
  EXPECT_EQ(dialog.PictureLabel()->text(), " (1000 x 500)");
  EXPECT_LE(dialog.PreviewImage()->Image().width(), dialog.PreviewImage()->width());
}

TEST(PictureDialog, BrowseButtonEndsTheDialogWithTheRequest) {
  vltest::TempDir dir;
  const QString folder = QString::fromStdString(dir.Path().string());
  vl::TXOpenPictureDialog dialog;
  dialog.setDirectory(folder);
  // The handler must be in place before Execute, which does not return until the dialog ends. It
  // then runs inside the dialog's own event loop and clicks the button there.
  const vltest::OnNextModal modal1(
      [&](QWidget*) { QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton); });
  // Execute reports false for a browse request just as it does for a cancel, so a caller has to
  // ask BrowseRequested to tell them apart.
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(dialog.BrowseRequested());
  EXPECT_EQ(QFileInfo(dialog.CurrentFolder()), QFileInfo(folder));

  // The second run ends with Escape, and the flag must be false again: a request from an earlier
  // run may not carry over.
  const vltest::OnNextModal modal2([&](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_FALSE(dialog.BrowseRequested());
}

TEST(PictureDialog, PreviewWindowShowsTheFileModally) {
  vltest::TempDir dir;
  const QString bmp = MakePicture(dir, "big.bmp", 64, 48);
  vl::TXOpenPictureDialog dialog;
  dialog.show();
  dialog.UpdatePreview(bmp);
  QString caption;
  QSize imageSize;
  // The click on the preview button returns only when the preview window has closed, so its
  // caption and image size are copied while it is open. The Escape at the end is what closes it.
  const vltest::OnNextModal modal1([&](QWidget* modal) {
    caption = modal->windowTitle();
    if (auto* image = modal->findChild<vl::TPreviewImage*>("Image"))
      imageSize = image->Image().size();
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  QTest::mouseClick(dialog.PreviewButton(), Qt::LeftButton);
  // The caption carries the bare file name, without the folder that UpdatePreview was given.
  EXPECT_EQ(caption, "Preview: big.bmp");
  EXPECT_EQ(imageSize, QSize(64, 48));
}

TEST(SavePictureDialog, OptionsButtonOpensTheSaveOptions) {
  vl::TXSavePictureDialog dialog;
  dialog.show();
  QString caption, page;
  int compression = 0, maximum = 0;
  const vltest::OnNextModal modal1([&](QWidget* modal) {
    // The cast gives null if another window opens. The reading is then skipped, but Escape is
    // still sent so that the click can return, and the checks below fail on the starting values.
    auto* form = qobject_cast<vl::TSaveOptionsForm*>(modal);
    if (form) {
      caption = form->windowTitle();
      page = form->PageControl()->tabText(form->PageControl()->currentIndex());
      compression = form->JPGComp()->value();
      maximum = form->JPGComp()->maximum();
    }
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  QTest::mouseClick(dialog.OptionsButton(), Qt::LeftButton);
  EXPECT_EQ(caption, "Save Options");
  // The form opens on the JPG page although that is tab 1 and GIF is tab 0.
  EXPECT_EQ(page, "JPG");
  // The field counts compression, the reverse of quality: quality 90 appears as 100 - 90 = 10.
  EXPECT_EQ(compression, 10) << "quality 90";
  EXPECT_EQ(maximum, 99);
}

TEST(SaveOptionsForm, PagesAndChoices) {
  vl::TSaveOptionsForm form;
  ASSERT_EQ(form.PageControl()->count(), 2);
  EXPECT_EQ(form.PageControl()->tabText(0), "GIF");
  EXPECT_EQ(form.PageControl()->tabText(1), "JPG");
  EXPECT_EQ(form.TransparencyMode(), 0);
  EXPECT_EQ(form.JPGComp()->minimum(), 1);
}

// ---- add-text dialog ----

class AddTextDialog : public ::testing::Test {
 protected:
  /// Runs the dialog; `user` acts on it while it is open.
  bool Run(const std::function<void()>& user) {
    // Registered before Execute, which blocks until user has closed the dialog. The function
    // passed in must therefore end by confirming or cancelling.
    const vltest::OnNextModal modal1([&](QWidget*) { user(); });
    return dialog.Execute();
  }
  void TypeAndConfirm(const QString& text) {
    EXPECT_TRUE(Run([&] {
      // The same dialog is run several times in a test and may still hold the text of the run
      // before; selecting it all makes the typing replace it.
      dialog.TextBox()->selectAll();
      QTest::keyClicks(dialog.TextBox(), text);
      QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
    }));
  }
  // GoogleTest builds a new fixture for each test, so the recent texts collect over the runs
  // within one test but not from one test to the next.
  vl::TAddTextDialog dialog;
};

TEST_F(AddTextDialog, TitleAndStart) {
  EXPECT_EQ(dialog.windowTitle(), "Add Text");
  EXPECT_EQ(dialog.MaxRecent(), 10);
  EXPECT_EQ(dialog.SelectedFont().pointSize(), 10);
  // Tab moves on to the next control instead of putting a tab character into the text.
  EXPECT_TRUE(dialog.TextBox()->tabChangesFocus());
}

TEST_F(AddTextDialog, TheColourIsAmongTheEffectsBesideUnderline) {
  // The cast succeeds only if the colour box sits directly in a group box, and the check boxes are
  // then looked for in that same group.
  auto* effects = qobject_cast<QGroupBox*>(dialog.TextColourCombo()->parentWidget());
  ASSERT_NE(effects, nullptr);
  EXPECT_GE(effects->findChildren<QCheckBox*>().size(), 2);  // strikeout and underline
}

TEST_F(AddTextDialog, TypedLinesBecomeTheEntryTextAndTheNewestRecent) {
  EXPECT_TRUE(Run([&] {
    // Focus arrives with the window's activation, which may come a few events later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.TextBox()->hasFocus(); }, 2000));
    QTest::keyClicks(dialog.TextBox(), "Hello");
    // Return starts a new line in the text box and must not trigger OK, so the dialog is confirmed
    // with the mouse.
    QTest::keyClick(dialog.TextBox(), Qt::Key_Return);
    QTest::keyClicks(dialog.TextBox(), "World");
    QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
  }));
  // Line breaks leave the dialog as "\r\n", both in the entry text and in the recent texts.
  EXPECT_EQ(dialog.EntryText(), "Hello\r\nWorld");
  EXPECT_EQ(dialog.RecentTexts(), QStringList({"Hello\r\nWorld"}));
}

// Confirming a text that is already listed moves it to the front without adding it twice: A, A, B
// gives B, A, and another A gives A, B. With the limit at 2, C then pushes out B, the oldest.
TEST_F(AddTextDialog, RecentTextsMoveToTheFrontAndDropTheOldest) {
  TypeAndConfirm("A");
  TypeAndConfirm("A");
  TypeAndConfirm("B");
  EXPECT_EQ(dialog.RecentTexts(), QStringList({"B", "A"}));
  TypeAndConfirm("A");
  EXPECT_EQ(dialog.RecentTexts(), QStringList({"A", "B"}));
  dialog.SetMaxRecent(2);
  TypeAndConfirm("C");
  EXPECT_EQ(dialog.RecentTexts(), QStringList({"C", "A"}));
  // Lowering the limit shortens the list at once, without waiting for the next confirmed text.
  dialog.SetMaxRecent(1);
  EXPECT_EQ(dialog.RecentTexts(), QStringList({"C"}));
}

TEST_F(AddTextDialog, EscapeInTheTextBoxCancels) {
  dialog.SetRecentTexts({"old"});
  EXPECT_FALSE(Run([&] {
    // The text is typed but then cancelled, so it must not join the recent texts.
    QTest::keyClicks(dialog.TextBox(), "new");
    QTest::keyClick(dialog.TextBox(), Qt::Key_Escape);
  }));
  EXPECT_EQ(dialog.RecentTexts(), QStringList({"old"}));
}

TEST_F(AddTextDialog, ChoosingARecentTextReplacesTheText) {
  dialog.SetRecentTexts({"first", "two\r\nlines"});
  dialog.SetEntryText("typed");
  EXPECT_TRUE(Run([&] {
    // The list opens on its newest entry, yet the text box keeps the text set beforehand: only a
    // choice by the user replaces it.
    EXPECT_EQ(dialog.RecentTextsBox()->currentIndex(), 0);
    EXPECT_EQ(dialog.TextBox()->toPlainText(), "typed");
    QComboBox* box = dialog.RecentTextsBox();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Down);  // activates the next entry
    // The recent text holds "\r\n", while the text box reports plain "\n". The break is converted
    // back on OK, so the entry matches its old copy and moves to the front instead of appearing
    // twice.
    EXPECT_EQ(dialog.TextBox()->toPlainText(), "two\nlines");
    QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
  }));
  EXPECT_EQ(dialog.EntryText(), "two\r\nlines");
  EXPECT_EQ(dialog.RecentTexts(), QStringList({"two\r\nlines", "first"}));
}

TEST(AddTextDialogDrawing, TwoLinesShareOneLineWithABreakMark) {
  QImage image(200, 20, QImage::Format_RGB32);
  // Clears the image, draws one text and returns the width of "ab" in the painter's font. That
  // width is the same for either text, so the test can locate the end of the first part whatever
  // font is in use.
  const auto draw = [&](const QString& text) {
    image.fill(Qt::white);
    QPainter painter(&image);
    vl::TAddTextDialog::DrawRecentText(painter, image.rect(), text, Qt::black);
    return painter.fontMetrics().horizontalAdvance(QStringLiteral("ab"));
  };
  // The text starts 2 pixels from the left, so x is the column where "ab" ends, and the mark is
  // measured from there.
  const int x = 2 + draw(QStringLiteral("ab\r\ncd"));
  // The mark: down from (x + 7, 3) to (x + 7, 7), then left to (x + 2, 7).
  EXPECT_EQ(QColor(image.pixel(x + 7, 5)), QColor(Qt::black));
  EXPECT_EQ(QColor(image.pixel(x + 3, 7)), QColor(Qt::black));
  // This pixel lies on neither of the two strokes: it is one row above the horizontal one and left
  // of the vertical one. It belongs to the head of the arrow.
  EXPECT_EQ(QColor(image.pixel(x + 4, 6)), QColor(Qt::black));
  // The second part follows on the same line, right of the mark.
  bool inked = false;
  // The search starts at x + 10, beyond the mark's rightmost column x + 7, so ink from the mark
  // cannot be taken for the second part.
  for (int px = x + 10; px < x + 30; ++px)
    for (int py = 0; py < image.height(); ++py)
      inked |= image.pixel(px, py) != qRgb(255, 255, 255);
  EXPECT_TRUE(inked);

  // The helper paints the image white first, so the mark of the earlier drawing is gone.
  draw(QStringLiteral("ab"));
  EXPECT_EQ(QColor(image.pixel(x + 7, 5)), QColor(Qt::white));  // no mark after the last part
}

}  // namespace

namespace {

// Enter on a name while the completion list shows ends the dialog and the list with it.
TEST(PictureDialog, CompletionListGoesWithTheDialog) {
  vltest::TempDir dir;
  // Both names begin with "alp", so the completion list has entries to offer for those letters.
  MakePicture(dir, "alpha.bmp", 4, 4);
  MakePicture(dir, "alpine.bmp", 4, 4);
  vl::TXOpenPictureDialog dialog;
  dialog.setDirectory(QString::fromStdString(dir.Path().string()));
  dialog.show();
  auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  ASSERT_NE(name->completer(), nullptr);
  QAbstractItemView* popup = name->completer()->popup();
  name->setFocus();
  // The directory's names come in from the file system model's own thread.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // The letters are cleared and typed again on each attempt, since the list is worked out while
    // typing and the folder may not have been read the first time.
    name->clear();
    QTest::keyClicks(name, "alp");
    return popup->isVisible();
  }));
  // Completes the "alp" already in the field to "alpha.bmp", an existing file that the dialog can
  // accept.
  QTest::keyClicks(name, "ha.bmp");
  QTest::keyClick(name, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_FALSE(popup->isVisible());
}

// Save As names the picture's own file before it shows: that file is previewed at once.
TEST(SavePictureDialog, FileChosenBeforeTheShowIsPreviewed) {
  vltest::TempDir dir;
  const QString file = MakePicture(dir, "pic.bmp", 12, 8);
  vl::TXSavePictureDialog dialog;
  dialog.PrepareForFile(file);
  // Must follow PrepareForFile, which supplies the name to preview. The test never calls show(),
  // so the preview has to come from this step.
  dialog.PrepareShow();
  EXPECT_EQ(dialog.PaintPanel()->Caption(), "");
  EXPECT_EQ(dialog.PreviewImage()->Image().size(), QSize(12, 8));
}

}  // namespace

// The detail view's Size column is as wide as the widest size it shows, not cut to "1.5…".
TEST(OpenPictureDialog, DetailViewShowsWholeSizes) {
  vltest::TempDir dir;
  // Only the listing matters: a sparse file of the size of a big picture.
  std::filesystem::resize_file(MakePicture(dir, "big.bmp", 2, 2).toStdString(), 123456789);
  vl::TXOpenPictureDialog dialog;
  dialog.setDirectory(QString::fromStdString(dir.Path().string()));
  // The sizes appear in the tree view, which belongs to the detail mode; the list mode has no Size
  // column.
  dialog.setViewMode(QFileDialog::Detail);
  dialog.show();
  auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(tree, nullptr);
  // The directory's names come in from the file system model's own thread.
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model()->rowCount(tree->rootIndex()) > 0; }));
  // Column 1 of Qt's file system model is the size, and row 0 is big.bmp, the only file in the
  // folder.
  const QModelIndex size = tree->model()->index(0, 1, tree->rootIndex());
  const QString text = size.data().toString();
  // With no text the width check at the end would prove next to nothing, so the test stops here in
  // that case.
  ASSERT_FALSE(text.isEmpty());
  // Gives queued events a chance to run, so that a column width still being adjusted is settled
  // before it is measured.
  QApplication::processEvents();
  // An item's text has the focus frame's margin and one pixel on either side.
  const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
  const int textWidth = tree->fontMetrics().horizontalAdvance(text);
  // The column may be wider than needed but not narrower than the text, measured in the tree's own
  // font, plus the margin on both sides.
  EXPECT_GE(tree->columnWidth(1), textWidth + 2 * margin) << text.toStdString();
}
