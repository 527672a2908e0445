// SPDX-License-Identifier: GPL-3.0-or-later
// Random sequences of tool strokes, editing operations, undos and redos on a picture document
// without a window, checked against a model the test keeps: the state before each recorded
// change (what undo must give back) and the state before each undo (what redo must give back).
// A failure names the seed, the step and the steps before it; setting VL_ORACLE_SEED runs that
// seed again. At the end the whole sequence is run once more on a fresh document and must end
// in the same state, so that the printed steps reproduce what they did.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <QFont>
#include <QSize>
#include <QString>

#include <gtest/gtest.h>

#include "editing/DocumentSite.h"
#include "editing/PictureDocument.h"
#include "editing/ToolState.h"
#include "editing/VLPicEditOps.h"
#include "editing/VLPicTools.h"
#include "editing/VLUndo.h"
#include "imaging/Canvas.h"
#include "imaging/PicSelection.h"
#include "imaging/XBitmap.h"
#include "tests/support/PictureHelpers.h"

namespace {

using vl::TAdjustCall;
using vl::TColor;
using vl::TPoint;
using vl::TRect;

// ---- a document without a window ---------------------------------------------------------

// A view of a fixed size and scroll position that draws nothing but keeps its update bracket
// honest; the Zoom tool zooms it.
class TQuietView : public vl::TDocumentView {
 public:
  static constexpr int kClientWidth = 64;
  static constexpr int kClientHeight = 48;

  // Keeps a reference to the picture instead of a copy, so the picture has to outlive the view,
  // and its current size is read again whenever the visible rectangle is asked for.
  explicit TQuietView(const vl::TEffectsBitmap& picture)
      : picture_(picture), screen_(kClientWidth, kClientHeight), canvas_(screen_) {}

  vl::TViewMapping Mapping() const override { return mapping_; }
  int ClientWidth() const override { return kClientWidth; }
  int ClientHeight() const override { return kClientHeight; }
  int MaxScrollX() const override { return 0; }
  int MaxScrollY() const override { return 0; }
  // Both corners are clamped to the picture. A view reaching past the picture stops at its edge,
  // and a picture that has become smaller than the scroll position gives an empty rectangle, not
  // one with right before left.
  TRect VisiblePicRect() const override {
    const int left = std::min(mapping_.ViewToPictureX(0), picture_.Width());
    const int top = std::min(mapping_.ViewToPictureY(0), picture_.Height());
    return {left, top, std::min(picture_.Width(), mapping_.ViewToPictureX(kClientWidth)),
            std::min(picture_.Height(), mapping_.ViewToPictureY(kClientHeight))};
  }
  void RepaintPictureRect(const TRect&, int) override {}
  void RefreshPicture() override {}
  void PictureSizeChanged() override {}
  // Counts nested brackets. The test reads the count through OpenUpdates after each step and
  // expects 0, so a BeginUpdate without its EndUpdate fails at the step that left it open.
  void BeginUpdate() override { ++updates_; }
  void EndUpdate() override { --updates_; }
  void ScrollPictureBy(int, int) override {}
  vl::TCanvas& ViewCanvas() override { return canvas_; }
  void InvalidateView(const TRect&) override {}
  void SetViewCursor(vl::TCursorId) override {}

  int OpenUpdates() const { return updates_; }
  /// Other values than zoom levels leave the zoom, as in the window. Reduced, the view is
  /// scrolled by one view pixel: n picture pixels.
  void Zoom(int zoom) {
    if (vl::IsZoomLevel(zoom)) mapping_ = vl::TViewMapping::ForLevel(zoom, zoom >= 1 ? 3 : 1, 1);
  }

 private:
  const vl::TEffectsBitmap& picture_;
  // Zoomed and scrolled by part of a block, so that the tools' view points go through the
  // mapping's snapping from the start.
  vl::TViewMapping mapping_{2, 3, 1};
  // Has to stay declared before canvas_: members are initialised in declaration order, and canvas_
  // is built on this bitmap.
  vl::TXBitmap screen_;
  vl::TCanvas canvas_;
  int updates_ = 0;
};

class TMemoryClipboard : public vl::TPictureClipboard {
 public:
  // Holds one item at a time. The bitmap and its transparent colour are replaced together, so a
  // paste does not combine one copy's pixels with another's colour.
  void CopyBitmap(const vl::TXBitmap& bitmap, TColor transparent) override {
    item_ = bitmap;
    transparent_ = transparent;
  }
  // Passing -1 overwrites a transparent colour left behind by an earlier CopyBitmap.
  void CopyPicture(const vl::TXBitmap& picture) override { CopyBitmap(picture, -1); }
  bool HasItems() const override { return item_.has_value(); }
  // HasItems() must be true before this is called, because dereferencing an empty optional is
  // undefined behaviour.
  void PasteFirst(vl::TXBitmap& picture, TColor& transparent) override {
    picture = *item_;
    transparent = transparent_;
  }

