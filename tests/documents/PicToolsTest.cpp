// SPDX-License-Identifier: GPL-3.0-or-later
// The drawing tools driven through the real view: mouse events sent to the picture window's
// paint surface, pixels, undo records and notifications asserted.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include "clipboard/VLClipbrd.h"
#include "documents/VLPicChildWn.h"
#include "editing/PictureDocument.h"
#include "editing/ToolState.h"
#include "editing/VLPicEditOps.h"
#include "editing/VLPicTools.h"
#include "editing/VLUndo.h"
#include "imaging/Canvas.h"
#include "imaging/PicSelection.h"
#include "imaging/PictureSnapshot.h"
#include "imaging/Random.h"
#include "imaging/XBitmap.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TestPictures.h"
#include "view/PictureScrollBx.h"

namespace {

using vl::TColor;
using vl::TRect;
using vl::TVLPicChildWin;
using vltest::SamePixels;
// Strong colours set against the default white picture, so that counting one of them finds exactly
// what a tool has painted.
constexpr TColor kRed = vl::RGBColor(255, 0, 0);
constexpr TColor kGreen = vl::RGBColor(0, 200, 0);
constexpr TColor kBlue = vl::RGBColor(0, 0, 255);

// Stands in for the program's main frame. It answers the tools' requests by noting them, so a test
// can read what was asked for.
struct TestFrame : vl::TDocumentFrame {
  // Can be changed by a test, because zooming to a rectangle depends on the space the frame
  // offers.
  QSize Free{800, 600};
  // Starts at -1, which is no colour of a picture, so a readout that was never sent cannot be
  // taken for one.
  TColor Readout = -1;
  int RectToolRequests = 0;
  QSize FreeArea() const override { return Free; }
  void ShowColourReadout(TColor colour) override { Readout = colour; }
  void SelectRectTool() override { ++RectToolRequests; }
};

// A picture window in a document area, the tool state at its defaults.
struct Host {
  // Members go in reverse order, so the area and the window in it are deleted before the frame and
  // the clipboard they were used with.
  vl::TAppClipboardScope Clipboard;
  TestFrame Frame;
  QMdiArea Area;
  TVLPicChildWin* Window = nullptr;
  unsigned Flags = 0;

  explicit Host(const vl::TXBitmap& pixels) {
    // Each test starts from the default tools and sets its own choices afterwards; a choice made
    // before building a Host would be lost here.
    vl::ToolState() = vl::TToolState{};
    Area.resize(1000, 800);
    Area.show();
    Window = new vl::TVLCopyPicChildWin(nullptr, &Frame, &pixels, "New Picture #1");
    Window->OnChange = [this](TVLPicChildWin*, unsigned flags) { Flags |= flags; };
    Area.addSubWindow(Window)->show();
    Window->FitToPicture();
    QApplication::processEvents();
    // Building, showing and fitting may already have notified; clearing last leaves only what the
    // strokes cause.
    Flags = 0;
  }
  // The temporary bitmap lives until the other constructor has returned, so passing it by
  // reference is enough.
  explicit Host(int w = 40, int h = 30, TColor colour = vl::clWhite) : Host(Solid(w, h, colour)) {}
  ~Host() { vl::ToolState() = vl::TToolState{}; }

  static vl::TXBitmap Solid(int w, int h, TColor colour) {
    vl::TXBitmap bitmap(w, h);
    vl::TCanvas canvas(bitmap);
    canvas.Brush.Color = colour;
    canvas.FillRect({0, 0, w, h});
    return bitmap;
  }

  vl::TEffectsBitmap& Picture() { return Window->Bitmap(); }
  vl::TPictureScrollBox& View() { return *Window->PictureScrollBox(); }
  QWidget* Surface() { return View().PaintSurface(); }
  // View point of a picture point.
  QPoint At(int x, int y) {
    // Goes through the view's current mapping, so tests can speak in picture points whatever the
    // zoom or scroll position. The result is valid only until either changes.
    return {View().Mapping().PictureToViewX(x), View().Mapping().PictureToViewY(y)};
  }

