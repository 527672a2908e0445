// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers of the Edit, Image and Colour commands that do more than call the picture
// window: the clipboard commands and the commands that ask for their values first.
#include "app/VLMain.h"

#include <exception>
#include <stdexcept>

#include <QAction>
#include <QMessageBox>

#include "app/VersionInfo.h"
#include "clipboard/VLClipbrd.h"
#include "dialogs/StandardDlg.h"
#include "documents/VLPicChildWn.h"
#include "editing/VLPicEditOps.h"

namespace vl {

void TVermiluxMain::ClearClipboard() {
  TVLClipboard* clipboard = ClipboardOrNone();
  if (!clipboard) return;
  clipboard->Clear();
  // The change message follows on most platforms; the commands must not wait for it.
  UpdateClipboardState();
}

void TVermiluxMain::PasteAsNew() {
  TVLClipboard* clipboard = ClipboardOrNone();
  if (!clipboard || !clipboard->HasItems()) {
    QMessageBox::information(this, kProductName, "There is not a bitmap on the Clipboard",
                             QMessageBox::Ok);
    return;
  }
  TEffectsBitmap picture;
  TColor transparent = -1;
  try {
    clipboard->PasteFirst(&picture, transparent);
    if (picture.Empty()) throw std::runtime_error(kNothingToPaste);
    // What was see-through on the clipboard shows the current background colour.
    if (transparent >= 0) picture.ReplaceColourAll(transparent, ToolState().BackgroundColour, 0);
  } catch (const std::exception& e) {
    ShowErrorBox(this, QString::fromStdString(e.what()));
    return;
  }
  CopyPictureWindow(&picture);
}

void TVermiluxMain::PasteClever() {
  if (ActivePictureWindow())
    PictureCommand([this](TVLPicChildWin& p) { PasteIntoPicture(p); });
  else
    PasteAsNew();
}

void TVermiluxMain::CopyOrCutPicture(TVLPicChildWin& picture, TClipboardCommand command) {
  // The change message may come late or, with the clipboard watcher off, not at all: the
  // paste commands follow our own copy at once. A failed copy leaves the clipboard unchanged.
  struct TRefresh {
    TVermiluxMain* Frame;
    ~TRefresh() { Frame->UpdateClipboardState(); }
  } refresh{this};
  if (command == TClipboardCommand::Cut)
    picture.EditOps().CutPic();
  else
    picture.EditOps().CopyPic();
}

void TVermiluxMain::PasteIntoPicture(TVLPicChildWin& picture) {
  if (picture.EditOps().PasteIntoPic()) SelectRectTool();
}

void TVermiluxMain::SelectAllOf(TVLPicChildWin& picture) {
  picture.EditOps().SelectAll();
  SelectRectTool();
}

void TVermiluxMain::SelectRectTool() {
  QAction* rect = ToolAction(tiSelectRect);
  if (!rect->isChecked()) rect->trigger();
}

void TVermiluxMain::EnlargeCanvasDialog(TVLPicChildWin& picture) {
  const TEffectsBitmap& bitmap = picture.Bitmap();
  TEnlargeCanvasForm form(this, bitmap.Width(), bitmap.Height());
  if (form.exec() != QDialog::Accepted) return;
  picture.EditOps().EnlargePicCanvas(
      form.NewWidth(), form.NewHeight(), ToolState().BackgroundColour,
      form.CenterPicture() ? TEffectsBitmap::TCanvasPlacement::Centred
                           : TEffectsBitmap::TCanvasPlacement::TopLeft);
}

void TVermiluxMain::SizeDialog(TVLPicChildWin& picture, TSizeChange change) {
  TResizePicForm form(this, &picture.Bitmap());
  const bool resample = change == TSizeChange::Resample;
  form.setWindowTitle(resample ? QStringLiteral("Resample Picture")
                               : QStringLiteral("Resize Picture"));
  if (form.exec() != QDialog::Accepted) return;
  if (resample)
    picture.EditOps().ResamplePic(form.NewWidth(), form.NewHeight());
  else
    picture.EditOps().ResizePic(form.NewWidth(), form.NewHeight());
}

}  // namespace vl
