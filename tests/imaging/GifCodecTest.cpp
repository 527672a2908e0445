// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/GifCodec.h"

#include <gif_lib.h>

#include <gtest/gtest.h>

#include <cstring>

#include "imaging/GifPalette.h"
#include "imaging/Parallel.h"
#include "tests/imaging/CodecTestUtil.h"
#include "tests/support/ScopedThreadCount.h"

using namespace vl;
using vltest::TGifBuilder;

namespace {

// Exercises GIF reading, writing and colour reduction entirely in memory. Small files come from
// TGifBuilder and go through Load(), whose picture and options can be handed on to Save(). Parse()
// then looks at the saved bytes with giflib directly, so what was written is judged without our
// own reader. The load options carry the transparency from reading to writing. The last tests call
// QuantizePicture() themselves to look at its palette and indexes.
constexpr TColor kRed = RGBColor(255, 0, 0), kGreen = RGBColor(0, 255, 0),
                 kBlue = RGBColor(0, 0, 255), kGrey = RGBColor(10, 20, 30);

// Options stays null when the first frame has no graphic control extension, which differs from
// having one without transparency.
struct TLoaded {
  TXBitmap Picture;
  std::unique_ptr<TGraphicLoadOptions> Options;
};

TLoaded Load(const std::string& file) {
  TLoaded l;
  ReadGif(vltest::AsBytes(file), l.Picture, l.Options);
  return l;
}

// Gives null both for missing options and for options of another type, so one check against null
// covers the two.
const TGifLoadOptions* GifOptions(const TLoaded& l) {
  return dynamic_cast<const TGifLoadOptions*>(l.Options.get());
}

// Null options mean a picture without transparency.
std::string Save(const TXBitmap& b, const TGraphicLoadOptions* options) {
  return vltest::WriteToMemory([&](std::FILE* f) { WriteGif(b, options, f); });
}

// What giflib itself sees in a file we wrote: one frame, its extensions, its colour table.
struct TParsed {
  int Frames = 0;
  std::vector<int> ExtensionLabels;
  std::vector<TColor> Colours;
  // Stays -1 when the frame has no control extension or the extension marks no transparent colour.
  int TransparentIndex = -1;
};

// The read callback for giflib. UserData points to the source string paired with the number of
// bytes already taken from it.
int ReadString(GifFileType* gif, GifByteType* buf, int n) {
  auto* s = static_cast<std::pair<const std::string*, std::size_t>*>(gif->UserData);
  // Limits the copy to what is left: with 10 bytes remaining and 255 asked for, it returns 10, and
  // the next call returns 0, which giflib takes as the end.
  const int have = static_cast<int>(std::min<std::size_t>(n, s->first->size() - s->second));
  std::memcpy(buf, s->first->data() + s->second, have);
  s->second += have;
  return have;
}

TParsed Parse(const std::string& file) {
  // Must outlive the giflib handle, which keeps a pointer to it for every read.
  std::pair<const std::string*, std::size_t> src{&file, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&src, ReadString, &error);
  EXPECT_NE(gif, nullptr);
  TParsed p;
  // The expectation above does not stop the function, so a failed open returns an empty result
  // instead of using the null handle.
  if (!gif) return p;
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);  // our own small files: safe to slurp in a test
  p.Frames = gif->ImageCount;
  const ColorMapObject* map = gif->SColorMap;
  // A file without a global colour table has a null map, and the list then stays empty.
  for (int i = 0; map && i < map->ColorCount; ++i)
    p.Colours.push_back(RGBColor(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue));
  if (gif->ImageCount > 0) {
    const SavedImage& frame = gif->SavedImages[0];
    for (int i = 0; i < frame.ExtensionBlockCount; ++i) {
      p.ExtensionLabels.push_back(frame.ExtensionBlocks[i].Function);
      GraphicsControlBlock gcb;
      // The label is compared first, so that no other extension's bytes are decoded as a control
      // block. giflib reports -1 as the index when the transparency flag is clear.
      if (frame.ExtensionBlocks[i].Function == GRAPHICS_EXT_FUNC_CODE &&
          DGifExtensionToGCB(frame.ExtensionBlocks[i].ByteCount, frame.ExtensionBlocks[i].Bytes,
                             &gcb) == GIF_OK)
        p.TransparentIndex = gcb.TransparentColor;
    }
  }
  // Frees the colour map and the frames, so everything needed has been copied into p before this.
  DGifCloseFile(gif, &error);
  return p;
}

