// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/VLPicEditOps.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "editing/PictureDocument.h"
#include "editing/ToolState.h"
#include "editing/VLUndo.h"
#include "imaging/PicSelection.h"

namespace vl {
namespace {

// Changes a document's picture or its floating selection, with undo and live preview. An operation
// typically opens an undo record, works on the selection if there is one and otherwise on the
// picture, then repaints and reports change flags; RunOperation supplies the busy state and the
// reporting. Adjustments pass through PreviewGate, which puts the saved state back between
// previews and makes one undo record for the final call. Making and dropping selections open no
// record themselves, so callers such as SelectAll and PasteBitmap do that first.
TRect SizedRect(TPoint topLeft, const TXBitmap& picture) {
  return {topLeft.X, topLeft.Y, topLeft.X + picture.Width(), topLeft.Y + picture.Height()};
}

// Runs work in the document's busy state, inside the view's update bracket when asked, and
// notifies the flags work reported: also when it fails, after the bracket is closed.
enum class TBracket { None, Update };

// The work sets its flags through a reference, so what it had set before throwing still reaches
// NotifyChange. Work that sets them as its last step reports 0 when it fails.
template <class Work>
void RunOperation(TPictureDocument& document, TBracket bracket, TMarkModified mark, Work&& work) {
  TDocumentBusyScope busy(document);
  TPicChangeFlags flags = 0;
  std::optional<TViewUpdateBracket> update;
  if (bracket == TBracket::Update) update.emplace(document.View());
  try {
    work(flags);
  } catch (...) {
    // Destroying the bracket here makes it end before the notification; left to the end of the
    // scope, it would end after it.
    update.reset();
    document.NotifyChange(flags, mark);
    throw;
  }
  if (update) update->Close();
  document.NotifyChange(flags, mark);
}

}  // namespace

// ---- preview store ---------------------------------------------------------------------

void TPicturePreview::Stop() {
  // Both saved copies are freed, so anything that needs them, such as the undo record or a
  // restore, has to come before this call.
  active_ = false;
  lastKey_ = {};
  picture_.reset();
  selection_.reset();
}

void TPicturePreview::SavePicture(const TXBitmap& picture) {
  picture_ = std::make_unique<TXBitmap>(picture);
}

void TPicturePreview::SaveSelection(const TPictureSelection& selection) {
  // The copy is finished before it replaces selection_, so a failing Assign leaves the earlier
  // copy in place.
  auto copy = std::make_unique<TPictureSelection>(selection.ParentBitmap());
  copy->Assign(&selection);
  selection_ = std::move(copy);
}

// ---- undo records ----------------------------------------------------------------------

TVLPicEditOps::TVLPicEditOps(TPictureDocument& document) : document_(document) {}

// The store argument is a set of bits. The selection bit has no effect without a selection, and
// stNothing leaves the record empty for the caller to fill. The document keeps the record; the
// caller only gets a reference.
TVLPicGenUndoAction& TVLPicEditOps::NewGeneralAction(unsigned store) {
  TVLPicGenUndoAction& action = document_.NewAction<TVLPicGenUndoAction>();
  try {
    if ((store & stSelection) && Selection()) action.StoreSelection(Selection());
    if (store & stPicture)
      action.StorePicture(document_.Bitmap(), document_.UndoActions().NewestPictureCopy());
  } catch (...) {
    // A half-filled record must not stay in the undo list, so it is removed before the error goes
    // on.
    document_.ForgetNewestAction();
    throw;
  }
  return action;
}

// Opens the record for a tool's stroke without asking for a full picture copy. The picture part is
// only started here; CoverChange then has to be called for each area before its pixels change.
void TVLPicEditOps::RecordToolAction() {
  TVLPicGenUndoAction& action = document_.NewAction<TVLPicGenUndoAction>();
  try {
    if (Selection()) action.StoreSelection(Selection());
    action.StartPartialPicture(document_.Bitmap());
  } catch (...) {
    document_.ForgetNewestAction();
    throw;
  }
}

void TVLPicEditOps::CoverChange(const TRect& rect) {
  document_.UndoActions().CoverPictureChange(document_.Bitmap(), rect);
}

void TVLPicEditOps::EndToolRecord() {
  document_.UndoActions().EndStroke();
}

// No pixels are stored, only whether the selection or the picture was changed: a negative, a flip
// or a mirroring is undone by doing it again. It must be called before the change, while
// Selection() still names the right target.
template <class Action>
void TVLPicEditOps::NewReversibleAction() {
  document_.NewAction<Action>().Target =
      Selection() ? TUndoTarget::Selection : TUndoTarget::Picture;
}

TPictureSelection* TVLPicEditOps::Selection() const {
  return document_.Selection();
}

TDocumentView& TVLPicEditOps::View() const {
  return document_.View();
}

TPictureClipboard& TVLPicEditOps::Clipboard() const {
  return document_.Site().Clipboard();
}

void TVLPicEditOps::ReportError(const QString& text) {
  document_.Site().ReportError(text);
}

// ---- whole-picture and selection operations --------------------------------------------

void TVLPicEditOps::ClearPic() {
  RunOperation(document_, TBracket::None, TMarkModified::May, [this](TPicChangeFlags& flags) {
    NewGeneralAction(stPicture | stSelection);
    if (Selection()) {
      // With a selection, clearing throws away only the selection and leaves the picture as it is.
      DropSelection(TDropAction::Discard, TDropRepaint::Repaint);
    } else {
      document_.Bitmap().FillAll(ToolState().BackgroundColour);
      document_.RepaintView();
    }
    flags = pcPixels;
  });
}

void TVLPicEditOps::GreyScalePic() {
  RunOperation(document_, TBracket::None, TMarkModified::May, [this](TPicChangeFlags& flags) {
    // Grey scaling loses the colours and cannot be reversed by repeating it, so the pixels are
    // stored, but only those of the part that will change.
    NewGeneralAction(Selection() ? stSelection : stPicture);
    if (TPictureSelection* selection = Selection()) {
      selection->GreyScale();
      View().RepaintPictureRect(selection->SelRect(), 0);
      flags = pcSelPixels;
    } else {
      document_.Bitmap().GreyScale();
      document_.RepaintView();
      flags = pcPixels;
    }
  });
}

// Exactly one of the two callables runs, the same one that NewReversibleAction chose as its
// target. Both must be their own inverse, or undo would not give back the old pixels.
template <class Action, class OnSelection, class OnPicture>
void TVLPicEditOps::RunSelfInverse(OnSelection&& onSelection, OnPicture&& onPicture) {
  RunOperation(document_, TBracket::None, TMarkModified::May, [&](TPicChangeFlags& flags) {
    NewReversibleAction<Action>();
    if (TPictureSelection* selection = Selection()) {
      onSelection(*selection);
      View().RepaintPictureRect(selection->SelRect(), 0);
      flags = pcSelPixels;
    } else {
      onPicture(document_.Bitmap());
      document_.RepaintView();
      flags = pcPixels;
    }
  });
}

void TVLPicEditOps::NegativePic() {
  RunSelfInverse<TVLPicNegUndoAction>([](TPictureSelection& s) { s.Negative(); },
                                      [](TEffectsBitmap& p) { p.Negative(); });
}

void TVLPicEditOps::FlipPic() {
  RunSelfInverse<TVLPicFlipUndoAction>([](TPictureSelection& s) { s.Flip(); },
                                       [](TEffectsBitmap& p) { p.Flip(); });
}

void TVLPicEditOps::MirrorPic() {
  RunSelfInverse<TVLPicMirrorUndoAction>([](TPictureSelection& s) { s.Mirror(); },
                                         [](TEffectsBitmap& p) { p.Mirror(); });
}

void TVLPicEditOps::ChangePictureSize(const std::function<void(TEffectsBitmap&)>& change,
                                      TMergeFirst merge) {
  RunOperation(document_, TBracket::Update, TMarkModified::May, [&](TPicChangeFlags& flags) {
    // The picture is copied before the selection is merged into it, so that undo gives back
    // the picture under the floating selection as it was. A selection that stays floating is
    // kept too: undo would otherwise throw it away.
    NewGeneralAction(stPicture | stSelection);
    // No repaint is asked for, because FitToPicture follows once the new size is known.
    if (merge == TMergeFirst::Yes) DropSelection(TDropAction::Merge, TDropRepaint::NoRepaint);
    change(document_.Bitmap());
    document_.FitToPicture();
    flags = pcPixels | pcViewSize | pcPicSize;
  });
}

// An unchanged size is not skipped here, unlike in the two methods below: it still merges a
// floating selection and adds an undo record.
void TVLPicEditOps::ResizePic(int width, int height) {
  ChangePictureSize([=](TEffectsBitmap& p) { p.Resize(width, height); }, TMergeFirst::Yes);
}

void TVLPicEditOps::ResamplePic(int width, int height) {
  const TEffectsBitmap& picture = document_.Bitmap();
  // Returning before ChangePictureSize means an unchanged size adds no undo record and leaves a
  // floating selection unmerged.
  if (width == picture.Width() && height == picture.Height()) return;
  ChangePictureSize([=](TEffectsBitmap& p) { p.Resample(width, height); }, TMergeFirst::Yes);
}

void TVLPicEditOps::EnlargePicCanvas(int width, int height, TColor fillColour,
                                     TEffectsBitmap::TCanvasPlacement placement) {
  const TEffectsBitmap& picture = document_.Bitmap();
  // As with resampling, an unchanged size leaves no undo record. Otherwise the selection stays
  // floating over the larger canvas, since TMergeFirst::No is passed.
  if (width == picture.Width() && height == picture.Height()) return;
  ChangePictureSize(
      [=](TEffectsBitmap& p) { p.EnlargeCanvas(width, height, fillColour, placement); },
      TMergeFirst::No);
}

void TVLPicEditOps::CropPic() {
  if (!Selection()) return;
  RunOperation(document_, TBracket::Update, TMarkModified::May, [this](TPicChangeFlags& flags) {
    NewGeneralAction(stPicture | stSelection);
    TEffectsBitmap& picture = document_.Bitmap();
    TPictureSelection& selection = *Selection();
    // The selection must live on past this line: its mask and transparent colour are still needed
    // below, so it is freed only after them.
    picture.Assign(selection.Bitmap());
    // The flags are set as soon as the picture has changed, so a failure in a later step still
    // reports the new pixels and size.
    flags = pcPixels | pcViewSize | pcPicSize;
    // The picture has no transparent colour of its own, so those pixels become background. A
    // tolerance of 0 limits this to exact matches.
    if (selection.HasMask())
      picture.ReplaceColourAll(selection.TransparentColour(), ToolState().BackgroundColour, 0);
    document_.FreeSelection();
    flags |= pcSelGone;
    document_.FitToPicture();
  });
}

// ---- live preview ----------------------------------------------------------------------

void TVLPicEditOps::SavePreviewState() {
  // Only the object that the adjustment will change is saved: the selection if there is one,
  // otherwise the picture.
  if (const TPictureSelection* selection = Selection()) {
    try {
      preview_.SaveSelection(*selection);
    } catch (const std::exception& e) {
      // Without the copy the preview goes on; cancelling then keeps the previewed selection.
      ReportError(QString::fromStdString(e.what()));
    }
  } else {
    preview_.SavePicture(document_.Bitmap());
  }
}

// Puts the original back so that previews do not add up: brightening by 10 and then by 20 shows
// 20, not 30. It neither repaints nor notifies, which is left to the adjustment that follows.
void TVLPicEditOps::RestorePreviewState() {
  if (TPictureSelection* selection = Selection())
    selection->Assign(preview_.SavedSelection());
  else if (const TXBitmap* saved = preview_.SavedPicture())
    document_.Bitmap().Assign(*saved);
}

// Returns whether the caller still has to apply the adjustment. For previews with the keys 10, 10
// and 20 and then a final 20, it saves and returns true, returns false, restores and returns true,
// and at last records the original, ends the preview and returns false.
bool TVLPicEditOps::PreviewGate(TPicturePreview::TKey key, TAdjustCall call) {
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
  // During a preview the document already shows changed pixels, which undo must not bring back.
  // The record therefore starts empty and is filled below from the saved copies; without a preview
  // the current state is the original and is stored directly.
  TVLPicGenUndoAction& action =
      NewGeneralAction(preview_.Active() ? stNothing : stPicture | stSelection);
  if (!preview_.Active()) return true;
  try {
    if (const TPictureSelection* saved = preview_.SavedSelection()) action.StoreSelection(saved);
    if (const TXBitmap* saved = preview_.SavedPicture())
      action.StorePicture(*saved, document_.UndoActions().NewestPictureCopy());
  } catch (...) {
    document_.ForgetNewestAction();
    throw;
  }
  // The preview already shows this very result, so it is kept and only the saved copies are
  // dropped.
  if (preview_.LastKey() == key) {
    preview_.Stop();
    return false;
  }
  // The last preview had other values, so the original comes back before the caller applies the
  // final ones. This must follow the storing above, because cancelling frees the saved copies.
  CancelPreview();
  return true;
}

void TVLPicEditOps::RunAdjustment(TPicturePreview::TKey key, TAdjustCall call, bool changesAnything,
                                  TPicChangeFlags pictureFlags,
                                  const std::function<void(TPictureSelection&)>& onSelection,
                                  const std::function<void(TEffectsBitmap&)>& onPicture) {
  // A preview can still be cancelled, so it must not mark the document as modified.
  const TMarkModified mark =
      call == TAdjustCall::Final ? TMarkModified::May : TMarkModified::MayNot;
  RunOperation(document_, TBracket::Update, mark, [&](TPicChangeFlags& flags) {
    const bool apply = PreviewGate(std::move(key), call);
    // A preview is applied even with a neutral value, because going from 20 back to 0 still has to
    // be shown. A final call with a neutral value changes nothing, and flags stays 0.
    const bool effective = call == TAdjustCall::Preview || changesAnything;
    if (apply && effective) {
      if (TPictureSelection* selection = Selection()) {
        onSelection(*selection);
        View().RepaintPictureRect(selection->SelRect(), 0);
      } else {
        onPicture(document_.Bitmap());
      }
    }
    // A final call that only ends a preview reports what the preview showed.
    if ((apply && effective) || (!apply && call == TAdjustCall::Final && changesAnything))
      flags = Selection() ? TPicChangeFlags{pcSelPixels} : pictureFlags;
  });
}

// Only a positive angle counts as a change. The fill colour is used for the picture alone; a
// selection is turned without it.
void TVLPicEditOps::RotatePic(int angle, TColor fillColour, TAdjustCall call) {
  RunAdjustment(
      angle, call, angle > 0, pcPixels | pcViewSize | pcPicSize,
      [=](TPictureSelection& s) { s.Rotate(angle); },
      [=, this](TEffectsBitmap& p) {
        p.Rotate(angle, fillColour);
        // Turning can change the picture's size, so the document is fitted again after each turn,
        // previews included.
        document_.FitToPicture();
      });
}

void TVLPicEditOps::BrightenPic(int amount, TAdjustCall call) {
  RunAdjustment(
      amount, call, amount != 0, pcPixels, [=](TPictureSelection& s) { s.Brighten(amount); },
      [=](TEffectsBitmap& p) { p.Brighten(amount); });
}

// A gamma of 1.0 is the neutral value, as 0 is for brightness.
void TVLPicEditOps::GammaCorrectPic(double gamma, TAdjustCall call) {
  RunAdjustment(
      gamma, call, gamma != 1.0, pcPixels, [=](TPictureSelection& s) { s.GammaCorrect(gamma); },
      [=](TEffectsBitmap& p) { p.GammaCorrect(gamma); });
}

void TVLPicEditOps::BlurPic(double amount, TAdjustCall call) {
  RunAdjustment(
      amount, call, amount > 0, pcPixels, [=](TPictureSelection& s) { s.Blur(amount); },
      [=](TEffectsBitmap& p) { p.Blur(amount); });
}

void TVLPicEditOps::AdjustRGBPic(int red, int green, int blue, TAdjustCall call) {
  char key[40];
  // Padding to three digits keeps the parts apart: 5, -10 and 0 give "005-010000", while unpadded
  // digits could run together into equal keys. Three ints take at most 11 characters each, so 33
  // and the closing zero fit into the 40.
  std::snprintf(key, sizeof key, "%.3d%.3d%.3d", red, green, blue);
  RunAdjustment(
      std::string(key), call, red != 0 || green != 0 || blue != 0, pcPixels,
      [=](TPictureSelection& s) { s.AdjustRGB(red, green, blue); },
      [=](TEffectsBitmap& p) { p.AdjustRGB(red, green, blue); });
}

void TVLPicEditOps::CancelPreview() {
  if (!preview_.Active()) return;
  TPicChangeFlags flags = 0;
  if (TPictureSelection* selection = Selection()) {
    // The preview may have changed the selection's rectangle, for example by turning it, so the
    // old one is kept to repaint the area it leaves.
    const TRect before = selection->SelRect();
    selection->Assign(preview_.SavedSelection());
    document_.RepaintSelectionSince(before);
    flags = pcSelPixels;
  } else if (const TXBitmap* saved = preview_.SavedPicture()) {
    TEffectsBitmap& picture = document_.Bitmap();
    // The sizes must be compared before Assign, which gives the picture the saved size.
    const bool sizeDiffers =
        saved->Width() != picture.Width() || saved->Height() != picture.Height();
    picture.Assign(*saved);
    document_.RepaintView();
    flags = pcPixels;
    if (sizeDiffers) {
      document_.FitToPicture();
      flags |= pcViewSize | pcPicSize;
    }
  }
  // The saved copies are read above, so the preview may end only now. The notification uses MayNot
  // because going back to the original is no modification.
  preview_.Stop();
  document_.NotifyChange(flags, TMarkModified::MayNot);
}

// ---- selections ------------------------------------------------------------------------

void TVLPicEditOps::MakeSelection(const std::function<std::unique_ptr<TPictureSelection>()>& make,
                                  const TRect& repaintRect) {
  // If make throws, the pointer stays null and error holds the text, which is reported after the
  // repaint.
  std::unique_ptr<TPictureSelection> made;
  QString error;
  try {
    made = make();
  } catch (const std::exception& e) {
    error = QString::fromStdString(e.what());
  }
  // The repaint comes on success and failure alike, since the callers have already freed the old
  // selection. An empty rectangle skips it.
  if (!repaintRect.IsEmpty()) View().RepaintPictureRect(repaintRect, 0);
  if (made)
    document_.AttachSelection(std::move(made));
  else
    ReportError(error);
}

void TVLPicEditOps::MakeRectSelection(const TRect& rect, TColor transparent) {
  // An empty rectangle returns before FreeSelection, so the current selection survives it.
  if (rect.Width() == 0 || rect.Height() == 0) return;
  // The area goes into the undo record before the selection is built from it, while the picture
  // still has its old pixels.
  CoverChange(rect);
  document_.FreeSelection();
  MakeSelection(
      [&] {
        return std::make_unique<TRectPictureSelection>(&document_.Bitmap(), rect,
                                                       ToolState().BackgroundColour, transparent);
      },
      rect);
}

void TVLPicEditOps::MakeFreehandSelection(TFreehandPoints& points, TColor transparent) {
  // An outline that is not valid makes no selection; the view is repainted and an existing
  // selection stays.
  if (!points.IsValid()) {
    document_.RepaintView();
    return;
  }
  TRect bounds = points.BoundsRect();
  // The right and bottom edges of a rectangle lie outside it, so both grow by one to take in the
  // outermost points: a Right of 20 becomes 21, and column 20 is covered.
  ++bounds.Right;
  ++bounds.Bottom;
  CoverChange(bounds);
  document_.FreeSelection();
  MakeSelection(
      [&] {
        return std::make_unique<TFreehandPictureSelection>(
            &document_.Bitmap(), &points, ToolState().BackgroundColour, transparent);
      },
      bounds);
}

void TVLPicEditOps::MakeBitmapSelection(const TXBitmap* picture, TPoint position,
                                        TColor transparent) {
  // Without a bitmap nothing happens, and the current selection stays.
  if (!picture) return;
  document_.FreeSelection();
  MakeSelection(
      [&] {
        return std::make_unique<TBitmapPictureSelection>(&document_.Bitmap(), picture, position,
                                                         transparent);
      },
      SizedRect(position, *picture));
}

// The whole picture is covered for undo, and the empty rectangle passed at the end tells
// MakeSelection not to repaint an area.
void TVLPicEditOps::MakeMagicWandSelection(TPoint point) {
  CoverChange(document_.Bitmap().BoundsRect());  // the region is known only once it is lifted
  document_.FreeSelection();
  MakeSelection(
      [&] {
        return std::make_unique<TMagicWandPictureSelection>(&document_.Bitmap(), point,
                                                            ToolState().MagicWandTolerance,
                                                            ToolState().BackgroundColour);
      },
      TRect{});
}

// Opens no undo record of its own; callers that want the step undone must open one first. Without
// a selection it does nothing, so they need not check.
void TVLPicEditOps::DropSelection(TDropAction action, TDropRepaint repaint) {
  TPictureSelection* selection = Selection();
  if (!selection) return;
  // The rectangle is copied now because the final repaint needs it after the selection has been
  // freed.
  const TRect rect = selection->SelRect();
  if (action == TDropAction::Merge) {
    // Commit writes into the picture, so the undo record must take the old pixels first.
    CoverChange(rect);
    selection->Commit();
  }
  // A discarded selection is gone from what a save writes; a merged one is still there.
  document_.NotifyChange(action == TDropAction::Discard ? pcSelGone | pcPixels : pcSelGone,
                         TMarkModified::May);
  // The selection is freed only after the notification, so whoever handles that still finds it in
  // the document.
  document_.FreeSelection();
  if (repaint == TDropRepaint::Repaint) View().RepaintPictureRect(rect, 0);
}

void TVLPicEditOps::MergeSelectionRecorded() {
  if (!Selection()) return;
  // The picture is stored before the merge writes into it, so undo can give back both the picture
  // and the floating selection.
  NewGeneralAction(stPicture | stSelection);
  DropSelection(TDropAction::Merge, TDropRepaint::Repaint);
}

void TVLPicEditOps::SelectAll() {
  TDocumentBusyScope busy(document_);
  // One record serves the whole step: the merging of an old selection and the lifting of the new
  // one are undone together.
  NewGeneralAction(stPicture | stSelection);
  DropSelection(TDropAction::Merge, TDropRepaint::Repaint);
  MakeRectSelection(document_.Bitmap().BoundsRect(), ToolState().SelectionTransparentColour());
}

// ---- clipboard -------------------------------------------------------------------------

bool TVLPicEditOps::CopyPic() {
  return CopyOrCut(TDropAction::Merge);
}

bool TVLPicEditOps::CutPic() {
  return CopyOrCut(TDropAction::Discard);
}

// Without a selection the whole picture is copied, and a cut then clears it through ClearPic,
// which makes its own undo record. With a selection, even a plain copy ends it by merging it into
// the picture.
bool TVLPicEditOps::CopyOrCut(TDropAction dropAction) {
  TPictureSelection* selection = Selection();
  if (!selection) {
    try {
      Clipboard().CopyPicture(document_.Bitmap());
    } catch (const std::exception&) {
      return false;  // the picture stays as it is, also when cutting
    }
    if (dropAction == TDropAction::Discard) ClearPic();
    return true;
  }
  // If the clipboard refuses, the selection stays floating and no undo record is made.
  if (!selection->CopyToClipboard(Clipboard())) return false;
  TDocumentBusyScope busy(document_);
  // A copy merges the selection: the record keeps picture and selection. A cut throws the
  // selection away, and the picture under it does not change.
  NewGeneralAction(dropAction == TDropAction::Merge ? stPicture | stSelection : stSelection);
  DropSelection(dropAction, TDropRepaint::Repaint);
  return true;
}

bool TVLPicEditOps::PasteIntoPic() {
  TPictureClipboard& clipboard = Clipboard();
  if (!clipboard.HasItems()) return false;
  TXBitmap picture;
  // The value -1 stands for no transparent colour, as in SelectionTransparentColour.
  TColor transparent = -1;
  clipboard.PasteFirst(picture, transparent);
  // The clipboard had items but gave no picture. This is raised as an error, while an empty
  // clipboard only returns false.
  if (picture.Empty()) throw std::runtime_error(kNothingToPaste);
  return PasteBitmap(&picture, transparent);
}

bool TVLPicEditOps::PasteBitmap(const TXBitmap* picture, TColor transparent) {
  if (!picture) return false;
  TDocumentBusyScope busy(document_);
  // Only the merge writes into the picture here. Without a selection there is nothing to store,
  // but the empty record still makes the paste a step of its own.
  NewGeneralAction(Selection() ? stPicture | stSelection : stNothing);
  DropSelection(TDropAction::Merge, TDropRepaint::Repaint);
  const TRect visible = View().VisiblePicRect();
  // The bitmap is placed at the top left of the visible part, so it appears in sight: in a view
  // scrolled to (200, 150) it lands at that point, not at (0, 0).
  MakeBitmapSelection(picture, {visible.Left, visible.Top}, transparent);
  return true;
}

}  // namespace vl
