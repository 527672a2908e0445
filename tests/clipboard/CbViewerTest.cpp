// SPDX-License-Identifier: GPL-3.0-or-later
// The Clipboard Viewer on the system clipboard: its tabs follow every change, the selected item
// is drawn on the pattern, and the five commands reach the clipboard or the paste request.
#include "clipboard/VLClipbrdViewer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include "clipboard/VLClipbrd.h"
#include "controls/AppGlobals.h"
#include "controls/XGraphicCtrls.h"
#include "tests/clipboard/ClipboardBlocks.h"
#include "tests/support/PaneTestSupport.h"

namespace {

using vl::TCbTabDataList;
using vl::TCbViewerForm;
using vl::TColor;
using vl::TPasteTarget;
using vl::TXBitmap;
using vltest::TinyPicture;

// Drives the viewer through the real system clipboard. Copy puts a numbered picture there by way
// of the clipboard object the viewer watches, and the tests then read tabs, command states and the
// drawn image without running an event loop, so the viewer has to follow each change directly.
// Messages from the clipboard object are collected in errors.
struct CbViewerTest : ::testing::Test {
  CbViewerTest() {
    // The clipboard outlives a single test, so the previous contents are removed before the viewer
    // first reads it.
    QGuiApplication::clipboard()->clear();
    clip.SetErrorReporter([this](const std::string& m) { errors.push_back(m); });
    viewer = std::make_unique<TCbViewerForm>(t.Panel, "Vermilux\\CbViewer", &t.Frame,
                                             settings.Opener(), &clip);
    // Small enough that a 600 x 400 item must scroll, and large enough for the 3 x 2 default to be
    // centred.
    viewer->resize(206, 167);
  }
  // The seed decides the pixels, so TinyPicture with the same seed and size rebuilds the picture
  // for comparison. A colour of -1 means that none is transparent.
  void Copy(int seed, TColor colour = -1, int width = 3, int height = 2) {
    const TXBitmap p = TinyPicture(seed, width, height);
    clip.CopyBitmap(&p, colour);
  }
  QStringList Tabs() const {
    QStringList tabs;
    for (int i = 0; i < viewer->ClipboardPages()->count(); ++i)
      tabs << viewer->ClipboardPages()->tabText(i);
    return tabs;
  }
  // In the order paste, paste as new, promote, delete, clear.
  std::vector<bool> Enabled() const {
    return {viewer->PasteCbImage()->isEnabled(), viewer->PasteCbImageAsNew()->isEnabled(),
            viewer->PromoteCbImage()->isEnabled(), viewer->DeleteCbImage()->isEnabled(),
            viewer->ClearCb()->isEnabled()};
  }
  void Select(int tab) { viewer->ClipboardPages()->setCurrentIndex(tab); }

  vl::TVLClipboard clip;
  std::vector<std::string> errors;
  vl::test::MemorySettings settings;
  vl::test::FrameWithPanel t;
  // Declared last and so destroyed first, while the clipboard, settings, frame and panel it was
  // given still exist.
  std::unique_ptr<TCbViewerForm> viewer;
};

TEST_F(CbViewerTest, EmptyClipboardShowsTheCentredLabelAndDisablesEveryCommand) {
  viewer->show();
  // Label positions are only meaningful once the window is on the screen and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
  EXPECT_TRUE(Tabs().isEmpty());
  EXPECT_TRUE(viewer->ImageScrollBox()->isHidden());
  QLabel* label = viewer->CBIsEmptyLabel();
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text(), "The clipboard is empty");
  const QSize area = label->parentWidget()->size();
  EXPECT_EQ(label->x(), (area.width() - label->width()) / 2);
  EXPECT_EQ(label->y(), (area.height() - label->height()) / 2);
  EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, false, false, false}));
}

