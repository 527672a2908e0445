// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/DirTreeView.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>

#include "browser/ExpdNdeLst.h"
#include "browser/FileNameCoding.h"
#include "imaging/PictureCodecs.h"

namespace vl {
namespace {

// What each node carries besides its text.
constexpr int kNameRole = Qt::UserRole;          // QByteArray: a root's path, a child's name
constexpr int kLoadedRole = Qt::UserRole + 1;    // bool: the sub-directories have been read
constexpr int kPicturesRole = Qt::UserRole + 2;  // bool: holds a file of the file types
constexpr int kRootRole = Qt::UserRole + 3;      // bool: a root node

bool IsHiddenName(const char* name) {
  return name[0] == '.';  // also "." and ".."
}

// The type given by the directory listing spares a stat call for most file systems. Links and
// entries of unknown type are looked up with flags 0, which follows links: a link to a directory
// counts as one, a broken link does not.
bool IsDirectoryEntry(int dirFd, const dirent* entry) {
  if (entry->d_type == DT_DIR) return true;
  if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) return false;
  struct stat st {};
  return ::fstatat(dirFd, entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

// Owns the open directory stream and closes it when it goes; it cannot be copied, since two owners
// would close it twice. Fd and Next need IsOpen to be true. An entry from Next holds only until
// the next call.
class TDirReader {
 public:
  explicit TDirReader(const std::string& path) : dir_(::opendir(path.c_str())) {}
  ~TDirReader() {
    if (dir_) ::closedir(dir_);
  }
  TDirReader(const TDirReader&) = delete;
  TDirReader& operator=(const TDirReader&) = delete;
  bool IsOpen() const { return dir_ != nullptr; }
  int Fd() const { return ::dirfd(dir_); }
  const dirent* Next() { return ::readdir(dir_); }

 private:
  DIR* dir_;
};

// What a child node needs to know of its directory before it is opened.
struct TDirFacts {
  bool HasPictures = false;
  bool HasSubDirectories = false;
};

// Takes what follows the last dot, whatever its letter case: "a.b.JPG" gives "JPG", which matches
// "jpg". A name without a dot, or with its only dot in front, has no extension.
bool HasExtensionOf(const char* name, const QStringList& types) {
  const char* dot = std::strrchr(name, '.');
  if (!dot || dot == name) return false;
  return types.contains(QString::fromUtf8(dot + 1), Qt::CaseInsensitive);
}

// One pass over the directory for both facts. A directory that cannot be read is said to
// have sub-directories, so that it keeps its expand button.
TDirFacts ReadDirFacts(const std::string& path, const QStringList& types, bool wantPictures) {
  TDirFacts facts;
  TDirReader reader(path);
  if (!reader.IsOpen()) {
    facts.HasSubDirectories = true;
    return facts;
  }
  while (const dirent* entry = reader.Next()) {
    if (IsHiddenName(entry->d_name)) continue;
    // Becomes false for good once a picture is found, so the remaining names are not compared with
    // the types.
    const bool pictureName =
        wantPictures && !facts.HasPictures && HasExtensionOf(entry->d_name, types);
    // Such an entry can add nothing new, and skipping it here saves the stat call a link would
    // need.
    if (facts.HasSubDirectories && !pictureName) continue;
    // Tested even for a picture name: a directory called "trip.jpg" is a sub-directory and no
    // picture.
    const bool isDir = IsDirectoryEntry(reader.Fd(), entry);
    if (isDir)
      facts.HasSubDirectories = true;
    else if (pictureName)
      facts.HasPictures = true;
    // Ends the pass as soon as the facts asked for are known, which matters in directories with
    // many thousands of files.
    if (facts.HasSubDirectories && (facts.HasPictures || !wantPictures)) break;
  }
  return facts;
}

// Gives "/usr/" for "/usr" and leaves "/" as it is. An empty path stays empty and does not turn
// into the root directory.
std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

QByteArray NameOf(const QTreeWidgetItem* node) {
  return node->data(0, kNameRole).toByteArray();
}

// The key of a node in the record of expanded branches: its bytes, one character each, so
// that names that are not valid UTF-8 still compare exactly.
QString RecordKey(const QTreeWidgetItem* node) {
  return QString::fromLatin1(NameOf(node));
}

}  // namespace

// Draws the node as usual, then the picture mark over the left part of its folder icon.
class TCustomDirTreeView::TMarkDelegate : public QStyledItemDelegate {
 public:
  explicit TMarkDelegate(TCustomDirTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    if (tree_->NodeImages().empty() || !index.data(kPicturesRole).toBool()) return;
    QStyleOptionViewItem item = option;
    // The option passed in does not yet carry the node's icon and text; without them the style
    // could not tell where the icon lies.
    initStyleOption(&item, index);
    const QWidget* widget = item.widget;
    QStyle* style = widget ? widget->style() : nullptr;
    if (!style) return;
    const QRect icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &item, widget);
    painter->drawPixmap(icon.topLeft(), tree_->NodeImages().front());
  }

