// SPDX-License-Identifier: GPL-3.0-or-later
// New, open and save: the dialogs of the File commands and the files dropped on the frame.
#include "app/VLMain.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QToolButton>
#include <QUrl>

#include "app/VersionInfo.h"
#include "browser/VLBrwsrChildWn.h"
#include "controls/RFPicPopupMenu.h"
#include "dialogs/PrintPreviewDlg.h"
#include "dialogs/StandardDlg.h"
#include "dialogs/XExtDlgs.h"
#include "documents/VLPicChildWn.h"
#include "view/PictureScrollBx.h"

namespace vl {

void TVermiluxMain::NewPicDialog() {
  TNewPicForm form(this, -1, -1, ToolState().ForegroundColour, ToolState().BackgroundColour);
  if (form.exec() != QDialog::Accepted) return;
  NewPictureWindow(form.NewWidth(), form.NewHeight(), form.SelectedColour());
}

// The dialog is made at its first use and then kept, so later calls find it in the state it was
// left in.
TXOpenPictureDialog* TVermiluxMain::OpenDialog() {
  if (!openDialog_) {
    openDialog_ = new TXOpenPictureDialog(this);
    openDialog_->setObjectName("OpenPictureDialog");
  }
  return openDialog_;
}

// The dialog can end in three ways: files were chosen, a browser was asked for, or it was simply
// cancelled, in which case browseRequestFolder_ keeps its earlier value.
void TVermiluxMain::OpenPicDialog() {
  TXOpenPictureDialog* dialog = OpenDialog();
  if (dialog->Execute()) {
    browseRequestFolder_.clear();
    for (const QString& file : dialog->selectedFiles())
      OpenPicture(file);
  } else if (dialog->BrowseRequested()) {
    browseRequestFolder_ = dialog->CurrentFolder();
    OpenBrowser(browseRequestFolder_, false);
  }
}

// ---- saving -----------------------------------------------------------------------------

int TVermiluxMain::SaveFilterIndexFor(const QString& fileName) {
  // suffix() is the part after the last dot: "trip.2.png" gives "png", and a name without a dot
  // gives an empty string.
  return TXSavePictureDialog::FilterIndexForExtension(QFileInfo(fileName).suffix());
}

// Also made by a save that shows no dialog, because SaveTo reads its SaveOptions().
TXSavePictureDialog* TVermiluxMain::SaveDialog() {
  if (!saveDialog_) {
    saveDialog_ = new TXSavePictureDialog(this);
    saveDialog_->setObjectName("SavePictureDialog");
  }
  return saveDialog_;
}

// Writes fileName and keepMetadata_ only when the dialog was accepted with a file, so a cancelled
// dialog changes neither.
bool TVermiluxMain::RunSaveDialog(QString& fileName) {
  TXSavePictureDialog* dialog = SaveDialog();
  dialog->SetKeepMetadata(keepMetadata_);
  if (!dialog->Execute() || dialog->selectedFiles().isEmpty()) return false;
  keepMetadata_ = dialog->KeepMetadata();
  fileName = dialog->selectedFiles().first();
  return true;
}

bool TVermiluxMain::SaveTo(TVLPicChildWin* picture, const QString& fileName) {
  bool saved = false;
  QString reason;
  {
    // The block confines the busy scope to the save itself, so it has ended before the error box
    // opens.
    TBusyScope busy(*picture);
    saved = picture->SaveToFile(fileName, &reason, SaveDialog()->SaveOptions(),
                                keepMetadata_ ? TMetadataOnSave::Keep : TMetadataOnSave::Strip);
  }
  // Only a successful save enters the list, and with its absolute path, so that the entry does not
  // depend on the current directory.
  if (saved) recentFiles_->AddFile(QFileInfo(fileName).absoluteFilePath());
  if (!saved) {
    QString text =
        QStringLiteral("Error Saving Picture %1").arg(QDir::toNativeSeparators(fileName));
    if (!reason.isEmpty()) text += QLatin1Char('\n') + reason;
    QMessageBox::critical(DialogParent(), kProductName, text, QMessageBox::Ok);
  }
  return saved;
}

// A picture with a file name is saved there without a dialog; a name of blanks only counts as
// none. False means either a cancelled dialog or a failed save.
bool TVermiluxMain::SavePicture(TVLPicChildWin* picture) {
  QString fileName = picture->FileName();
  if (fileName.trimmed().isEmpty() && !RunSaveDialog(fileName)) return false;
  return SaveTo(picture, fileName);
}

bool TVermiluxMain::SavePictureAs(TVLPicChildWin* picture) {
  // A picture that was never saved finds the dialog as it was last used.
  const QString current = picture->FileName();
  if (!current.trimmed().isEmpty()) SaveDialog()->PrepareForFile(current);
  QString fileName;
  if (!RunSaveDialog(fileName)) return false;
  return SaveTo(picture, fileName);
}

// ---- recent files and printing ----------------------------------------------------------

QString TVermiluxMain::RecentFilesPath() const {
  // The list lies beside the settings file, so settingsPath_ must be set before
  // CreateRecentFilesMenu runs.
  return QFileInfo(settingsPath_).absoluteDir().filePath(QString::fromLatin1(kRecentFilesFileName));
}

// The menus, the File tool bar and their actions must exist already. One menu object serves three
// places: the File menu, the arrow of the Open button and a right click on the New button.
void TVermiluxMain::CreateRecentFilesMenu() {
  recentFiles_ = new TRecentFilesPicPopupMenu(this);
  recentFiles_->setObjectName("RecentFilesPopupMenu");
  recentFiles_->setTitle(QStringLiteral("Recent Files"));
  recentFiles_->SetFileHeaderName(QString::fromLatin1(kRecentFilesHeaderName));
  recentFiles_->DoubleBuffered = true;
  recentFiles_->AutoUpdateOnPopup = true;
  recentFiles_->DefaultOnItemClick = [this](TRecentFileItem* item) {
    // Opening may remove the entry (a failed open): the path is copied first.
    const QString path = item->text();
    RunGuarded([&] { OpenPicture(path); });
  };
  // LoadThumbnails is given no path, so the file's path is set before it is called.
  recentFiles_->FileNamePath = RecentFilesPath();
  recentFiles_->LoadThumbnails();
  recentFiles_->SetMaxFileList(TRecentFilesPopupMenu::kDefaultMaxFileList);

  QMenu* file = Menu(TMenuId::File);
  // Inserts before the third entry. With fewer than three entries value(2) is null, and insertMenu
  // then appends.
  file->insertMenu(file->actions().value(2), recentFiles_);
  auto* open = qobject_cast<QToolButton*>(
      ToolBar(TToolBarId::File)->widgetForAction(Action(TCommandId::ActOpenPic)));
  if (open) {
    open->setMenu(recentFiles_);
    // Only the arrow part opens the menu; a click on the button itself still triggers the Open
    // command.
    open->setPopupMode(QToolButton::MenuButtonPopup);
  }
  if (QWidget* newButton =
          ToolBar(TToolBarId::File)->widgetForAction(Action(TCommandId::ActNewPic))) {
    newButton->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the button's own coordinates, while popup() needs screen
    // coordinates.
    connect(newButton, &QWidget::customContextMenuRequested, this,
            [this, newButton](QPoint at) { recentFiles_->popup(newButton->mapToGlobal(at)); });
  }
}

void TVermiluxMain::PrintPictureOf(TVLPicChildWin& picture) {
  // The dialog gets a pointer to the window's own bitmap, so the picture must stay alive until
  // exec() returns.
  TPrintPreviewDialog dialog(this, picture.FileName(), &picture.PictureScrollBox()->Bitmap());
  dialog.exec();
}

// ---- files dropped from the file manager ------------------------------------------------

void TVermiluxMain::dragEnterEvent(QDragEnterEvent* event) {
  // Qt delivers a drop only if the drag was accepted here, so these tests must match those in
  // dropEvent. Only the first URL counts: a web address followed by a local file is refused.
  const QMimeData* mime = event->mimeData();
  if (ThumbnailSource(mime))
    event->acceptProposedAction();
  else if (mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TVermiluxMain::dropEvent(QDropEvent* event) {
  // Thumbnails from a browser window open that browser's selected pictures.
  if (TVLBrowserChildWn* browser = ThumbnailSource(event->mimeData())) {
    event->acceptProposedAction();
    RunGuarded([&] { OpenBrowserSelection(*browser); });
    return;
  }
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) {
    event->ignore();
    return;
  }
  // Accepted before the file is opened, so the drop counts as taken whether or not the opening
  // succeeds.
  event->acceptProposedAction();
  // Only the first file is opened.
  OpenPicture(urls.first().toLocalFile());
}

}  // namespace vl
