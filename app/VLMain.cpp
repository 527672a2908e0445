// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/VLMain.h"

#include <exception>
#include <functional>
#include <iterator>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/AboutDlg.h"
#include "app/StartUp.h"
#include "app/ToolCursors.h"
#include "app/VLMainToolPanel.h"
#include "app/VersionInfo.h"
#include "browser/VLBrwsrChildWn.h"
#include "clipboard/VLClipbrd.h"
#include "controls/AppGlobals.h"
#include "controls/BusyCursor.h"
#include "controls/FileNameText.h"
#include "controls/RFPicPopupMenu.h"
#include "controls/XPanels.h"
#include "controls/XStatusbar.h"
#include "dialogs/StandardDlg.h"
#include "dialogs/XExtDlgs.h"
#include "documents/VLPicChildWn.h"
#include "editing/VLPicEditOps.h"
#include "editing/VLPicTools.h"
#include "imaging/PictureCodecs.h"
#include "view/PictureScrollBx.h"

namespace vl {
using enum TCommandId;

namespace {

constexpr int kStatusPanel1Width = 180;
constexpr int kStatusPanel2Width = 200;
constexpr int kStatusPanel3Width = 50;   // at least; as wide as the widest pointer position
constexpr int kStatusPanelMargin = 4;    // each side of a panel's text
constexpr int kStatusFixedWidths = 480;  // panel 0 takes the rest of the bar
constexpr int kProgressPanel = 2;
constexpr int kToolSettingsHeight = 40;
constexpr int kSidePanelWidth = 89;
constexpr int kSidePanelDelay = 400;  // milliseconds the pointer rests before it grows or shrinks

TBasicVLChild* DocumentOf(QMdiSubWindow* subWindow) {
  return subWindow ? qobject_cast<TBasicVLChild*>(subWindow->widget()) : nullptr;
}

// The cursor of each tool, in tool index order (TToolIndex). The shapes tool's cursor is that
// of its default shape, an outlined line, until the shape settings choose another.
constexpr TCursorId kToolCursors[] = {
    10,  // pen
    11,  // fill
    10,  // special pen
    25,  // spray can
    17,  // shapes
    23,  // text
    12,  // dropper
    26,  // drag
    18,  // zoom
    19,  // select rect
    20,  // select freehand
    21,  // magic wand
};
static_assert(std::size(kToolCursors) == tiMagicWand + 1);

}  // namespace

TVLClipboard* TVermiluxMain::ClipboardOrNone() {
  // The clipboard lives from start-up to shut-down in the program; a frame made without one
  // (a test) sees an empty clipboard.
  try {
    return &AppClipboard();
  } catch (const std::logic_error&) {
    return nullptr;
  }
}

TVermiluxMain::TVermiluxMain(const QString& settingsPath, QWidget* parent)
    : QMainWindow(parent), settingsPath_(settingsPath) {
  setWindowTitle(kProductName);
  mdiArea_ = new QMdiArea(this);
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->viewport()->installEventFilter(this);
  RegisterToolCursors();  // before the colour panel, whose controls show one
  CreatePanels();
  toolPanel_ = new TToolPanel(*this, toolSettingsPanel_, sidePanel_);

  CreateCommands();
  CreateMenus();
  CreateToolBars();
  CreateStatusBar();
  CreateRecentFilesMenu();
  SelectTool(ToolAction(tiPen));  // the Pen is selected at start
  EnableCommands(nullptr);
  setAcceptDrops(true);
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, &TVermiluxMain::SubWindowActivated);

  ReadSettings();
  CreatePanes();
  if (TVLClipboard* clipboard = ClipboardOrNone()) {
    clipboard->AddWindow(this);
    clipboardRegistered_ = true;
  }
  UpdateClipboardState();
}