TEST_F(CbViewerTest, TabsFollowEveryChangeAndPromoteMakesTheItemTheFirst) {
  viewer->show();
  Copy(1);
  Copy(2);
  Copy(3);
  EXPECT_EQ(Tabs(), (QStringList{"1", "2", "3"}));
  // The newest item comes first: tab 1 holds picture 3 and tab 3 holds picture 1.
  EXPECT_TRUE(vltest::SamePixels(viewer->TabItemAt(0)->Bitmap, TinyPicture(3)));
  EXPECT_EQ(viewer->TabItemAt(3), nullptr);
  EXPECT_EQ(viewer->TabItemAt(-1), nullptr);
  EXPECT_FALSE(viewer->ImageScrollBox()->isHidden());
  // Promote alone is off, because the selected item is already the first.
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, false, true, true}));

  Select(2);
  EXPECT_TRUE(viewer->PromoteCbImage()->isEnabled());
  viewer->PromoteCbImage()->trigger();
  // The captions are positions, not names, so they read the same after the promotion; only the
  // pixels show that picture 1 moved to the front.
  EXPECT_EQ(Tabs(), (QStringList{"1", "2", "3"}));
  EXPECT_TRUE(vltest::SamePixels(viewer->TabItemAt(0)->Bitmap, TinyPicture(1)));

  viewer->DeleteCbImage()->trigger();  // the selected tab after the rebuild
  EXPECT_EQ(Tabs().size(), 2);
  viewer->ClearCb()->trigger();
  EXPECT_TRUE(Tabs().isEmpty());
  EXPECT_TRUE(viewer->ImageScrollBox()->isHidden());
}

TEST_F(CbViewerTest, ForeignBitmapIsOneTabThatCannotBePromotedAndDeleteEmptiesTheClipboard) {
  viewer->show();
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(qRgb(10, 20, 30));
  QGuiApplication::clipboard()->setImage(image);
  EXPECT_EQ(Tabs(), QStringList{"1"});
  // An image set by other means has no item number, hence -1, and there is no order in which it
  // could be promoted.
  EXPECT_EQ(viewer->TabItemAt(0)->ItemId, -1);
  EXPECT_EQ(viewer->TabItemAt(0)->TransparentColour, -1);
  EXPECT_FALSE(viewer->PromoteCbImage()->isEnabled());
  viewer->DeleteCbImage()->trigger();
  // With no list of items to take one from, deleting leaves the clipboard without any format.
  EXPECT_EQ(clip.PriorityFormat(), vl::cfNoFormat);
  EXPECT_TRUE(Tabs().isEmpty());
}

TEST_F(CbViewerTest, ItemIsCentredOnThePatternWhichShowsThroughItsTransparentColour) {
  viewer->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
  // The colour of pixel (1,0) is declared transparent, so the pattern must appear there while its
  // neighbour (0,0) is still drawn.
  const TColor seeThrough = TinyPicture(4).Pixel(1, 0);
  Copy(4, seeThrough);
  const TXBitmap& shown = viewer->ItemImage();
  const QSize room = viewer->ImageScrollBox()->viewport()->size();
  ASSERT_EQ(shown.Width(), room.width());
  // The item is 3 x 2, so half of the remaining room lies on either side.
  const int x = (room.width() - 3) / 2;
  const int y = (room.height() - 2) / 2;
  // A pattern of the full size, so that its pixels can be compared at the same coordinates as in
  // the shown image.
  TXBitmap pattern(shown.Width(), shown.Height());
  vl::FillWithNoCanvasPattern(pattern);
  EXPECT_EQ(shown.Pixel(x, y), TinyPicture(4).Pixel(0, 0));
  EXPECT_EQ(shown.Pixel(x + 1, y), pattern.Pixel(x + 1, y)) << "the transparent colour";
  EXPECT_EQ(shown.Pixel(0, 0), pattern.Pixel(0, 0));
  // What is on the screen is that image.
  const QImage screen = viewer->CbItemImage()->grab().toImage();
  EXPECT_EQ(screen.pixel(x, y), qRgb(vl::RedOf(shown.Pixel(x, y)), vl::GreenOf(shown.Pixel(x, y)),
                                     vl::BlueOf(shown.Pixel(x, y))));
}

TEST_F(CbViewerTest, LargerItemStartsTopLeftAndScrolls) {
  viewer->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
  Copy(5, -1, 600, 400);
  // No margin is added: the image has exactly the size of the item, and the scroll box moves it.
  EXPECT_EQ(viewer->CbItemImage()->size(), QSize(600, 400));
  EXPECT_EQ(viewer->ItemImage().Pixel(0, 0), TinyPicture(5, 600, 400).Pixel(0, 0));
  EXPECT_GT(viewer->ImageScrollBox()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(CbViewerTest, PasteCommandsRequestTheSelectedItemWithItsColourAndTarget) {
  viewer->show();
  Copy(6, 77);
  Copy(7);
  std::vector<std::pair<TColor, TPasteTarget>> requests;
  TXBitmap last;
  viewer->OnPasteImage = [&](TCbViewerForm*, const TXBitmap& graphic, TColor colour,
                             TPasteTarget target) {
    requests.emplace_back(colour, target);
    last = graphic;
  };
  // Picture 7 was copied later and holds tab 0, so tab 1 is picture 6 with its colour 77.
  Select(1);
  viewer->PasteCbImageAsNew()->trigger();
  viewer->PasteCbImage()->trigger();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], std::pair(TColor{77}, TPasteTarget::NewPicture));
  EXPECT_EQ(requests[1], std::pair(TColor{77}, TPasteTarget::ActivePicture));
  EXPECT_TRUE(vltest::SamePixels(last, TinyPicture(6)));
}