 private:
  std::optional<vl::TXBitmap> item_;
  TColor transparent_ = -1;
};

class TNoTextRequests : public vl::TToolRequests {
 public:
  // The room of the view itself, so that a zoom to a rectangle fits it to the view.
  QSize FreeArea() const override { return {TQuietView::kClientWidth, TQuietView::kClientHeight}; }
  bool AskForText(QString&, QFont&, TColor&, TColor, const TTextDrawer&) override { return false; }
};

// Stands in for the window and records what the document reports, for the test loop to check after
// each step. The view, the clipboard and the counters belong to the site, so a second document
// starts with an empty clipboard and an unzoomed view of its own.
class TQuietSite : public vl::TPictureDocumentSite {
 public:
  explicit TQuietSite(const vl::TEffectsBitmap& picture) : view_(picture) {}

  vl::TDocumentView& View() override { return view_; }
  vl::TToolRequests& ToolRequests() override { return requests_; }
  vl::TPictureClipboard& Clipboard() override { return clipboard_; }
  bool IsActive() const override { return true; }
  void BeginBusy() override { ++busy_; }
  void EndBusy() override { --busy_; }
  void ReportError(const QString& text) override { errors_ += text.toStdString() + "; "; }
  bool FitView(int, int) override { return false; }
  // Drops the position that comes with the zoom. The scroll position follows from the zoom level
  // alone, in TQuietView::Zoom, which keeps a replay simple to reproduce.
  void SetZoom(int zoom, int, int) override { view_.Zoom(zoom); }
  // Collects the flags with OR, since one step may report several changes in separate calls.
  void Changed(vl::TPicChangeFlags flags) override { flags_ |= flags; }
  void ModifiedChanged(bool) override {}
  void UndoCountChanged(int count) override { reportedUndoCount_ = count; }
  void HookSelection(vl::TPictureSelection&) override {}

  const TQuietView& QuietView() const { return view_; }
  int Busy() const { return busy_; }
  const std::string& Errors() const { return errors_; }
  // Reads and clears in one go, so that flags of one step cannot satisfy the checks of the next.
  vl::TPicChangeFlags TakeFlags() { return std::exchange(flags_, 0); }
  int ReportedUndoCount() const { return reportedUndoCount_; }

 private:
  TQuietView view_;
  TNoTextRequests requests_;
  TMemoryClipboard clipboard_;
  int busy_ = 0;
  std::string errors_;
  vl::TPicChangeFlags flags_ = 0;
  // Starts at 0 to agree with a new document's empty history, because the test compares the two
  // even before a count has been reported.
  int reportedUndoCount_ = 0;
};

// The order of the members matters: Site is built on Picture, and Document on both. Destruction
// runs the other way round, so Document goes while the picture and the site still exist.
struct TQuietDocument {
  vl::TEffectsBitmap Picture;
  TQuietSite Site{Picture};
  vl::TPictureDocument Document{Picture, Site};

  // Runs after Site and Document have been built on the still empty picture. The view sees the new
  // size because it holds a reference.
  explicit TQuietDocument(const vl::TXBitmap& start) { Picture.Assign(start); }
};

// ---- what a user sees of a document ------------------------------------------------------

constexpr TColor kNotSelected = vl::RGBColor(1, 2, 3);

// A snapshot by value, which stays as it was while the document goes on changing. Zoom, clipboard,
// tool settings and the history itself are not part of it, so undo and redo are not expected to
// bring those back.
struct TDocumentState {
  vl::TXBitmap Picture;
  bool Modified = false;
  bool HasSelection = false;
  TRect SelRect;
  vl::TEffectsBitmap SelPixels;  ///< the selected pixels, kNotSelected elsewhere

