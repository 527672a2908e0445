#include "app/VLMain.h"

#include <exception>
#include <functional>
#include <iterator>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/AboutDlg.h"
#include "app/SettingsKeys.h"
#include "app/StartUp.h"
#include "app/VersionInfo.h"
#include "app/XMLRegFile.h"
#include "clipboard/VLClipbrd.h"
#include "controls/XStatusbar.h"
#include "dialogs/StandardDlg.h"
#include "dialogs/XExtDlgs.h"
#include "documents/VLPicChildWn.h"
#include "documents/VLPicEditOps.h"
#include "view/PictureScrollBx.h"
#include "view/XPanels.h"

namespace vl {
namespace {

constexpr int kDesignedWidth = 652;
constexpr int kDesignedHeight = 534;
constexpr int kStatusPanel1Width = 180;
constexpr int kStatusPanel2Width = 200;
constexpr int kStatusPanel3Width = 50;
constexpr int kStatusFixedWidths = 480;  // panel 0 takes the rest of the bar
constexpr int kProgressPanel = 2;
constexpr int kToolSettingsHeight = 40;
constexpr int kSidePanelWidth = 89;
constexpr int kSidePanelDelay = 400;  // milliseconds the pointer rests before it grows or shrinks

// The clipboard lives from start-up to shut-down in the program; a frame made without one
// (a test) sees an empty clipboard.
TVLClipboard* ClipboardOrNone() {
  try {
    return &AppClipboard();
  } catch (const std::logic_error&) {
    return nullptr;
  }
}

TBasicVLChild* DocumentOf(QMdiSubWindow* subWindow) {
  return subWindow ? qobject_cast<TBasicVLChild*>(subWindow->widget()) : nullptr;
}

// Restores the cursor on every path out of a frame operation.
class TFrameBusy {
 public:
  TFrameBusy() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
  ~TFrameBusy() { QApplication::restoreOverrideCursor(); }
  TFrameBusy(const TFrameBusy&) = delete;
  TFrameBusy& operator=(const TFrameBusy&) = delete;
};

// Runs a command handler so that no exception reaches the event loop: a failure is shown in
// the error box and the program goes on.
void Guarded(QWidget* parent, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowErrorBox(parent, QString::fromStdString(e.what()));
  } catch (...) {
    ShowErrorBox(parent, QStringLiteral("Unexpected error."));
  }
}

struct TToolEntry {
  const char* Name;
  const char* Caption;
  TCursorId Cursor;
};
// In tool index order (TToolIndex). The shapes tool's cursor is that of its default shape, an
// outlined line, until the shape settings choose another.
constexpr TToolEntry kTools[] = {
    {"ActPen", "Pen", 10},
    {"ActFill", "Fill", 11},
    {"ActSpecialPen", "Special Pen", 10},
    {"ActSprayCan", "Spray Can", 25},
    {"ActShapes", "Shapes", 17},
    {"ActAddText", "Text", 23},
    {"ActDropper", "Dropper", 12},
    {"ActDrag", "Drag", 26},
    {"ActZoom", "Zoom", 18},
    {"ActSelectRect", "Select Rect", 19},
    {"ActSelectFreehand", "Select Freehand", 20},
    {"ActMagicWand", "Magic Wand", 21},
};
static_assert(std::size(kTools) == tiMagicWand + 1);

}  // namespace

TVermiluxMain::TVermiluxMain(const QString& settingsPath, QWidget* parent)
    : QMainWindow(parent), settingsPath_(settingsPath) {
  setWindowTitle(kProductName);
  mdiArea_ = new QMdiArea(this);
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  CreatePanels();

  CreateActions();
  CreateMenus();
  CreateToolBars();
  CreateStatusBar();
  SelectTool(ToolList.at(tiPen));  // the Pen is selected at start
  EnableCommands(nullptr);
  setAcceptDrops(true);
  connect(mdiArea_, &QMdiArea::subWindowActivated, this, &TVermiluxMain::SubWindowActivated);

  ReadSettings();
  if (TVLClipboard* clipboard = ClipboardOrNone()) {
    clipboard->AddWindow(this);
    clipboardRegistered_ = true;
  }
  UpdateClipboardState();
}

TVermiluxMain::~TVermiluxMain() {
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
    }
    window->SetStatusBar(nullptr);
  }
}

QRect TVermiluxMain::PlacementFromStored(int left, int top, int right, int bottom, QSize screen) {
  const int x = std::max(left, 0);
  const int y = std::max(top, 0);
  return QRect(x, y, std::min(right, screen.width()) - x, std::min(bottom, screen.height()) - y);
}

