// SPDX-License-Identifier: GPL-3.0-or-later
#include "clipboard/VLClipbrd.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include "tests/clipboard/ClipboardBlocks.h"

namespace {

using vl::TColor;
using vl::TVLClipboard;
using vl::TXBitmap;
using vltest::Bytes;
using vltest::TinyPicture;

// Checks TVLClipboard against the process's real Qt clipboard, so a QGuiApplication has to exist
// before these tests run. Tests put data there through the class or directly through System(), as
// another program would, and read it back by enumeration, by pasting and as the plain image. The
// clipboard outlives a single test, so the fixture clears it before each of its own. In the list
// tests a copy made with colour i holds TinyPicture(i), so a list of colours shows which items are
// left and in what order.
QClipboard* System() {
  return QGuiApplication::clipboard();
}

QImage ImageOf(const TXBitmap& p) {
  QImage image(p.Width(), p.Height(), QImage::Format_RGB32);
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) {
      // The channels are taken apart and put together again, so the result does not depend on how
      // TColor orders them.
      const TColor c = p.Pixel(x, y);
      image.setPixel(x, y, qRgb(vl::RedOf(c), vl::GreenOf(c), vl::BlueOf(c)));
    }
  return image;
}

bool ImageShows(const QImage& image, const TXBitmap& p) {
  // QImage equality also compares the format, and the clipboard may hand back another one, so the
  // image is brought to RGB32 first. A null image fails before the conversion.
  return !image.isNull() && image.convertToFormat(QImage::Format_RGB32) == ImageOf(p);
}

void PutPrivateBlock(const Bytes& block) {
  // The clipboard takes ownership of the mime data, so it is not deleted here. Only the private
  // format is offered, without a plain image.
  auto* data = new QMimeData;
  data->setData(vl::kVLClipboardMimeType, QByteArray(reinterpret_cast<const char*>(block.data()),
                                                     static_cast<qsizetype>(block.size())));
  System()->setMimeData(data);
}

struct Entry {
  int Id;
  TColor Colour;
  TXBitmap Picture;
};

class VLClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    System()->clear();
    clip_.SetErrorReporter([this](const std::string& m) { errors_.push_back(m); });
  }

  std::vector<Entry> Items() {
    std::vector<Entry> items;
    clip_.EnumVLClipboardItems([&](int id, const TXBitmap& p, TColor colour, bool&) {
      items.push_back({id, colour, p});
    });
    return items;
  }
  std::vector<TColor> Colours() {
    std::vector<TColor> out;
    for (const Entry& e : Items())
      out.push_back(e.Colour);
    return out;
  }
  QImage SystemImage() const { return System()->image(); }

  TVLClipboard clip_;
  std::vector<std::string> errors_;
};

TEST_F(VLClipboardTest, ElevenCopiesLeaveTenNewestFirstAndOfferTheNewestAsImage) {
  for (int i = 1; i <= 11; ++i) {
    const TXBitmap p = TinyPicture(i);
    clip_.CopyBitmap(&p, i);
  }
  EXPECT_EQ(Colours(), (std::vector<TColor>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2}));
  const std::vector<Entry> items = Items();
  EXPECT_TRUE(vltest::SamePixels(items[0].Picture, TinyPicture(11)));
  EXPECT_TRUE(vltest::SamePixels(items[9].Picture, TinyPicture(2)));
  EXPECT_TRUE(ImageShows(SystemImage(), TinyPicture(11)));
  // Both formats are on offer now; the private one takes precedence over the image checked above.
  EXPECT_EQ(clip_.PriorityFormat(), vl::cfVermilux);

  TXBitmap pasted;
  TColor colour = 0;
  clip_.PasteFirst(&pasted, colour);
  EXPECT_EQ(colour, 11);
  EXPECT_TRUE(vltest::SamePixels(pasted, TinyPicture(11)));
  EXPECT_TRUE(errors_.empty());
}