TEST(GifCodec, ReadsTheFirstFrameWithItsTransparency) {
  TGifBuilder g(2, 2, {kRed, kGreen, kBlue, kGrey});
  // The comment comes before the control extension and must not hide it. Index 2 is blue, the
  // colour expected as transparent below.
  g.Comment("hi").Control(true, 2).Frame(0, 0, 2, 2, {0, 1, 2, 3});
  g.Control(false, 0).Frame(0, 0, 2, 2, {3, 3, 3, 3});  // a second frame is ignored
  const TLoaded l = Load(g.Finish());
  EXPECT_EQ(vltest::PixelsOf(l.Picture), (std::vector<TColor>{kRed, kGreen, kBlue, kGrey}));
  ASSERT_NE(GifOptions(l), nullptr);
  EXPECT_TRUE(GifOptions(l)->Transparent);
  EXPECT_EQ(GifOptions(l)->TransparentColour, kBlue);
}

TEST(GifCodec, ControlExtensionWithoutTransparencyAndNone) {
  TGifBuilder with(1, 1, {kRed, kGreen});
  // The index is 1 but the flag is off, so options exist and still say that nothing is
  // transparent.
  with.Control(false, 1).Frame(0, 0, 1, 1, {1});
  const TLoaded l = Load(with.Finish());
  ASSERT_NE(GifOptions(l), nullptr);
  EXPECT_FALSE(GifOptions(l)->Transparent);
  // Saved again, no graphic control extension is written.
  const TParsed saved = Parse(Save(l.Picture, l.Options.get()));
  EXPECT_EQ(saved.Frames, 1);
  EXPECT_TRUE(saved.ExtensionLabels.empty());

  TGifBuilder without(1, 1, {kRed, kGreen});
  without.Comment("no control").Frame(0, 0, 1, 1, {1});
  // Other extensions, such as a comment, do not create options.
  EXPECT_EQ(Load(without.Finish()).Options, nullptr);
}

TEST(GifCodec, TransparencySurvivesARoundTrip) {
  TGifBuilder g(3, 1, {kRed, kGreen, kBlue, kGrey});
  g.Control(true, 1).Frame(0, 0, 3, 1, {0, 1, 3});
  const TLoaded first = Load(g.Finish());
  const std::string saved = Save(first.Picture, first.Options.get());
  const TParsed parsed = Parse(saved);
  ASSERT_EQ(parsed.Frames, 1);
  ASSERT_GE(parsed.TransparentIndex, 0);
  // The writer may order its palette differently from the source file, so the test compares the
  // colour behind the index and not the index itself.
  EXPECT_EQ(parsed.Colours[parsed.TransparentIndex], kGreen);
  const TLoaded again = Load(saved);
  EXPECT_EQ(vltest::PixelsOf(again.Picture), vltest::PixelsOf(first.Picture));
  ASSERT_NE(GifOptions(again), nullptr);
  EXPECT_TRUE(GifOptions(again)->Transparent);
  EXPECT_EQ(GifOptions(again)->TransparentColour, kGreen);
}

TEST(GifCodec, InterlacedRowsLandInTheirPlaces) {
  // Stored order of 10 rows: 0, 8 | 4 | 2, 6 | 1, 3, 5, 7, 9. Row r is coloured r.
  std::vector<TColor> grey;
  for (int i = 0; i < 10; ++i)
    grey.push_back(RGBColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                            static_cast<std::uint8_t>(i)));
  // Each stored value is the number of the row it belongs to. The third stored row holds 4, for
  // example, so it must land in row 4.
  std::vector<std::uint8_t> stored = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  TGifBuilder g(1, 10, grey);
  g.Frame(0, 0, 1, 10, stored, {}, true);
  const TLoaded l = Load(g.Finish());
  for (int y = 0; y < 10; ++y)
    EXPECT_EQ(l.Picture.Pixel(0, y),
              RGBColor(static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(y),
                       static_cast<std::uint8_t>(y)))
        << y;
}

TEST(GifCodec, SmallFrameSitsOnTheBackgroundAndTakesItsLocalTable) {
  // Background is global entry 1; the frame's local table wins for its pixels, and its
  // index 3 lies past that two-entry table: black.
  TGifBuilder g(4, 3, {kRed, kGreen}, 1);
  // The frame covers just the points (1, 1) and (2, 1). Index 0 is red in the global table and
  // blue in the local one, so the result shows which table was used.
  g.Control(true, 0).Frame(1, 1, 2, 1, {0, 3}, {kBlue, kGrey});
  const TLoaded l = Load(g.Finish());
  EXPECT_EQ(vltest::PixelsOf(l.Picture), (std::vector<TColor>{kGreen, kGreen, kGreen, kGreen,  //
                                                              kGreen, kBlue, clBlack, kGreen,  //
                                                              kGreen, kGreen, kGreen, kGreen}));
  EXPECT_EQ(GifOptions(l)->TransparentColour, kBlue);  // from the local table
}

