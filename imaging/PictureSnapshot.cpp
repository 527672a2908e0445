// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PictureSnapshot.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/HugePages.h"
#include "imaging/Parallel.h"

namespace vl {

namespace {

// The tiles a snapshot adds live in one block: a 12-megapixel picture has about 3000 tiles,
// and one large allocation (in huge pages where the kernel allows) is faulted in several times
// faster than 3000 small ones, and read back faster too.
struct TTileBlock {
  std::atomic<int> Live;  ///< tiles of this block that some snapshot still holds
  int TileCount;
  std::size_t Bytes;  ///< the whole allocation, headers included
};

// Headers and tile bytes are placed on cache lines of their own.
constexpr std::size_t kTileAlign = 64;

std::size_t AlignUp(std::size_t n) {
  return (n + kTileAlign - 1) & ~(kTileAlign - 1);
}

}  // namespace

struct TPictureSnapshot::TTile {
  std::atomic<int> Refs;
  TTileBlock* Block;
  std::uint8_t* Bytes;
  std::size_t Size;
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
    TTileBlock* block = tile_->Block;
    if (block->Live.fetch_sub(1, std::memory_order_acq_rel) == 1) std::free(block);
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
                 int tileWidth, int tileHeight) {
  TTileSpan s;
  s.ByteOffset = static_cast<std::size_t>(tileX) * tileWidth * 3;
  // The last column runs to the end of the row, so the padding bytes come back exactly.
  s.ByteWidth =
      tileX == tileColumns - 1 ? stride - s.ByteOffset : static_cast<std::size_t>(tileWidth) * 3;
  s.Top = tileY * tileHeight;
  s.Rows = std::min(tileHeight, height - s.Top);
  return s;
}

void RunTileRows(int tileRows, std::size_t pictureBytes,
                 const std::function<void(int, int)>& body) {
  if (pictureBytes < kParallelBytes)
    body(0, tileRows);
  else
    ParallelFor(0, tileRows, 1, body);
}

// A restored picture larger than the caches would only push useful data out of them, and
// plain stores first read every destination line: streaming stores write the lines without
// reading them, which brings a restore close to one large memcpy.
constexpr std::size_t kStreamBytes = 8 << 20;

void StreamCopy(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
#if defined(__SSE2__)
  const std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(dst) & 15)) & 15;
  if (n < head + 64) {
    std::memcpy(dst, src, n);
    return;
  }
  std::memcpy(dst, src, head);
  dst += head;
  src += head;
  n -= head;
  for (; n >= 16; n -= 16, dst += 16, src += 16)
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(src)));
#endif
  std::memcpy(dst, src, n);
}

// Streaming stores are weakly ordered: each thread fences its own before the loop joins.
void StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// A picture of the given size, keeping its load options, which describe the file and not
// these pixels. A fresh buffer first, so running out of memory leaves the picture as it was.
void GiveSize(TXBitmap& picture, int width, int height) {
  if (picture.Width() == width && picture.Height() == height) return;
  std::unique_ptr<TGraphicLoadOptions> options =
      picture.LoadOptions() ? picture.LoadOptions()->Clone() : nullptr;
  TXBitmap fresh(width, height);
  picture = std::move(fresh);
  picture.SetLoadOptions(std::move(options));
}

}  // namespace

TPictureSnapshot TPictureSnapshot::Partial(const TXBitmap& picture) {
  TPictureSnapshot snap;
  snap.width_ = picture.Width();
  snap.height_ = picture.Height();
  snap.stride_ = picture.Stride();
  if (picture.Empty()) return snap;
  snap.tileColumns_ = (snap.width_ + kTileWidth - 1) / kTileWidth;
  const int tileRows = (snap.height_ + kTileHeight - 1) / kTileHeight;
  snap.tiles_.resize(static_cast<std::size_t>(snap.tileColumns_) * tileRows);
  return snap;
}

TPictureSnapshot TPictureSnapshot::Take(const TXBitmap& picture, const TPictureSnapshot* previous) {
  TPictureSnapshot snap = Partial(picture);
  std::vector<std::size_t> all(snap.tiles_.size());
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i] = i;
  snap.AddTiles(picture, all, previous);
  return snap;
}