TEST_F(VLClipboardTest, ForeignBitmapBecomesTheSecondItemWithoutTransparency) {
  System()->setImage(ImageOf(TinyPicture(5)));
  EXPECT_EQ(clip_.PriorityFormat(), vl::cfBitmap);
  ASSERT_EQ(Items().size(), 1u);
  EXPECT_EQ(Items()[0].Id, -1);

  const TXBitmap mine = TinyPicture(1);
  // Until now the foreign bitmap was listed under -1, having no stored id. Copying on top of it
  // keeps it as the second item, which then gets an id of zero or more and colour -1 for no
  // transparency.
  clip_.CopyBitmap(&mine, 0x0000FF);
  const std::vector<Entry> items = Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].Colour, 0x0000FF);
  EXPECT_TRUE(vltest::SamePixels(items[0].Picture, mine));
  EXPECT_EQ(items[1].Colour, -1);
  EXPECT_TRUE(vltest::SamePixels(items[1].Picture, TinyPicture(5)));
  EXPECT_NE(items[0].Id, items[1].Id) << "both made in one tick, still told apart";
  EXPECT_GE(items[1].Id, 0);
}

TEST_F(VLClipboardTest, TextThenCopyGivesOneItemAndPasteOfTextChangesNothing) {
  System()->setText("hello");
  EXPECT_EQ(clip_.PriorityFormat(), vl::cfForeignFormats);
  EXPECT_FALSE(clip_.HasItems());
  // Recognisable start values: text holds no picture, so PasteFirst has to leave both arguments as
  // they are.
  TXBitmap kept = TinyPicture(3);
  TColor colour = 42;
  clip_.PasteFirst(&kept, colour);
  EXPECT_TRUE(vltest::SamePixels(kept, TinyPicture(3)));
  EXPECT_EQ(colour, 42);
  EXPECT_TRUE(Items().empty());

  clip_.CopyPicture(&kept);
  EXPECT_EQ(Colours(), std::vector<TColor>{-1});
  EXPECT_TRUE(System()->text().isEmpty()) << "the copy owns the clipboard";
}

TEST_F(VLClipboardTest, PasteOfForeignImageLaysTransparencyOnWhite) {
  QImage image(3, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(0, 0, 0, 0));
  image.setPixel(1, 0, qRgba(255, 0, 0, 255));
  // Blended over white with alpha 128 of 255: red is 200 * 128 / 255 + 255 * 127 / 255, about
  // 227.4, green is 50.2 + 127, about 177.2, and blue is 127. Dropping the fractions gives the
  // (227, 177, 127) checked below.
  image.setPixel(2, 0, qRgba(200, 100, 0, 128));  // the rule PNG files with alpha follow
  System()->setImage(image);
  TXBitmap pasted;
  TColor colour = 5;
  clip_.PasteFirst(&pasted, colour);
  EXPECT_EQ(colour, -1);
  ASSERT_EQ(pasted.Width(), 3);
  EXPECT_EQ(pasted.Pixel(0, 0), vl::clWhite);
  EXPECT_EQ(pasted.Pixel(1, 0), vl::RGBColor(255, 0, 0));
  EXPECT_EQ(pasted.Pixel(2, 0), vl::RGBColor(227, 177, 127));
}

TEST_F(VLClipboardTest, HasItemsFollowsTheFormats) {
  EXPECT_EQ(clip_.PriorityFormat(), vl::cfNoFormat);
  EXPECT_FALSE(clip_.HasItems());
  System()->setImage(ImageOf(TinyPicture(1)));
  EXPECT_TRUE(clip_.HasItems());
  const TXBitmap p = TinyPicture(2);
  clip_.CopyPicture(&p);
  EXPECT_TRUE(clip_.HasItems());
  clip_.Clear();
  EXPECT_FALSE(clip_.HasItems());
  clip_.CopyPicture(nullptr);
  EXPECT_EQ(clip_.PriorityFormat(), vl::cfNoFormat);
}

// Adds a known list to the fixture. ids_[0] belongs to colour 4 and ids_[3] to colour 1, so
// ids_[2] in the tests below means the item of colour 2.
class VLClipboardListTest : public VLClipboardTest {
 protected:
  // Four copies: the list reads 4, 3, 2, 1 (colours), ids in the same order.
  void SetUp() override {
    // The base set-up clears the clipboard, so it has to come before the copies.
    VLClipboardTest::SetUp();
    for (int i = 1; i <= 4; ++i) {
      const TXBitmap p = TinyPicture(i);
      clip_.CopyBitmap(&p, i);
    }
    for (const Entry& e : Items())
      ids_.push_back(e.Id);
  }
  std::vector<int> ids_;
};

