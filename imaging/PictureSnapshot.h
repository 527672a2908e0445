#pragma once
/// A picture's size and bytes as they were, for the undo history. Two kinds:
///
/// Copy-on-write, for pictures with a mapped buffer (TXBitmap::HasMappedBuffer): the first
/// snapshot writes the picture into a memory file (the base) and maps the file privately over
/// the picture's buffer, at the same address and with the same bytes; the kernel then copies a
/// page only when the picture writes it. The snapshots of one picture form a chain: the newest
/// is the base (plus, rarely, a diff that could not be folded into it), each older one a
/// backward diff against the next newer one (the bytes that differ, in runs). A later snapshot
/// finds the pages the picture wrote (in /proc/self/pagemap, or by comparing every page), moves
/// their old base bytes into the previous snapshot's diff, writes the new bytes into the base
/// and maps those pages onto the base again. Undoing the newest maps the whole buffer onto the
/// base. A base write is only ever made to pages the picture holds a private copy of, so the
/// live picture never sees one.
///
/// Tiled, for small pictures and whenever copy-on-write is not possible (a size change, a
/// buffer the chain did not map, a failing memory file): fixed immutable reference-counted
/// tiles, shared with the previous snapshot where bytes are equal. The tiles one snapshot adds
/// are allocated together in one block, which is freed when its last tile is; a tile whose
/// block is mostly unused is copied rather than shared, so that a few old tiles never keep
/// large blocks alive.
///
///   tile columns of kTileWidth pixels; the last column also holds the row padding
///   +--------+--------+----+
///   | (0,0)  | (1,0)  |  ..|pad   each tile: its rows one after another, no gaps
///   +--------+--------+----+
///   | (0,1)  | (1,1)  |  ..|pad   the last row of tiles may be lower than kTileHeight
///   +--------+--------+----+
///
/// Snapshots may be freed in any order (a middle one's diff is merged into the next older
/// one). The snapshots of one chain must be used from one thread at a time.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "imaging/XBitmap.h"

namespace vl {

/// What the caller is about to do to the picture after taking a snapshot.
enum class TComingChange {
  Part,   ///< a pen stroke, a fill, a pasted selection: some pages
  Whole,  ///< an effect over the whole picture: every page
};

class TPictureSnapshot {
 public:
  /// Tiles are kTileWidth x kTileHeight pixels (12 KB; wide and low, so restoring copies long
  /// runs of each row); edge tiles are smaller.
  static constexpr int kTileWidth = 256;
  static constexpr int kTileHeight = 16;

  /// An empty snapshot: a 0 x 0 picture.
  TPictureSnapshot() = default;
  TPictureSnapshot(TPictureSnapshot&& other) noexcept;
  TPictureSnapshot& operator=(TPictureSnapshot&& other) noexcept;
  TPictureSnapshot(const TPictureSnapshot&) = delete;
  TPictureSnapshot& operator=(const TPictureSnapshot&) = delete;
  ~TPictureSnapshot();

  /// Records the picture's size and every byte of its rows (padding included). previous is
  /// the last snapshot of the same picture, or null. A picture with a mapped buffer is
  /// recorded copy-on-write: its buffer may be mapped anew (same address, same bytes), and
  /// when previous is the newest of a chain that mapped this very buffer, previous becomes a
  /// diff. Otherwise tiles are recorded, each tile equal to previous's (same size) shared.
  /// change Whole gives a copy-on-write picture private memory again at once (a copy of the
  /// picture, in huge pages), so that an effect over every page is not slowed down by one
  /// copy-on-write fault per page; the next snapshot then compares every page.
  /// Throws std::bad_alloc when memory runs out; the picture's bytes and previous are as
  /// they were then.
  static TPictureSnapshot Take(TXBitmap& picture, const TPictureSnapshot* previous,
                               TComingChange change = TComingChange::Part);
  /// A picture that may not be mapped anew (a kept copy, say) is recorded in tiles, shared
  /// with previous's where equal.
  static TPictureSnapshot Take(const TXBitmap& picture, const TPictureSnapshot* previous) {
    return TakeTiles(picture, previous);
  }

  /// Gives the picture this snapshot's size and bytes; its load options are left alone.
  /// Throws EXBitmapError when memory for a size change runs out; the picture is unchanged
  /// then.
  void Restore(TXBitmap& picture) const;

  /// Whether this snapshot belongs to a copy-on-write chain (rather than holding tiles).
  bool IsCopyOnWrite() const { return cow_ != nullptr; }
  /// Off, Take always records tiles (for tests, and to rule the mappings out when a fault is
  /// hunted). On by default.
  static void SetCopyOnWriteEnabled(bool enabled);
  /// Tests: every hand-over of a freed snapshot's bytes to an older one runs out of memory.
  static void SetMergeFailsForTesting(bool fails);
  static bool CopyOnWriteEnabled();

  int Width() const { return width_; }
  int Height() const { return height_; }
  int TileCount() const { return static_cast<int>(tiles_.size()); }

  /// Tile bytes that no other snapshot holds, which freeing this snapshot leaves unused; for
  /// a copy-on-write snapshot the bytes of its diff.
  std::size_t OwnBytes() const;
  /// Tile bytes that at least one other snapshot holds too; for a copy-on-write snapshot the
  /// picture bytes its chain's base holds.
  std::size_t SharedBytes() const;
  /// Tile bytes held by the given snapshots together, each shared tile (or base) counted once.
  static std::size_t DistinctBytes(std::span<const TPictureSnapshot* const> snapshots);
  /// Memory the given snapshots keep allocated: the blocks their tiles live in, headers and
  /// tiles no snapshot holds any more included (a block goes when its last tile goes); the
  /// pages of each chain's base file and the diffs.
  static std::size_t HeldBytes(std::span<const TPictureSnapshot* const> snapshots);
  /// Memory the picture's buffer holds as private pages: all of a plain buffer that has been
  /// written, only the pages written since the last snapshot for a copy-on-write one (the rest
  /// are the base's, counted by HeldBytes). Counted from /proc/self/pagemap; ByteSize when
  /// that cannot be read.
  static std::size_t PrivateBytes(const TXBitmap& picture);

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

  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  int tileColumns_ = 0;
  std::vector<TTileRef> tiles_;  ///< row of tiles by row of tiles, left to right

  struct TCowNode;
  struct TCowNodeDeleter {
    void operator()(TCowNode* node) const;
  };
  std::unique_ptr<TCowNode, TCowNodeDeleter> cow_;  ///< set for a copy-on-write snapshot

  static TPictureSnapshot TakeTiles(const TXBitmap& picture, const TPictureSnapshot* previous);
};

}  // namespace vl
