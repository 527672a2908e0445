// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The directory tree of the browser: the file-system root, the home directory and each
/// mounted volume as roots, their directories read one level at a time when a node is first
/// expanded, marks on directories that hold pictures, a refresh that keeps the expanded
/// branches and the selection, and a drag that expands and scrolls by itself when the pointer
/// rests on a node.
///
/// Paths are the file system's bytes and end in "/"; names compare exactly (case-sensitive).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QStringList>
#include <QTreeWidget>

class QMimeData;
class QTimer;

namespace vl {

class TExpdNodeList;

/// A root of the tree: the directory it stands for (ending in "/") and how it is shown.
struct TDirTreeRoot {
  std::string Path;
  QString Text;
  QIcon Icon;
};

class TCustomDirTreeView : public QTreeWidget {
  Q_OBJECT

 public:
  using TNodeChangeEvent = std::function<void(TCustomDirTreeView* sender, QTreeWidgetItem* oldNode,
                                              QTreeWidgetItem* newNode)>;
  using TFileDragDropEvent =
      std::function<void(TCustomDirTreeView* sender, const QMimeData* data, int x, int y)>;
  /// Whether a drag over the tree is accepted; unset accepts nothing.
  using TDragOverEvent = std::function<void(TCustomDirTreeView* sender, const QMimeData* data,
                                            QPoint pos, bool& accept)>;
  /// What drag action is waiting for its timer.
  enum class TDragAction { None = -1, Expand = 0, ScrollDown = 1, ScrollUp = 2 };

  explicit TCustomDirTreeView(QWidget* parent = nullptr);
  ~TCustomDirTreeView() override;

  /// The roots: the file-system root, the home directory and the mounted volumes. Tests and
  /// callers may give their own list before InitTree.
  static std::vector<TDirTreeRoot> SystemRoots();
  void SetRoots(std::vector<TDirTreeRoot> roots) { roots_ = std::move(roots); }

  /// Loads the roots; false when nothing could be loaded.
  bool InitTree();
  bool IsLoaded() const { return loaded_; }
  /// Expands and selects down to the path's deepest existing node; then reports it.
  void SelectPath(const std::string& path);
  /// The node of the path among loaded and expanded nodes, or none.
  QTreeWidgetItem* FindNode(const std::string& path) const;
  /// The full path of a node, ending in "/".
  std::string NodePath(const QTreeWidgetItem* node) const;
  bool DirHasPictures(const std::string& directory) const;
  void SetNodeHasPictures(QTreeWidgetItem* node, bool hasPictures);
  static bool NodeHasPictures(const QTreeWidgetItem* node);
  static bool NodeLoaded(const QTreeWidgetItem* node);
  /// Reads the roots again, keeping the expanded branches and the selection.
  void RefreshTree();

  QTreeWidgetItem* DragDropNode() const { return dragDropNode_; }
  std::string DragDropPath() const;

  QString FileTypes() const { return fileTypes_.join(','); }
  void SetFileTypes(const QString& commaText);
  /// Image 0 marks a directory that holds pictures.
  void SetNodeImages(const std::vector<QPixmap>& images);
  const std::vector<QPixmap>& NodeImages() const { return nodeImages_; }

  bool ExpandOnDragOver() const { return expandOnDragOver_; }
  void SetExpandOnDragOver(bool expand);
  int ExpandOnDragOverTime() const { return expandOnDragOverTime_; }
  void SetExpandOnDragOverTime(int ms) { expandOnDragOverTime_ = ms; }
  bool ScrollOnDragOver() const { return scrollOnDragOver_; }
  void SetScrollOnDragOver(bool scroll);
  int ScrollOnDragOverTime() const { return scrollOnDragOverTime_; }
  void SetScrollOnDragOverTime(int ms) { scrollOnDragOverTime_ = ms; }
  TDragAction PendingDragAction() const { return dragTimer_ ? dragAction_ : TDragAction::None; }

  TNodeChangeEvent OnNodeChange;
  TFileDragDropEvent OnFileDragDrop;
  TDragOverEvent OnDragOver;

  /// Runs the drag-over logic for a pointer at pos (viewport coordinates); moving is false for
  /// the drag's entry. The drag events come here, and so does the repeat after a scroll step.
  void DragOverAt(QPoint pos, bool accepted, bool moving);
  /// Ends a drag: stops any pending action.
  void EndDrag();

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  class TMarkDelegate;

  void LoadDrives();
  QTreeWidgetItem* AddRoot(const TDirTreeRoot& root);
  void LoadChildren(QTreeWidgetItem* node);
  void NodeExpanding(QTreeWidgetItem* node);
  void CurrentChanged(QTreeWidgetItem* current);
  void ReportNode(QTreeWidgetItem* node);
  /// The roots whose path begins the given path, the longest first.
  std::vector<QTreeWidgetItem*> RootsOf(const std::string& path) const;
  static std::vector<std::string> PathParts(const std::string& rest);
  static QTreeWidgetItem* FindChildNode(QTreeWidgetItem* node, const std::string& name);
  void RecordExpanded(QTreeWidgetItem* node, TExpdNodeList& list) const;
  void ExpandRecorded(QTreeWidgetItem* node, TExpdNodeList& list);
  void ArmDragAction(TDragAction action, int ms);
  void StopDragAction();
  void RunDragAction();
  bool AcceptsDrag(QDropEvent* event);

  std::vector<TDirTreeRoot> roots_;
  bool loaded_ = false;
  bool reporting_ = true;
  QTreeWidgetItem* lastNode_ = nullptr;
  QTreeWidgetItem* dragDropNode_ = nullptr;
  QIcon folderIcon_;
  std::vector<QPixmap> nodeImages_;
  QStringList fileTypes_;
  std::unique_ptr<QTimer> dragTimer_;
  TDragAction dragAction_ = TDragAction::None;
  QTreeWidgetItem* dragOverNode_ = nullptr;
  bool expandOnDragOver_ = true;
  bool scrollOnDragOver_ = true;
  int expandOnDragOverTime_ = 1000;
  int scrollOnDragOverTime_ = 500;
  QPoint lastDragPos_;
  bool lastDragAccepted_ = false;
};

class TDirTreeView : public TCustomDirTreeView {
  Q_OBJECT

 public:
  using TCustomDirTreeView::TCustomDirTreeView;
};

}  // namespace vl
