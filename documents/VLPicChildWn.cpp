#include "documents/VLPicChildWn.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "clipboard/VLClipbrd.h"
#include "controls/AppGlobals.h"
#include "controls/XStatusbar.h"
#include "dialogs/StandardDlg.h"
#include "documents/ToolState.h"
#include "imaging/PicSelection.h"
#include "view/PictureScrollBx.h"

namespace vl {
namespace {

constexpr int kDesignedWidth = 285;
constexpr int kDesignedHeight = 298;
constexpr int kWheelStep = 120;  // one notch of an ordinary mouse wheel

std::string LocalPath(const QString& fileName) {
  return QFile::encodeName(fileName).toStdString();
}

// The platform timer behind the selection's moving dashes.
class TQtSelectionTimer : public ISelectionTimer {
 public:
  TQtSelectionTimer(int intervalMs, std::function<void()> tick) {
    QObject::connect(&timer_, &QTimer::timeout, std::move(tick));
    timer_.start(intervalMs);
  }

 private:
  QTimer timer_;
};

TRect UnionOf(const TRect& a, const TRect& b) {
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

// The view's update bracket. Close() ends it and may throw; a bracket left by an exception is
// ended by the destructor, which swallows a second failure.
class TUpdateBracket {
 public:
  explicit TUpdateBracket(TPictureScrollBox& view) : view_(&view) { view_->BeginUpdate(); }
  ~TUpdateBracket() {
    try {
      Close();
    } catch (...) {
    }
  }
  void Close() {
    if (TPictureScrollBox* view = std::exchange(view_, nullptr)) view->EndUpdate();
  }
  TUpdateBracket(const TUpdateBracket&) = delete;
  TUpdateBracket& operator=(const TUpdateBracket&) = delete;

 private:
  TPictureScrollBox* view_;
};

// The program's clipboard as the selections see it.
class TAppSelectionClipboard : public ISelectionClipboard {
 public:
  void CopyBitmap(const TXBitmap& bitmap, TColor transparent) override {
    AppClipboard().CopyBitmap(
        &bitmap, transparent < 0 ? TVLClipboard::DefaultTransparentColour() : transparent);
  }
};

TRect SizedRect(TPoint topLeft, const TXBitmap& picture) {
  return {topLeft.X, topLeft.Y, topLeft.X + picture.Width(), topLeft.Y + picture.Height()};
}

}  // namespace

TVLPicChildWin::TVLPicChildWin(QWidget* owner, TDocumentFrame* frame)
    : TExtraBtnForm(owner, dkPicture), frame_(frame) {
  SetExtraBtnHintStr("Resize window to best fit");

  pictureScrollBox_ = new TPictureScrollBox(this);
  pictureScrollBox_->setObjectName("PictureScrollBox");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pictureScrollBox_);
  // The window takes the wheel itself (zoom), before the view would scroll.
  pictureScrollBox_->installEventFilter(this);
  pictureScrollBox_->PaintSurface()->installEventFilter(this);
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
  pictureScrollBox_->OnPainting = [this](TPictureScrollBox*, TXBitmap& image, const TRect& rect) {
    PictureScrollBoxPainting(image, rect);
  };
  pictureScrollBox_->OnMouseMove = [this](TPictureScrollBox* view, TShiftState, int x, int y) {
    const int px = view->ViewToPictureX(x);
    const int py = view->ViewToPictureY(y);
    if (view->PointInPicture(px, py))
      ShowPointerPos(px, py);
    else
      ClearPointerPos();
  };
  UpdateCaption();
}

TVLPicChildWin::~TVLPicChildWin() {
  // The view (and with it the picture the selection points into) goes after this body: the
  // selection goes first. The undo history holds no pointers into either.
  selection_.reset();
}

void TVLPicChildWin::SetSelection(std::unique_ptr<TPictureSelection> selection) {
  selection_ = std::move(selection);
  if (selection_) {
    HookSelection();
    if (IsCurrentDocument()) selection_->StartMarching(TMarchStart::AfterInterval);
  }
  pictureScrollBox_->RefreshPicture();
}

void TVLPicChildWin::HookSelection() {
  selection_->MarchTimerFactory = [](int intervalMs, std::function<void()> tick) {
    return std::make_unique<TQtSelectionTimer>(intervalMs, std::move(tick));
  };
  // Each step of the dashes redraws the outline.
  selection_->OnChange = [this](TPictureSelection*) { RepaintSelection(); };
  TEffectsBitmap& pixels = selection_->Bitmap();
  pixels.OnProgressBegin = [this](TEffectsBitmap*, int count) { DoProgressBegin(count); };
  pixels.OnProgressStep = [this](TEffectsBitmap*) { DoProgressStep(); };
  pixels.OnProgressEnd = [this](TEffectsBitmap*) { DoProgressEnd(); };
}

void TVLPicChildWin::FreeSelection() {
  selection_.reset();
  ApplyToolCursor();
}

void TVLPicChildWin::ApplyToolCursor() {
  pictureScrollBox_->SetViewCursor(ToolCursorFor(ToolState().ToolCursor));
}

void TVLPicChildWin::RepaintView() {
  pictureScrollBox_->RefreshPicture();
}

void TVLPicChildWin::RepaintSelection() {
  if (selection_) pictureScrollBox_->RepaintPictureRect(selection_->SelRect(), 1);
}

void TVLPicChildWin::PictureScrollBoxBeforeZoomPaint(TXBitmap& picImage, const TRect& gRect) {
  if (selection_) selection_->DrawPart(gRect, picImage);
}

void TVLPicChildWin::PictureScrollBoxPainting(TXBitmap& viewImage, const TRect& gRect) {
  if (!selection_ || selection_->Dragging) return;
  const TPictureScrollBox& view = *pictureScrollBox_;
  selection_->DrawOutline(viewImage, view.PictureRectToView(gRect), view.ZoomFactor(),
                          view.PictureRectToView(selection_->SelRect()));
}

QSize TVLPicChildWin::sizeHint() const {
  return QSize(kDesignedWidth, kDesignedHeight);
}

TEffectsBitmap& TVLPicChildWin::Bitmap() const {
  return pictureScrollBox_->Bitmap();
}

QString TVLPicChildWin::CaptionFor(const QString& displayName, int zoom) {
  return QStringLiteral("%1 [%2:1]").arg(displayName).arg(zoom);
}

int TVLPicChildWin::Zoom() const {
  return pictureScrollBox_->ZoomFactor();
}

void TVLPicChildWin::UpdateCaption() {
  setWindowTitle(CaptionFor(displayName_, Zoom()));
}

void TVLPicChildWin::SetDisplayName(const QString& name) {
  if (name == displayName_) return;
  displayName_ = name;
  UpdateCaption();
}

void TVLPicChildWin::SetModified(bool modified) {
  if (modified == modified_) return;
  modified_ = modified;
  SetPanel(spModified, modified_ ? QStringLiteral("Modified") : QString());
}

void TVLPicChildWin::NotifyChange(TPicChangeFlags flags, TMarkModified mark) {
  if (flags == 0) return;
  if (!modified_ && mark == TMarkModified::May && (flags & pcPixels)) SetModified(true);
  if (flags & pcPicSize)
    SetPanel(spSize, QStringLiteral("%1w x %2h").arg(Bitmap().Width()).arg(Bitmap().Height()));
  if (OnChange) OnChange(this, flags);
}

// ---- sizing ----------------------------------------------------------------------------

int TVLPicChildWin::FrameWidth() const {
  // What the sub-window's frame and the view's border add around the picture area.
  int width = 2 * pictureScrollBox_->frameWidth();
  if (const QMdiSubWindow* sub = SubWindow()) {
    const QMargins m = sub->contentsMargins();
    width += m.left() + m.right();
  } else {
    width += 2 * ProgramValues().CaptionMetrics.FrameWidth;
  }
  return width;
}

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

bool TVLPicChildWin::BestFit(int pw, int ph) {
  QMdiSubWindow* sub = SubWindow();
  if (!frame_ || !sub) return false;
  if (sub->isMaximized() || sub->isMinimized()) return false;

  const QSize free = frame_->FreeArea();
  // View pixels are device pixels; the window is sized in logical ones.
  const double dpr = std::max(1.0, pictureScrollBox_->DevicePixelRatio());
  const auto logical = [dpr](long long devicePixels) {
    return static_cast<int>(std::min<double>(std::ceil(devicePixels / dpr), 1 << 24));
  };
  const int ww = logical(static_cast<long long>(pw) * Zoom()) + FrameWidth();
  const int wh = logical(static_cast<long long>(ph) * Zoom()) + FrameHeight();
  // The scroll bars the view will show, as thick as the view has them.
  const int vertBarWidth = logical(pictureScrollBox_->VertScrollBarWidth());
  const int horzBarHeight = logical(pictureScrollBox_->HorzScrollBarHeight());

  const int aw = free.width() - sub->x();
  const int ah = free.height() - sub->y();
  int width = aw;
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
  if (width == sub->width() && height == sub->height()) return false;
  sub->setGeometry(sub->x(), sub->y(), width, height);
  return true;
}

bool TVLPicChildWin::FitToPicture() {
  return BestFit(Bitmap().Width(), Bitmap().Height());
}

void TVLPicChildWin::SetZoom(int zoom, int cx, int cy) {
  if (cx < 0 || cy < 0) {
    const TRect visible = pictureScrollBox_->VisiblePicRect();
    if (cx < 0) cx = (visible.Left + visible.Right) / 2;
    if (cy < 0) cy = (visible.Top + visible.Bottom) / 2;
  }
  {
    TUpdateBracket bracket(*pictureScrollBox_);
    pictureScrollBox_->ZoomTo(zoom, cx, cy);  // refused outside 1 .. 15: the zoom stays
    FitToPicture();
  }
  UpdateCaption();
  NotifyChange(pcZoom | pcViewSize, TMarkModified::May);
}

void TVLPicChildWin::CentreViewOn(int x, int y) {
  pictureScrollBox_->CentreOn(x, y);
  NotifyChange(pcScroll, TMarkModified::May);
}

void TVLPicChildWin::DoExtraBtnClick() {
  TExtraBtnForm::DoExtraBtnClick();
  {
    TUpdateBracket bracket(*pictureScrollBox_);
    FitToPicture();
  }
  NotifyChange(pcViewSize, TMarkModified::May);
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
  return !area || area->currentSubWindow() == sub;
}

void TVLPicChildWin::RefreshStatusPanels() {
  SetPanel(spHint, QString());
  SetPanel(spSize, QStringLiteral("%1w x %2h").arg(Bitmap().Width()).arg(Bitmap().Height()));
  SetPanel(spModified, modified_ ? QStringLiteral("Modified") : QString());
  SetPanel(spPointer, QString());
}

void TVLPicChildWin::SetStatusBar(TXStatusBar* statusBar) {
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
  // The dropper's colour readout joins here when the tool settings exist.
  ClearPointerPos();
}

void TVLPicChildWin::DoActivate() {
  RefreshStatusPanels();
  if (selection_) selection_->StartMarching(TMarchStart::Immediately);
  pictureScrollBox_->RefreshPicture();
}

void TVLPicChildWin::DoDeactivate() {
  if (selection_) selection_->StopMarching();
}

void TVLPicChildWin::BeginBusy() {
  if (selection_) selection_->StopMarching();
  TExtraBtnForm::BeginBusy();
}

void TVLPicChildWin::EndBusy() {
  TExtraBtnForm::EndBusy();
  if (selection_) selection_->StartMarching(TMarchStart::AfterInterval);
}

void TVLPicChildWin::DoUndoCountChange() {
  if (OnUndoCountChange) OnUndoCountChange(this, UndoCount());
}

// ---- preview store ---------------------------------------------------------------------

void TPicturePreview::Stop() {
  active_ = false;
  lastKey_ = {};
  picture_.reset();
  selection_.reset();
}

void TPicturePreview::SavePicture(const TXBitmap& picture) {
  picture_ = std::make_unique<TXBitmap>(picture);
}

void TPicturePreview::SaveSelection(const TPictureSelection& selection) {
  auto copy = std::make_unique<TPictureSelection>(selection.ParentBitmap());
  copy->Assign(&selection);
  selection_ = std::move(copy);
}

// ---- undo records ----------------------------------------------------------------------

bool TVLPicChildWin::UndoLast() {
  const bool undone = undoActions_.UndoNewest();
  DoUndoCountChange();
  return undone;
}

TVLPicGenUndoAction& TVLPicChildWin::NewGeneralAction(unsigned store) {
  TVLPicGenUndoAction& action = NewAction<TVLPicGenUndoAction>();
  try {
    if ((store & stSelection) && selection_) action.StoreSelection(selection_.get());
    if (store & stPicture) action.StorePicture(Bitmap(), undoActions_.NewestPictureCopy());
  } catch (...) {
    ForgetNewestAction();
    throw;
  }
  return action;
}

void TVLPicChildWin::ForgetNewestAction() {
  // A record without its copies would undo to a wrong picture: it goes, and the change it was
  // made for does not happen.
  undoActions_.DeleteAction(0);
  DoUndoCountChange();
}

template <class Action>
void TVLPicChildWin::NewReversibleAction() {
  NewAction<Action>().Target = selection_ ? TUndoTarget::Selection : TUndoTarget::Picture;
}

// ---- the frame of every operation ------------------------------------------------------

namespace {

// Runs work in the window's busy state, inside the view's update bracket when asked, and
// notifies the flags work reported: also when it fails, after the bracket is closed.
enum class TBracket { None, Update };

template <class Work>
void RunOperation(TVLPicChildWin& window, TBracket bracket, TMarkModified mark, Work&& work) {
  TBusyScope busy(window);
  TPicChangeFlags flags = 0;
  std::optional<TUpdateBracket> update;
  if (bracket == TBracket::Update) update.emplace(*window.PictureScrollBox());
  try {
    work(flags);
  } catch (...) {
    update.reset();
    window.NotifyChange(flags, mark);
    throw;
  }
  if (update) update->Close();
  window.NotifyChange(flags, mark);
}

}  // namespace

// ---- whole-picture and selection operations --------------------------------------------

void TVLPicChildWin::ClearPic() {
  RunOperation(*this, TBracket::None, TMarkModified::May, [this](TPicChangeFlags& flags) {
    NewGeneralAction(stPicture | stSelection);
    if (selection_) {
      DropSelection(TDropAction::Discard, TDropRepaint::Repaint);
    } else {
      Bitmap().FillAll(ToolState().BackgroundColour);
      RepaintView();
    }
    flags = pcPixels;
  });
}

void TVLPicChildWin::GreyScalePic() {
  RunOperation(*this, TBracket::None, TMarkModified::May, [this](TPicChangeFlags& flags) {
    NewGeneralAction(selection_ ? stSelection : stPicture);
    if (selection_) {
      selection_->GreyScale();
      pictureScrollBox_->RepaintPictureRect(selection_->SelRect(), 0);
      flags = pcSelPixels;
    } else {
      Bitmap().GreyScale();
      RepaintView();
      flags = pcPixels;
    }
  });
}

template <class Action, class OnSelection, class OnPicture>
void TVLPicChildWin::RunSelfInverse(OnSelection&& onSelection, OnPicture&& onPicture) {
  RunOperation(*this, TBracket::None, TMarkModified::May, [&](TPicChangeFlags& flags) {
    NewReversibleAction<Action>();
    if (selection_) {
      onSelection(*selection_);
      pictureScrollBox_->RepaintPictureRect(selection_->SelRect(), 0);
      flags = pcSelPixels;
    } else {
      onPicture(Bitmap());
      RepaintView();
      flags = pcPixels;
    }
  });
}

void TVLPicChildWin::NegativePic() {
  RunSelfInverse<TVLPicNegUndoAction>([](TPictureSelection& s) { s.Negative(); },
                                      [](TEffectsBitmap& p) { p.Negative(); });
}

void TVLPicChildWin::FlipPic() {
  RunSelfInverse<TVLPicFlipUndoAction>([](TPictureSelection& s) { s.Flip(); },
                                       [](TEffectsBitmap& p) { p.Flip(); });
}

void TVLPicChildWin::MirrorPic() {
  RunSelfInverse<TVLPicMirrorUndoAction>([](TPictureSelection& s) { s.Mirror(); },
                                         [](TEffectsBitmap& p) { p.Mirror(); });
}

void TVLPicChildWin::ChangePictureSize(const std::function<void(TEffectsBitmap&)>& change,
                                       TMergeFirst merge) {
  RunOperation(*this, TBracket::Update, TMarkModified::May, [&](TPicChangeFlags& flags) {
    // The picture is copied before the selection is merged into it, so that undo gives back
    // the picture under the floating selection as it was. A selection that stays floating is
    // kept too: undo would otherwise throw it away.
    NewGeneralAction(stPicture | stSelection);
    if (merge == TMergeFirst::Yes) DropSelection(TDropAction::Merge, TDropRepaint::NoRepaint);
    change(Bitmap());
    FitToPicture();
    flags = pcPixels | pcViewSize | pcPicSize;
  });
}

void TVLPicChildWin::ResizePic(int width, int height) {
  ChangePictureSize([=](TEffectsBitmap& p) { p.Resize(width, height); }, TMergeFirst::Yes);
}

void TVLPicChildWin::ResamplePic(int width, int height) {
  if (width == Bitmap().Width() && height == Bitmap().Height()) return;
  ChangePictureSize([=](TEffectsBitmap& p) { p.Resample(width, height); }, TMergeFirst::Yes);
}

void TVLPicChildWin::EnlargePicCanvas(int width, int height, TColor fillColour,
                                      TEffectsBitmap::TCanvasPlacement placement) {
  if (width == Bitmap().Width() && height == Bitmap().Height()) return;
  ChangePictureSize(
      [=](TEffectsBitmap& p) { p.EnlargeCanvas(width, height, fillColour, placement); },
      TMergeFirst::No);
}

void TVLPicChildWin::CropPic() {
  if (!selection_) return;
  RunOperation(*this, TBracket::Update, TMarkModified::May, [this](TPicChangeFlags& flags) {
    NewGeneralAction(stPicture | stSelection);
    TEffectsBitmap& picture = Bitmap();
    picture.Assign(selection_->Bitmap());
    flags = pcPixels | pcViewSize | pcPicSize;
    if (selection_->HasMask())
      picture.ReplaceColourAll(selection_->TransparentColour(), ToolState().BackgroundColour, 0);
    FreeSelection();
    flags |= pcSelGone;
    FitToPicture();
  });
}

// ---- live preview ----------------------------------------------------------------------

void TVLPicChildWin::SavePreviewState() {
  if (selection_) {
    try {
      preview_.SaveSelection(*selection_);
    } catch (const std::exception& e) {
      // Without the copy the preview goes on; cancelling then keeps the previewed selection.
      ReportError(QString::fromStdString(e.what()));
    }
  } else {
    preview_.SavePicture(Bitmap());
  }
}

void TVLPicChildWin::RestorePreviewState() {
  if (selection_)
    selection_->Assign(preview_.SavedSelection());
  else if (const TXBitmap* saved = preview_.SavedPicture())
    Bitmap().Assign(*saved);
}

bool TVLPicChildWin::PreviewGate(TPicturePreview::TKey key, TAdjustCall call) {
  if (call == TAdjustCall::Preview) {
    if (preview_.Active() && preview_.LastKey() == key) return false;
    if (preview_.Active()) {
      RestorePreviewState();
    } else {
      preview_.Start();
      SavePreviewState();
    }
    preview_.SetLastKey(std::move(key));
    return true;
  }
  TVLPicGenUndoAction& action =
      NewGeneralAction(preview_.Active() ? stNothing : stPicture | stSelection);
  if (!preview_.Active()) return true;
  try {
    if (const TPictureSelection* saved = preview_.SavedSelection()) action.StoreSelection(saved);
    if (const TXBitmap* saved = preview_.SavedPicture())
      action.StorePicture(*saved, undoActions_.NewestPictureCopy());
  } catch (...) {
    ForgetNewestAction();
    throw;
  }
  if (preview_.LastKey() == key) {
    preview_.Stop();
    return false;
  }
  CancelPreview();
  return true;
}

void TVLPicChildWin::RunAdjustment(TPicturePreview::TKey key, TAdjustCall call,
                                   bool changesAnything, TPicChangeFlags pictureFlags,
                                   const std::function<void(TPictureSelection&)>& onSelection,
                                   const std::function<void(TEffectsBitmap&)>& onPicture) {
  const TMarkModified mark =
      call == TAdjustCall::Final ? TMarkModified::May : TMarkModified::MayNot;
  RunOperation(*this, TBracket::Update, mark, [&](TPicChangeFlags& flags) {
    const bool apply = PreviewGate(std::move(key), call);
    const bool effective = call == TAdjustCall::Preview || changesAnything;
    if (apply && effective) {
      if (selection_) {
        onSelection(*selection_);
        pictureScrollBox_->RepaintPictureRect(selection_->SelRect(), 0);
      } else {
        onPicture(Bitmap());
      }
    }
    // A final call that only ends a preview reports what the preview showed.
    if ((apply && effective) || (!apply && call == TAdjustCall::Final && changesAnything))
      flags = selection_ ? TPicChangeFlags{pcSelPixels} : pictureFlags;
  });
}

void TVLPicChildWin::RotatePic(int angle, TColor fillColour, TAdjustCall call) {
  RunAdjustment(
      angle, call, angle > 0, pcPixels | pcViewSize | pcPicSize,
      [=](TPictureSelection& s) { s.Rotate(angle); },
      [=, this](TEffectsBitmap& p) {
        p.Rotate(angle, fillColour);
        FitToPicture();
      });
}

void TVLPicChildWin::BrightenPic(int amount, TAdjustCall call) {
  RunAdjustment(
      amount, call, amount != 0, pcPixels, [=](TPictureSelection& s) { s.Brighten(amount); },
      [=](TEffectsBitmap& p) { p.Brighten(amount); });
}

void TVLPicChildWin::GammaCorrectPic(double gamma, TAdjustCall call) {
  RunAdjustment(
      gamma, call, gamma != 1.0, pcPixels, [=](TPictureSelection& s) { s.GammaCorrect(gamma); },
      [=](TEffectsBitmap& p) { p.GammaCorrect(gamma); });
}

void TVLPicChildWin::BlurPic(double amount, TAdjustCall call) {
  RunAdjustment(
      amount, call, amount > 0, pcPixels, [=](TPictureSelection& s) { s.Blur(amount); },
      [=](TEffectsBitmap& p) { p.Blur(amount); });
}

void TVLPicChildWin::AdjustRGBPic(int red, int green, int blue, TAdjustCall call) {
  char key[40];
  std::snprintf(key, sizeof key, "%.3d%.3d%.3d", red, green, blue);
  RunAdjustment(
      std::string(key), call, red != 0 || green != 0 || blue != 0, pcPixels,
      [=](TPictureSelection& s) { s.AdjustRGB(red, green, blue); },
      [=](TEffectsBitmap& p) { p.AdjustRGB(red, green, blue); });
}

void TVLPicChildWin::CancelPreview() {
  if (!preview_.Active()) return;
  TPicChangeFlags flags = 0;
  if (selection_) {
    const TRect before = selection_->SelRect();
    selection_->Assign(preview_.SavedSelection());
    pictureScrollBox_->RepaintPictureRect(UnionOf(before, selection_->SelRect()), 0);
    flags = pcSelPixels;
  } else if (const TXBitmap* saved = preview_.SavedPicture()) {
    const bool sizeDiffers =
        saved->Width() != Bitmap().Width() || saved->Height() != Bitmap().Height();
    Bitmap().Assign(*saved);
    RepaintView();
    flags = pcPixels;
    if (sizeDiffers) {
      FitToPicture();
      flags |= pcViewSize | pcPicSize;
    }
  }
  preview_.Stop();
  NotifyChange(flags, TMarkModified::MayNot);
}

// ---- selections ------------------------------------------------------------------------

void TVLPicChildWin::AttachSelection(std::unique_ptr<TPictureSelection> selection) {
  selection_ = std::move(selection);
  HookSelection();
  selection_->StartMarching(TMarchStart::Immediately);
  NotifyChange(pcPixels | pcSelCreated, TMarkModified::May);
}

void TVLPicChildWin::MakeSelection(const std::function<std::unique_ptr<TPictureSelection>()>& make,
                                   const TRect& repaintRect) {
  std::unique_ptr<TPictureSelection> made;
  QString error;
  try {
    made = make();
  } catch (const std::exception& e) {
    error = QString::fromStdString(e.what());
  }
  if (!repaintRect.IsEmpty()) pictureScrollBox_->RepaintPictureRect(repaintRect, 0);
  if (made)
    AttachSelection(std::move(made));
  else
    ReportError(error);
}

void TVLPicChildWin::MakeRectSelection(const TRect& rect, TColor transparent) {
  if (rect.Width() == 0 || rect.Height() == 0) return;
  FreeSelection();
  MakeSelection(
      [&] {
        return std::make_unique<TRectPictureSelection>(&Bitmap(), rect,
                                                       ToolState().BackgroundColour, transparent);
      },
      rect);
}

void TVLPicChildWin::MakeFreehandSelection(TFreehandPoints& points, TColor transparent) {
  if (!points.IsValid()) {
    RepaintView();
    return;
  }
  TRect bounds = points.BoundsRect();
  ++bounds.Right;
  ++bounds.Bottom;
  FreeSelection();
  MakeSelection(
      [&] {
        return std::make_unique<TFreehandPictureSelection>(
            &Bitmap(), &points, ToolState().BackgroundColour, transparent);
      },
      bounds);
}

void TVLPicChildWin::MakeBitmapSelection(const TXBitmap* picture, TPoint position,
                                         TColor transparent) {
  if (!picture) return;
  FreeSelection();
  MakeSelection(
      [&] {
        return std::make_unique<TBitmapPictureSelection>(&Bitmap(), picture, position, transparent);
      },
      SizedRect(position, *picture));
}

void TVLPicChildWin::MakeMagicWandSelection(TPoint point) {
  FreeSelection();
  MakeSelection(
      [&] {
        return std::make_unique<TMagicWandPictureSelection>(
            &Bitmap(), point, ToolState().MagicWandTolerance, ToolState().BackgroundColour);
      },
      TRect{});
}

void TVLPicChildWin::DropSelection(TDropAction action, TDropRepaint repaint) {
  if (!selection_) return;
  const TRect rect = selection_->SelRect();
  if (action == TDropAction::Merge) selection_->Commit();
  NotifyChange(pcSelGone, TMarkModified::May);
  FreeSelection();
  if (repaint == TDropRepaint::Repaint) pictureScrollBox_->RepaintPictureRect(rect, 0);
}

void TVLPicChildWin::SelectAll() {
  TBusyScope busy(*this);
  NewGeneralAction(stPicture | stSelection);
  DropSelection(TDropAction::Merge, TDropRepaint::Repaint);
  MakeRectSelection(Bitmap().BoundsRect(), ToolState().SelectionTransparentColour());
}

// ---- clipboard -------------------------------------------------------------------------

bool TVLPicChildWin::CopyPic() {
  return CopyOrCut(TDropAction::Merge);
}

bool TVLPicChildWin::CutPic() {
  return CopyOrCut(TDropAction::Discard);
}

bool TVLPicChildWin::CopyOrCut(TDropAction dropAction) {
  if (!selection_) {
    try {
      AppClipboard().CopyPicture(&Bitmap());
    } catch (const std::exception&) {
      return false;  // the picture stays as it is, also when cutting
    }
    if (dropAction == TDropAction::Discard) ClearPic();
    return true;
  }
  TAppSelectionClipboard clipboard;
  if (!selection_->CopyToClipboard(clipboard)) return false;
  TBusyScope busy(*this);
  // A copy merges the selection: the record keeps picture and selection. A cut throws the
  // selection away, and the picture under it does not change.
  NewGeneralAction(dropAction == TDropAction::Merge ? stPicture | stSelection : stSelection);
  DropSelection(dropAction, TDropRepaint::Repaint);
  return true;
}

bool TVLPicChildWin::PasteIntoPic() {
  TVLClipboard& clipboard = AppClipboard();
  if (!clipboard.HasItems()) return false;
  TXBitmap picture;
  TColor transparent = -1;
  clipboard.PasteFirst(&picture, transparent);
  return PasteBitmap(&picture, transparent);
}

bool TVLPicChildWin::PasteBitmap(const TXBitmap* picture, TColor transparent) {
  if (!picture) return false;
  TBusyScope busy(*this);
  NewGeneralAction(selection_ ? stPicture | stSelection : stNothing);
  DropSelection(TDropAction::Merge, TDropRepaint::Repaint);
  const TRect visible = pictureScrollBox_->VisiblePicRect();
  MakeBitmapSelection(picture, {visible.Left, visible.Top}, transparent);
  return true;
}

void TVLPicChildWin::ReportError(const QString& text) {
  ShowErrorBox(this, text);
}

// ---- input -----------------------------------------------------------------------------

void TVLPicChildWin::FormMouseWheel(int steps) {
  for (; steps > 0; --steps)
    SetZoom(Zoom() + 1, -1, -1);
  for (; steps < 0; ++steps)
    SetZoom(Zoom() - 1, -1, -1);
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
    return true;
  }
  return TExtraBtnForm::eventFilter(watched, event);
}

