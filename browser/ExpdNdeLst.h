// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The expanded branches of a tree, by node text: what the directory tree keeps across a
/// rebuild so that it can open the same branches again.

#include <memory>
#include <vector>

#include <QString>

namespace vl {

class TExpdNodeList;

/// One expanded node: its text and its expanded children.
struct TExpdNodeData {
  QString Text;
  std::unique_ptr<TExpdNodeList> Children;
};

/// An ordered list of expanded nodes; it owns its records and each record its child list.
class TExpdNodeList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  TExpdNodeData& Item(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
  /// Appends a record with an empty child list and gives it.
  TExpdNodeData& Add(const QString& text);
  /// The first record of exactly that text (file names are case-sensitive); -1 for none.
  int IndexOfText(const QString& text) const;
  void Delete(int index);
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TExpdNodeData>> items_;
};

}  // namespace vl
