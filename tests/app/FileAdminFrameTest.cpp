// SPDX-License-Identifier: GPL-3.0-or-later
// The Browse menu's file commands and the copy and move requests of browser windows, carried out
// by the frame, with every open browser window following.
#include <filesystem>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/VLMain.h"
#include "browser/RenameFileDlg.h"
#include "browser/RenameFilesDlg.h"
#include "browser/ThumbCodec.h"
#include "browser/VLBrwsrChildWn.h"
#include "browser/XGridCtrls.h"
#include "documents/VLPicChildWn.h"
#include "imaging/XBitmap.h"
#include "tests/documents/ModalDriver.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using enum vl::TCommandId;
using vl::TVLBrowserChildWn;

// A shown frame, a directory for its settings and pictures, and browser windows on it.
struct FileFrame {
  // Declared before Frame because Frame's initialiser asks it for the settings path; members are
  // destroyed in reverse, so the frame also goes before the directory does.
  vltest::TempDir Dir;
  vl::TVermiluxMain Frame{QString::fromStdString(Dir.File("Vermilux.xml"))};
  vltest::ModalDriver Driver;

  FileFrame() {
    Frame.resize(1000, 800);
    Frame.show();
    QApplication::processEvents();
  }
  // Runs while all members are still alive. A box that the driver noted as unexpected fails the
  // test here, so the tests need no such check of their own.
  ~FileFrame() {
    EXPECT_TRUE(Driver.Unexpected.isEmpty()) << Driver.Unexpected.join(", ").toStdString();
  }
  // The trailing slash is part of the result: Browse compares it with CurrentDirectory() character
  // by character, and the file requests are given directories in this form.
  QString Path(const std::string& sub) const {
    return QString::fromStdString((Dir.Path() / sub).string() + "/");
  }
  // Pictures w0.bmp, w1.bmp ... whose widths tell them apart.
  void Pictures(const std::string& sub, int count, int firstWidth = 10) {
    fs::create_directories(Dir.Path() / sub);
    for (int i = 0; i < count; ++i)
      Picture(sub + "/w" + std::to_string(i) + ".bmp", firstWidth + i);
  }
  // Makes the directories above the file too, so a test can name "b/other.bmp" without creating
  // "b" first.
  void Picture(const std::string& name, int width) {
    fs::create_directories(fs::path(Dir.File(name)).parent_path());
    vl::TXBitmap picture(width, 5);
    picture.SetPixel(0, 0, vl::clWhite);
    picture.SaveToFile(Dir.File(name));
  }
  // Opens a browser window and returns once its list is complete, so that tests can use entry
  // indexes at once. The new window is the active one, which is why some tests call Activate for
  // an earlier window before they trigger a command.
  TVLBrowserChildWn* Browse(const std::string& sub) {
    EXPECT_TRUE(Frame.OpenBrowser(Path(sub), false));
    TVLBrowserChildWn* browser = Frame.ActiveBrowserWindow();
    // Handles events while it waits, which lets the window go on filling. Both conditions are
    // needed: the list must be finished, and it must be that of the directory asked for.
    EXPECT_TRUE(QTest::qWaitFor([browser, this, sub] {
      return !browser->Building() && browser->CurrentDirectory() == Path(sub);
    }));
    // Brings the commands up to date with the filled list; triggering a disabled action would do
    // nothing.
    Frame.EnableCommands(browser);
    return browser;
  }
  void Activate(TVLBrowserChildWn* browser) {
    Frame.MdiArea()->setActiveSubWindow(browser->SubWindow());
    QApplication::processEvents();
  }
  // Selects by real mouse clicks: the first is plain and starts a new selection, the later ones
  // hold Ctrl and add to it. With {0, 2}, entry 0 is clicked, then entry 2 with Ctrl, and entry 1
  // stays out.
  static void Select(TVLBrowserChildWn* browser, std::initializer_list<int> indexes) {
    vl::TAdvSelectDrawGrid* grid = browser->ThumbnailGrid();
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    for (int index : indexes) {
      const vl::TGridCoord cell = grid->CellOfIndex(index);
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, mods,
                        grid->CellRect(cell.Col, cell.Row).center());
      mods = Qt::ControlModifier;
    }
  }
  // Keeps the order of the window's database, so comparing with a list also checks where a new
  // entry was put.
  static QStringList Names(TVLBrowserChildWn* browser) {
    QStringList names;
    for (int i = 0; i < browser->PictureCount(); ++i)
      names << browser->PictureDB().GetNameText(i);
    return names;
  }
  // Name and picture width of every entry, "name:width".
  static QStringList Entries(TVLBrowserChildWn* browser) {
    QStringList entries;
    for (int i = 0; i < browser->PictureCount(); ++i)
      entries << browser->PictureDB().GetNameText(i) + ":" +
                     QString::number(browser->PictureDB().GetEntry(i)->Width);
    return entries;
  }
  // Cuts the entry's bytes, Offset to Offset + Size, out of the one store that holds the
  // thumbnails. The result is a copy, so it can be compared after the store has changed.
  static std::vector<std::uint8_t> Thumb(TVLBrowserChildWn* browser, int index) {
    const vl::TFileRecord* e = browser->PictureDB().GetEntry(index);
    const auto& data = browser->PictureDB().ThumbData();
    return {data.begin() + e->Offset, data.begin() + e->Offset + e->Size};
  }
  // The next message box: its button clicked, as the static message boxes need.
  void Click(QMessageBox::StandardButton button) {
    // Queues the answer, to be given when the box appears. The text is noted before the click
    // because the click ends the box.
    Driver.Then([this, button](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      ASSERT_NE(box, nullptr);
      Driver.Texts << box->text();
      box->button(button)->click();
    });
  }
  // The next dialog of the driver: the rename dialog, given the text and OK.
  void TypeAndOK(const QString& text) {
    Driver.Then([text](QWidget* modal) {
      auto* dialog = qobject_cast<vl::TStandardDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      dialog->findChild<QLineEdit*>("FileNameEdit")->setText(text);
      // After the handler: a box that OK shows must find the driver free.
      QTimer::singleShot(0, dialog->OKButton(), &QPushButton::click);
    });
  }
};