  static TDocumentState Of(const vl::TPictureDocument& document) {
    TDocumentState s;
    s.Picture = document.Bitmap();
    s.Modified = document.Modified();
    if (const vl::TPictureSelection* selection = document.Selection()) {
      s.HasSelection = true;
      s.SelRect = selection->SelRect();
      s.SelPixels.SetSize(s.SelRect.Width(), s.SelRect.Height());
      // Filled before drawing, so that pixels the selection leaves alone have one known colour in
      // both states. Two selections with the same rectangle but another shape then differ in their
      // pixels.
      s.SelPixels.FillAll(kNotSelected);
      selection->DrawPart(s.SelRect, s.SelPixels);
    }
    return s;
  }

  // Empty when equal, else what differs.
  std::string DifferenceFrom(const TDocumentState& o) const {
    std::ostringstream d;
    if (!vltest::SamePixels(Picture, o.Picture))
      d << "picture " << Picture.Width() << "x" << Picture.Height() << " against "
        << o.Picture.Width() << "x" << o.Picture.Height() << " or its pixels; ";
    if (Modified != o.Modified) d << "modified " << Modified << " against " << o.Modified << "; ";
    // A chain, because the later comparisons need the earlier ones to agree: rectangles are
    // compared when both states have a selection, and pixels when the rectangles match too. Two
    // states without a selection add nothing here.
    if (HasSelection != o.HasSelection)
      d << "selection " << HasSelection << " against " << o.HasSelection << "; ";
    else if (HasSelection && !(SelRect == o.SelRect))
      d << "selection rectangle differs; ";
    else if (HasSelection && !vltest::SamePixels(SelPixels, o.SelPixels))
      d << "selection pixels differ; ";
    return d.str();
  }
};

// ---- the steps ---------------------------------------------------------------------------

class TRandom {
 public:
  explicit TRandom(std::uint64_t seed) : state_(seed) {}
  // splitmix64: the same numbers on every platform and library.
  std::uint64_t Next() {
    // The state moves on by a constant before it is mixed, so a seed of 0 works like another one.
    // The arithmetic is unsigned and wraps around by definition.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Gives 0 to n - 1. n has to be at least 1, since n = 0 would divide by zero. Each call uses up
  // one number of the sequence, so adding, dropping or reordering a draw changes what a given seed
  // does from there on.
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
  // Both ends are included: Between(4, 30) is 4 + Below(27), thus 4 to 30. high must not be below
  // low.
  int Between(int low, int high) { return low + Below(high - low + 1); }
  bool OneIn(int n) { return Below(n) == 0; }

 private:
  std::uint64_t state_;
};

// The order is relied on twice: kStepNames is indexed by these values, and RandomOperation draws
// from the range Clear to Paste. A new operation belongs between those two, with its name at the
// same place in kStepNames.
enum class TStepKind {
  Stroke,
  Undo,
  Redo,
  Clear,
  GreyScale,
  Negative,
  Flip,
  Mirror,
  Resize,
  Resample,
  Enlarge,
  Rotate,
  Brighten,
  Gamma,
  Blur,
  AdjustRGB,
  Crop,
  SelectAll,
  Copy,
  Cut,
  Paste,
};

const char* const kStepNames[] = {
    "stroke", "undo",       "redo",     "clear",      "grey scale", "negative", "flip",
    "mirror", "resize",     "resample", "enlarge",    "rotate",     "brighten", "gamma",
    "blur",   "adjust RGB", "crop",     "select all", "copy",       "cut",      "paste"};
// Indexed by the value of TToolIndex itself, so it has to list the tools in the order of that
// enumeration, including those RandomStroke does not pick.
const char* const kToolNames[] = {
    "pen",     "fill", "special pen", "spray can",        "shapes",          "text",
    "dropper", "drag", "zoom",        "select rectangle", "select freehand", "magic wand"};
const char* const kButtonNames[] = {"none", "left", "right", "middle"};

// One step, with everything it depends on, so that it can be run again.
struct TStep {
  TStepKind Kind = TStepKind::Undo;
  // Strokes: the tool, its settings, the button and the view points of press, moves and
  // release; a second press with another button during the stroke cancels a shape.
  vl::TToolIndex Tool = vl::tiPen;
  vl::TStrokeButton Button = vl::TStrokeButton::Left;
  bool DoubleClick = false;
  bool CancelMidway = false;
  // The first point is the press, the last one the release, and those between are moves. RunStroke
  // needs at least one point, and RandomStroke makes two to eight.
  std::vector<TPoint> Points;
  int Width = 1;
  int Shape = 0;
  int Style = 0;
  int Action = 0;
  int Tolerance = 0;
  bool Transparent = false;
  TColor Foreground = 0;
  TColor Background = 0;
  // Operations: their values; adjustments are previewed Previews times before the final call
  // (or the cancel).
  int A = 0;
  int B = 0;
  int C = 0;
  int Previews = 0;
  bool Cancel = false;

