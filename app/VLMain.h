// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The main frame: the document area, the menus, tool bars and status bar, and every command.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QString>

#include "app/VLMainCommands.h"
#include "browser/FileActionRecord.h"
#include "browser/FileOperations.h"
#include "browser/PicDB.h"
#include "controls/SettingsStore.h"
#include "controls/XToolBar.h"
#include "documents/VLChildClasses.h"
#include "editing/ToolState.h"
#include "imaging/PictureReadAhead.h"
#include "imaging/Types.h"
#include "imaging/XBitmap.h"

class QAction;
class QActionGroup;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMimeData;
class QProgressBar;

namespace vl {

enum class TGoStep { Next, Previous, First, Last };
/// What came of showing another file in a picture window.
enum class TGoResult {
  Shown,
  Kept,    ///< the picture stays: the user cancelled its save question, or its save failed
  Failed,  ///< the file could not be read (the error box has said why)
};

class TCbViewerForm;
class TFullScreenView;
class TStepReadAhead;
class TCollapsingPanel;
class TDockingPanel;
class TRecentFilesPicPopupMenu;
class TSlideShow;
class TVLBrowserChildWn;
class TToolPanel;
class TVLClipboard;
class TViewerForm;
enum class TPasteTarget;
class TVLPicChildWin;
class TXBitmap;
class TXOpenPictureDialog;
class TXPanel;
class TXSavePictureDialog;

/// How `TileWindows` lays the document windows out.
enum class TTileOrientation {
  Horizontal,  ///< stacked top to bottom, each the full width
  Vertical,    ///< side by side, each the full height
};

class TVermiluxMain : public QMainWindow, public TDocumentFrame {
  Q_OBJECT
 public:
  /// settingsPath is the settings file the frame reads at creation and writes when it closes.
  explicit TVermiluxMain(const QString& settingsPath, QWidget* parent = nullptr);
  ~TVermiluxMain() override;

  /// Where the frame goes for a stored normal rectangle on a screen of the given size: the
  /// left and top edges kept on the screen, the right and bottom edges cut at its size.
  static QRect PlacementFromStored(int left, int top, int right, int bottom, QSize screen);
  /// Where the frame goes with no stored placement: most of the available screen, centred, and
  /// at least `needed` (what the tool bars take) where the screen has room for it.
  static QRect FirstStartPlacement(const QRect& available, QSize needed);
  /// The cascade of windows of the given sizes in an area: window i at i steps from the top
  /// left (starting again at the corner when a window's smallest size no longer fits), its
  /// size cut to what is left of the area from there.
  static std::vector<QRect> CascadePlacements(QSize area, const std::vector<QSize>& sizes,
                                              QSize smallest, int step);
  QSize FirstStartNeeds() const;

  QMdiArea* MdiArea() const { return mdiArea_; }
  /// The frame's settings file, for the windows and dialogs it makes.
  TSettingsOpener Settings() const;

  /// The command's action; every command has one from the frame's creation on.
  QAction* Action(TCommandId command) const { return actions_[static_cast<int>(command)]; }
  QMenu* Menu(TMenuId menu) const { return menus_[static_cast<int>(menu)]; }
  TXToolBar* ToolBar(TToolBarId toolBar) const { return toolBars_[static_cast<int>(toolBar)]; }
  /// The command of the tool; all twelve form one group of check marks.
  QAction* ToolAction(TToolIndex tool) const { return Action(ToolCommand(tool)); }
  QActionGroup* ToolGroup() const { return toolGroup_; }

  /// The four status panels; panel 2 turns into a progress bar during long work.
  QLabel* StatusPanel(int index) const;
  TXStatusBar* MainStatusBar() const;
  void SetStatusText(int index, const QString& text);
  /// Panel 2's progress bar; none before the first progress.
  QProgressBar* StatusProgress() const;
  void StatusProgressBegin(int count);
  void StatusProgressStep();
  void StatusProgressEnd();

  /// The tool-settings panel under the tool bars, over the document area.
  TXPanel* ToolSettingsPanel() const { return toolSettingsPanel_; }
  /// The collapsing side bar right of the document area; its state is kept in the settings.
  TCollapsingPanel* SidePanel() const { return sidePanel_; }
  /// The docking panel inside the side bar: where the two panes dock.
  TDockingPanel* SideBarDockingPanel() const { return panes_.DockingPanel; }
  /// The Viewer and Clipboard Viewer panes; they live as long as the frame.
  TViewerForm* ViewerPane() const { return panes_.Viewer; }
  TCbViewerForm* CbViewerPane() const { return panes_.CbViewer; }

