// SPDX-License-Identifier: GPL-3.0-or-later
// The Viewer: its surface and origin for pictures and visible rectangles, the inverted frame,
// the floating selection, pointing with the mouse, the redraw lock, the frame button's hint
// and setting. Real widgets offscreen; the surface's pixels are read back.
#include "view/ViewerFrm.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <QImage>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "controls/XGraphicCtrls.h"
#include "controls/XPanels.h"
#include "imaging/PicSelection.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/PaneTestSupport.h"
#include "tests/view/ViewTestSupport.h"

namespace {

using vl::TEffectsBitmap;
using vl::TRect;
using vl::TViewerForm;
using vl::TViewerRedraw;
using vl::test::FrameWithPanel;
using vl::test::MemorySettings;
using vltest::GradientColour;
using vltest::GradientPicture;

constexpr char kKey[] = "Vermilux\\Viewer";

struct ViewerFixture : ::testing::Test {
  ViewerFixture() {
    viewer = std::make_unique<TViewerForm>(t.Panel, kKey, &t.Frame, settings.Opener());
    // The panel's inner area is 200 x 159: the panel 206 x 165 above the 30-pixel button row.
    viewer->resize(206, 165 + TViewerForm::kPinButtonPanelHeight);
    viewer->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(viewer.get()));
    EXPECT_EQ(viewer->ViewerPanel()->size(), QSize(206, 165));
  }
  void Show(TEffectsBitmap& picture, const TRect& visible) {
    viewer->LockRedraw();
    viewer->SetPicture(&picture);
    viewer->SetViewRect(visible);
    viewer->UnlockRedraw();
  }
  vl::TColor ImagePixel(int x, int y) const { return viewer->OffScreenImage().Pixel(x, y); }

  MemorySettings settings;
  FrameWithPanel t;
  std::unique_ptr<TViewerForm> viewer;
};

struct OriginCase {
  int PictureWidth, PictureHeight;
  TRect Visible;
  QRect Surface;  // in the panel
  vl::TPoint Origin;
};

class ViewerOrigin : public ViewerFixture, public ::testing::WithParamInterface<OriginCase> {};

TEST_P(ViewerOrigin, SurfaceAndOriginFollowPictureAndVisibleRectangle) {
  const OriginCase& c = GetParam();
  TEffectsBitmap picture;
  picture.Assign(GradientPicture(c.PictureWidth, c.PictureHeight));
  Show(picture, c.Visible);
  EXPECT_EQ(viewer->ViewSurface()->geometry(), c.Surface);
  EXPECT_EQ(viewer->ViewOrigin().X, c.Origin.X);
  EXPECT_EQ(viewer->ViewOrigin().Y, c.Origin.Y);
  EXPECT_EQ(viewer->FrameRect(), c.Visible);
  // The image is the picture 1:1 from the origin on.
  const int w = c.Surface.width();
  const int h = c.Surface.height();
  for (const auto& [x, y] : {std::pair{0, 0}, {w - 1, h - 1}, {w / 2, h / 3}})
    EXPECT_EQ(ImagePixel(x, y), GradientColour(x + c.Origin.X, y + c.Origin.Y));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerOrigin,
    ::testing::Values(
        // A small picture gets a surface of its size, centred, and is shown whole.
        OriginCase{100, 80, {0, 0, 100, 80}, QRect(53, 42, 100, 80), {0, 0}},
        // The centre 25 - 100 is negative: the origin stays at 0.
        OriginCase{1000, 1000, {0, 0, 50, 40}, QRect(3, 3, 200, 159), {0, 0}},
        // Clamped to picture size less surface size.
        OriginCase{1000, 1000, {950, 960, 1000, 1000}, QRect(3, 3, 200, 159), {800, 841}},
        OriginCase{1000, 1000, {500, 500, 540, 530}, QRect(3, 3, 200, 159), {420, 436}},
        // As wide as the surface: origin X is 0 whatever the rectangle.
        OriginCase{200, 1000, {150, 500, 200, 530}, QRect(3, 3, 200, 159), {0, 436}}));

// The Viewer shows the picture part through the profile's transform, the frame drawn over it
// in its own colours, and the picture keeps its pixels.
TEST_F(ViewerFixture, ShowsThePictureInDisplayColours) {
  TEffectsBitmap picture;
  picture.Assign(GradientPicture(1000, 1000));
  const TEffectsBitmap original(picture);
  const TRect visible{500, 500, 540, 530};  // origin (420, 436)
  Show(picture, visible);
  const std::vector<std::uint8_t> profile = vltest::WideGamutProfile();
  const auto transform = vl::SrgbTransformFor(vl::TBytes(profile));
  ASSERT_NE(transform, nullptr);
  viewer->SetDisplayTransform(transform);
  const vl::TXBitmap converted = transform->Converted(picture);
  for (const auto& [x, y] : {std::pair{0, 0}, {199, 158}, {100, 30}, {17, 120}})
    EXPECT_EQ(ImagePixel(x, y), converted.Pixel(x + 420, y + 436)) << x << "," << y;
  for (int y = 0; y < picture.Height(); y += 37)
    ASSERT_EQ(0, std::memcmp(picture.ScanLine(y), original.ScanLine(y), 1000 * 3)) << y;
  viewer->SetDisplayTransform(nullptr);
  EXPECT_EQ(ImagePixel(100, 30), GradientColour(520, 466));
}

