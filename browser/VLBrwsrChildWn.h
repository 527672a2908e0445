// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The picture-browser document window: the directory tree on the left with the recently
/// browsed directories under it, the thumbnails of the chosen directory on the right. It sorts
/// and reorders the thumbnails, opens pictures and hands copy and move requests to the frame,
/// all through its events.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QColor>
#include <QStringList>

#include "browser/CellCache.h"
#include "browser/DirWatcher.h"
#include "browser/FileActionRecord.h"
#include "browser/PicDB.h"
#include "browser/XGridCtrls.h"
#include "controls/SettingsStore.h"
#include "controls/VLChildBase.h"

class QFontMetrics;
class QFrame;
class QMenu;
class QAction;
class QMimeData;
class QPainter;
class QSplitter;

namespace vl {

class TAdvancedComboBox;
class TAdvSelectDrawGrid;
class TDirTreeView;
class TPicDBBuilder;

/// The private drag format of thumbnails; its data names the browser window they come from.
inline constexpr char kThumbnailsMimeType[] = "application/x-vermilux-thumbnails";

/// The path with leading directories giving way to ".../" one by one until it fits the width.
QString ShortenPath(const QString& path, const QFontMetrics& metrics, int maxWidth);

/// The system highlight colour as a colour value (a system colour by its index).
inline constexpr TColor clHighlight = static_cast<TColor>(0xFF00000Du);
/// The colour to draw for a colour value: a system colour is looked up in the palette.
QColor ResolvedColour(TColor colour);

/// Black for a colour whose stored bytes are light enough (red and green count for it, blue
/// against), else white.
TColor ContrastColour(TColor colour);

class TVLBrowserChildWn : public TBasicVLChild {
  Q_OBJECT

 public:
  using TOpenPictureEvent = std::function<void(TVLBrowserChildWn* sender, const QString& fileName)>;
  using TPicturesChangedEvent = std::function<void(TVLBrowserChildWn* sender)>;
  /// A copy or move request for one file; false stops the requests for the files after it.
  using TFileEvent = std::function<bool(TVLBrowserChildWn* sender, const QString& fileName,
                                        const QString& fromDir, const QString& toDir)>;

  /// settings: where the selection colour and the recent directories are kept; none keeps
  /// nothing.
  TVLBrowserChildWn(QWidget* owner, const QString& initialDirectory, bool showDirectories,
                    bool maximised, TSettingsOpener settings = {});
  ~TVLBrowserChildWn() override;

  /// How long thumbnails made are gathered before the grid shows them (milliseconds; 0 after
  /// every thumbnail, for tests).
  static void SetBuildBatchInterval(int ms);
  /// Whether the thumbnails of the directory being opened are still being made. They are made
  /// on workers and shown as they come, while the window goes on answering.
  bool Building() const;

  // Operations the frame calls.
  void RefreshBrowser();
  /// Discards the shown directory's thumbnail cache and makes every thumbnail again; refused
  /// while thumbnails are being made.
  void RebuildThumbnails();
  void ShowDirectories(bool visible);
  bool DirectoriesVisible() const;
  int PictureCount() const;
  void SortBrowser(TSortKey key, bool ascending);
  void SetSortDirection(bool ascending);
  void SelectAllPictures();
  /// The names (no directory) of the selected pictures, in reading order.
  QStringList SelectedNames();
  QStringList SelectedPaths();
  QString CurrentDirectory() const;
  /// Every picture's full path, in the order the thumbnails stand.
  QStringList PicturePaths() const;
  /// The focused thumbnail's picture (full path); empty when there is none.
  QString FocusedPath() const;
  /// Hands the focused thumbnail's picture to OnShowProperties.
  void ShowFocusedProperties();
  /// Focuses and selects the thumbnail of the picture with this name (no directory); false
  /// when none has it.
  bool FocusPicture(const QString& name);
  /// Whether the window asked to start maximised.
  bool StartMaximised() const { return maximised_; }
  /// Whether the drag data came from this window.
  bool IsDragSource(const QMimeData* data) const;

  /// Shows the directory (empty clears the view). A build in progress stops first, keeping
  /// what it made.
  void OpenDirectory(const std::string& path);
  void ReloadDirectory(int row, int col);
  void UpdateStatus(int index);
  /// A message about the directory in the first status panel (and its tooltip).
  void ShowStatusNote(const QString& text);

  /// Brings the thumbnails and the tree up to date after a file was added, removed, renamed
  /// or changed. Records that come while the thumbnails are being made wait for the build's
  /// end.
  void ApplyFileAction(const TFileActionRecord& record);
  /// Drops the thumbnail at index; the focus stays on the last picture when it was there.
  void RemovePictureAt(int index);
  void RenamePictureAt(int index, const QString& newName);

  TOpenPictureEvent OnOpenPicture;
  /// Enter on a thumbnail: its picture alone on the screen.
  TOpenPictureEvent OnFullScreenPicture;
  /// Asks for the properties of a picture: the focused thumbnail's, on Alt+Enter.
  TOpenPictureEvent OnShowProperties;
  TPicturesChangedEvent OnPicturesChanged;
  TFileEvent OnCopyPicture;
  TFileEvent OnMovePicture;

  bool CloseQuery() override;
  /// The default size, which the sub-window takes when it is not maximised.
  QSize sizeHint() const override;