TVermiluxMain::~TVermiluxMain() {
  DestroyPanes();
  if (clipboardRegistered_)
    if (TVLClipboard* clipboard = ClipboardOrNone()) clipboard->RemoveWindow(this);
  // The document windows go with the frame: none of their events may reach it any more.
  disconnect(mdiArea_, nullptr, this, nullptr);
  for (TBasicVLChild* window : Documents()) {
    window->OnCloseQuery = nullptr;
    window->OnActivate = nullptr;
    window->OnProgressBegin = nullptr;
    window->OnProgressStep = nullptr;
    window->OnProgressEnd = nullptr;
    if (auto* picture = qobject_cast<TVLPicChildWin*>(window)) {
      picture->OnChange = nullptr;
      picture->OnUndoCountChange = nullptr;
      picture->OnBackForwardButton = nullptr;
    }
    if (auto* browser = qobject_cast<TVLBrowserChildWn*>(window)) {
      browser->OnOpenPicture = nullptr;
      browser->OnShowProperties = nullptr;
      browser->OnPicturesChanged = nullptr;
    }
    window->SetStatusBar(nullptr);
  }
}

void TVermiluxMain::closeEvent(QCloseEvent* event) {
  // Every document window is asked first, the active one first; one Cancel keeps everything
  // open. The windows that agreed are destroyed with the frame, without asking again.
  const auto windows = mdiArea_->subWindowList(QMdiArea::StackingOrder);
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    TBasicVLChild* window = DocumentOf(*it);
    if (window && !window->CloseQuery()) {
      event->ignore();
      return;
    }
  }
  QMainWindow::closeEvent(event);
  if (!event->isAccepted()) return;
  recentFiles_->SaveThumbnails();
  WriteSettings();
}

void TVermiluxMain::CreatePanels() {
  // The tool-settings panel spans the frame under the tool bars; below it the document area
  // and, on its right, the side bar.
  auto* client = new QWidget(this);
  client->setObjectName("ClientPanel");
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  toolSettingsPanel_ = new TXPanel(client);
  toolSettingsPanel_->setObjectName("ToolSettingsPanel");
  toolSettingsPanel_->setFixedHeight(kToolSettingsHeight);
  column->addWidget(toolSettingsPanel_);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  column->addLayout(row, 1);
  row->addWidget(mdiArea_, 1);
  sidePanel_ = new TCollapsingPanel(client);
  sidePanel_->setObjectName("SidePanel");
  sidePanel_->SetAlignment(TPanelAlign::Right);
  sidePanel_->SetExpandedSize(kSidePanelWidth);
  sidePanel_->SetAutoHideControls(true);
  sidePanel_->SetDelay(kSidePanelDelay);
  sidePanel_->SetBevelOuter(TPanelBevel::None);
  row->addWidget(sidePanel_);
  setCentralWidget(client);
}