  void Press(int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(Surface(), button, Qt::NoModifier, At(x, y));
  }
  void MoveTo(int x, int y) { QTest::mouseMove(Surface(), At(x, y)); }
  void Release(int x, int y, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(Surface(), button, Qt::NoModifier, At(x, y));
  }
  // Presses at the first point, moves through the others and releases at the last. The path must
  // have at least one point; with exactly one there is no move, which makes it a click.
  void Drag(std::vector<QPoint> path, Qt::MouseButton button = Qt::LeftButton) {
    Press(path.front().x(), path.front().y(), button);
    for (std::size_t i = 1; i < path.size(); ++i)
      MoveTo(path[i].x(), path[i].y());
    Release(path.back().x(), path.back().y(), button);
  }
  void Click(int x, int y, Qt::MouseButton button = Qt::LeftButton) { Drag({{x, y}}, button); }
};

// Sends the event with exactly the given position, including (0, 0) and points far outside the
// widget.
void SendMouse(QWidget* widget, QEvent::Type type, QPoint at) {
  // Qt wants the buttons still down after the event: none once the button is released, the left
  // one during a press or a move.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &event);
}

// Right and Bottom are exclusive, so {8, 8, 12, 12} means 16 pixels.
bool AllOf(const vl::TXBitmap& picture, const TRect& r, TColor colour) {
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (picture.Pixel(x, y) != colour) return false;
  return true;
}

int CountOf(const vl::TXBitmap& picture, TColor colour) {
  int count = 0;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      count += picture.Pixel(x, y) == colour;
  return count;
}

// ---- Pen ---------------------------------------------------------------------------------

TEST(PicTools, PenClickPaintsOneFootprintAndUndoes) {
  Host host;
  // A 4 wide pen reaches 2 pixels to the left of and above the point and 1 beyond it, so a click
  // at (10, 10) covers columns and rows 8 to 11.
  vl::ToolState().SetPen(4, vl::TPenShape::Square);
  vl::ToolState().ForegroundColour = kRed;
  host.Click(10, 10);
  EXPECT_TRUE(AllOf(host.Picture(), {8, 8, 12, 12}, kRed));
  // The count over the whole picture shows that no pixel outside the 4 x 4 footprint was touched.
  EXPECT_EQ(CountOf(host.Picture(), kRed), 16);
  EXPECT_TRUE(host.Flags & vl::pcPixels);
  EXPECT_TRUE(host.Window->Modified());
  ASSERT_EQ(host.Window->UndoCount(), 1);
  host.Window->UndoLast();
  EXPECT_EQ(CountOf(host.Picture(), vl::clWhite), 40 * 30);
  EXPECT_FALSE(host.Window->Modified());
}

TEST(PicTools, RightAndMiddleStrokesPaintTheBackgroundAndEndOnTheirOwnRelease) {
  // Both buttons paint with the background colour, and each run starts with its own window and
  // history.
  for (const Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
    Host host;
    vl::ToolState().BackgroundColour = kBlue;
    host.Press(5, 5, button);
    host.MoveTo(15, 5);
    // The stroke remembers the button that began it. If this release ended it, the next move would
    // draw nothing and the pixel at (15, 12) would stay white.
    host.Release(15, 5, Qt::LeftButton);  // not the stroke's button: ignored
    host.MoveTo(15, 20);
    host.Release(15, 20, button);
    host.MoveTo(30, 20);  // after the release: no stroke
    EXPECT_EQ(host.Picture().Pixel(10, 5), kBlue);
    EXPECT_EQ(host.Picture().Pixel(15, 12), kBlue);
    // Lies on the path of the last move, made after the stroke's own button was released.
    EXPECT_EQ(host.Picture().Pixel(25, 20), vl::clWhite);
    EXPECT_EQ(host.Window->UndoCount(), 1);
  }
}

TEST(PicTools, PressOutsideThePictureDoesNothing) {
  Host host(20, 15);
  vl::ToolState().SetPen(5, vl::TPenShape::Round);
  // The view is larger than the picture: its margin lies right of column 19.
  QTest::mousePress(host.Surface(), Qt::LeftButton, Qt::NoModifier, host.At(25, 5));
  // The pointer now enters the picture with the button still down. As the press began no stroke,
  // neither this move nor the release may draw or record.
  QTest::mouseMove(host.Surface(), host.At(10, 5));
  QTest::mouseRelease(host.Surface(), Qt::LeftButton, Qt::NoModifier, host.At(10, 5));
  EXPECT_EQ(CountOf(host.Picture(), vl::clWhite), 20 * 15);
  EXPECT_EQ(host.Window->UndoCount(), 0);
}

TEST(PicTools, WidePensAndShapesOnATinyPictureStayInside) {
  // Any write outside the 1 x 1 picture shows under the address sanitizer.
  for (const vl::TToolIndex tool : {vl::tiPen, vl::tiSpecialPen, vl::tiShapes}) {
    Host host(1, 1);
    vl::ToolState().CurrentTool = tool;
    // All the widths are set in each run, though the run uses one tool. At 500 the pen and the
    // border are far wider than the picture, so nearly all of each footprint has to be clipped
    // away.
    vl::ToolState().SetPen(500, vl::TPenShape::Triangle);
    vl::ToolState().SetSpecialPen(500, vl::TPenShape::LeftSlash);
    vl::ToolState().SpecialPenAction = vl::TSpecialPenAction::Smudge;
    vl::ToolState().ShapeBorderWidth = 500;
    vl::ToolState().ShapeKind = vl::TShapeKind::Ellipse;
    vl::ToolState().ForegroundColour = kRed;
    // (QTest takes the point (0, 0) for the widget's centre.)
    SendMouse(host.Surface(), QEvent::MouseButtonPress, {0, 0});
    // Jumps far outside on both sides, so the segments drawn cross the single pixel or miss it
    // altogether.
    SendMouse(host.Surface(), QEvent::MouseMove, {-3000, 4000});
    SendMouse(host.Surface(), QEvent::MouseMove, {5000, -2000});
    SendMouse(host.Surface(), QEvent::MouseButtonRelease, {5000, -2000});
    // Whatever was clipped, the stroke has to leave exactly one record.
    EXPECT_EQ(host.Window->UndoCount(), 1);
  }
}

// ---- Fill and Special Pen ----------------------------------------------------------------

TEST(PicTools, FillFloodsTheRegionWithTheButtonColour) {
  Host host;
  vl::TCanvas canvas(host.Picture());
  canvas.Brush.Color = vl::clBlack;
  // The wall runs over the full height of the picture, so the flood has no way round its ends.
  canvas.FillRect({20, 0, 21, 30});  // a wall at column 20
  vl::ToolState().CurrentTool = vl::tiFill;
  vl::ToolState().BackgroundColour = kGreen;
  host.Click(3, 3, Qt::RightButton);
  EXPECT_TRUE(AllOf(host.Picture(), {0, 0, 20, 30}, kGreen));
  EXPECT_TRUE(AllOf(host.Picture(), {21, 0, 40, 30}, vl::clWhite));
  EXPECT_EQ(host.Window->UndoCount(), 1);
}

// At 1:n a view pixel is the first picture pixel of its block: the stroke lands there, and the
// reduced picture on screen shows it at once.
class PenAtReducedZoom : public ::testing::TestWithParam<int> {};

TEST_P(PenAtReducedZoom, StrokeLandsWhereThePointerWas) {
  const int n = GetParam();
  // The picture grows with n so that the view shows 50 x 30 pixels at every reduction, and the
  // same view points can be used for all.
  Host host(50 * n, 30 * n);
  // A negative zoom of -n means the picture reduced 1:n.
  host.Window->SetZoom(-n, 0, 0);
  ASSERT_EQ(host.View().Mapping().Reduction, n);
  vl::ToolState().CurrentTool = vl::tiPen;
  vl::ToolState().ForegroundColour = kRed;
  // These are view points, not picture points. At n = 4 the stroke runs from picture point (40,
  // 48) to (160, 48).
  QTest::mousePress(host.Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 12));
  QTest::mouseMove(host.Surface(), QPoint(40, 12));
  QTest::mouseRelease(host.Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 12));
  for (int x = 10 * n; x <= 40 * n; ++x)
    ASSERT_EQ(host.Picture().Pixel(x, 12 * n), kRed) << x;
  // The checks just outside both ends and one row below show that the pen drew a line one picture
  // pixel thick, not whole blocks of n.
  EXPECT_EQ(host.Picture().Pixel(10 * n - 1, 12 * n), vl::clWhite);
  EXPECT_EQ(host.Picture().Pixel(40 * n + 1, 12 * n), vl::clWhite);
  EXPECT_EQ(host.Picture().Pixel(20 * n, 12 * n + 1), vl::clWhite);
  // One red row of n in each block: the block's mean is no longer white, its neighbours are.
  const vl::TXBitmap& screen = host.View().ScreenImage();
  // A reduced pixel mixes its whole block. With a single red row in it the pixel is neither red
  // nor white, so the test can only ask that it is no longer white.
  EXPECT_NE(screen.Pixel(25, 12), vl::clWhite);
  EXPECT_EQ(screen.Pixel(25, 13), vl::clWhite);
  EXPECT_EQ(screen.Pixel(9, 12), vl::clWhite);
  EXPECT_EQ(host.Window->UndoCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Reductions, PenAtReducedZoom, ::testing::Values(2, 3, 4, 16));

