// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/VLBrwsrChildWn.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QHelpEvent>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QShowEvent>
#include <QSplitter>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

#include "browser/BrowserStatusText.h"
#include "browser/DirTreeView.h"
#include "browser/FileNameCoding.h"
#include "browser/FileOperations.h"
#include "browser/PicDBBuilder.h"
#include "browser/XGridCtrls.h"
#include "controls/AdvancedCombos.h"
#include "controls/FileNameText.h"
#include "controls/SettingsKeys.h"
#include "controls/StandardDialog.h"
#include "controls/XStatusbar.h"
#include "imaging/PictureCodecs.h"

namespace vl {
namespace {

constexpr int kInitialWidth = 739;
constexpr int kInitialHeight = 358;
constexpr int kTreePanelWidth = 249;
constexpr int kSplitterMinSize = 200;
constexpr int kRecentDirPanelHeight = 24;
constexpr int kRecentDirItemHeight = 16;
constexpr int kCellWidth = 110;
constexpr int kCellHeight = 130;
constexpr int kCellMargin = 8;
constexpr int kTreeIndent = 19;
constexpr int kMaxRecentDirs = 5;
constexpr int kGoneNoticeMs = 15000;

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string NearestExistingParent(std::string path) {
  while (!path.empty() && !IsDirectory(path)) {
    path.pop_back();  // the slash
    const auto slash = path.rfind('/');
    path.erase(slash == std::string::npos ? 0 : slash + 1);
  }
  return path;
}

// The mark of a directory that holds pictures: 8 pixels wide, over the folder icon's left part.
QPixmap PictureMark() {
  QPixmap mark(8, 16);
  mark.fill(Qt::transparent);
  QPainter painter(&mark);
  painter.setPen(QColor(128, 64, 0));
  painter.setBrush(QColor(255, 160, 0));
  painter.drawRect(0, 9, 6, 6);
  return mark;
}

// The item data of a recent directory: its bytes, for names that are not valid UTF-8.
constexpr int kDirBytesRole = Qt::UserRole;

}  // namespace

QColor ResolvedColour(TColor colour) {
  if ((static_cast<std::uint32_t>(colour) >> 24) == 0xFF)
    return QApplication::palette().color(QPalette::Highlight);
  return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

TColor ContrastColour(TColor colour) {
  const int score = (RedOf(colour) > 136 ? 1 : 0) + (GreenOf(colour) > 136 ? 1 : 0) -
                    (BlueOf(colour) > 136 ? 1 : 0);
  return score >= 1 ? clBlack : clWhite;
}

QString ShortenPath(const QString& path, const QFontMetrics& metrics, int maxWidth) {
  const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
  QString dir = path.left(cut + 1);
  const QString name = path.mid(cut + 1);
  static const QString kDots = QStringLiteral(".../");
  while (metrics.horizontalAdvance(dir + name) > maxWidth && !dir.isEmpty()) {
    if (dir == QStringLiteral("/.../")) {
      dir = kDots;
      continue;
    }
    QString lead;
    QString rest = dir;
    if (rest.startsWith(QLatin1Char('/'))) {
      lead = QStringLiteral("/");
      rest = rest.mid(1);
    }
    if (rest.startsWith(kDots)) rest = rest.mid(kDots.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    dir = slash < 0 ? QString() : lead + kDots + rest.mid(slash + 1);
  }
  return dir + name;
}

void TVLBrowserChildWn::SetBuildBatchInterval(int ms) {
  TPicDBBuilder::SetBatchInterval(ms);
}

bool TVLBrowserChildWn::Building() const {
  return pictureDB_ && pictureDB_->Building();
}

TVLBrowserChildWn::TVLBrowserChildWn(QWidget* owner, const QString& initialDirectory,
                                     bool showDirectories, bool maximised, TSettingsOpener settings)
    : TBasicVLChild(owner, dkBrowser),
      initialDirectory_(initialDirectory),
      maximised_(maximised),
      settings_(std::move(settings)) {
  setObjectName("VLBrowserChildWn");
  setWindowTitle(QStringLiteral("Picture Browser"));
  resize(kInitialWidth, kInitialHeight);
  CreateLayout(showDirectories);
  LoadBrowserSettings();
  // The cell takes the resolved colour: a system colour has no bytes of its own to draw.
  const QColor fill = ResolvedColour(selectColour_);
  pictureDB_ = std::make_unique<TPictureDB>(
      kCellWidth, kCellHeight, kCellMargin,
      RGBColor(static_cast<std::uint8_t>(fill.red()), static_cast<std::uint8_t>(fill.green()),
               static_cast<std::uint8_t>(fill.blue())),
      clBlack, selectTextColour_);
  pictureDB_->OnBuildStart = [this](TCustomPictureDB*, int count) { DoProgressBegin(count); };
  pictureDB_->OnBuildStep = [this](TCustomPictureDB*) { DoProgressStep(); };
  pictureDB_->OnBuildEnd = [this](TCustomPictureDB*) { DoProgressEnd(); };
  pictureDB_->SetExtensions(tree_->FileTypes());
  builder_ = std::make_unique<TPicDBBuilder>(*pictureDB_);
  builder_->OnBatch = [this] { ShowBatch(); };
  builder_->OnEnd = [this] {
    // What was made is shown and kept; the rest is made at the next visit.
    if (const std::string& failure = builder_->Failure(); !failure.empty())
      noteAfterBuild_ += (noteAfterBuild_.isEmpty() ? QString() : QStringLiteral(" ")) +
                         QStringLiteral("The thumbnails could not all be made: %1")
                             .arg(QString::fromStdString(failure));
    BuildEnded();
  };
  dirWatcher_ = std::make_unique<TDirWatcher>(*pictureDB_);
  dirWatcher_->IsBusy = [this] { return Building(); };
  dirWatcher_->OnChange = [this](const TFileActionRecord& record) { ApplyFileAction(record); };
  dirWatcher_->OnDirectoryGone = [this](const std::string& gone) { FollowGoneDirectory(gone); };
}

TVLBrowserChildWn::~TVLBrowserChildWn() {
  grid_->OnDrawCell = nullptr;
  grid_->OnFocusCellChanged = nullptr;
  tree_->OnNodeChange = nullptr;
  builder_.reset();  // waits until its worker has let go of the database
  dirWatcher_.reset();
  pictureDB_.reset();  // ends a build in progress and writes the last cache file
}

// ---- layout -------------------------------------------------------------------------------

void TVLBrowserChildWn::CreateLayout(bool showDirectories) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  mainSplitter_ = new QSplitter(Qt::Horizontal, this);
  mainSplitter_->setObjectName("MainSplitter");
  mainSplitter_->setOpaqueResize(false);  // a line shows while resizing
  mainSplitter_->setChildrenCollapsible(false);
  layout->addWidget(mainSplitter_);

  treeViewPanel_ = new QFrame(mainSplitter_);
  treeViewPanel_->setObjectName("TreeViewPanel");
  treeViewPanel_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  treeViewPanel_->setMinimumWidth(kSplitterMinSize);
  auto* panelLayout = new QVBoxLayout(treeViewPanel_);
  panelLayout->setContentsMargins(1, 1, 1, 1);
  panelLayout->setSpacing(0);
  CreateTree();
  panelLayout->addWidget(tree_, 1);
  CreateRecentDirs();
  auto* recentPanel = new QWidget(treeViewPanel_);
  recentPanel->setObjectName("RecentDirPanel");
  recentPanel->setFixedHeight(kRecentDirPanelHeight);
  auto* recentLayout = new QVBoxLayout(recentPanel);
  recentLayout->setContentsMargins(0, 0, 0, 0);
  recentDirs_->setParent(recentPanel);
  recentLayout->addWidget(recentDirs_);
  panelLayout->addWidget(recentPanel);

  CreateGrid();
  mainSplitter_->addWidget(treeViewPanel_);
  mainSplitter_->addWidget(grid_);
  mainSplitter_->setStretchFactor(1, 1);
  mainSplitter_->setSizes({kTreePanelWidth, kInitialWidth - kTreePanelWidth});
  CreateFileOptionsMenu();
  treeViewPanel_->setVisible(showDirectories);
}

void TVLBrowserChildWn::CreateTree() {
  tree_ = new TDirTreeView(treeViewPanel_);
  tree_->setObjectName("DirTreeView");
  tree_->SetFileTypes(QString::fromStdString(PictureExtensionList()));
  tree_->setIndentation(kTreeIndent);
  tree_->SetExpandOnDragOverTime(1000);
  tree_->SetScrollOnDragOverTime(500);
  tree_->SetNodeImages({PictureMark()});
  tree_->OnNodeChange = [this](TCustomDirTreeView* sender, QTreeWidgetItem*,
                               QTreeWidgetItem* node) { OpenDirectory(sender->NodePath(node)); };
  tree_->OnDragOver = [this](TCustomDirTreeView*, const QMimeData* mime, QPoint, bool& accept) {
    accept = IsDragSource(mime);
  };
  tree_->OnFileDragDrop = [this](TCustomDirTreeView*, const QMimeData*, int x, int y) {
    TreeDrop(x, y);
  };
}

void TVLBrowserChildWn::CreateRecentDirs() {
  recentDirs_ = new TAdvancedComboBox(treeViewPanel_);
  recentDirs_->setObjectName("RecentDirsCombo");
  recentDirs_->OnDrawItem = [this](TAdvancedCustomComboBox*, QPainter& painter, int index,
                                   const QRect& rect, TOwnerDrawState state) {
    DrawRecentDir(painter, index, rect, state);
  };
  recentDirs_->setMinimumHeight(kRecentDirItemHeight);
  connect(recentDirs_, qOverload<int>(&QComboBox::activated), this,
          [this](int index) { RecentDirsComboChange(index); });
}

void TVLBrowserChildWn::CreateGrid() {
  grid_ = new TAdvSelectDrawGrid(mainSplitter_);
  grid_->setObjectName("ThumbnailGrid");
  grid_->setMinimumWidth(kSplitterMinSize);
  grid_->SetDefaultColWidth(kCellWidth);
  grid_->SetDefaultRowHeight(kCellHeight);
  grid_->SetGridOptions(agMultiSelect);
  grid_->SetColCount(4);
  grid_->SetRowCount(1);
  grid_->SetBackgroundColour(palette().color(QPalette::Button));
  grid_->setAcceptDrops(true);
  grid_->SetWrapCells(true);
  grid_->viewport()->installEventFilter(this);
  grid_->OnDrawCell = [this](TXCustomDrawGrid*, QPainter& painter, int col, int row,
                             const QRect& rect,
                             TGridDrawState state) { DrawCell(painter, col, row, rect, state); };
  grid_->OnSelectCell = [this](TXCustomDrawGrid*, int col, int row, bool& canSelect) {
    canSelect = col < grid_->ColCount() && row < grid_->RowCount() &&
                grid_->CellIndexOf(col, row) < PictureCount();
  };
  grid_->OnMouseDown = [this](TXCustomDrawGrid*, Qt::MouseButton button, Qt::KeyboardModifiers,
                              QPoint pos) { GridMouseDown(button, pos); };
  grid_->OnMouseMove = [this](TXCustomDrawGrid*, Qt::MouseButtons buttons, Qt::KeyboardModifiers,
                              QPoint pos) { GridMouseMove(buttons, pos); };
  grid_->OnDblClick = [this](TXCustomDrawGrid*) { OpenSelected(); };
  grid_->OnKeyDown = [this](TXCustomDrawGrid*, int& key, Qt::KeyboardModifiers modifiers) {
    GridKeyDown(key, modifiers);
  };
  grid_->OnStartDrag = [this](TAdvSelectDrawGrid*) { return DragData(); };
  grid_->OnFocusCellChanged = [this](TXCustomDrawGrid*) { ShowFocusedStatus(); };
  // A Ctrl+click may change the selection without moving the focus.
  grid_->OnClick = [this](TXCustomDrawGrid*) { ShowFocusedStatus(); };
  grid_->OnDragOver = [this](TXCustomDrawGrid*, const QMimeData* mime, QPoint pos, bool& accept) {
    accept = (IsDragSource(mime) && IndexAt(pos) >= 0) || TakesDroppedFiles(mime);
  };
  grid_->OnDragDrop = [this](TXCustomDrawGrid*, const QMimeData* mime, QPoint pos) {
    GridDragDrop(mime, pos);
  };
}

void TVLBrowserChildWn::CreateFileOptionsMenu() {
  fileOptionsMenu_ = new QMenu(this);
  fileOptionsMenu_->setObjectName("FileOptionsMenu");
  copyImage_ = fileOptionsMenu_->addAction(QStringLiteral("Copy here"));
  copyImage_->setObjectName("CopyImage");
  moveImage_ = fileOptionsMenu_->addAction(QStringLiteral("Move here"));
  moveImage_->setObjectName("MoveImage");
  fileOptionsMenu_->addSeparator();
  fileOptionsMenu_->addAction(QStringLiteral("Cancel"))->setObjectName("FileOptionsMenu_Cancel");
  connect(copyImage_, &QAction::triggered, this, [this] { FileOptionExecute(false); });
  connect(moveImage_, &QAction::triggered, this, [this] { FileOptionExecute(true); });

  droppedFilesMenu_ = new QMenu(this);
  droppedFilesMenu_->setObjectName("DroppedFilesMenu");
  connect(droppedFilesMenu_->addAction(QStringLiteral("Copy here")), &QAction::triggered, this,
          [this] { DroppedFilesExecute(false); });
  connect(droppedFilesMenu_->addAction(QStringLiteral("Move here")), &QAction::triggered, this,
          [this] { DroppedFilesExecute(true); });
  connect(droppedFilesMenu_->addAction(QStringLiteral("Open")), &QAction::triggered, this,
          [this] { OpenDroppedFiles(); });
  droppedFilesMenu_->addSeparator();
  droppedFilesMenu_->addAction(QStringLiteral("Cancel"));
}

// ---- settings -----------------------------------------------------------------------------

void TVLBrowserChildWn::LoadBrowserSettings() {
  selectColour_ = clHighlight;
  if (std::unique_ptr<TSettingsStore> settings = OpenSettings(settings_)) {
    if (settings->OpenKey(kKeyPictureBrowser, TOpenKeyMode::Existing) &&
        settings->ValueExists(kValSelectColour))
      selectColour_ = settings->ReadInteger(kValSelectColour);
    if (settings->OpenKey(kKeyRecentDirs, TOpenKeyMode::Existing)) {
      // Empty slots and a directory named twice (by an older writer) are passed over.
      for (int i = 0; i < kRecentDirReadCount; ++i) {
        const QString name = NumberedValueName(kValDirStem, kRecentDirFirstNumber + i);
        if (!settings->ValueExists(name)) break;
        const QString dir = settings->ReadString(name);
        const QByteArray bytes = QByteArray::fromStdString(TextToFileName(dir));
        if (!dir.isEmpty() && recentDirs_->findData(bytes, kDirBytesRole) < 0)
          recentDirs_->addItem(dir, bytes);
      }
      recentDirs_->setCurrentIndex(recentDirs_->count() > 0 ? 0 : -1);
    }
  }
  selectTextColour_ = ContrastColour(selectColour_);
}

void TVLBrowserChildWn::SaveBrowserSettings() {
  std::unique_ptr<TSettingsStore> settings = OpenSettings(settings_);
  if (!settings || !settings->OpenKey(kKeyPictureBrowser, TOpenKeyMode::MayCreate)) return;
  settings->WriteInteger(kValSelectColour, selectColour_);
  if (!settings->OpenKey(kKeyRecentDirs, TOpenKeyMode::MayCreate)) return;
  // Every slot is written, the unused ones empty, so that no older entry is left behind.
  for (int i = 0; i < std::max(kRecentDirReadCount, recentDirs_->count()); ++i)
    settings->WriteString(NumberedValueName(kValDirStem, kRecentDirFirstNumber + i),
                          i < recentDirs_->count() ? recentDirs_->itemText(i) : QString());
}

QSize TVLBrowserChildWn::sizeHint() const {
  return QSize(kInitialWidth, kInitialHeight);
}

bool TVLBrowserChildWn::CloseQuery() {
  if (!TBasicVLChild::CloseQuery()) return false;
  // A build in progress stops; what it made is saved with the directory.
  StopBuild();
  SaveBrowserSettings();
  return true;
}

// ---- showing directories ------------------------------------------------------------------

void TVLBrowserChildWn::showEvent(QShowEvent* event) {
  TBasicVLChild::showEvent(event);
  if (shown_) return;
  shown_ = true;
  // Once the window has its place (a maximised sub-window gets its size after the show), so
  // that thumbnails coming in fill the grid as it will be.
  QTimer::singleShot(0, this, &TVLBrowserChildWn::FormShow);
}

void TVLBrowserChildWn::FormShow() {
  tree_->InitTree();
  const std::string initial = WithSlash(EncodeFileName(initialDirectory_));
  if (IsDirectory(initial))
    tree_->SelectPath(initial);
  else if (recentDirs_->count() == 0)
    tree_->SelectPath(WithSlash(EncodeFileName(QDir::currentPath())));
  else
    tree_->SelectPath(recentDirs_->itemData(0, kDirBytesRole).toByteArray().toStdString());
  if (grid_->focusPolicy() != Qt::NoFocus) grid_->setFocus();
}

QString TVLBrowserChildWn::CurrentDirectory() const {
  return DecodeFileName(currentDirectory_);
}

void TVLBrowserChildWn::OpenDirectory(const std::string& path) {
  const std::string directory = WithSlash(path);
  if (directory == currentDirectory_) return;
  StopBuild();
  currentDirectory_ = directory;
  if (directory.empty()) {
    ClearView();
    return;
  }
  TBusyScope busy(*this);
  AddRecentDirectory();
  ReloadDirectory(0, 0);
}

void TVLBrowserChildWn::StopBuild() {
  if (!builder_->Running()) return;
  builder_->Stop();
  BuildEnded();
}

void TVLBrowserChildWn::ShowBatch() {
  const int count = PictureCount();
  grid_->SetNumOfCells(count);
  if (reloadFocus_) {
    // The first thumbnails: the cell focused before takes the focus again when it has come.
    const TGridCoord focus = *reloadFocus_;
    reloadFocus_.reset();
    grid_->DeselectFrom(count);
    if (grid_->CellIndexOf(focus.Col, focus.Row) < count)
      grid_->FocusCellAt(focus.Col, focus.Row, true);
  }
  FirePicturesChanged();
  ShowFocusedStatus();
}

void TVLBrowserChildWn::AddRecentDirectory() {
  const QByteArray bytes = QByteArray::fromStdString(currentDirectory_);
  int found = -1;
  for (int i = 0; i < recentDirs_->count() && found < 0; ++i)
    if (recentDirs_->itemData(i, kDirBytesRole).toByteArray() == bytes) found = i;
  if (found > 0) recentDirs_->removeItem(found);
  if (found != 0) recentDirs_->insertItem(0, CurrentDirectory(), bytes);
  while (recentDirs_->count() > kMaxRecentDirs)
    recentDirs_->removeItem(kMaxRecentDirs);
  recentDirs_->setCurrentIndex(0);
}

void TVLBrowserChildWn::ReloadDirectory(int row, int col) {
  ReloadDirectory(row, col, TReload::Validate);
}

void TVLBrowserChildWn::ReloadDirectory(int row, int col, TReload how) {
  StopBuild();
  // A batch rename stopped part-way here is undone before the directory is read; what became
  // of it is said once the directory is shown.
  if (!currentDirectory_.empty())
    noteAfterBuild_ = DecodeFileName(RecoverInterruptedRenames(WithSlash(currentDirectory_)));
  // What changes while the directory is read is found by the first pass after it.
  dirWatcher_->Watch(currentDirectory_);
  cells_.Clear();
  reloadFocus_ = TGridCoord{col, row};
  if (how == TReload::Rebuild)
    pictureDB_->BeginRebuild();
  else
    pictureDB_->BeginDirectory(currentDirectory_);
  setWindowTitle(QStringLiteral("Browsing %1").arg(CurrentDirectory()));
  grid_->InvalidateGrid();
  if (!Building()) {
    BuildEnded();
    return;
  }
  // The thumbnails show as they come (ShowBatch); the user may go on meanwhile.
  grid_->SetNumOfCells(PictureCount());
  FirePicturesChanged();
  builder_->Start();
}

void TVLBrowserChildWn::BuildEnded() {
  ApplyDeferredFileActions();
  dirWatcher_->CheckSoon();
  FirePicturesChanged();
  const int count = PictureCount();
  grid_->DeselectFrom(count);
  const std::optional<TGridCoord> focus = reloadFocus_;
  reloadFocus_.reset();
  if (count == 0) {
    grid_->SetColCount(1);
    grid_->SetRowCount(1);
    grid_->DeselectFrom(0);
    UpdateStatus(-1);
    ShowNoteAfterBuild();
    return;
  }
  grid_->SetNumOfCells(count);
  // What the user chose while the thumbnails came in stays chosen.
  if (focus && focus->Row < grid_->RowCount() && focus->Col < grid_->ColCount())
    grid_->FocusCellAt(focus->Col, focus->Row, true);
  ShowFocusedStatus();
  ShowNoteAfterBuild();
}

void TVLBrowserChildWn::ShowNoteAfterBuild() {
  if (noteAfterBuild_.isEmpty()) return;
  ShowStatusNote(noteAfterBuild_);
  noteAfterBuild_.clear();
}

void TVLBrowserChildWn::ClearView() {
  dirWatcher_->Watch({});
  grid_->FocusCellAt(0, 0, true);
  grid_->DeselectFrom(0);
  cells_.Clear();
  pictureDB_->ClearAll(TClearMode::SaveCache);
  grid_->InvalidateGrid();
  UpdateStatus(-1);
  FirePicturesChanged();
}

void TVLBrowserChildWn::RefreshBrowser() {
  if (Building()) return;
  TBusyScope busy(*this);
  tree_->RefreshTree();
  // The refreshed tree may have chosen another directory, whose thumbnails are coming now.
  if (!currentDirectory_.empty() && !Building()) ReloadDirectory(grid_->Row(), grid_->Col());
  SayIfDirectoryWent();
}

void TVLBrowserChildWn::FollowGoneDirectory(const std::string& gone) {
  if (WithSlash(gone) != currentDirectory_) return;
  StopBuild();
  const std::string parent = NearestExistingParent(currentDirectory_);
  const QString goneText = CurrentDirectory();
  for (int i = recentDirs_->count() - 1; i >= 0; --i)
    if (recentDirs_->itemData(i, kDirBytesRole)
            .toByteArray()
            .startsWith(QByteArray::fromStdString(currentDirectory_)))
      recentDirs_->removeItem(i);
  // The tree is read again without the directory; what it selects is shown.
  currentDirectory_.clear();
  tree_->RefreshTree();
  tree_->SelectPath(parent);
  if (currentDirectory_ != WithSlash(parent)) OpenDirectory(parent);
  if (TXStatusBar* bar = StatusBar())
    bar->showMessage(QStringLiteral("%1 is gone; showing %2 instead.")
                         .arg(FileNameForDisplay(goneText), FileNameForDisplay(CurrentDirectory())),
                     kGoneNoticeMs);
}

void TVLBrowserChildWn::SayIfDirectoryWent() {
  // A directory removed while it was shown leaves an empty grid; the user is told why.
  if (!currentDirectory_.empty() && !IsDirectory(currentDirectory_))
    ShowErrorBox(this, CurrentDirectory() + QStringLiteral(" does not exist."));
}

void TVLBrowserChildWn::RebuildThumbnails() {
  if (Building() || currentDirectory_.empty()) return;
  {
    TBusyScope busy(*this);
    ReloadDirectory(grid_->Row(), grid_->Col(), TReload::Rebuild);
  }
  SayIfDirectoryWent();
}

void TVLBrowserChildWn::FirePicturesChanged() {
  if (OnPicturesChanged) OnPicturesChanged(this);
}

void TVLBrowserChildWn::ShowDirectories(bool visible) {
  treeViewPanel_->setVisible(visible);
  ShowFocusedStatus();  // the first panel shows the path without the tree
}

bool TVLBrowserChildWn::DirectoriesVisible() const {
  return !treeViewPanel_->isHidden();
}

int TVLBrowserChildWn::PictureCount() const {
  return pictureDB_ ? pictureDB_->EntryCount() : 0;
}

// ---- recent directories -------------------------------------------------------------------

void TVLBrowserChildWn::DrawRecentDir(QPainter& painter, int index, const QRect& rect,
                                      unsigned state) {
  const bool selected = state & odSelected;
  painter.fillRect(
      rect, selected ? palette().color(QPalette::Highlight) : palette().color(QPalette::Base));
  painter.setPen(selected ? QColor(Qt::white) : palette().color(QPalette::Text));
  const QString text =
      ShortenPath(recentDirs_->itemText(index), painter.fontMetrics(), rect.width());
  painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, text);
}

void TVLBrowserChildWn::RecentDirsComboChange(int index) {
  if (index < 0) return;
  const std::string dir = recentDirs_->itemData(index, kDirBytesRole).toByteArray().toStdString();
  if (dir == currentDirectory_) return;
  if (IsDirectory(dir)) {
    const QString text = recentDirs_->itemText(index);
    recentDirs_->removeItem(index);
    recentDirs_->insertItem(0, text, QByteArray::fromStdString(dir));
    recentDirs_->setCurrentIndex(0);
    tree_->SelectPath(dir);
    tree_->setFocus();
    return;
  }
  const QString text = recentDirs_->itemText(index);
  recentDirs_->removeItem(index);
  recentDirs_->setCurrentIndex(recentDirs_->count() > 0 ? 0 : -1);
  ShowErrorBox(this, text + QStringLiteral(" does not exist."));
}

// ---- cells and status ---------------------------------------------------------------------

void TVLBrowserChildWn::DrawCell(QPainter& painter, int col, int row, const QRect& rect,
                                 unsigned state) {
  const int index = grid_->CellIndexOf(col, row);
  if (index < PictureCount())
    DrawPictureCell(painter, index, rect, state & gdSelected);
  else
    painter.fillRect(rect, grid_->BackgroundColour());
}

void TVLBrowserChildWn::DrawPictureCell(QPainter& painter, int index, const QRect& rect,
                                        bool selected) {
  try {
    const TCellState state = selected ? TCellState::Selected : TCellState::Normal;
    // Both states of the cells in view and of a few rows about them.
    const int keptRows = grid_->VisibleRowCount() + 3;
    cells_.SetCapacity(static_cast<std::size_t>(2 * grid_->ColCount() * keptRows));
    const QImage& cell = cells_.Cell(*pictureDB_->GetEntry(index), state,
                                     [&] { return pictureDB_->GetCellBitmap(index, state); });
    painter.drawImage(rect.topLeft(), cell);
  } catch (const std::exception&) {
    ReportDrawFailure();
  }
}

void TVLBrowserChildWn::ReportDrawFailure() {
  // Not from inside the paint: the box would paint the grid again.
  if (drawFailureShown_) return;
  drawFailureShown_ = true;
  QTimer::singleShot(0, this, [this] {
    ShowErrorBox(this, QStringLiteral("Can not display image."));
    drawFailureShown_ = false;
  });
}

void TVLBrowserChildWn::ShowStatusNote(const QString& text) {
  TXStatusBar* bar = StatusBar();
  TXStatusPanel* panel = bar ? bar->Panel(0) : nullptr;
  if (!panel) return;
  panel->setText(text);
  panel->setToolTip(text);
}

void TVLBrowserChildWn::UpdateStatus(int index) {
  TXStatusBar* bar = StatusBar();
  if (!bar) return;
  const auto setText = [bar](int panel, const QString& text) {
    if (TXStatusPanel* p = bar->Panel(panel)) p->setText(text);
  };
  if (index < 0 || index >= PictureCount()) {
    for (int i = 0; i < 4; ++i)
      setText(i, QString());
    if (TXStatusPanel* panel = bar->Panel(0)) panel->setToolTip(QString());
    return;
  }
  if (TXStatusPanel* panel = bar->Panel(0)) {
    const bool path = !DirectoriesVisible();
    const QString name = pictureDB_->GetNameText(index);
    const TPictureStatus status{path ? CurrentDirectory() + name : name, path,
                                pictureDB_->GetDateTakenText(index),
                                pictureDB_->GetCameraText(index)};
    const int width = panel->contentsRect().width() - 2 * panel->margin() - 8;
    panel->setText(PictureStatusText(status, panel->fontMetrics(), width));
    panel->setToolTip(FullPictureStatusText(status));
  }
  setText(1, pictureDB_->GetDateText(index));
  const QString failure = pictureDB_->GetFailureText(index);
  // A cell without a thumbnail says why in place of the size the picture could not give.
  setText(2, failure.isEmpty() ? pictureDB_->GetDimensionsText(index) : failure);
  const int selected = static_cast<int>(SelectedNames().size());
  setText(3, selected > 1 ? QStringLiteral("%1 selected").arg(selected)
                          : QStringLiteral("%1 of %2").arg(index + 1).arg(PictureCount()));
}

bool TVLBrowserChildWn::eventFilter(QObject* watched, QEvent* event) {
  if (watched != grid_->viewport() || event->type() != QEvent::ToolTip)
    return TBasicVLChild::eventFilter(watched, event);
  // A cell's tooltip names its whole file (captions are cut short) and, for a picture without
  // a thumbnail, says why.
  const auto* help = static_cast<QHelpEvent*>(event);
  const int index = IndexAt(help->pos());
  if (index < 0) {
    QToolTip::hideText();
    return true;
  }
  QString tip = FileNameForDisplay(pictureDB_->GetNameText(index));
  if (const QString failure = pictureDB_->GetFailureText(index); !failure.isEmpty())
    tip += '\n' + failure;
  QToolTip::showText(help->globalPos(), tip, grid_->viewport());
  return true;
}

int TVLBrowserChildWn::FocusedIndex() const {
  return grid_->CellIndexOf(grid_->Col(), grid_->Row());
}

void TVLBrowserChildWn::ShowFocusedStatus() {
  if (active_) UpdateStatus(FocusedIndex());
}

void TVLBrowserChildWn::DoActivate() {
  active_ = true;
  UpdateStatus(FocusedIndex());
}

void TVLBrowserChildWn::DoDeactivate() {
  active_ = false;
}

// ---- sorting and selection ----------------------------------------------------------------

void TVLBrowserChildWn::SortBrowser(TSortKey key, bool ascending) {
  // The entries keep the build's order until it is done.
  if (Building()) return;
  try {
    const TFileRecord* focused = pictureDB_->GetEntry(FocusedIndex());
    pictureDB_->SortPictures(key, ascending ? TSortOrder::Ascending : TSortOrder::Descending);
    const int index = pictureDB_->IndexOfEntry(focused);
    if (index >= 0) {
      const TGridCoord cell = grid_->CellOfIndex(index);
      grid_->FocusCellAt(cell.Col, cell.Row, true);
    }
    grid_->InvalidateGrid();
  } catch (const std::exception&) {
    grid_->InvalidateGrid();
    ShowErrorBox(this, QStringLiteral("Error Sorting Data."));
  }
}

void TVLBrowserChildWn::SetSortDirection(bool ascending) {
  SortBrowser(pictureDB_->SortKey(), ascending);
}

void TVLBrowserChildWn::SelectAllPictures() {
  grid_->SelectAll();
  ShowFocusedStatus();
}

QStringList TVLBrowserChildWn::SelectedNames() {
  selectedList_.clear();
  for (int i = 0; i < grid_->SelectedCount(); ++i) {
    const TGridCoord cell = grid_->GetSelected(i);
    const int index = grid_->CellIndexOf(cell.Col, cell.Row);
    if (index < PictureCount()) selectedList_.append(pictureDB_->GetNameText(index));
  }
  return selectedList_;
}

QStringList TVLBrowserChildWn::SelectedPaths() {
  SelectedNames();
  const QString dir = CurrentDirectory();
  for (QString& name : selectedList_)
    name.prepend(dir);
  return selectedList_;
}

QStringList TVLBrowserChildWn::PicturePaths() const {
  QStringList paths;
  const QString dir = CurrentDirectory();
  for (int i = 0; i < PictureCount(); ++i)
    paths.append(dir + pictureDB_->GetNameText(i));
  return paths;
}

bool TVLBrowserChildWn::FocusPicture(const QString& name) {
  for (int i = 0; i < PictureCount(); ++i) {
    if (pictureDB_->GetNameText(i) != name) continue;
    const TGridCoord cell = grid_->CellOfIndex(i);
    grid_->FocusCellAt(cell.Col, cell.Row, true);
    return true;
  }
  return false;
}

void TVLBrowserChildWn::OpenSelected() {
  if (!OnOpenPicture) return;
  for (const QString& path : SelectedPaths())
    OnOpenPicture(this, path);
}

// ---- mouse, dragging and dropping ---------------------------------------------------------

int TVLBrowserChildWn::IndexAt(QPoint pos) const {
  const TGridCoord cell = grid_->MouseCoord(pos);
  if (cell.Col < 0) return -1;
  const int index = grid_->CellIndexOf(cell.Col, cell.Row);
  return index < PictureCount() ? index : -1;
}

void TVLBrowserChildWn::GridMouseDown(Qt::MouseButton button, QPoint pos) {
  if (button != Qt::RightButton) return;
  const int index = IndexAt(pos);
  if (index < 0) return;
  // The grid is inside its own press here, so the selection stays as it is.
  const TGridCoord cell = grid_->CellOfIndex(index);
  grid_->FocusCellAt(cell.Col, cell.Row, true);
}

void TVLBrowserChildWn::GridMouseMove(Qt::MouseButtons buttons, QPoint pos) {
  // Once asked for, the drag carries the picture it began on, wherever the pointer is when
  // it passes the threshold.
  if (!(buttons & (Qt::LeftButton | Qt::RightButton)) || grid_->DragPending()) return;
  dragIndex_ = IndexAt(pos);
  if (dragIndex_ >= 0) grid_->BeginDragCells(false, -1);
}

QMimeData* TVLBrowserChildWn::DragData() {
  auto* mime = new QMimeData;
  mime->setData(kThumbnailsMimeType, QByteArray::number(reinterpret_cast<quintptr>(this)));
  // The files themselves, for file managers, upload boxes and other programs.
  QList<QUrl> urls;
  for (const QString& path : SelectedPaths())
    urls.append(QUrl::fromLocalFile(path));
  mime->setUrls(urls);
  return mime;
}

bool TVLBrowserChildWn::IsDragSource(const QMimeData* mime) const {
  return mime && mime->hasFormat(kThumbnailsMimeType) &&
         mime->data(kThumbnailsMimeType) == QByteArray::number(reinterpret_cast<quintptr>(this));
}

bool TVLBrowserChildWn::TakesDroppedFiles(const QMimeData* mime) const {
  if (!mime || IsDragSource(mime) || currentDirectory_.empty() || !mime->hasUrls()) return false;
  const QList<QUrl> urls = mime->urls();
  return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

void TVLBrowserChildWn::GridDragDrop(const QMimeData* mime, QPoint pos) {
  if (TakesDroppedFiles(mime)) {
    droppedFiles_.clear();
    for (const QUrl& url : mime->urls())
      if (url.isLocalFile()) droppedFiles_ << url.toLocalFile();
    droppedFilesMenu_->popup(grid_->viewport()->mapToGlobal(pos));
    return;
  }
  if (!IsDragSource(mime) || Building()) return;
  const int target = IndexAt(pos);
  if (target < 0 || dragIndex_ < 0 || target == dragIndex_) return;
  pictureDB_->MovePicture(dragIndex_, target);
  const TGridCoord cell = grid_->CellOfIndex(target);
  grid_->FocusCellAt(cell.Col, cell.Row, true);
  for (int i = std::min(dragIndex_, target); i <= std::max(dragIndex_, target); ++i) {
    const TGridCoord redraw = grid_->CellOfIndex(i);
    grid_->InvalidateCell(redraw.Col, redraw.Row);
  }
}

void TVLBrowserChildWn::TreeDrop(int x, int y) {
  fileOptionsMenu_->popup(tree_->viewport()->mapToGlobal(QPoint(x, y)));
}

void TVLBrowserChildWn::FileOptionExecute(bool move) {
  // The thumbnails being made list the directory as it was when they began.
  if (Building()) return;
  const std::string target = tree_->DragDropPath();
  if (target.empty()) return;
  const QString toDir = DecodeFileName(WithSlash(target));
  const QString fromDir = CurrentDirectory();
  for (const QString& name : SelectedNames()) {
    const bool goOn =
        move ? DoMovePicture(name, fromDir, toDir) : DoCopyPicture(name, fromDir, toDir);
    if (!goOn) break;
  }
}

void TVLBrowserChildWn::DroppedFilesExecute(bool move) {
  if (Building() || currentDirectory_.empty()) return;
  const QString toDir = CurrentDirectory();
  for (const QString& path : droppedFiles_) {
    const QFileInfo file(path);
    QString fromDir = file.path();
    if (!fromDir.endsWith('/')) fromDir += '/';
    if (fromDir == toDir) continue;  // already here
    const bool goOn = move ? DoMovePicture(file.fileName(), fromDir, toDir)
                           : DoCopyPicture(file.fileName(), fromDir, toDir);
    if (!goOn) break;
  }
  droppedFiles_.clear();
}

void TVLBrowserChildWn::OpenDroppedFiles() {
  if (OnOpenPicture)
    for (const QString& path : droppedFiles_)
      OnOpenPicture(this, path);
  droppedFiles_.clear();
}

bool TVLBrowserChildWn::DoCopyPicture(const QString& name, const QString& fromDir,
                                      const QString& toDir) {
  return !OnCopyPicture || OnCopyPicture(this, name, fromDir, toDir);
}

bool TVLBrowserChildWn::DoMovePicture(const QString& name, const QString& fromDir,
                                      const QString& toDir) {
  return !OnMovePicture || OnMovePicture(this, name, fromDir, toDir);
}

}  // namespace vl