 private:
  TCustomDirTreeView* tree_;
};

TCustomDirTreeView::TCustomDirTreeView(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // With this mode one step of the scroll bar is one node, which RunDragAction relies on when it
  // changes the bar's value by 1.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setAutoScroll(false);  // the drag scrolls by its own timer
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  viewport()->setAcceptDrops(true);
  setIndentation(19);
  // The column takes the width of its widest node and, with stretching off below, may exceed the
  // view, so that long names can be scrolled to.
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  header()->setStretchLastSection(false);
  setItemDelegate(new TMarkDelegate(this));
  folderIcon_ =
      QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirIcon));
  const QIcon open = QIcon::fromTheme(QStringLiteral("folder-open"),
                                      style()->standardIcon(QStyle::SP_DirOpenIcon));
  // Adds the open folder as the icon's selected form, so the view switches pictures by itself when
  // a node is selected.
  for (const QSize& size : open.availableSizes())
    folderIcon_.addPixmap(open.pixmap(size), QIcon::Selected);
  for (const std::string& ext : PictureExtensions())
    fileTypes_ << QString::fromStdString(ext);
  roots_ = SystemRoots();
  connect(this, &QTreeWidget::itemExpanded, this, &TCustomDirTreeView::NodeExpanding);
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current) { CurrentChanged(current); });
}

TCustomDirTreeView::~TCustomDirTreeView() {
  StopDragAction();
}

// Lists "/" first, then the home directory, then the other mounted volumes. The paths all end in a
// slash, which the prefix comparison in RootsOf needs. One root may lie inside another, as the
// home directory does in "/".
std::vector<TDirTreeRoot> TCustomDirTreeView::SystemRoots() {
  std::vector<TDirTreeRoot> roots;
  const QIcon disk = QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                                      QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon));
  roots.push_back({"/", QStringLiteral("/"), disk});
  const QString home = QDir::homePath();
  if (!home.isEmpty() && home != QStringLiteral("/"))
    roots.push_back(
        {WithSlash(EncodeFileName(home)), QDir(home).dirName(),
         QIcon::fromTheme(QStringLiteral("user-home"),
                          QApplication::style()->standardIcon(QStyle::SP_DirHomeIcon))});
  static const QStringList kPseudo = {"/proc", "/sys", "/dev", "/run"};
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const QString path = volume.rootPath();
    // Bind mounts of single files (containers mount a few) are no volumes to browse.
    if (!volume.isValid() || path == QStringLiteral("/") || !QFileInfo(path).isDir()) continue;
    // Drops a pseudo file system and what is mounted below it. The added slash keeps the test to
    // whole names: "/dev/shm" is dropped, "/devices" is not.
    if (std::any_of(kPseudo.begin(), kPseudo.end(), [&](const QString& p) {
          return path == p || path.startsWith(p + QLatin1Char('/'));
        }))
      continue;
    const QString label = volume.name().isEmpty() ? QDir(path).dirName() : volume.name();
    roots.push_back({WithSlash(EncodeFileName(path)), label, disk});
  }
  return roots;
}