TEST(PicTools, ColourReplaceChangesOnlyTheForegroundColourUnderThePen) {
  Host host(vltest::RandomPicture(40, 30, 7));
  vl::TCanvas canvas(host.Picture());
  canvas.Brush.Color = kRed;
  canvas.FillRect({0, 0, 40, 10});
  // Taken after the red band is painted, so it holds what the stroke will find: red in rows 0 to 9
  // and random pixels below.
  const vl::TXBitmap before(host.Picture());
  vl::ToolState().CurrentTool = vl::tiSpecialPen;
  vl::ToolState().SetSpecialPen(8, vl::TPenShape::Square);
  vl::ToolState().ForegroundColour = kRed;
  vl::ToolState().BackgroundColour = kBlue;
  host.Drag({{4, 8}, {30, 8}});
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x) {
      // An 8 wide pen covers 4 pixels before its point and 3 after. From (4, 8) to (30, 8) that is
      // columns 0 to 33 and rows 4 to 11. Rows 10 and 11 lie under the pen but below the band, so
      // their pixels must survive.
      const bool underPen = x >= 0 && x <= 33 && y >= 4 && y <= 11;
      const TColor old = before.Pixel(x, y);
      const TColor expected = underPen && old == kRed ? kBlue : old;
      ASSERT_EQ(host.Picture().Pixel(x, y), expected) << x << "," << y;
    }
}

TEST(PicTools, ColourReplaceDoubleClickRecoloursTheWholePictureWithTwoUndoRecords) {
  Host host(40, 30, kRed);
  vl::ToolState().CurrentTool = vl::tiSpecialPen;
  vl::ToolState().SetSpecialPen(4, vl::TPenShape::Square);
  // The colour looked for is (250, 5, 5) and the picture is (255, 0, 0). They differ by 5 in each
  // channel, so the pen finds its pixels only through this tolerance.
  vl::ToolState().SpecialPenTolerance = 10;
  vl::ToolState().ForegroundColour = vl::RGBColor(250, 5, 5);
  vl::ToolState().BackgroundColour = kGreen;
  // As the window system sends it: press, release, double-click press, release.
  host.Click(20, 20);
  QTest::mouseDClick(host.Surface(), Qt::LeftButton, Qt::NoModifier, host.At(20, 20));
  host.Release(20, 20);
  EXPECT_EQ(CountOf(host.Picture(), kGreen), 40 * 30);
  // The first click and the double click are separate changes, so undoing the second leaves the 4
  // x 4 footprint of the first.
  EXPECT_EQ(host.Window->UndoCount(), 2);
  host.Window->UndoLast();
  // The single click before the double click had recoloured its footprint.
  EXPECT_EQ(CountOf(host.Picture(), kGreen), 16);
}

TEST(PicTools, BrightenAndDarkenMoveTheChannelsByTheOpacity) {
  struct Case {
    vl::TSpecialPenAction Action;
    TColor Expected;
  };
  // 100 + (255 - 100) * 40 / 100 = 162; 100 - 100 * 40 / 100 = 60.
  for (const Case c : {Case{vl::TSpecialPenAction::Brighten, vl::RGBColor(162, 162, 162)},
                       Case{vl::TSpecialPenAction::Darken, vl::RGBColor(60, 60, 60)}}) {
    Host host(20, 20, vl::RGBColor(100, 100, 100));
    vl::ToolState().CurrentTool = vl::tiSpecialPen;
    vl::ToolState().SpecialPenAction = c.Action;
    // A 2 wide pen at (10, 10) covers columns and rows 9 and 10, four pixels, and the click must
    // apply the effect to each of them once.
    vl::ToolState().SetSpecialPen(2, vl::TPenShape::Square);
    host.Click(10, 10);
    EXPECT_TRUE(AllOf(host.Picture(), {9, 9, 11, 11}, c.Expected));
    EXPECT_EQ(CountOf(host.Picture(), c.Expected), 4);
  }
}

// ---- Spray Can ---------------------------------------------------------------------------

TEST(PicTools, SprayCanHeldStillFillsItsRoundFootprint) {
  // The can takes its spots from the library's own random source, so seeding that makes the spray
  // repeatable.
  vl::SetRandomSeed(5);
  Host host;
  vl::ToolState().CurrentTool = vl::tiSprayCan;
  vl::ToolState().SetSprayWidth(9);
  vl::ToolState().SprayOpacity = 100;
  vl::ToolState().ForegroundColour = kRed;
  const vl::TXBitmap footprint = vl::MakePenFootprint(9, vl::TPenShape::Round);
  const int round = CountOf(footprint, vl::clBlack);
  host.Press(20, 15);
  // The press only starts the can. Paint comes later, when the event loop runs, and no events have
  // been processed since.
  EXPECT_EQ(CountOf(host.Picture(), kRed), 0) << "nothing at the press itself";
  // Runs the event loop until the red count reaches that of the round footprint. The limit of five
  // seconds turns a can that never fills it into a failure, not an endless wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return CountOf(host.Picture(), kRed) == round; }, 5000));
  host.Release(20, 15);
  // A 9 wide footprint reaches 4 pixels each way from its centre, so around (20, 15) it starts at
  // (16, 11). The corners outside the circle must have stayed free of paint.
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 9; ++x)
      EXPECT_EQ(host.Picture().Pixel(16 + x, 11 + y) == kRed, footprint.Pixel(x, y) == vl::clBlack);
  const int sprayed = CountOf(host.Picture(), kRed);
  // Events are processed for a moment after the release; a can still running would get its chance
  // to paint.
  QTest::qWait(30);
  EXPECT_EQ(CountOf(host.Picture(), kRed), sprayed) << "the release stops the can";
}

// ---- Shapes ------------------------------------------------------------------------------

vl::TXBitmap ExpectedShape(vl::TXBitmap picture, const TRect& r, vl::TShapeKind kind, int border,
                           TColor colour) {
  // The picture comes in by value, so the shape is drawn on a private copy and the caller's stays
  // clean for the next comparison.
  vl::TCanvas canvas(picture);
  canvas.Pen.Color = colour;
  canvas.Pen.Width = border;
  canvas.Brush.Style = vl::TBrushStyle::Clear;
  // A line takes the two corners as its start and end, so the direction of the drag matters here.
  if (kind == vl::TShapeKind::Line) {
    canvas.MoveTo(r.Left, r.Top);
    canvas.LineTo(r.Right, r.Bottom);
  } else if (kind == vl::TShapeKind::Ellipse || kind == vl::TShapeKind::Circle) {
    canvas.Ellipse(r);
  } else {
    canvas.Rectangle(r);
  }
  return picture;
}