  /// Sets the commands for a document window, or for none.
  void EnableCommands(TBasicVLChild* window);

  // Documents.
  /// Brings an open window of the file (letter case ignored) to the front, or opens the file
  /// in a new picture window. A failure is shown in an error box; false then.
  bool OpenPicture(const QString& fileName);
  /// Whether a picture file may be opened: one of more pixels than the MaxPicturePixels
  /// setting only when the user says so, told how much memory it takes. A file whose header
  /// cannot be read may (opening it says what is wrong).
  bool ConfirmPictureSize(const QString& fullPath);
  /// A new picture window "New Picture #n" of one colour; none (after an error box) on failure.
  TVLPicChildWin* NewPictureWindow(int width, int height, TColor colour);
  /// A new picture window "New Picture #n" holding a copy of the picture.
  TVLPicChildWin* CopyPictureWindow(const TXBitmap* picture);
  /// Connects a new document window to the frame and puts it into the document area.
  void RegisterChild(TBasicVLChild* window);
  /// The active document window, or none.
  TBasicVLChild* ActiveDocument() const;
  /// The active document window when it is a picture window, or none.
  TVLPicChildWin* ActivePictureWindow() const;
  /// A new browser window on the directory (none: the browser chooses), its tree shown when
  /// Show Directories is checked. A failure is shown in an error box; false then.
  bool OpenBrowser(const QString& directory, bool maximise);
  /// The active document window when it is a browser window, or none.
  TVLBrowserChildWn* ActiveBrowserWindow() const;
  /// Every document window, in creation order.
  QList<TBasicVLChild*> Documents() const;

  // The browser's file administration (VLMainFileAdmin.cpp). Each operation asks before it
  // replaces a file, shows its own errors and, only when the file really was copied, moved,
  // renamed or deleted, tells every browser window. Directories end in '/' or not.
  TFileOpStatus CopyPictureFile(const QString& name, const QString& fromDir, const QString& toDir);
  TFileOpStatus MovePictureFile(const QString& name, const QString& fromDir, const QString& toDir);
  /// Nothing happens (Declined) when the names are equal; a change of letter case alone is a
  /// rename.
  TFileOpStatus RenamePictureFile(const QString& oldName, const QString& newName,
                                  const QString& directory);
  /// Moves the file to the trash, after the question.
  TFileOpStatus DeletePictureFile(const QString& name, const QString& directory);
  /// Hands the record to every document window, in creation order, one after the other.
  void NotifyFileAction(const TFileActionRecord& record);
  /// The document area's room for windows: its viewport (under the tool-settings panel, above
  /// the status bar, left of the side bar), which leaves out shown scroll bars.
  QSize FreeArea() const override;
  /// The last number given to a new picture; 0 again when the last document window closes.
  int NewPictureCounter() const { return newPictureCounter_; }