void TVLPicChildWin::keyPressEvent(QKeyEvent* event) {
  FormKeyDown(event);
  if (!event->isAccepted()) TExtraBtnForm::keyPressEvent(event);
}

void TVLPicChildWin::FormKeyDown(QKeyEvent* event) {
  event->ignore();
  if (!selection_) return;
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
  MoveSelectionBy(dx, dy);
}

void TVLPicChildWin::MoveSelectionBy(int dx, int dy) {
  const TRect before = selection_->SelRect();
  selection_->OffsetBy(dx, dy);
  pictureScrollBox_->RepaintPictureRect(UnionOf(before, selection_->SelRect()), 0);
  NotifyChange(pcSelMoved, TMarkModified::May);
}

// ---- saving ----------------------------------------------------------------------------

bool TVLPicChildWin::SaveToFile(const QString& fileName) {
  try {
    const std::string path = LocalPath(fileName);
    if (selection_) {
      // The selection stays floating: it is drawn into a copy, never into the picture.
      TXBitmap copy(Bitmap());
      selection_->DrawInto(&copy);
      copy.SaveToFile(path);
    } else {
      Bitmap().SaveToFile(path);
    }
    if (fileName != fileName_) {
      fileName_ = fileName;
      SetDisplayName(QFileInfo(fileName).fileName());
    }
    SetModified(false);
    return true;
  } catch (const std::exception&) {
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
  const QFileInfo info(fileName);
  const QString fullPath = info.absoluteFilePath();
  SetFileName(fullPath);
  SetDisplayName(info.fileName());
  if (!info.exists())
    throw EVermiluxError(QStringLiteral("File %1 does not exist").arg(fullPath).toStdString());
  if (!info.isFile() || !PictureScrollBox()->LoadFromFile(LocalPath(fullPath)))
    throw EVermiluxError(
        QStringLiteral("Invalid Picture format in %1").arg(fullPath).toStdString());
  FitToPicture();
}

}  // namespace vl
