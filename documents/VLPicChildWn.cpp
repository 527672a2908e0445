// SPDX-License-Identifier: GPL-3.0-or-later
#include "documents/VLPicChildWn.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "clipboard/VLClipbrd.h"
#include "controls/AppGlobals.h"
#include "controls/FileNameText.h"
#include "controls/XStatusbar.h"
#include "dialogs/StandardDlg.h"
#include "editing/PictureDocument.h"
#include "editing/ToolState.h"
#include "editing/VLPicEditOps.h"
#include "editing/VLPicTools.h"
#include "imaging/PicSelection.h"
#include "view/PictureScrollBx.h"

namespace vl {
namespace {

// Runs the window of one open picture: a scrolling view shows the pixels, a document object holds
// selection, undo and modified state, and the window is the site through which the two reach each
// other. Mouse input from the view goes to the document's tools, while wheel, arrow keys and
// title-bar button are handled here as zooming, nudging the selection and resizing the sub-window.
// Changes come back through Changed, which updates the status panel and then the listener. The
// view must exist before the document and outlive it. Three derived windows start from a blank,
// copied or loaded picture.
constexpr int kDesignedWidth = 285;
constexpr int kDesignedHeight = 298;
constexpr int kWheelStep = 120;  // one notch of an ordinary mouse wheel

std::string LocalPath(const QString& fileName) {
  return TextToFileName(fileName);
}

// The platform timer behind the selection's moving dashes.
class TQtSelectionTimer : public ISelectionTimer {
 public:
  // The connection has no receiver object, so it lasts as long as timer_: destroying this object
  // is what ends the ticks, and whatever the tick captures has to live until then.
  TQtSelectionTimer(int intervalMs, std::function<void()> tick) {
    QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
    timer_.start(intervalMs);
  }

 private:
  QTimer timer_;
};

// The tool requests of a window outside a frame: the tool state alone, the free area of a
// small screen, and the add-text dialog of its own.
class TNoFrame : public TDocumentFrame {
 public:
  // BestFit and ZoomToFit ask frame_ itself and do nothing with this size; it is reached through
  // ToolRequests() alone.
  QSize FreeArea() const override { return QSize(800, 600); }
};

}  // namespace

// The view as the document sees it.
class TVLPicChildWin::TScrollBoxView : public TDocumentView {
 public:
  // Keeps a reference only: the scroll box has to outlive this adapter.
  explicit TScrollBoxView(TPictureScrollBox& view) : view_(view) {}

  TViewMapping Mapping() const override { return view_.Mapping(); }
  int ClientWidth() const override { return view_.ClientWidth(); }
  int ClientHeight() const override { return view_.ClientHeight(); }
  int MaxScrollX() const override { return view_.HorzScrollBar().MaxPosition(); }
  int MaxScrollY() const override { return view_.VertScrollBar().MaxPosition(); }
  TRect VisiblePicRect() const override { return view_.VisiblePicRect(); }
  void RepaintPictureRect(const TRect& rect, int margin) override {
    view_.RepaintPictureRect(rect, margin);
  }
  // The document repaints after it changed pixels: a full repaint or the end of its bracket
  // may follow any change, so the reduced copy is made again.
  void RefreshPicture() override {
    view_.PicturePixelsChanged();
    view_.RefreshPicture();
  }
  void PictureSizeChanged() override { view_.PictureSizeChanged(); }
  void BeginUpdate() override { view_.BeginUpdate(); }
  void EndUpdate() override {
    // A count of 1 means this call closes the outermost bracket. With three nested brackets the
    // first two ends pass straight through and the third reports the changed pixels once, before
    // the view leaves its update.
    if (view_.UpdateCount() == 1) view_.PicturePixelsChanged();
    view_.EndUpdate();
  }
  void ScrollPictureBy(int dx, int dy) override { view_.ScrollPictureBy(dx, dy); }
  TCanvas& ViewCanvas() override { return view_.ViewCanvas(); }
  void InvalidateView(const TRect& viewRect) override { view_.InvalidateView(viewRect); }
  void SetViewCursor(TCursorId cursor) override { view_.SetViewCursor(ToolCursorFor(cursor)); }