TEST_F(ViewerFixture, FrameIsInvertedOnlyWhileTheButtonIsDownAndSelectionIsDrawn) {
  TEffectsBitmap picture;
  picture.Assign(GradientPicture(1000, 1000));
  const TRect visible{420, 436, 470, 476};  // origin (345, 377)
  Show(picture, visible);
  ASSERT_EQ(viewer->ViewOrigin().X, 345);
  const int fx = visible.Left - 345;
  const int fy = visible.Top - 377;
  EXPECT_EQ(ImagePixel(fx, fy), GradientColour(420, 436));
  EXPECT_EQ(viewer->FrameSB()->toolTip(), "Display window frame");
  EXPECT_EQ(viewer->FrameSB()->statusTip(), "Display frame around picture area that's in view");

  QTest::mouseClick(viewer->FrameSB(), Qt::LeftButton);
  EXPECT_EQ(viewer->FrameSB()->toolTip(), "Hide window frame");
  const auto inverted = [](vl::TColor c) { return c ^ 0xFFFFFF; };
  // A two-pixel pen inside the rectangle.
  EXPECT_EQ(ImagePixel(fx, fy), inverted(GradientColour(420, 436)));
  EXPECT_EQ(ImagePixel(fx + 1, fy + 1), inverted(GradientColour(421, 437)));
  EXPECT_EQ(ImagePixel(fx + 2, fy + 2), GradientColour(422, 438));
  EXPECT_EQ(ImagePixel(fx + 49, fy + 20), inverted(GradientColour(469, 456)));
  EXPECT_EQ(ImagePixel(fx + 50, fy + 20), GradientColour(470, 456));

  // What is on the screen is the image.
  const QImage shown = viewer->ViewSurface()->grab().toImage();
  EXPECT_EQ(shown.pixel(fx, fy), vl::test::Inverted(GradientColour(420, 436)));

  // A floating selection moved into the part shown is drawn there.
  vl::TRectPictureSelection selection(&picture, {0, 0, 10, 10}, vl::clWhite, -1);
  selection.MoveTo(400, 400);
  viewer->SetSelection(&selection);
  viewer->Redraw();
  EXPECT_EQ(ImagePixel(400 - 345 + 3, 400 - 377 + 4), GradientColour(3, 4));
}

TEST_F(ViewerFixture, LeftPressAndDragPointAtPictureCoordinatesOtherButtonsDoNothing) {
  TEffectsBitmap picture;
  picture.Assign(GradientPicture(1000, 1000));
  Show(picture, {950, 960, 1000, 1000});  // origin (800, 841)
  std::vector<QPoint> points;
  viewer->OnPicturePoint = [&](TViewerForm*, int x, int y) { points.emplace_back(x, y); };
  QWidget* surface = viewer->ViewSurface();
  QTest::mousePress(surface, Qt::RightButton, {}, QPoint(5, 5));
  QTest::mouseRelease(surface, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_TRUE(points.empty());

  QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(10, 12));
  QMouseEvent move(QEvent::MouseMove, QPointF(30, 40), surface->mapToGlobal(QPointF(30, 40)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &move);
  EXPECT_EQ(points, (std::vector<QPoint>{{810, 853}, {830, 881}}));

  // The document went away during the drag: the drag ends, no more points.
  viewer->ClearPicture(TViewerRedraw::Redraw);
  EXPECT_FALSE(viewer->Dragging());
  QMouseEvent later(QEvent::MouseMove, QPointF(50, 50), surface->mapToGlobal(QPointF(50, 50)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &later);
  QTest::mouseRelease(surface, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(points.size(), 2u);
}

TEST_F(ViewerFixture, WithoutAPictureTheSurfaceShowsTheButtonFace) {
  viewer->ClearPicture(TViewerRedraw::Redraw);
  const QColor face = viewer->palette().color(QPalette::Button);
  EXPECT_EQ(ImagePixel(7, 7), vl::RGBColor(static_cast<std::uint8_t>(face.red()),
                                           static_cast<std::uint8_t>(face.green()),
                                           static_cast<std::uint8_t>(face.blue())));
}

TEST_F(ViewerFixture, RedrawWaitsForTheLockAndAnUnlockAtZeroDoesNothing) {
  TEffectsBitmap picture;
  picture.Assign(GradientPicture(300, 300));
  Show(picture, {0, 0, 50, 50});
  picture.SetPixel(0, 0, vl::clBlack);
  viewer->UnlockRedraw();
  EXPECT_EQ(viewer->RedrawLock(), 0);
  EXPECT_EQ(ImagePixel(0, 0), GradientColour(0, 0));
  viewer->LockRedraw();
  viewer->Redraw();
  EXPECT_EQ(ImagePixel(0, 0), GradientColour(0, 0));
  viewer->UnlockRedraw();
  EXPECT_EQ(ImagePixel(0, 0), vl::clBlack);
}

TEST_F(ViewerFixture, ResizingThePaneLaysTheSurfaceOutAgain) {
  TEffectsBitmap picture;
  picture.Assign(GradientPicture(1000, 1000));
  Show(picture, {500, 500, 540, 530});
  viewer->resize(306, 265 + TViewerForm::kPinButtonPanelHeight);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->ViewSurface()->width() == 300; }));
  EXPECT_EQ(viewer->ViewSurface()->height(), 259);
  EXPECT_EQ(viewer->ViewOrigin().X, 520 - 150);
  EXPECT_EQ(viewer->OffScreenImage().Width(), 300);
}

TEST_F(ViewerFixture, DisplayFrameIsKeptInTheSettings) {
  viewer->FrameSB()->click();
  viewer.reset();
  EXPECT_EQ(settings.Key(kKey)["DisplayFrame"], "Yes");
  EXPECT_EQ(settings.Key(kKey)["Width"], "206");
  TViewerForm again(t.Panel, kKey, &t.Frame, settings.Opener());
  EXPECT_TRUE(again.FrameSB()->isChecked());
  EXPECT_EQ(again.FrameSB()->toolTip(), "Hide window frame");
}

}  // namespace
