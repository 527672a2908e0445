// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PicSelection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "imaging/BitmapUtils.h"

#include "tests/support/PictureHelpers.h"
#include "tests/support/TestNames.h"
#include "tests/support/TestPictures.h"

namespace vl {
namespace {

using vltest::Filled;

// Exercises the picture selections: lifting an area out of a parent bitmap, changing the lifted
// piece, and drawing it or putting it back. A typical test builds a small parent, keeps a copy,
// constructs a rectangle, freehand, pasted or magic wand selection, and compares pixels. Lifting
// writes kBack into the parent at once, so the old pixels must be copied before construction.
// MaskMatches checks the link between mask, pixels and transparent colour, and CountSelected
// counts through the mask or, without one, takes the whole piece. Lambdas in the case tables let
// one test body serve many constructors or effects.
constexpr TColor kBack = RGBColor(10, 20, 30);
// Put in front of messages raised while a selection is constructed. The same kind of error from a
// later call, such as Rotate, is expected without it.
const std::string kCreate = "There was an error creating selection. ";

// A true mask entry means not selected, so the negation adds one for each selected pixel. Without
// a mask every pixel of the piece counts.
int CountSelected(const TPictureSelection& s) {
  if (!s.HasMask()) return s.Bitmap().Width() * s.Bitmap().Height();
  int n = 0;
  for (int y = 0; y < s.Mask()->Height(); ++y)
    for (int x = 0; x < s.Mask()->Width(); ++x)
      n += !s.Mask()->Row(y)[x];
  return n;
}

// The invariant every operation keeps: the mask has the picture's size and is true exactly
// where the pixel has the transparent colour.
::testing::AssertionResult MaskMatches(const TPictureSelection& s) {
  // A selection without a mask passes, so a test that depends on having one must also check
  // HasMask or the count.
  if (!s.HasMask()) return ::testing::AssertionSuccess();
  const TBool2DArray& m = *s.Mask();
  // The sizes are compared first because the loops below index both the mask and the bitmap with
  // the mask's bounds.
  if (m.Width() != s.Bitmap().Width() || m.Height() != s.Bitmap().Height())
    return ::testing::AssertionFailure() << "mask size differs";
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x)
      if (m.Row(y)[x] != (s.Bitmap().Pixel(x, y) == s.TransparentColour()))
        return ::testing::AssertionFailure() << "mask differs at " << x << "," << y;
  return ::testing::AssertionSuccess();
}

// ---- Point lists ---------------------------------------------------------------------------

struct TPointErrorCase {
  std::string Name;
  // Receives an empty list; a case that needs points adds them itself.
  std::function<void(TPicPointArray&)> Call;
  std::string Message;
};

class PointArrayErrors : public testing::TestWithParam<TPointErrorCase> {};

TEST_P(PointArrayErrors, RaiseTheirMessage) {
  TPicPointArray empty;
  try {
    GetParam().Call(empty);
    // Reached when the call did not throw. FAIL records the failure and returns; it throws nothing
    // that the handler below could catch.
    FAIL() << "no error";
  } catch (const EPicSelectionError& e) {
    EXPECT_EQ(e.what(), GetParam().Message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    EmptyList, PointArrayErrors,
    testing::Values(
        TPointErrorCase{"Points", [](TPicPointArray& a) { a.Points(0); },
                        "Get Point - Point index invalid"},
        TPointErrorCase{"NegativeIndex",
                        [](TPicPointArray& a) {
                          // With one point present, -1 has to be refused for being negative and
                          // not because the list is empty.
                          a.Add({1, 1});
                          a.Points(-1);
                        },
                        "Get Point - Point index invalid"},
        TPointErrorCase{"First", [](TPicPointArray& a) { a.First(); }, "Can not get first point"},
        TPointErrorCase{"Last", [](TPicPointArray& a) { a.Last(); }, "Can not get last point"},
        TPointErrorCase{"SetLast",
                        [](TPicPointArray& a) {
                          // Setting the last point of an empty list raises the error; it does not
                          // add a point.
                          a.SetLast({1, 2});
                        },
                        "Can not get last point"},
        TPointErrorCase{"SetLastX", [](TPicPointArray& a) { a.SetLastX(1); },
                        "Can not get last point"},
        TPointErrorCase{"SetLastY", [](TPicPointArray& a) { a.SetLastY(1); },
                        "Can not get last point"}),
    [](const auto& caseInfo) { return caseInfo.param.Name; });

TEST(PicPointArray, RectOutlineBoundsOffsetAndLastPoint) {
  TPicPointArray a;
  // An empty list has a zero rectangle as its bounds, not an error.
  EXPECT_EQ(a.BoundsRect(), (TRect{0, 0, 0, 0}));
  // Right and bottom of the rectangle are exclusive, so {2, 3, 7, 9} gives corners at x 2 and 6
  // and y 3 and 8. The first point is repeated to close the outline, which makes five points.
  a.SetFromRect({2, 3, 7, 9});
  const std::vector<TPoint> expected{{2, 3}, {6, 3}, {6, 8}, {2, 8}, {2, 3}};
  EXPECT_EQ(std::vector<TPoint>(a.Data().begin(), a.Data().end()), expected);
  EXPECT_EQ(a.BoundsRect(), (TRect{2, 3, 6, 8}));  // maxima inclusive
  a.OffsetBy(-2, 1);
  // The first point (2, 3) moved by (-2, 1) is (0, 4), and so is the closing point at this moment.
  EXPECT_EQ(a.First(), (TPoint{0, 4}));
  // Changes one coordinate of the closing point and leaves the first point alone, although both
  // had the same position.
  a.SetLastX(40);
  a.SetLastY(-5);
  EXPECT_EQ(a.Last(), (TPoint{40, -5}));
  TPicPointArray b;
  b.Assign(&a);
  // Assigning null is ignored: the five points copied just before are still there.
  b.Assign(nullptr);
  EXPECT_EQ(b.Count(), 5);
  EXPECT_EQ(b.Points(4), (TPoint{40, -5}));
}

struct TValidCase {
  std::vector<TPoint> Points;
  bool Valid;
};

class FreehandValidity : public testing::TestWithParam<TValidCase> {};

TEST_P(FreehandValidity, NeedsAPointDifferingFromTheFirstInBothAxes) {
  TFreehandPoints p;
  for (const TPoint& q : GetParam().Points)
    p.Add(q);
  EXPECT_EQ(p.IsValid(), GetParam().Valid);
}

// With (0, 0) first, (10, 0) and (0, 10) each share a coordinate with it, so that list spans no
// area as this rule sees it. In the last case (5, 9) does not count but (4, 4) does.
INSTANTIATE_TEST_SUITE_P(Cases, FreehandValidity,
                         testing::Values(TValidCase{{}, false}, TValidCase{{{4, 4}}, false},
                                         TValidCase{{{0, 0}, {10, 0}, {0, 10}}, false},
                                         TValidCase{{{0, 0}, {10, 5}, {3, 9}}, true},
                                         TValidCase{{{5, 5}, {5, 9}, {4, 4}}, true}),
                         [](const auto& caseInfo) {
                           // Three of the cases hold three points, and test names must be unique,
                           // so the coordinates go into the name too.
                           std::string points;
                           for (const TPoint& p : caseInfo.param.Points)
                             points += vltest::CaseName("At", p.X, "_", p.Y);
                           return vltest::CaseName(caseInfo.param.Points.size(), "Points", points);
                         });

// ---- Constructor failures ------------------------------------------------------------------

struct TCreateCase {
  std::string Name;
  // Builds a selection and lets it go out of scope; the error is expected from the constructor.
  std::function<void(TEffectsBitmap* parent)> Make;
  std::string Message;  // after the creation prefix
  // Passes null to Make in place of the 20 x 15 picture.
  bool NullParent = false;
  // Asks for a byte comparison of the parent afterwards: a failed construction must not have cut
  // anything out. Every case below keeps this at true.
  bool ParentUnchanged = true;
};

class CreationFailures : public testing::TestWithParam<TCreateCase> {};

TEST_P(CreationFailures, RaiseTheWrappedMessage) {
  TEffectsBitmap parent = vltest::PhotoLike(20, 15);
  // Copied before the attempt, as the constructor gets a pointer to the parent and could write to
  // it.
  const TEffectsBitmap before = parent;
  try {
    GetParam().Make(GetParam().NullParent ? nullptr : &parent);
    FAIL() << "no error";
  } catch (const EPicSelectionError& e) {
    // The text is compared whole, prefix included, so a message raised without the wrapping fails
    // too.
    EXPECT_EQ(e.what(), kCreate + GetParam().Message);
  }
  if (GetParam().ParentUnchanged) {
    EXPECT_EQ(0, std::memcmp(parent.Bits(), before.Bits(), parent.ByteSize()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Constructors, CreationFailures,
    testing::Values(TCreateCase{"NoParent",
                                [](TEffectsBitmap* p) {
                                  // The rectangle is a good one, which leaves the null parent as
                                  // the reason for the error.
                                  TRectPictureSelection s(p, {0, 0, 4, 4}, kBack, -1);
                                },
                                "Parent Bitmap is invalid", true},
                    TCreateCase{"EmptyParent",
                                [](TEffectsBitmap*) {
                                  // Ignores the pointer it is given and passes a picture without
                                  // pixels, which must be refused like a null one. The start point
                                  // is not inside it either, so the parent has to be checked
                                  // first.
                                  TEffectsBitmap empty;
                                  TMagicWandPictureSelection s(&empty, {0, 0}, 0, kBack);
                                },
                                "Parent Bitmap is invalid"},
                    TCreateCase{"BaseNoParent", [](TEffectsBitmap* p) { TPictureSelection s(p); },
                                "Parent Bitmap is invalid", true},
                    TCreateCase{"RectZeroWide",
                                [](TEffectsBitmap* p) {
                                  // Left equals right, so the width is zero before any clamping.
                                  TRectPictureSelection s(p, {5, 2, 5, 9}, kBack, -1);
                                },
                                "Invalid selection rectangle."},
                    TCreateCase{"RectOutside",
                                [](TEffectsBitmap* p) {
                                  // Has a proper size but starts at x 30 while the picture is 20
                                  // wide; nothing is left once it is clamped.
                                  TRectPictureSelection s(p, {30, 2, 40, 9}, kBack, clWhite);
                                },
                                "Invalid selection rectangle."},
                    TCreateCase{"FreehandNoList",
                                [](TEffectsBitmap* p) {
                                  TFreehandPictureSelection s(p, nullptr, kBack, -1);
                                },
                                "Invalid selection points."},
                    TCreateCase{"FreehandEmptyList",
                                [](TEffectsBitmap* p) {
                                  // An empty list gets the same message as no list.
                                  TFreehandPoints none;
                                  TFreehandPictureSelection s(p, &none, kBack, -1);
                                },
                                "Invalid selection points."},
                    TCreateCase{"FreehandBesideThePicture",
                                [](TEffectsBitmap* p) {
                                  // These points pass the validity rule, since (-10, -10) differs
                                  // from the first point in both axes. The failure comes later,
                                  // when no part of the shape falls on the picture.
                                  TFreehandPoints pts;
                                  for (const TPoint q : {TPoint{-20, -20}, {-10, -20}, {-10, -10}})
                                    pts.Add(q);
                                  TFreehandPictureSelection s(p, &pts, kBack, clWhite);
                                },
                                "Error creating selection MaskArray"},
                    TCreateCase{"PastedNothing",
                                [](TEffectsBitmap* p) {
                                  TBitmapPictureSelection s(p, nullptr, {0, 0}, -1);
                                },
                                "Picture is invalid"},
                    TCreateCase{"PastedEmptyWithColour",
                                [](TEffectsBitmap* p) {
                                  // Not null but without pixels, so it gets past the check for a
                                  // picture and fails at the mask that the given colour calls for.
                                  TXBitmap empty;
                                  TBitmapPictureSelection s(p, &empty, {0, 0}, clWhite);
                                },
                                "Error creating selection MaskArray"},
                    TCreateCase{"WandLeftOfPicture",
                                [](TEffectsBitmap* p) {
                                  TMagicWandPictureSelection s(p, {-1, 3}, 0, kBack);
                                },
                                "Invalid MagicWand start point."},
                    TCreateCase{"WandBelowPicture",
                                [](TEffectsBitmap* p) {
                                  // The rows run from 0 to 14, so y 15 is the first one below the
                                  // picture.
                                  TMagicWandPictureSelection s(p, {3, 15}, 0, kBack);
                                },
                                "Invalid MagicWand start point."}),
    [](const auto& caseInfo) { return caseInfo.param.Name; });

// Every colour value once: no transparent colour can be found in it.
const TEffectsBitmap& AllColours() {
  // Built on first use and then shared, because 4096 x 4096 pixels are costly to fill. It is
  // handed out as const, so a test that needs a parent to cut from takes a copy.
  static const TEffectsBitmap picture = [] {
    TEffectsBitmap b(4096, 4096);
    for (int y = 0; y < 4096; ++y) {
      std::uint8_t* p = b.ScanLine(y);
      for (int x = 0; x < 4096; ++x, p += 3) {
        // Counts from 0 to 16777215, which is each 24-bit value once. The low byte becomes red,
        // the next green and the high one blue: pixel (1, 0) is red 1, and pixel (0, 1) has the
        // value 4096, which is green 16.
        const int v = y * 4096 + x;
        p[2] = static_cast<std::uint8_t>(v);
        p[1] = static_cast<std::uint8_t>(v >> 8);
        p[0] = static_cast<std::uint8_t>(v >> 16);
      }
    }
    return b;
  }();
  return picture;
}

TEST(CreationFailures, NoTransparentColourLeft) {
  TEffectsBitmap parent = AllColours();
  TFreehandPoints pts;
  // The corners lie one past the last column and row, so the shape covers the whole picture and
  // every colour is in use.
  for (const TPoint q : {TPoint{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}})
    pts.Add(q);
  try {
    // The -1 leaves the transparent colour to the selection, which is the search that has to fail
    // here.
    TFreehandPictureSelection s(&parent, &pts, kBack, -1);
    FAIL();
  } catch (const EPicSelectionError& e) {
    EXPECT_EQ(e.what(), kCreate + "Unable to find transparent colour.");
  }
  try {
    // A tolerance of 255 accepts any colour, so the region is the whole picture. The wand has its
    // own message for the failed search.
    TMagicWandPictureSelection s(&parent, {0, 0}, 255, kBack);
    FAIL();
  } catch (const EPicSelectionError& e) {
    EXPECT_EQ(e.what(), kCreate + "Unable not find a suitable transparent colour");
  }
  // Pasting with -1 needs no mask and no transparent colour, so this succeeds even with all the
  // colours in use.
  TBitmapPictureSelection pasted(&parent, &parent, {0, 0}, -1);
  try {
    // A turn needs a transparent colour for the mask it creates, so the search takes place now.
    // The error comes from a method and has no creation prefix.
    pasted.Rotate(90);
    FAIL();
  } catch (const EPicSelectionError& e) {
    EXPECT_EQ(std::string(e.what()), "Unable not find a suitable transparent colour");
  }
  // The failed turn must not leave a mask behind.
  EXPECT_FALSE(pasted.HasMask());
}

// ---- Rectangles ----------------------------------------------------------------------------

struct TRectCase {
  // May run backwards or reach beyond the 30 x 20 picture; the expected rectangle has ordered
  // sides and lies inside it.
  TRect Given;
  TRect Expected;
};

class RectSelection : public testing::TestWithParam<TRectCase> {};

TEST_P(RectSelection, LiftsTheNormalisedClampedRectangle) {
  TEffectsBitmap parent = vltest::PhotoLike(30, 20);
  const TEffectsBitmap before = parent;
  TRectPictureSelection s(&parent, GetParam().Given, kBack, -1);
  const TRect r = GetParam().Expected;
  EXPECT_EQ(s.SelRect(), r);
  EXPECT_FALSE(s.Shaped());
  EXPECT_FALSE(s.HasMask());
  // Fatal size checks, because the loop reads the piece with coordinates derived from the expected
  // rectangle.
  ASSERT_EQ(s.Bitmap().Width(), r.Width());
  ASSERT_EQ(s.Bitmap().Height(), r.Height());
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      if (r.Contains(x, y)) {
        // Picture coordinates become piece coordinates by subtracting the rectangle's corner: with
        // corner (3, 4), picture pixel (5, 6) is piece pixel (2, 2).
        ASSERT_EQ(s.Bitmap().Pixel(x - r.Left, y - r.Top), before.Pixel(x, y));
        ASSERT_EQ(parent.Pixel(x, y), kBack);
      } else {
        ASSERT_EQ(parent.Pixel(x, y), before.Pixel(x, y));
      }
    }
}

// In the clamped case the left side moves from -5 to 0 and the bottom from 40 to 20, while the
// sides already inside stay as given.
INSTANTIATE_TEST_SUITE_P(Cases, RectSelection,
                         testing::Values(TRectCase{{3, 4, 10, 9}, {3, 4, 10, 9}},
                                         TRectCase{{10, 9, 3, 4}, {3, 4, 10, 9}},  // right to left
                                         TRectCase{{-5, 15, 8, 40}, {0, 15, 8, 20}},  // clamped
                                         TRectCase{{0, 0, 30, 20}, {0, 0, 30, 20}}),
                         [](const auto& caseInfo) {
                           const TRect& r = caseInfo.param.Given;
                           return vltest::CaseName(r.Left, "_", r.Top, "To", r.Right, "_",
                                                   r.Bottom);
                         });

TEST(RectSelection, TransparentColourLiftsOnlyTheShape) {
  TEffectsBitmap parent = Filled(20, 20, clWhite);
  // A black L shape: (5..9, 4) and (5, 5..8).
  for (int x = 5; x <= 9; ++x)
    parent.SetPixel(x, 4, clBlack);
  for (int y = 5; y <= 8; ++y)
    parent.SetPixel(5, y, clBlack);
  // White is given as transparent, so the white part of this 13 x 13 rectangle is not selected and
  // is not painted with the background either.
  TRectPictureSelection s(&parent, {2, 2, 15, 15}, kBack, clWhite);
  EXPECT_TRUE(s.Transparent());
  EXPECT_EQ(s.SelRect(), (TRect{5, 4, 10, 9}));  // trimmed to the shape's box
  // Five pixels in the top bar and four in the stem below it.
  EXPECT_EQ(CountSelected(s), 9);
  EXPECT_TRUE(MaskMatches(s));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const bool shape = (y == 4 && x >= 5 && x <= 9) || (x == 5 && y >= 5 && y <= 8);
      ASSERT_EQ(parent.Pixel(x, y), shape ? kBack : clWhite) << x << "," << y;
    }
  // Dropped back, the shape is where it was, and the white shows through its holes.
  s.Commit();
  EXPECT_EQ(parent.Pixel(9, 4), clBlack);
  // Inside the trimmed box but not selected, so putting the piece back leaves the parent's own
  // pixel there.
  EXPECT_EQ(parent.Pixel(6, 5), clWhite);
}

TEST(RectSelection, TransparentColourEverywhereKeepsTheRectangle) {
  TEffectsBitmap parent = Filled(8, 8, clWhite);
  TRectPictureSelection s(&parent, {1, 1, 5, 5}, kBack, clWhite);
  // There is no opaque pixel to trim to. The rectangle keeps its size and does not shrink to
  // nothing, although no pixel in it is selected.
  EXPECT_EQ(s.SelRect(), (TRect{1, 1, 5, 5}));
  EXPECT_EQ(CountSelected(s), 0);
  // Nothing is selected, so the parent keeps its white.
  EXPECT_EQ(parent.Pixel(2, 2), clWhite);
}

// ---- Freehand ------------------------------------------------------------------------------

struct TSquareCase {
  TPoint Corner;
  int Side;
};

class FreehandSquare : public testing::TestWithParam<TSquareCase> {};

TEST_P(FreehandSquare, LiftsExactlyTheSquaresPixels) {
  TEffectsBitmap parent = vltest::PhotoLike(40, 30);
  const TEffectsBitmap before = parent;
  const TPoint c = GetParam().Corner;
  const int n = GetParam().Side;
  TFreehandPoints pts;
  // The corner points lie on the far edges, at c plus n, yet the lifted pixels end one before
  // them: corner (7, 3) with side 10 gives the box {7, 3, 17, 13} and exactly 100 pixels.
  for (const TPoint q : {c, TPoint{c.X + n, c.Y}, TPoint{c.X + n, c.Y + n}, TPoint{c.X, c.Y + n}})
    pts.Add(q);
  TFreehandPictureSelection s(&parent, &pts, kBack, -1);
  EXPECT_TRUE(s.Shaped());
  // Not transparent, because the colour was chosen by the selection and not given by the caller,
  // even though the mask uses one.
  EXPECT_FALSE(s.Transparent());
  EXPECT_EQ(s.SelRect(), (TRect{c.X, c.Y, c.X + n, c.Y + n}));
  EXPECT_EQ(CountSelected(s), n * n);
  EXPECT_TRUE(MaskMatches(s));
  EXPECT_EQ(pts.First(), (TPoint{0, 0}));  // the caller's points are moved to the piece
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= c.X && x < c.X + n && y >= c.Y && y < c.Y + n;
      if (inside) {
        // Compared with the earlier copy, since the parent holds the background colour here by
        // now.
        ASSERT_EQ(s.Bitmap().Pixel(x - c.X, y - c.Y), before.Pixel(x, y));
      }
      ASSERT_EQ(parent.Pixel(x, y), inside ? kBack : before.Pixel(x, y)) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FreehandSquare,
                         testing::Values(TSquareCase{{0, 0}, 10}, TSquareCase{{7, 3}, 10},
                                         TSquareCase{{20, 10}, 2}),
                         [](const auto& caseInfo) {
                           const auto& c = caseInfo.param;
                           return vltest::CaseName("Side", c.Side, "At", c.Corner.X, "_",
                                                   c.Corner.Y);
                         });

// A triangle: the transparent colour is the lowest absent from the area, the pixels outside
// the triangle are masked and stay in the picture.
TEST(FreehandSelection, TriangleOnBlackPicksAnotherTransparentColour) {
  TEffectsBitmap parent = Filled(20, 20, clBlack);
  TFreehandPoints pts;
  for (const TPoint q : {TPoint{2, 2}, {14, 2}, {2, 14}})
    pts.Add(q);
  TFreehandPictureSelection s(&parent, &pts, kBack, -1);
  EXPECT_EQ(s.TransparentColour(), 1);  // black is used, red 1 is not
  EXPECT_TRUE(MaskMatches(s));
  int cut = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x)
      if (parent.Pixel(x, y) == kBack) {
        ++cut;
        // Each pixel that was cut must also be hit. The reverse is not asked, because the hit test
        // may accept neighbours of the selection as well.
        ASSERT_TRUE(s.PointInSelection(x, y));
      }
  // Ties the two sides together: as many pixels were painted in the parent as the mask marks as
  // selected.
  EXPECT_EQ(cut, CountSelected(s));
  EXPECT_GT(cut, 60);
  EXPECT_LT(cut, 80);  // about half of 12 x 12
  // In the bounding box but beyond the slanted side, so it was not cut.
  EXPECT_EQ(parent.Pixel(13, 13), clBlack);
}

// With a transparent colour of 0 the triangle is filled with white while it is built; the
// selected black pixels must not be taken for that fill.
TEST(FreehandSelection, TransparentBlackGiven) {
  TEffectsBitmap parent = Filled(10, 10, clWhite);
  parent.SetPixel(3, 3, clBlack);
  TFreehandPoints pts;
  for (const TPoint q : {TPoint{0, 0}, {8, 0}, {8, 8}, {0, 8}})
    pts.Add(q);
  TFreehandPictureSelection s(&parent, &pts, kBack, clBlack);
  EXPECT_TRUE(s.Transparent());
  // The shape covers 8 x 8 pixels, 64, and the single black one is left out as transparent.
  EXPECT_EQ(CountSelected(s), 63);
  EXPECT_EQ(parent.Pixel(3, 3), clBlack);  // the transparent colour stays in the picture
  EXPECT_TRUE(MaskMatches(s));
}

// ---- Pasted pictures -----------------------------------------------------------------------

TEST(BitmapSelection, TrimsToTheOpaquePixelsAndCutsNothing) {
  TEffectsBitmap parent = vltest::PhotoLike(20, 20);
  const TEffectsBitmap before = parent;
  TXBitmap graphic(6, 5);
  graphic.SetSize(6, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      graphic.SetPixel(x, y, clWhite);
  // Two opaque pixels, at (2, 1) and (4, 3), on a white ground; they alone decide the trimmed box.
  graphic.SetPixel(2, 1, RGBColor(1, 2, 3));
  graphic.SetPixel(4, 3, RGBColor(4, 5, 6));
  TBitmapPictureSelection s(&parent, &graphic, {-3, 7}, clWhite);
  // The graphic's corner is put at (-3, 7) and the opaque box starts at (2, 1) in it, so left is
  // -1 and top is 8; three columns and three rows give 2 and 11. A position left of the picture is
  // kept and not clamped.
  EXPECT_EQ(s.SelRect(), (TRect{-1, 8, 2, 11}));
  EXPECT_EQ(CountSelected(s), 2);
  EXPECT_TRUE(MaskMatches(s));
  // A pasted picture comes from outside, so the parent keeps every byte.
  EXPECT_EQ(0, std::memcmp(parent.Bits(), before.Bits(), parent.ByteSize()));
  // Without a transparent colour there is nothing to trim by: all 6 x 5 pixels are selected and
  // the position is the given one.
  TBitmapPictureSelection plain(&parent, &graphic, {1, 1}, -1);
  EXPECT_FALSE(plain.HasMask());
  EXPECT_EQ(plain.SelRect(), (TRect{1, 1, 7, 6}));
}

// ---- Magic wand ----------------------------------------------------------------------------

TEST(MagicWandSelection, OneColourPictureIsTakenWhole) {
  TEffectsBitmap parent = Filled(30, 20, RGBColor(0, 0, 0));
  TMagicWandPictureSelection s(&parent, {12, 7}, 0, kBack);
  EXPECT_EQ(s.SelRect(), (TRect{0, 0, 30, 20}));
  EXPECT_EQ(CountSelected(s), 600);
  // Black is taken by the region, so the next value, red 1, is the lowest free one.
  EXPECT_EQ(s.TransparentColour(), 1);
  EXPECT_FALSE(s.Transparent());
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(parent.Pixel(x, y), kBack);
}

// The region is 4-connected, compared with the seed colour, and may have holes.
TEST(MagicWandSelection, RegionIsFourConnectedWithinTolerance) {
  const char* art[] = {
      "aaaab.",  //
      "ab.ab.",  //
      "aaaa.b",  //
      "....ab",  //
  };
  // The letter a is the seed colour, b differs from it by 4 in red and 3 in green, and a dot is
  // far outside both tolerances.
  TEffectsBitmap parent(6, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 6; ++x)
      parent.SetPixel(x, y,
                      art[y][x] == 'a'   ? RGBColor(100, 100, 100)
                      : art[y][x] == 'b' ? RGBColor(104, 97, 100)
                                         : RGBColor(200, 0, 0));
  // Each wand gets its own copy, because a selection paints its region in the parent and the
  // second search would start on the background colour.
  TEffectsBitmap narrow = parent;
  TMagicWandPictureSelection s(&narrow, {0, 0}, 0, kBack);
  EXPECT_EQ(s.SelRect(), (TRect{0, 0, 4, 3}));
  // Four in the first row, two in the second and four in the third. The unlike pixels enclosed by
  // them are holes in the mask.
  EXPECT_EQ(CountSelected(s), 10);  // (4, 3) touches the region only at a corner
  EXPECT_TRUE(MaskMatches(s));
  TEffectsBitmap wide = parent;
  TMagicWandPictureSelection t(&wide, {0, 0}, 4, kBack);
  EXPECT_EQ(t.SelRect(), (TRect{0, 0, 5, 3}));
  // A tolerance of 4 adds the three b pixels that touch the region: (4, 0), (1, 1) and (4, 1).
  EXPECT_EQ(CountSelected(t), 13);
  EXPECT_EQ(wide.Pixel(5, 2), RGBColor(104, 97, 100));  // not 4-connected
  EXPECT_EQ(wide.Pixel(4, 3), RGBColor(100, 100, 100));
}

// The region search against the stated walk: pop the last position, take it, push the left,
// upper, right and lower neighbours within tolerance of the seed colour.
TEST(MagicWandSelection, RegionMatchesThePixelByPixelWalk) {
  // A fixed start makes the picture the same on each run. The multiplication relies on unsigned
  // wrap-around, which is well defined.
  unsigned r = 5;
  TEffectsBitmap parent(37, 29);
  for (int y = 0; y < 29; ++y)
    for (int x = 0; x < 37; ++x) {
      r = r * 1103515245u + 12345u;
      // Takes higher bits, because the lowest bits of such a generator repeat after a few steps.
      const int k = static_cast<int>((r >> 16) % 4);
      parent.SetPixel(x, y,
                      RGBColor(static_cast<std::uint8_t>(100 + 3 * k), 50,
                               static_cast<std::uint8_t>(200 - 2 * k)));
    }
  // Neighbouring values of k differ by 3 in red and 2 in blue. Tolerance 0 therefore accepts the
  // seed's k alone, 3 also those one away, and 6 those two away.
  for (const int tolerance : {0, 3, 6})
    for (const TPoint start : {TPoint{0, 0}, TPoint{18, 14}, TPoint{36, 28}}) {
      std::vector<char> in(37 * 29, 0);
      std::vector<TPoint> stack{start};
      // Each pixel is compared with this seed and not with its neighbour, so the region can't
      // drift through small steps to a distant colour.
      const TPixelTriple seed = TripleOf(parent.Pixel(start.X, start.Y));
      // Half-open like the selection's rectangle, so it starts as one pixel wide and high.
      TRect box{start.X, start.Y, start.X + 1, start.Y + 1};
      while (!stack.empty()) {
        const TPoint p = stack.back();
        stack.pop_back();
        // A position can be pushed by several neighbours before it is taken. Skipping the repeats
        // is also what lets the loop end.
        if (in[p.Y * 37 + p.X]) continue;
        in[p.Y * 37 + p.X] = 1;
        box = {std::min(box.Left, p.X), std::min(box.Top, p.Y), std::max(box.Right, p.X + 1),
               std::max(box.Bottom, p.Y + 1)};
        for (const TPoint n :
             {TPoint{p.X - 1, p.Y}, {p.X, p.Y - 1}, {p.X + 1, p.Y}, {p.X, p.Y + 1}})
          if (parent.BoundsRect().Contains(n.X, n.Y) &&
              ColoursWithinTolerance(tolerance, TripleOf(parent.Pixel(n.X, n.Y)), seed))
            stack.push_back(n);
      }
      // The nine combinations share one parent, so the cutting is done on a copy and the original
      // stays for the comparison.
      TEffectsBitmap cut = parent;
      TMagicWandPictureSelection s(&cut, start, tolerance, kBack);
      ASSERT_EQ(s.SelRect(), box) << tolerance;
      ASSERT_TRUE(MaskMatches(s));
      for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 37; ++x) {
          const bool selected = in[y * 37 + x] != 0;
          ASSERT_EQ(cut.Pixel(x, y), selected ? kBack : parent.Pixel(x, y));
          if (box.Contains(x, y)) {
            // The mask is addressed from the corner of the box, and its entries have the opposite
            // sense to the walk's marks.
            ASSERT_EQ(s.Mask()->Row(y - box.Top)[x - box.Left], !selected);
          }
        }
    }
}

// A region one column wide at the right edge is still selected: its colour search area would
// be empty once clamped, so the colour is sought among the region's own pixels.
TEST(MagicWandSelection, OneColumnAtTheRightEdge) {
  TEffectsBitmap parent = vltest::PhotoLike(10, 6);
  for (int y = 1; y < 5; ++y)
    parent.SetPixel(9, y, clBlack);
  // The start is in the middle of the column, so the search has to go both up and down from it.
  TMagicWandPictureSelection s(&parent, {9, 2}, 0, kBack);
  EXPECT_EQ(s.SelRect(), (TRect{9, 1, 10, 5}));
  EXPECT_EQ(CountSelected(s), 4);
  EXPECT_EQ(s.TransparentColour(), 1);
  EXPECT_EQ(parent.Pixel(9, 4), kBack);
}

TEST(MagicWandSelection, NegativeToleranceTakesTheSeedAlone) {
  TEffectsBitmap parent = Filled(5, 5, clWhite);
  TMagicWandPictureSelection s(&parent, {2, 2}, -1, kBack);
  // Even an identical neighbour is refused when the tolerance is negative, but the start pixel
  // itself is taken without a comparison.
  EXPECT_EQ(CountSelected(s), 1);
  EXPECT_EQ(parent.Pixel(2, 2), kBack);
  EXPECT_EQ(parent.Pixel(2, 3), clWhite);
}

// ---- Effects -------------------------------------------------------------------------------

// A 3 x 3 pasted piece of black pixels whose top-left corner has the transparent colour
// (3, 3, 3): brightening by 1 % (3 levels) makes every selected pixel that colour.
TEST(SelectionEffects, BrightenPicksTheLowestColourNoSelectedPixelHas) {
  TEffectsBitmap parent = vltest::PhotoLike(10, 10);
  TXBitmap graphic(3, 3);
  graphic.SetPixel(0, 0, RGBColor(3, 3, 3));
  TBitmapPictureSelection s(&parent, &graphic, {0, 0}, RGBColor(3, 3, 3));
  ASSERT_EQ(CountSelected(s), 8);
  // A copy of the mask, for the check that a change of colour leaves the shape as it was.
  const TBool2DArray maskBefore = *s.Mask();
  s.Brighten(1);
  EXPECT_EQ(s.Bitmap().Pixel(1, 1), RGBColor(3, 3, 3));
  // The selected pixels now have the old transparent colour, so keeping it would make them look
  // unselected. Black has just become free and is the lowest value.
  EXPECT_EQ(s.TransparentColour(), 0);
  // The unselected corner has to be repainted in the new colour for the mask to stay true there.
  EXPECT_EQ(s.Bitmap().Pixel(0, 0), 0);
  EXPECT_EQ(0, std::memcmp(s.Mask()->Items(), maskBefore.Items(), maskBefore.ItemCount()));
  EXPECT_TRUE(MaskMatches(s));
}

TEST(SelectionEffects, GreyScaleMakesTheTransparentColourPureRed) {
  TEffectsBitmap parent = vltest::PhotoLike(20, 20);
  TFreehandPoints pts;
  for (const TPoint q : {TPoint{1, 1}, {15, 3}, {4, 16}})
    pts.Add(q);
  TFreehandPictureSelection s(&parent, &pts, kBack, -1);
  s.GreyScale();
  // Pure red has unequal channels and so can't be equal to any grey pixel, whatever the piece
  // holds.
  EXPECT_EQ(s.TransparentColour(), RGBColor(255, 0, 0));
  EXPECT_TRUE(MaskMatches(s));
  const TPixelTriple t = TripleOf(s.Bitmap().Pixel(5, 5));
  EXPECT_TRUE(t.Red == t.Green && t.Green == t.Blue);
}

TEST(SelectionEffects, NegativeTurnsTheTransparentColourToo) {
  TEffectsBitmap parent = Filled(10, 10, RGBColor(7, 8, 9));
  TMagicWandPictureSelection s(&parent, {0, 0}, 0, kBack);
  ASSERT_EQ(s.TransparentColour(), 0);
  s.Negative();
  // Inverting is one-to-one, so the turned colour still differs from every selected pixel and no
  // search is needed. Here 0 becomes 255 in each channel.
  EXPECT_EQ(s.TransparentColour(), clWhite);
  // Each channel is 255 minus its old value: 7, 8 and 9 give 248, 247 and 246.
  EXPECT_EQ(s.Bitmap().Pixel(3, 3), RGBColor(248, 247, 246));
  EXPECT_TRUE(MaskMatches(s));
}

// Point operations, the blur and the transforms: the mask invariant holds after each, and the
// skipped values change nothing at all.
struct TEffectCase {
  std::string Name;
  std::function<void(TPictureSelection&)> Apply;
  // Marks effects that move pixels. Their old outline no longer fits, and the count of selected
  // pixels may change as well.
  bool ChangesShape = false;
};

class MaskedEffects : public testing::TestWithParam<TEffectCase> {};

TEST_P(MaskedEffects, KeepTheMaskInvariant) {
  TEffectsBitmap parent = vltest::PhotoLike(24, 18);
  TFreehandPoints pts;
  for (const TPoint q : {TPoint{1, 1}, {20, 4}, {12, 16}, {3, 12}})
    pts.Add(q);
  TFreehandPictureSelection s(&parent, &pts, kBack, -1);
  // Gives the piece, 19 x 15 pixels, an outline at zoom 1, so that a zoom of -1 afterwards shows
  // that the effect dropped it.
  s.UpdateOutline({0, 0, 19, 15}, 1);
  const int selected = CountSelected(s);
  GetParam().Apply(s);
  EXPECT_TRUE(MaskMatches(s));
  // Where the shape may change, only the dropped outline is checked; the other effects must keep
  // the number of selected pixels.
  if (GetParam().ChangesShape)
    EXPECT_EQ(s.OutlineZoom(), -1);
  else
    EXPECT_EQ(CountSelected(s), selected);
}

// Strong settings push many pixels to the same levels, which can bring a selected pixel onto the
// transparent colour. The turn by 30 degrees leaves corners that belong to no source pixel.
INSTANTIATE_TEST_SUITE_P(
    Effects, MaskedEffects,
    testing::Values(TEffectCase{"Brighten", [](TPictureSelection& s) { s.Brighten(-60); }},
                    TEffectCase{"Gamma", [](TPictureSelection& s) { s.GammaCorrect(0.3); }},
                    TEffectCase{"AdjustRGB",
                                [](TPictureSelection& s) { s.AdjustRGB(-100, 40, 100); }},
                    TEffectCase{"Blur", [](TPictureSelection& s) { s.Blur(3); }},
                    TEffectCase{"Negative", [](TPictureSelection& s) { s.Negative(); }},
                    TEffectCase{"Flip", [](TPictureSelection& s) { s.Flip(); }, true},
                    TEffectCase{"Mirror", [](TPictureSelection& s) { s.Mirror(); }, true},
                    TEffectCase{"Rotate30", [](TPictureSelection& s) { s.Rotate(30); }, true}),
    [](const auto& caseInfo) { return caseInfo.param.Name; });

TEST(SelectionEffects, SkippedValuesChangeNothing) {
  TEffectsBitmap parent = vltest::PhotoLike(12, 12);
  TFreehandPoints pts;
  for (const TPoint q : {TPoint{1, 1}, {10, 2}, {5, 11}})
    pts.Add(q);
  TFreehandPictureSelection s(&parent, &pts, kBack, -1);
  const TEffectsBitmap before = s.Bitmap();
  const TColor colour = s.TransparentColour();
  int begins = 0;
  // Counts the starts of progress reports. A skipped value has to return before any work is
  // announced.
  s.Bitmap().OnProgressBegin = [&](TEffectsBitmap*, int) { ++begins; };
  s.Brighten(0);
  s.GammaCorrect(1.0);
  s.Blur(0);
  s.AdjustRGB(0, 0, 0);
  s.Rotate(0);
  // A negative angle is skipped just like zero; it does not turn the piece the other way.
  s.Rotate(-90);
  EXPECT_EQ(begins, 0);
  EXPECT_EQ(s.TransparentColour(), colour);
  EXPECT_EQ(0, std::memcmp(s.Bitmap().Bits(), before.Bits(), before.ByteSize()));
}

// The masked blur leaves the transparent pixels out: a one-colour selection stays one colour
// however far the transparent colour differs.
TEST(SelectionEffects, BlurDoesNotSpreadTheTransparentColour) {
  TEffectsBitmap parent = Filled(16, 16, RGBColor(200, 200, 200));
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 16; ++x)
      parent.SetPixel(x, y, RGBColor(0, 0, 0));
  // Takes the left half alone, 8 columns by 16 rows, whose last column bordered on black in the
  // parent.
  TMagicWandPictureSelection s(&parent, {2, 2}, 0, kBack);
  ASSERT_EQ(s.SelRect(), (TRect{0, 0, 8, 16}));
  int begins = 0, steps = 0;
  s.Bitmap().OnProgressBegin = [&](TEffectsBitmap*, int count) {
    ++begins;
    // Equals the width 8 plus the height 16, so the announced total is one step for every column
    // and every row.
    EXPECT_EQ(count, 24);
  };
  s.Bitmap().OnProgressStep = [&](TEffectsBitmap*) { ++steps; };
  s.Blur(5);
  EXPECT_EQ(begins, 1);
  EXPECT_EQ(steps, 24);
  // The column next to the former black half, where a blur that read outside the selection would
  // show first.
  const TColor c = s.Bitmap().Pixel(7, 8);
  // Leaves two levels for rounding; black mixed in would take the value far lower.
  EXPECT_GE(RedOf(c), 198);
  EXPECT_EQ(s.Bitmap().Pixel(0, 0), c);
}

TEST(SelectionEffects, RotateMakesAPlainSelectionShaped) {
  TEffectsBitmap parent = vltest::PhotoLike(20, 20);
  TRectPictureSelection s(&parent, {2, 3, 12, 7}, kBack, -1);
  ASSERT_FALSE(s.HasMask());
  s.Rotate(90);
  EXPECT_TRUE(s.Shaped());
  EXPECT_TRUE(s.HasMask());
  // The piece was 10 x 4 and is now 4 x 10, so right becomes 2 + 4 and bottom 3 + 10.
  EXPECT_EQ(s.SelRect(), (TRect{2, 3, 6, 13}));  // top-left kept
  EXPECT_EQ(CountSelected(s), 40);
  EXPECT_TRUE(MaskMatches(s));
  // Turns a piece that already has a mask, and this time by an angle that needs a larger box than
  // the piece fills.
  s.Rotate(45);
  EXPECT_TRUE(MaskMatches(s));
  EXPECT_TRUE(s.Mask()->Row(0)[0]);  // a corner of the turned piece is not selected
}

TEST(SelectionEffects, FlipWithoutMaskKeepsTheOutline) {
  TEffectsBitmap parent = vltest::PhotoLike(10, 10);
  TRectPictureSelection s(&parent, {0, 0, 4, 3}, kBack, -1);
  s.UpdateOutline({0, 0, 4, 3}, 2);
  const TColor top = s.Bitmap().Pixel(1, 0);
  s.Flip();
  // In a piece three rows high the top row ends up as row 2.
  EXPECT_EQ(s.Bitmap().Pixel(1, 2), top);
  // A full rectangle looks the same when flipped, so its outline may stay, unlike that of a masked
  // piece.
  EXPECT_EQ(s.OutlineZoom(), 2);
}

// ---- Transparent colour, hit test, drawing -------------------------------------------------

TEST(SelectionTransparency, SetAndRefreshRepaintTheNonSelectedPixels) {
  TEffectsBitmap parent = Filled(10, 10, clWhite);
  TFreehandPoints pts;
  for (const TPoint q : {TPoint{0, 0}, {8, 0}, {0, 8}})
    pts.Add(q);
  TFreehandPictureSelection s(&parent, &pts, kBack, -1);
  ASSERT_EQ(s.TransparentColour(), 0);
  // The mask decides which pixels are repainted, so the selected white ones are left alone.
  s.SetTransparentColour(RGBColor(1, 2, 3));
  // Beyond the slanted side of the triangle, hence one of the repainted pixels.
  EXPECT_EQ(s.Bitmap().Pixel(6, 6), RGBColor(1, 2, 3));
  EXPECT_TRUE(MaskMatches(s));
  s.RefreshTransparentColour();
  // The search runs again and finds black, which is still absent from the white selected pixels.
  EXPECT_EQ(s.TransparentColour(), 0);
  EXPECT_TRUE(MaskMatches(s));
}

// One selected pixel in the middle of a 3 x 3 piece.
TEST(SelectionHitTest, NeighboursCountAtLowZoomOnly) {
  TEffectsBitmap parent = Filled(10, 10, clWhite);
  TXBitmap graphic(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      graphic.SetPixel(x, y, x == 1 && y == 1 ? clBlack : clWhite);
  TBitmapPictureSelection s(&parent, &graphic, {4, 4}, clWhite);
  // The trim keeps a 1-pixel box as it is, so the piece stays 3 x 3.
  ASSERT_EQ(s.SelRect(), (TRect{4, 4, 7, 7}));
  // The first row is the state before any outline exists, shown by -1. The rows build on one
  // another because they share the selection.
  struct {
    int Zoom;
    bool Neighbour, Corner;
  } const cases[] = {{-1, true, false}, {1, true, false}, {2, true, false}, {3, false, false}};
  for (const auto& c : cases) {
    // Runs for real zooms alone, so the first case is tested with the outline zoom the selection
    // starts with.
    if (c.Zoom > 0) s.UpdateOutline({12, 12, 12 + 3 * c.Zoom, 12 + 3 * c.Zoom}, c.Zoom);
    EXPECT_TRUE(s.PointInSelection(5, 5));
    // The pixel just above the selected one: a hit up to zoom 2, a miss from 3 on.
    EXPECT_EQ(s.PointInSelection(5, 4), c.Neighbour) << c.Zoom;
    // A diagonal neighbour is a miss at every zoom tried.
    EXPECT_EQ(s.PointInSelection(4, 4), c.Corner) << c.Zoom;
    // Right is exclusive, so x 7 is outside the piece.
    EXPECT_FALSE(s.PointInSelection(7, 5));
  }
  TRectPictureSelection r(&parent, {0, 0, 2, 2}, kBack, -1);
  EXPECT_TRUE(r.PointInSelection(1, 1));
  EXPECT_FALSE(r.PointInSelection(2, 1));
}

TEST(SelectionDrawing, DrawPartSkipsMaskedPixelsAndClips) {
  TEffectsBitmap parent = Filled(10, 10, clWhite);
  TXBitmap graphic(3, 2);
  for (int x = 0; x < 3; ++x) {
    // The red channel holds the column, which lets the checks below tell which pixel arrived
    // where.
    graphic.SetPixel(x, 0, RGBColor(static_cast<std::uint8_t>(x), 50, 60));
    graphic.SetPixel(x, 1, clWhite);
  }
  graphic.SetPixel(2, 1, RGBColor(9, 9, 9));
  TBitmapPictureSelection s(&parent, &graphic, {5, 5}, clWhite);
  TXBitmap view = Filled(4, 4, RGBColor(77, 77, 77));
  // The rectangle is in picture coordinates and its corner maps to the view's corner: the piece at
  // (5, 5) shows up at (1, 1).
  s.DrawPart({4, 4, 8, 8}, view);
  EXPECT_EQ(view.Pixel(1, 1), RGBColor(0, 50, 60));
  EXPECT_EQ(view.Pixel(3, 1), RGBColor(2, 50, 60));
  EXPECT_EQ(view.Pixel(1, 2), RGBColor(77, 77, 77));  // masked
  EXPECT_EQ(view.Pixel(3, 2), RGBColor(9, 9, 9));
  EXPECT_EQ(view.Pixel(0, 0), RGBColor(77, 77, 77));
  TXBitmap small = Filled(2, 2, RGBColor(77, 77, 77));
  s.DrawPart({6, 5, 20, 20}, small);  // the target is smaller than the rectangle it shows
  // View (0, 0) shows picture (6, 5), which is column 1 of the piece, so its first column is
  // clipped away.
  EXPECT_EQ(small.Pixel(0, 0), RGBColor(1, 50, 60));
  EXPECT_EQ(small.Pixel(1, 1), RGBColor(9, 9, 9));
  EXPECT_EQ(parent.Pixel(5, 5), clWhite);  // the parent is not touched
}

TEST(SelectionDrawing, DrawIntoClipsAndSkipsOutside) {
  TEffectsBitmap parent = vltest::PhotoLike(8, 8);
  TRectPictureSelection s(&parent, {0, 0, 4, 4}, kBack, -1);
  const TColor corner = s.Bitmap().Pixel(3, 3);
  TXBitmap target = Filled(6, 6, clWhite);
  // Only the piece's last pixel, (3, 3), still overlaps the target, and it lands on (0, 0).
  s.MoveTo(-3, -3);
  s.DrawInto(&target);
  EXPECT_EQ(target.Pixel(0, 0), corner);
  EXPECT_EQ(target.Pixel(1, 0), clWhite);
  s.OffsetBy(9, 0);
  // Moving by 9 takes left from -3 to 6, which is just past a target 6 pixels wide.
  EXPECT_EQ(s.SelRect(), (TRect{6, -3, 10, 1}));
  TXBitmap untouched = Filled(6, 6, clWhite);
  s.DrawInto(&untouched);
  // A null target is ignored.
  s.DrawInto(nullptr);
  EXPECT_EQ(untouched.Pixel(5, 0), clWhite);
  s.MoveTo(4, 4);
  s.Commit();
  // With the piece at (4, 4), its pixel (3, 3) goes to (7, 7), the last pixel of the parent.
  EXPECT_EQ(parent.Pixel(7, 7), corner);
}

// ---- Copies --------------------------------------------------------------------------------

struct TFakeClipboard : ISelectionClipboard {
  int Calls = 0;
  TXBitmap Last;
  // Starts at a value that neither test result uses, so a copy that never arrived would be
  // noticed.
  TColor Colour = 99;
  bool Fail = false;
  void CopyBitmap(const TXBitmap& bitmap, TColor transparent) override {
    // Throws before the call is counted, so Calls holds the successful copies alone.
    if (Fail) throw EXBitmapError("encode failed");
    ++Calls;
    Last = bitmap;
    Colour = transparent;
  }
};

TEST(SelectionClipboard, SendsPixelsWithTheColourOrMinusOne) {
  TEffectsBitmap parent = Filled(10, 10, clBlack);
  TFreehandPoints pts;
  for (const TPoint q : {TPoint{0, 0}, {8, 0}, {0, 8}})
    pts.Add(q);
  TFreehandPictureSelection shaped(&parent, &pts, kBack, -1);
  TFakeClipboard clip;
  EXPECT_TRUE(shaped.CopyToClipboard(clip));
  // The selected pixels are black, so the colour chosen and sent along is red 1.
  EXPECT_EQ(clip.Colour, 1);
  // An unselected pixel is sent in that colour, which lets the receiver tell it from the picture.
  EXPECT_EQ(clip.Last.Pixel(6, 6), 1);
  TRectPictureSelection plain(&parent, {0, 0, 3, 3}, kBack, -1);
  EXPECT_TRUE(plain.CopyToClipboard(clip));
  EXPECT_EQ(clip.Colour, -1);
  EXPECT_EQ(clip.Last.Width(), 3);
  clip.Fail = true;
  // The encoder's exception must not escape; it comes back as false.
  EXPECT_FALSE(plain.CopyToClipboard(clip));
  EXPECT_EQ(clip.Calls, 2);
}

TEST(SelectionCopies, AssignCopiesEverythingButKeepsItsOwnPixels) {
  TEffectsBitmap parent = vltest::PhotoLike(12, 12);
  TFreehandPoints pts;
  for (const TPoint q : {TPoint{1, 1}, {10, 2}, {5, 11}})
    pts.Add(q);
  TFreehandPictureSelection s(&parent, &pts, kBack, -1);
  int changes = 0;
  s.OnChange = [&](TPictureSelection*) { ++changes; };
  s.UpdateOutline({0, 0, 9, 10}, 2);
  // Moves the phase to 1 and calls OnChange once, which gives the copy below something to take
  // over.
  s.MarchStep();
  TPictureSelection copy(&parent);
  copy.Assign(&s);
  // Null is ignored here, as the checks that follow still find the copied state.
  copy.Assign(nullptr);
  EXPECT_TRUE(copy.Shaped());
  EXPECT_EQ(copy.SelRect(), s.SelRect());
  EXPECT_EQ(copy.TransparentColour(), s.TransparentColour());
  EXPECT_EQ(copy.OutlineZoom(), 2);
  EXPECT_EQ(copy.Outline().Count(), s.Outline().Count());
  EXPECT_EQ(copy.MarchPhase(), 1);
  EXPECT_TRUE(MaskMatches(copy));
  copy.MarchStep();
  // One call from the original's step and one from the copy's, so both lead to the same handler.
  EXPECT_EQ(changes, 2);  // OnChange came along
  // Written to the original after the copy was made; if the two shared their pixels, the copy
  // would show it.
  s.Bitmap().SetPixel(4, 4, clWhite);
  EXPECT_NE(copy.Bitmap().Pixel(4, 4), clWhite);
  TRectPictureSelection plain(&parent, {0, 0, 2, 2}, kBack, -1);
  copy.Assign(&plain);
  // The old mask has to go when the source has none, or it would hide pixels of the new piece.
  EXPECT_FALSE(copy.HasMask());
}

TEST(SelectionCopies, ClearAndAssignGraphicReuseTheSelection) {
  TEffectsBitmap parent = vltest::PhotoLike(12, 12);
  TFreehandPoints pts;
  for (const TPoint q : {TPoint{1, 1}, {10, 2}, {5, 11}})
    pts.Add(q);
  TFreehandPictureSelection s(&parent, &pts, kBack, -1);
  s.Dragging = true;
  s.UpdateOutline({0, 0, 9, 10}, 1);
  s.Clear();
  EXPECT_TRUE(s.Bitmap().Empty());
  // The mask object stays but has no size, in step with the empty bitmap.
  EXPECT_TRUE(s.HasMask());
  EXPECT_EQ(s.Mask()->Width(), 0);
  EXPECT_EQ(s.Outline().Count(), 0);
  EXPECT_EQ(s.OutlineZoom(), -1);
  // Clearing also ends a drag that was under way.
  EXPECT_FALSE(s.Dragging);
  TXBitmap graphic(4, 4);
  graphic.SetPixel(1, 1, clWhite);
  graphic.SetPixel(2, 2, clWhite);
  s.AssignGraphic(&graphic, {3, 4}, clBlack);
  // The freehand shape is forgotten; what is selected now follows from the given colour alone.
  EXPECT_FALSE(s.Shaped());
  EXPECT_TRUE(s.Transparent());
  // The white pixels span (1, 1) to (2, 2) in the graphic, so placing it at (3, 4) gives 4 and 5,
  // and two more give 6 and 7.
  EXPECT_EQ(s.SelRect(), (TRect{4, 5, 6, 7}));
  EXPECT_EQ(CountSelected(s), 2);
  EXPECT_TRUE(MaskMatches(s));
  s.AssignGraphic(&graphic, {0, 0}, -1);
  // The same selection is used again without a colour, so the mask from the call before is
  // dropped.
  EXPECT_FALSE(s.HasMask());
  EXPECT_EQ(s.SelRect(), (TRect{0, 0, 4, 4}));
  // A null graphic is ignored as a whole: not even the position (9, 9) is taken over.
  s.AssignGraphic(nullptr, {9, 9}, -1);
  EXPECT_EQ(s.SelRect(), (TRect{0, 0, 4, 4}));
}

TEST(CompactSelection, KeepsPixelsPositionAndColourOnlyWithAMask) {
  TEffectsBitmap parent = Filled(10, 10, clBlack);
  TFreehandPoints pts;
  for (const TPoint q : {TPoint{2, 2}, {8, 2}, {2, 8}})
    pts.Add(q);
  TFreehandPictureSelection shaped(&parent, &pts, kBack, -1);
  const TVLCompactSelection c(&shaped);
  EXPECT_EQ(c.Left, 2);
  EXPECT_EQ(c.Top, 2);
  // The triangle is black, so the stored colour is the one the selection picked, red 1.
  EXPECT_EQ(c.TransparentColour, 1);
  EXPECT_EQ(c.Bitmap.Width(), shaped.Bitmap().Width());
  // Restored the way the undo history does it.
  TBitmapPictureSelection back(&parent, &c.Bitmap, {c.Left, c.Top}, c.TransparentColour);
  // The mask itself is not stored. Pasting with the stored colour rebuilds it from the pixels, and
  // trimming gives the same box because the shape touches all its sides.
  EXPECT_EQ(back.SelRect(), shaped.SelRect());
  EXPECT_EQ(CountSelected(back), CountSelected(shaped));
  TRectPictureSelection plain(&parent, {0, 0, 2, 2}, kBack, -1);
  TVLCompactSelection d(&plain);
  // A piece without a mask stores -1, so pasting it again makes no mask either.
  EXPECT_EQ(d.TransparentColour, -1);
  try {
    // Null is an error here, unlike in the selection's own Assign, which ignores it.
    d.Assign(nullptr);
    FAIL();
  } catch (const EPicSelectionError& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid Picture Selection");
  }
  EXPECT_THROW(TVLCompactSelection(nullptr), EPicSelectionError);
}

// ---- Marching ------------------------------------------------------------------------------

struct TFakeTimer : ISelectionTimer {
  // Counts itself in on creation and out on destruction, so the test can see how many timers the
  // selection holds.
  explicit TFakeTimer(int* alive) : Alive(alive) { ++*Alive; }
  ~TFakeTimer() override { --*Alive; }
  // Points to a counter of the test, which must outlive the timer because the destructor writes to
  // it.
  int* Alive;
};

TEST(SelectionMarching, TimerTicksStepThePhaseAndRepaint) {
  TEffectsBitmap parent = vltest::PhotoLike(8, 8);
  TRectPictureSelection s(&parent, {0, 0, 4, 4}, kBack, -1);
  int alive = 0, interval = 0, changes = 0;
  std::function<void()> tick;
  // Stands in for the platform's timer: it keeps the interval and the callback, and time passes
  // when the test calls tick.
  s.MarchTimerFactory = [&](int ms, std::function<void()> onTick) {
    interval = ms;
    tick = std::move(onTick);
    return std::make_unique<TFakeTimer>(&alive);
  };
  s.OnChange = [&](TPictureSelection* sender) {
    EXPECT_EQ(sender, &s);
    ++changes;
  };
  s.StartMarching(TMarchStart::AfterInterval);
  EXPECT_EQ(interval, 400);
  EXPECT_EQ(alive, 1);
  // After an interval means that nothing moves until the first tick.
  EXPECT_EQ(s.MarchPhase(), 0);
  // The old timer is destroyed, as the count stays at one, and the first step is made at once.
  s.StartMarching(TMarchStart::Immediately);  // replaces the timer
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(s.MarchPhase(), 1);
  // With the immediate step before them these make six, the length of the cycle. The callback is
  // the one from the latest start.
  for (int i = 0; i < 5; ++i)
    tick();
  EXPECT_EQ(s.MarchPhase(), 0);  // six steps bring it back
  EXPECT_EQ(changes, 6);
  s.StopMarching();
  EXPECT_EQ(alive, 0);
  EXPECT_FALSE(s.Marching());
  s.StartMarching(TMarchStart::AfterInterval);
  // Clearing the selection has to stop its timer as well.
  s.Clear();
  EXPECT_EQ(alive, 0);
  s.MarchTimerFactory = nullptr;
  s.StartMarching(TMarchStart::Immediately);  // no platform timer: one step, nothing running
  EXPECT_FALSE(s.Marching());
  // One more than before: the single immediate step. Stopping, the delayed start and clearing made
  // no call.
  EXPECT_EQ(changes, 7);
}

}  // namespace
}  // namespace vl