TEST(FileAdminFrame, CopyAsksForADestinationForEachPictureStartingAtTheBrowsedDirectory) {
  FileFrame t;
  t.Pictures("src", 3);
  fs::create_directories(t.Dir.Path() / "dest");
  TVLBrowserChildWn* browser = t.Browse("src");
  for (auto command : {ActBrwsrCopyImage, ActBrwsrMoveImage, ActBrwsrDeleteImage,
                       ActBrwsrRenameImage, ActBrwsrRenameImages})
    EXPECT_TRUE(t.Frame.Action(command)->isEnabled());
  browser->SelectAllPictures();
  QStringList titles, starts;
  // Runs for each dialog in turn, so the two lists show how many questions came and in what order.
  const auto inspect = [&](QFileDialog* dialog) {
    titles << dialog->windowTitle();
    starts << dialog->directory().absolutePath() + "/";
    EXPECT_TRUE(dialog->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
  };
  const QString dest = t.Path("dest");
  // The answers have to be queued before the command is triggered: its modal dialogs run inside
  // trigger(), which returns after the last one.
  t.Driver.ChooseFile(dest, inspect);
  t.Driver.ChooseFile("", inspect);  // cancelled: the next picture still gets its question
  t.Driver.ChooseFile(dest, inspect);
  t.Frame.Action(ActBrwsrCopyImage)->trigger();
  EXPECT_TRUE(t.Driver.Done());
  EXPECT_EQ(titles, (QStringList{"Choose directory to copy 'w0.bmp' to..",
                                 "Choose directory to copy 'w1.bmp' to..",
                                 "Choose directory to copy 'w2.bmp' to.."}));
  // Each question starts at the browsed directory, even the second, which follows the choice of
  // "dest" in the first.
  EXPECT_EQ(starts, QStringList(3, t.Path("src")));
  EXPECT_TRUE(fs::exists(t.Dir.Path() / "dest/w0.bmp"));
  EXPECT_FALSE(fs::exists(t.Dir.Path() / "dest/w1.bmp"));
  EXPECT_TRUE(fs::exists(t.Dir.Path() / "dest/w2.bmp"));
  // The copies went to a directory this window doesn't show, so its list stays at three.
  EXPECT_EQ(browser->PictureCount(), 3);
}

TEST(FileAdminFrame, MoveBetweenTwoWindowsUpdatesBothAndTheThumbnailTravels) {
  FileFrame t;
  t.Pictures("a", 3);
  t.Picture("b/other.bmp", 50);
  TVLBrowserChildWn* from = t.Browse("a");
  TVLBrowserChildWn* to = t.Browse("b");
  const std::vector<std::uint8_t> thumb0 = FileFrame::Thumb(from, 0);
  // The window opened last is the active one; the command must work on the selection of the first.
  t.Activate(from);
  FileFrame::Select(from, {0, 2});
  t.Driver.ChooseFile(t.Path("b"));
  t.Driver.ChooseFile(t.Path("b"));
  // A counter shared by all windows, taken just before the command, so that an unchanged value
  // afterwards means that neither window read a picture for its thumbnails.
  const std::uint64_t read = vl::TPicDBThumbnails::PicturesRead();
  t.Frame.Action(ActBrwsrMoveImage)->trigger();
  EXPECT_EQ(vl::TPicDBThumbnails::PicturesRead(), read);  // none made again
  EXPECT_EQ(FileFrame::Names(from), QStringList{"w1.bmp"});
  // The widths prove that the entries came with their files: w0.bmp and w2.bmp were made 10 and 12
  // pixels wide, and they stand behind the entry that was there before.
  EXPECT_EQ(FileFrame::Entries(to), (QStringList{"other.bmp:50", "w0.bmp:10", "w2.bmp:12"}));
  // Compared inside EXPECT_TRUE, so a failure doesn't print the thumbnails' bytes.
  EXPECT_TRUE(FileFrame::Thumb(to, 1) == thumb0);
  EXPECT_EQ(to->ThumbnailGrid()->NumOfCells(), 3);
  EXPECT_TRUE(fs::exists(t.Dir.Path() / "b/w2.bmp"));
  EXPECT_FALSE(fs::exists(t.Dir.Path() / "a/w2.bmp"));

  // "Move here" and "Copy here" of a window go the same way.
  ASSERT_TRUE(from->OnMovePicture && from->OnCopyPicture);
  // Calls what the frame attached to the windows, without a menu. other.bmp goes back from "b" to
  // "a" and leaves its list, while the copied w1.bmp stays in "a" and is added at the end of "b".
  EXPECT_TRUE(to->OnMovePicture(to, "other.bmp", t.Path("b"), t.Path("a")));
  EXPECT_TRUE(from->OnCopyPicture(from, "w1.bmp", t.Path("a"), t.Path("b")));
  EXPECT_EQ(FileFrame::Names(from), (QStringList{"w1.bmp", "other.bmp"}));
  EXPECT_EQ(FileFrame::Names(to), (QStringList{"w0.bmp", "w2.bmp", "w1.bmp"}));
}

TEST(FileAdminFrame, FailureOrCancelTellsNoWindowAndLosesNoFile) {
  FileFrame t;
  t.Pictures("a", 3);
  // The same names as in "a" but 50 and 51 pixels wide, so the widths would betray a replaced
  // file.
  t.Picture("b/w0.bmp", 50);
  t.Picture("b/w1.bmp", 51);
  // "b" is opened first, which leaves "a" as the active window for the command.
  TVLBrowserChildWn* to = t.Browse("b");
  TVLBrowserChildWn* from = t.Browse("a");
  from->SelectAllPictures();
  // One directory is queued for three selected pictures. Cancel in the replace question ends the
  // whole command, unlike a cancelled directory dialog, which skips just its own picture.
  t.Driver.ChooseFile(t.Path("b"));
  t.Click(QMessageBox::Cancel);  // replace w0.bmp? Cancel stops the command
  t.Frame.Action(ActBrwsrMoveImage)->trigger();
  EXPECT_TRUE(t.Driver.Done());
  EXPECT_EQ(FileFrame::Names(from), (QStringList{"w0.bmp", "w1.bmp", "w2.bmp"}));
  EXPECT_EQ(FileFrame::Entries(to), (QStringList{"w0.bmp:50", "w1.bmp:51"}));

  // A move that fails: the error box, and both windows as they were.
  t.Click(QMessageBox::Ok);
  // "missing" is never created, which is what makes the move fail.
  EXPECT_EQ(t.Frame.MovePictureFile("w2.bmp", t.Path("a"), t.Path("missing")),
            vl::TFileOpStatus::Failed);
  // The replace question and the error box, one text each.
  EXPECT_EQ(t.Driver.Texts.size(), 2);
  EXPECT_EQ(FileFrame::Names(from).size(), 3);
  EXPECT_TRUE(fs::exists(t.Dir.Path() / "a/w2.bmp"));
  // Equal names are no rename.
  EXPECT_EQ(t.Frame.RenamePictureFile("w2.bmp", "w2.bmp", t.Path("a")),
            vl::TFileOpStatus::Declined);
}

TEST(FileAdminFrame, DeleteMovesToTheTrashAndTheWindowFollows) {
  FileFrame t;
  t.Pictures("a", 3);
  TVLBrowserChildWn* browser = t.Browse("a");
  FileFrame::Select(browser, {0, 2});
  // One question for each selected picture, in order: Yes sends w0.bmp to the trash, No keeps
  // w2.bmp.
  t.Click(QMessageBox::Yes);
  t.Click(QMessageBox::No);
  t.Frame.Action(ActBrwsrDeleteImage)->trigger();
  EXPECT_EQ(FileFrame::Names(browser), (QStringList{"w1.bmp", "w2.bmp"}));
  // The test needs XDG_DATA_HOME in its environment, as a path can't be built from the null
  // pointer that getenv gives for an unset variable.
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
  EXPECT_TRUE(fs::exists(trash / "files/w0.bmp"));
  EXPECT_TRUE(fs::exists(trash / "info/w0.bmp.trashinfo"));
  EXPECT_TRUE(fs::exists(t.Dir.Path() / "a/w2.bmp"));
  // Clears the trash of the test environment, so that no later test finds this w0.bmp in it.
  fs::remove_all(trash);
}

TEST(FileAdminFrame, RenamePictureChecksTheNameAndLetterCaseAloneIsARename) {
  FileFrame t;
  fs::create_directories(t.Dir.Path() / "a");
  t.Picture("a/photo.JPG", 20);
  TVLBrowserChildWn* browser = t.Browse("a");
  // Three rounds of one command: an empty name and then another extension each bring a message,
  // after which the dialog is shown again; the third name differs from the old one in letter case
  // alone and is accepted.
  t.TypeAndOK("");
  t.Click(QMessageBox::Ok);
  t.TypeAndOK("photo2.png");
  t.Click(QMessageBox::Ok);
  t.TypeAndOK("PHOTO.JPG");
  t.Frame.Action(ActBrwsrRenameImage)->trigger();
  EXPECT_TRUE(t.Driver.Done());
  EXPECT_EQ(t.Driver.Texts, (QStringList{"You have not specifed the new name for photo.JPG.",
                                         "You must specify the same file extension"}));
  EXPECT_EQ(FileFrame::Names(browser), QStringList{"PHOTO.JPG"});
  // Both checks together tell a rename from a copy; they need a file system that keeps the two
  // spellings apart.
  EXPECT_TRUE(fs::exists(t.Dir.Path() / "a/PHOTO.JPG"));
  EXPECT_FALSE(fs::exists(t.Dir.Path() / "a/photo.JPG"));
}

TEST(FileAdminFrame, RenamePicturesNumbersTheSelectionInOrderAndEveryWindowFollows) {
  FileFrame t;
  // Holiday_01 ... Holiday_12, 10 ... 21 pixels wide, renamed in reverse order: every new name
  // is another file's old one, so the renames go through temporary names.
  fs::create_directories(t.Dir.Path() / "a");
  // The width records the old number: Holiday_01 is 10 pixels wide, Holiday_12 is 21.
  for (int i = 1; i <= 12; ++i)
    t.Picture(QString::asprintf("a/Holiday_%02d.bmp", i).toStdString(), 9 + i);
  TVLBrowserChildWn* other = t.Browse("a");
  TVLBrowserChildWn* browser = t.Browse("a");
  // Sorts from Holiday_12 down to Holiday_01, and the numbering follows this order of the window.
  browser->SortBrowser(vl::TSortKey::Name, false);
  browser->SelectAllPictures();
  t.TypeAndOK("Holiday_%d");
  t.Frame.Action(ActBrwsrRenameImages)->trigger();
  QStringList expected;
  // Number i goes to the file that had number 13 - i and so is 9 + (13 - i) = 22 - i pixels wide.
  // Holiday_01 is now the old Holiday_12, 21 pixels wide. The numbers are padded to two digits
  // because there are twelve pictures.
  for (int i = 1; i <= 12; ++i)
    expected << QString::asprintf("Holiday_%02d.bmp:%d", i, 22 - i);
  EXPECT_EQ(FileFrame::Entries(browser), expected);
  QStringList followed = FileFrame::Entries(other);
  // The other window wasn't sorted in reverse, so its order may differ; what must agree is which
  // picture has which name. With padded numbers, sorting as text gives the order of the numbers.
  followed.sort();
  EXPECT_EQ(followed, expected);
  // Twelve again means that no file was overwritten while the names were exchanged.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(t.Dir.Path() / "a"))
    files += entry.path().extension() == ".bmp";
  EXPECT_EQ(files, 12);
}

}  // namespace