 private:
  TPictureScrollBox& view_;
};

// The program's clipboard as the document sees it.
class TVLPicChildWin::TAppClipboard : public TPictureClipboard {
 public:
  void CopyBitmap(const TXBitmap& bitmap, TColor transparent) override {
    // A negative colour means that the caller has none to give, so the clipboard's default
    // transparent colour is put in its place.
    AppClipboard().CopyBitmap(
        &bitmap, transparent < 0 ? TVLClipboard::DefaultTransparentColour() : transparent);
  }
  void CopyPicture(const TXBitmap& picture) override { AppClipboard().CopyPicture(&picture); }
  bool HasItems() const override { return AppClipboard().HasItems(); }
  void PasteFirst(TXBitmap& picture, TColor& transparent) override {
    AppClipboard().PasteFirst(&picture, transparent);
  }
};

// The clipboard, the fallback requests and the view adapter are made before the document, so
// View(), Clipboard() and ToolRequests() can already answer when it receives this window as its
// site. The frame is held as a plain pointer and not owned; it may be null, and then ownRequests_
// stands in for it.
TVLPicChildWin::TVLPicChildWin(QWidget* owner, TDocumentFrame* frame)
    : TExtraBtnForm(owner, dkPicture),
      frame_(frame),
      clipboard_(std::make_unique<TAppClipboard>()),
      ownRequests_(frame ? nullptr : std::make_unique<TNoFrame>()) {
  SetExtraBtnHintStr("Resize window to best fit");

  pictureScrollBox_ = new TPictureScrollBox(this);
  view_ = std::make_unique<TScrollBoxView>(*pictureScrollBox_);
  TPictureDocumentSite& site = *this;
  document_ = std::make_unique<TPictureDocument>(pictureScrollBox_->Bitmap(), site);
  pictureScrollBox_->setObjectName("PictureScrollBox");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pictureScrollBox_);
  // The window takes the wheel itself (zoom), before the view would scroll.
  pictureScrollBox_->installEventFilter(this);
  // Qt delivers a wheel event to the widget under the pointer, which is normally the paint surface
  // inside the scroll box. The filter therefore sits on both, and eventFilter tests for exactly
  // these two.
  pictureScrollBox_->PaintSurface()->installEventFilter(this);
  // Without keyboard focus the window would get no key presses, and Ctrl with an arrow key could
  // not move the selection.
  setFocusPolicy(Qt::StrongFocus);

  TEffectsBitmap& picture = pictureScrollBox_->Bitmap();
  picture.OnProgressBegin = [this](TEffectsBitmap*, int count) { DoProgressBegin(count); };
  picture.OnProgressStep = [this](TEffectsBitmap*) { DoProgressStep(); };
  picture.OnProgressEnd = [this](TEffectsBitmap*) { DoProgressEnd(); };

  pictureScrollBox_->OnScroll = [this](TPictureScrollBox*) {
    NotifyChange(pcScroll, TMarkModified::May);
  };
  pictureScrollBox_->OnEndResize = [this](TPictureScrollBox*) {
    NotifyChange(pcViewSize, TMarkModified::May);
  };
  pictureScrollBox_->OnExit = [this](TPictureScrollBox*) { PictureScrollBoxExit(); };
  pictureScrollBox_->OnBeforeZoomPaint = [this](TPictureScrollBox*, TXBitmap& image,
                                                const TRect& rect) {
    PictureScrollBoxBeforeZoomPaint(image, rect);
  };
  // Tells the view which part of the picture PictureScrollBoxBeforeZoomPaint draws over; an empty
  // rectangle stands for no selection.
  pictureScrollBox_->PictureOverlayRect = [this] {
    const TPictureSelection* selection = Selection();
    return selection ? selection->SelRect() : TRect{};
  };
  pictureScrollBox_->OnPainting = [this](TPictureScrollBox*, TXBitmap& image, const TRect& rect) {
    PictureScrollBoxPainting(image, rect);
  };
  pictureScrollBox_->OnMouseDown = [this](TPictureScrollBox*, Qt::MouseButton button,
                                          TShiftState shift, int x, int y) {
    PictureScrollBoxMouseDown(button, shift.DoubleClick, x, y);
  };
  pictureScrollBox_->OnMouseMove = [this](TPictureScrollBox*, TShiftState, int x, int y) {
    PictureScrollBoxMouseMove(x, y);
  };
  pictureScrollBox_->OnMouseUp = [this](TPictureScrollBox*, Qt::MouseButton button, TShiftState,
                                        int x, int y) { PictureScrollBoxMouseUp(button, x, y); };
  // SetDisplayName returns early for an unchanged name, so a window that is given an empty name
  // gets its title from this call alone.
  UpdateCaption();
}

TVLPicChildWin::~TVLPicChildWin() {
  // The view (and with it the picture the document's selection points into) goes after this
  // body: the document goes first.
  document_.reset();
}

// ---- the document's site ---------------------------------------------------------------

TDocumentView& TVLPicChildWin::View() {
  return *view_;
}

TToolRequests& TVLPicChildWin::ToolRequests() {
  // ownRequests_ is made just when frame_ is null, so one of the two can always be dereferenced.
  return frame_ ? static_cast<TToolRequests&>(*frame_) : *ownRequests_;
}

TPictureClipboard& TVLPicChildWin::Clipboard() {
  return *clipboard_;
}

void TVLPicChildWin::ReportError(const QString& text) {
  ShowErrorBox(this, text);
}