TEST(PicTools, SquaresAndCirclesTakeTheLargestSquareTowardThePointer) {
  struct Case {
    vl::TShapeKind Kind;
    QPoint To;
    // Right may be smaller than Left: the second corner is given on the side the pointer went to,
    // so the rectangle is not put in order.
    TRect Square;
  };
  // The side is the shorter of the two distances. From (10, 10) to (30, 18) they are 20 and 8,
  // giving a corner at (18, 18); to (2, 30) they are 8 leftwards and 20 down, giving (2, 18).
  // Rectangles and lines go to the pointer itself.
  for (const Case c : {Case{vl::TShapeKind::Square, {30, 18}, {10, 10, 18, 18}},
                       Case{vl::TShapeKind::Square, {2, 30}, {10, 10, 2, 18}},
                       Case{vl::TShapeKind::Circle, {30, 18}, {10, 10, 18, 18}},
                       Case{vl::TShapeKind::Rectangle, {30, 18}, {10, 10, 30, 18}},
                       Case{vl::TShapeKind::Line, {30, 18}, {10, 10, 30, 18}}}) {
    Host host(vltest::RandomPicture(40, 30, 3));
    const vl::TXBitmap before(host.Picture());
    vl::ToolState().CurrentTool = vl::tiShapes;
    vl::ToolState().ShapeKind = c.Kind;
    vl::ToolState().ShapeBorderWidth = 3;
    vl::ToolState().ForegroundColour = kRed;
    // The stop at (25, 25) shows a larger shape on the way. Any trace of it left behind would make
    // the final comparison fail.
    host.Drag({{10, 10}, {25, 25}, {c.To.x(), c.To.y()}});
    EXPECT_TRUE(SamePixels(host.Picture(), ExpectedShape(before, c.Square, c.Kind, 3, kRed)))
        << static_cast<int>(c.Kind) << " to " << c.To.x() << "," << c.To.y();
    EXPECT_EQ(host.Window->UndoCount(), 1);
  }
}

TEST(PicTools, RubberBandShowsOnlyTheCurrentShape) {
  Host host(vltest::RandomPicture(40, 30, 4));
  const vl::TXBitmap before(host.Picture());
  vl::ToolState().CurrentTool = vl::tiShapes;
  vl::ToolState().ShapeKind = vl::TShapeKind::Ellipse;
  vl::ToolState().ShapeBorderWidth = 2;
  host.Press(5, 5);
  host.MoveTo(30, 25);
  // The band shrinks from one move to the next, so what lies outside the smaller ellipse must have
  // been put back from the original.
  host.MoveTo(20, 15);
  vl::TXBitmap band(before);
  vl::TCanvas canvas(band);
  // The expected band is drawn on an untouched copy with the same pen set-up, so the two match
  // only if the earlier band is gone completely.
  vl::BeginRubberBand(canvas, vl::TPenStyle::Solid, 2);
  canvas.Ellipse(5, 5, 20, 15);
  EXPECT_TRUE(SamePixels(host.Picture(), band));
  // Ends the stroke, so that the window is not destroyed in the middle of a drag.
  host.Release(20, 15);
}

TEST(PicTools, RightPressDuringAShapeDragCancelsIt) {
  Host host(vltest::RandomPicture(40, 30, 5));
  const vl::TXBitmap before(host.Picture());
  vl::ToolState().CurrentTool = vl::tiShapes;
  vl::ToolState().ShapeKind = vl::TShapeKind::Rectangle;
  vl::ToolState().ShapeStyle = vl::TShapeStyle::Filled;
  host.Press(5, 5);
  host.MoveTo(30, 20);
  // A second button pressed while the left one is still dragging gives up the shape, although the
  // shape has already been shown.
  host.Press(30, 20, Qt::RightButton);
  host.Release(30, 20, Qt::RightButton);
  // The left button is still down from its first press. These two events must not take up the
  // cancelled shape again or draw it on release.
  host.MoveTo(35, 25);
  host.Release(35, 25);
  EXPECT_TRUE(SamePixels(host.Picture(), before));
  EXPECT_EQ(host.Window->Document().Tools().Stroke(), vl::TStrokeButton::None);
}

