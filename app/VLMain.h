#pragma once
/// The main frame: the document area, the menus, tool bars and status bar, and every command.

#include <QMainWindow>

#include <QRect>
#include <QString>

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMenu;
class QProgressBar;
class QToolBar;

namespace vl {

class TVermiluxMain : public QMainWindow {
  Q_OBJECT
 public:
  /// settingsPath is the settings file the frame reads at creation and writes when it closes.
  explicit TVermiluxMain(const QString& settingsPath, QWidget* parent = nullptr);

  /// Where the frame goes for a stored normal rectangle on a screen of the given size: the
  /// left and top edges kept on the screen, the right and bottom edges cut at its size.
  static QRect PlacementFromStored(int left, int top, int right, int bottom, QSize screen);

  QMdiArea* MdiArea() const { return mdiArea_; }
  QMenu* FileMenu = nullptr;
  QMenu* EditMenu = nullptr;
  QMenu* ViewMenu = nullptr;
  QMenu* ImageMenu = nullptr;
  QMenu* ColourMenu = nullptr;
  QMenu* BrowseMenu = nullptr;
  QMenu* WindowMenu = nullptr;
  QMenu* HelpMenu = nullptr;

  /// The four status panels; panel 2 turns into a progress bar during long work.
  QLabel* StatusPanel(int index) const;
  QProgressBar* StatusProgress() const { return statusProgress_; }
  void StatusProgressBegin(int count);
  void StatusProgressStep();
  void StatusProgressEnd();

  // File
  QAction* ActNewPic = nullptr;
  QAction* ActOpenPic = nullptr;
  QAction* ActBrowseDir = nullptr;
  QAction* ActPicSave = nullptr;
  QAction* ActPicSaveAs = nullptr;
  QAction* ActCloseChild = nullptr;
  QAction* ActCloseAllChildren = nullptr;
  QAction* ActPrintPic = nullptr;
  QAction* ActFileExit = nullptr;
  // Edit
  QAction* ActUndo = nullptr;
  QAction* ActCutPic = nullptr;
  QAction* ActCopyPic = nullptr;
  QAction* ActPasteIntoPic = nullptr;
  QAction* ActPasteAsNew = nullptr;
  QAction* ActPasteClever = nullptr;
  QAction* ActClearClipboard = nullptr;
  QAction* ActSelectAll = nullptr;
  // View
  QAction* ActViewerStartStop = nullptr;
  QAction* ActCbViewerStartStop = nullptr;
  QAction* ActShowHideZoomGrid = nullptr;
  QAction* ActFileToolbar = nullptr;
  QAction* ActEditToolbar = nullptr;
  QAction* ActViewToolbar = nullptr;
  QAction* ActImageToolbar = nullptr;
  QAction* ActColourToolbar = nullptr;
  QAction* ActBrowseToolbar = nullptr;
  QAction* ActToolsToolbar = nullptr;
  // Image
  QAction* ActFlipPic = nullptr;
  QAction* ActMirrorPic = nullptr;
  QAction* ActRotatePic = nullptr;
  QAction* ActCropPic = nullptr;
  QAction* ActClearPic = nullptr;
  QAction* ActEnlargePicCanvas = nullptr;
  QAction* ActResizePic = nullptr;
  QAction* ActResamplePic = nullptr;
  QAction* ActBlurPic = nullptr;
  // Colour
  QAction* ActBrightenPic = nullptr;
  QAction* ActGammaCorrectPic = nullptr;
  QAction* ActAdjustRGBPic = nullptr;
  QAction* ActGreyScalePic = nullptr;
  QAction* ActNegativePic = nullptr;
  // Browse
  QAction* ActBrwsrRefresh = nullptr;
  QAction* ActBrwsrShowTV = nullptr;
  QAction* ActBrwsrSortByName = nullptr;
  QAction* ActBrwsrSortByDate = nullptr;
  QAction* ActBrwsrSortByType = nullptr;
  QAction* ActBrwsrSortBySize = nullptr;
  QAction* ActBrwsrSortAsc = nullptr;
  QAction* ActBrwsrSortDesc = nullptr;
  QAction* ActBrwsrOpenImage = nullptr;
  QAction* ActBrwsrCopyImage = nullptr;
  QAction* ActBrwsrMoveImage = nullptr;
  QAction* ActBrwsrDeleteImage = nullptr;
  QAction* ActBrwsrRenameImage = nullptr;
  QAction* ActBrwsrRenameImages = nullptr;
  // Window and Help
  QAction* ActWindowCascade = nullptr;
  QAction* ActWindowTileHorizontal = nullptr;
  QAction* ActWindowTileVertical = nullptr;
  QAction* ActWindowMinimizeAll = nullptr;
  QAction* ActWindowArrangeAll = nullptr;
  QAction* ActAbout = nullptr;
  // Tools, in tool index order
  QActionGroup* ToolActions = nullptr;
  QList<QAction*> ToolList;

  QToolBar* FileToolBar = nullptr;
  QToolBar* ToolsToolBar = nullptr;
  QToolBar* EditToolBar = nullptr;
  QToolBar* ViewToolBar = nullptr;
  QToolBar* ImageToolBar = nullptr;
  QToolBar* ColourToolBar = nullptr;
  QToolBar* BrowserToolBar = nullptr;

  /// Sets the commands for a document window of the given kind (0 none, 1 picture, 2 browser).
  void EnableCommands(int kind);

  void TileHorizontally();
  void TileVertically();
  void ArrangeAll();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void SetGlyphs();
  void CreateMenus();
  void CreateToolBars();
  void CreateStatusBar();
  void ConnectToolbarCommand(QAction* command, QToolBar* toolBar);
  void LayoutStatusPanels();
  void RebuildWindowMenu();
  void FormShow();
  void ReadPlacement();
  void WriteSettings();
  void ShowAbout();

  QString settingsPath_;
  QMdiArea* mdiArea_ = nullptr;
  QLabel* statusPanels_[4] = {};
  QProgressBar* statusProgress_ = nullptr;
  QList<QAction*> windowListActions_;
  int lastDocumentKind_ = -1;
  bool shown_ = false;
};

}  // namespace vl