TEST_F(VLClipboardListTest, DeleteEmptiesForForeignIdUnknownIdAndTheLastItem) {
  clip_.DeleteItem(ids_[2]);
  EXPECT_EQ(Colours(), (std::vector<TColor>{4, 3, 1}));
  clip_.DeleteItem(ids_[0]);
  EXPECT_EQ(Colours(), (std::vector<TColor>{3, 1}));
  EXPECT_TRUE(ImageShows(SystemImage(), TinyPicture(3)));

  // Colours 3 and 1 are still listed here, yet an id that is not found clears them both.
  clip_.DeleteItem(123456789);
  EXPECT_EQ(clip_.PriorityFormat(), vl::cfNoFormat) << "an unknown id empties the clipboard";

  const TXBitmap p = TinyPicture(7);
  clip_.CopyBitmap(&p, 7);
  clip_.DeleteItem(Items()[0].Id);
  EXPECT_EQ(clip_.PriorityFormat(), vl::cfNoFormat) << "deleting the only item";

  clip_.CopyBitmap(&p, 7);
  // A foreign bitmap is listed as -1. Deleting that id empties the clipboard even though a private
  // list is there.
  clip_.DeleteItem(-1);
  EXPECT_EQ(clip_.PriorityFormat(), vl::cfNoFormat);

  System()->setText("text");
  clip_.DeleteItem(5);
  EXPECT_EQ(System()->text(), "text") << "no list, nothing to delete";
}

TEST_F(VLClipboardListTest, PromoteThirdGivesOrderThreeOneTwoFour) {
  clip_.PromoteItem(ids_[2]);
  EXPECT_EQ(Colours(), (std::vector<TColor>{2, 4, 3, 1}));
  EXPECT_TRUE(ImageShows(SystemImage(), TinyPicture(2)));
  TXBitmap pasted;
  TColor colour = 0;
  clip_.PasteFirst(&pasted, colour);
  EXPECT_EQ(colour, 2);

  clip_.PromoteItem(ids_[2]);  // now first: unchanged
  // DeleteItem clears the clipboard for an unknown id; promotion leaves the list alone.
  clip_.PromoteItem(987654);   // unknown: unchanged
  EXPECT_EQ(Colours(), (std::vector<TColor>{2, 4, 3, 1}));
  EXPECT_TRUE(ImageShows(SystemImage(), TinyPicture(2)));
}

TEST_F(VLClipboardListTest, EnumerationStopsWhenAskedAndReportsErrors) {
  int calls = 0;
  clip_.EnumVLClipboardItems([&](int, const TXBitmap&, TColor, bool& go) {
    ++calls;
    // The flag stays true after the first call and turns false in the second, so two of the four
    // items are seen.
    go = calls < 2;
  });
  EXPECT_EQ(calls, 2);

  calls = 0;
  clip_.EnumVLClipboardItems([&](int, const TXBitmap&, TColor colour, bool&) {
    ++calls;
    // An exception from the callback does not reach the caller. It ends the walk at the second
    // item, colour 3, and arrives at the reporter as a fixed prefix joined directly to its text.
    if (colour == 3) throw std::runtime_error("Out of paper.");
  });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(errors_, std::vector<std::string>{"ENumVLClipboardItems errorOut of paper."});
  clip_.EnumVLClipboardItems(nullptr);
}

TEST_F(VLClipboardTest, ShortBlockIsAnEmptyList) {
  PutPrivateBlock(Bytes{3, 0, 0});
  // The format counts as present by its type alone, even though three bytes cannot hold a count.
  EXPECT_EQ(clip_.PriorityFormat(), vl::cfVermilux);
  EXPECT_TRUE(Items().empty());
  TXBitmap p;
  TColor colour = 0;
  try {
    // Pasting from an empty private list throws to the caller, while enumerating it above just
    // gave no items.
    clip_.PasteFirst(&p, colour);
    ADD_FAILURE();
  } catch (const vl::EVLClipboardStreamError& e) {
    EXPECT_STREQ(e.what(), "GetFirstItem - There are no items");
  }
  const TXBitmap mine = TinyPicture(1);
  clip_.CopyBitmap(&mine, 1);
  EXPECT_EQ(Colours(), std::vector<TColor>{1});
}