TEST(GifCodec, FewColoursAreKeptExactly) {
  // 256 distinct colours: every pixel keeps its colour, no dithering.
  TXBitmap b(32, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 32; ++x) {
      // The 512 pixels use each of the 256 values twice. The red channel equals i, so the colours
      // stay distinct whatever the wrapped i * 37 gives.
      const int i = (y * 32 + x) % 256;
      b.SetPixel(x, y,
                 RGBColor(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i * 37)));
    }
  const TLoaded l = Load(Save(b, nullptr));
  EXPECT_EQ(vltest::PixelsOf(l.Picture), vltest::PixelsOf(b));
  EXPECT_EQ(l.Options, nullptr);
}

TEST(GifCodec, TransparentColourMissingFromAFullPaletteGetsAnEntry) {
  TXBitmap b(16, 16);  // 256 colours, none of them white
  for (int i = 0; i < 256; ++i)
    b.SetPixel(i % 16, i / 16, RGBColor(static_cast<std::uint8_t>(i), 0, 0));
  b.SetPixel(0, 0, RGBColor(1, 0, 0));  // colour 0 is now gone, colour 1 used twice
  b.SetPixel(2, 0, RGBColor(1, 0, 0));  // colour 2 gone too: 254 colours, room for white
  TGifLoadOptions options;
  options.Transparent = true;
  options.TransparentColour = clWhite;
  // 254 colours and white make 255, so the palette takes white without giving up a colour.
  TParsed p = Parse(Save(b, &options));
  ASSERT_GE(p.TransparentIndex, 0);
  EXPECT_EQ(p.Colours[p.TransparentIndex], clWhite);

  b.SetPixel(0, 0, RGBColor(0, 0, 0));  // back to 256 colours: the least used makes room
  b.SetPixel(2, 0, RGBColor(2, 0, 0));
  // White would be the 257th colour, so one of the others has to give up its entry.
  const std::string full = Save(b, &options);
  p = Parse(full);
  ASSERT_GE(p.TransparentIndex, 0);
  EXPECT_EQ(p.Colours[p.TransparentIndex], clWhite);
  const TLoaded l = Load(full);
  int changed = 0;
  // Each colour sits on exactly one pixel here, so the number of changed pixels equals the number
  // of colours lost.
  for (int i = 0; i < 256; ++i)
    changed += l.Picture.Pixel(i % 16, i / 16) != b.Pixel(i % 16, i / 16);
  EXPECT_EQ(changed, 1);  // only the one pixel of the least-used colour moved to its neighbour
  EXPECT_TRUE(GifOptions(l)->Transparent);
  EXPECT_EQ(GifOptions(l)->TransparentColour, clWhite);
}

TEST(GifCodec, PhotoIsQuantisedAndTransparentPixelsStayExact) {
  TXBitmap photo = vltest::PhotoLike(120, 80);
  const TColor hole = RGBColor(1, 2, 3);
  for (int y = 10; y < 20; ++y)
    for (int x = 10; x < 30; ++x)
      photo.SetPixel(x, y, hole);
  // Passing the hole's colour reserves a palette entry for it, kept apart from the colours that
  // are averaged or dithered.
  const TIndexedPicture indexed = QuantizePicture(photo, hole);
  ASSERT_LE(indexed.Palette.size(), 256u);
  ASSERT_GE(indexed.TransparentIndex, 0);
  EXPECT_EQ(ColorOf(indexed.Palette[indexed.TransparentIndex]), hole);
  double squared = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) {
      const int index = indexed.Indexes[y * 120 + x];
      const bool isHole = photo.Pixel(x, y) == hole;
      // Checked both ways: a hole pixel with another index would become opaque, and another pixel
      // with this index would become see-through.
      ASSERT_EQ(index == indexed.TransparentIndex, isHole) << x << "," << y;
      const TColor q = ColorOf(indexed.Palette[index]), p = photo.Pixel(x, y);
      for (auto f : {RedOf, GreenOf, BlueOf})
        squared += (f(q) - f(p)) * (f(q) - f(p));
    }
  // The picture carries +-8 of noise on every channel (a mean square of about 21), which
  // the dithering spreads but cannot remove; a poor palette lands far above this.
  EXPECT_LT(squared / (120 * 80 * 3), 60.0);
}

TEST(GifCodec, QuantisingDoesNotDependOnTheThreadCount) {
  const TXBitmap photo = vltest::PhotoLike(300, 700);
  // The lambda's scope ends the single-thread setting before the second run, which then uses the
  // usual number of threads.
  const TIndexedPicture one = [&] {
    const vltest::TScopedThreadCount oneThread(1);
    return QuantizePicture(photo);
  }();
  const TIndexedPicture many = QuantizePicture(photo);
  // Both parts are compared exactly: the same picture could also come from a reordered palette
  // with matching indexes, and that would still make the saved file depend on the thread count.
  EXPECT_EQ(one.Indexes, many.Indexes);
  EXPECT_EQ(one.Palette, many.Palette);
}

}  // namespace
