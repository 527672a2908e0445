#include "imaging/PictureSnapshot.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <unordered_set>

#include "imaging/Parallel.h"

namespace vl {

// A tile's header and its bytes live in one block: a 12-megapixel picture has about 3000
// tiles, and one allocation per tile keeps taking a snapshot cheap.
struct TPictureSnapshot::TTile {
  std::atomic<int> Refs{1};
  std::size_t Size = 0;

  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(this + 1); }

  static TTile* Allocate(std::size_t size) {
    void* block = std::malloc(sizeof(TTile) + size);
    if (!block) throw std::bad_alloc();
    TTile* tile = new (block) TTile;
    tile->Size = size;
    return tile;
  }
};

TPictureSnapshot::TTileRef& TPictureSnapshot::TTileRef::operator=(TTileRef&& other) noexcept {
  if (this != &other) {
    Reset();
    tile_ = other.tile_;
    other.tile_ = nullptr;
  }
  return *this;
}

TPictureSnapshot::TTileRef TPictureSnapshot::TTileRef::Share() const {
  // Relaxed is enough to add a reference: the caller already holds one, so the tile lives.
  if (tile_) tile_->Refs.fetch_add(1, std::memory_order_relaxed);
  return TTileRef(tile_);
}

void TPictureSnapshot::TTileRef::Reset() {
  if (!tile_) return;
  // The last owner must see every write made through the other references before freeing.
  if (tile_->Refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    tile_->~TTile();
    std::free(tile_);
  }
  tile_ = nullptr;
}

namespace {

// Below this many bytes a snapshot is taken or restored on the calling thread: handing work
// to the pool costs more than copying a small picture.
constexpr std::size_t kParallelBytes = 1 << 20;

/// Where one tile lies in the picture's rows.
struct TTileSpan {
  std::size_t ByteOffset;  ///< offset of the tile's left edge within a row
  std::size_t ByteWidth;   ///< bytes of each of its rows
  int Top;
  int Rows;
};

TTileSpan SpanOf(int tileX, int tileY, int tileColumns, std::size_t stride, int height,
                 int tileSide) {
  TTileSpan s;
  s.ByteOffset = static_cast<std::size_t>(tileX) * tileSide * 3;
  // The last column runs to the end of the row, so the padding bytes come back exactly.
  s.ByteWidth =
      tileX == tileColumns - 1 ? stride - s.ByteOffset : static_cast<std::size_t>(tileSide) * 3;
  s.Top = tileY * tileSide;
  s.Rows = std::min(tileSide, height - s.Top);
  return s;
}

void RunTileRows(int tileRows, std::size_t pictureBytes,
                 const std::function<void(int, int)>& body) {
  if (pictureBytes < kParallelBytes)
    body(0, tileRows);
  else
    ParallelFor(0, tileRows, 1, body);
}

}  // namespace

TPictureSnapshot::~TPictureSnapshot() = default;

TPictureSnapshot TPictureSnapshot::Take(const TXBitmap& picture, const TPictureSnapshot* previous) {
  TPictureSnapshot snap;
  snap.width_ = picture.Width();
  snap.height_ = picture.Height();
  snap.stride_ = picture.Stride();
  if (picture.Empty()) return snap;

  snap.tileColumns_ = (snap.width_ + kTileSide - 1) / kTileSide;
  const int tileRows = (snap.height_ + kTileSide - 1) / kTileSide;
  snap.tiles_.resize(static_cast<std::size_t>(snap.tileColumns_) * tileRows);
  // Same size means the same tile grid, so tiles at the same index cover the same bytes.
  const bool comparable =
      previous && previous->width_ == snap.width_ && previous->height_ == snap.height_;

  // Each tile row writes only its own slots of tiles_, so the outcome is the same on any
  // number of threads.
  RunTileRows(tileRows, picture.ByteSize(), [&](int rowBegin, int rowEnd) {
    for (int ty = rowBegin; ty < rowEnd; ++ty)
      for (int tx = 0; tx < snap.tileColumns_; ++tx) {
        const TTileSpan s =
            SpanOf(tx, ty, snap.tileColumns_, snap.stride_, snap.height_, kTileSide);
        const std::size_t index = static_cast<std::size_t>(ty) * snap.tileColumns_ + tx;
        if (comparable) {
          TTile* old = previous->tiles_[index].Get();
          bool same = true;
          for (int r = 0; r < s.Rows && same; ++r)
            same = std::memcmp(old->Bytes() + r * s.ByteWidth,
                               picture.ScanLine(s.Top + r) + s.ByteOffset, s.ByteWidth) == 0;
          if (same) {
            snap.tiles_[index] = previous->tiles_[index].Share();
            continue;
          }
        }
        TTileRef tile(TTile::Allocate(s.ByteWidth * s.Rows));
        for (int r = 0; r < s.Rows; ++r)
          std::memcpy(tile.Get()->Bytes() + r * s.ByteWidth,
                      picture.ScanLine(s.Top + r) + s.ByteOffset, s.ByteWidth);
        snap.tiles_[index] = std::move(tile);
      }
  });
  return snap;
}

void TPictureSnapshot::Restore(TXBitmap& picture) const {
  if (picture.Width() != width_ || picture.Height() != height_) {
    // A fresh buffer first, so running out of memory leaves the picture as it was; moving it
    // in would drop the load options, which describe the file and not these pixels.
    std::unique_ptr<TGraphicLoadOptions> options =
        picture.LoadOptions() ? picture.LoadOptions()->Clone() : nullptr;
    TXBitmap fresh(width_, height_);
    picture = std::move(fresh);
    picture.SetLoadOptions(std::move(options));
  }
  if (tiles_.empty()) return;

  const int tileRows = static_cast<int>(tiles_.size()) / tileColumns_;
  RunTileRows(tileRows, picture.ByteSize(), [&](int rowBegin, int rowEnd) {
    for (int ty = rowBegin; ty < rowEnd; ++ty)
      for (int tx = 0; tx < tileColumns_; ++tx) {
        const TTileSpan s = SpanOf(tx, ty, tileColumns_, stride_, height_, kTileSide);
        TTile* tile = tiles_[static_cast<std::size_t>(ty) * tileColumns_ + tx].Get();
        for (int r = 0; r < s.Rows; ++r)
          std::memcpy(picture.ScanLine(s.Top + r) + s.ByteOffset, tile->Bytes() + r * s.ByteWidth,
                      s.ByteWidth);
      }
  });
}

std::size_t TPictureSnapshot::OwnBytes() const {
  std::size_t bytes = 0;
  for (const TTileRef& t : tiles_)
    if (t.Get()->Refs.load(std::memory_order_relaxed) == 1) bytes += t.Get()->Size;
  return bytes;
}

std::size_t TPictureSnapshot::SharedBytes() const {
  std::size_t bytes = 0;
  for (const TTileRef& t : tiles_)
    if (t.Get()->Refs.load(std::memory_order_relaxed) > 1) bytes += t.Get()->Size;
  return bytes;
}

std::size_t TPictureSnapshot::DistinctBytes(std::span<const TPictureSnapshot* const> snapshots) {
  std::unordered_set<const TTile*> seen;
  std::size_t bytes = 0;
  for (const TPictureSnapshot* snap : snapshots)
    if (snap)
      for (const TTileRef& t : snap->tiles_)
        if (seen.insert(t.Get()).second) bytes += t.Get()->Size;
  return bytes;
}

}  // namespace vl