TEST(VLClipboardWithoutPrivateFormat, OnlyThePlainImageIsUsed) {
  System()->clear();
  // Without the private format there is no list: the second copy replaces the first, and what is
  // left is one image listed as -1.
  TVLClipboard clip(vl::kVLClipboardChangeMessage, TVLClipboard::TPrivateFormat::Unavailable);
  const TXBitmap a = TinyPicture(1), b = TinyPicture(2);
  clip.CopyBitmap(&a, 5);
  clip.CopyBitmap(&b, 6);
  EXPECT_FALSE(System()->mimeData()->hasFormat(vl::kVLClipboardMimeType));
  EXPECT_EQ(clip.PriorityFormat(), vl::cfBitmap);
  std::vector<int> ids;
  clip.EnumVLClipboardItems([&](int id, const TXBitmap& p, TColor, bool&) {
    ids.push_back(id);
    EXPECT_TRUE(vltest::SamePixels(p, b));
  });
  EXPECT_EQ(ids, std::vector<int>{-1});
  clip.DeleteItem(0);
  clip.PromoteItem(0);
  EXPECT_EQ(clip.PriorityFormat(), vl::cfBitmap);
}

TEST(AppClipboard, LivesWithItsScope) {
  // The application's clipboard can be reached only while a TAppClipboardScope exists; asking for
  // it before or after throws.
  EXPECT_THROW(vl::AppClipboard(), std::logic_error);
  {
    vl::TAppClipboardScope scope;
    EXPECT_EQ(vl::AppClipboard().ChangeMessage(), 1034);
  }
  EXPECT_THROW(vl::AppClipboard(), std::logic_error);
}

// Lying private blocks on the real clipboard: every operation stays inside the block (ASan
// watches the stream's own tests of the same blocks) and a copy still puts a good list.
class VLClipboardHostileBlock : public ::testing::TestWithParam<vltest::HostileBlock> {};

TEST_P(VLClipboardHostileBlock, OperationsSurviveAndCopyRepairs) {
  TVLClipboard clip;
  std::vector<std::string> errors;
  clip.SetErrorReporter([&](const std::string& m) { errors.push_back(m); });
  // Promoting and deleting can rewrite the clipboard, so the original block is put back after each
  // of them.
  const auto put = [&] { PutPrivateBlock(GetParam().Data); };

  put();
  // Every item the walk finds is listed; one whose picture cannot be read comes empty.
  int seen = 0;
  int readable = 0;
  clip.EnumVLClipboardItems([&](int, const TXBitmap& item, TColor, bool&) {
    ++seen;
    readable += !item.Empty();
  });
  EXPECT_EQ(seen, GetParam().Framed());
  // ReadableItems stops at the first unreadable picture, while this walk also reads pictures
  // behind it; hence at least, not equal.
  EXPECT_GE(readable, GetParam().ReadableItems);
  TXBitmap p;
  TColor colour = 0;
  try {
    clip.PasteFirst(&p, colour);
  } catch (const vl::EVLClipboardStreamError&) {
  }
  clip.PromoteItem(102);
  put();
  clip.DeleteItem(101);
  put();
  const TXBitmap mine = TinyPicture(9);
  clip.CopyBitmap(&mine, 9);
  std::vector<TColor> colours;
  clip.EnumVLClipboardItems([&](int, const TXBitmap&, TColor c, bool&) { colours.push_back(c); });
  ASSERT_FALSE(colours.empty());
  EXPECT_EQ(colours[0], 9);
  EXPECT_TRUE(errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Blocks, VLClipboardHostileBlock,
                         ::testing::ValuesIn(vltest::HostileBlocks()),
                         [](const auto& caseInfo) { return caseInfo.param.Name; });

}  // namespace
