// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The editing operations of a picture window: the commands of the main frame, the live
/// preview of the adjustment dialogs, cropping, the clipboard, and making and dropping the
/// floating selection. Each works on the floating selection when there is one, else on the
/// whole picture, records one undo action before it changes anything, repaints and notifies.
/// Failures of the imaging core pass on as exceptions once the view and the busy state are
/// restored; the undo action made before stays in the history.
///
/// A TVLPicEditOps belongs to one document (TPictureDocument::EditOps) and works on that
/// document's picture, selection and history, which the document keeps; it keeps the
/// live-preview store.

#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "editing/DocumentSite.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

namespace vl {

/// The refusal of a paste whose clipboard item gave an empty picture.
inline constexpr char kNothingToPaste[] = "The clipboard holds no picture that can be pasted.";

class TFreehandPoints;
class TPictureDocument;
class TPictureSelection;
class TVLPicGenUndoAction;

/// A step of an adjustment dialog's live preview, or the dialog's final OK.
enum class TAdjustCall { Preview, Final };
/// Whether a dropped selection goes into the picture or is thrown away.
enum class TDropAction { Merge, Discard };
/// Whether dropping a selection repaints where it was.
enum class TDropRepaint { Repaint, NoRepaint };

/// The live-preview store: while active, what the picture (or, with a floating selection, the
/// selection) was before the first preview step, and the setting the window shows now.
class TPicturePreview {
 public:
  /// The setting of a preview step, compared by value.
  using TKey = std::variant<std::monostate, int, double, std::string>;

  bool Active() const { return active_; }
  /// Turns previewing on; the copies are given with SavePicture / SaveSelection.
  void Start() { active_ = true; }
  /// Turns previewing off and frees both copies.
  void Stop();

  const TKey& LastKey() const { return lastKey_; }
  void SetLastKey(TKey key) { lastKey_ = std::move(key); }

  const TXBitmap* SavedPicture() const { return picture_.get(); }
  const TPictureSelection* SavedSelection() const { return selection_.get(); }
  void SavePicture(const TXBitmap& picture);
  void SaveSelection(const TPictureSelection& selection);

 private:
  bool active_ = false;
  TKey lastKey_;
  std::unique_ptr<TXBitmap> picture_;
  std::unique_ptr<TPictureSelection> selection_;
};

class TVLPicEditOps {
 public:
  explicit TVLPicEditOps(TPictureDocument& document);
  TVLPicEditOps(const TVLPicEditOps&) = delete;
  TVLPicEditOps& operator=(const TVLPicEditOps&) = delete;

  TPictureDocument& Document() const { return document_; }

  /// Without a selection: the picture filled with the background colour. With one: the
  /// selection thrown away (where it was lifted from keeps the background colour).
  void ClearPic();
  void GreyScalePic();
  void NegativePic();
  /// Upside down.
  void FlipPic();
  /// Left to right.
  void MirrorPic();
  /// Merges a selection first; always records, also for the current size.
  void ResizePic(int width, int height);
  /// Merges a selection first; nothing at all for the current size.
  void ResamplePic(int width, int height);
  /// A selection stays floating; nothing at all for the current size.
  void EnlargePicCanvas(int width, int height, TColor fillColour,
                        TEffectsBitmap::TCanvasPlacement placement);

  // Live preview: a Preview call shows the setting in the window without marking it modified
  // (the state before the first preview step is kept); the Final call records one undo
  // action and applies the setting once to the state before the preview.
  /// Clockwise by whole degrees; the picture's new corners get the fill colour.
  void RotatePic(int angle, TColor fillColour, TAdjustCall call);
  void BrightenPic(int amount, TAdjustCall call);
  void GammaCorrectPic(double gamma, TAdjustCall call);
  /// amount is the blur radius.
  void BlurPic(double amount, TAdjustCall call);
  void AdjustRGBPic(int red, int green, int blue, TAdjustCall call);
  /// Puts back the state before the preview (a cancelled dialog); nothing when not previewing.
  void CancelPreview();
  bool IsPreviewing() const { return preview_.Active(); }