TEST(PicTools, ShapeDraggedPastTheViewEdgeScrollsIt) {
  Host host(3000, 2000);
  vl::ToolState().CurrentTool = vl::tiShapes;
  vl::TPictureScrollBox& view = host.View();
  const int width = view.ClientWidth();
  ASSERT_EQ(view.HorzScrollBar().Position(), 0);
  QTest::mousePress(host.Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
  // The pointer is 30 pixels beyond the right edge, and the view moves by just that amount.
  QTest::mouseMove(host.Surface(), QPoint(width + 30, 60));
  EXPECT_EQ(view.HorzScrollBar().Position(), 30);
  QTest::mouseMove(host.Surface(), QPoint(0, 60));  // at the left edge: back by the border
  EXPECT_EQ(view.HorzScrollBar().Position(), 29);
  QTest::mouseRelease(host.Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(0, 60));
  // Both heights used, 50 and 60, lie inside the view, so the vertical position must not change.
  EXPECT_EQ(view.VertScrollBar().Position(), 0);
}

TEST(PicTools, FilledShapeCoversItsInside) {
  Host host;
  vl::ToolState().CurrentTool = vl::tiShapes;
  vl::ToolState().ShapeKind = vl::TShapeKind::Rectangle;
  vl::ToolState().ShapeStyle = vl::TShapeStyle::Filled;
  vl::ToolState().BackgroundColour = kGreen;
  host.Drag({{5, 5}, {15, 12}}, Qt::RightButton);
  EXPECT_TRUE(AllOf(host.Picture(), {5, 5, 15, 12}, kGreen));
  // The filled area is 10 x 7, so no border pixel lies outside the rectangle dragged.
  EXPECT_EQ(CountOf(host.Picture(), kGreen), 10 * 7);
}

// ---- Dropper, Drag and Zoom --------------------------------------------------------------

TEST(PicTools, DropperRightClickSetsTheBackgroundWithoutUndo) {
  Host host;
  host.Picture().SetPixel(7, 8, kRed);
  vl::ToolState().CurrentTool = vl::tiDropper;
  // No button is down here: hovering alone reports the colour to the frame.
  host.MoveTo(7, 8);
  EXPECT_EQ(host.Frame.Readout, kRed);
  host.Click(7, 8, Qt::RightButton);
  EXPECT_EQ(vl::ToolState().BackgroundColour, kRed);
  // The right button sets the background; the foreground must still have its default.
  EXPECT_EQ(vl::ToolState().ForegroundColour, vl::clBlack);
  EXPECT_EQ(host.Window->UndoCount(), 0);
}

TEST(PicTools, DragScrollsThePictureWithThePointer) {
  Host host(2000, 1500);
  vl::ToolState().CurrentTool = vl::tiDrag;
  // Scrolled away from the corner first, so that the drag has room to move the picture in both
  // directions.
  host.View().ScrollPictureBy(300, 200);
  const int h = host.View().HorzScrollBar().Position();
  const int v = host.View().VertScrollBar().Position();
  QTest::mousePress(host.Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
  QTest::mouseMove(host.Surface(), QPoint(60, 130));
  QTest::mouseRelease(host.Surface(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 130));
  // The picture follows the pointer, so the scroll positions go the opposite way: 40 to the left
  // raises the horizontal one by 40, and 30 down lowers the vertical one by 30.
  EXPECT_EQ(host.View().HorzScrollBar().Position(), h + 40);
  EXPECT_EQ(host.View().VertScrollBar().Position(), v - 30);
  EXPECT_EQ(host.Window->UndoCount(), 0);
}

// Covers two uses of the tool: a click steps the zoom up or down, and a large enough rectangle is
// fitted to the frame's free area.
TEST(PicTools, ZoomClicksStepAndRectanglesFitTheFreeArea) {
  struct Case {
    int StartZoom;
    Qt::MouseButton Button;
    QSize Free;
    QPoint From, To;  // picture points
    int Expected;
  };
  // The steps go from 1 straight to -2 and back, and -16 is as far down as they go. A 100 x 50
  // rectangle in 800 x 600 gives the smaller of 800 / 100 = 8 and 600 / 50 = 12, so 8. In 2000 x
  // 1000 both quotients are 20, but the zoom stops at 15.
  for (const Case c : {
           Case{3, Qt::LeftButton, {800, 600}, {20, 20}, {20, 20}, 4},
           Case{1, Qt::RightButton, {800, 600}, {20, 20}, {20, 20}, -2},
           Case{-2, Qt::LeftButton, {800, 600}, {20, 20}, {20, 20}, 1},
           Case{-16, Qt::RightButton, {800, 600}, {20, 20}, {20, 20}, -16},
           Case{1, Qt::LeftButton, {800, 600}, {20, 20}, {30, 70}, 2},  // 10 x 50: a click
           Case{1, Qt::LeftButton, {800, 600}, {20, 20}, {120, 70}, 8},
           Case{1, Qt::LeftButton, {2000, 1000}, {20, 20}, {120, 70}, 15},
       }) {
    Host host(200, 150);
    host.Frame.Free = c.Free;
    host.Window->SetZoom(c.StartZoom, 0, 0);
    vl::ToolState().CurrentTool = vl::tiZoom;
    host.Drag({c.From, c.To}, c.Button);
    EXPECT_EQ(host.Window->Zoom(), c.Expected) << c.To.x() << "," << c.To.y();
    EXPECT_EQ(host.Window->UndoCount(), 0);
  }
}

// ---- selections --------------------------------------------------------------------------

// A window made without a frame answers the tools' requests itself: a picked colour goes to the
// tool state alone, and a zoom to a rectangle fits it to an 800 x 600 area.
TEST(PicTools, WindowOutsideAFrameAnswersTheToolRequests) {
  // There is no Host here, so the test has to set the shared tool state itself and put it back at
  // the end.
  vl::ToolState() = vl::TToolState{};
  // No document area takes this window over, so the test owns it and deletes it.
  std::unique_ptr<TVLPicChildWin> window(
      new vl::TVLNewPicChildWin(nullptr, nullptr, "New Picture #1", 200, 150, vl::clWhite));
  window->resize(300, 300);
  window->show();
  QApplication::processEvents();
  window->Bitmap().SetPixel(3, 4, kBlue);
  window->Bitmap().SetPixel(5, 6, kGreen);
  vl::TPicToolDispatch& tools = window->Document().Tools();
  // A copy of the mapping, good for the two picks below. The zoom further down changes the view
  // and therefore uses plain view points.
  const vl::TViewMapping mapping = window->PictureScrollBox()->Mapping();
  // Calls the tools directly, below the level of mouse events. They expect view coordinates, so
  // the picture point is converted first.
  const auto click = [&](vl::TStrokeButton button, vl::TPoint picture) {
    const vl::TPoint at = mapping.PictureToView(picture);
    tools.MouseDown(button, vl::TPressKind::Single, at.X, at.Y);
    tools.MouseUp(button, at.X, at.Y);
  };

  vl::ToolState().CurrentTool = vl::tiDropper;
  click(vl::TStrokeButton::Left, {3, 4});
  click(vl::TStrokeButton::Right, {5, 6});
  EXPECT_EQ(vl::ToolState().ForegroundColour, kBlue);
  EXPECT_EQ(vl::ToolState().BackgroundColour, kGreen);

  vl::ToolState().CurrentTool = vl::tiZoom;
  tools.MouseDown(vl::TStrokeButton::Left, vl::TPressKind::Single, 0, 0);
  tools.MouseMove(100, 100);
  tools.MouseUp(vl::TStrokeButton::Left, 100, 100);
  // The smaller of 800 / 100 = 8 and 600 / 100 = 6 decides.
  EXPECT_EQ(window->Zoom(), 6);  // 100 x 100 picture pixels into 800 x 600
  EXPECT_EQ(window->UndoCount(), 0);
  vl::ToolState() = vl::TToolState{};
}

TEST(PicTools, SelectRectMakesASelectionThatItDragsAndThePenMerges) {
  Host host(vltest::RandomPicture(40, 30, 9));
  const vl::TXBitmap before(host.Picture());
  vl::ToolState().CurrentTool = vl::tiSelectRect;
  vl::ToolState().BackgroundColour = kGreen;
  host.Drag({{5, 5}, {12, 9}, {15, 10}});
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Window->Selection()->SelRect(), (TRect{5, 5, 15, 10}));
  // The press lies inside the selection, so it is moved and not replaced. The pointer goes by (10,
  // 10), which takes {5, 5, 15, 10} to {15, 15, 25, 20}.
  host.Drag({{6, 6}, {16, 16}});
  EXPECT_EQ(host.Window->Selection()->SelRect(), (TRect{15, 15, 25, 20}));
  EXPECT_FALSE(host.Window->Selection()->Dragging);
  // Lifting the selection is one record and dragging it another.
  EXPECT_EQ(host.Window->UndoCount(), 2);

  vl::ToolState().CurrentTool = vl::tiPen;
  vl::ToolState().ForegroundColour = kRed;
  host.Click(16, 16);
  EXPECT_FALSE(host.Window->HasSelection());
  EXPECT_EQ(host.Picture().Pixel(16, 16), kRed);
  // The piece was moved by (10, 10), so the pixel at (20, 18) is the one that stood at (10, 8).
  EXPECT_EQ(host.Picture().Pixel(20, 18), before.Pixel(10, 8)) << "the piece was merged";
  EXPECT_EQ(host.Picture().Pixel(7, 7), kGreen) << "where it was lifted from";
}

// The Dropper picks from the picture with the selection merged; undo floats the selection
// again over the picture as it was, with no copy of it left underneath.
TEST(PicTools, DropperMergesAFloatingSelectionWithAnUndoRecord) {
  Host host(vltest::RandomPicture(40, 30, 11));
  vl::ToolState().CurrentTool = vl::tiSelectRect;
  host.Drag({{5, 5}, {15, 10}});
  host.Drag({{6, 6}, {16, 16}});  // the piece now floats at (15, 15)
  ASSERT_TRUE(host.Window->HasSelection());
  // Copied while the piece floats, so it has the hole at the old place and none of the piece at
  // the new one. This is the picture the undo must show again.
  const vl::TXBitmap under(host.Picture());
  const vl::TXBitmap piece(host.Window->Selection()->Bitmap());
  const int undos = host.Window->UndoCount();

  vl::ToolState().CurrentTool = vl::tiDropper;
  host.Click(16, 16);
  EXPECT_FALSE(host.Window->HasSelection());
  // The piece starts at (15, 15), so the click at (16, 16) falls on its pixel (1, 1). Picking that
  // colour shows that the merge comes before the pick.
  EXPECT_EQ(vl::ToolState().ForegroundColour, piece.Pixel(1, 1)) << "picked from the piece";
  EXPECT_EQ(host.Window->UndoCount(), undos + 1);

  host.Window->UndoLast();
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Window->Selection()->SelRect(), (TRect{15, 15, 25, 20}));
  EXPECT_TRUE(SamePixels(host.Picture(), under)) << "no merged copy under the selection";
  EXPECT_TRUE(SamePixels(host.Window->Selection()->Bitmap(), piece));
}