void TVermiluxMain::ReadSettings() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  QRect placement;
  bool maximized = false;
  TXMLRegistryFile settings(settingsPath_);
  if (settings.OpenKey(kKeyMain, TOpenKeyMode::Existing)) {
    const bool stored =
        settings.ValueExists(kValWinNormLeft) && settings.ValueExists(kValWinNormTop) &&
        settings.ValueExists(kValWinNormRight) && settings.ValueExists(kValWinNormBottom);
    if (stored)
      placement = PlacementFromStored(settings.ReadInteger(kValWinNormLeft),
                                      settings.ReadInteger(kValWinNormTop),
                                      settings.ReadInteger(kValWinNormRight),
                                      settings.ReadInteger(kValWinNormBottom), desktop.size());
    maximized = settings.ReadBool(kValWinMaximized);
    if (settings.ValueExists(kValShowZoomGrid))
      ActShowHideZoomGrid->setChecked(settings.ReadBool(kValShowZoomGrid));
  }
  // Without the key the side bar starts expanded and unlocked, as when its values are missing.
  const bool sideKey = settings.OpenKey(kKeyColourPanel, TOpenKeyMode::Existing);
  SidePanel->SetExpanded(
      sideKey && settings.ValueExists(kValExpanded) ? settings.ReadBool(kValExpanded) : true);
  SidePanel->SetLocked(sideKey && settings.ValueExists(kValLocked) &&
                       settings.ReadBool(kValLocked));
  if (placement.isValid()) {
    setGeometry(placement);
  } else {
    QRect frame(QPoint(), QSize(kDesignedWidth, kDesignedHeight));
    frame.moveCenter(desktop.center());
    setGeometry(frame);
  }
  if (maximized) setWindowState(Qt::WindowMaximized);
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
  if (event->isAccepted()) WriteSettings();
}

void TVermiluxMain::WriteSettings() {
  TXMLRegistryFile settings(settingsPath_);
  if (!settings.OpenKey(kKeyMain, TOpenKeyMode::MayCreate)) return;
  settings.WriteBool(kValShowZoomGrid, ActShowHideZoomGrid->isChecked());
  settings.WriteBool(kValWinMaximized, isMaximized());
  const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
  settings.WriteInteger(kValWinNormLeft, normal.left());
  settings.WriteInteger(kValWinNormTop, normal.top());
  settings.WriteInteger(kValWinNormRight, normal.left() + normal.width());
  settings.WriteInteger(kValWinNormBottom, normal.top() + normal.height());
  if (!settings.OpenKey(kKeyColourPanel, TOpenKeyMode::MayCreate)) return;
  settings.WriteBool(kValExpanded, SidePanel->Expanded());
  settings.WriteBool(kValLocked, SidePanel->Locked());
}

void TVermiluxMain::CreatePanels() {
  // The tool-settings panel spans the frame under the tool bars; below it the document area
  // and, on its right, the side bar.
  auto* client = new QWidget(this);
  client->setObjectName("ClientPanel");
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  ToolSettingsPanel = new TXPanel(client);
  ToolSettingsPanel->setObjectName("ToolSettingsPanel");
  ToolSettingsPanel->setFixedHeight(kToolSettingsHeight);
  column->addWidget(ToolSettingsPanel);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  column->addLayout(row, 1);
  row->addWidget(mdiArea_, 1);
  SidePanel = new TCollapsingPanel(client);
  SidePanel->setObjectName("SidePanel");
  SidePanel->SetAlignment(TPanelAlign::Right);
  SidePanel->SetExpandedSize(kSidePanelWidth);
  SidePanel->SetAutoHideControls(true);
  SidePanel->SetDelay(kSidePanelDelay);
  SidePanel->SetBevelOuter(TPanelBevel::None);
  row->addWidget(SidePanel);
  setCentralWidget(client);
}