  /// The picture becomes the selection's pixels; nothing without a selection.
  void CropPic();
  /// The whole picture becomes a rectangle selection.
  void SelectAll();
  /// With a selection: it goes to the clipboard and is merged into the picture. Without one:
  /// the picture goes to the clipboard. False when the clipboard failed.
  bool CopyPic();
  /// As CopyPic, but the selection is thrown away, or without one the picture is cleared.
  bool CutPic();
  /// Pastes the clipboard's first item; false when it holds none. Throws when the item gives
  /// no picture (kNothingToPaste, or the clipboard's reason): nothing is pasted.
  bool PasteIntoPic();
  /// Floats picture as a new selection at the top-left of the visible part (merging an
  /// existing one); false without a picture.
  bool PasteBitmap(const TXBitmap* picture, TColor transparent);

  // Selections: transparent is a colour the selection lets the picture show through, or -1
  // (opaque). A selection that cannot be made leaves the window without one and shows the
  // error.
  /// Lifts the rectangle out of the picture (its place gets the background colour); nothing
  /// for an empty rectangle.
  void MakeRectSelection(const TRect& rect, TColor transparent);
  /// Lifts the area inside the freehand path; an invalid path only repaints the view.
  void MakeFreehandSelection(TFreehandPoints& points, TColor transparent);
  /// Floats a copy of picture at position over the window's picture; nothing without one.
  void MakeBitmapSelection(const TXBitmap* picture, TPoint position, TColor transparent);
  /// Lifts the region of colours near the colour at point (the magic-wand tolerance).
  void MakeMagicWandSelection(TPoint point);
  /// Ends the floating selection; nothing without one.
  void DropSelection(TDropAction action, TDropRepaint repaint);
  /// The undo record of a tool's press: the selection as it is, and a partial copy of the
  /// picture that takes the tiles of each part of the picture just before the stroke changes
  /// it (CoverChange), until EndToolRecord.
  void RecordToolAction();
  /// Before the picture changes in rect without a record of its own (a stroke's segment): the
  /// partial copies that undo or redo would put back next take the tiles of rect first.
  void CoverChange(const TRect& rect);
  /// The stroke of the newest record is over.
  void EndToolRecord();
  /// Merges the floating selection with an undo record of its own, for a press whose tool
  /// keeps none; nothing without a selection.
  void MergeSelectionRecorded();

 private:
  /// What a new general action keeps a copy of.
  enum TStore : unsigned { stNothing = 0, stPicture = 1, stSelection = 2 };
  TVLPicGenUndoAction& NewGeneralAction(unsigned store);
  template <class Action>
  void NewReversibleAction();
  template <class Action, class OnSelection, class OnPicture>
  void RunSelfInverse(OnSelection&& onSelection, OnPicture&& onPicture);
  enum class TMergeFirst { No, Yes };
  /// Resize, resample and enlarge: one record, the picture changed, fitted, 25 notified.
  void ChangePictureSize(const std::function<void(TEffectsBitmap&)>& change, TMergeFirst merge);
  bool CopyOrCut(TDropAction dropAction);
  /// The state before the first preview step: the selection when there is one, else the
  /// picture.
  void SavePreviewState();
  void RestorePreviewState();
  /// The preview gate: true when the call is to apply its setting.
  bool PreviewGate(TPicturePreview::TKey key, TAdjustCall call);
  /// The common run of the five previewed operations.
  void RunAdjustment(TPicturePreview::TKey key, TAdjustCall call, bool changesAnything,
                     TPicChangeFlags pictureFlags,
                     const std::function<void(TPictureSelection&)>& onSelection,
                     const std::function<void(TEffectsBitmap&)>& onPicture);
  /// Runs make (which builds a selection); a failure leaves no selection, repaints rect and
  /// shows the error.
  void MakeSelection(const std::function<std::unique_ptr<TPictureSelection>()>& make,
                     const TRect& repaintRect);
  TPictureSelection* Selection() const;
  TDocumentView& View() const;
  TPictureClipboard& Clipboard() const;
  void ReportError(const QString& text);

  TPictureDocument& document_;
  TPicturePreview preview_;
};

}  // namespace vl