// ---- turning files ------------------------------------------------------------------------

// The size of a picture file as it is read (a JPEG upright by its tag).
QSize PictureSize(const std::string& path) {
  vl::TXBitmap picture;
  picture.LoadFromFile(path);
  return {picture.Width(), picture.Height()};
}

void JpegPicture(const std::string& path, int width, int height) {
  fs::create_directories(fs::path(path).parent_path());
  vl::TXBitmap picture(width, height);
  for (int x = 0; x < width; ++x)
    picture.SetPixel(x, 0, vl::clWhite);  // the top row tells the turns apart
  picture.SaveToFile(path);
}

// Thumbnails that fit the cell either way round are turned, not made again.
TEST(FileAdminFrame, RotateRightTurnsTheFilesAndTheirThumbnailsWithoutReadingThem) {
  FileFrame t;
  // All sides are multiples of 16, so the JPEG blocks fill the pictures and a turn has no partial
  // edge to ask about.
  JpegPicture(t.Dir.File("a/p0.jpg"), 64, 48);
  JpegPicture(t.Dir.File("a/p1.jpg"), 48, 32);
  JpegPicture(t.Dir.File("a/p2.jpg"), 32, 32);
  TVLBrowserChildWn* browser = t.Browse("a");
  TVLBrowserChildWn* other = t.Browse("a");  // a second window on the same directory follows
  t.Activate(browser);
  for (auto command : {ActBrwsrRotateLeft, ActBrwsrRotateRight, ActBrwsrFlip, ActBrwsrMirror,
                       ActBrwsrApplyOrientation})
    EXPECT_TRUE(t.Frame.Action(command)->isEnabled());
  // p2.jpg is not selected, so its thumbnail must stay the same byte for byte in both windows.
  const std::vector<std::uint8_t> untouched = FileFrame::Thumb(browser, 2);
  FileFrame::Select(browser, {0, 1});
  const std::uint64_t read = vl::TPicDBThumbnails::PicturesRead();
  t.Frame.Action(ActBrwsrRotateRight)->trigger();
  EXPECT_EQ(vl::TPicDBThumbnails::PicturesRead(), read);  // the thumbnails were turned
  EXPECT_EQ(PictureSize(t.Dir.File("a/p0.jpg")), QSize(48, 64));
  EXPECT_EQ(PictureSize(t.Dir.File("a/p1.jpg")), QSize(32, 48));
  for (TVLBrowserChildWn* window : {browser, other}) {
    const vl::TFileRecord* e = window->PictureDB().GetEntry(0);
    EXPECT_EQ(QSize(e->Width, e->Height), QSize(48, 64));
    EXPECT_EQ(FileFrame::Thumb(window, 2), untouched);
  }
  // The turned thumbnail is the one a rebuild would make, up to the thumbnails' losses.
  vl::TXBitmap turned, made;
  const std::vector<std::uint8_t> jpeg = FileFrame::Thumb(browser, 0);
  ASSERT_TRUE(vl::DecodeThumbnailJpeg(jpeg.data(), jpeg.size(), turned));
  // The thumbnail must have the proportions of the turned file, 48 x 64: one 48 pixels wide has to
  // be 64 high.
  EXPECT_EQ(turned.Height(), 64 * turned.Width() / 48);
  // One colour channel is enough to tell the white row from the rest, and the limit of 128 leaves
  // room for what JPEG changes.
  EXPECT_GT(turned.Pixel(turned.Width() - 1, 0) & 0xFF, 128);  // the top row is on the right
  EXPECT_LT(turned.Pixel(0, 0) & 0xFF, 128);

  // One reduced to the cell's width would be smaller than a new one: it is made again.
  JpegPicture(t.Dir.File("a/wide.jpg"), 400, 32);
  // The file was written without the frame's help, so the frame is told about it; the entry is
  // added behind p0, p1 and p2, at index 3.
  t.Frame.NotifyFileAction({vl::TFileAction::Added, t.Path("a"), "wide.jpg", {}});
  browser->ThumbnailGrid()->DeselectFrom(0);
  FileFrame::Select(browser, {3});
  t.Frame.Action(ActBrwsrRotateLeft)->trigger();
  const vl::TFileRecord* wide = browser->PictureDB().GetEntry(3);
  EXPECT_EQ(QSize(wide->Width, wide->Height), QSize(32, 400));
  vl::TXBitmap remade;
  const std::vector<std::uint8_t> wideJpeg = FileFrame::Thumb(browser, 3);
  ASSERT_TRUE(vl::DecodeThumbnailJpeg(wideJpeg.data(), wideJpeg.size(), remade));
  int expectedWidth = 0, expectedHeight = 0;
  // Works out what a new thumbnail of the turned file, 32 x 400, would measure in this browser's
  // cell, so the test holds for whatever cell size is set.
  vl::TPicDBThumbnails::ThumbnailSize(32, 400, browser->PictureDB().Cell().AreaWidth(),
                                      browser->PictureDB().Cell().AreaHeight(), expectedWidth,
                                      expectedHeight);
  EXPECT_EQ(QSize(remade.Width(), remade.Height()), QSize(expectedWidth, expectedHeight));
}