  // The parts, for the frame and the tests.
  TAdvSelectDrawGrid* ThumbnailGrid() const { return grid_; }
  TDirTreeView* DirTreeView() const { return tree_; }
  TAdvancedComboBox* RecentDirsCombo() const { return recentDirs_; }
  QMenu* FileOptionsMenu() const { return fileOptionsMenu_; }
  /// Offered when files of another program are dropped on the grid.
  QMenu* DroppedFilesMenu() const { return droppedFilesMenu_; }
  TPictureDB& PictureDB() const { return *pictureDB_; }
  /// Makes the thumbnails of the shown directory on a worker.
  TPicDBBuilder& ThumbnailBuilder() const { return *builder_; }
  /// Follows the shown directory: what other programs change in it shows without a refresh.
  TDirWatcher& DirWatcher() const { return *dirWatcher_; }
  /// As stored; a system colour stays one.
  TColor SelectColour() const { return selectColour_; }
  TColor SelectTextColour() const { return selectTextColour_; }
  int DragIndex() const { return dragIndex_; }

 protected:
  virtual bool DoCopyPicture(const QString& name, const QString& fromDir, const QString& toDir);
  virtual bool DoMovePicture(const QString& name, const QString& fromDir, const QString& toDir);
  void DoActivate() override;
  void DoDeactivate() override;
  void showEvent(QShowEvent* event) override;
  /// The grid's tooltip: why a cell has no thumbnail.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateLayout(bool showDirectories);
  void CreateGrid();
  void CreateTree();
  void CreateRecentDirs();
  void CreateFileOptionsMenu();
  void LoadBrowserSettings();
  void SaveBrowserSettings();
  void FormShow();
  void AddRecentDirectory();
  void RecentDirsComboChange(int index);
  void DrawRecentDir(QPainter& painter, int index, const QRect& rect, unsigned state);
  void ClearView();
  /// How ReloadDirectory takes the directory in.
  enum class TReload { Validate, Rebuild };
  void ReloadDirectory(int row, int col, TReload how);
  void SayIfDirectoryWent();
  /// The shown directory went: the nearest existing parent is shown instead, the directory
  /// leaves the tree and the recent directories, and the status bar says so.
  void FollowGoneDirectory(const std::string& gone);
  void DrawCell(QPainter& painter, int col, int row, const QRect& rect, unsigned state);
  void DrawPictureCell(QPainter& painter, int index, const QRect& rect, bool selected);
  void ReportDrawFailure();
  void GridMouseDown(Qt::MouseButton button, QPoint pos);
  void GridMouseMove(Qt::MouseButtons buttons, QPoint pos);
  void GridDragDrop(const QMimeData* data, QPoint pos);
  void OpenSelected();
  /// Enter shows the focused picture in full screen, Shift+Enter opens the selected ones.
  void GridKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void TreeDrop(int x, int y);
  /// Whether `data` brings files from elsewhere that may be copied or moved here.
  bool TakesDroppedFiles(const QMimeData* data) const;
  void DroppedFilesExecute(bool move);
  void OpenDroppedFiles();
  void FileOptionExecute(bool move);
  int IndexAt(QPoint pos) const;
  QMimeData* DragData();
  void FirePicturesChanged();
  void ApplyInCurrentDirectory(const TFileActionRecord& record);
  /// The tree's mark of another directory after a file came to it or left it.
  void FollowOtherDirectory(const TFileActionRecord& record);
  void AddPictureNamed(const QString& name, const TCarriedThumbnail* carried);
  /// The entry made anew from its file, or given the carried thumbnail where that fits.
  void UpdatePictureAt(int index, const TCarriedThumbnail* carried = nullptr);
  void RedrawPicture(int index);
  void ApplyDeferredFileActions();
  /// During a build: shows the thumbnails of the batch that came.
  void ShowBatch();
  /// Stops the build in progress, which then ends as one that ran to its end does.
  void StopBuild();
  /// After a build (also a stopped one) or a directory read without one: shows the entries
  /// and applies the file actions that waited.
  void BuildEnded();
  void ShowNoteAfterBuild();
  int FocusedIndex() const;
  /// The status bar describes the focused picture, in the active window.
  void ShowFocusedStatus();

  std::string currentDirectory_;
  std::unique_ptr<TPictureDB> pictureDB_;
  std::unique_ptr<TPicDBBuilder> builder_;
  std::unique_ptr<TDirWatcher> dirWatcher_;
  /// The drawn cells of the entries last in view.
  TCellCache cells_;
  int dragIndex_ = -1;
  TColor selectColour_ = 0;
  TColor selectTextColour_ = 0;
  QStringList selectedList_;
  QString initialDirectory_;
  bool maximised_ = false;
  TSettingsOpener settings_;
  bool shown_ = false;
  bool active_ = false;
  bool drawFailureShown_ = false;
  /// The cell focused before the directory was read again, until the first thumbnails show.
  std::optional<TGridCoord> reloadFocus_;
  QString noteAfterBuild_;  ///< said in the status bar once the directory is shown
  std::vector<TFileActionRecord> deferredActions_;

  QSplitter* mainSplitter_ = nullptr;
  QFrame* treeViewPanel_ = nullptr;
  TDirTreeView* tree_ = nullptr;
  TAdvancedComboBox* recentDirs_ = nullptr;
  TAdvSelectDrawGrid* grid_ = nullptr;
  QMenu* fileOptionsMenu_ = nullptr;
  QMenu* droppedFilesMenu_ = nullptr;
  QStringList droppedFiles_;
  QAction* copyImage_ = nullptr;
  QAction* moveImage_ = nullptr;
};

}  // namespace vl