void TVermiluxMain::CreateStatusBar() {
  mainStatusBar_ = new TXStatusBar(this);
  mainStatusBar_->setObjectName("MainStatusBar");
  mainStatusBar_->setSizeGripEnabled(false);
  setStatusBar(mainStatusBar_);
  const int widths[4] = {0, kStatusPanel1Width, kStatusPanel2Width, PointerPanelWidth()};
  for (int i = 0; i < 4; ++i) {
    TXStatusPanel* panel = mainStatusBar_->AddPanel(
        widths[i], i > 0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
  }
  // Panel 0 stretches into what the others leave (up to its width), so that it never holds
  // the frame at a minimum width.
  TXStatusPanel* first = mainStatusBar_->Panel(0);
  mainStatusBar_->removeWidget(first);
  mainStatusBar_->insertWidget(0, first, 1);
  first->setMinimumWidth(0);
  first->show();
  mainStatusBar_->OnResize = [this](TXStatusBar*) { LayoutStatusPanels(); };
  LayoutStatusPanels();
}

TXStatusBar* TVermiluxMain::MainStatusBar() const {
  return mainStatusBar_;
}

void TVermiluxMain::SetStatusText(int index, const QString& text) {
  if (QLabel* panel = StatusPanel(index)) panel->setText(text);
}

QLabel* TVermiluxMain::StatusPanel(int index) const {
  return mainStatusBar_->Panel(index);
}

QProgressBar* TVermiluxMain::StatusProgress() const {
  return mainStatusBar_->Panel(kProgressPanel)->ProgressBar();
}

int TVermiluxMain::PointerPanelWidth() const {
  // Five digits each way fit every picture position; the font decides how wide that is.
  const QFontMetrics metrics(mainStatusBar_->font());
  const int frame = 2 * mainStatusBar_->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  return std::max(kStatusPanel3Width, metrics.horizontalAdvance(QStringLiteral("00000 , 00000")) +
                                          frame + 2 * kStatusPanelMargin);
}

void TVermiluxMain::LayoutStatusPanels() {
  // Panel 0 takes the bar less 480: the fixed panels and room for the gaps between them. A
  // pointer panel widened for its font takes its extra width from panel 0 too.
  const int widened = mainStatusBar_->Panel(3)->width() - kStatusPanel3Width;
  mainStatusBar_->Panel(0)->setMaximumWidth(
      std::max(0, mainStatusBar_->width() - kStatusFixedWidths - widened));
}

void TVermiluxMain::StatusProgressBegin(int count) {
  mainStatusBar_->ProgressBegin(kProgressPanel, count);
}

void TVermiluxMain::StatusProgressStep() {
  mainStatusBar_->ProgressStep(kProgressPanel);
}

void TVermiluxMain::StatusProgressEnd() {
  mainStatusBar_->ProgressEnd(kProgressPanel);
}

void TVermiluxMain::EnableCommands(TBasicVLChild* window) {
  const int kind = window ? window->Kind() : dkNone;
  // Crop and Undo follow the window itself.
  auto* picture = qobject_cast<TVLPicChildWin*>(window);
  Action(ActCropPic)->setEnabled(kind == dkPicture && picture && picture->HasSelection());
  Action(ActUndo)->setEnabled(kind == dkPicture && picture && picture->UndoCount() > 0);
  Action(ActRedo)->setEnabled(kind == dkPicture && picture && picture->RedoCount() > 0);
  EnableBrowserCommands(qobject_cast<TVLBrowserChildWn*>(window));
  const bool fromFile = qobject_cast<TVLFilePicChildWin*>(window) != nullptr;
  for (TCommandId command : {ActGoNext, ActGoPrevious, ActGoFirst, ActGoLast, ActFullScreen})
    Action(command)->setEnabled(fromFile);
  if (window && kind == lastDocumentKind_) return;

  const bool any = kind != dkNone;
  const bool isPicture = kind == dkPicture;
  const bool isBrowser = kind == dkBrowser;
  Action(ActCloseChild)->setEnabled(any);
  Action(ActCloseAllChildren)->setEnabled(any);
  Action(ActPicSave)->setEnabled(isPicture);
  Action(ActPicSaveAs)->setEnabled(isPicture);
  Action(ActCutPic)->setEnabled(isPicture);
  Action(ActCopyPic)->setEnabled(isPicture);
  Action(ActSelectAll)->setEnabled(any);
  for (TCommandId command :
       {ActPrintPic, ActFlipPic, ActMirrorPic, ActRotatePic, ActClearPic, ActEnlargePicCanvas,
        ActResizePic, ActResamplePic, ActBlurPic, ActBrightenPic, ActGammaCorrectPic,
        ActAdjustRGBPic, ActGreyScalePic, ActNegativePic, ActPicProperties})
    Action(command)->setEnabled(isPicture);
  Menu(TMenuId::Image)->menuAction()->setVisible(isPicture);
  Menu(TMenuId::Colour)->menuAction()->setVisible(isPicture);
  Menu(TMenuId::Browse)->menuAction()->setVisible(isBrowser);
  lastDocumentKind_ = kind;
  UpdateClipboardState();
}

void TVermiluxMain::UpdateClipboardState() {
  const TVLClipboard* clipboard = ClipboardOrNone();
  clipboardHasItems_ = clipboard && clipboard->HasItems();
  Action(ActPasteClever)->setEnabled(clipboardHasItems_);
  Action(ActPasteAsNew)->setEnabled(clipboardHasItems_);
  // Both items of the Paste submenu need items, so the submenu does too.
  if (QMenu* paste = Menu(TMenuId::Paste)) paste->menuAction()->setEnabled(clipboardHasItems_);
  Action(ActClearClipboard)->setEnabled(clipboardHasItems_);
  // Pasting into a picture needs one as well.
  Action(ActPasteIntoPic)->setEnabled(clipboardHasItems_ && lastDocumentKind_ == dkPicture);
}

bool TVermiluxMain::event(QEvent* event) {
  if (event->type() == static_cast<QEvent::Type>(kVLClipboardChangeMessage)) {
    UpdateClipboardState();
    return true;
  }
  const bool handled = QMainWindow::event(event);
  // A new look of the desktop (style or font) can move the caption buttons: the picture
  // windows place their extra button again.
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::ApplicationFontChange)
    SystemMetricsChanged();
  return handled;
}