// The picture window of a file, or none.
vl::TVLPicChildWin* PictureWindowOf(FileFrame& t, const std::string& path) {
  // The cast passes over the browser windows among the documents. The names are compared as text,
  // so the path must be written as it was when the picture was opened.
  for (vl::TBasicVLChild* window : t.Frame.Documents())
    if (auto* picture = qobject_cast<vl::TVLPicChildWin*>(window))
      if (picture->FileName() == QString::fromStdString(path)) return picture;
  return nullptr;
}

TEST(FileAdminFrame, TurnedFileShowsTurnedInItsPictureWindowUnlessThatHasChanges) {
  FileFrame t;
  const std::string plain = t.Dir.File("a/p0.jpg"), edited = t.Dir.File("a/p1.jpg");
  JpegPicture(plain, 64, 48);
  JpegPicture(edited, 48, 32);
  JpegPicture(t.Dir.File("a/p2.jpg"), 32, 32);
  for (const std::string& path : {plain, edited})
    ASSERT_TRUE(t.Frame.OpenPicture(QString::fromStdString(path)));
  vl::TVLPicChildWin* plainWindow = PictureWindowOf(t, plain);
  vl::TVLPicChildWin* editedWindow = PictureWindowOf(t, edited);
  ASSERT_TRUE(plainWindow && editedWindow);
  // Changes the picture in memory and reports it, which marks the window as modified; the file
  // stays as it was.
  editedWindow->Bitmap().SetPixel(5, 5, vl::clWhite);
  editedWindow->NotifyChange(vl::pcPixels);
  ASSERT_TRUE(editedWindow->Modified());
  TVLBrowserChildWn* browser = t.Browse("a");
  FileFrame::Select(browser, {0, 1, 2});
  // Not done with Click, because this test also checks which box appeared by its object name.
  t.Driver.Then([&](QWidget* modal) {
    ASSERT_EQ(modal->objectName(), "TurnedUnderEditsBox");
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    t.Driver.Texts << box->text();
    box->button(QMessageBox::Ok)->click();
  });
  t.Frame.Action(ActBrwsrRotateRight)->trigger();
  EXPECT_TRUE(t.Driver.Done());
  ASSERT_EQ(PictureSize(plain), QSize(48, 64));
  ASSERT_EQ(PictureSize(edited), QSize(32, 48));

  // The unmodified window shows the file as it is now, its top row on the right.
  EXPECT_EQ(PictureWindowOf(t, plain), plainWindow);
  EXPECT_EQ(QSize(plainWindow->Bitmap().Width(), plainWindow->Bitmap().Height()), QSize(48, 64));
  // Column 47 is the last of the 48: the white top row must now be the right edge, and the left
  // edge must be dark.
  EXPECT_GT(plainWindow->Bitmap().Pixel(47, 10) & 0xFF, 128);
  EXPECT_LT(plainWindow->Bitmap().Pixel(0, 10) & 0xFF, 128);
  EXPECT_FALSE(plainWindow->Modified());
  // The modified one keeps the user's picture, and the user was told once.
  EXPECT_EQ(QSize(editedWindow->Bitmap().Width(), editedWindow->Bitmap().Height()), QSize(48, 32));
  // An exact comparison is possible because this pixel was set in memory and has not been through
  // JPEG.
  EXPECT_EQ(editedWindow->Bitmap().Pixel(5, 5), vl::clWhite);
  EXPECT_TRUE(editedWindow->Modified());
  // Three files were turned but one message came: p0.jpg's window had no changes to lose, and
  // p2.jpg has no window.
  ASSERT_EQ(t.Driver.Texts.size(), 1);
  EXPECT_TRUE(t.Driver.Texts[0].startsWith("p1.jpg was turned on disk"))
      << t.Driver.Texts[0].toStdString();
}