void TVLPicChildWin::Changed(TPicChangeFlags flags) {
  // A change of pixels came with its repaint, which kept the reduced copy in step; a new size
  // makes it again.
  if (flags & pcPicSize) pictureScrollBox_->PicturePixelsChanged();
  if (flags & pcPicSize)
    SetPanel(spSize, QStringLiteral("%1w x %2h").arg(Bitmap().Width()).arg(Bitmap().Height()));
  // The listener runs last, when the reduced copy and the size panel already match the new
  // picture.
  if (OnChange) OnChange(this, flags);
}

void TVLPicChildWin::ModifiedChanged(bool modified) {
  SetPanel(spModified, modified ? QStringLiteral("Modified") : QString());
}

void TVLPicChildWin::UndoCountChanged(int count) {
  if (OnUndoCountChange) OnUndoCountChange(this, count);
}

// Gives a selection what it needs from the window: a timer for its dashes, which the selection
// then owns, and progress reports for its own bitmap, sent to the same handlers as those of the
// picture. The progress handlers capture this window, so the selection must not outlive it; the
// destructor sees to that by dropping the document first.
void TVLPicChildWin::HookSelection(TPictureSelection& selection) {
  selection.MarchTimerFactory = [](int intervalMs, std::function<void()> tick) {
    return std::make_unique<TQtSelectionTimer>(intervalMs, std::move(tick));
  };
  TEffectsBitmap& pixels = selection.Bitmap();
  pixels.OnProgressBegin = [this](TEffectsBitmap*, int count) { DoProgressBegin(count); };
  pixels.OnProgressStep = [this](TEffectsBitmap*) { DoProgressStep(); };
  pixels.OnProgressEnd = [this](TEffectsBitmap*) { DoProgressEnd(); };
}

// ---- the document ----------------------------------------------------------------------

bool TVLPicChildWin::Modified() const {
  return document_->Modified();
}

void TVLPicChildWin::SetModified(bool modified) {
  document_->SetModified(modified);
}

void TVLPicChildWin::NotifyChange(TPicChangeFlags flags, TMarkModified mark) {
  document_->NotifyChange(flags, mark);
}

bool TVLPicChildWin::IsPreviewing() const {
  return document_->IsPreviewing();
}

int TVLPicChildWin::UndoCount() const {
  return document_->UndoCount();
}

int TVLPicChildWin::RedoCount() const {
  return document_->RedoCount();
}

bool TVLPicChildWin::UndoLast() {
  return document_->UndoLast();
}

bool TVLPicChildWin::RedoLast() {
  return document_->RedoLast();
}

TVLPicEditOps& TVLPicChildWin::EditOps() const {
  return document_->EditOps();
}

TPictureSelection* TVLPicChildWin::Selection() const {
  return document_->Selection();
}

bool TVLPicChildWin::HasSelection() const {
  return document_->HasSelection();
}

void TVLPicChildWin::ApplyToolCursor() {
  document_->ApplyToolCursor();
}

void TVLPicChildWin::PictureScrollBoxBeforeZoomPaint(TXBitmap& picImage, const TRect& gRect) {
  // Works in picture coordinates, before scaling, so the floating selection is zoomed together
  // with the pixels around it. The outline is not drawn here but after scaling, in
  // PictureScrollBoxPainting.
  if (TPictureSelection* selection = Selection()) selection->DrawPart(gRect, picImage);
}

void TVLPicChildWin::PictureScrollBoxPainting(TXBitmap& viewImage, const TRect& gRect) {
  TPictureSelection* selection = Selection();
  // No outline is painted from here while the selection is being dragged.
  if (!selection || selection->Dragging) return;
  const TViewMapping mapping = pictureScrollBox_->Mapping();
  // The image is already scaled, so both the area to paint and the selection's rectangle are
  // converted from picture to view coordinates first.
  selection->DrawOutline(viewImage, mapping.PictureRectToView(gRect), mapping.Zoom,
                         mapping.PictureRectToView(selection->SelRect()));
}

QSize TVLPicChildWin::sizeHint() const {
  return QSize(kDesignedWidth, kDesignedHeight);
}

TEffectsBitmap& TVLPicChildWin::Bitmap() const {
  return pictureScrollBox_->Bitmap();
}

QString TVLPicChildWin::CaptionFor(const QString& displayName, int zoom, bool fitted) {
  // A fitted window shows the word instead of the level, so a picture named a.png gets the title
  // "a.png [Fit]" whatever zoom the fitting arrived at.
  const QString zoomText =
      fitted ? QStringLiteral("Fit") : QString::fromStdString(ZoomLevelText(zoom));
  return QStringLiteral("%1 [%2]").arg(displayName, zoomText);
}

int TVLPicChildWin::Zoom() const {
  return pictureScrollBox_->ZoomFactor();
}

void TVLPicChildWin::UpdateCaption() {
  setWindowTitle(CaptionFor(displayName_, Zoom(), fitted_));
}

void TVLPicChildWin::SetDisplayName(const QString& name) {
  if (name == displayName_) return;
  displayName_ = name;
  UpdateCaption();
}

