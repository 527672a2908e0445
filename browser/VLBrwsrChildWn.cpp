// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/VLBrwsrChildWn.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QMenu>
#include <QPainter>
#include <QSplitter>
#include <QVBoxLayout>

#include "browser/DirTreeView.h"
#include "browser/PicDBBuilder.h"
#include "browser/VLBrwsrChildWnPaths.h"
#include "browser/XGridCtrls.h"
#include "controls/AdvancedCombos.h"
#include "controls/FileNameText.h"
#include "controls/SettingsKeys.h"
#include "imaging/PictureCodecs.h"

namespace vl {
namespace {

// Builds the picture browser window, with a directory tree and recent directories beside a
// thumbnail grid, all working on one picture database. The constructor makes the widgets, then
// reads the settings into them, then creates the database with those colours, and last the builder
// and directory watcher that refer to it. From then on control arrives through callbacks: a
// changed tree node opens a directory, the database and builder report progress, and the watcher
// reports file changes. Closing stops a build and saves the settings, while destruction releases
// the builder and watcher before the database.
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

// The mark of a directory that holds pictures: 8 pixels wide, over the folder icon's left part.
QPixmap PictureMark() {
  QPixmap mark(8, 16);
  // A new pixmap has undefined content until it is filled; transparency lets the folder icon show
  // around the mark.
  mark.fill(Qt::transparent);
  QPainter painter(&mark);
  painter.setPen(QColor(128, 64, 0));
  painter.setBrush(QColor(255, 160, 0));
  // The one-pixel outline adds to the size, so 6 x 6 covers 7 x 7 pixels: columns 0 to 6 and rows
  // 9 to 15, the last of the 16.
  painter.drawRect(0, 9, 6, 6);
  return mark;
}

}  // namespace

QColor ResolvedColour(TColor colour) {
  // A top byte of 0xFF marks a system colour, and each of these resolves to the palette's
  // highlight. The unsigned cast makes the shift bring in zeros, so that the comparison holds for
  // negative values too.
  if ((static_cast<std::uint32_t>(colour) >> 24) == 0xFF)
    return QApplication::palette().color(QPalette::Highlight);
  return QColor(RedOf(colour), GreenOf(colour), BlueOf(colour));
}

TColor ContrastColour(TColor colour) {
  // Strong red and green each speak for black text and strong blue against it. Yellow scores 2 and
  // white 1, so both get black; cyan scores 0 and blue -1, so both get white.
  const int score = (RedOf(colour) > 136 ? 1 : 0) + (GreenOf(colour) > 136 ? 1 : 0) -
                    (BlueOf(colour) > 136 ? 1 : 0);
  return score >= 1 ? clBlack : clWhite;
}

// Drops leading directories one at a time until the text fits: "/a/b/c.jpg" becomes
// "/.../b/c.jpg", "/.../c.jpg", ".../c.jpg" and at last "c.jpg". The file name itself is never
// cut, so the result can still be wider than maxWidth.
QString ShortenPath(const QString& path, const QFontMetrics& metrics, int maxWidth) {
  // Without a slash the index is -1, which leaves the directory empty and takes the whole path as
  // the name.
  const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
  QString dir = path.left(cut + 1);
  const QString name = path.mid(cut + 1);
  static const QString kDots = QStringLiteral(".../");
  while (metrics.horizontalAdvance(dir + name) > maxWidth && !dir.isEmpty()) {
    // Handled apart, since the general step below would find no directory after the dots and skip
    // the form ".../".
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
    // Dots from an earlier pass must go before the next cut. Otherwise the cut would remove the
    // dots, put them back, and the loop would never end.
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
  // The pointer is null until the constructor has made the database, and no build can be running
  // then.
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
  // Needs the recent directories' combo box from CreateLayout, and must come before the database,
  // which is given the colours set here.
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
  // The extensions are taken from the tree, so that both go by the list CreateTree set.
  pictureDB_->SetExtensions(tree_->FileTypes());
  // The builder, like the watcher below, is handed the database by reference, so the database must
  // outlive them both.
  builder_ = std::make_unique<TPicDBBuilder>(*pictureDB_);
  builder_->OnBatch = [this] { ShowBatch(); };
  // A failure is appended to whatever note is already waiting, and before BuildEnded runs, so that
  // the note is complete by then.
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
  // The grid and tree are child widgets that Qt deletes only after this body and the members are
  // gone. Their handlers are cleared first so that no late draw, focus or node change reaches a
  // destroyed database.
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
  // Both widgets are already the splitter's children; adding them again moves each to the end,
  // which fixes the order as tree left, grid right.
  mainSplitter_->addWidget(treeViewPanel_);
  mainSplitter_->addWidget(grid_);
  // Index 1 is the grid, which therefore takes the extra width when the window grows.
  mainSplitter_->setStretchFactor(1, 1);
  mainSplitter_->setSizes({kTreePanelWidth, kInitialWidth - kTreePanelWidth});
  CreateFileOptionsMenu();
  // The panel is hidden rather than left out, because the settings and the database setup use the
  // combo box and the tree in either case.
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
  // Changing the node is what opens a directory, so code that moves the tree's current node
  // triggers OpenDirectory as well.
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
  // The activated signal comes only from a user's choice, so setting the current index while
  // loading the settings opens no directory.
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
  // In a scroll area the mouse and paint events go to the viewport, so the filter is installed
  // there and not on the grid.
  grid_->viewport()->installEventFilter(this);
  grid_->OnDrawCell = [this](TXCustomDrawGrid*, QPainter& painter, int col, int row,
                             const QRect& rect,
                             TGridDrawState state) { DrawCell(painter, col, row, rect, state); };
  grid_->OnSelectCell = [this](TXCustomDrawGrid*, int col, int row, bool& canSelect) {
    // The last row may be partly empty: 6 pictures in 4 columns leave two cells that cannot be
    // selected. The column and row are tested first, so CellIndexOf is not asked about a cell past
    // the grid's end.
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
    // A drag known to IsDragSource needs a cell with an index under the pointer, while files that
    // TakesDroppedFiles accepts may be dropped anywhere on the grid.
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
  // Cancel has no handler: choosing it just closes the menu.
  fileOptionsMenu_->addAction(QStringLiteral("Cancel"))->setObjectName("FileOptionsMenu_Cancel");
  // The argument tells a move from a copy: false here, true for "Move here".
  connect(copyImage_, &QAction::triggered, this, [this] { FileOptionExecute(false); });
  connect(moveImage_, &QAction::triggered, this, [this] { FileOptionExecute(true); });

  // Dropped files get a menu of their own because they can also be opened, which the other menu
  // does not offer.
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
  // Set first, so that the default stands when the store, the key or the value is absent.
  selectColour_ = clHighlight;
  if (std::unique_ptr<TSettingsStore> settings = OpenSettings(settings_)) {
    if (settings->OpenKey(kKeyPictureBrowser, TOpenKeyMode::Existing) &&
        settings->ValueExists(kValSelectColour))
      selectColour_ = settings->ReadInteger(kValSelectColour);
    if (settings->OpenKey(kKeyRecentDirs, TOpenKeyMode::Existing)) {
      // Empty slots and a directory named twice (by an older writer) are passed over.
      for (int i = 0; i < kRecentDirReadCount; ++i) {
        const QString name = NumberedValueName(kValDirStem, kRecentDirFirstNumber + i);
        // A missing value ends the list, whereas an empty one is only skipped and the reading goes
        // on.
        if (!settings->ValueExists(name)) break;
        const QString dir = settings->ReadString(name);
        // The file name bytes are stored with each item and serve as the key for finding
        // duplicates, independent of the text shown.
        const QByteArray bytes = QByteArray::fromStdString(TextToFileName(dir));
        if (!dir.isEmpty() && recentDirs_->findData(bytes, kDirBytesRole) < 0)
          recentDirs_->addItem(dir, bytes);
      }
      // The first entry becomes current; -1 leaves nothing selected when no directory was read.
      recentDirs_->setCurrentIndex(recentDirs_->count() > 0 ? 0 : -1);
    }
  }
  // Stands outside the branches because the text colour is never stored: it is derived from the
  // selection colour, whether that was read or is the default.
  selectTextColour_ = ContrastColour(selectColour_);
}

// Does nothing when there is no store or its key cannot be opened. More directories than
// kRecentDirReadCount are written in full, but LoadBrowserSettings reads back no more than that
// count.
void TVLBrowserChildWn::SaveBrowserSettings() {
  std::unique_ptr<TSettingsStore> settings = OpenSettings(settings_);
  if (!settings || !settings->OpenKey(kKeyPictureBrowser, TOpenKeyMode::MayCreate)) return;
  settings->WriteInteger(kValSelectColour, selectColour_);
  // Opening this key redirects the writes that follow, so the colour has to be written before it.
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
  // When the base refuses to close, the build goes on and nothing is saved.
  if (!TBasicVLChild::CloseQuery()) return false;
  // A build in progress stops; what it made is saved with the directory.
  StopBuild();
  SaveBrowserSettings();
  return true;
}

}  // namespace vl