void TVermiluxMain::SystemMetricsChanged() {
  ReadCaptionMetrics(*style());
  for (TBasicVLChild* window : Documents())
    if (auto* picture = qobject_cast<TVLPicChildWin*>(window)) picture->MetricsChanged();
}

void TVermiluxMain::RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowErrorBox(this, QString::fromStdString(e.what()));
  } catch (...) {
    ShowErrorBox(this, QStringLiteral("Unexpected error."));
  }
}

void TVermiluxMain::PictureCommand(const std::function<void(TVLPicChildWin&)>& command) {
  TVLPicChildWin* picture = ActivePictureWindow();
  if (!picture) return;
  RunGuarded([&] { command(*picture); });
}

// ---- tools ------------------------------------------------------------------------------

void TVermiluxMain::SelectTool(QAction* tool) {
  const int index = static_cast<int>(toolGroup_->actions().indexOf(tool));
  if (index < 0) return;
  // Called directly as well as from the action: the group's mark follows either way.
  tool->setChecked(true);
  ToolState().CurrentTool = static_cast<TToolIndex>(index);
  const TToolState& state = ToolState();
  SetToolCursor(index == tiShapes ? ShapeCursor(state.ShapeKind, state.ShapeStyle)
                                  : kToolCursors[index]);
  // The Text tool asks for its text at once, for the active picture.
  toolPanel_->ShowPageFor(static_cast<TToolIndex>(index));
  if (index == tiAddText)
    if (TVLPicChildWin* picture = ActivePictureWindow())
      AddTextToPicture(picture->EditOps(), *this);
}

void TVermiluxMain::SetToolCursor(TCursorId cursor) {
  if (ToolState().ToolCursor == cursor) return;
  ToolState().ToolCursor = cursor;
  for (TBasicVLChild* window : Documents())
    if (auto* picture = qobject_cast<TVLPicChildWin*>(window)) picture->ApplyToolCursor();
}

void TVermiluxMain::SetForegroundColour(TColor colour, TSpectrumMark mark) {
  toolPanel_->SetForegroundColour(colour, mark);
}

void TVermiluxMain::SetBackgroundColour(TColor colour, TSpectrumMark mark) {
  toolPanel_->SetBackgroundColour(colour, mark);
}

void TVermiluxMain::ShowColourReadout(TColor colour) {
  toolPanel_->ShowColourReadout(colour);
}

void TVermiluxMain::HideColourReadout() {
  toolPanel_->HideColourReadout();
}