  std::string Describe() const {
    std::ostringstream d;
    d << kStepNames[static_cast<int>(Kind)];
    if (Kind == TStepKind::Stroke) {
      d << " " << kToolNames[Tool] << " " << kButtonNames[static_cast<int>(Button)]
        << (DoubleClick ? " double" : "") << (CancelMidway ? " cancelled" : "") << " width "
        << Width << " shape " << Shape << " style " << Style << " action " << Action
        << " tolerance " << Tolerance << (Transparent ? " transparent" : "") << " points";
      for (const TPoint& p : Points)
        d << " (" << p.X << "," << p.Y << ")";
    } else if (Kind != TStepKind::Undo && Kind != TStepKind::Redo) {
      d << " values " << A << " " << B << " " << C << " previews " << Previews
        << (Cancel ? " cancelled" : "");
    }
    return d.str();
  }
};

const TColor kPalette[] = {vl::clBlack, vl::clWhite, vl::RGBColor(200, 30, 30),
                           vl::RGBColor(20, 160, 60), vl::RGBColor(40, 40, 220)};

TColor PaletteColour(TRandom& r) {
  return kPalette[r.Below(static_cast<int>(std::size(kPalette)))];
}

// View points around the picture shown: mostly on it, some beyond its edges.
TPoint ViewPoint(TRandom& r, const vl::TPictureDocument& document) {
  // The range follows the current zoom. A picture shown 40 view pixels wide gives x from -4 to 44;
  // one wider than the client area is cut to 64 and gives -4 to 68.
  const vl::TViewMapping mapping = document.View().Mapping();
  const int w = std::min(mapping.ViewExtent(document.Bitmap().Width()), TQuietView::kClientWidth);
  const int h = std::min(mapping.ViewExtent(document.Bitmap().Height()), TQuietView::kClientHeight);
  // Braces evaluate their items from left to right, so x is drawn before y with every compiler. As
  // arguments of an ordinary function call the two draws could come in either order, and a seed
  // would not mean the same steps everywhere.
  return {r.Between(-4, w + 4), r.Between(-4, h + 4)};
}

TStep RandomStroke(TRandom& r, const vl::TPictureDocument& document) {
  // Drawn with equal chance per entry. The rectangle selection stands here twice and so comes up
  // in 2 of 11 strokes; text and spray can are not listed.
  static const vl::TToolIndex kTools[] = {
      vl::tiPen,        vl::tiFill,           vl::tiSpecialPen, vl::tiShapes,
      vl::tiDrag,       vl::tiZoom,           vl::tiDropper,    vl::tiSelectRect,
      vl::tiSelectRect, vl::tiSelectFreehand, vl::tiMagicWand};
  TStep s;
  s.Kind = TStepKind::Stroke;
  s.Tool = kTools[r.Below(static_cast<int>(std::size(kTools)))];
  // The Zoom tool zooms in with the left button and out with the right: as often one as the
  // other, so that the zoom wanders over the whole range, reductions included.
  const bool right = s.Tool == vl::tiZoom ? r.OneIn(2) : r.OneIn(4);
  s.Button = right ? vl::TStrokeButton::Right : vl::TStrokeButton::Left;
  // The second draw is made just for the special pen, so the number of draws depends on the tool.
  // That stays reproducible because the tool comes from the same sequence.
  s.DoubleClick = s.Tool == vl::tiSpecialPen && r.OneIn(4);
  s.CancelMidway = s.Tool == vl::tiShapes && r.OneIn(5);
  s.Width = r.Between(1, 5);
  // One number serves as pen shape and as shape kind in SetTools, so 0 to 4 has to be valid for
  // both enumerations.
  s.Shape = r.Below(5);
  s.Style = r.Below(2);
  s.Action = r.Below(4);
  s.Tolerance = r.Below(3) * 40;
  s.Transparent = r.OneIn(3);
  s.Foreground = PaletteColour(r);
  s.Background = PaletteColour(r);
  const vl::TPictureSelection* selection = document.Selection();
  if (selection && r.OneIn(2)) {
    // Pressed on the floating selection: the selection tools drag it.
    const TRect sel = selection->SelRect();
    // Right and Bottom lie one past the last pixel: a piece 3 wide at column 2 has Left 2 and
    // Right 5, and columns 2 to 4 are drawn. The selection must be at least one pixel wide and
    // high, or Between gets an empty range.
    s.Points.push_back(document.View().Mapping().PictureToView(
        {r.Between(sel.Left, sel.Right - 1), r.Between(sel.Top, sel.Bottom - 1)}));
  } else {
    s.Points.push_back(ViewPoint(r, document));
  }
  // The loop adds moves + 1 points, the last one being the release. With moves = 0 the stroke is a
  // press and a release, without a move at which CancelMidway could act.
  const int moves = r.Between(0, 6);
  for (int i = 0; i <= moves; ++i)
    s.Points.push_back(ViewPoint(r, document));
  return s;
}

TStep RandomOperation(TRandom& r) {
  TStep s;
  s.Kind = static_cast<TStepKind>(
      r.Between(static_cast<int>(TStepKind::Clear), static_cast<int>(TStepKind::Paste)));
  // The values are drawn for all operations alike and RunOperation fits them to the one chosen. A
  // and B serve directly as a new size, from 4x4 to 30x24, and with an offset as signed amounts: A
  // - 15 is -11 to 15.
  s.A = r.Between(4, 30);
  s.B = r.Between(4, 24);
  s.C = r.Below(9);
  s.Previews = r.Below(3);
  // A cancel needs a preview to take back, so it is not drawn when Previews is 0.
  s.Cancel = s.Previews > 0 && r.OneIn(3);
  s.Background = PaletteColour(r);
  return s;
}

TStep RandomStep(TRandom& r, const vl::TPictureDocument& document) {
  // Of 20 rolls, 0 to 3 undo, 4 and 5 redo, 6 to 13 make a stroke and 14 to 19 an operation. Undo
  // comes twice as often as redo, and new changes often enough to fill the history up to its
  // limit.
  const int roll = r.Below(20);
  TStep history;
  history.Kind = roll < 4 ? TStepKind::Undo : TStepKind::Redo;
  if (roll < 6) return history;
  if (roll < 14) return RandomStroke(r, document);
  return RandomOperation(r);
}

// The tool state is shared by all documents of the process and outlives a stroke. Writing these
// fields again before each stroke makes the stroke depend on its step and not on what an earlier
// one left there, which the replay relies on.
void SetTools(const TStep& s) {
  vl::TToolState& state = vl::ToolState();
  state.CurrentTool = s.Tool;
  state.ForegroundColour = s.Foreground;
  state.BackgroundColour = s.Background;
  state.SetPen(s.Width, static_cast<vl::TPenShape>(s.Shape));
  state.SetSpecialPen(s.Width, static_cast<vl::TPenShape>(s.Shape));
  state.SpecialPenAction = static_cast<vl::TSpecialPenAction>(s.Action);
  state.SpecialPenTolerance = s.Tolerance;
  state.FillTolerance = s.Tolerance;
  state.MagicWandTolerance = s.Tolerance;
  state.ShapeKind = static_cast<vl::TShapeKind>(s.Shape);
  state.ShapeStyle = static_cast<vl::TShapeStyle>(s.Style);
  state.ShapeBorderWidth = s.Width;
  state.TransparentSelection = s.Transparent;
}

void RunStroke(vl::TPictureDocument& document, const TStep& s) {
  SetTools(s);
  vl::TPicToolDispatch& tools = document.Tools();
  const vl::TPressKind kind = s.DoubleClick ? vl::TPressKind::DoubleClick : vl::TPressKind::Single;
  tools.MouseDown(s.Button, kind, s.Points.front().X, s.Points.front().Y);
  // Stops before the last point, which is kept for the release: with 8 points the moves are 1 to
  // 6.
  for (std::size_t i = 1; i + 1 < s.Points.size(); ++i) {
    tools.MouseMove(s.Points[i].X, s.Points[i].Y);
    // The other button is pressed and released after the first move. The remaining moves and the
    // release of the first button are still sent, so the tools also have to cope with the rest of
    // a stroke already cancelled.
    if (s.CancelMidway && i == 1) {
      const auto other =
          s.Button == vl::TStrokeButton::Left ? vl::TStrokeButton::Right : vl::TStrokeButton::Left;
      tools.MouseDown(other, vl::TPressKind::Single, s.Points[i].X, s.Points[i].Y);
      tools.MouseUp(other, s.Points[i].X, s.Points[i].Y);
    }
  }
  tools.MouseUp(s.Button, s.Points.back().X, s.Points.back().Y);
}

// Runs one adjustment as its dialog does: previews, then the final call or the cancel.
template <class Adjust>
void RunAdjustment(vl::TVLPicEditOps& ops, const TStep& s, Adjust&& adjust) {
  // The index goes on into the final call, so each call gets its own value: with Previews = 2 the
  // previews get 0 and 1 and the final call gets 2. A final result built on a preview instead of
  // the original picture would thus show up.
  for (int i = 0; i < s.Previews; ++i)
    adjust(TAdjustCall::Preview, i);
  if (s.Cancel)
    ops.CancelPreview();
  else
    adjust(TAdjustCall::Final, s.Previews);
}

void RunOperation(vl::TPictureDocument& document, const TStep& s) {
  vl::TVLPicEditOps& ops = document.EditOps();
  // Set for all operations, including those that get the colour as an argument, so that a colour
  // left by an earlier stroke cannot influence the result.
  vl::ToolState().BackgroundColour = s.Background;
  switch (s.Kind) {
    case TStepKind::Clear:
      return ops.ClearPic();
    case TStepKind::GreyScale:
      return ops.GreyScalePic();
    case TStepKind::Negative:
      return ops.NegativePic();
    case TStepKind::Flip:
      return ops.FlipPic();
    case TStepKind::Mirror:
      return ops.MirrorPic();
    case TStepKind::Resize:
      return ops.ResizePic(s.A, s.B);
    case TStepKind::Resample:
      return ops.ResamplePic(s.A, s.B);
    case TStepKind::Enlarge: {
      const vl::TEffectsBitmap& p = document.Bitmap();
      // Grows from the size the picture has now: C = 7 adds 7 columns and 3 rows, with placement 7
      // % 3 = 1. C = 0 asks for the size it already has.
      return ops.EnlargePicCanvas(p.Width() + s.C, p.Height() + s.C / 2, s.Background,
                                  static_cast<vl::TEffectsBitmap::TCanvasPlacement>(s.C % 3));
    }
    case TStepKind::Rotate:
      // With A = 10 and two previews the angles are 70 and 81, then 92 for the final call.
      return RunAdjustment(ops, s, [&](TAdjustCall call, int i) {
        ops.RotatePic((s.A * 7 + i * 11) % 360, s.Background, call);
      });
    case TStepKind::Brighten:
      return RunAdjustment(
          ops, s, [&](TAdjustCall call, int i) { ops.BrightenPic(s.A - 15 + i * 3, call); });
    case TStepKind::Gamma:
      // Runs from 0.5 to 1.5. C + i = 5 gives exactly 1.0, the exponent that leaves values as they
      // are.
      return RunAdjustment(ops, s, [&](TAdjustCall call, int i) {
        ops.GammaCorrectPic(0.5 + 0.1 * (s.C + i), call);
      });
    case TStepKind::Blur:
      // C % 4 + i may be 0, so a blur of strength 0 is among the cases; the largest is 0.5 * 5 =
      // 2.5.
      return RunAdjustment(
          ops, s, [&](TAdjustCall call, int i) { ops.BlurPic(0.5 * (s.C % 4 + i), call); });
    case TStepKind::AdjustRGB:
      // Red stays within -11 to 15, green within -10 to 12 and blue within -20 to 20. Just the
      // green amount changes from one preview to the next.
      return RunAdjustment(ops, s, [&](TAdjustCall call, int i) {
        ops.AdjustRGBPic(s.A - 15, s.B - 14 + i, s.C * 5 - 20, call);
      });
    case TStepKind::Crop:
      return ops.CropPic();
    case TStepKind::SelectAll:
      return ops.SelectAll();
    case TStepKind::Copy:
      ops.CopyPic();
      return;
    case TStepKind::Cut:
      ops.CutPic();
      return;
    case TStepKind::Paste:
      ops.PasteIntoPic();
      return;
    // The test loop runs these kinds itself. They are named here instead of using a default, so
    // that a compiler can warn when a new kind has no case.
    case TStepKind::Stroke:
    case TStepKind::Undo:
    case TStepKind::Redo:
      return;
  }
}

// ---- the model ---------------------------------------------------------------------------

// How many actions were put on the history since newest was the newest one.
int NewActionsSince(vl::TVLUndoActionFactory& history, const vl::TVLBaseUndoAction* newest) {
  // Walks from index 0, the newest action, towards older ones. newest is compared by address and
  // not dereferenced, so it may have been dropped from the history meanwhile; if it is not found,
  // the result is the whole count.
  int count = 0;
  while (count < history.Count() && history.Actions(count) != newest)
    ++count;
  return count;
}

struct OracleCase {
  std::uint64_t Seed;
  int UndoLimit;
  int Steps;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OracleCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const OracleCase& c, std::ostream* os) {
  *os << "seed " << c.Seed;
}

class PictureDocumentOracle : public ::testing::TestWithParam<OracleCase> {
 protected:
  // The default limit and the tool state belong to the whole process. TearDown runs after a failed
  // ASSERT too, so tests that follow get both back whatever happened here.
  void SetUp() override { savedLimit_ = vl::TVLUndoActionFactory::DefaultLimit(); }
  void TearDown() override {
    vl::TVLUndoActionFactory::SetDefaultLimit(savedLimit_);
    vl::ToolState() = vl::TToolState{};
  }

