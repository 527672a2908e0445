// SPDX-License-Identifier: GPL-3.0-or-later
#include "editing/VLUndo.h"

#include <algorithm>
#include <exception>

#include <QObject>

#include "editing/PictureDocument.h"
#include "editing/VLPicEditOps.h"
#include "imaging/XBitmap.h"

namespace vl {
namespace {

// A function rather than a check in the constructor's body, so that it runs in the initialiser
// list. The base is initialised before document_, so a null parent fails here and not with the
// message of PictureDocumentOf.
QObject* CheckedParent(QObject* parent) {
  if (!parent) throw EVLUndoActionError("Parent Object is invalid");
  return parent;
}

TPictureDocument* PictureDocumentOf(QObject* parent) {
  auto* document = qobject_cast<TPictureDocument*>(parent);
  if (!document) throw EVLUndoActionError("Parent Object must be a picture document");
  return document;
}

}  // namespace

// ---- actions ---------------------------------------------------------------------------

TVLBaseUndoAction::TVLBaseUndoAction(QObject* parent) : parent_(CheckedParent(parent)) {}

TVLBaseUndoAction::~TVLBaseUndoAction() = default;

TVLPicUndoAction::TVLPicUndoAction(QObject* parent)
    : TVLBaseUndoAction(parent), document_(PictureDocumentOf(parent)) {}

// Restore reports through flags as it goes, so that even when it throws, the handler knows which
// parts of the document have already changed.
void TVLPicUndoAction::Undo() {
  TPictureDocument& document = *document_;
  // Held by scope, so the busy state ends on the normal path and when the exception passes on.
  TDocumentBusyScope busy(document);
  TDocumentView& view = document.View();
  unsigned flags = 0;
  view.BeginUpdate();
  try {
    Restore(document, flags);
  } catch (...) {
    // The history keeps the action; whatever was put back is reported, and the document counts
    // as modified when anything changed, so that a half-done undo is never taken for the
    // saved state.
    try {
      // A second failure here is swallowed so that the notification still goes out and the rethrow
      // below passes on the exception from Restore.
      view.EndUpdate();
    } catch (...) {
    }
    document.NotifyChange(flags, TMarkModified::MayNot);
    if (flags != 0) document.SetModified(true);
    throw;
  }
  view.EndUpdate();
  document.NotifyChange(flags, TMarkModified::MayNot);
  // Follows the notification, which is told not to mark the document modified, so the flag ends as
  // it was when the action was made.
  document.SetModified(wasModified_);
}

TVLPicGenUndoAction::TVLPicGenUndoAction(QObject* parent) : TVLPicUndoAction(parent) {}

void TVLPicGenUndoAction::StorePicture(const TXBitmap& picture, const TPictureSnapshot* previous) {
  picture_ = TPictureSnapshot::Take(picture, previous);
}

void TVLPicGenUndoAction::StartPartialPicture(const TXBitmap& picture) {
  picture_ = TPictureSnapshot::Partial(picture);
  pictureOpen_ = true;
}

void TVLPicGenUndoAction::CoverPicture(const TXBitmap& picture, const TRect& rect,
                                       const TPictureSnapshot* previous) {
  if (picture_ && !picture_->Complete()) picture_->Cover(picture, rect, previous);
}

void TVLPicGenUndoAction::ClosePicture(TClose how, const TPictureSnapshot* previous) {
  // Every tile changed since the copy began was covered before its change, so the tiles still
  // lacking are untouched and can be taken from the present picture. If a stroke covered tiles A
  // and B, C is read now and still has its old pixels. The open flag falls only afterwards, so a
  // failed allocation leaves the copy open.
  if (how == TClose::Complete && pictureOpen_) {
    const TEffectsBitmap& picture = Document().Bitmap();
    CoverPicture(picture, picture.BoundsRect(), previous);
  }
  pictureOpen_ = false;
}

void TVLPicGenUndoAction::StoreSelection(const TPictureSelection* selection) {
  selection_ = std::make_unique<TVLCompactSelection>(selection);
}

// Each flag is set only after its step has succeeded, so a throw halfway reports just what was
// really put back. The view is fitted last, when picture and selection are both in place.
void TVLPicGenUndoAction::Restore(TPictureDocument& document, unsigned& flags) {
  TEffectsBitmap& picture = document.Bitmap();
  bool sizeDiffers = false;
  if (picture_) {
    // Compared before the copy is put back, while the picture still has its present size.
    sizeDiffers = picture_->Width() != picture.Width() || picture_->Height() != picture.Height();
    picture_->Restore(picture);
    flags |= pcPixels;
  }
  if (selection_) {
    // A selection that is already there takes over the stored pixels, position and transparent
    // colour; otherwise a new one is made. The two cases set different flags.
    if (TPictureSelection* selection = document.Selection()) {
      selection->AssignGraphic(&selection_->Bitmap, {selection_->Left, selection_->Top},
                               selection_->TransparentColour);
      flags |= pcSelPixels;
    } else {
      document.EditOps().MakeBitmapSelection(
          &selection_->Bitmap, {selection_->Left, selection_->Top}, selection_->TransparentColour);
      flags |= pcSelCreated;
    }
  } else if (document.HasSelection()) {
    document.FreeSelection();
    flags |= pcSelGone;
  }
  if (sizeDiffers) {
    document.FitToPicture();
    flags |= pcViewSize | pcPicSize;
  }
}

// Must run before Undo, since it records the present picture, selection and modified flag, which
// are what redo has to bring back.
std::unique_ptr<TVLBaseUndoAction> TVLPicGenUndoAction::MakeInverse() const {
  TPictureDocument& document = Document();
  auto inverse = std::make_unique<TVLPicGenUndoAction>(Parent());
  const TPictureSnapshot* previous = document.UndoActions().NewestPictureCopy();
  // A partial copy's inverse holds the same tiles: nothing else changes when it is undone.
  if (picture_ && picture_->Complete())
    inverse->StorePicture(document.Bitmap(), previous);
  else if (picture_)
    inverse->picture_ = picture_->TakeSameTiles(document.Bitmap(), previous);
  // No selection copy stands for no selection, as in the action itself.
  if (document.HasSelection()) inverse->StoreSelection(document.Selection());
  // For an action made on an unmodified document, Undo sets the flag to false while the inverse
  // holds the present true, so a redo marks the document modified again.
  inverse->SetWasModified(document.Modified());
  return inverse;
}

TVLPicRevUndoAction::TVLPicRevUndoAction(QObject* parent) : TVLPicUndoAction(parent) {}

std::unique_ptr<TVLBaseUndoAction> TVLPicRevUndoAction::MakeInverse() const {
  // The virtual call yields the right derived class. Target has to be copied by hand, as a new
  // action starts with Picture.
  std::unique_ptr<TVLPicRevUndoAction> inverse = NewOfSameKind();
  inverse->Target = Target;
  inverse->SetWasModified(Document().Modified());
  return inverse;
}

void TVLPicRevUndoAction::Restore(TPictureDocument& document, unsigned& flags) {
  if (Target == TUndoTarget::Picture || Target == TUndoTarget::Both) {
    ApplyToPicture(document.Bitmap());
    flags |= pcPixels;
  }
  if (Target == TUndoTarget::Selection || Target == TUndoTarget::Both) {
    // A selection that has gone since is passed over without an error: with Both, only the picture
    // is then changed and only pcPixels set.
    if (TPictureSelection* selection = document.Selection()) {
      ApplyToSelection(*selection);
      flags |= pcSelPixels;
    }
  }
}

void TVLPicNegUndoAction::ApplyToPicture(TEffectsBitmap& picture) {
  picture.Negative();
}

void TVLPicNegUndoAction::ApplyToSelection(TPictureSelection& selection) {
  selection.Negative();
}

void TVLPicFlipUndoAction::ApplyToPicture(TEffectsBitmap& picture) {
  picture.Flip();
}

void TVLPicFlipUndoAction::ApplyToSelection(TPictureSelection& selection) {
  selection.Flip();
}

void TVLPicMirrorUndoAction::ApplyToPicture(TEffectsBitmap& picture) {
  picture.Mirror();
}

void TVLPicMirrorUndoAction::ApplyToSelection(TPictureSelection& selection) {
  selection.Mirror();
}

// ---- the history -----------------------------------------------------------------------

namespace {
int g_defaultLimit = TVLUndoActionFactory::kLimit;
}  // namespace

void TVLUndoActionFactory::SetDefaultLimit(int limit) {
  // A limit of 0 becomes 1 and 500 becomes 100. The lower bound matters: with 0, Insert would free
  // the action just added and NewAction would return a dangling reference.
  g_defaultLimit = std::clamp(limit, 1, kMaxLimit);
}

int TVLUndoActionFactory::DefaultLimit() {
  return g_defaultLimit;
}

TVLUndoActionFactory::TVLUndoActionFactory(QObject* document)
    : document_(document), limit_(g_defaultLimit) {}

TVLUndoActionFactory::~TVLUndoActionFactory() {
  Clear();
}

// Leaves redo_ alone, so RedoNewest can use it and keep the remaining redo steps; NewAction clears
// them itself. With a limit of 5, a sixth action pushes out the one at the back.
void TVLUndoActionFactory::Insert(std::unique_ptr<TVLBaseUndoAction> action) {
  actions_.insert(actions_.begin(), std::move(action));
  while (Count() > limit_)
    actions_.pop_back();
}

bool TVLUndoActionFactory::UndoNewest() {
  if (actions_.empty()) return false;
  // Comes first so that a stroke still open has a complete record, which MakeInverse can then also
  // share tiles with.
  CloseOpenPictureCopy();
  // Made from the state Undo is about to replace. It stays a local until Undo has succeeded, so a
  // throw leaves both lists as they were.
  std::unique_ptr<TVLBaseUndoAction> inverse = actions_.front()->MakeInverse();
  actions_.front()->Undo();
  if (inverse) {
    redo_.insert(redo_.begin(), std::move(inverse));
    if (RedoCount() > limit_) redo_.pop_back();
  }
  actions_.erase(actions_.begin());
  return true;
}

// The entries of redo_ are ordinary actions whose Undo brings the change back. The inverse of that
// goes to the undo list, so the same step can go back and forth repeatedly.
bool TVLUndoActionFactory::RedoNewest() {
  if (redo_.empty()) return false;
  CloseOpenPictureCopy();
  std::unique_ptr<TVLBaseUndoAction> inverse = redo_.front()->MakeInverse();
  redo_.front()->Undo();
  if (inverse) Insert(std::move(inverse));
  redo_.erase(redo_.begin());
  return true;
}

void TVLUndoActionFactory::DeleteAction(int index) {
  if (index < 0 || index >= Count()) return;
  actions_.erase(actions_.begin() + index);
}

void TVLUndoActionFactory::Clear() {
  actions_.clear();
  redo_.clear();
}

TVLBaseUndoAction* TVLUndoActionFactory::Actions(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return actions_[static_cast<std::size_t>(index)].get();
}

// Partial copies are passed over because they lack tiles. The pointer leads into an action this
// history owns, so it must not be kept beyond a call that may free that action.
const TPictureSnapshot* TVLUndoActionFactory::NewestPictureCopy() const {
  for (const auto& action : actions_)
    if (const auto* general = dynamic_cast<const TVLPicGenUndoAction*>(action.get()))
      if (const TPictureSnapshot* copy = general->PictureCopy(); copy && copy->Complete())
        return copy;
  return nullptr;
}

namespace {
// Null for an empty list and also when the newest action is of another kind; the callers then do
// nothing.
TVLPicGenUndoAction* GeneralAction(const std::vector<std::unique_ptr<TVLBaseUndoAction>>& list) {
  return list.empty() ? nullptr : dynamic_cast<TVLPicGenUndoAction*>(list.front().get());
}
}  // namespace

void TVLUndoActionFactory::CoverPictureChange(const TXBitmap& picture, const TRect& rect) {
  // The newest action to undo and the newest to redo are the next to put the picture back;
  // the older ones follow them, each finding the picture as it was when it was made where it
  // holds no tiles. A partial copy of the same tiles comes from the same picture, so the order
  // of the two cannot matter.
  for (TVLPicGenUndoAction* action : {GeneralAction(actions_), GeneralAction(redo_)})
    if (action) action->CoverPicture(picture, rect, NewestPictureCopy());
}

void TVLUndoActionFactory::EndStroke() {
  // No tiles are added when closing as it is, so no previous copy is needed. The record stays
  // partial, at the cost of the touched tiles alone, and CoverPictureChange can still add to it
  // while it is the newest.
  if (TVLPicGenUndoAction* action = GeneralAction(actions_))
    action->ClosePicture(TVLPicGenUndoAction::TClose::AsItIs, nullptr);
}

void TVLUndoActionFactory::CloseOpenPictureCopy() {
  // The test for an open copy keeps the partial record of a finished stroke from being filled up
  // with the whole picture.
  if (TVLPicGenUndoAction* action = GeneralAction(actions_); action && action->PictureOpen())
    action->ClosePicture(TVLPicGenUndoAction::TClose::Complete, NewestPictureCopy());
}

}  // namespace vl