// Returns false both when an exception stopped the loading and when there are no roots.
// RefreshTree does nothing until loaded_ is set here.
bool TCustomDirTreeView::InitTree() {
  try {
    LoadDrives();
    loaded_ = true;
    return topLevelItemCount() > 0;
  } catch (...) {
    return false;
  }
}

// Adds the node with its expand button but without children; they are read at the first expansion.
// The button is shown without checking for sub-directories, while the picture mark does need a
// look into the directory.
QTreeWidgetItem* TCustomDirTreeView::AddRoot(const TDirTreeRoot& root) {
  auto* node = new QTreeWidgetItem(this, QStringList(root.Text));
  node->setIcon(0, root.Icon);
  node->setData(0, kNameRole, QByteArray::fromStdString(root.Path));
  node->setData(0, kRootRole, true);
  node->setData(0, kLoadedRole, false);
  node->setData(0, kPicturesRole, DirHasPictures(root.Path));
  node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return node;
}

void TCustomDirTreeView::LoadDrives() {
  setUpdatesEnabled(false);
  for (const TDirTreeRoot& root : roots_)
    AddRoot(root);
  setUpdatesEnabled(true);
}

// Climbs from the node to its root, collecting names, then joins them in reverse behind the root's
// path. For the root "/" with the nodes "usr" and "share" below it, this gives "/usr/share/". The
// result ends in a slash; a null node, or one that is not under a root, gives an empty string.
std::string TCustomDirTreeView::NodePath(const QTreeWidgetItem* node) const {
  if (!node) return {};
  std::vector<QByteArray> names;
  for (; node && !node->data(0, kRootRole).toBool(); node = node->parent())
    names.push_back(NameOf(node));
  if (!node) return {};
  std::string path = NameOf(node).toStdString();
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    path += it->toStdString() + '/';
  return path;
}

// Looks at the directory's own files only and stops at the first match. Names are tested before
// the entry type, since that costs no file access. A directory that cannot be read counts as
// having no pictures.
bool TCustomDirTreeView::DirHasPictures(const std::string& directory) const {
  TDirReader reader(directory);
  if (!reader.IsOpen()) return false;
  while (const dirent* entry = reader.Next()) {
    if (IsHiddenName(entry->d_name) || !HasExtensionOf(entry->d_name, fileTypes_)) continue;
    if (!IsDirectoryEntry(reader.Fd(), entry)) return true;
  }
  return false;
}

bool TCustomDirTreeView::NodeHasPictures(const QTreeWidgetItem* node) {
  return node && node->data(0, kPicturesRole).toBool();
}

bool TCustomDirTreeView::NodeLoaded(const QTreeWidgetItem* node) {
  return node && node->data(0, kLoadedRole).toBool();
}

void TCustomDirTreeView::SetNodeHasPictures(QTreeWidgetItem* node, bool hasPictures) {
  if (!node || NodeHasPictures(node) == hasPictures) return;
  node->setData(0, kPicturesRole, hasPictures);
  viewport()->update();
}

