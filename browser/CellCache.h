// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The drawn cells of the thumbnail grid, kept for the entries last shown: a repaint copies a
/// kept cell instead of decoding the entry's thumbnail and drawing its cell again.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <unordered_map>

#include <QImage>
#include <QString>

#include "browser/PicDBCell.h"

namespace vl {

struct TFileRecord;

class TCellCache {
 public:
  /// Draws the cell of an entry in a state.
  using TDraw = std::function<QImage()>;

  /// Keeps the cells of at most `capacity` entry and state pairs, the least recently shown
  /// going first.
  explicit TCellCache(std::size_t capacity = 256) : capacity_(capacity) {}

  /// The cell of the entry in the state: the kept one, or the one `draw` gives, which is kept
  /// then. A kept cell is drawn again when what it shows of the entry (thumbnail, size, date,
  /// caption) changed.
  const QImage& Cell(const TFileRecord& entry, TCellState state, const TDraw& draw);
  /// Forgets the cells of the entry, which changed or goes.
  void Drop(const TFileRecord& entry);
  void Clear();
  void SetCapacity(std::size_t capacity);
  std::size_t Capacity() const { return capacity_; }
  std::size_t Count() const { return kept_.size(); }

 private:
  /// What a cell shows of its entry.
  struct TStamp {
    std::int32_t FileDate = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Size = 0;
    int ThumbLeft = 0;
    int ThumbTop = 0;
    int CaptionLeft = 0;
    QString Caption;
    bool operator==(const TStamp&) const = default;
  };
  struct TKey {
    const TFileRecord* Entry = nullptr;
    TCellState State = TCellState::Normal;
    bool operator==(const TKey&) const = default;
  };
  struct TKeyHash {
    std::size_t operator()(const TKey& key) const {
      return std::hash<const void*>()(key.Entry) * 2 + (key.State == TCellState::Selected);
    }
  };
  struct TKept {
    TKey Key;
    TStamp Stamp;
    QImage Image;
  };

  static TStamp StampOf(const TFileRecord& entry);
  void Trim();

  std::size_t capacity_;
  std::list<TKept> kept_;  ///< the most recently shown first
  std::unordered_map<TKey, std::list<TKept>::iterator, TKeyHash> index_;
};

}  // namespace vl
