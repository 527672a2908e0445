// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/PhotoPropertiesDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using vl::TPhotoProperties;
using vl::TPhotoPropertiesDialog;

// Checks the photo properties dialog through its widgets and the clipboard. CameraPhoto supplies a
// fully described JPEG whose values reappear as literal texts in the tests, so changing one means
// changing the expectations too. Tests that use the mouse, keyboard or clipboard first pass the
// dialog to ShowActive; those that only read labels leave it hidden.
TPhotoProperties CameraPhoto() {
  TPhotoProperties p;
  p.FileName = "photo.jpg";
  p.FileBytes = 7938;
  p.Format = "JPEG";
  p.Width = 240;
  p.Height = 320;
  p.Depth = {8, 3};
  p.Capture = {"2024:05:06 07:08:09", "Canon", "Canon EOS 5D"};
  p.ExposureTime = "1/125";
  p.Gps = vl::TGpsPosition{48.8575, -2.2945};
  p.Copyright = "(c) Ann Example";
  p.Tags = {{"Exif.Image.Make", "Canon"},
            {"Exif.Image.Model", "Canon EOS 5D"},
            {"Exif.Photo.ExposureTime", "1/125 s"}};
  return p;
}

// Returns void because ASSERT_TRUE can be used only in a function without a result.
void ShowActive(QDialog& dialog) {
  dialog.show();
  dialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
}

TEST(PhotoPropertiesDialog, SummaryShowsEveryFieldEmptyOnesAsADash) {
  TPhotoPropertiesDialog dialog(nullptr, CameraPhoto());
  EXPECT_EQ(dialog.windowTitle(), "Properties of photo.jpg");
  // Kilobytes are counted in thousands: 7938 / 1000 gives 7.9, whereas 1024 would give 7.8.
  EXPECT_EQ(dialog.SummaryValue("File size")->text(), "7.9 kB (7938 bytes)");
  EXPECT_EQ(dialog.SummaryValue("Pixel size")->text(), "240 x 320");
  EXPECT_EQ(dialog.SummaryValue("Bit depth")->text(), "24 bits (8 bits x 3 channels)");
  EXPECT_EQ(dialog.SummaryValue("Date taken")->text(), "2024:05:06 07:08:09");
  EXPECT_EQ(dialog.SummaryValue("Camera model")->text(), "Canon EOS 5D");
  EXPECT_EQ(dialog.SummaryValue("Exposure time")->text(), "1/125");
  // The fraction .8575 of a degree is 51.45 minutes, and .45 of a minute is 27 seconds. The
  // negative longitude becomes W in the first form and keeps its sign in the decimal one.
  EXPECT_EQ(dialog.SummaryValue("GPS position")->text(),
            "48 deg 51' 27.00\" N, 2 deg 17' 40.20\" W (48.8575, -2.2945)");
  EXPECT_EQ(dialog.SummaryValue("Lens")->text(), vl::kNoValue);
  EXPECT_EQ(dialog.SummaryValue("Colour profile")->text(), vl::kNoValue);
}

TEST(PhotoPropertiesDialog, GeoButtonCopiesTheUriAndIsThereOnlyWithAPosition) {
  TPhotoPropertiesDialog dialog(nullptr, CameraPhoto());
  ShowActive(dialog);
  ASSERT_NE(dialog.CopyGeoButton(), nullptr);
  // Emptied first so that text left by an earlier copy cannot satisfy the check.
  QApplication::clipboard()->clear();
  QTest::mouseClick(dialog.CopyGeoButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(), "geo:48.8575,-2.2945");

  TPhotoProperties unplaced = CameraPhoto();
  // Without a position the button is not created at all, so callers of CopyGeoButton must expect
  // null.
  unplaced.Gps.reset();
  const TPhotoPropertiesDialog without(nullptr, unplaced);
  EXPECT_EQ(without.CopyGeoButton(), nullptr);
  EXPECT_EQ(without.SummaryValue("GPS position")->text(), vl::kNoValue);
}

TEST(PhotoPropertiesDialog, SelectedTagRowsCopyWithCtrlCAndTheButton) {
  TPhotoPropertiesDialog dialog(nullptr, CameraPhoto());
  ShowActive(dialog);
  // The tag list is on the second page, which must be showing before the list can take the focus.
  dialog.Pages()->setCurrentIndex(1);
  QTreeWidget* list = dialog.TagList();
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(2)->text(1), "1/125 s");

  list->setFocus();
  // Rows 0 and 2 are selected with a gap between them, to show that the unselected row 1 is left
  // out. Each copied row is name, tab, value and newline.
  list->topLevelItem(0)->setSelected(true);
  list->topLevelItem(2)->setSelected(true);
  QApplication::clipboard()->clear();
  QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(),
            "Exif.Image.Make\tCanon\nExif.Photo.ExposureTime\t1/125 s\n");

  // With nothing selected the button copies all the rows.
  list->clearSelection();
  QTest::mouseClick(dialog.CopyTagsButton(), Qt::LeftButton);
  EXPECT_EQ(QApplication::clipboard()->text(),
            "Exif.Image.Make\tCanon\nExif.Image.Model\tCanon EOS 5D\n"
            "Exif.Photo.ExposureTime\t1/125 s\n");
}

TEST(PhotoPropertiesDialog, PictureWithoutFileOrTagsShowsWhatItHas) {
  // Only the size and depth are set, so the title loses its file name and the copy button has
  // nothing to copy.
  TPhotoProperties p;
  p.Width = 640;
  p.Height = 480;
  p.Depth = {8, 3};
  const TPhotoPropertiesDialog dialog(nullptr, p);
  EXPECT_EQ(dialog.windowTitle(), "Properties");
  EXPECT_EQ(dialog.SummaryValue("Pixel size")->text(), "640 x 480");
  EXPECT_EQ(dialog.SummaryValue("File size")->text(), vl::kNoValue);
  EXPECT_EQ(dialog.TagList()->topLevelItemCount(), 0);
  EXPECT_FALSE(dialog.CopyTagsButton()->isEnabled());
}

}  // namespace
