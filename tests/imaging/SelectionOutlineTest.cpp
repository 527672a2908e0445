// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/SelectionOutline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/PicSelection.h"

#include "tests/support/TestNames.h"

namespace vl {
namespace {

using TLine = std::vector<TPoint>;

// A mask from text art: '#' marks a selected pixel.
TBool2DArray MaskOf(const std::vector<std::string>& art) {
  TBool2DArray m;
  m.SetSize(static_cast<int>(art[0].size()), static_cast<int>(art.size()));
  for (int y = 0; y < m.Height(); ++y)
    for (int x = 0; x < m.Width(); ++x)
      m.Row(y)[x] = art[y][x] != '#';
  return m;
}

std::vector<TLine> Lines(const TPicSelectionPoints& outline) {
  std::vector<TLine> lines;
  for (int i = 0; i < outline.Count(); ++i)
    lines.emplace_back(outline.Arrays(i).Data().begin(), outline.Arrays(i).Data().end());
  return lines;
}

struct TTraceCase {
  std::string Name;
  std::vector<std::string> Art;
  int Zoom;
  std::vector<TLine> Expected;
};

class OutlineTrace : public testing::TestWithParam<TTraceCase> {};

TEST_P(OutlineTrace, GivesThePolylines) {
  TPicSelectionPoints outline;
  outline.AddArray().Add({99, 99});
  outline.Offset = {5, 5};
  TraceOutline(MaskOf(GetParam().Art), GetParam().Zoom, outline);
  EXPECT_EQ(outline.Offset, (TPoint{0, 0}));
  EXPECT_EQ(Lines(outline), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutlineTrace,
    testing::Values(
        TTraceCase{"OnePixelZoom1", {"#"}, 1, {{{0, 0}}}},
        TTraceCase{"OnePixelZoom4", {"#"}, 4, {{{0, 3}, {0, 0}, {3, 0}, {3, 3}, {0, 3}}}},
        TTraceCase{"ThreeByOneZoom2", {"###"}, 2, {{{0, 1}, {0, 0}, {5, 0}, {5, 1}, {0, 1}}}},
        TTraceCase{"SquareZoom1", {"##", "##"}, 1, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
        TTraceCase{"PixelInsideZoom1", {"...", ".#.", "..."}, 1, {{{1, 1}}}},
        TTraceCase{"DiagonalZoom1", {"#.", ".#"}, 1, {{{0, 0}, {1, 1}}}},
        // The hole's boundary is a polyline of its own, along the inner side of the ring; each
        // run ends where its next edge is the one it started with.
        TTraceCase{"RingZoom2",
                   {"###", "#.#", "###"},
                   2,
                   {{{0, 1}, {0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 2}},
                    {{3, 1}, {1, 1}, {1, 4}, {4, 4}, {4, 2}}}},
        TTraceCase{"RingZoom1",
                   {"###", "#.#", "###"},
                   1,
                   {{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}}},
        // An inner corner: the corner point moves down to the row the travel turns into.
        TTraceCase{"LZoom2",
                   {"#.", "##"},
                   2,
                   {{{0, 1}, {0, 0}, {1, 0}, {1, 2}, {3, 2}, {3, 3}, {0, 3}, {0, 2}}}}),
    [](const auto& caseInfo) { return caseInfo.param.Name; });

TEST(EdgeFlags, SumTheSidesThatBorderNonSelectedPixels) {
  TByte2DArray flags;
  BuildEdgeFlags(MaskOf({"##.", "###"}), flags);
  const std::uint8_t expected[2][3] = {{1 + 2, 2 + 4, 0}, {1 + 8, 8, 2 + 4 + 8}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      EXPECT_EQ(flags.Row(y)[x], expected[y][x]) << x << "," << y;
}

TEST(SelectionPoints, AssignMoveAndIndexErrors) {
  TPicSelectionPoints a;
  a.AddArray().SetFromRect({0, 0, 2, 2});
  a.Offset = {1, 1};
  TPicSelectionPoints b;
  b.AddArray();
  b.AddArray();
  b.Assign(a);
  ASSERT_EQ(b.Count(), 1);
  EXPECT_EQ(b.Offset, (TPoint{1, 1}));
  b.MoveTo({4, -1});
  EXPECT_EQ(b.Arrays(0).First(), (TPoint{3, -2}));
  EXPECT_EQ(a.Arrays(0).First(), (TPoint{0, 0}));  // a copy, not shared
  try {
    b.Arrays(1);
    FAIL();
  } catch (const EPicSelectionError& e) {
    EXPECT_EQ(std::string(e.what()), "Get Point - index invalid");
  }
  EXPECT_THROW(b.Arrays(-1), EPicSelectionError);
  b.Clear();
  EXPECT_EQ(b.Count(), 0);
  EXPECT_EQ(b.Offset, (TPoint{0, 0}));
}

// ---- Through the selection -----------------------------------------------------------------

TEST(SelectionOutline, PlainRectangleIsItsViewRectangle) {
  TEffectsBitmap parent(40, 50);
  TRectPictureSelection s(&parent, {0, 0, 30, 40}, clWhite, -1);
  s.UpdateOutline({10, 20, 40, 60}, 1);
  EXPECT_EQ(Lines(s.Outline()),
            (std::vector<TLine>{{{10, 20}, {39, 20}, {39, 59}, {10, 59}, {10, 20}}}));
}

// A shaped selection: traced relative to its top-left and moved to the view position; a
// scroll only moves it, a new zoom traces it again.
TEST(SelectionOutline, ScrollMovesZoomRetraces) {
  TEffectsBitmap parent(10, 10);
  parent.FillAll(clWhite);
  parent.SetPixel(3, 4, clBlack);
  TMagicWandPictureSelection s(&parent, {3, 4}, 0, clWhite);
  s.UpdateOutline({12, 16, 16, 20}, 4);
  EXPECT_EQ(Lines(s.Outline()),
            (std::vector<TLine>{{{12, 19}, {12, 16}, {15, 16}, {15, 19}, {12, 19}}}));
  s.UpdateOutline({2, 6, 6, 10}, 4);
  EXPECT_EQ(s.Outline().Offset, (TPoint{2, 6}));
  EXPECT_EQ(Lines(s.Outline()), (std::vector<TLine>{{{2, 9}, {2, 6}, {5, 6}, {5, 9}, {2, 9}}}));
  s.UpdateOutline({3, 4, 4, 5}, 1);
  EXPECT_EQ(Lines(s.Outline()), (std::vector<TLine>{{{3, 4}}}));
  s.Mirror();  // a shape change: the next call traces again even at the same zoom
  EXPECT_EQ(s.OutlineZoom(), -1);
  s.UpdateOutline({3, 4, 4, 5}, 1);
  EXPECT_EQ(s.OutlineZoom(), 1);
  EXPECT_EQ(Lines(s.Outline()), (std::vector<TLine>{{{3, 4}}}));
}

std::string Row(const TXBitmap& b, int y) {
  std::string s;
  for (int x = 0; x < b.Width(); ++x) {
    const TColor c = b.Pixel(x, y);
    s += c == clBlack ? 'B' : c == clWhite ? 'W' : '.';
  }
  return s;
}

struct TDashCase {
  int Phase;
  std::string Expected;
};

class OutlineDashes : public testing::TestWithParam<TDashCase> {};

// A polyline along the top of a 14 x 1 target: the segment leaves out its end point, which
// is then drawn as a segment of its own; the last pixel stays untouched.
TEST_P(OutlineDashes, RunsOfThreeShiftedByThePhase) {
  TXBitmap target(14, 1);
  target.SetPixel(13, 0, RGBColor(1, 2, 3));
  TPicSelectionPoints outline;
  TPicPointArray& line = outline.AddArray();
  line.Add({0, 0});
  line.Add({12, 0});
  DrawOutlineDashes(outline, GetParam().Phase, target);
  EXPECT_EQ(Row(target, 0), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, OutlineDashes,
    testing::Values(TDashCase{0, "WWWBBBWWWBBBW."}, TDashCase{1, "BWWWBBBWWWBBB."},
                    TDashCase{2, "BBWWWBBBWWWBB."}, TDashCase{3, "BBBWWWBBBWWWB."},
                    TDashCase{4, "WBBBWWWBBBWWW."}, TDashCase{5, "WWBBBWWWBBBWW."}),
    [](const auto& caseInfo) { return vltest::CaseName("Phase", caseInfo.param.Phase); });

// Each polyline starts its own pattern; pixels outside the target count but are not drawn.
TEST(OutlineDashes, ClipsAndRestartsPerPolyline) {
  TXBitmap target(4, 3);
  TPicSelectionPoints outline;
  TPicPointArray& a = outline.AddArray();
  a.Add({-3, 0});
  a.Add({3, 0});
  TPicPointArray& b = outline.AddArray();
  b.Add({0, 2});
  b.Add({3, 2});
  outline.AddArray();  // an empty polyline draws nothing
  DrawOutlineDashes(outline, 0, target);
  EXPECT_EQ(Row(target, 0), "BBBW");
  EXPECT_EQ(Row(target, 1), "BBBB");  // black is (0, 0, 0): untouched pixels read as black
  EXPECT_EQ(Row(target, 2), "WWWB");
}

// Steep and shallow diagonal segments take the rounded positions between their ends.
TEST(OutlineDashes, DiagonalSegmentsRoundToNearest) {
  TEffectsBitmap target(5, 5);
  target.FillAll(RGBColor(1, 1, 1));
  TPicSelectionPoints outline;
  TPicPointArray& a = outline.AddArray();
  a.Add({0, 0});
  a.Add({4, 2});  // shallow: y = round(x / 2) -> 0, 0, 1, 2 for x = 0 .. 3 (ties to even)
  a.Add({4, 2});
  DrawOutlineDashes(outline, 3, target);
  EXPECT_EQ(Row(target, 0), "BB...");
  EXPECT_EQ(Row(target, 1), "..B..");
  EXPECT_EQ(Row(target, 2), "...WW");
  TEffectsBitmap steep(3, 5);
  steep.FillAll(RGBColor(1, 1, 1));
  TPicSelectionPoints down;
  down.AddArray().Add({0, 0});
  down.Arrays(0).Add({2, 4});  // x = round(y / 2) -> 0, 0, 1, 2 for y = 0 .. 3, then the end
  DrawOutlineDashes(down, 3, steep);
  EXPECT_EQ(Row(steep, 0), "B..");
  EXPECT_EQ(Row(steep, 1), "B..");
  EXPECT_EQ(Row(steep, 2), ".B.");
  EXPECT_EQ(Row(steep, 3), "..W");
  EXPECT_EQ(Row(steep, 4), "..W");
}

TEST(SelectionOutline, DrawOutlineWorksInPaintCoordinates) {
  TEffectsBitmap parent(20, 20);
  TRectPictureSelection s(&parent, {2, 2, 6, 4}, clWhite, -1);
  TEffectsBitmap target(10, 10);
  target.FillAll(RGBColor(1, 1, 1));
  // The selection covers view pixels (4, 4) .. (11, 7) at zoom 2; the target shows (2, 2) on.
  s.DrawOutline(target, {2, 2, 12, 12}, 2, {4, 4, 12, 8});
  EXPECT_EQ(s.Outline().Offset, (TPoint{2, 2}));
  EXPECT_EQ(Row(target, 2), "..WWWBBBWW");
  EXPECT_EQ(Row(target, 5), "..BBBWWWBB");
  EXPECT_EQ(Row(target, 3), "..W......W");
}

}  // namespace
}  // namespace vl