bool TVermiluxMain::AskForText(QString& text, QFont& font, TColor& colour, TColor foreground,
                               const TTextDrawer& apply) {
  TAddTextDialog& dialog = toolPanel_->AddTextDialog();
  dialog.SetForegroundColour(foreground);
  dialog.OnApply = [&dialog, &apply] {
    apply(dialog.EntryText(), dialog.SelectedFont(), dialog.TextColour());
  };
  const bool confirmed = dialog.Execute();
  dialog.OnApply = nullptr;
  if (!confirmed) return false;
  text = dialog.EntryText();
  font = dialog.SelectedFont();
  colour = dialog.TextColour();
  return true;
}

// ---- documents --------------------------------------------------------------------------

QSize TVermiluxMain::FreeArea() const {
  return mdiArea_->viewport()->size();
}

QList<TBasicVLChild*> TVermiluxMain::Documents() const {
  QList<TBasicVLChild*> windows;
  for (QMdiSubWindow* sub : mdiArea_->subWindowList(QMdiArea::CreationOrder))
    if (TBasicVLChild* window = DocumentOf(sub)) windows.append(window);
  return windows;
}

TBasicVLChild* TVermiluxMain::ActiveDocument() const {
  return DocumentOf(mdiArea_->currentSubWindow());
}

TVLPicChildWin* TVermiluxMain::ActivePictureWindow() const {
  return qobject_cast<TVLPicChildWin*>(ActiveDocument());
}

bool TVermiluxMain::OpenPicture(const QString& fileName) {
  const QString fullPath = AbsoluteCleanPath(fileName);
  for (QMdiSubWindow* sub : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
    auto* picture = qobject_cast<TVLPicChildWin*>(DocumentOf(sub));
    // Names compare exactly: a.bmp and A.bmp are two files.
    if (picture && picture->FileName() == fullPath) {
      BringToFront(sub);
      recentFiles_->AddFile(fullPath);
      return true;
    }
  }
  if (!ConfirmPictureSize(fullPath)) return false;
  const TBusyCursor busy;
  try {
    const std::optional<TFileStamp> stamp = TFileStamp::Of(TextToFileName(fullPath));
    auto* window = new TVLFilePicChildWin(nullptr, this, fullPath);
    RegisterChild(window);
    recentFiles_->AddReadFile(fullPath, window->Bitmap());
    ReadAroundShown(*window, stamp);
    return true;
  } catch (const std::exception& e) {
    recentFiles_->RemoveFile(fullPath);
    ShowErrorBox(this, QString::fromStdString(e.what()));
    return false;
  }
}

bool TVermiluxMain::ConfirmPictureSize(const QString& fullPath) {
  TPictureHeader header;
  try {
    header = ReadPictureHeader(QFile::encodeName(fullPath).toStdString());
  } catch (const std::exception&) {
    return true;
  }
  const std::int64_t pixels = std::int64_t{header.Width} * header.Height;
  if (pixels <= maxPicturePixels_) return true;
  // The picture itself and the first record of its undo history, a full copy.
  const std::int64_t megabytes = (pixels * 3 * 2 + (1 << 20) - 1) >> 20;
  const QString text = QStringLiteral(
                           "%1 is a picture of %2 x %3 pixels, more than the %4 pixels the "
                           "MaxPicturePixels setting allows.\n\nOpening it takes about %5 MB of "
                           "memory. Open it?")
                           .arg(QDir::toNativeSeparators(fullPath))
                           .arg(header.Width)
                           .arg(header.Height)
                           .arg(maxPicturePixels_)
                           .arg(megabytes);
  QMessageBox box(QMessageBox::Question, kProductName, text,
                  QMessageBox::Open | QMessageBox::Cancel, DialogParent());
  box.setDefaultButton(QMessageBox::Cancel);
  return box.exec() == QMessageBox::Open;
}

bool TVermiluxMain::OpenBrowser(const QString& directory, bool maximise) {
  const TBusyCursor busy;
  try {
    const bool showTree = Action(ActBrwsrShowTV)->isChecked();
    RegisterChild(new TVLBrowserChildWn(nullptr, directory, showTree, maximise, Settings()));
    return true;
  } catch (const std::exception& e) {
    ShowErrorBox(this, QString::fromStdString(e.what()));
    return false;
  }
}