void TPictureSnapshot::CheckSameSize(const TXBitmap& picture) const {
  if (picture.Width() != width_ || picture.Height() != height_ || picture.Stride() != stride_)
    throw std::logic_error("a partial picture copy belongs to a picture of another size");
}

void TPictureSnapshot::Cover(const TXBitmap& picture, const TRect& rect,
                             const TPictureSnapshot* previous) {
  CheckSameSize(picture);
  const int left = std::max(rect.Left, 0);
  const int top = std::max(rect.Top, 0);
  const int right = std::min(rect.Right, width_);
  const int bottom = std::min(rect.Bottom, height_);
  if (left >= right || top >= bottom) return;
  std::vector<std::size_t> wanted;
  for (int ty = top / kTileHeight; ty <= (bottom - 1) / kTileHeight; ++ty)
    for (int tx = left / kTileWidth; tx <= (right - 1) / kTileWidth; ++tx) {
      const std::size_t i = static_cast<std::size_t>(ty) * tileColumns_ + tx;
      if (!tiles_[i].Get()) wanted.push_back(i);
    }
  AddTiles(picture, wanted, previous);
}

TPictureSnapshot TPictureSnapshot::TakeSameTiles(const TXBitmap& picture,
                                                 const TPictureSnapshot* previous) const {
  CheckSameSize(picture);
  TPictureSnapshot snap = Partial(picture);
  std::vector<std::size_t> held;
  for (std::size_t i = 0; i < tiles_.size(); ++i)
    if (tiles_[i].Get()) held.push_back(i);
  snap.AddTiles(picture, held, previous);
  return snap;
}

bool TPictureSnapshot::Complete() const {
  return std::all_of(tiles_.begin(), tiles_.end(), [](const TTileRef& t) { return t.Get(); });
}

void TPictureSnapshot::AddTiles(const TXBitmap& picture, const std::vector<std::size_t>& wanted,
                                const TPictureSnapshot* previous) {
  if (wanted.empty()) return;
  const int columns = tileColumns_;
  auto spanOf = [&](std::size_t index) {
    return SpanOf(static_cast<int>(index % columns), static_cast<int>(index / columns), columns,
                  stride_, height_, kTileWidth, kTileHeight);
  };
  // Whole rows of tiles per parallel chunk for a whole picture; small sets stay on this thread.
  const std::size_t wantedBytes = wanted.size() * kTileWidth * kTileHeight * 3;
  auto run = [&](const std::function<void(int, int)>& body) {
    const int count = static_cast<int>(wanted.size());
    if (wantedBytes < kParallelBytes)
      body(0, count);
    else
      ParallelFor(0, count, columns, body);
  };

  // Pass 1: share every tile whose bytes equal the previous snapshot's. Same size means the
  // same tile grid, so tiles at the same index cover the same bytes. A tile whose block is
  // mostly unused is copied instead, so that the block can go once the older snapshots go:
  // without this a few long-unchanged tiles could keep many nearly empty blocks alive.
  // Each chunk writes only its own slots, so the outcome is the same on any number of
  // threads (block counts only fall when tiles are freed, never while tiles are added).
  if (previous && previous->width_ == width_ && previous->height_ == height_) {
    run([&](int begin, int end) {
      for (int k = begin; k < end; ++k) {
        const std::size_t i = wanted[k];
        const TTile* old = previous->tiles_[i].Get();
        if (!old) continue;
        if (old->Block->Live.load(std::memory_order_relaxed) * 2 < old->Block->TileCount) continue;
        const TTileSpan s = spanOf(i);
        bool same = true;
        for (int r = 0; r < s.Rows && same; ++r)
          same = std::memcmp(old->Bytes + r * s.ByteWidth,
                             picture.ScanLine(s.Top + r) + s.ByteOffset, s.ByteWidth) == 0;
        if (same) tiles_[i] = previous->tiles_[i].Share();
      }
    });
  }

  // One block for all new tiles: headers first, then the bytes of each tile.
  std::vector<std::size_t> fresh;
  for (std::size_t i : wanted)
    if (!tiles_[i].Get()) fresh.push_back(i);
  if (fresh.empty()) return;
  std::size_t bytes = AlignUp(sizeof(TTileBlock) + fresh.size() * sizeof(TTile));
  for (std::size_t i : fresh) {
    const TTileSpan s = spanOf(i);
    bytes += AlignUp(s.ByteWidth * s.Rows);
  }
  auto* raw = static_cast<std::uint8_t*>(AllocateHugePageBytes(bytes));
  if (!raw) throw std::bad_alloc();
  auto* block =
      new (raw) TTileBlock{{static_cast<int>(fresh.size())}, static_cast<int>(fresh.size()), bytes};
  auto* headers = reinterpret_cast<TTile*>(raw + sizeof(TTileBlock));
  std::uint8_t* data = raw + AlignUp(sizeof(TTileBlock) + fresh.size() * sizeof(TTile));
  for (std::size_t k = 0; k < fresh.size(); ++k) {
    const TTileSpan s = spanOf(fresh[k]);
    TTile* tile = new (headers + k) TTile{{1}, block, data, s.ByteWidth * s.Rows};
    data += AlignUp(tile->Size);
    tiles_[fresh[k]] = TTileRef(tile);
  }

  // Pass 2: copy the new tiles' bytes.
  const int freshCount = static_cast<int>(fresh.size());
  auto copy = [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      const TTileSpan s = spanOf(fresh[k]);
      TTile* tile = headers + k;
      for (int r = 0; r < s.Rows; ++r)
        std::memcpy(tile->Bytes + r * s.ByteWidth, picture.ScanLine(s.Top + r) + s.ByteOffset,
                    s.ByteWidth);
    }
  };
  if (bytes < kParallelBytes)
    copy(0, freshCount);
  else
    ParallelFor(0, freshCount, columns, copy);
}

