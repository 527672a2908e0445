// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// A picture's size and bytes as they were, for the undo history: fixed immutable
/// reference-counted tiles, shared with the previous snapshot of the same picture where bytes
/// are equal, so the first snapshot of a picture is one full copy and each later one adds only
/// the tiles that changed. The tiles one snapshot adds are allocated together in one block,
/// which is freed when its last tile is; a tile whose block is mostly unused is copied rather
/// than shared, so that a few old tiles never keep large blocks alive.
///
///   tile columns of kTileWidth pixels; the last column also holds the row padding
///   +--------+--------+----+
///   | (0,0)  | (1,0)  |  ..|pad   each tile: its rows one after another, no gaps
///   +--------+--------+----+
///   | (0,1)  | (1,1)  |  ..|pad   the last row of tiles may be lower than kTileHeight
///   +--------+--------+----+
///
/// Snapshots may be freed in any order. A partial snapshot holds only some of the tiles: it
/// starts with none and is given the tiles of each part of the picture just before that part
/// changes, so that a change of a few tiles costs only those tiles.

#include <cstddef>
#include <span>
#include <vector>

#include "imaging/XBitmap.h"

namespace vl {

class TPictureSnapshot {
 public:
  /// Tiles are kTileWidth x kTileHeight pixels (12 KB; wide and low, so restoring copies long
  /// runs of each row); edge tiles are smaller.
  static constexpr int kTileWidth = 256;
  static constexpr int kTileHeight = 16;

  /// An empty snapshot: a 0 x 0 picture.
  TPictureSnapshot() = default;
  TPictureSnapshot(TPictureSnapshot&& other) noexcept = default;
  TPictureSnapshot& operator=(TPictureSnapshot&& other) noexcept = default;
  TPictureSnapshot(const TPictureSnapshot&) = delete;
  TPictureSnapshot& operator=(const TPictureSnapshot&) = delete;
  ~TPictureSnapshot() = default;

  /// Records the picture's size and every byte of its rows (padding included). previous is
  /// the last snapshot of the same picture, or null; each tile equal to previous's (same size)
  /// is shared. Throws std::bad_alloc when memory runs out.
  static TPictureSnapshot Take(const TXBitmap& picture, const TPictureSnapshot* previous);

  /// A partial snapshot of the picture's size that holds no tile yet.
  static TPictureSnapshot Partial(const TXBitmap& picture);
  /// Adds the tiles meeting rect (picture pixels; clipped to the picture) that this snapshot
  /// does not hold yet, with the picture's bytes as they are now; each equal to previous's
  /// (same size) is shared. The picture must have this snapshot's size (std::logic_error
  /// otherwise). Throws std::bad_alloc; the tiles added before stay.
  void Cover(const TXBitmap& picture, const TRect& rect, const TPictureSnapshot* previous);
  /// A snapshot holding the tiles that this one holds, with the picture's bytes as they are
  /// now; the picture must have this snapshot's size, as for Cover.
  TPictureSnapshot TakeSameTiles(const TXBitmap& picture, const TPictureSnapshot* previous) const;
  /// Whether it holds every tile of its picture (a snapshot of Take always does).
  bool Complete() const;

  /// Gives the picture this snapshot's size and bytes; its load options are left alone.
  /// Throws EXBitmapError when memory for a size change runs out; the picture is unchanged
  /// then. A partial snapshot puts back the tiles it holds and leaves the others as they are;
  /// it throws std::logic_error for a picture of another size.
  void Restore(TXBitmap& picture) const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  int TileCount() const { return static_cast<int>(tiles_.size()); }

  /// Tile bytes that no other snapshot holds, which freeing this snapshot leaves unused.
  std::size_t OwnBytes() const;
  /// Tile bytes that at least one other snapshot holds too.
  std::size_t SharedBytes() const;
  /// Tile bytes held by the given snapshots together, each shared tile counted once.
  static std::size_t DistinctBytes(std::span<const TPictureSnapshot* const> snapshots);
  /// Memory the given snapshots keep allocated: the blocks their tiles live in, headers and
  /// tiles no snapshot holds any more included (a block goes when its last tile goes).
  static std::size_t HeldBytes(std::span<const TPictureSnapshot* const> snapshots);

 private:
  struct TTile;
  /// One owning reference to a tile (null, or counted in the tile).
  class TTileRef {
   public:
    TTileRef() = default;
    explicit TTileRef(TTile* tile) : tile_(tile) {}
    TTileRef(TTileRef&& other) noexcept : tile_(other.tile_) { other.tile_ = nullptr; }
    TTileRef& operator=(TTileRef&& other) noexcept;
    TTileRef(const TTileRef&) = delete;
    TTileRef& operator=(const TTileRef&) = delete;
    ~TTileRef() { Reset(); }
    /// Another reference to the same tile.
    TTileRef Share() const;
    void Reset();
    TTile* Get() const { return tile_; }

   private:
    TTile* tile_ = nullptr;
  };

  /// Fills the empty slots among wanted (tile indices, ascending): shared from previous where
  /// its tile has the same bytes, copied otherwise.
  void AddTiles(const TXBitmap& picture, const std::vector<std::size_t>& wanted,
                const TPictureSnapshot* previous);
  void CheckSameSize(const TXBitmap& picture) const;

  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  int tileColumns_ = 0;
  std::vector<TTileRef> tiles_;  ///< row of tiles by row of tiles, left to right; null where
                                 ///< a partial snapshot holds none
};

}  // namespace vl
