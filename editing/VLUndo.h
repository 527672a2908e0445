// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The undo history of a picture document: at most five actions, newest first. An action is made
/// just before a change and holds what takes the change back: copies of the picture and of the
/// floating selection as they were (TVLPicGenUndoAction), or, for the operations that are their
/// own inverse, only which target to apply the operation to again (TVLPicRevUndoAction). Undo
/// takes back the newest action and keeps its inverse for redo, which gives the change back;
/// a new action forgets what could be redone.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "imaging/PicSelection.h"
#include "imaging/PictureSnapshot.h"

class QObject;

namespace vl {

class TPictureDocument;
class TXBitmap;
class TPictureSelection;

/// A failure of the undo history, carrying the message shown to the user.
class EVLUndoActionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// One step of a history; parent is the object the action belongs to.
class TVLBaseUndoAction {
 public:
  /// "Parent Object is invalid" without a parent.
  explicit TVLBaseUndoAction(QObject* parent);
  virtual ~TVLBaseUndoAction();
  TVLBaseUndoAction(const TVLBaseUndoAction&) = delete;
  TVLBaseUndoAction& operator=(const TVLBaseUndoAction&) = delete;

  QObject* Parent() const { return parent_; }
  /// Takes the change back.
  virtual void Undo() = 0;
  /// An action that takes back what Undo is about to do, made from the present state (before
  /// Undo runs); null when the action cannot be redone.
  virtual std::unique_ptr<TVLBaseUndoAction> MakeInverse() const { return nullptr; }

 private:
  QObject* parent_;
};

/// An action of a picture document; undoing it also brings back the document's modified flag
/// of the time the action was made.
class TVLPicUndoAction : public TVLBaseUndoAction {
 public:
  /// "Parent Object must be a picture document" unless parent is a TPictureDocument.
  explicit TVLPicUndoAction(QObject* parent);

  TPictureDocument& Document() const { return *document_; }
  bool WasModified() const { return wasModified_; }
  void SetWasModified(bool value) { wasModified_ = value; }

  /// BeginBusy, Restore inside the view's update bracket, then NotifyChange with the flags
  /// Restore set (never marking modified), the was-modified flag, EndBusy.
  void Undo() override;

 protected:
  /// Puts the document back; flags collects the TPicChangeFlag values of what changed.
  virtual void Restore(TPictureDocument& document, unsigned& flags) = 0;

 private:
  TPictureDocument* document_;
  bool wasModified_ = false;
};

/// The picture and the floating selection as they were, either, both or neither.
class TVLPicGenUndoAction : public TVLPicUndoAction {
 public:
  explicit TVLPicGenUndoAction(QObject* parent);

  /// The present picture (when this action holds one) and selection, to come back by redo.
  std::unique_ptr<TVLBaseUndoAction> MakeInverse() const override;

  /// Keeps a copy of the picture. previous (the newest copy of the same document's picture, or
  /// null) shares its unchanged tiles with it, so small changes cost little. Throws
  /// std::bad_alloc.
  void StorePicture(const TXBitmap& picture, const TPictureSnapshot* previous);
  /// Keeps a partial copy of the picture, holding no tile yet: CoverPicture adds the tiles of
  /// each part just before it changes, so that a stroke's record costs only the tiles the
  /// stroke touches. The copy stays open (its stroke goes on) until ClosePicture.
  void StartPartialPicture(const TXBitmap& picture);
  /// Adds the tiles of rect that a partial copy lacks, as the picture is now; nothing for a
  /// complete copy or none. Throws std::bad_alloc.
  void CoverPicture(const TXBitmap& picture, const TRect& rect, const TPictureSnapshot* previous);
  /// Whether the copy is partial and its stroke still goes on.
  bool PictureOpen() const { return pictureOpen_; }
  /// Ends the open state; with TClose::Complete the copy first takes every tile it lacks, as
  /// the document's picture is now (which where it lacks tiles is as it was when it began).
  enum class TClose { AsItIs, Complete };
  void ClosePicture(TClose how, const TPictureSnapshot* previous);

  /// Keeps a copy of the selection; "Invalid Picture Selection" without one.
  void StoreSelection(const TPictureSelection* selection);

  const TPictureSnapshot* PictureCopy() const { return picture_ ? &*picture_ : nullptr; }
  const TVLCompactSelection* SelectionCopy() const { return selection_.get(); }

 protected:
  void Restore(TPictureDocument& document, unsigned& flags) override;

 private:
  std::optional<TPictureSnapshot> picture_;
  bool pictureOpen_ = false;
  std::unique_ptr<TVLCompactSelection> selection_;
};

/// What a reversible action applies its operation to again.
enum class TUndoTarget : std::uint8_t { Picture = 0, Selection = 1, Both = 2 };

/// An operation that is its own inverse: undo applies it once more to the same target.
class TVLPicRevUndoAction : public TVLPicUndoAction {
 public:
  explicit TVLPicRevUndoAction(QObject* parent);

  TUndoTarget Target = TUndoTarget::Picture;

  /// The same operation on the same target: its own inverse.
  std::unique_ptr<TVLBaseUndoAction> MakeInverse() const override;

