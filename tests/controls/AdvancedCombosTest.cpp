// SPDX-License-Identifier: GPL-3.0-or-later
// Owner-drawn combo boxes: items drawn into an image and read back pixel by pixel.
#include "controls/AdvancedCombos.h"

#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using vl::RGBColor;

// Draws combo box items into an off-screen image and compares chosen pixels with the colours
// expected there. DrawnItem paints one item of 120 by 16 pixels straight through DrawItem, and
// FirstInkColumn finds where drawing begins; the closed box is tested by grabbing the widget
// instead. Size hints are compared with those of a plain QComboBox, because absolute widths depend
// on font and style.
constexpr int kItemHeight = 16;
const QRect kItemRect(0, 0, 120, kItemHeight);

/// Draws one item as the list would and returns the picture.
QImage DrawnItem(vl::TAdvancedCustomComboBox& combo, int index, vl::TOwnerDrawState state) {
  QImage image(kItemRect.size(), QImage::Format_RGB32);
  // Magenta shows up pixels that DrawItem leaves unpainted, as it differs from the colours the
  // tests look for.
  image.fill(Qt::magenta);
  QPainter painter(&image);
  combo.DrawItem(painter, index, kItemRect, state);
  return image;
}

/// The first column from the left holding a pixel other than the item's background.
int FirstInkColumn(const QImage& image, QColor background, int fromX = 0) {
  for (int x = fromX; x < image.width(); ++x)
    for (int y = 0; y < image.height(); ++y)
      if (image.pixelColor(x, y) != background) return x;
  // The -1 for an empty item is below each minimum the tests ask for, so an item drawn without
  // text fails.
  return -1;
}

TEST(ColourComboSel, KeepsAColourPerItemAndADefault) {
  vl::TColourComboSel combo;
  EXPECT_EQ(combo.ChosenColour(), vl::clBlack);
  combo.AddColour("Red", RGBColor(255, 0, 0));
  combo.AddColour("None", vl::NoColour);
  combo.setCurrentIndex(0);
  EXPECT_EQ(combo.ChosenColour(), RGBColor(255, 0, 0));
  combo.SetItemColour(0, RGBColor(1, 2, 3));
  EXPECT_EQ(combo.ChosenColour(), RGBColor(1, 2, 3));
  EXPECT_EQ(combo.GetItemColour(7), vl::clBlack);
  // No selection falls back to black, as does an index past the last item, such as 7 above.
  combo.setCurrentIndex(-1);
  EXPECT_EQ(combo.ChosenColour(), vl::clBlack);
}

TEST(ColourComboSel, DrawsASwatchAndItsTextAfterIt) {
  vl::TColourComboSel combo;
  combo.AddColour("Red", RGBColor(255, 0, 0));
  combo.AddColour("None", vl::NoColour);
  const QColor base = combo.palette().color(QPalette::Base);

  const QImage red = DrawnItem(combo, 0, 0);
  EXPECT_EQ(red.pixelColor(8, 8), QColor(255, 0, 0));  // swatch (2, 2) .. (13, 13)
  EXPECT_EQ(red.pixelColor(0, 0), base);
  // The search starts at 15 to pass the swatch, which ends at column 13. The text may begin at 17
  // at the earliest, the item height plus one.
  EXPECT_GE(FirstInkColumn(red, base, 15), kItemHeight + 1);

  // No colour: no swatch, but the text still starts after the swatch's place.
  const QImage none = DrawnItem(combo, 1, 0);
  EXPECT_GE(FirstInkColumn(none, base), kItemHeight + 1);

  // Disabled: no swatch, the button face behind.
  combo.setEnabled(false);
  const QImage disabled = DrawnItem(combo, 0, vl::odDisabled);
  EXPECT_EQ(disabled.pixelColor(8, 8), combo.palette().color(QPalette::Button));
}

