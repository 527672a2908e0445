#include "app/VLMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include "app/AboutDlg.h"
#include "app/SettingsKeys.h"
#include "app/StartUp.h"
#include "app/VersionInfo.h"
#include "app/XMLRegFile.h"

namespace vl {
namespace {

constexpr int kDesignedWidth = 652;
constexpr int kDesignedHeight = 534;
constexpr int kStatusPanel1Width = 180;
constexpr int kStatusPanel2Width = 200;
constexpr int kStatusPanel3Width = 50;
constexpr int kStatusFixedWidths = 480;  // panel 0 takes the rest of the bar

struct TToolEntry {
  const char* Name;
  const char* Caption;
};
constexpr TToolEntry kTools[] = {
    {"ActPen", "Pen"},
    {"ActFill", "Fill"},
    {"ActSpecialPen", "Special Pen"},
    {"ActSprayCan", "Spray Can"},
    {"ActShapes", "Shapes"},
    {"ActAddText", "Text"},
    {"ActDropper", "Dropper"},
    {"ActDrag", "Drag"},
    {"ActZoom", "Zoom"},
    {"ActSelectRect", "Select Rect"},
    {"ActSelectFreehand", "Select Freehand"},
    {"ActMagicWand", "Magic Wand"},
};

}  // namespace

TVermiluxMain::TVermiluxMain(const QString& settingsPath, QWidget* parent)
    : QMainWindow(parent), settingsPath_(settingsPath) {
  setWindowTitle(kProductName);
  mdiArea_ = new QMdiArea(this);
  mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdiArea_);

  CreateActions();
  CreateMenus();
  CreateToolBars();
  CreateStatusBar();
  EnableCommands(0);

  ReadPlacement();
}

QRect TVermiluxMain::PlacementFromStored(int left, int top, int right, int bottom, QSize screen) {
  const int x = std::max(left, 0);
  const int y = std::max(top, 0);
  return QRect(x, y, std::min(right, screen.width()) - x, std::min(bottom, screen.height()) - y);
}

void TVermiluxMain::ReadPlacement() {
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
    ActShowHideZoomGrid->setChecked(settings.ReadBool(kValShowZoomGrid));
  }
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
  ActShowHideZoomGrid = checkable(make("ActShowHideZoomGrid", "Zoom grid"), false);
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
  connect(ActWindowTileHorizontal, &QAction::triggered, this, &TVermiluxMain::TileHorizontally);
  connect(ActWindowTileVertical, &QAction::triggered, this, &TVermiluxMain::TileVertically);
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
  }
  ToolList.first()->setChecked(true);  // the Pen is selected at start
  SetGlyphs();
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
  QMenu* paste = EditMenu->addMenu("Paste");
  paste->addActions({ActPasteIntoPic, ActPasteAsNew});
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
    QToolBar* bar = addToolBar(title);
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

void TVermiluxMain::ConnectToolbarCommand(QAction* command, QToolBar* toolBar) {
  command->setEnabled(true);
  connect(command, &QAction::toggled, toolBar, &QWidget::setVisible);
  // A tool bar hidden some other way (closed while floating) updates the check mark.
  connect(toolBar, &QToolBar::visibilityChanged, this, [this, command, toolBar](bool visible) {
    if (!isMinimized() && toolBar->isVisibleTo(this) == visible) command->setChecked(visible);
  });
}

void TVermiluxMain::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName("MainStatusBar");
  bar->setSizeGripEnabled(false);
  for (int i = 0; i < 4; ++i) {
    statusPanels_[i] = new QLabel(bar);
    statusPanels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    statusPanels_[i]->setFrameShape(QFrame::Panel);
    statusPanels_[i]->setFrameShadow(QFrame::Sunken);
    if (i > 0) statusPanels_[i]->setAlignment(Qt::AlignCenter);
    bar->addWidget(statusPanels_[i]);
  }
  statusProgress_ = new QProgressBar(bar);
  statusProgress_->setObjectName("StatusProgress");
  statusProgress_->setTextVisible(false);
  statusProgress_->hide();
  bar->installEventFilter(this);
  LayoutStatusPanels();
}

QLabel* TVermiluxMain::StatusPanel(int index) const {
  return index >= 0 && index < 4 ? statusPanels_[index] : nullptr;
}

void TVermiluxMain::LayoutStatusPanels() {
  const int widths[4] = {std::max(0, statusBar()->width() - kStatusFixedWidths), kStatusPanel1Width,
                         kStatusPanel2Width, kStatusPanel3Width};
  for (int i = 0; i < 4; ++i)
    statusPanels_[i]->setFixedWidth(widths[i]);
  statusProgress_->setFixedWidth(kStatusPanel2Width);
}

void TVermiluxMain::StatusProgressBegin(int count) {
  statusProgress_->setRange(0, std::max(count, 0));
  statusProgress_->setValue(0);
  statusBar()->insertWidget(2, statusProgress_);
  statusPanels_[2]->hide();
  statusProgress_->show();
}

void TVermiluxMain::StatusProgressStep() {
  statusProgress_->setValue(std::min(statusProgress_->value() + 1, statusProgress_->maximum()));
}

void TVermiluxMain::StatusProgressEnd() {
  statusBar()->removeWidget(statusProgress_);
  statusProgress_->hide();
  statusPanels_[2]->show();
}

bool TVermiluxMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == statusBar() && event->type() == QEvent::Resize) LayoutStatusPanels();
  return QMainWindow::eventFilter(watched, event);
}

void TVermiluxMain::EnableCommands(int kind) {
  // Crop and Undo follow the window itself; they stay off until picture windows exist.
  ActCropPic->setEnabled(false);
  ActUndo->setEnabled(false);
  if (kind == lastDocumentKind_) return;

  const bool any = kind != 0;
  const bool picture = kind == 1;
  const bool browser = kind == 2;
  ActCloseChild->setEnabled(any);
  ActCloseAllChildren->setEnabled(any);
  ImageMenu->menuAction()->setVisible(picture);
  ColourMenu->menuAction()->setVisible(picture);
  BrowseMenu->menuAction()->setVisible(browser);
  lastDocumentKind_ = kind;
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

void TVermiluxMain::TileHorizontally() {
  // Windows stacked top to bottom, each the full width of the area.
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder))
    if (!w->isMinimized()) windows.append(w);
  if (windows.isEmpty()) return;
  const QRect area = mdiArea_->viewport()->rect();
  const int h = area.height() / windows.size();
  for (int i = 0; i < windows.size(); ++i) {
    windows[i]->showNormal();
    windows[i]->setGeometry(0, i * h, area.width(), h);
  }
}

void TVermiluxMain::TileVertically() {
  // Windows side by side, each the full height of the area.
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : mdiArea_->subWindowList(QMdiArea::CreationOrder))
    if (!w->isMinimized()) windows.append(w);
  if (windows.isEmpty()) return;
  const QRect area = mdiArea_->viewport()->rect();
  const int w = area.width() / windows.size();
  for (int i = 0; i < windows.size(); ++i) {
    windows[i]->showNormal();
    windows[i]->setGeometry(i * w, 0, w, area.height());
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
    FormShow();
  }
}

void TVermiluxMain::FormShow() {
  // The command-line pictures and directory are opened here once picture and browser windows
  // exist; until then the one-shot flags stay set for them.
}

void TVermiluxMain::ShowAbout() {
  TAboutDialog about(this);
  about.move(geometry().center() - about.rect().center());
  about.exec();
}

}  // namespace vl