void TVermiluxMain::CreateActions() {
  // Every command is built here; those whose work is not there yet stay disabled.
  auto make = [this](const char* name, const QString& caption, QList<QKeySequence> shortcuts = {}) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    action->setShortcuts(shortcuts);
    action->setEnabled(false);
    return action;
  };
  auto checkable = [](QAction* action, bool checked) {
    action->setCheckable(true);
    action->setChecked(checked);
    return action;
  };

  ActNewPic = make("ActNewPic", "&New", {QKeySequence("Ctrl+N")});
  ActOpenPic = make("ActOpenPic", "&Open", {QKeySequence("Ctrl+O")});
  ActBrowseDir = make("ActBrowseDir", "Browse...", {QKeySequence("Ctrl+B")});
  ActPicSave = make("ActPicSave", "&Save", {QKeySequence("Ctrl+S")});
  ActPicSaveAs = make("ActPicSaveAs", "Save &As...", {QKeySequence("Ctrl+Shift+S")});
  ActCloseChild = make("ActCloseChild", "&Close");
  ActCloseAllChildren = make("ActCloseAllChildren", "Close All");
  ActPrintPic = make("ActPrintPic", "&Print", {QKeySequence("Ctrl+P")});
  ActFileExit = make("ActFileExit", "E&xit");
  ActFileExit->setEnabled(true);
  connect(ActFileExit, &QAction::triggered, this, &QWidget::close);
  connect(ActCloseChild, &QAction::triggered, mdiArea_, &QMdiArea::closeActiveSubWindow);
  connect(ActCloseAllChildren, &QAction::triggered, this, [this] {
    const auto windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      (*it)->close();
      QApplication::processEvents();
    }
  });

  ActUndo = make("ActUndo", "Undo", {QKeySequence("Ctrl+Z"), QKeySequence("Esc")});
  ActCutPic = make("ActCutPic", "Cu&t", {QKeySequence("Ctrl+X"), QKeySequence("Shift+Del")});
  ActCopyPic = make("ActCopyPic", "&Copy", {QKeySequence("Ctrl+C")});
  ActPasteIntoPic = make("ActPasteIntoPic", "&Paste into Picture",
                         {QKeySequence("Ctrl+V"), QKeySequence("Shift+Ins")});
  ActPasteAsNew = make("ActPasteAsNew", "Paste as &New Picture");
  ActPasteClever = make("ActPasteClever", "Paste Clever");
  ActClearClipboard = make("ActClearClipboard", "Clear Clipboard");
  ActSelectAll = make("ActSelectAll", "Select All", {QKeySequence("Ctrl+A")});

  ActViewerStartStop = checkable(make("ActViewerStartStop", "Viewer"), false);
  ActCbViewerStartStop = checkable(make("ActCbViewerStartStop", "Clipboard Viewer"), false);
  // On until the settings say otherwise.
  ActShowHideZoomGrid = checkable(make("ActShowHideZoomGrid", "Zoom grid"), true);
  ActShowHideZoomGrid->setEnabled(true);  // picture windows read its check mark
  ActFileToolbar = checkable(make("ActFileToolbar", "File Toolbar"), true);
  ActEditToolbar = checkable(make("ActEditToolbar", "Edit Toolbar"), true);
  ActViewToolbar = checkable(make("ActViewToolbar", "View Toolbar"), true);
  ActImageToolbar = checkable(make("ActImageToolbar", "Image Toolbar"), true);
  ActColourToolbar = checkable(make("ActColourToolbar", "Colour Toolbar"), true);
  ActBrowseToolbar = checkable(make("ActBrowseToolbar", "Browse Toolbar"), true);
  ActToolsToolbar = checkable(make("ActToolsToolbar", "Tools Toolbar"), true);

  ActFlipPic = make("ActFlipPic", "Flip");
  ActMirrorPic = make("ActMirrorPic", "Mirror");
  ActRotatePic = make("ActRotatePic", "Rotate");
  ActCropPic = make("ActCropPic", "Crop Picture");
  ActClearPic = make("ActClearPic", "Clear", {QKeySequence("Del")});
  ActEnlargePicCanvas = make("ActEnlargePicCanvas", "Enlarge canvas");
  ActResizePic = make("ActResizePic", "Resize");
  ActResamplePic = make("ActResamplePic", "Resample");
  ActBlurPic = make("ActBlurPic", "Blur Picture");

  ActBrightenPic = make("ActBrightenPic", "Adjust Brightness");
  ActGammaCorrectPic = make("ActGammaCorrectPic", "Gamma Correct");
  ActAdjustRGBPic = make("ActAdjustRGBPic", "Adjust RGB");
  ActGreyScalePic = make("ActGreyScalePic", "Grey Scale");
  ActNegativePic = make("ActNegativePic", "Negative Image");

  ActBrwsrRefresh = make("ActBrwsrRefresh", "Refresh");
  ActBrwsrShowTV = checkable(make("ActBrwsrShowTV", "Show Directories"), false);
  ActBrwsrSortByName = make("ActBrwsrSortByName", "Sort by name");
  ActBrwsrSortByDate = make("ActBrwsrSortByDate", "Sort by date");
  ActBrwsrSortByType = make("ActBrwsrSortByType", "Sort by type");
  ActBrwsrSortBySize = make("ActBrwsrSortBySize", "Sort by size");
  ActBrwsrSortAsc = checkable(make("ActBrwsrSortAsc", "Sort ascending"), true);
  ActBrwsrSortDesc = checkable(make("ActBrwsrSortDesc", "Sort descending"), false);
  auto* sortDirection = new QActionGroup(this);
  sortDirection->addAction(ActBrwsrSortAsc);
  sortDirection->addAction(ActBrwsrSortDesc);
  ActBrwsrOpenImage = make("ActBrwsrOpenImage", "Open picture");
  ActBrwsrCopyImage = make("ActBrwsrCopyImage", "Copy picture");
  ActBrwsrMoveImage = make("ActBrwsrMoveImage", "Move picture");
  ActBrwsrDeleteImage = make("ActBrwsrDeleteImage", "Delete picture");
  ActBrwsrRenameImage = make("ActBrwsrRenameImage", "Rename picture");
  ActBrwsrRenameImages = make("ActBrwsrRenameImages", "Rename pictures");

  ActWindowCascade = make("ActWindowCascade", "&Cascade");
  ActWindowTileHorizontal = make("ActWindowTileHorizontal", "Tile &Horizontally");
  ActWindowTileVertical = make("ActWindowTileVertical", "Tile &Vertically");
  ActWindowMinimizeAll = make("ActWindowMinimizeAll", "&Minimize All");
  ActWindowArrangeAll = make("ActWindowArrangeAll", "&Arrange All");
  for (QAction* a : {ActWindowCascade, ActWindowTileHorizontal, ActWindowTileVertical,
                     ActWindowMinimizeAll, ActWindowArrangeAll})
    a->setEnabled(true);
  connect(ActWindowCascade, &QAction::triggered, mdiArea_, &QMdiArea::cascadeSubWindows);
  connect(ActWindowTileHorizontal, &QAction::triggered, this,
          [this] { TileWindows(TTileOrientation::Horizontal); });
  connect(ActWindowTileVertical, &QAction::triggered, this,
          [this] { TileWindows(TTileOrientation::Vertical); });
  connect(ActWindowMinimizeAll, &QAction::triggered, this, [this] {
    for (QMdiSubWindow* w : mdiArea_->subWindowList())
      w->showMinimized();
  });
  connect(ActWindowArrangeAll, &QAction::triggered, this, &TVermiluxMain::ArrangeAll);

  ActAbout = make("ActAbout", "About...");
  ActAbout->setEnabled(true);
  connect(ActAbout, &QAction::triggered, this, &TVermiluxMain::ShowAbout);

  ToolActions = new QActionGroup(this);
  for (const TToolEntry& tool : kTools) {
    QAction* action = checkable(make(tool.Name, tool.Caption), false);
    action->setEnabled(true);
    ToolActions->addAction(action);
    ToolList.append(action);
    connect(action, &QAction::triggered, this, [this, action] { SelectTool(action); });
  }
  SetGlyphs();

  ActNewPic->setEnabled(true);
  ActOpenPic->setEnabled(true);
  // Every handler runs guarded: no exception crosses the event loop.
  auto on = [this](QAction* action, std::function<void()> handler) {
    connect(action, &QAction::triggered, this,
            [this, handler = std::move(handler)] { Guarded(this, handler); });
  };
  // A command of the active picture window; nothing without one.
  auto onPicture = [this](QAction* action, std::function<void(TVLPicChildWin&)> command) {
    connect(action, &QAction::triggered, this,
            [this, command = std::move(command)] { PictureCommand(command); });
  };
  on(ActNewPic, [this] { NewPicDialog(); });
  on(ActOpenPic, [this] { OpenPicDialog(); });
  onPicture(ActPicSave, [this](TVLPicChildWin& p) { SavePicture(&p); });
  onPicture(ActPicSaveAs, [this](TVLPicChildWin& p) { SavePictureAs(&p); });

  onPicture(ActUndo, [](TVLPicChildWin& p) { p.UndoLast(); });
  onPicture(ActCutPic, [this](TVLPicChildWin& p) { CopyOrCutPicture(p, TClipboardCommand::Cut); });
  onPicture(ActCopyPic,
            [this](TVLPicChildWin& p) { CopyOrCutPicture(p, TClipboardCommand::Copy); });
  onPicture(ActPasteIntoPic, [this](TVLPicChildWin& p) { PasteIntoPicture(p); });
  on(ActPasteAsNew, [this] { PasteAsNew(); });
  on(ActPasteClever, [this] { PasteClever(); });
  on(ActClearClipboard, [this] { ClearClipboard(); });
  onPicture(ActSelectAll, [this](TVLPicChildWin& p) { SelectAllOf(p); });

  onPicture(ActFlipPic, [](TVLPicChildWin& p) { p.EditOps().FlipPic(); });
  onPicture(ActMirrorPic, [](TVLPicChildWin& p) { p.EditOps().MirrorPic(); });
  onPicture(ActCropPic, [](TVLPicChildWin& p) { p.EditOps().CropPic(); });
  onPicture(ActClearPic, [](TVLPicChildWin& p) { p.EditOps().ClearPic(); });
  onPicture(ActEnlargePicCanvas, [this](TVLPicChildWin& p) { EnlargeCanvasDialog(p); });
  onPicture(ActResizePic, [this](TVLPicChildWin& p) { SizeDialog(p, TSizeChange::Resize); });
  onPicture(ActResamplePic, [this](TVLPicChildWin& p) { SizeDialog(p, TSizeChange::Resample); });
  onPicture(ActGreyScalePic, [](TVLPicChildWin& p) { p.EditOps().GreyScalePic(); });
  onPicture(ActNegativePic, [](TVLPicChildWin& p) { p.EditOps().NegativePic(); });
  // Rotate, Blur, Brightness, Gamma and RGB wait for their adjustment dialogs: unrouted, and
  // EnableCommands keeps them disabled.

  connect(ActShowHideZoomGrid, &QAction::toggled, this, &TVermiluxMain::ApplyZoomGrid);
}