// ---- sizing ----------------------------------------------------------------------------

int TVLPicChildWin::FrameWidth() const {
  // What the sub-window's frame and the view's border add around the picture area.
  int width = 2 * pictureScrollBox_->frameWidth();
  // Inside a sub-window its real margins count. Before there is one, the program's caption metrics
  // serve as the estimate.
  if (const QMdiSubWindow* sub = SubWindow()) {
    const QMargins m = sub->contentsMargins();
    width += m.left() + m.right();
  } else {
    width += 2 * ProgramValues().CaptionMetrics.FrameWidth;
  }
  return width;
}

// The sub-window's top margin takes in its title bar, so only the estimate adds a caption height.
// With a view border of 1, a frame height of 4 and a caption of 20, the estimate is 2 + 8 + 20 =
// 30.
int TVLPicChildWin::FrameHeight() const {
  int height = 2 * pictureScrollBox_->frameWidth();
  if (const QMdiSubWindow* sub = SubWindow()) {
    const QMargins m = sub->contentsMargins();
    height += m.top() + m.bottom();
  } else {
    const TCaptionMetrics& metrics = ProgramValues().CaptionMetrics;
    height += 2 * metrics.FrameHeight + metrics.CaptionHeight;
  }
  return height;
}

// Sizes the sub-window so that a picture of pw by ph pixels just fits at the present zoom, without
// going past the free area from where the window stands. The position is kept. Returns true only
// when the size really changed; without a frame or sub-window, or when maximised or minimised,
// nothing happens.
bool TVLPicChildWin::BestFit(int pw, int ph) {
  QMdiSubWindow* sub = SubWindow();
  if (!frame_ || !sub) return false;
  if (sub->isMaximized() || sub->isMinimized()) return false;

  const QSize free = frame_->FreeArea();
  // View pixels are device pixels; the window is sized in logical ones.
  const double dpr = std::max(1.0, pictureScrollBox_->DevicePixelRatio());
  // Rounds up, so that no last row or column is cut off: 301 device pixels at a ratio of 1.5 give
  // 200.67 and so 201. The cap is applied while the value is still a double, because converting
  // one too large for an int is undefined.
  const auto logical = [dpr](long long devicePixels) {
    return static_cast<int>(
        std::min<double>(std::ceil(static_cast<double>(devicePixels) / dpr), 1 << 24));
  };
  const TViewMapping mapping = pictureScrollBox_->Mapping();
  const int ww = logical(mapping.ViewExtent(pw)) + FrameWidth();
  const int wh = logical(mapping.ViewExtent(ph)) + FrameHeight();
  // The scroll bars the view will show, as thick as the view has them.
  const int vertBarWidth = logical(pictureScrollBox_->VertScrollBarWidth());
  const int horzBarHeight = logical(pictureScrollBox_->HorzScrollBarHeight());

  // The room to the right of and below the window's top-left corner. In a free area of 800 x 600,
  // a window at 100, 50 has 700 x 550.
  const int aw = free.width() - sub->x();
  const int ah = free.height() - sub->y();
  int width = aw;
  // When the picture fits in width but not in height, a vertical bar will appear and take width,
  // so its thickness is added, up to the room there is. With 700 x 550 of room, a needed 500 x 600
  // and a bar of 16, the width becomes 516 and the height stays 550. The height below is worked
  // out the same way with the horizontal bar.
  if (aw >= ww) {
    width = ww;
    if (ah < wh) width += vertBarWidth;
    width = std::min(width, aw);
  }
  int height = ah;
  if (ah >= wh) {
    height = wh;
    if (aw < ww) height += horzBarHeight;
    height = std::min(height, ah);
  }
  // A window narrower than its minimum would be widened by the toolkit anyway.
  width = std::max(width, sub->minimumWidth());
  if (width == sub->width() && height == sub->height()) return false;
  sub->setGeometry(sub->x(), sub->y(), width, height);
  return true;
}

bool TVLPicChildWin::FitToPicture() {
  return BestFit(Bitmap().Width(), Bitmap().Height());
}

// Zooms to a level around the picture point cx, cy; a negative coordinate keeps the middle of what
// is visible. Choosing a level ends the fitted state, which must be cleared before the title is
// rebuilt or it would still say "Fit".
void TVLPicChildWin::SetZoom(int zoom, int cx, int cy) {
  fitted_ = false;
  ApplyZoom(zoom, cx, cy);
  UpdateCaption();
  NotifyChange(pcZoom | pcViewSize, TMarkModified::May);
}