TEST(PicTools, FreehandAndMagicWandMakeSelections) {
  Host host;
  vl::TCanvas canvas(host.Picture());
  canvas.Brush.Color = kRed;
  canvas.FillRect({10, 10, 20, 20});
  vl::ToolState().CurrentTool = vl::tiMagicWand;
  host.Click(12, 12);
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Window->Selection()->SelRect(), (TRect{10, 10, 20, 20}));

  vl::ToolState().CurrentTool = vl::tiSelectFreehand;
  // The path stops at (2, 3), one pixel short of its start, and still has to give a closed region.
  host.Drag({{2, 2}, {30, 2}, {30, 25}, {2, 25}, {2, 3}});
  ASSERT_TRUE(host.Window->HasSelection());
  EXPECT_EQ(host.Window->Selection()->SelRect().Left, 2);
  EXPECT_EQ(host.Window->Selection()->SelRect().Top, 2);
}

// ---- Text --------------------------------------------------------------------------------

TEST(PicTools, TextBitmapHasTheTextOnWhiteOrOnBlackForWhiteText) {
  const QFont font(QStringLiteral("Sans"), 12);
  const vl::TXBitmap black = vl::MakeTextBitmap(QStringLiteral("Ab\r\nCd"), font, vl::clBlack);
  const vl::TXBitmap oneLine = vl::MakeTextBitmap(QStringLiteral("Ab"), font, vl::clBlack);
  EXPECT_GT(black.Height(), oneLine.Height()) << "line breaks are honoured";
  EXPECT_GT(CountOf(black, vl::clWhite), 0);
  // Fewer white pixels than the bitmap has in all means that some text was drawn; the check does
  // not depend on the shapes of the font.
  EXPECT_LT(CountOf(black, vl::clWhite), black.Width() * black.Height());
  const vl::TXBitmap white = vl::MakeTextBitmap(QStringLiteral("Ab"), font, vl::clWhite);
  // White text would vanish on the usual white ground, so the ground turns black. The corner pixel
  // is expected to lie outside the letters.
  EXPECT_EQ(white.Pixel(0, 0), vl::clBlack);
}

TEST(PicTools, FootprintsFollowWidthAndShape) {
  EXPECT_EQ(CountOf(vl::MakePenFootprint(1, vl::TPenShape::Round), vl::clBlack), 1);
  EXPECT_EQ(CountOf(vl::MakePenFootprint(7, vl::TPenShape::Square), vl::clBlack), 49);
  const vl::TXBitmap round = vl::MakePenFootprint(9, vl::TPenShape::Round);
  EXPECT_EQ(round.Pixel(0, 0), vl::clWhite);
  EXPECT_EQ(round.Pixel(4, 4), vl::clBlack);
  const vl::TXBitmap left = vl::MakePenFootprint(20, vl::TPenShape::LeftSlash);
  // This slash runs from the top left to the bottom right: (1, 1) is on the band and (18, 1), near
  // the other upper corner, is off it. The right slash below is the reverse.
  EXPECT_EQ(left.Pixel(1, 1), vl::clBlack);
  EXPECT_EQ(left.Pixel(18, 1), vl::clWhite);
  const vl::TXBitmap right = vl::MakePenFootprint(20, vl::TPenShape::RightSlash);
  EXPECT_EQ(right.Pixel(18, 1), vl::clBlack);
  EXPECT_EQ(right.Pixel(1, 1), vl::clWhite);
  EXPECT_EQ(vl::ShapeCursor(vl::TShapeKind::Circle, vl::TShapeStyle::Filled), 13);
}

// The two slashes are mirror images, each row of the band one unbroken run.
TEST(PicTools, SlashFootprintsAreSolidMirrorImages) {
  // Odd and even widths from very small to large, since rounding at the band's edges differs
  // between them.
  for (int width : {2, 3, 5, 8, 12, 20, 33, 64}) {
    SCOPED_TRACE(width);
    const vl::TXBitmap left = vl::MakePenFootprint(width, vl::TPenShape::LeftSlash);
    const vl::TXBitmap right = vl::MakePenFootprint(width, vl::TPenShape::RightSlash);
    for (int y = 0; y < width; ++y) {
      int runs = 0;
      for (int x = 0; x < width; ++x) {
        const bool black = right.Pixel(x, y) == vl::clBlack;
        // A run starts at a black pixel with none to its left. Testing x == 0 first keeps the
        // second part from reading column -1.
        if (black && (x == 0 || right.Pixel(x - 1, y) != vl::clBlack)) ++runs;
        // Column x faces column width - 1 - x: at width 5, column 0 is compared with 4 and column
        // 2 with itself.
        EXPECT_EQ(right.Pixel(x, y), left.Pixel(width - 1 - x, y)) << x << ", " << y;
      }
      // None would mean a gap in the slash at this row, and two or more a band with holes in it.
      EXPECT_EQ(runs, 1) << "row " << y;
    }
  }
}

// ---- undo records of strokes -------------------------------------------------------------

// The picture and the floating selection.
struct TWindowState {
  vl::TXBitmap Picture;
  bool HasSelection = false;
  TRect SelRect;
  vl::TXBitmap SelPixels;