// Reads one level of sub-directories and looks into each of them for its picture mark and expand
// button. Expanding a node therefore costs one pass over its own directory and up to one over each
// child's.
void TCustomDirTreeView::LoadChildren(QTreeWidgetItem* node) {
  const std::string path = NodePath(node);
  std::vector<std::string> names;
  {
    // The block closes this directory before the children's directories are opened below.
    TDirReader reader(path);
    if (reader.IsOpen())
      while (const dirent* entry = reader.Next())
        if (!IsHiddenName(entry->d_name) && IsDirectoryEntry(reader.Fd(), entry))
          names.emplace_back(entry->d_name);
  }
  // The file system lists in no useful order: by name, letter case ignored, then by bytes.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // With "b", "a" and "A" the order becomes "A", "a", "b": the first two are equal without case,
    // and then the byte order decides.
    const int byCase = QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive);
    return byCase != 0 ? byCase < 0 : a < b;
  });
  QList<QTreeWidgetItem*> children;
  children.reserve(static_cast<qsizetype>(names.size()));
  for (const std::string& name : names) {
    const TDirFacts facts = ReadDirFacts(path + name + '/', fileTypes_, true);
    // The text is decoded for display, while the name role below keeps the raw bytes, so NodePath
    // can still open a directory whose name is not valid UTF-8.
    auto* child = new QTreeWidgetItem(QStringList(DecodeFileName(name)));
    child->setIcon(0, folderIcon_);
    child->setData(0, kNameRole, QByteArray::fromStdString(name));
    child->setData(0, kLoadedRole, false);
    child->setData(0, kPicturesRole, facts.HasPictures);
    child->setChildIndicatorPolicy(facts.HasSubDirectories
                                       ? QTreeWidgetItem::ShowIndicator
                                       : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    children.append(child);
  }
  // The finished children are added in one step, so the view is told once and not for each child.
  node->addChildren(children);
  node->setData(0, kLoadedRole, true);
  // The button may have been shown for a directory that could not be read; now that nothing was
  // found, it goes.
  if (node->childCount() == 0)
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Runs when a node has been expanded and fills it the first time. Code that calls setExpanded can
// count on the children being there when the call returns.
void TCustomDirTreeView::NodeExpanding(QTreeWidgetItem* node) {
  if (NodeLoaded(node)) return;
  setUpdatesEnabled(false);
  LoadChildren(node);
  // A root with nothing found (a medium not there) is read again at its next expansion.
  if (node->data(0, kRootRole).toBool() && node->childCount() == 0) {
    node->setData(0, kLoadedRole, false);
    node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  }
  setUpdatesEnabled(true);
}

void TCustomDirTreeView::CurrentChanged(QTreeWidgetItem* current) {
  // Silent while SelectPath or RefreshTree moves the selection itself, when the selection is lost,
  // and when the node was the last one reported.
  if (reporting_ && current && current != lastNode_) ReportNode(current);
}

void TCustomDirTreeView::ReportNode(QTreeWidgetItem* node) {
  QTreeWidgetItem* old = lastNode_;
  // Set before the handler runs, so that a selection change made by the handler is compared with
  // the new node.
  lastNode_ = node;
  if (OnNodeChange) OnNodeChange(this, old, node);
}

// Returns the roots that contain the path, the longest first: "/home/u/pics" gives "/home/u/"
// before "/". Both sides end in a slash, so the root "/mnt/a/" does not match "/mnt/ab". Roots of
// equal length keep their order in the tree.
std::vector<QTreeWidgetItem*> TCustomDirTreeView::RootsOf(const std::string& path) const {
  const std::string full = WithSlash(path);
  std::vector<QTreeWidgetItem*> roots;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = topLevelItem(i);
    const std::string rootPath = NameOf(root).toStdString();
    if (!rootPath.empty() && full.compare(0, rootPath.size(), rootPath) == 0) roots.push_back(root);
  }
  std::stable_sort(roots.begin(), roots.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return NameOf(a).size() > NameOf(b).size();
  });
  return roots;
}