void TVermiluxMain::SetGlyphs() {
  static constexpr std::pair<const char*, const char*> kGlyphs[] = {
      {"ActNewPic", "NEW"},
      {"ActOpenPic", "OPEN"},
      {"ActBrowseDir", "BROWSE"},
      {"ActPicSave", "SAVE"},
      {"ActPicSaveAs", "SAVEAS"},
      {"ActPrintPic", "PRINT"},
      {"ActUndo", "UNDO"},
      {"ActCutPic", "CUT"},
      {"ActCopyPic", "COPY"},
      {"ActPasteClever", "PASTE"},
      {"ActPasteIntoPic", "PASTE"},
      {"ActClearClipboard", "CLEARCLIPBOARD"},
      {"ActViewerStartStop", "VIEWER"},
      {"ActCbViewerStartStop", "CBVIEWER"},
      {"ActShowHideZoomGrid", "ZOOMGRID"},
      {"ActFlipPic", "FLIP"},
      {"ActMirrorPic", "MIRROR"},
      {"ActRotatePic", "ROTATE"},
      {"ActClearPic", "CLEAR"},
      {"ActEnlargePicCanvas", "ENLARGE"},
      {"ActResizePic", "RESIZE"},
      {"ActResamplePic", "RESAMPLE"},
      {"ActBlurPic", "BLUR"},
      {"ActBrightenPic", "BRIGHTEN"},
      {"ActGammaCorrectPic", "GAMMA"},
      {"ActAdjustRGBPic", "RGB"},
      {"ActGreyScalePic", "GREYSCALE"},
      {"ActNegativePic", "NEGATIVE"},
      {"ActBrwsrRefresh", "REFRESH"},
      {"ActBrwsrShowTV", "SHOWTREE"},
      {"ActBrwsrSortByName", "SORTNAME"},
      {"ActBrwsrSortByDate", "SORTDATE"},
      {"ActBrwsrSortByType", "SORTTYPE"},
      {"ActBrwsrSortBySize", "SORTSIZE"},
      {"ActBrwsrSortAsc", "SORTASC"},
      {"ActBrwsrSortDesc", "SORTDESC"},
      {"ActBrwsrOpenImage", "OPENPICTURE"},
      {"ActPen", "PEN"},
      {"ActFill", "FILL"},
      {"ActSpecialPen", "SPECIALPEN"},
      {"ActSprayCan", "SPRAYCAN"},
      {"ActShapes", "SHAPES"},
      {"ActAddText", "TEXT"},
      {"ActDropper", "DROPPER"},
      {"ActDrag", "DRAG"},
      {"ActZoom", "ZOOM"},
      {"ActSelectRect", "SELECTRECT"},
      {"ActSelectFreehand", "SELECTFREEHAND"},
      {"ActMagicWand", "MAGICWAND"},
  };
  for (const auto& [action, glyph] : kGlyphs)
    if (auto* a = findChild<QAction*>(action, Qt::FindDirectChildrenOnly))
      a->setIcon(QIcon(QStringLiteral(":/glyphs/") + glyph));
}