bool TVLPicChildWin::ZoomToFit() {
  const TEffectsBitmap& picture = Bitmap();
  const double dpr = std::max(1.0, pictureScrollBox_->DevicePixelRatio());
  int clientWidth = pictureScrollBox_->ClientWidth();
  int clientHeight = pictureScrollBox_->ClientHeight();
  const QMdiSubWindow* sub = SubWindow();
  // ApplyZoom resizes the window to the picture afterwards, so the level is chosen for the room
  // the window could grow into, not for its present size. The result is in device pixels: 800
  // free, a left edge of 100, a frame of 10 and a ratio of 2 give 690 x 2 = 1380. A maximised
  // window, or one without a frame, uses the view's own client size.
  if (frame_ && sub && !sub->isMaximized()) {
    const QSize free = frame_->FreeArea();
    clientWidth = static_cast<int>((free.width() - sub->x() - FrameWidth()) * dpr);
    clientHeight = static_cast<int>((free.height() - sub->y() - FrameHeight()) * dpr);
  }
  const int level = FittingZoomLevel(picture.Width(), picture.Height(), clientWidth, clientHeight);
  // At level 1 already, and not in the fitted state, there is nothing to do: the title keeps the
  // level and no change is reported.
  if (level == 1 && Zoom() == 1 && !fitted_) return false;
  // Set here rather than by going through SetZoom, which would clear it again.
  fitted_ = true;
  ApplyZoom(level, picture.Width() / 2, picture.Height() / 2);
  UpdateCaption();
  NotifyChange(pcZoom | pcViewSize, TMarkModified::May);
  return true;
}

void TVLPicChildWin::ApplyZoom(int zoom, int cx, int cy) {
  // The middle has to be read before the zoom changes what is visible. Each coordinate is replaced
  // on its own: with columns 100 to 300 visible, a negative cx becomes 200 while a given cy is
  // kept.
  if (cx < 0 || cy < 0) {
    const TRect visible = pictureScrollBox_->VisiblePicRect();
    if (cx < 0) cx = (visible.Left + visible.Right) / 2;
    if (cy < 0) cy = (visible.Top + visible.Bottom) / 2;
  }
  // The view's own bracket: the document's would drop the reduced copies with the pixels kept.
  pictureScrollBox_->BeginUpdate();
  // An exception must not leave the bracket open, since the view's update count would then never
  // return to zero. It is closed here and the exception passed on.
  try {
    pictureScrollBox_->ZoomTo(zoom, cx, cy);  // refused for no zoom level: the zoom stays
    FitToPicture();
  } catch (...) {
    pictureScrollBox_->EndUpdate();
    throw;
  }
  pictureScrollBox_->EndUpdate();
}

void TVLPicChildWin::CentreViewOn(int x, int y) {
  pictureScrollBox_->CentreOn(x, y);
  NotifyChange(pcScroll, TMarkModified::May);
}

void TVLPicChildWin::DoExtraBtnClick() {
  TExtraBtnForm::DoExtraBtnClick();
  {
    // The inner block ends the bracket before the change is reported, so listeners meet a view
    // that is no longer in the middle of an update.
    TViewUpdateBracket bracket(*view_);
    FitToPicture();
  }
  NotifyChange(pcViewSize, TMarkModified::May);
}

QMimeData* TVLPicChildWin::ExtraBtnDragData() const {
  // A new or copied picture has no file until it is saved, and a file may have been removed since
  // it was opened. In both cases there is nothing to drag.
  if (FileName().trimmed().isEmpty() || !QFileInfo(FileName()).isFile()) return nullptr;
  auto* mime = new QMimeData;
  // The drag carries the location of the file, so the receiver gets what was last saved, not the
  // edits still open in the window.
  mime->setUrls({QUrl::fromLocalFile(FileName())});
  return mime;
}

void TVLPicChildWin::DoExtraBtnEnter() {
  TExtraBtnForm::DoExtraBtnEnter();
  SetPanel(spHint, ExtraBtnHintStr());
}

void TVLPicChildWin::DoExtraBtnLeave() {
  TExtraBtnForm::DoExtraBtnLeave();
  SetPanel(spHint, QString());
}

void TVLPicChildWin::MetricsChanged() {
  TExtraBtnForm::MetricsChanged();
  pictureScrollBox_->RefreshPicture();
}

// ---- status panels ---------------------------------------------------------------------

void TVLPicChildWin::SetPanel(int index, const QString& text) {
  // A text refused below is not kept for later. RefreshStatusPanels writes the panels anew when
  // the window is activated, which makes up for what was dropped in the meantime.
  TXStatusBar* bar = StatusBar();
  if (!bar) return;
  // Several windows share the one status bar: only the current one writes to it, so that a
  // window saved or changed in the background does not overwrite another window's state.
  if (!IsCurrentDocument()) return;
  if (TXStatusPanel* panel = bar->Panel(index)) panel->setText(text);
}

bool TVLPicChildWin::IsCurrentDocument() const {
  const QMdiSubWindow* sub = SubWindow();
  const QMdiArea* area = sub ? sub->mdiArea() : nullptr;
  // A window outside any document area has no rivals for the status bar and counts as current.
  return !area || area->currentSubWindow() == sub;
}