TVLPicChildWin* TVermiluxMain::NewPictureWindow(int width, int height, TColor colour) {
  const TBusyCursor busy;
  const QString name = QStringLiteral("New Picture #%1").arg(++newPictureCounter_);
  try {
    auto* window = new TVLNewPicChildWin(nullptr, this, name, width, height, colour);
    RegisterChild(window);
    return window;
  } catch (const std::exception& e) {
    ShowErrorBox(this, QString::fromStdString(e.what()));
    return nullptr;
  }
}

TVLPicChildWin* TVermiluxMain::CopyPictureWindow(const TXBitmap* picture) {
  const TBusyCursor busy;
  const QString name = QStringLiteral("New Picture #%1").arg(++newPictureCounter_);
  try {
    auto* window = new TVLCopyPicChildWin(nullptr, this, picture, name);
    RegisterChild(window);
    return window;
  } catch (const std::exception& e) {
    ShowErrorBox(this, QString::fromStdString(e.what()));
    return nullptr;
  }
}

void TVermiluxMain::RegisterChild(TBasicVLChild* window) {
  window->OnActivate = [this](TBasicVLChild* w) { ChildActivate(w); };
  window->OnCloseQuery = [this](TBasicVLChild* w, bool& canClose) { ChildCloseQuery(w, canClose); };
  auto* picture = qobject_cast<TVLPicChildWin*>(window);
  if (picture) {
    picture->OnChange = [this](TVLPicChildWin* p, unsigned flags) { PictureChange(p, flags); };
    picture->OnUndoCountChange = [this](TVLPicChildWin* p, int count) {
      UndoCountChange(p, count);
    };
    picture->OnBackForwardButton = [this](TVLPicChildWin* p, bool forward) {
      RunGuarded([&] { GoToPicture(*p, forward ? TGoStep::Next : TGoStep::Previous); });
    };
  }
  auto* browser = qobject_cast<TVLBrowserChildWn*>(window);
  if (browser) RegisterBrowser(browser);
  window->OnProgressBegin = [this](TBasicVLChild*, int total) { StatusProgressBegin(total); };
  window->OnProgressStep = [this](TBasicVLChild*) { StatusProgressStep(); };
  window->OnProgressEnd = [this](TBasicVLChild*) { StatusProgressEnd(); };

  QMdiSubWindow* sub = mdiArea_->addSubWindow(window);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  // The status bar first: a browser shows its first directory as it is shown.
  window->SetStatusBar(MainStatusBar());
  if (browser && browser->StartMaximised())
    sub->showMaximized();
  else
    sub->show();
  if (picture) {
    picture->ApplyToolCursor();
    picture->PictureScrollBox()->SetShowZoomGrid(Action(ActShowHideZoomGrid)->isChecked());
    picture->SetColourManaged(Action(ActColourManagedDisplay)->isChecked());
    // The window sizes itself once it has its place in the document area.
    if (!openFitted_ || !picture->ZoomToFit()) picture->FitToPicture();
  }
  mdiArea_->setActiveSubWindow(sub);
  EnableCommands(window);
}

void TVermiluxMain::SubWindowActivated(QMdiSubWindow* subWindow) {
  TBasicVLChild* window = DocumentOf(subWindow);
  if (window == activeDocument_.data()) return;
  if (auto* previous = qobject_cast<TBasicVLChild*>(activeDocument_.data()))
    previous->Deactivated();
  activeDocument_ = window;
  if (window) {
    window->Activated();
  } else if (mdiArea_->subWindowList().isEmpty()) {
    EnableCommands(nullptr);
    RefreshViewer(nullptr, TViewerRefresh::IfShown);
  }
}

void TVermiluxMain::ChildActivate(TBasicVLChild* window) {
  EnableCommands(window);
  RefreshViewer(window, TViewerRefresh::IfShown);
  if (auto* picture = qobject_cast<TVLPicChildWin*>(window))
    toolPanel_->ShowZoom(picture->Zoom(), picture->Fitted());
}