void TVermiluxMain::CreateMenus() {
  QMenuBar* bar = menuBar();
  FileMenu = bar->addMenu("&File");
  FileMenu->addActions({ActNewPic, ActOpenPic, ActBrowseDir});
  FileMenu->addSeparator();
  FileMenu->addActions({ActPicSave, ActPicSaveAs, ActCloseChild, ActCloseAllChildren});
  FileMenu->addSeparator();
  FileMenu->addAction(ActPrintPic);
  FileMenu->addSeparator();
  FileMenu->addAction(ActFileExit);

  EditMenu = bar->addMenu("&Edit");
  EditMenu->addAction(ActUndo);
  EditMenu->addSeparator();
  EditMenu->addActions({ActCutPic, ActCopyPic});
  PasteMenu = EditMenu->addMenu("Paste");
  PasteMenu->addActions({ActPasteIntoPic, ActPasteAsNew});
  EditMenu->addAction(ActClearClipboard);
  EditMenu->addSeparator();
  EditMenu->addAction(ActSelectAll);

  ViewMenu = bar->addMenu("View");
  ViewMenu->addActions({ActViewerStartStop, ActCbViewerStartStop, ActShowHideZoomGrid});
  ViewMenu->addSeparator();
  QMenu* toolbars = ViewMenu->addMenu("Toolbars");
  toolbars->addActions({ActFileToolbar, ActEditToolbar, ActViewToolbar, ActImageToolbar,
                        ActColourToolbar, ActBrowseToolbar, ActToolsToolbar});

  ImageMenu = bar->addMenu("Image");
  ImageMenu->addActions({ActFlipPic, ActMirrorPic, ActRotatePic});
  ImageMenu->addSeparator();
  ImageMenu->addActions(
      {ActCropPic, ActClearPic, ActEnlargePicCanvas, ActResizePic, ActResamplePic});
  ImageMenu->addSeparator();
  ImageMenu->addMenu("Effects")->addAction(ActBlurPic);

  ColourMenu = bar->addMenu("Colour");
  ColourMenu->addActions(
      {ActBrightenPic, ActGammaCorrectPic, ActAdjustRGBPic, ActGreyScalePic, ActNegativePic});

  BrowseMenu = bar->addMenu("Browse");
  BrowseMenu->addActions({ActBrwsrRefresh, ActBrwsrShowTV});
  BrowseMenu->addSeparator();
  BrowseMenu->addActions({ActBrwsrSortByName, ActBrwsrSortByDate, ActBrwsrSortByType,
                          ActBrwsrSortBySize, ActBrwsrSortAsc, ActBrwsrSortDesc});
  BrowseMenu->addSeparator();
  BrowseMenu->addActions({ActBrwsrOpenImage, ActBrwsrCopyImage, ActBrwsrMoveImage,
                          ActBrwsrDeleteImage, ActBrwsrRenameImage, ActBrwsrRenameImages});

  WindowMenu = bar->addMenu("&Window");
  WindowMenu->addActions({ActWindowCascade, ActWindowTileHorizontal, ActWindowTileVertical,
                          ActWindowMinimizeAll, ActWindowArrangeAll});
  connect(WindowMenu, &QMenu::aboutToShow, this, &TVermiluxMain::RebuildWindowMenu);

  HelpMenu = bar->addMenu("Help");
  HelpMenu->addAction(ActAbout);
}