 protected:
  /// A new action of the same kind for the same document.
  virtual std::unique_ptr<TVLPicRevUndoAction> NewOfSameKind() const = 0;
  /// The picture when the target is Picture or Both, the selection (when there still is one)
  /// when it is Selection or Both.
  void Restore(TPictureDocument& document, unsigned& flags) override;
  virtual void ApplyToPicture(TEffectsBitmap& picture) = 0;
  virtual void ApplyToSelection(TPictureSelection& selection) = 0;
};

/// Negative again.
class TVLPicNegUndoAction : public TVLPicRevUndoAction {
 public:
  using TVLPicRevUndoAction::TVLPicRevUndoAction;

 protected:
  std::unique_ptr<TVLPicRevUndoAction> NewOfSameKind() const override {
    return std::make_unique<TVLPicNegUndoAction>(Parent());
  }
  void ApplyToPicture(TEffectsBitmap& picture) override;
  void ApplyToSelection(TPictureSelection& selection) override;
};

/// Upside down again.
class TVLPicFlipUndoAction : public TVLPicRevUndoAction {
 public:
  using TVLPicRevUndoAction::TVLPicRevUndoAction;

 protected:
  std::unique_ptr<TVLPicRevUndoAction> NewOfSameKind() const override {
    return std::make_unique<TVLPicFlipUndoAction>(Parent());
  }
  void ApplyToPicture(TEffectsBitmap& picture) override;
  void ApplyToSelection(TPictureSelection& selection) override;
};

/// Left to right again.
class TVLPicMirrorUndoAction : public TVLPicRevUndoAction {
 public:
  using TVLPicRevUndoAction::TVLPicRevUndoAction;

 protected:
  std::unique_ptr<TVLPicRevUndoAction> NewOfSameKind() const override {
    return std::make_unique<TVLPicMirrorUndoAction>(Parent());
  }
  void ApplyToPicture(TEffectsBitmap& picture) override;
  void ApplyToSelection(TPictureSelection& selection) override;
};

/// The undo history of one document, under its long-standing name: it makes each action
/// (NewAction) and owns them all, newest at index 0, at most Limit() of them, and keeps the
/// inverses of undone actions for redo.
class TVLUndoActionFactory {
 public:
  static constexpr int kLimit = 5;  ///< the default limit
  static constexpr int kMaxLimit = 100;

  /// The limit of histories made from now on (1 to kMaxLimit; clamped), kLimit unless set.
  static void SetDefaultLimit(int limit);
  static int DefaultLimit();

  explicit TVLUndoActionFactory(QObject* document);
  ~TVLUndoActionFactory();
  TVLUndoActionFactory(const TVLUndoActionFactory&) = delete;
  TVLUndoActionFactory& operator=(const TVLUndoActionFactory&) = delete;

  /// Makes an Action with the document as parent, puts it at index 0, frees the oldest actions
  /// beyond the limit and forgets what could be redone.
  template <class Action>
  Action& NewAction() {
    CloseOpenPictureCopy();
    auto action = std::make_unique<Action>(document_);
    Action& result = *action;
    redo_.clear();
    Insert(std::move(action));
    return result;
  }
  /// Undoes the newest action, keeps its inverse for redo and frees it;
  /// false when there is none. When Undo throws, the action stays at index 0, nothing is kept
  /// for redo and the exception passes on.
  bool UndoNewest();
  /// Gives back the change the newest undo took back, as a new newest action; false when
  /// there is nothing to redo. When it throws, the redo stays and the exception passes on.
  bool RedoNewest();
  int RedoCount() const { return static_cast<int>(redo_.size()); }
  /// Frees the action at index; an index outside the list is ignored.
  void DeleteAction(int index);
  void Clear();
  int Count() const { return static_cast<int>(actions_.size()); }
  int Limit() const { return limit_; }
  TVLBaseUndoAction* Actions(int index) const;

  /// The complete picture copy of the newest general action that holds one, or null: the
  /// previous copy to share tiles with.
  const TPictureSnapshot* NewestPictureCopy() const;

  /// Before the picture changes in rect: the newest action, and the newest one to redo, take
  /// the tiles of rect their partial picture copies lack, as the picture is now. Every change
  /// of the picture that a record holding the whole picture does not cover comes through
  /// here: a stroke's segments, and changes made without a record of their own. Throws
  /// std::bad_alloc, before anything changed.
  void CoverPictureChange(const TXBitmap& picture, const TRect& rect);
  /// A stroke is over: the newest action's open picture copy stays as it is.
  void EndStroke();

 private:
  void Insert(std::unique_ptr<TVLBaseUndoAction> action);
  /// Completes the newest action's open picture copy: a new action, an undo or a redo during
  /// a stroke leaves the stroke's record whole.
  void CloseOpenPictureCopy();

  QObject* document_;
  int limit_;
  std::vector<std::unique_ptr<TVLBaseUndoAction>> actions_;
  std::vector<std::unique_ptr<TVLBaseUndoAction>> redo_;  // newest first
};

}  // namespace vl