void TVermiluxMain::PictureChange(TVLPicChildWin* picture, unsigned flags) {
  // The commands belong to the active window; a change elsewhere leaves them alone. A window
  // reports a dropped selection before it frees it, so the flags decide; only when both come
  // at once does the window's state.
  if (picture != ActivePictureWindow()) return;
  if (flags & pcZoom) toolPanel_->ShowZoom(picture->Zoom(), picture->Fitted());
  const bool created = flags & pcSelCreated;
  const bool gone = flags & pcSelGone;
  if (created != gone)
    Action(ActCropPic)->setEnabled(created);
  else if (created)
    Action(ActCropPic)->setEnabled(picture->HasSelection());
  ViewerPictureChange(picture, flags);
}

void TVermiluxMain::UndoCountChange(TVLPicChildWin* picture, int count) {
  if (picture != ActivePictureWindow()) return;
  Action(ActUndo)->setEnabled(count > 0);
  Action(ActRedo)->setEnabled(picture->RedoCount() > 0);
}

void TVermiluxMain::ChildCloseQuery(TBasicVLChild* window, bool& canClose) {
  auto* picture = qobject_cast<TVLPicChildWin*>(window);
  if (picture && picture->Modified()) {
    QMessageBox box(QMessageBox::Question, kProductName,
                    QStringLiteral("Save changes to %1 ?").arg(picture->DisplayName()),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    if (answer != QMessageBox::Yes && answer != QMessageBox::No) {
      canClose = false;
      return;
    }
    // The window stays when its save did not happen (failed, or its Save As cancelled).
    if (answer == QMessageBox::Yes && !SavePicture(picture)) {
      canClose = false;
      return;
    }
  }
  if (canClose && picture) ViewerPictureClosing(picture);
  if (canClose && mdiArea_->subWindowList().size() == 1 &&
      DocumentOf(mdiArea_->subWindowList().first()) == window)
    LastDocumentClosed();
}

void TVermiluxMain::LastDocumentClosed() {
  EnableCommands(nullptr);
  for (int i = 0; i < 4; ++i)
    SetStatusText(i, QString());
  newPictureCounter_ = 0;
}

void TVermiluxMain::ApplyZoomGrid(bool show) {
  for (TBasicVLChild* window : Documents())
    if (auto* picture = qobject_cast<TVLPicChildWin*>(window))
      picture->PictureScrollBox()->SetShowZoomGrid(show);
}

void TVermiluxMain::ApplyColourManagement(bool on) {
  for (TBasicVLChild* window : Documents())
    if (auto* picture = qobject_cast<TVLPicChildWin*>(window)) picture->SetColourManaged(on);
  if (recentFiles_) recentFiles_->SetColourManaged(on);
  RefreshViewer(ActivePictureWindow(), TViewerRefresh::IfShown);
}

void TVermiluxMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) {
    shown_ = true;
    // Once the frame is on the screen, so that a failure's message box has the frame behind it.
    QTimer::singleShot(0, this, &TVermiluxMain::FormShow);
  }
}

void TVermiluxMain::FormShow() {
  TAppParams& params = AppParams();
  if (params.HasFlag(TAppParamFlag::PictureFiles)) {
    params.ExcludeFlag(TAppParamFlag::PictureFiles);
    for (int i = 0; i < params.FileCount(); ++i)
      OpenPicture(params.FileAt(i));
  }
  ShowPanesAtStart();
  if (params.HasFlag(TAppParamFlag::Directory)) {
    params.ExcludeFlag(TAppParamFlag::Directory);
    // The browser fills the frame unless pictures were named too.
    OpenBrowser(params.Directory(), params.FileCount() == 0);
  }
}

void TVermiluxMain::ShowAbout() {
  TAboutDialog about(this);
  about.move(geometry().center() - about.rect().center());
  about.exec();
}

}  // namespace vl