void TVLPicChildWin::RefreshStatusPanels() {
  // The hint and the pointer position belong to a moment, not to the document, so they are
  // emptied; size and modified state are written from the document.
  SetPanel(spHint, QString());
  SetPanel(spSize, QStringLiteral("%1w x %2h").arg(Bitmap().Width()).arg(Bitmap().Height()));
  SetPanel(spModified, Modified() ? QStringLiteral("Modified") : QString());
  SetPanel(spPointer, QString());
}

void TVLPicChildWin::SetStatusBar(TXStatusBar* statusBar) {
  // The base has to store the new bar first, because SetPanel fetches it through StatusBar(). A
  // null bar is allowed and leaves nothing to write.
  TExtraBtnForm::SetStatusBar(statusBar);
  RefreshStatusPanels();
}

void TVLPicChildWin::ShowPointerPos(int x, int y) {
  SetPanel(spPointer, QStringLiteral("%1 , %2").arg(x).arg(y));
}

void TVLPicChildWin::ClearPointerPos() {
  SetPanel(spPointer, QString());
}

void TVLPicChildWin::PictureScrollBoxExit() {
  ClearPointerPos();
  // The colour readout belongs to the frame and goes with the dropper tool, so it is hidden once
  // the pointer has left the picture view.
  if (frame_ && ToolState().CurrentTool == tiDropper) frame_->HideColourReadout();
}

// ---- the drawing tools -----------------------------------------------------------------

namespace {
TStrokeButton StrokeButtonOf(Qt::MouseButton button) {
  switch (button) {
    case Qt::LeftButton:
      return TStrokeButton::Left;
    case Qt::RightButton:
      return TStrokeButton::Right;
    case Qt::MiddleButton:
      return TStrokeButton::Middle;
    default:
      return TStrokeButton::None;
  }
}

// No exception may leave a mouse handler into the event loop: it is shown where the user is.
template <class Handler>
void Guarded(QWidget* window, Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowErrorBox(window, QString::fromStdString(e.what()));
  }
}
}  // namespace

void TVLPicChildWin::PictureScrollBoxMouseDown(Qt::MouseButton button, bool doubleClick, int x,
                                               int y) {
  // With no handler set, these two buttons fall through, map to no stroke button and are ignored.
  if ((button == Qt::BackButton || button == Qt::ForwardButton) && OnBackForwardButton) {
    OnBackForwardButton(this, button == Qt::ForwardButton);
    return;
  }
  const TStrokeButton stroke = StrokeButtonOf(button);
  if (stroke == TStrokeButton::None) return;
  const TPressKind kind = doubleClick ? TPressKind::DoubleClick : TPressKind::Single;
  Guarded(this, [&] { document_->Tools().MouseDown(stroke, kind, x, y); });
}

void TVLPicChildWin::PictureScrollBoxMouseMove(int x, int y) {
  const TPictureScrollBox& view = *pictureScrollBox_;
  // Converted for the position panel only. The tools get the view coordinates as they came, and
  // they get them for background windows and for points outside the picture too.
  const TPoint p = view.Mapping().ViewToPicture({x, y});
  const int px = p.X;
  const int py = p.Y;
  if (IsCurrentDocument()) {
    if (view.PointInPicture(px, py))
      ShowPointerPos(px, py);
    else
      ClearPointerPos();
  }
  Guarded(this, [&] { document_->Tools().MouseMove(x, y); });
}

void TVLPicChildWin::PictureScrollBoxMouseUp(Qt::MouseButton button, int x, int y) {
  // Unlike a press, a release of an unmapped button is not filtered out: the tools receive it as
  // None.
  Guarded(this, [&] { document_->Tools().MouseUp(StrokeButtonOf(button), x, y); });
}

void TVLPicChildWin::DoActivate() {
  // The panels still hold the texts of the window that was current before.
  RefreshStatusPanels();
  if (TPictureSelection* selection = Selection())
    selection->StartMarching(TMarchStart::Immediately);
  pictureScrollBox_->RefreshPicture();
}

void TVLPicChildWin::DoDeactivate() {
  if (TPictureSelection* selection = Selection()) selection->StopMarching();
}

void TVLPicChildWin::BeginBusy() {
  // The dashes are stopped before the base enters its busy state. EndBusy goes the opposite way
  // and restarts them last, after one interval instead of at once.
  if (TPictureSelection* selection = Selection()) selection->StopMarching();
  TExtraBtnForm::BeginBusy();
}

void TVLPicChildWin::EndBusy() {
  TExtraBtnForm::EndBusy();
  if (TPictureSelection* selection = Selection())
    selection->StartMarching(TMarchStart::AfterInterval);
}

// ---- input -----------------------------------------------------------------------------