 private:
  int savedLimit_ = vl::TVLUndoActionFactory::kLimit;
};

std::uint64_t SeedFor(const OracleCase& c) {
  // Replaces the seed in all cases, while limit and step count stay those of the case. To repeat a
  // failure, look at the case that reported it. Text that is not a number reads as 0.
  if (const char* seed = std::getenv("VL_ORACLE_SEED")) return std::strtoull(seed, nullptr, 10);
  return c.Seed;
}

// The steps before the failing one, for the message.
std::string Trail(const std::vector<TStep>& steps, std::size_t failing) {
  std::string trail;
  // At most six steps: failing = 10 lists 4 to 9, failing = 3 lists 0 to 2. The test before
  // subtracting keeps the unsigned index from wrapping around.
  const std::size_t first = failing > 6 ? failing - 6 : 0;
  for (std::size_t i = first; i < failing; ++i)
    trail += "\n  step " + std::to_string(i) + ": " + steps[i].Describe();
  return trail;
}

// The model is two stacks of states. A recorded change pushes the state before it on undoStates
// and empties redoStates; undo pops the one and pushes the current state on the other, and redo
// does the reverse. After each step the document must agree with the top state and with both
// sizes.
TEST_P(PictureDocumentOracle, UndoAndRedoGiveBackEveryStateAndTheStepsReproduce) {
  const OracleCase& c = GetParam();
  const std::uint64_t seed = SeedFor(c);
  // Must come before the document is made, because a history takes its limit at that moment.
  vl::TVLUndoActionFactory::SetDefaultLimit(c.UndoLimit);
  vl::ToolState() = vl::TToolState{};
  const vl::TXBitmap start = vltest::RandomPicture(20, 16, static_cast<unsigned>(seed));
  TQuietDocument subject(start);
  vl::TPictureDocument& document = subject.Document;
  TRandom random(seed);

  std::vector<TDocumentState> undoStates;  // the state each recorded action was made in
  std::vector<TDocumentState> redoStates;  // the state before each undo, newest last
  std::vector<TStep> steps;

  for (int i = 0; i < c.Steps; ++i) {
    // Drawn while looking at the document, since points depend on its zoom and selection. The
    // finished step holds the resulting values, so the replay needs no random numbers.
    const TStep step = RandomStep(random, document);
    steps.push_back(step);
    // Called in the assertion messages, which GoogleTest evaluates on failure, so building the
    // trail costs nothing in steps that pass.
    const auto where = [&] {
      return "seed " + std::to_string(seed) + " step " + std::to_string(i) + ": " +
             step.Describe() + Trail(steps, steps.size() - 1);
    };
    const TDocumentState before = TDocumentState::Of(document);
    const vl::TVLBaseUndoAction* newest = document.UndoActions().Actions(0);
    subject.Site.TakeFlags();

    if (step.Kind == TStepKind::Undo) {
      // Must succeed exactly when the model still holds a state; an undo on an empty history has
      // to return false.
      ASSERT_EQ(document.UndoLast(), !undoStates.empty()) << where();
      if (!undoStates.empty()) {
        const std::string diff = TDocumentState::Of(document).DifferenceFrom(undoStates.back());
        ASSERT_EQ(diff, "") << "undo did not give back the state before the change; " << where();
        undoStates.pop_back();
        // The state before the undo, modified flag and selection included, is what a redo must
        // bring back.
        redoStates.push_back(before);
      }
    } else if (step.Kind == TStepKind::Redo) {
      ASSERT_EQ(document.RedoLast(), !redoStates.empty()) << where();
      if (!redoStates.empty()) {
        const std::string diff = TDocumentState::Of(document).DifferenceFrom(redoStates.back());
        ASSERT_EQ(diff, "") << "redo did not give back the state before the undo; " << where();
        redoStates.pop_back();
        undoStates.push_back(before);
        if (static_cast<int>(undoStates.size()) > c.UndoLimit) undoStates.erase(undoStates.begin());
      }
    } else {
      if (step.Kind == TStepKind::Stroke)
        RunStroke(document, step);
      else
        RunOperation(document, step);
      const int made = NewActionsSince(document.UndoActions(), newest);
      // However many moves or previews a step had, it is one change to the user and may take up
      // one place in the history.
      ASSERT_LE(made, 1) << "one step made several undo records; " << where();
      if (made == 1) {
        undoStates.push_back(before);
        // The oldest state goes, as in the history: with a limit of 5, the sixth record leaves the
        // states before changes 2 to 6.
        if (static_cast<int>(undoStates.size()) > c.UndoLimit) undoStates.erase(undoStates.begin());
        redoStates.clear();
      } else {
        // A step that records nothing changes nothing the history would have to give back.
        ASSERT_EQ(TDocumentState::Of(document).DifferenceFrom(before), "")
            << "a step without an undo record changed the document; " << where();
      }
    }

    const TDocumentState after = TDocumentState::Of(document);
    const vl::TPicChangeFlags flags = subject.Site.TakeFlags();
    const bool sizeChanged = after.Picture.Width() != before.Picture.Width() ||
                             after.Picture.Height() != before.Picture.Height();
    // Checked in one direction: a changed size must be reported, but a report without a change is
    // accepted. The selection check below works the same way.
    ASSERT_TRUE(!sizeChanged || (flags & vl::pcPicSize)) << "size change not reported; " << where();
    ASSERT_TRUE(after.HasSelection == before.HasSelection ||
                (flags & (vl::pcSelCreated | vl::pcSelGone)))
        << "selection coming or going not reported; " << where();
    ASSERT_EQ(document.UndoCount(), static_cast<int>(undoStates.size())) << where();
    ASSERT_EQ(document.RedoCount(), static_cast<int>(redoStates.size())) << where();
    // The site keeps the last count it was told, so a change of the history that is not reported
    // shows up here.
    ASSERT_EQ(subject.Site.ReportedUndoCount(), document.UndoCount()) << where();
    // From here on nothing may be left open between steps: no busy or update bracket, no preview
    // and no stroke.
    ASSERT_EQ(subject.Site.Busy(), 0) << where();
    ASSERT_EQ(subject.Site.QuietView().OpenUpdates(), 0) << where();
    ASSERT_FALSE(document.IsPreviewing()) << where();
    ASSERT_EQ(document.Tools().Stroke(), vl::TStrokeButton::None) << where();
  }

  // The same steps on a fresh document end in the same state.
  vl::ToolState() = vl::TToolState{};
  // Begins with the same picture, an empty clipboard and a fresh tool state. The default limit is
  // still the one of this case, as TearDown has not run yet, so the replayed history drops its
  // oldest records at the same steps.
  TQuietDocument replay(start);
  for (const TStep& step : steps) {
    if (step.Kind == TStepKind::Undo)
      replay.Document.UndoLast();
    else if (step.Kind == TStepKind::Redo)
      replay.Document.RedoLast();
    else if (step.Kind == TStepKind::Stroke)
      RunStroke(replay.Document, step);
    else
      RunOperation(replay.Document, step);
  }
  EXPECT_EQ(TDocumentState::Of(replay.Document).DifferenceFrom(TDocumentState::Of(document)), "")
      << "seed " << seed << ": the steps run again ended elsewhere";
}

// The limits differ on purpose: with 1, a new record pushes out the one before it, while 12 allows
// longer runs of undo and redo.
INSTANTIATE_TEST_SUITE_P(Seeds, PictureDocumentOracle,
                         ::testing::Values(OracleCase{20270104, 5, 1500}, OracleCase{7, 1, 800},
                                           OracleCase{4242, 12, 1500}),
                         [](const auto& named) {
                           // The seed makes the test name, and names within a suite must be
                           // unique, so two cases cannot share a seed. With VL_ORACLE_SEED set,
                           // the name still shows the seed from this list.
                           return "Seed" + std::to_string(named.param.Seed);
                         });

}  // namespace