  // Copies the pixels, so a later stroke cannot alter a state that is kept for comparison.
  static TWindowState Of(TVLPicChildWin& window) {
    TWindowState s{vl::TXBitmap(window.Bitmap()), window.HasSelection(), {}, {}};
    if (s.HasSelection) {
      s.SelRect = window.Selection()->SelRect();
      s.SelPixels = vl::TXBitmap(window.Selection()->Bitmap());
    }
    return s;
  }
  // Two states without a selection are equal as soon as their pictures are; the selection fields
  // are skipped then.
  bool operator==(const TWindowState& o) const {
    return SamePixels(Picture, o.Picture) && HasSelection == o.HasSelection &&
           (!HasSelection || (SelRect == o.SelRect && SamePixels(SelPixels, o.SelPixels)));
  }
};

// A stroke's record holds only the tiles its segments touch; undo and redo give back the exact
// picture. Random strokes of every tool that records, across tile edges (the picture is three
// tiles wide and many high), with selections lifted, dragged and merged (also by the dropper,
// which merges without a record of its own), a whole-picture change now and then, and undo
// and redo, each checked against the state it must give back.
TEST(PicTools, RandomStrokesUndoAndRedoToTheirStates) {
  vl::SetRandomSeed(11);
  Host host(vltest::RandomPicture(600, 170, 4));
  TVLPicChildWin& w = *host.Window;
  // At zoom 1 a picture distance equals the same distance in the view. Otherwise the random points
  // below would not reach the tiles they are meant for.
  ASSERT_EQ(host.At(599, 169) - host.At(0, 0), QPoint(599, 169)) << "the picture at zoom 1";
  // Together with the seed of the library's own random source above, this makes the choices of the
  // run repeatable.
  std::mt19937 rng(20270104);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto point = [&] { return QPoint(pick(600), pick(170)); };
  auto path = [&](int points) {
    std::vector<QPoint> p;
    for (int i = 0; i < points; ++i)
      p.push_back(point());
    return p;
  };
  std::vector<TWindowState> expected;  // the state each record in the history was made in
  std::vector<TWindowState> redone;    // the state each undo left, newest last
  // Holds five states at most, the same as the history, and lets go of the oldest first.
  auto keep = [](std::vector<TWindowState>& states, TWindowState state) {
    states.push_back(std::move(state));
    if (states.size() > 5) states.erase(states.begin());
  };
  // A press can merge a selection, lift one or draw, so the helper does not assume that the stroke
  // recorded. It compares the newest action before and after, and keeps the state only if a new
  // one has appeared.
  auto recorded = [&](auto&& op) {
    const vl::TVLBaseUndoAction* newest = w.Document().UndoActions().Actions(0);
    TWindowState state = TWindowState::Of(w);
    op();
    if (w.Document().UndoActions().Actions(0) == newest) return;
    keep(expected, std::move(state));
    redone.clear();
  };
  // New colours at each step, so that strokes are unlikely to paint over a place with what is
  // already there.
  auto colours = [&] {
    auto byte = [&] { return static_cast<std::uint8_t>(pick(256)); };
    vl::ToolState().ForegroundColour = vl::RGBColor(byte(), byte(), byte());
    vl::ToolState().BackgroundColour = vl::RGBColor(byte(), byte(), byte());
  };
  const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::RightButton};
  const vl::TShapeKind kinds[] = {vl::TShapeKind::Line, vl::TShapeKind::Square,
                                  vl::TShapeKind::Rectangle, vl::TShapeKind::Circle,
                                  vl::TShapeKind::Ellipse};
  const vl::TSpecialPenAction actions[] = {
      vl::TSpecialPenAction::ColourReplace, vl::TSpecialPenAction::Smudge,
      vl::TSpecialPenAction::Brighten, vl::TSpecialPenAction::Darken};

  std::string trace;
  for (int step = 0; step < 160; ++step) {
    // Values 0 to 10 make a change or a pick, 11 undoes and 12 redoes.
    const int choice = pick(13);
    trace += std::to_string(choice) + (w.HasSelection() ? "s " : " ");
    colours();
    switch (choice) {
      case 0:
        vl::ToolState().CurrentTool = vl::tiPen;
        vl::ToolState().SetPen(1 + pick(40), vl::TPenShape::Round);
        recorded([&] { host.Drag(path(2 + pick(3)), buttons[pick(2)]); });
        break;
      case 1:
        vl::ToolState().CurrentTool = vl::tiSpecialPen;
        vl::ToolState().SpecialPenAction = actions[pick(4)];
        vl::ToolState().SpecialPenTolerance = pick(120);
        vl::ToolState().SetSpecialPen(1 + pick(30), vl::TPenShape::Square);
        recorded([&] { host.Drag(path(2 + pick(3)), buttons[pick(2)]); });
        break;
      case 2:
        vl::ToolState().CurrentTool = vl::tiShapes;
        vl::ToolState().ShapeKind = kinds[pick(5)];
        vl::ToolState().ShapeStyle = pick(2) ? vl::TShapeStyle::Filled : vl::TShapeStyle::Outlined;
        vl::ToolState().ShapeBorderWidth = 1 + pick(12);
        // One to four points, so some shapes are a press and a release at one place, without any
        // move.
        recorded([&] { host.Drag(path(1 + pick(4)), buttons[pick(2)]); });
        break;
      case 3:
        vl::ToolState().CurrentTool = vl::tiFill;
        vl::ToolState().FillTolerance = pick(60);
        recorded([&] { host.Click(pick(600), pick(170), buttons[pick(2)]); });
        break;
      case 4:
        vl::ToolState().CurrentTool = vl::tiSelectRect;
        recorded([&] { host.Drag(path(2)); });
        break;
      case 5:
        // Dragged when pressed on, else merged and a new band.
        vl::ToolState().CurrentTool = vl::tiSelectRect;
        if (w.HasSelection()) {
          const TRect r = w.Selection()->SelRect();
          // The middle of the selection's bounds. A rectangular piece is always hit there, but one
          // with an irregular outline may not be.
          const QPoint from((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
          recorded([&] { host.Drag({from, point()}); });
        }
        break;
      case 6:
        vl::ToolState().CurrentTool = vl::tiSelectFreehand;
        recorded([&] { host.Drag(path(3 + pick(3))); });
        break;
      case 7:
        vl::ToolState().CurrentTool = vl::tiMagicWand;
        vl::ToolState().MagicWandTolerance = pick(80);
        recorded([&] { host.Click(pick(600), pick(170)); });
        break;
      case 8:
        vl::ToolState().CurrentTool = vl::tiDropper;
        // With nothing floating the pick leaves the history alone, and the helper then drops the
        // state it took.
        recorded([&] { host.Click(pick(600), pick(170)); });
        break;
      case 9:
        vl::ToolState().CurrentTool = vl::tiSprayCan;
        vl::ToolState().SetSprayWidth(1 + pick(50));
        vl::ToolState().SprayOpacity = 90;
        recorded([&] {
          const QPoint at = point();
          // The comma makes the press happen first. A selection that the press merges is thus
          // already part of this state, and only paint can make the window differ from it.
          const TWindowState pressed = (host.Press(at.x(), at.y()), TWindowState::Of(w));
          // The can paints from the event loop, so the test waits for a first visible change; an
          // immediate release could end the stroke before any spray.
          EXPECT_TRUE(QTest::qWaitFor([&] { return !(TWindowState::Of(w) == pressed); }, 5000));
          host.Release(at.x(), at.y());
        });
        break;
      case 10:
        recorded([&] { w.EditOps().BrightenPic(pick(60) - 30, vl::TAdjustCall::Final); });
        break;
      case 11:
        if (!expected.empty()) {
          // Becomes the state a redo must bring back, so it is taken while the change is still in
          // place.
          TWindowState before = TWindowState::Of(w);
          ASSERT_TRUE(w.UndoLast());
          EXPECT_TRUE(TWindowState::Of(w) == expected.back()) << trace;
          expected.pop_back();
          keep(redone, std::move(before));
        }
        break;
      default:
        if (!redone.empty()) {
          TWindowState before = TWindowState::Of(w);
          ASSERT_TRUE(w.RedoLast());
          EXPECT_TRUE(TWindowState::Of(w) == redone.back()) << trace;
          redone.pop_back();
          keep(expected, std::move(before));
        }
        break;
    }
    // The model and the window must agree after each step; a record too many or too few stops the
    // test right where it arose.
    ASSERT_EQ(w.UndoCount(), static_cast<int>(expected.size())) << "step " << step;
    ASSERT_EQ(w.RedoCount(), static_cast<int>(redone.size())) << "step " << step;
  }
  // Undoes what remains, newest first, down to the oldest state still held.
  while (!expected.empty()) {
    ASSERT_TRUE(w.UndoLast());
    EXPECT_TRUE(TWindowState::Of(w) == expected.back()) << trace;
    expected.pop_back();
  }
}

// The first stroke on a picture copies the tiles under its footprint and nothing more; the
// record of a whole-picture operation after it shares every tile the stroke left alone.
TEST(PicTools, FirstStrokeCopiesOnlyTheTilesItTouches) {
  constexpr int kW = vl::TPictureSnapshot::kTileWidth, kH = vl::TPictureSnapshot::kTileHeight;
  // Three bytes for each pixel of a tile. Starting with a size_t keeps the whole product in that
  // type.
  constexpr std::size_t kTileBytes = std::size_t{3} * kW * kH;
  // Three tiles wide and ten high, 30 in all, so a record that copied everything would be far
  // larger than the four expected.
  Host host(vltest::RandomPicture(3 * kW, 10 * kH, 8));
  const vl::TXBitmap before(host.Picture());
  vl::ToolState().SetPen(4, vl::TPenShape::Square);
  // Columns kW - 3 .. kW + 20 and rows 2 kH - 2 .. 2 kH + 1: four tiles.
  host.Drag({{kW - 1, 2 * kH}, {kW + 10, 2 * kH}, {kW + 18, 2 * kH}});
  const auto* record = dynamic_cast<const vl::TVLPicGenUndoAction*>(
      host.Window->Document().UndoActions().Actions(0));
  ASSERT_NE(record, nullptr);
  ASSERT_NE(record->PictureCopy(), nullptr);
  // The stroke crosses one tile border in each direction, at column kW and at row 2 * kH, so it
  // touches 2 x 2 tiles. Bytes shared with other copies are not its own and would not belong in
  // this figure.
  EXPECT_EQ(record->PictureCopy()->OwnBytes(), 4 * kTileBytes);
  // The copy lacks the tiles the stroke never touched; undoing must leave those as they are in the
  // picture.
  EXPECT_FALSE(record->PictureCopy()->Complete());
  const vl::TXBitmap drawn(host.Picture());

  host.Window->EditOps().BrightenPic(10, vl::TAdjustCall::Final);
  ASSERT_TRUE(host.Window->UndoLast());
  // The later record covers the whole picture and has to restore the drawn state even though it
  // shares tiles with the stroke's record.
  EXPECT_TRUE(SamePixels(host.Picture(), drawn));
  ASSERT_TRUE(host.Window->UndoLast());
  EXPECT_TRUE(SamePixels(host.Picture(), before));
  // One redo brings back only the stroke; the brightening is still waiting to be redone.
  ASSERT_TRUE(host.Window->RedoLast());
  EXPECT_TRUE(SamePixels(host.Picture(), drawn));
}

// A command during a stroke (a shortcut with the button held) finds the stroke's record
// whole, so that undoing both gives back the picture from before the stroke.
TEST(PicTools, ActionDuringAStrokeLeavesTheStrokesRecordWhole) {
  Host host(vltest::RandomPicture(600, 200, 6));
  const vl::TXBitmap before(host.Picture());
  vl::ToolState().SetPen(9, vl::TPenShape::Round);
  host.Press(10, 10);
  host.MoveTo(100, 20);
  // Called with the button down. The flip moves pixels in tiles the stroke has not saved yet, so
  // the stroke's record must be made complete before the picture turns.
  host.Window->EditOps().FlipPic();
  // Flipped back by the undo, this part lies away from the tiles drawn before the flip.
  host.MoveTo(550, 60);
  host.Release(550, 60);
  // The flip is the newer record and is taken back first; the second undo then takes back the
  // stroke, whose last part was drawn after the flip.
  ASSERT_TRUE(host.Window->UndoLast());
  ASSERT_TRUE(host.Window->UndoLast());
  EXPECT_TRUE(SamePixels(host.Picture(), before));
}

// The Dropper's merge of a floating selection after an undo is a change with its own record:
// it ends the redo, and undoing it gives back the state the earlier undo left.
TEST(PicTools, TheDroppersMergeAfterAnUndoIsUndoneToTheStateTheUndoLeft) {
  Host host(vltest::RandomPicture(600, 100, 12));
  vl::ToolState().CurrentTool = vl::tiSelectRect;
  vl::ToolState().BackgroundColour = kGreen;
  host.Drag({{250, 10}, {300, 40}});
  // Presses inside the selection and moves it by (230, 50), far enough to tell its old place from
  // the new one.
  host.Drag({{270, 20}, {500, 70}});
  // Takes back the move only. The selection floats at its first place again, and the move is
  // waiting to be redone.
  ASSERT_TRUE(host.Window->UndoLast());
  const TWindowState undone = TWindowState::Of(*host.Window);
  vl::ToolState().CurrentTool = vl::tiDropper;
  // The click is well away from the selection; the Dropper merges it all the same, wherever it
  // picks.
  host.Click(5, 5);
  ASSERT_FALSE(host.Window->HasSelection());
  // The merge is a new change, so the undone move can no longer be redone on top of it.
  EXPECT_EQ(host.Window->RedoCount(), 0);
  ASSERT_TRUE(host.Window->UndoLast());
  EXPECT_TRUE(TWindowState::Of(*host.Window) == undone);
}

}  // namespace
