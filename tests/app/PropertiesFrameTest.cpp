// SPDX-License-Identifier: GPL-3.0-or-later
// The properties dialog from the frame: Image > Properties... of a picture window (its source
// file, or what an unsaved picture holds) and Alt+Enter on a browser's focused thumbnail.
#include <exiv2/exiv2.hpp>

#include <filesystem>

#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/VLMain.h"
#include "browser/VLBrwsrChildWn.h"
#include "browser/XGridCtrls.h"
#include "dialogs/PhotoPropertiesDlg.h"
#include "documents/VLPicChildWn.h"
#include "imaging/XBitmap.h"
#include "tests/documents/ModalDriver.h"
#include "tests/support/TempDir.h"

namespace {

using enum vl::TCommandId;

// Shows the properties dialog from a real frame and compares its text with pictures made for the
// test. A dialog is expected first, through ExpectProperties, and only then is the command or key
// sent, because the modal dialog holds up the sender until it closes. By then the dialog is gone,
// so the handler leaves its values in Shown for the test to compare.
struct PropertiesFrame {
  vltest::TempDir Dir;
  vl::TVermiluxMain Frame{QString::fromStdString(Dir.File("Vermilux.xml"))};
  vltest::ModalDriver Driver;
  QStringList Shown;  // "file name|camera model|pixel size" of each dialog that came up

  PropertiesFrame() {
    Frame.resize(1000, 800);
    Frame.show();
    QApplication::processEvents();
  }
  // Checked here so that it also runs when a failed ASSERT leaves a test early.
  ~PropertiesFrame() {
    EXPECT_TRUE(Driver.Unexpected.isEmpty()) << Driver.Unexpected.join(", ").toStdString();
  }
  /// A JPEG naming its camera, in the sub-directory "photos".
  std::string Photo(const std::string& name, int width, const char* model) {
    std::filesystem::create_directories(Dir.Path() / "photos");
    const std::string path = Dir.File("photos/" + name);
    // The file has to exist first, since Exiv2 adds the metadata to a finished picture. The height
    // is fixed, so a width of 30 shows up as "30 x 20".
    vl::TXBitmap(width, 20).SaveToFile(path);
    auto image = Exiv2::ImageFactory::open(path);
    // Loads what the file already holds, so that writing back adds the model to it.
    image->readMetadata();
    image->exifData()["Exif.Image.Model"] = std::string(model);
    image->writeMetadata();
    return path;
  }
  /// The next dialog is the properties dialog: what it shows is noted, then it closes.
  void ExpectProperties() {
    Driver.Then([this](QWidget* modal) {
      auto* dialog = qobject_cast<vl::TPhotoPropertiesDialog*>(modal);
      // Another dialog is noted by class name and closed; left open, it would keep the triggering
      // call from returning.
      if (!dialog) {
        Driver.Unexpected << modal->metaObject()->className();
        modal->close();
        return;
      }
      Shown << dialog->SummaryValue("File name")->text() + "|" +
                   dialog->SummaryValue("Camera model")->text() + "|" +
                   dialog->SummaryValue("Pixel size")->text();
      dialog->OKButton()->click();
    });
  }
};

TEST(PropertiesFrame, ImagePropertiesShowsThePictureFile) {
  PropertiesFrame t;
  const std::string photo = t.Photo("camera.jpg", 30, "EOS 5D");
  ASSERT_TRUE(t.Frame.OpenPicture(QString::fromStdString(photo)));
  // Brings the action up to date at once; triggering a disabled action does nothing.
  t.Frame.EnableCommands(t.Frame.ActivePictureWindow());
  QAction* properties = t.Frame.Action(ActPicProperties);
  ASSERT_TRUE(properties->isEnabled());
  t.ExpectProperties();
  properties->trigger();
  EXPECT_EQ(t.Shown, QStringList{"camera.jpg|EOS 5D|30 x 20"});
}

TEST(PropertiesFrame, UnsavedPictureShowsItsSizeAndDepth) {
  PropertiesFrame t;
  vl::TVLPicChildWin* picture = t.Frame.NewPictureWindow(64, 48, vl::clWhite);
  t.Frame.EnableCommands(picture);
  t.ExpectProperties();
  t.Frame.Action(ActPicProperties)->trigger();
  ASSERT_EQ(t.Shown.size(), 1);
  // The file name is left open, while a picture without a source file has "-" as its camera.
  EXPECT_TRUE(t.Shown[0].endsWith("|-|64 x 48")) << t.Shown[0].toStdString();
}

TEST(PropertiesFrame, AltEnterOnAThumbnailShowsItsFileAndOpensNothing) {
  PropertiesFrame t;
  // Width and model differ between the two photos, so the noted text shows which file the dialog
  // was for.
  t.Photo("a.jpg", 11, "First");
  t.Photo("b.jpg", 12, "Second");
  const QString dir = QString::fromStdString((t.Dir.Path() / "photos").string() + "/");
  ASSERT_TRUE(t.Frame.OpenBrowser(dir, false));
  vl::TVLBrowserChildWn* browser = t.Frame.ActiveBrowserWindow();
  // The thumbnail can be focused only once the browser has finished listing both files.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !browser->Building() && browser->PictureCount() == 2; }));
  ASSERT_TRUE(browser->FocusPicture("b.jpg"));
  vl::TAdvSelectDrawGrid* grid = browser->ThumbnailGrid();
  grid->setFocus();
  // Counted before the key press, to show afterwards that no picture window was added.
  const int windows = static_cast<int>(t.Frame.MdiArea()->subWindowList().size());
  t.ExpectProperties();
  QTest::keyClick(grid, Qt::Key_Return, Qt::AltModifier);
  EXPECT_EQ(t.Shown, QStringList{"b.jpg|Second|12 x 20"});
  EXPECT_EQ(t.Frame.MdiArea()->subWindowList().size(), windows);  // Enter alone opens
}

}  // namespace