TEST(AdvancedCustomComboBox, SelectedItemsUseTheirOwnColours) {
  vl::TAdvancedComboBox combo;
  combo.addItem("x");
  combo.SetSelectedColour(QColor(0, 0, 200));
  // The top right corner, column 119, is clear of the letter, so it shows the plain background.
  EXPECT_EQ(DrawnItem(combo, 0, vl::odSelected).pixelColor(kItemRect.right(), 0),
            QColor(0, 0, 200));
  int drawn = 0;
  // A handler takes over the drawing of the item: its fill is what the image shows, and the
  // counter proves one call for one item.
  combo.OnDrawItem = [&](vl::TAdvancedCustomComboBox*, QPainter& painter, int, const QRect& rect,
                         vl::TOwnerDrawState) {
    ++drawn;
    painter.fillRect(rect, QColor(5, 6, 7));
  };
  EXPECT_EQ(DrawnItem(combo, 0, 0).pixelColor(3, 3), QColor(5, 6, 7));
  EXPECT_EQ(drawn, 1);
}

TEST(AdvancedComboBox, PlacesImagesLeftOrRight) {
  vl::TAdvancedComboBox combo;
  // Empty text keeps letters from being mistaken for the image.
  combo.addItem("");
  QImage image(10, 10, QImage::Format_RGB32);
  image.fill(QColor(0, 200, 0));
  combo.SetImages({image});
  const QImage left = DrawnItem(combo, 0, 0);
  EXPECT_EQ(left.pixelColor(2, 3), QColor(0, 200, 0));  // y = (16 - 10) div 2
  EXPECT_NE(left.pixelColor(1, 3), QColor(0, 200, 0));
  combo.SetImagesLeft(false);
  const QImage right = DrawnItem(combo, 0, 0);
  // Mirrored: the image covers columns 108 to 117, leaving the same two-pixel margin, so 118 is
  // background.
  EXPECT_EQ(right.pixelColor(120 - 10 - 2, 3), QColor(0, 200, 0));
  EXPECT_NE(right.pixelColor(120 - 2, 3), QColor(0, 200, 0));
  EXPECT_NE(right.pixelColor(2, 3), QColor(0, 200, 0));
}

TEST(AdvancedComboBox, ClosedBoxShowsTheSelectedItemAsDrawnByTheControl) {
  vl::TColourComboSel combo;
  combo.AddColour("Green", RGBColor(0, 128, 0));
  combo.setCurrentIndex(0);
  combo.resize(150, 24);
  const QImage image = combo.grab().toImage();
  bool found = false;
  // The frame and the swatch's place depend on the style, so the whole grab is searched for one
  // green pixel.
  for (int x = 0; x < image.width() && !found; ++x)
    for (int y = 0; y < image.height() && !found; ++y)
      found = image.pixelColor(x, y) == QColor(0, 128, 0);
  EXPECT_TRUE(found);
}

}  // namespace

namespace {

// A closed owner-drawn combo box asks for room for its longest text beside its image or
// swatch, so that "Right Slash" or "Background Colour" is not cut.
TEST(AdvancedComboSize, HintLeavesRoomForTheTextBesideTheDecoration) {
  const QStringList texts{"Round", "Right Slash", "Colour Replacement"};
  QComboBox plain;
  plain.addItems(texts);
  vl::TAdvancedComboBox pictures;
  pictures.addItems(texts);
  // Taken before the images are set, so a hint that ignored them or was kept from this call would
  // fail below.
  const QSize before = pictures.sizeHint();
  QImage image(20, 12, QImage::Format_RGB32);
  pictures.SetImages({image, image, image});
  EXPECT_GE(pictures.sizeHint().width(), plain.sizeHint().width() + 20);
  EXPECT_GT(pictures.sizeHint().width(), before.width());
  EXPECT_GE(pictures.minimumSizeHint().width(), plain.minimumSizeHint().width() + 20);

  QComboBox plainColours;
  plainColours.addItems({"Foreground Colour", "Background Colour"});
  vl::TColourComboSel colours;
  colours.AddColour("Foreground Colour", vl::clBlack);
  colours.AddColour("Background Colour", vl::clWhite);
  // The swatch has to add at least 16 pixels to the width the same texts need alone.
  EXPECT_GE(colours.sizeHint().width(), plainColours.sizeHint().width() + 16);
}

}  // namespace