TEST_F(CbViewerTest, ClosedPaneDoesNoWorkOnChangesAndCatchesUpWhenShown) {
  viewer->show();
  Copy(1);
  viewer->close();
  Copy(2);
  // Still the state from before closing; the second copy is noticed only when show is called.
  EXPECT_EQ(Tabs().size(), 1);
  viewer->show();
  EXPECT_EQ(Tabs().size(), 2);
}

TEST_F(CbViewerTest, ItemThatCannotBeDecodedIsAnEmptyTabThatCannotBePasted) {
  viewer->show();
  // Only the first item of the block is spoiled; the second must stay readable, and the bad one
  // keeps its tab so that positions still match the clipboard.
  vltest::ItemSpec broken = vltest::GoodItem(101, 1);
  broken.File[0] = 'X';  // not "BM"
  const vltest::Bytes block = vltest::Block(2, {broken, vltest::GoodItem(102, 2)});
  // The clipboard takes ownership in setMimeData, so it is not deleted here.
  auto* data = new QMimeData;
  data->setData(vl::kVLClipboardMimeType, QByteArray(reinterpret_cast<const char*>(block.data()),
                                                     static_cast<qsizetype>(block.size())));
  QGuiApplication::clipboard()->setMimeData(data);
  ASSERT_EQ(Tabs(), (QStringList{"1", "2"}));
  EXPECT_TRUE(viewer->TabItemAt(0)->Bitmap.Empty());
  EXPECT_TRUE(vltest::SamePixels(viewer->TabItemAt(1)->Bitmap, TinyPicture(2)));
  // An unreadable item is not reported as an error; it just shows as empty.
  EXPECT_TRUE(errors.empty());
  // The pattern alone.
  TXBitmap pattern(viewer->ItemImage().Width(), viewer->ItemImage().Height());
  vl::FillWithNoCanvasPattern(pattern);
  EXPECT_TRUE(vltest::SamePixels(viewer->ItemImage(), pattern));
  int requests = 0;
  viewer->OnPasteImage = [&](TCbViewerForm*, const TXBitmap&, TColor, TPasteTarget) { ++requests; };
  viewer->PasteCbImage()->trigger();
  // Triggering paste on the empty item must not raise a request.
  EXPECT_EQ(requests, 0);
  // It can still be deleted.
  viewer->DeleteCbImage()->trigger();
  EXPECT_EQ(Tabs(), QStringList{"1"});
}

TEST_F(CbViewerTest, DockedInANarrowPanelThePaneTakesThePanelsWidth) {
  viewer->show();
  // Makes sure that the case is a real one: the pane would like to be wider than the panel's 90.
  ASSERT_GT(viewer->minimumSizeHint().width(), 90);  // five buttons and the pin
  viewer->DockToPanel();
  // Docked, the panel's width wins over the minimum hint; 12 + 388 reaches down to 400.
  EXPECT_EQ(viewer->geometry(), QRect(0, 12, 90, 388));
  // A collapsed side bar hides the panel.
  t.Panel->hide();
  Copy(1);
  Copy(2);
  t.Panel->show();
  QApplication::processEvents();
  // Tabs that came while the panel was hidden are shown.
  EXPECT_EQ(Tabs(), (QStringList{"1", "2"}));
  EXPECT_GT(viewer->ClipboardPages()->height(), 10);
  viewer->FloatPane();
  // Floating again, the pane must get back at least the width its buttons need.
  EXPECT_GE(viewer->width(), viewer->minimumSizeHint().width());
}

TEST(CbTabDataList, ItemOutsideTheListIsAnError) {
  TCbTabDataList list;
  // Add returns the position of the new entry, 0 for the first.
  EXPECT_EQ(list.Add(3, TinyPicture(1), 5), 0);
  EXPECT_EQ(list.Item(0).ItemId, 3);
  EXPECT_EQ(list.Item(0).TransparentColour, 5);
  try {
    // With one entry 0 is the last valid index, so 1 must throw and name the index.
    list.Item(1);
    FAIL() << "no error";
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "Item index 1 out of bounds");
  }
}

}  // namespace
