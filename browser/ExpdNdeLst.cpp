// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/ExpdNdeLst.h"

namespace vl {

// Keeps records on the heap, so a reference Add gave outlives later additions and ends with its
// record.
TExpdNodeData& TExpdNodeList::Add(const QString& text) {
  auto record = std::make_unique<TExpdNodeData>();
  record->Text = text;
  record->Children = std::make_unique<TExpdNodeList>();
  items_.push_back(std::move(record));
  return *items_.back();
}

int TExpdNodeList::IndexOfText(const QString& text) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->Text == text) return static_cast<int>(i);
  return -1;
}

// The index must exist: erase checks nothing, so IndexOfText's -1 must not come here.
void TExpdNodeList::Delete(int index) {
  items_.erase(items_.begin() + index);
}

}  // namespace vl
