// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/SelectRectBMP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestNames.h"

namespace vl {
namespace {

// A sizing-rectangle bitmap of w x h grey pixels showing rect.
struct TShown {
  TSelectRectBitmap Bitmap;
  std::vector<bool> Events;  // the Visible argument of every OnChange

  TShown(int w, int h, std::uint8_t handle, TRect rect) : Bitmap(handle) {
    Bitmap.SetSize(w, h);
    for (int y = 0; y < h; ++y)
      std::memset(Bitmap.ScanLine(y), 100, Bitmap.Stride());
    // The first rectangle is (-1, -1, -1, -1): the far corner first, then the near one.
    Bitmap.SetBottomRight(rect.Right, rect.Bottom);
    Bitmap.SetTopLeft(rect.Left, rect.Top);
    Bitmap.OnChange = [this](TSelectRectBitmap* sender, bool visible) {
      EXPECT_EQ(sender, &Bitmap);
      Events.push_back(visible);
    };
  }
  // 'X' for an inverted pixel (155), '.' for an untouched one.
  std::string Row(int y) const {
    std::string s;
    for (int x = 0; x < Bitmap.Width(); ++x)
      s += Bitmap.Pixel(x, y) == RGBColor(155, 155, 155) ? 'X' : '.';
    return s;
  }
};

TEST(SelectRectBitmap, StartsHiddenWithNoRectangle) {
  TSelectRectBitmap b(6);
  EXPECT_FALSE(b.ShowRect());
  EXPECT_FALSE(b.Modified);
  EXPECT_EQ(b.HandleSize(), 6);
  EXPECT_EQ(b.SelRect(), (TRect{-1, -1, -1, -1}));
}

TEST(SelectRectBitmap, HandleBands) {
  TShown s(120, 70, 6, {10, 10, 110, 60});
  const TSelectRectBitmap& b = s.Bitmap;
  EXPECT_EQ(b.TopInner, 16);
  EXPECT_EQ(b.BottomInner, 54);
  EXPECT_EQ(b.LeftInner, 16);
  EXPECT_EQ(b.RightInner, 104);
  EXPECT_EQ(b.MidXStart, 58);
  EXPECT_EQ(b.MidXEnd, 63);
  EXPECT_EQ(b.MidYStart, 33);
  EXPECT_EQ(b.MidYEnd, 38);
}

struct THitCase {
  TPoint Point;
  int Code;
  TCursorId Cursor;
};

class SelectRectHitTest : public testing::TestWithParam<THitCase> {};

TEST_P(SelectRectHitTest, CodeAndCursor) {
  TShown s(120, 70, 6, {10, 10, 110, 60});
  const THitCase& c = GetParam();
  EXPECT_EQ(s.Bitmap.HitTest(c.Point.X, c.Point.Y), c.Code);
  EXPECT_EQ(s.Bitmap.CursorAt(c.Point.X, c.Point.Y, 7), 7);  // hidden: always the default
  s.Bitmap.SetShowRect(true);
  EXPECT_EQ(s.Bitmap.CursorAt(c.Point.X, c.Point.Y, 7), c.Cursor);
}

INSTANTIATE_TEST_SUITE_P(
    Points, SelectRectHitTest,
    testing::Values(THitCase{{12, 12}, 1, crSizeNWSE}, THitCase{{60, 12}, 2, crSizeNS},
                    THitCase{{105, 12}, 3, crSizeNESW}, THitCase{{10, 35}, 4, crSizeWE},
                    THitCase{{105, 35}, 5, crSizeWE}, THitCase{{15, 59}, 6, crSizeNESW},
                    THitCase{{62, 54}, 7, crSizeNS}, THitCase{{109, 59}, 8, crSizeNWSE},
                    THitCase{{60, 35}, 9, crSizeAll}, THitCase{{30, 12}, 9, crSizeAll},
                    THitCase{{63, 12}, 9, crSizeAll},   // MidXEnd is exclusive
                    THitCase{{110, 60}, 9, crSizeAll},  // InRect includes Right and Bottom
                    THitCase{{110, 12}, 9, crSizeAll},  // the top band ends before Right
                    THitCase{{5, 5}, 0, 7}, THitCase{{111, 35}, 0, 7}),
    [](const auto& caseInfo) {
      return vltest::CaseName("At", caseInfo.param.Point.X, "_", caseInfo.param.Point.Y);
    });

// A hand-drawn frame: handle size 2 on (0, 0, 8, 8) in a 10 x 10 picture. The side handles are
// two pixels wide on the left and one on the right (the right side itself is column 7).
TEST(SelectRectBitmap, FramePixels) {
  TShown s(10, 10, 2, {0, 0, 8, 8});
  s.Bitmap.SetShowRect(true);
  const std::vector<std::string> expected{
      "XXXXXXXX..",  //
      "XX..XX.X..",  //
      "X......X..",  //
      "X......X..",  //
      "XX.....X..",  //
      "XX.....X..",  //
      "X......X..",  //
      "XXXXXXXX..",  //
      "..........",  //
      "..........",  //
  };
  for (int y = 0; y < 10; ++y)
    EXPECT_EQ(s.Row(y), expected[y]) << y;
}

TEST(SelectRectBitmap, ShowingTwiceRestoresThePixelsAndReportsVisible) {
  TShown s(60, 40, 5, {-3, 4, 50, 45});
  std::vector<std::uint8_t> before(s.Bitmap.Bits(), s.Bitmap.Bits() + s.Bitmap.ByteSize());
  s.Bitmap.SetShowRect(true);
  EXPECT_NE(0, std::memcmp(before.data(), s.Bitmap.Bits(), before.size()));
  s.Bitmap.SetShowRect(true);  // unchanged: nothing
  s.Bitmap.SetShowRect(false);
  EXPECT_EQ(0, std::memcmp(before.data(), s.Bitmap.Bits(), before.size()));
  EXPECT_EQ(s.Events, (std::vector<bool>{true, true}));
}

// Between the top and bottom edges the frame stops at column Width - 2.
TEST(SelectRectBitmap, RightSideAtTheLastColumnIsNotDrawn) {
  TShown s(12, 6, 2, {2, 1, 13, 5});
  s.Bitmap.SetShowRect(true);
  EXPECT_EQ(s.Row(1), "..XXXXXXXXXX");
  EXPECT_EQ(s.Row(2), "..XX...XX...");  // left handle, top middle handle, no right side
  EXPECT_EQ(s.Row(3), "..XX........");
  EXPECT_EQ(s.Row(4), "..XXXXXXXXXX");
}

struct TSetterCase {
  std::string Name;
  std::function<void(TSelectRectBitmap&)> Set;
  TRect Expected;
};

class SelectRectSetters : public testing::TestWithParam<TSetterCase> {};

// Each setter keeps the frame in the pixels: after it, erasing the frame leaves the plain
// picture again.
TEST_P(SelectRectSetters, NewEdgesModifiedAndOneEvent) {
  TShown s(60, 40, 4, {10, 10, 30, 20});
  const std::vector<std::uint8_t> plain(s.Bitmap.Bits(), s.Bitmap.Bits() + s.Bitmap.ByteSize());
  s.Bitmap.SetShowRect(true);
  s.Events.clear();
  s.Bitmap.Modified = false;
  GetParam().Set(s.Bitmap);
  EXPECT_EQ(s.Bitmap.SelRect(), GetParam().Expected);
  EXPECT_TRUE(s.Bitmap.Modified);
  EXPECT_EQ(s.Events, (std::vector<bool>{true}));
  s.Bitmap.SetShowRect(false);
  EXPECT_EQ(0, std::memcmp(plain.data(), s.Bitmap.Bits(), plain.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Setters, SelectRectSetters,
    testing::Values(
        TSetterCase{"MoveTo", [](TSelectRectBitmap& b) { b.MoveTo(-5, 30); }, {-5, 30, 15, 40}},
        TSetterCase{"SetTop", [](TSelectRectBitmap& b) { b.SetTop(3); }, {10, 3, 30, 20}},
        TSetterCase{
            "SetTopBeyondBottom", [](TSelectRectBitmap& b) { b.SetTop(25); }, {10, 20, 30, 20}},
        TSetterCase{
            "SetLeftBeyondRight", [](TSelectRectBitmap& b) { b.SetLeft(45); }, {30, 10, 30, 20}},
        TSetterCase{
            "SetTopLeft", [](TSelectRectBitmap& b) { b.SetTopLeft(2, 40); }, {2, 20, 30, 20}},
        TSetterCase{
            "SetTopRight", [](TSelectRectBitmap& b) { b.SetTopRight(0, 0); }, {10, 0, 10, 20}},
        TSetterCase{"SetRight", [](TSelectRectBitmap& b) { b.SetRight(55); }, {10, 10, 55, 20}},
        TSetterCase{"SetBottom", [](TSelectRectBitmap& b) { b.SetBottom(2); }, {10, 10, 30, 10}},
        TSetterCase{"SetBottomLeft",
                    [](TSelectRectBitmap& b) { b.SetBottomLeft(12, 39); },
                    {12, 10, 30, 39}},
        TSetterCase{"SetBottomRight",
                    [](TSelectRectBitmap& b) { b.SetBottomRight(40, 25); },
                    {10, 10, 40, 25}}),
    [](const auto& caseInfo) { return caseInfo.param.Name; });

// Each handle of the diagram moves the edges it sits on, to (2, 38) here; the inside and the
// outside move none.
TEST(SelectRectBitmap, HandlesMoveTheEdgesTheySitOn) {
  const TRect expected[] = {{10, 10, 30, 20}, {2, 20, 30, 20},  {10, 20, 30, 20}, {10, 20, 10, 20},
                            {2, 10, 30, 20},  {10, 10, 10, 20}, {2, 10, 30, 38},  {10, 10, 30, 38},
                            {10, 10, 10, 38}, {10, 10, 30, 20}};
  for (int handle = 0; handle <= 9; ++handle) {
    TShown s(40, 40, 4, {10, 10, 30, 20});
    s.Bitmap.SetEdges(TSelectRectBitmap::EdgesOfHandle(handle), 2, 38);
    EXPECT_EQ(s.Bitmap.SelRect(), expected[handle]) << "handle " << handle;
  }
}

TEST(SelectRectBitmap, UnchangedValuesDoNothingAndHiddenChangesReportHidden) {
  TShown s(40, 40, 4, {10, 10, 30, 20});
  s.Bitmap.Modified = false;
  s.Bitmap.SetLeft(10);
  s.Bitmap.SetBottomRight(30, 20);
  s.Bitmap.MoveTo(10, 10);
  EXPECT_FALSE(s.Bitmap.Modified);
  EXPECT_TRUE(s.Events.empty());
  s.Bitmap.SetRight(35);
  EXPECT_EQ(s.Events, (std::vector<bool>{false}));
  EXPECT_EQ(s.Row(10), std::string(40, '.'));  // nothing drawn while hidden
}

// A descendant (the print preview's page) adds its own limits by overriding the virtual
// operations; the setters go through its handle computation.
class TLimitedRect : public TSelectRectBitmap {
 public:
  TLimitedRect() : TSelectRectBitmap(4) {}
  int HandleCalls = 0;
  void CalcHandles() override {
    ++HandleCalls;
    TSelectRectBitmap::CalcHandles();
  }
  void SetEdges(unsigned edges, int x, int y) override {
    if (edges & kRightEdge) x = std::min(x, 50);
    TSelectRectBitmap::SetEdges(edges, x, y);
  }
};

TEST(SelectRectBitmap, DescendantsOverrideHandlesAndSetters) {
  TLimitedRect b;
  b.SetSize(60, 60);
  TSelectRectBitmap& base = b;
  base.SetBottomRight(20, 20);
  base.SetTopLeft(0, 0);
  base.SetRight(80);
  EXPECT_EQ(b.SelRect(), (TRect{0, 0, 50, 20}));
  EXPECT_EQ(b.HandleCalls, 3);
}

// Middle handles of a rectangle reaching left of the picture stay in its middle.
TEST(SelectRectBitmap, NegativeEdgesKeepMiddleHandles) {
  TShown s(60, 40, 4, {0, 0, 20, 20});
  s.Bitmap.MoveTo(-30, -10);
  EXPECT_EQ(s.Bitmap.SelRect(), (TRect{-30, -10, -10, 10}));
  EXPECT_EQ(s.Bitmap.MidXStart, -20 - 2 + 1);
  EXPECT_EQ(s.Bitmap.MidYStart, 0 - 2 + 1);
  EXPECT_EQ(s.Bitmap.HitTest(-29, 0), 4);
}

}  // namespace
}  // namespace vl