// Empty parts are left out: "usr//share/" gives "usr" and "share", and an empty string gives no
// parts, which callers take to mean the root itself.
std::vector<std::string> TCustomDirTreeView::PathParts(const std::string& rest) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start < rest.size()) {
    const std::size_t slash = rest.find('/', start);
    const std::size_t end = slash == std::string::npos ? rest.size() : slash;
    if (end > start) parts.push_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Compares the stored bytes, so letter case counts. Children that have not been read yet are not
// found.
QTreeWidgetItem* TCustomDirTreeView::FindChildNode(QTreeWidgetItem* node, const std::string& name) {
  const QByteArray wanted = QByteArray::fromStdString(name);
  for (int i = 0; i < node->childCount(); ++i)
    if (NameOf(node->child(i)) == wanted) return node->child(i);
  return nullptr;
}

// Walks down from the closest root, expanding as it goes, and selects the deepest directory it
// finds. One change is reported at the end, even if that node was reported last time. If no part
// of the path is found, the selection stays and nothing is reported.
void TCustomDirTreeView::SelectPath(const std::string& path) {
  const std::vector<QTreeWidgetItem*> roots = RootsOf(path);
  if (roots.empty()) return;
  QTreeWidgetItem* root = roots.front();
  QTreeWidgetItem* reached = nullptr;
  reporting_ = false;
  setUpdatesEnabled(false);
  // Switches reporting and painting on again however the function is left, also by an exception.
  struct TRestore {
    TCustomDirTreeView* tree;
    ~TRestore() {
      tree->reporting_ = true;
      tree->setUpdatesEnabled(true);
    }
  } restore{this};
  if (!root->isExpanded()) root->setExpanded(true);
  // Cuts off the root's own path: "/home/u/pics/" under the root "/home/u/" leaves "pics/", which
  // is one part.
  const std::vector<std::string> parts = PathParts(WithSlash(path).substr(NameOf(root).size()));
  if (parts.empty()) {
    setCurrentItem(root);
    scrollToItem(root);
    reached = root;
  }
  QTreeWidgetItem* node = root;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    QTreeWidgetItem* child = FindChildNode(node, parts[i]);
    if (!child) break;
    node = reached = child;
    setCurrentItem(child);
    // The last directory is only brought into view. Those above it have to be expanded, since that
    // is what reads the children searched in the next round.
    if (i + 1 == parts.size())
      scrollToItem(child);
    else if (!child->isExpanded())
      child->setExpanded(true);
  }
  if (reached) {
    // Switched on before the report, so that a selection made by the handler is reported in its
    // turn.
    reporting_ = true;
    ReportNode(reached);
  }
}

// Searches without changing the tree, unlike SelectPath, and tries the containing roots one after
// another, the closest first. It finds nodes only below expanded branches.
QTreeWidgetItem* TCustomDirTreeView::FindNode(const std::string& path) const {
  for (QTreeWidgetItem* root : RootsOf(path)) {
    const std::vector<std::string> parts = PathParts(WithSlash(path).substr(NameOf(root).size()));
    if (parts.empty()) return root;
    // A collapsed root can be the answer itself, as tested above, but nothing below it is
    // searched.
    if (!root->isExpanded()) continue;
    QTreeWidgetItem* node = root;
    for (std::size_t i = 0; node && i < parts.size(); ++i) {
      node = FindChildNode(node, parts[i]);
      // A collapsed node ends the search unless it is the last part, which may be collapsed.
      if (node && i + 1 < parts.size() && !node->isExpanded()) node = nullptr;
    }
    if (node) return node;
  }
  return nullptr;
}

// Follows expanded nodes only, so a branch left expanded under a collapsed node is not recorded.
// The nested lists mirror the nesting of the directories.
void TCustomDirTreeView::RecordExpanded(QTreeWidgetItem* node, TExpdNodeList& list) const {
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    if (child->isExpanded()) RecordExpanded(child, *list.Add(RecordKey(child)).Children);
  }
}

// Expands the children named in the list, then goes on inside each of them; the expansion has read
// their children by then. Matched records are deleted, so the loop can stop once the list is
// empty. Records of directories that are gone find no node and have no effect.
void TCustomDirTreeView::ExpandRecorded(QTreeWidgetItem* node, TExpdNodeList& list) {
  for (int i = 0; i < node->childCount() && list.Count() > 0; ++i) {
    QTreeWidgetItem* child = node->child(i);
    const int index = list.IndexOfText(RecordKey(child));
    if (index < 0) continue;
    child->setExpanded(true);
    ExpandRecorded(child, *list.Item(index).Children);
    list.Delete(index);
  }
}