void TVermiluxMain::CreateToolBars() {
  auto make = [this](const char* name, const QString& title) {
    auto* bar = new TXToolBar(title, this);
    addToolBar(bar);
    bar->setObjectName(name);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
  };
  FileToolBar = make("FileToolBar", "File");
  FileToolBar->addActions({ActNewPic, ActOpenPic, ActBrowseDir, ActPicSave, ActPicSaveAs});
  FileToolBar->addSeparator();
  FileToolBar->addAction(ActPrintPic);

  ToolsToolBar = make("ToolsToolBar", "Tools");
  ToolsToolBar->addActions(ToolList);

  EditToolBar = make("EditToolBar", "Edit");
  EditToolBar->addActions({ActUndo, ActCutPic, ActCopyPic, ActPasteClever, ActClearClipboard});

  ViewToolBar = make("ViewToolBar", "View");
  ViewToolBar->addActions({ActCbViewerStartStop, ActViewerStartStop, ActShowHideZoomGrid});

  addToolBarBreak();
  ImageToolBar = make("ImageToolBar", "Image");
  ImageToolBar->addActions({ActFlipPic, ActMirrorPic, ActRotatePic});
  ImageToolBar->addSeparator();
  ImageToolBar->addActions({ActClearPic, ActEnlargePicCanvas, ActResizePic, ActResamplePic});

  ColourToolBar = make("ColourToolBar", "Colour");
  ColourToolBar->addActions(
      {ActBrightenPic, ActGammaCorrectPic, ActAdjustRGBPic, ActGreyScalePic, ActNegativePic});

  BrowserToolBar = make("BrowserToolBar", "Browser");
  BrowserToolBar->addAction(ActBrwsrOpenImage);
  BrowserToolBar->addSeparator();
  BrowserToolBar->addActions({ActBrwsrRefresh, ActBrwsrShowTV, ActBrwsrSortByName,
                              ActBrwsrSortByDate, ActBrwsrSortByType, ActBrwsrSortBySize,
                              ActBrwsrSortAsc, ActBrwsrSortDesc});

  ConnectToolbarCommand(ActFileToolbar, FileToolBar);
  ConnectToolbarCommand(ActEditToolbar, EditToolBar);
  ConnectToolbarCommand(ActViewToolbar, ViewToolBar);
  ConnectToolbarCommand(ActImageToolbar, ImageToolBar);
  ConnectToolbarCommand(ActColourToolbar, ColourToolBar);
  ConnectToolbarCommand(ActBrowseToolbar, BrowserToolBar);
  ConnectToolbarCommand(ActToolsToolbar, ToolsToolBar);
}

void TVermiluxMain::ConnectToolbarCommand(QAction* command, TXToolBar* toolBar) {
  command->setEnabled(true);
  connect(command, &QAction::toggled, toolBar, &QWidget::setVisible);
  // A tool bar hidden or shown some other way (closed while floating) sets the check mark.
  connect(toolBar, &TXToolBar::OnVisibleChange, command,
          [command](TXToolBar* bar) { command->setChecked(!bar->isHidden()); });
}