  /// Saves the picture under its name, asking for one when it has none. False when it was not
  /// saved (cancelled, or after the error box "Error Saving Picture %s").
  bool SavePicture(TVLPicChildWin* picture);
  /// Shows the next (previous, first, last) picture of the window's directory in the same
  /// window: in the order of a browser window showing that directory, else in natural name
  /// order. A modified picture asks first; Cancel, or a failed save, stays.
  void GoToPicture(TVLPicChildWin& picture, TGoStep step);
  /// Shows the file in the picture window as GoToPicture shows a neighbour, asking first;
  /// order (the directory's when empty) and direction (+1 or -1) say which pictures are read
  /// ahead next. Shown also when the picture comes once it is decoded.
  TGoResult GoToFile(TVLPicChildWin& picture, const QString& path, const QStringList& order = {},
                     int direction = 1);
  /// The pictures of a directory (with '/' at its end) in the order GoToPicture follows.
  QStringList PictureOrder(const QString& directory) const;
  /// Shows the picture window's picture alone on the whole screen, stepping as GoToPicture
  /// does; a second call (or Esc) goes back to the window.
  void ToggleFullScreen(TVLPicChildWin& picture);
  /// The full-screen view while it is shown, else none.
  TFullScreenView* FullScreenView() const;
  /// What reads the pictures next to the one a step showed before they are asked for.
  TStepReadAhead& StepReadAhead();
  /// Where questions and error boxes go: over the full-screen view while it is shown, else
  /// over the frame.
  QWidget* DialogParent();
  /// Opens the picture (or brings its window up) and shows it in full screen; none when it
  /// could not be opened.
  TVLPicChildWin* OpenInFullScreen(const QString& path);
  /// The slide show while it runs, else none.
  TSlideShow* SlideShow() const;
  /// Asks for a name (the dialog prepared from the picture's name) and saves under it.
  bool SavePictureAs(TVLPicChildWin* picture);
  /// The save dialog's filter for a file name's extension: "jpg" 2, "jpeg" 3, "gif" 4, "png" 5,
  /// else 1.
  static int SaveFilterIndexFor(const QString& fileName);
  /// The one save dialog; it keeps its state from one use to the next.
  TXSavePictureDialog* SaveDialog();
  /// The one open dialog; it keeps its state from one use to the next.
  TXOpenPictureDialog* OpenDialog();
  /// The recent-files menu: File > Recent Files, the Open button's drop-down and the New
  /// button's menu on right click.
  TRecentFilesPicPopupMenu* RecentFilesPopupMenu() const { return recentFiles_; }
  /// "Vermilux.rfp" beside the settings file.
  QString RecentFilesPath() const;
  /// The folder the open dialog's browse button last asked to browse; empty when none waits.
  QString BrowseRequestFolder() const { return browseRequestFolder_; }

  /// Makes the tool of the action (one of the tool group) current: the tool state's current tool
  /// and its cursor, which every picture window then shows.
  void SelectTool(QAction* tool);
  /// When the cursor differs from the current tool cursor: remembers it and gives it to every
  /// picture window.
  void SetToolCursor(TCursorId cursor);

  /// The tool-settings pages and the colour panel.
  TToolPanel* ToolPanel() const { return toolPanel_; }
  // The tools' requests (TDocumentFrame), answered by the colour panel and the add-text
  // dialog.
  void SetForegroundColour(TColor colour, TSpectrumMark mark) override;
  void SetBackgroundColour(TColor colour, TSpectrumMark mark) override;
  void ShowColourReadout(TColor colour) override;
  void HideColourReadout() override;
  bool AskForText(QString& text, QFont& font, TColor& colour, TColor foreground,
                  const TTextDrawer& apply) override;