// Rebuilds the tree from the directories as they are now: records what is expanded and selected,
// clears all nodes, adds the roots again and expands the recorded branches.
void TCustomDirTreeView::RefreshTree() {
  if (!loaded_) return;
  StopDragAction();
  TExpdNodeList expanded;
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = topLevelItem(i);
    if (root->isExpanded()) RecordExpanded(root, *expanded.Add(RecordKey(root)).Children);
  }
  // Kept as a path because clear() below deletes the node.
  const std::string selected = NodePath(currentItem());
  reporting_ = false;
  setUpdatesEnabled(false);
  clear();
  // These pointed to nodes that clear() has just deleted.
  lastNode_ = dragDropNode_ = dragOverNode_ = nullptr;
  LoadDrives();
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = topLevelItem(i);
    const int index = expanded.IndexOfText(RecordKey(root));
    if (index < 0) continue;
    root->setExpanded(true);
    ExpandRecorded(root, *expanded.Item(index).Children);
    expanded.Delete(index);
  }
  // Null when the directory is gone or its branch could not be expanded again; the tree then
  // reports the next node chosen, whichever it is.
  QTreeWidgetItem* again = selected.empty() ? nullptr : FindNode(selected);
  if (again) {
    setCurrentItem(again);
    lastNode_ = again;  // the same directory: nothing to report
  }
  setUpdatesEnabled(true);
  reporting_ = true;
  if (currentItem()) scrollToItem(currentItem());
}

std::string TCustomDirTreeView::DragDropPath() const {
  return dragDropNode_ ? NodePath(dragDropNode_) : std::string();
}

// Takes text such as "jpg, png" and stores "jpg" and "png", without dots, since HasExtensionOf
// compares what follows the dot. The refresh is needed because the picture marks were worked out
// with the old types.
void TCustomDirTreeView::SetFileTypes(const QString& commaText) {
  fileTypes_ = commaText.split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (QString& type : fileTypes_)
    type = type.trimmed();
  RefreshTree();
}

void TCustomDirTreeView::SetNodeImages(const std::vector<QPixmap>& images) {
  nodeImages_ = images;
  viewport()->update();
}

void TCustomDirTreeView::SetExpandOnDragOver(bool expand) {
  if (expand == expandOnDragOver_) return;
  expandOnDragOver_ = expand;
  // A step already waiting was armed under the old setting.
  StopDragAction();
}

void TCustomDirTreeView::SetScrollOnDragOver(bool scroll) {
  if (scroll == scrollOnDragOver_) return;
  scrollOnDragOver_ = scroll;
  StopDragAction();
}

// ---- dragging over the tree ---------------------------------------------------------------

void TCustomDirTreeView::ArmDragAction(TDragAction action, int ms) {
  dragAction_ = action;
  if (ms <= 0) {
    RunDragAction();
    return;
  }
  dragTimer_ = std::make_unique<QTimer>();
  dragTimer_->setSingleShot(true);
  connect(dragTimer_.get(), &QTimer::timeout, this, [this] {
    // The timer goes before its action runs; the action may arm the next one.
    dragTimer_.release()->deleteLater();
    RunDragAction();
  });
  dragTimer_->start(ms);
}

// Leaves dragOverNode_ alone; EndDrag clears that as well.
void TCustomDirTreeView::StopDragAction() {
  dragTimer_.reset();
  dragAction_ = TDragAction::None;
}

void TCustomDirTreeView::RunDragAction() {
  QTreeWidgetItem* node = dragOverNode_;
  const TDragAction action = dragAction_;
  // Cleared before the action runs, because the call at the end may arm the next one.
  dragAction_ = TDragAction::None;
  if (!node) return;
  QScrollBar* bar = verticalScrollBar();
  switch (action) {
    case TDragAction::Expand:
      // Returns without arming a new step, whereas a scroll step goes on below for as long as
      // there are nodes to scroll to.
      node->setExpanded(true);
      return;
    case TDragAction::ScrollDown:
      if (itemBelow(node)) bar->setValue(bar->value() + 1);
      break;
    case TDragAction::ScrollUp:
      if (itemAbove(node)) bar->setValue(bar->value() - 1);
      break;
    case TDragAction::None:
      return;
  }
  // The pointer now rests on another node: the same logic arms the next step.
  DragOverAt(lastDragPos_, lastDragAccepted_, true);
}