void TVLPicChildWin::FormMouseWheel(int steps) {
  // Each notch starts from the zoom the previous one reached, and each sends its own change
  // notice. Positive steps zoom in, negative ones out, and zero, the result of a partial notch,
  // does nothing.
  for (; steps > 0; --steps)
    SetZoom(ZoomLevelIn(Zoom()), -1, -1);
  for (; steps < 0; ++steps)
    SetZoom(ZoomLevelOut(Zoom()), -1, -1);
}

void TVLPicChildWin::wheelEvent(QWheelEvent* event) {
  // Fine-grained wheels send small deltas: count whole notches only.
  wheelRemainder_ += event->angleDelta().y();
  const int steps = wheelRemainder_ / kWheelStep;
  wheelRemainder_ -= steps * kWheelStep;
  event->accept();
  FormMouseWheel(steps);
}

bool TVLPicChildWin::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel &&
      (watched == pictureScrollBox_ || watched == pictureScrollBox_->PaintSurface())) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    // Consuming the event keeps the view from scrolling on the same wheel turn.
    return true;
  }
  // The base uses this same filter to follow the sub-window's size and state, so everything not
  // handled here must reach it.
  return TExtraBtnForm::eventFilter(watched, event);
}

void TVLPicChildWin::keyPressEvent(QKeyEvent* event) {
  FormKeyDown(event);
  if (!event->isAccepted()) TExtraBtnForm::keyPressEvent(event);
}

void TVLPicChildWin::FormKeyDown(QKeyEvent* event) {
  // Qt hands key events over as accepted. Ignoring first means that each early return below leaves
  // the key to the base class in keyPressEvent; only an arrow key that is used gets accepted
  // again.
  event->ignore();
  if (!HasSelection()) return;
  // Exactly the control key: no shift, no alt, no mouse button (the keypad flag of the arrow
  // keys on some keyboards does not count).
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (modifiers != Qt::ControlModifier || QGuiApplication::mouseButtons() != Qt::NoButton) return;
  int dx = 0;
  int dy = 0;
  switch (event->key()) {
    case Qt::Key_Left:
      dx = -1;
      break;
    case Qt::Key_Up:
      dy = -1;
      break;
    case Qt::Key_Right:
      dx = 1;
      break;
    case Qt::Key_Down:
      dy = 1;
      break;
    default:
      return;
  }
  event->accept();
  // One step is one pixel of the picture, whatever the zoom.
  MoveSelectionBy(dx, dy);
}

void TVLPicChildWin::MoveSelectionBy(int dx, int dy) {
  // There must be a selection: the pointer is not tested here, and FormKeyDown has done so before
  // calling.
  TPictureSelection& selection = *Selection();
  // Taken before the move, because the repaint has to cover the place the selection leaves as well
  // as its new one.
  const TRect before = selection.SelRect();
  selection.OffsetBy(dx, dy);
  document_->RepaintSelectionSince(before);
  NotifyChange(pcSelMoved, TMarkModified::May);
}

void TVLPicChildWin::SetColourManaged(bool on) {
  // The choice is remembered so that ExchangeFileDescription can apply it again to another file's
  // colours; switching it off removes the transform from the view.
  colourManaged_ = on;
  PictureScrollBox()->SetDisplayTransform(on ? SrgbTransformFor(colour_) : nullptr);
}

const std::shared_ptr<const TSrgbTransform>& TVLPicChildWin::DisplayTransform() const {
  return PictureScrollBox()->DisplayTransform();
}

void TVLPicChildWin::ReadFileDescription(const std::string& path) {
  TPictureMetadata metadata = ReadPictureMetadata(path);
  TPictureColour colour = ReadPictureColour(path);
  ExchangeFileDescription(metadata, colour);
}

// Swaps instead of copying: the caller's two objects come back holding the window's former
// description.
void TVLPicChildWin::ExchangeFileDescription(TPictureMetadata& metadata, TPictureColour& colour) {
  std::swap(metadata_, metadata);
  std::swap(colour_, colour);
  // A profile only exiv2 found is still the file's.
  if (colour_.Icc.empty()) colour_.Icc = metadata_.Icc;
  // The display transform was made from the former colours, so it is set again now that colour_
  // has its final value.
  SetColourManaged(colourManaged_);
}

// ---- saving ----------------------------------------------------------------------------