void TVermiluxMain::CreateStatusBar() {
  mainStatusBar_ = new TXStatusBar(this);
  mainStatusBar_->setObjectName("MainStatusBar");
  mainStatusBar_->setSizeGripEnabled(false);
  setStatusBar(mainStatusBar_);
  const int widths[4] = {0, kStatusPanel1Width, kStatusPanel2Width, kStatusPanel3Width};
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

void TVermiluxMain::LayoutStatusPanels() {
  mainStatusBar_->Panel(0)->setMaximumWidth(
      std::max(0, mainStatusBar_->width() - kStatusFixedWidths));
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
  ActCropPic->setEnabled(kind == dkPicture && picture && picture->HasSelection());
  ActUndo->setEnabled(kind == dkPicture && picture && picture->UndoCount() > 0);
  if (window && kind == lastDocumentKind_) return;

  const bool any = kind != dkNone;
  const bool isPicture = kind == dkPicture;
  const bool isBrowser = kind == dkBrowser;
  ActCloseChild->setEnabled(any);
  ActCloseAllChildren->setEnabled(any);
  ActPicSave->setEnabled(isPicture);
  ActPicSaveAs->setEnabled(isPicture);
  ActCutPic->setEnabled(isPicture);
  ActCopyPic->setEnabled(isPicture);
  ActSelectAll->setEnabled(any);
  for (QAction* a : {ActFlipPic, ActMirrorPic, ActClearPic, ActEnlargePicCanvas, ActResizePic,
                     ActResamplePic, ActGreyScalePic, ActNegativePic})
    a->setEnabled(isPicture);
  ImageMenu->menuAction()->setVisible(isPicture);
  ColourMenu->menuAction()->setVisible(isPicture);
  BrowseMenu->menuAction()->setVisible(isBrowser);
  lastDocumentKind_ = kind;
  UpdateClipboardState();
}

void TVermiluxMain::UpdateClipboardState() {
  const TVLClipboard* clipboard = ClipboardOrNone();
  clipboardHasItems_ = clipboard && clipboard->HasItems();
  ActPasteClever->setEnabled(clipboardHasItems_);
  ActPasteAsNew->setEnabled(clipboardHasItems_);
  // Both items of the Paste submenu need items, so the submenu does too.
  if (PasteMenu) PasteMenu->menuAction()->setEnabled(clipboardHasItems_);
  ActClearClipboard->setEnabled(clipboardHasItems_);
  // Pasting into a picture needs one as well.
  ActPasteIntoPic->setEnabled(clipboardHasItems_ && lastDocumentKind_ == dkPicture);
}

bool TVermiluxMain::event(QEvent* event) {
  if (event->type() == static_cast<QEvent::Type>(kVLClipboardChangeMessage)) {
    UpdateClipboardState();
    return true;
  }
  return QMainWindow::event(event);
}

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

void TVermiluxMain::PictureCommand(const std::function<void(TVLPicChildWin&)>& command) {
  TVLPicChildWin* picture = ActivePictureWindow();
  if (!picture) return;
  Guarded(this, [&] { command(*picture); });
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
  QAction* rect = ToolList.at(tiSelectRect);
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

// ---- tools ------------------------------------------------------------------------------

void TVermiluxMain::SelectTool(QAction* tool) {
  const int index = ToolList.indexOf(tool);
  if (index < 0) return;
  // Called directly as well as from the action: the group's mark follows either way.
  tool->setChecked(true);
  ToolState().CurrentTool = static_cast<TToolIndex>(index);
  SetToolCursor(kTools[index].Cursor);
}

void TVermiluxMain::SetToolCursor(TCursorId cursor) {
  if (ToolState().ToolCursor == cursor) return;
  ToolState().ToolCursor = cursor;
  for (TBasicVLChild* window : Documents())
    if (auto* picture = qobject_cast<TVLPicChildWin*>(window)) picture->ApplyToolCursor();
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
  TFrameBusy busy;
  const QString fullPath = QFileInfo(fileName).absoluteFilePath();
  for (QMdiSubWindow* sub : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
    auto* picture = qobject_cast<TVLPicChildWin*>(DocumentOf(sub));
    if (picture && picture->FileName().compare(fullPath, Qt::CaseInsensitive) == 0) {
      if (sub->isMinimized())
        sub->showNormal();
      else
        sub->raise();
      mdiArea_->setActiveSubWindow(sub);
      return true;
    }
  }
  try {
    RegisterChild(new TVLFilePicChildWin(nullptr, this, fullPath));
    return true;
  } catch (const std::exception& e) {
    ShowErrorBox(this, QString::fromStdString(e.what()));
    return false;
  }
}

TVLPicChildWin* TVermiluxMain::NewPictureWindow(int width, int height, TColor colour) {
  TFrameBusy busy;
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
  TFrameBusy busy;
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
  }
  window->OnProgressBegin = [this](TBasicVLChild*, int total) { StatusProgressBegin(total); };
  window->OnProgressStep = [this](TBasicVLChild*) { StatusProgressStep(); };
  window->OnProgressEnd = [this](TBasicVLChild*) { StatusProgressEnd(); };

  QMdiSubWindow* sub = mdiArea_->addSubWindow(window);
  sub->setAttribute(Qt::WA_DeleteOnClose);
  sub->show();
  window->SetStatusBar(MainStatusBar());
  if (picture) {
    picture->ApplyToolCursor();
    picture->PictureScrollBox()->SetShowZoomGrid(ActShowHideZoomGrid->isChecked());
    // The window sizes itself once it has its place in the document area.
    picture->FitToPicture();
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
  if (window)
    window->Activated();
  else if (mdiArea_->subWindowList().isEmpty())
    EnableCommands(nullptr);
}

void TVermiluxMain::ChildActivate(TBasicVLChild* window) {
  // The Viewer pane and the zoom box join here when they exist.
  EnableCommands(window);
}

void TVermiluxMain::PictureChange(TVLPicChildWin* picture, unsigned flags) {
  // The commands belong to the active window; a change elsewhere leaves them alone. A window
  // reports a dropped selection before it frees it, so the flags decide; only when both come
  // at once does the window's state.
  if (picture != ActivePictureWindow()) return;
  const bool created = flags & pcSelCreated;
  const bool gone = flags & pcSelGone;
  if (created != gone)
    ActCropPic->setEnabled(created);
  else if (created)
    ActCropPic->setEnabled(picture->HasSelection());
}

void TVermiluxMain::UndoCountChange(TVLPicChildWin* picture, int count) {
  if (picture == ActivePictureWindow()) ActUndo->setEnabled(count > 0);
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
    // A save that fails or is cancelled does not keep the window open.
    if (answer == QMessageBox::Yes) SavePicture(picture);
  }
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

void TVermiluxMain::NewPicDialog() {
  TNewPicForm form(this, -1, -1, ToolState().ForegroundColour, ToolState().BackgroundColour);
  if (form.exec() != QDialog::Accepted) return;
  NewPictureWindow(form.NewWidth(), form.NewHeight(), form.SelectedColour());
}

TXOpenPictureDialog* TVermiluxMain::OpenDialog() {
  if (!openDialog_) {
    openDialog_ = new TXOpenPictureDialog(this);
    openDialog_->setObjectName("OpenPictureDialog");
  }
  return openDialog_;
}

void TVermiluxMain::OpenPicDialog() {
  TXOpenPictureDialog* dialog = OpenDialog();
  if (dialog->Execute()) {
    browseRequestFolder_.clear();
    for (const QString& file : dialog->selectedFiles())
      OpenPicture(file);
  } else if (dialog->BrowseRequested()) {
    // Kept for the picture browser: it opens a browser window on this folder once it exists.
    browseRequestFolder_ = dialog->CurrentFolder();
  }
}

// ---- saving -----------------------------------------------------------------------------

int TVermiluxMain::SaveFilterIndexFor(const QString& fileName) {
  return TXSavePictureDialog::FilterIndexForExtension(QFileInfo(fileName).suffix());
}

TXSavePictureDialog* TVermiluxMain::SaveDialog() {
  if (!saveDialog_) {
    saveDialog_ = new TXSavePictureDialog(this);
    saveDialog_->setObjectName("SavePictureDialog");
  }
  return saveDialog_;
}

bool TVermiluxMain::RunSaveDialog(QString& fileName) {
  TXSavePictureDialog* dialog = SaveDialog();
  if (!dialog->Execute() || dialog->selectedFiles().isEmpty()) return false;
  fileName = dialog->selectedFiles().first();
  return true;
}

bool TVermiluxMain::SaveTo(TVLPicChildWin* picture, const QString& fileName) {
  bool saved = false;
  {
    TBusyScope busy(*picture);
    saved = picture->SaveToFile(fileName);
  }
  // On success the recent-files menu learns the name, once it exists.
  if (!saved)
    QMessageBox::critical(
        this, kProductName,
        QStringLiteral("Error Saving Picture %1").arg(QDir::toNativeSeparators(fileName)),
        QMessageBox::Ok);
  return saved;
}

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

// ---- files dropped from the file manager --------------------------------------------------

void TVermiluxMain::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data->hasUrls() && !data->urls().isEmpty() && data->urls().first().isLocalFile())
    event->acceptProposedAction();
  else
    event->ignore();
}