void TCustomDirTreeView::DragOverAt(QPoint pos, bool accepted, bool moving) {
  // Kept for RunDragAction, which repeats this call after a scroll step although the mouse has not
  // moved.
  lastDragPos_ = pos;
  lastDragAccepted_ = accepted;
  QTreeWidgetItem* node = accepted ? itemAt(pos) : nullptr;
  // Small movements on the same node leave the waiting timer running, so its delay counts from the
  // moment the pointer came onto the node.
  if (accepted && node == dragOverNode_ && node) return;
  StopDragAction();
  // Entering the tree arms nothing; the first move does.
  if (!moving) return;
  dragOverNode_ = node;
  QTreeWidgetItem* firstVisible = itemAt(QPoint(1, 1));
  if (!node || !firstVisible) return;
  // The last node shown whole.
  QTreeWidgetItem* lastVisible = itemAt(QPoint(1, viewport()->height() - 1));
  // In a view 100 pixels high, a node 18 high with its top at 90 has its bottom at 107 and is cut
  // off, so the node above it, from 72 to 89, is taken.
  if (lastVisible && visualItemRect(lastVisible).bottom() >= viewport()->height() &&
      itemAbove(lastVisible))
    lastVisible = itemAbove(lastVisible);
  const int top = visualItemRect(node).top();
  // Scrolling comes before expanding: a collapsed node in the first or last row scrolls while more
  // nodes lie beyond it, and expands only when there are none.
  if (scrollOnDragOver_ && top <= visualItemRect(firstVisible).top() && itemAbove(firstVisible)) {
    ArmDragAction(TDragAction::ScrollUp, scrollOnDragOverTime_);
  } else if (scrollOnDragOver_ && lastVisible && top >= visualItemRect(lastVisible).top() &&
             itemBelow(lastVisible)) {
    ArmDragAction(TDragAction::ScrollDown, scrollOnDragOverTime_);
  } else if (expandOnDragOver_ && !node->isExpanded()) {
    ArmDragAction(TDragAction::Expand, expandOnDragOverTime_);
  }
}

void TCustomDirTreeView::EndDrag() {
  StopDragAction();
  dragOverNode_ = nullptr;
}

// Without a handler the drag is refused, since accept starts as false. The answer goes both to the
// event and, as the return value, to DragOverAt.
bool TCustomDirTreeView::AcceptsDrag(QDropEvent* event) {
  bool accept = false;
  if (OnDragOver) OnDragOver(this, event->mimeData(), event->position().toPoint(), accept);
  if (accept)
    event->acceptProposedAction();
  else
    event->ignore();
  return accept;
}

void TCustomDirTreeView::dragEnterEvent(QDragEnterEvent* event) {
  DragOverAt(event->position().toPoint(), AcceptsDrag(event), false);
}

void TCustomDirTreeView::dragMoveEvent(QDragMoveEvent* event) {
  DragOverAt(event->position().toPoint(), AcceptsDrag(event), true);
}

void TCustomDirTreeView::dragLeaveEvent(QDragLeaveEvent*) {
  EndDrag();
}

void TCustomDirTreeView::dropEvent(QDropEvent* event) {
  // Stops a waiting scroll or expansion first, so that it cannot move the nodes while the drop is
  // handled.
  EndDrag();
  const QPoint pos = event->position().toPoint();
  // Set before the handler runs, so that it can ask DragDropPath for the target; a drop on empty
  // space gives null and thus an empty path.
  dragDropNode_ = itemAt(pos);
  event->acceptProposedAction();
  if (OnFileDragDrop) OnFileDragDrop(this, event->mimeData(), pos.x(), pos.y());
}

}  // namespace vl