  /// Whether the clipboard held items at its last change.
  bool ClipboardHasItems() const { return clipboardHasItems_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void CreatePanels();
  void CreateStatusBar();
  int PointerPanelWidth() const;
  void LayoutStatusPanels();
  void FormShow();
  /// Runs a command handler so that no exception reaches the event loop: a failure is shown in
  /// the error box and the program goes on.
  void RunGuarded(const std::function<void()>& handler);
  /// Runs the command on the active picture window; nothing without one. A failure is shown
  /// in an error box.
  void PictureCommand(const std::function<void(TVLPicChildWin&)>& command);
  /// The program's clipboard; none for a frame made without one (a test).
  static TVLClipboard* ClipboardOrNone();
  void UpdateClipboardState();
  // Document windows and their events.
  void SubWindowActivated(QMdiSubWindow* subWindow);
  void ChildActivate(TBasicVLChild* window);
  void ChildCloseQuery(TBasicVLChild* window, bool& canClose);
  void PictureChange(TVLPicChildWin* picture, unsigned flags);
  void UndoCountChange(TVLPicChildWin* picture, int count);
  void LastDocumentClosed();
  // View, Window and Help commands.
  void ApplyZoomGrid(bool show);
  void ApplyColourManagement(bool on);
  void BringToFront(QMdiSubWindow* sub);
  /// Reads the caption metrics again and lets every picture window place its extra button.
  void SystemMetricsChanged();
  void RebuildWindowMenu();
  /// Window > Cascade: each window one title bar lower and to the right of the one before,
  /// keeping its size where that fits from there, so that every title bar shows.
  void CascadeDocuments();
  /// After the document area shrank (the side bar expanded, the frame made smaller): each
  /// window that now reaches past it is moved back in, and made smaller only where it is
  /// larger than the area, so that its caption buttons and scroll bars show.
  void KeepDocumentsInside();
  /// Tiles the document windows that are not minimised over the document area.
  void TileWindows(TTileOrientation orientation);
  void ArrangeAll();
  void MinimizeAll();
  /// Closes every document window, the newest first, letting pending events run after each.
  void CloseAllDocuments();
  void ShowAbout();

  // The commands, menus and tool bars, built from their tables (VLMainCommands.cpp).
  void CreateCommands();
  void CreateMenus();
  void FillMenu(QMenu* menu, TMenuId id);
  void CreateToolBars();
  void ConnectToolbarCommand(QAction* command, TXToolBar* toolBar);

  // The Viewer and Clipboard Viewer panes (VLMainPanes.cpp).
  enum class TViewerRefresh { IfShown, Forced };
  void CreatePanes();
  void DestroyPanes();
  void ShowPanesAtStart();
  void ViewerStartStop(bool show);
  void CbViewerStartStop(bool show);
  void PaneClosed(TCommandId command);
  /// Gives the Viewer the window's picture, selection and visible rectangle, or clears it.
  void RefreshViewer(TBasicVLChild* window, TViewerRefresh refresh);
  void ViewerPictureChange(TVLPicChildWin* picture, unsigned flags);
  /// Clears the Viewer when it shows the picture of the window that is going.
  void ViewerPictureClosing(TVLPicChildWin* picture);
  void ViewerPicturePoint(int x, int y);
  void CbViewerPasteImage(const TXBitmap& graphic, TColor transparent, TPasteTarget target);
  void FollowMainFrame();
  // The browser windows and the Browse commands (VLMainBrowser.cpp).
  void BrowseDirCommand();
  /// Runs the command on the active browser window; nothing without one.
  void BrowserCommand(const std::function<void(TVLBrowserChildWn&)>& command);
  void SortCommand(TSortKey key);
  void OpenBrowserSelection(TVLBrowserChildWn& browser);
  void EnableBrowserCommands(TVLBrowserChildWn* browser);
  void RegisterBrowser(TVLBrowserChildWn* browser);
  /// The browser window whose thumbnails the drag carries, or none.
  TVLBrowserChildWn* ThumbnailSource(const QMimeData* data) const;
  void SelectAllCommand();
  // Slide shows (VLMainSlideShow.cpp).
  /// The browser's selected pictures, or all of them when fewer than two are selected, in its
  /// order, in full screen.
  void StartSlideShow(TVLBrowserChildWn& browser);
  void KeepSlideShowLoop(bool loop);

  // The Browse commands that copy, move, delete and rename files (VLMainFileAdmin.cpp).
  /// Runs the command on the active browser window unless its thumbnails are being made.
  void BrowserFileCommand(void (TVermiluxMain::*command)(TVLBrowserChildWn&));
  void CopySelectionCommand(TVLBrowserChildWn& browser);
  void MoveSelectionCommand(TVLBrowserChildWn& browser);
  void DeleteSelectionCommand(TVLBrowserChildWn& browser);
  void RenamePictureCommand(TVLBrowserChildWn& browser);
  void RenamePicturesCommand(TVLBrowserChildWn& browser);
  /// Turns the selected pictures' files (TurnPictureFile); the first JPEG whose turn would trim
  /// an edge asks what to do with every such one. Every browser window follows, a turned
  /// thumbnail standing in for one made anew where it can.
  void TurnSelectionCommand(TFileTurn turn);
  void TurnSelection(TVLBrowserChildWn& browser, TFileTurn turn);
  /// Asks what to do with JPEGs that a lossless turn would trim; none when the user cancelled.
  std::optional<TEdgeChoice> AskEdgeChoice();
  /// Turns one file, says why when it cannot, and tells the windows (the names of modified
  /// picture windows of the file, which keep their pictures, are added to keptEdits); false
  /// when it failed.
  bool TurnPictureFileTelling(const QString& name, const QString& directory, TFileTurn turn,
                              TEdgeChoice edge, bool trims, QStringList& keptEdits);
  /// Shows the turned file anew in every picture window that has it open and is unmodified;
  /// gives the display names of the modified ones, which keep their pictures.
  QStringList ShowTurnedFile(const QString& path);
  /// Tells the user that these windows' pictures were turned on disk under their changes.
  void SayTurnedUnderEdits(const QStringList& names);
  enum class TTransfer { Copy, Move };
  /// Asks for a destination for each selected picture in turn; Cancel on a replace question
  /// stops the rest.
  void TransferSelection(TVLBrowserChildWn& browser, TTransfer transfer);
  /// The directory chosen (ending in '/'), or empty when the user cancelled.
  QString ChooseDestination(const QString& verb, const QString& name, const QString& start);
  /// The thumbnail that a browser window showing the directory has of the file.
  std::optional<TCarriedThumbnail> ThumbnailToCarry(const QString& name,
                                                    const QString& directory) const;

  // The frame's settings (VLMainSettings.cpp).
  void ReadSettings();
  void WriteSettings();

  // New, open and save (VLMainFiles.cpp).
  void NewPicDialog();
  void OpenPicDialog();
  bool RunSaveDialog(QString& fileName);
  bool SaveTo(TVLPicChildWin* picture, const QString& fileName);
  void CreateRecentFilesMenu();
  void PrintPictureOf(TVLPicChildWin& picture);

  // The Edit, Image and Colour commands (VLMainEdit.cpp).
  void PasteAsNew();
  void PasteClever();
  void ClearClipboard();
  enum class TClipboardCommand { Copy, Cut };
  void CopyOrCutPicture(TVLPicChildWin& picture, TClipboardCommand command);
  void PasteIntoPicture(TVLPicChildWin& picture);
  void SelectAllOf(TVLPicChildWin& picture);
  /// Selects the rectangle-selection tool unless it is already selected.
  void SelectRectTool() override;
  void EnlargeCanvasDialog(TVLPicChildWin& picture);
  enum class TSizeChange { Resize, Resample };
  void SizeDialog(TVLPicChildWin& picture, TSizeChange change);

  // The properties dialog (VLMainProperties.cpp).
  void ShowPictureProperties(TVLPicChildWin& picture);
  void ShowFileProperties(const QString& fileName);

  QString settingsPath_;
  QMdiArea* mdiArea_ = nullptr;
  TXStatusBar* mainStatusBar_ = nullptr;
  QList<QAction*> windowListActions_;
  int lastDocumentKind_ = -1;
  bool shown_ = false;
  int newPictureCounter_ = 0;
  std::int64_t maxPicturePixels_ = kMaxPicturePixels;
  /// Saves carry the metadata of the file a picture was read from (the save dialog's box).
  bool keepMetadata_ = true;
  bool openFitted_ = true;
  void ShowInFullScreen(TVLPicChildWin& picture);
  /// Reads ahead the pictures next to the one the window shows, before any step; `stamp` is its
  /// file's from before it was read (none when unknown).
  void ReadAroundShown(TVLPicChildWin& picture, const std::optional<TFileStamp>& stamp);
  QPointer<TFullScreenView> fullScreen_;
  QPointer<TVLPicChildWin> fullScreenPicture_;
  /// The full-screen picture in the display's colours, shared with the view's checks.
  std::shared_ptr<TXBitmap> fullScreenConverted_ = std::make_shared<TXBitmap>();
  TStepReadAhead* readAhead_ = nullptr;  ///< a child, made at the first step
  QPointer<TSlideShow> slideShow_;
  bool clipboardHasItems_ = false;
  bool clipboardRegistered_ = false;
  QPointer<QWidget> activeDocument_;  // untyped: it may be half destroyed when it goes
  TXSavePictureDialog* saveDialog_ = nullptr;
  TXOpenPictureDialog* openDialog_ = nullptr;
  QString browseRequestFolder_;
  TRecentFilesPicPopupMenu* recentFiles_ = nullptr;
  std::array<QAction*, kCommandCount> actions_{};
  std::array<QMenu*, kMenuCount> menus_{};
  std::array<TXToolBar*, kToolBarCount> toolBars_{};
  QActionGroup* toolGroup_ = nullptr;
  TXPanel* toolSettingsPanel_ = nullptr;
  TCollapsingPanel* sidePanel_ = nullptr;
  struct TPanes {
    TDockingPanel* DockingPanel = nullptr;
    TViewerForm* Viewer = nullptr;
    TCbViewerForm* CbViewer = nullptr;
    bool ShowViewerAtStart = false;  // from the settings, for the first show
    bool ShowCbViewerAtStart = false;
  } panes_;
  TToolPanel* toolPanel_ = nullptr;
};

}  // namespace vl