void TPictureSnapshot::Restore(TXBitmap& picture) const {
  if (!Complete()) CheckSameSize(picture);
  GiveSize(picture, width_, height_);
  if (tiles_.empty()) return;

  const int tileRows = static_cast<int>(tiles_.size()) / tileColumns_;
  const bool stream = picture.ByteSize() >= kStreamBytes;
  RunTileRows(tileRows, picture.ByteSize(), [&](int rowBegin, int rowEnd) {
    for (int ty = rowBegin; ty < rowEnd; ++ty)
      for (int tx = 0; tx < tileColumns_; ++tx) {
        const TTileSpan s = SpanOf(tx, ty, tileColumns_, stride_, height_, kTileWidth, kTileHeight);
        const TTile* tile = tiles_[static_cast<std::size_t>(ty) * tileColumns_ + tx].Get();
        if (!tile) continue;
        for (int r = 0; r < s.Rows; ++r) {
          std::uint8_t* dst = picture.ScanLine(s.Top + r) + s.ByteOffset;
          const std::uint8_t* src = tile->Bytes + r * s.ByteWidth;
          if (stream)
            StreamCopy(dst, src, s.ByteWidth);
          else
            std::memcpy(dst, src, s.ByteWidth);
        }
      }
    if (stream) StreamFence();
  });
}

std::size_t TPictureSnapshot::OwnBytes() const {
  std::size_t bytes = 0;
  for (const TTileRef& t : tiles_)
    if (t.Get() && t.Get()->Refs.load(std::memory_order_relaxed) == 1) bytes += t.Get()->Size;
  return bytes;
}

std::size_t TPictureSnapshot::SharedBytes() const {
  std::size_t bytes = 0;
  for (const TTileRef& t : tiles_)
    if (t.Get() && t.Get()->Refs.load(std::memory_order_relaxed) > 1) bytes += t.Get()->Size;
  return bytes;
}

std::size_t TPictureSnapshot::DistinctBytes(std::span<const TPictureSnapshot* const> snapshots) {
  std::unordered_set<const TTile*> seen;
  std::size_t bytes = 0;
  for (const TPictureSnapshot* snap : snapshots)
    if (snap)
      for (const TTileRef& t : snap->tiles_)
        if (t.Get() && seen.insert(t.Get()).second) bytes += t.Get()->Size;
  return bytes;
}

std::size_t TPictureSnapshot::HeldBytes(std::span<const TPictureSnapshot* const> snapshots) {
  std::unordered_set<const TTileBlock*> seen;
  std::size_t bytes = 0;
  for (const TPictureSnapshot* snap : snapshots)
    if (snap)
      for (const TTileRef& t : snap->tiles_)
        if (t.Get() && seen.insert(t.Get()->Block).second) bytes += t.Get()->Block->Bytes;
  return bytes;
}

}  // namespace vl