bool TVLPicChildWin::SaveToFile(const QString& fileName, QString* error,
                                const TSaveOptions& options, TMetadataOnSave metadata) {
  try {
    const std::string path = LocalPath(fileName);
    const TPictureMetadata none;
    // A reference either way, so the kept blocks are not copied. The empty one is a named object
    // because the reference needs it alive until the file is written.
    const TPictureMetadata& carried = metadata == TMetadataOnSave::Keep ? metadata_ : none;
    if (const TPictureSelection* selection = Selection()) {
      // The selection stays floating: it is drawn into a copy, never into the picture.
      TXBitmap copy(Bitmap());
      selection->DrawInto(&copy);
      WritePictureFile(copy, path, carried, options);
    } else {
      WritePictureFile(Bitmap(), path, carried, options);
    }
    // Reached only after the write succeeded. A failed save leaves the name, the title and the
    // modified flag as they were.
    if (fileName != fileName_) {
      fileName_ = fileName;
      SetDisplayName(QFileInfo(fileName).fileName());
    }
    SetModified(false);
    return true;
  } catch (const std::exception& e) {
    // The caller may pass null when the return value is enough.
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

// ---- the three variants ----------------------------------------------------------------

TVLNewPicChildWin::TVLNewPicChildWin(QWidget* owner, TDocumentFrame* frame, const QString& name,
                                     int width, int height, TColor colour)
    : TVLPicChildWin(owner, frame) {
  SetDisplayName(name);
  // A picture the view cannot make (no memory, say) leaves an empty window, without a message.
  PictureScrollBox()->NewPicture(width, height, colour);
  FitToPicture();
}

TVLCopyPicChildWin::TVLCopyPicChildWin(QWidget* owner, TDocumentFrame* frame,
                                       const TXBitmap* picture, const QString& name)
    : TVLPicChildWin(owner, frame) {
  // A missing picture is a caller's mistake and throws, whereas a copy that fails below still
  // gives a window.
  if (!picture) throw EVermiluxError("Invalid Picture");
  SetDisplayName(name);
  try {
    PictureScrollBox()->SetBitmap(picture);
  } catch (const std::exception&) {
    // A copy that cannot be made leaves an empty window, without a message.
  }
  FitToPicture();
}

TVLFilePicChildWin::TVLFilePicChildWin(QWidget* owner, TDocumentFrame* frame,
                                       const QString& fileName)
    : TVLPicChildWin(owner, frame) {
  // Here every failure to load throws, so no empty window is left behind, unlike in the other two
  // variants.
  const QFileInfo info(fileName);
  const QString fullPath = info.absoluteFilePath();
  SetFileName(fullPath);
  SetDisplayName(FileNameForDisplay(info.fileName()));
  // The name's own bytes are asked for: QFileInfo would look for its text re-encoded.
  struct stat st {};
  if (stat(LocalPath(fullPath).c_str(), &st) != 0)
    throw EVermiluxError(
        QStringLiteral("File %1 does not exist").arg(FileNameForDisplay(fullPath)).toStdString());
  // Prepared for the case where loading is not even tried. For a regular file, LoadFromFile is
  // handed the same string for its own reason.
  std::string reason = S_ISDIR(st.st_mode) ? "It is a directory." : "It is not a regular file.";
  // The type is tested first and the || stops there, so a directory or a pipe is never opened;
  // reading from a pipe could block.
  if (!S_ISREG(st.st_mode) ||
      !PictureScrollBox()->LoadFromFile(LocalPath(fullPath), TLoadFormat::ByContent, &reason))
    throw EVermiluxError(
        QStringLiteral("Invalid Picture format in %1").arg(fullPath).toStdString() + "\n" + reason);
  ReadFileDescription(LocalPath(fullPath));
  FitToPicture();
}

void TVLPicChildWin::ForgetEdits() {
  // The selection and the undo steps belong to the picture about to go, so this has to run before
  // another one takes its place. The listener is told directly that the undo count is now 0.
  document_->FreeSelection();
  document_->UndoActions().Clear();
  UndoCountChanged(0);
}

bool TVLFilePicChildWin::ReplaceWithFile(const QString& fileName, QString* error) {
  const QFileInfo info(fileName);
  const QString fullPath = info.absoluteFilePath();
  // Everything is read into local objects first. If the picture cannot be loaded, the window keeps
  // its picture, selection and undo steps untouched.
  TXBitmap loaded;
  try {
    loaded.LoadFromFile(LocalPath(fullPath));
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
  TPictureMetadata metadata = ReadPictureMetadata(LocalPath(fullPath));
  TPictureColour colour = ReadPictureColour(LocalPath(fullPath));
  ReplaceWithPicture(fullPath, loaded, metadata, colour);
  return true;
}

void TVLFilePicChildWin::ReplaceWithPicture(const QString& fileName, TXBitmap& picture,
                                            TPictureMetadata& metadata, TPictureColour& colour) {
  const QFileInfo info(fileName);
  ForgetEdits();
  PictureScrollBox()->ExchangeBitmap(picture);
  // The blocks and the colours are the new file's: a save must not give it another's.
  ExchangeFileDescription(metadata, colour);
  SetFileName(info.absoluteFilePath());
  SetDisplayName(info.fileName());
  // Besides going to level 1 at the top-left corner, this ends the fitted state left from the
  // former picture.
  SetZoom(1, 0, 0);
  // Cleared after SetZoom, whose notice goes out with May. The notice that follows carries MayNot,
  // so that the picture just put in place does not count as edited.
  SetModified(false);
  NotifyChange(pcPicSize | pcViewSize | pcZoom | pcScroll, TMarkModified::MayNot);
}

}  // namespace vl