TEST(FileAdminFrame, EdgesThatWouldBeTrimmedAskOnceForTheWholeCommand) {
  FileFrame t;
  // 61 and 45 are not multiples of the JPEG block size, so the last blocks are partly filled and
  // can't simply be moved to the opposite edge.
  JpegPicture(t.Dir.File("a/e0.jpg"), 61, 45);
  JpegPicture(t.Dir.File("a/e1.jpg"), 45, 61);
  // The whole file is kept, since after Skip it must be the same to the byte and not just in size.
  const std::string before0 = vltest::ReadFileBytes(t.Dir.File("a/e0.jpg"));
  TVLBrowserChildWn* browser = t.Browse("a");
  browser->SelectAllPictures();
  // Queues one press of the named button. A second question within the same command would find no
  // answer waiting.
  const auto answer = [&](const char* button) {
    t.Driver.Then([button](QWidget* modal) {
      ASSERT_EQ(modal->objectName(), "EdgeChoiceBox");
      modal->findChild<QPushButton*>(button)->click();
    });
  };
  answer("SkipButton");
  t.Frame.Action(ActBrwsrRotateRight)->trigger();
  EXPECT_TRUE(t.Driver.Done());
  EXPECT_EQ(vltest::ReadFileBytes(t.Dir.File("a/e0.jpg")), before0);

  answer("ReencodeButton");  // once for both
  t.Frame.Action(ActBrwsrRotateRight)->trigger();
  EXPECT_TRUE(t.Driver.Done());
  EXPECT_EQ(PictureSize(t.Dir.File("a/e0.jpg")), QSize(45, 61));
  EXPECT_EQ(PictureSize(t.Dir.File("a/e1.jpg")), QSize(61, 45));

  answer("TrimButton");
  t.Frame.Action(ActBrwsrMirror)->trigger();
  EXPECT_TRUE(t.Driver.Done());
  const QSize trimmed = PictureSize(t.Dir.File("a/e0.jpg"));
  // e0.jpg is 45 x 61 since the turn before. Mirroring swaps left and right, so it is the width
  // that loses its partial blocks, while the height stays 61.
  EXPECT_EQ(trimmed.height(), 61);
  EXPECT_LT(trimmed.width(), 45);
  // The trimmed file's entry is made anew from it.
  EXPECT_EQ(browser->PictureDB().GetEntry(0)->Width, trimmed.width());
}
