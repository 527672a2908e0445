// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/CellCache.h"

#include <algorithm>

#include "browser/PicDBFile.h"

namespace vl {

// Keeps drawn cells in a list, most recently used first, with a hash index of list iterators keyed
// by entry address and state. Cell returns a kept image whose stamp still matches, or draws a new
// one and lets Trim remove cells from the back. Both containers change together, so the index
// holds no iterator to an erased cell.
TCellCache::TStamp TCellCache::StampOf(const TFileRecord& entry) {
  return {entry.FileDate,  entry.Width,    entry.Height,      entry.Size,
          entry.ThumbLeft, entry.ThumbTop, entry.CaptionLeft, entry.Caption};
}

const QImage& TCellCache::Cell(const TFileRecord& entry, TCellState state, const TDraw& draw) {
  const TKey key{&entry, state};
  TStamp stamp = StampOf(entry);
  if (const auto found = index_.find(key); found != index_.end()) {
    const auto kept = found->second;
    if (kept->Stamp == stamp) {
      // Splicing moves the node itself, so the iterator in the index stays valid.
      kept_.splice(kept_.begin(), kept_, kept);
      return kept->Image;
    }
    kept_.erase(kept);
    index_.erase(found);
  }
  QImage image = draw();
  kept_.push_front({key, std::move(stamp), std::move(image)});
  index_[key] = kept_.begin();
  Trim();
  // The reference points into the list and ends with its cell.
  return kept_.front().Image;
}

void TCellCache::Drop(const TFileRecord& entry) {
  for (const TCellState state : {TCellState::Normal, TCellState::Selected}) {
    const auto found = index_.find({&entry, state});
    if (found == index_.end()) continue;
    kept_.erase(found->second);
    index_.erase(found);
  }
}

void TCellCache::Clear() {
  index_.clear();
  kept_.clear();
}

void TCellCache::SetCapacity(std::size_t capacity) {
  capacity_ = capacity;
  Trim();
}

void TCellCache::Trim() {
  // The cell just drawn stays even with no capacity: its caller paints it next.
  while (kept_.size() > std::max<std::size_t>(capacity_, 1)) {
    index_.erase(kept_.back().Key);
    kept_.pop_back();
  }
}

}  // namespace vl