void TVermiluxMain::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  if (urls.isEmpty() || !urls.first().isLocalFile()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Only the first file is opened.
  OpenPicture(urls.first().toLocalFile());
}

void TVermiluxMain::RebuildWindowMenu() {
  for (QAction* a : windowListActions_)
    WindowMenu->removeAction(a), a->deleteLater();
  windowListActions_.clear();
  const auto windows = mdiArea_->subWindowList(QMdiArea::CreationOrder);
  if (!windows.isEmpty()) windowListActions_.append(WindowMenu->addSeparator());
  int number = 1;
  for (QMdiSubWindow* w : windows) {
    QAction* a =
        WindowMenu->addAction(QStringLiteral("&%1 %2").arg(number++).arg(w->windowTitle()));
    a->setCheckable(true);
    a->setChecked(w == mdiArea_->activeSubWindow());
    connect(a, &QAction::triggered, this, [this, w] { mdiArea_->setActiveSubWindow(w); });
    windowListActions_.append(a);
  }
}

void TVermiluxMain::TileWindows(TTileOrientation orientation) {
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder))
    if (!w->isMinimized()) windows.append(w);
  if (windows.isEmpty()) return;
  const QRect area = mdiArea_->viewport()->rect();
  const bool stacked = orientation == TTileOrientation::Horizontal;
  const int step = (stacked ? area.height() : area.width()) / windows.size();
  for (int i = 0; i < windows.size(); ++i) {
    windows[i]->showNormal();
    if (stacked)
      windows[i]->setGeometry(0, i * step, area.width(), step);
    else
      windows[i]->setGeometry(i * step, 0, step, area.height());
  }
}

void TVermiluxMain::ArrangeAll() {
  // Lines up the minimised windows along the bottom of the area, left to right.
  const QRect area = mdiArea_->viewport()->rect();
  int x = 0;
  int y = area.bottom();
  for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
    if (!w->isMinimized()) continue;
    const QSize size = w->size();
    if (x > 0 && x + size.width() > area.width()) {
      x = 0;
      y -= size.height();
    }
    w->move(x, y - size.height() + 1);
    x += size.width();
  }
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
  // The command-line directory is opened once browser windows exist; until then its one-shot
  // flag stays set for them.
}

void TVermiluxMain::ShowAbout() {
  TAboutDialog about(this);
  about.move(geometry().center() - about.rect().center());
  about.exec();
}

}  // namespace vl
