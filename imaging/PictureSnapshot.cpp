#include "imaging/PictureSnapshot.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Only the whole huge pages inside the block can be advised; the advice is a hint.
void AdviseHugePages(void* block, std::size_t bytes) {
  constexpr std::uintptr_t kHugePage = 2 << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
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

}  // namespace

// ---- copy-on-write chains ------------------------------------------------------------------

namespace {

std::atomic<bool> gCopyOnWrite{true};
std::atomic<bool> gMergeFails{false};

std::size_t PageBytes() {
  static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

/// Bytes that differ from the next newer state: runs sorted by offset, never overlapping.
struct TRun {
  std::size_t Offset;  ///< in the picture's buffer
  std::size_t Length;
  std::size_t Data;  ///< where the run's bytes start in TDiff::Bytes
};

/// Bytes left uninitialised (a diff after a whole-picture effect is as large as the picture,
/// and every byte is written at once); large ones in huge pages where the kernel allows.
class TByteBuffer {
 public:
  /// Throws std::bad_alloc; the old bytes are gone either way.
  void Allocate(std::size_t n) {
    data_.reset();
    size_ = 0;
    if (n == 0) return;
    data_.reset(static_cast<std::uint8_t*>(std::malloc(n)));
    if (!data_) throw std::bad_alloc();
    AdviseHugePages(data_.get(), n);
    size_ = n;
  }
  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::size_t size() const { return size_; }

 private:
  struct TFree {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t[], TFree> data_;
  std::size_t size_ = 0;
};

struct TDiff {
  std::vector<TRun> Runs;
  TByteBuffer Bytes;
  /// Set when the bytes of a newer state could not be handed to this one (no memory): this
  /// state can no longer be restored.
  bool Lost = false;

  bool Empty() const { return Runs.empty(); }
  std::size_t ByteCount() const {
    std::size_t n = 0;
    for (const TRun& r : Runs)
      n += r.Length;
    return n;
  }
  std::size_t HeldBytes() const { return Bytes.size() + Runs.capacity() * sizeof(TRun); }
  void ApplyTo(std::uint8_t* buffer) const {
    for (const TRun& r : Runs)
      std::memcpy(buffer + r.Offset, Bytes.data() + r.Data, r.Length);
  }
};

/// then applied after first, as one diff: where both hold bytes, then's win.
TDiff Merge(const TDiff& first, const TDiff& then) {
  struct TPiece {
    std::size_t Offset, Length;
    const std::uint8_t* Bytes;
  };
  std::vector<TPiece> pieces;
  pieces.reserve(first.Runs.size() + then.Runs.size());
  for (const TRun& r : then.Runs)
    pieces.push_back({r.Offset, r.Length, then.Bytes.data() + r.Data});
  const auto endOf = [&](std::size_t j) { return then.Runs[j].Offset + then.Runs[j].Length; };
  std::size_t j = 0;
  for (const TRun& a : first.Runs) {
    std::size_t pos = a.Offset;
    const std::size_t end = a.Offset + a.Length;
    while (j < then.Runs.size() && endOf(j) <= pos)
      ++j;
    // The parts of a that no run of then covers.
    for (std::size_t k = j; pos < end;) {
      if (k < then.Runs.size() && then.Runs[k].Offset < end) {
        if (then.Runs[k].Offset > pos)
          pieces.push_back(
              {pos, then.Runs[k].Offset - pos, first.Bytes.data() + a.Data + (pos - a.Offset)});
        pos = std::max(pos, endOf(k));
        ++k;
      } else {
        pieces.push_back({pos, end - pos, first.Bytes.data() + a.Data + (pos - a.Offset)});
        pos = end;
      }
    }
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const TPiece& x, const TPiece& y) { return x.Offset < y.Offset; });
  TDiff out;
  std::size_t total = 0;
  for (const TPiece& p : pieces)
    total += p.Length;
  out.Runs.reserve(pieces.size());
  out.Bytes.Allocate(total);
  std::size_t at = 0;
  for (const TPiece& p : pieces) {
    out.Runs.push_back({p.Offset, p.Length, at});
    std::memcpy(out.Bytes.data() + at, p.Bytes, p.Length);
    at += p.Length;
  }
  return out;
}

}  // namespace

/// The memory file all snapshots of one picture refer to, and the buffer mapped onto it.
struct TCowChain {
  std::mutex Lock;
  int Fd = -1;
  std::uint8_t* Base = nullptr;  ///< a shared mapping of the whole file
  std::size_t MapBytes = 0;
  std::size_t ByteSize = 0;
  int Width = 0;
  int Height = 0;
  /// The buffer this chain mapped privately onto the file, and its stamp right after. The
  /// buffer's pages that are not private copies are the file's: every byte written to the
  /// file must first be copied privately into this buffer, or the picture would change.
  /// (After DetachLive all of its pages are private.)
  std::uint8_t* Live = nullptr;
  std::uint64_t Stamp = 0;
  /// The diffs of the snapshots, oldest first; the newest state is the file plus the last.
  std::vector<TDiff*> States;

  TCowChain() = default;
  TCowChain(const TCowChain&) = delete;
  TCowChain& operator=(const TCowChain&) = delete;
  ~TCowChain() {
    if (Base) munmap(Base, MapBytes);
    if (Fd >= 0) close(Fd);
  }
};

struct TPictureSnapshot::TCowNode {
  std::shared_ptr<TCowChain> Chain;
  TDiff Diff;
};

namespace {

bool ChainMapsPicture(const TCowChain& c, const TXBitmap& picture) {
  return picture.Width() == c.Width && picture.Height() == c.Height && picture.Bits() == c.Live &&
         picture.BufferStamp() == c.Stamp;
}

// Maps part of the live buffer onto the file again, which drops its private copies. Should
// the kernel fail after it took the old pages away, the file's bytes (the ones wanted in every
// caller) are copied into fresh memory there instead; without even that, the picture is lost.
void MapOntoBase(TCowChain& c, std::size_t offset, std::size_t length) {
  void* at = c.Live + offset;
  if (mmap(at, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, c.Fd,
           static_cast<off_t>(offset)) != MAP_FAILED)
    return;
  if (mmap(at, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1, 0) ==
      MAP_FAILED) {
    std::fputs("Picture undo: cannot map the picture's memory again.\n", stderr);
    std::abort();
  }
  std::memcpy(at, c.Base + offset, length);
}

// Gives the live buffer private copies of [offset, offset + length) (whole pages), so that
// writing these bytes of the file leaves the picture alone. True also when nothing is mapped
// there any more (the picture's buffer was freed); false when it cannot be made sure.
bool MakeLivePrivate(TCowChain& c, std::size_t offset, std::size_t length) {
  if (madvise(c.Live + offset, length, MADV_POPULATE_WRITE) == 0) return true;
  if (errno != ENOMEM) return false;
  // ENOMEM is both "not mapped" and "out of memory"; mincore tells them apart.
  std::vector<unsigned char> resident(length / PageBytes() + 1);
  return mincore(c.Live + offset, length, resident.data()) != 0 && errno == ENOMEM;
}

// Folds the newest state's diff into the file, so that the newest state is the file itself.
// Runs whose pages cannot be made private in the live buffer stay in the diff.
void FoldNewest(TCowChain& c) {
  if (c.States.empty()) return;
  TDiff& d = *c.States.back();
  if (d.Empty()) return;
  const std::size_t page = PageBytes();
  std::vector<TRun> kept;
  for (const TRun& r : d.Runs) {
    const std::size_t first = r.Offset / page * page;
    const std::size_t end = (r.Offset + r.Length + page - 1) / page * page;
    if (MakeLivePrivate(c, first, end - first))
      std::memcpy(c.Base + r.Offset, d.Bytes.data() + r.Data, r.Length);
    else
      kept.push_back(r);
  }
  if (kept.empty())
    d = TDiff();
  else
    d.Runs = std::move(kept);
}

// Which pages of the live buffer may differ from the file: private copies (present and not a
// file page) and pages swapped out. False when /proc/self/pagemap cannot be read.
bool PrivatePageFlags(const std::uint8_t* address, std::size_t pages,
                      std::vector<std::uint8_t>& isPrivate) {
  const int fd = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::vector<std::uint64_t> entries(pages);
  const std::size_t first = reinterpret_cast<std::uintptr_t>(address) / PageBytes();
  std::size_t done = 0;
  while (done < pages * 8) {
    const ssize_t n = pread(fd, reinterpret_cast<char*>(entries.data()) + done, pages * 8 - done,
                            static_cast<off_t>(first * 8 + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  if (done != pages * 8) return false;
  constexpr std::uint64_t kPresent = 1ULL << 63, kSwapped = 1ULL << 62, kFilePage = 1ULL << 61;
  isPrivate.resize(pages);
  for (std::size_t i = 0; i < pages; ++i) {
    const std::uint64_t e = entries[i];
    isPrivate[i] = ((e & kPresent) && !(e & kFilePage)) || (e & kSwapped);
  }
  return true;
}

std::size_t FirstDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 64 <= n && std::memcmp(a + i, b + i, 64) == 0; i += 64) {
  }
  for (; i < n && a[i] == b[i]; ++i) {
  }
  return i;
}

// One past the last byte that differs; 0 when none does.
std::size_t LastDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  std::size_t i = n;
  for (; i >= 64 && std::memcmp(a + i - 64, b + i - 64, 64) == 0; i -= 64) {
  }
  for (; i > 0 && a[i - 1] == b[i - 1]; --i) {
  }
  return i;
}

// Runs a loop over count items on the pool when they hold enough bytes to pay for it.
void RunItems(std::size_t count, std::size_t bytes, int chunk,
              const std::function<void(int, int)>& body) {
  if (bytes < kParallelBytes)
    body(0, static_cast<int>(count));
  else
    ParallelFor(0, static_cast<int>(count), chunk, body);
}

// A new chain for the picture: its bytes written to a memory file, which is then mapped over
// the buffer. Null when the file cannot be made; the picture is untouched then.
std::shared_ptr<TCowChain> NewChain(TXBitmap& picture) {
  auto c = std::make_shared<TCowChain>();
  c->Width = picture.Width();
  c->Height = picture.Height();
  c->ByteSize = picture.ByteSize();
  c->MapBytes = TXBitmap::MappedBytes(c->ByteSize);
  c->Fd = memfd_create("vermilux-undo", MFD_CLOEXEC);
  if (c->Fd < 0 || ftruncate(c->Fd, static_cast<off_t>(c->MapBytes)) != 0) return nullptr;
  // pwrite fills the file without faulting in a mapping page by page.
  constexpr std::size_t kPiece = 4 << 20;
  const int pieces = static_cast<int>((c->ByteSize + kPiece - 1) / kPiece);
  std::atomic<bool> written{true};
  ParallelFor(0, pieces, 1, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      std::size_t at = static_cast<std::size_t>(i) * kPiece;
      const std::size_t stop = std::min(c->ByteSize, at + kPiece);
      while (at < stop) {
        const ssize_t n = pwrite(c->Fd, picture.Bits() + at, stop - at, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          written = false;
          return;
        }
        at += static_cast<std::size_t>(n);
      }
    }
  });
  if (!written) return nullptr;
  // Populated at once: faulting the view in page by page from several threads at a time (in
  // a comparison of every page after an effect) contends on the page-table locks.
  void* base =
      mmap(nullptr, c->MapBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, c->Fd, 0);
  if (base == MAP_FAILED) return nullptr;
  c->Base = static_cast<std::uint8_t*>(base);
  c->Live = picture.Bits();
  MapOntoBase(*c, 0, c->MapBytes);
  // Any older chain that mapped this buffer must no longer take it for its own.
  c->Stamp = picture.RenewBufferStamp();
  return c;
}

// The pages the picture wrote since the newest snapshot become the newest's diff (the file's
// old bytes), the file takes the picture's bytes and those pages are mapped onto it again.
// False when the newest state is not the file (a diff could not be folded). Throws
// std::bad_alloc before anything changed.
bool TakeIncremental(TCowChain& c, TDiff& newest) {
  FoldNewest(c);
  if (!newest.Empty()) return false;
  const std::size_t page = PageBytes();
  const std::size_t pages = c.MapBytes / page;
  std::vector<std::uint8_t> isPrivate;
  std::vector<std::size_t> candidates;
  if (PrivatePageFlags(c.Live, pages, isPrivate)) {
    for (std::size_t i = 0; i < pages; ++i)
      if (isPrivate[i]) candidates.push_back(i);
  } else {
    candidates.resize(pages);  // every page compared
    for (std::size_t i = 0; i < pages; ++i)
      candidates[i] = i;
  }

  // Per page the span from the first to the last differing byte; chunks of pages keep their
  // own lists, so the outcome does not depend on the threads.
  constexpr int kChunk = 64;
  const int chunks = static_cast<int>((candidates.size() + kChunk - 1) / kChunk);
  std::vector<std::vector<TRun>> found(static_cast<std::size_t>(chunks));
  RunItems(static_cast<std::size_t>(chunks), candidates.size() * page * kChunk / 4, 1,
           [&](int begin, int end) {
             for (int ch = begin; ch < end; ++ch) {
               const std::size_t stop =
                   std::min(candidates.size(), static_cast<std::size_t>(ch + 1) * kChunk);
               for (std::size_t k = static_cast<std::size_t>(ch) * kChunk; k < stop; ++k) {
                 const std::size_t lo = candidates[k] * page;
                 if (lo >= c.ByteSize) continue;
                 const std::size_t n = std::min(page, c.ByteSize - lo);
                 const std::size_t a = FirstDifference(c.Live + lo, c.Base + lo, n);
                 if (a == n) continue;
                 const std::size_t b = LastDifference(c.Live + lo, c.Base + lo, n);
                 std::vector<TRun>& runs = found[static_cast<std::size_t>(ch)];
                 if (!runs.empty() && runs.back().Offset + runs.back().Length == lo + a)
                   runs.back().Length += b - a;
                 else
                   runs.push_back({lo + a, b - a, 0});
               }
             }
           });
  TDiff diff;
  std::size_t total = 0, count = 0;
  for (const auto& runs : found) {
    count += runs.size();
    for (const TRun& r : runs)
      total += r.Length;
  }
  diff.Runs.reserve(count);
  diff.Bytes.Allocate(total);  // the last allocation: nothing has changed yet
  // Adjacent runs are joined up to a size that still spreads the copies below over threads.
  constexpr std::size_t kLongRun = 256 << 10;
  for (const auto& runs : found)
    for (const TRun& r : runs) {
      if (!diff.Runs.empty() && diff.Runs.back().Offset + diff.Runs.back().Length == r.Offset &&
          diff.Runs.back().Length < kLongRun)
        diff.Runs.back().Length += r.Length;
      else
        diff.Runs.push_back({r.Offset, r.Length, 0});
    }
  std::size_t at = 0;
  for (TRun& r : diff.Runs) {
    r.Data = at;
    at += r.Length;
  }

  // The file's old bytes into the diff, then the picture's into the file: only pages the
  // picture holds private copies of are written.
  RunItems(diff.Runs.size(), total, 4, [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      const TRun& r = diff.Runs[static_cast<std::size_t>(k)];
      std::memcpy(diff.Bytes.data() + r.Data, c.Base + r.Offset, r.Length);
      std::memcpy(c.Base + r.Offset, c.Live + r.Offset, r.Length);
    }
  });

  // The private copies go; runs of candidates with short gaps are mapped at once (a page in a
  // gap is the file's already, so mapping it again changes nothing).
  constexpr std::size_t kGap = 16;
  for (std::size_t k = 0; k < candidates.size();) {
    std::size_t last = k;
    while (last + 1 < candidates.size() && candidates[last + 1] - candidates[last] <= kGap)
      ++last;
    MapOntoBase(c, candidates[k] * page, (candidates[last] - candidates[k] + 1) * page);
    k = last + 1;
  }
  newest = std::move(diff);
  return true;
}

// Gives the live buffer private anonymous memory with the same bytes (huge pages where the
// kernel allows), so that an effect writing every page pays no copy-on-write fault per page.
// Right after a take the file holds exactly the picture's bytes, so the buffer is simply
// replaced and filled from the file; the chain keeps it, and the next take compares every page.
void DetachLive(TCowChain& c) {
  if (mmap(c.Live, c.MapBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1,
           0) == MAP_FAILED) {
    MapOntoBase(c, 0, c.MapBytes);
    return;
  }
  AdviseHugePages(c.Live, c.MapBytes);
  constexpr std::size_t kPiece = 1 << 20;
  const int pieces = static_cast<int>((c.MapBytes + kPiece - 1) / kPiece);
  ParallelFor(0, pieces, 1, [&](int begin, int end) {
    const std::size_t from = static_cast<std::size_t>(begin) * kPiece;
    const std::size_t to = std::min(c.MapBytes, static_cast<std::size_t>(end) * kPiece);
    std::memcpy(c.Live + from, c.Base + from, to - from);
  });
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

void RestoreCow(TCowChain& c, const TDiff* state, TXBitmap& picture) {
  std::lock_guard<std::mutex> lock(c.Lock);
  for (auto it = c.States.rbegin(); it != c.States.rend(); ++it) {
    if ((*it)->Lost) throw EXBitmapError("This undo step was lost for lack of memory.");
    if (*it == state) break;
  }
  if (ChainMapsPicture(c, picture)) {
    MapOntoBase(c, 0, c.MapBytes);  // the whole buffer is the file again
  } else {
    GiveSize(picture, c.Width, c.Height);
    std::uint8_t* dst = picture.Bits();
    const std::size_t rows = static_cast<std::size_t>(c.Height);
    const std::size_t stride = c.ByteSize / rows;
    constexpr int kRows = 64;
    ParallelFor(0, c.Height, kRows, [&](int begin, int end) {
      StreamCopy(dst + begin * stride, c.Base + begin * stride,
                 static_cast<std::size_t>(end - begin) * stride);
      StreamFence();
    });
  }
  // Newest first, so the older diffs overwrite.
  for (auto it = c.States.rbegin(); it != c.States.rend(); ++it) {
    (*it)->ApplyTo(picture.Bits());
    if (*it == state) break;
  }
}

std::size_t BaseFileBytes(const TCowChain& c) {
  struct stat st {};
  if (fstat(c.Fd, &st) != 0) return c.MapBytes;
  return static_cast<std::size_t>(st.st_blocks) * 512;
}

}  // namespace

void TPictureSnapshot::TCowNodeDeleter::operator()(TCowNode* node) const {
  // Declared before the lock, so the node (maybe the chain's last owner) goes after it.
  std::unique_ptr<TCowNode> owned(node);
  if (!node->Chain) return;  // a take that did not get as far as a chain
  TCowChain& c = *node->Chain;
  std::lock_guard<std::mutex> lock(c.Lock);
  auto it = std::find(c.States.begin(), c.States.end(), &node->Diff);
  if (it == c.States.end()) return;
  const bool newest = it + 1 == c.States.end();
  // The next older state was this one with the older diff applied: it takes this one's too.
  // Without memory for that (a destructor cannot report it) the older state is lost, not the
  // picture: restoring it fails with a message.
  if (it != c.States.begin()) {
    TDiff& older = **(it - 1);
    if (node->Diff.Lost) {
      older.Lost = true;
    } else if (!node->Diff.Empty() && !older.Lost) {
      try {
        if (gMergeFails) throw std::bad_alloc();
        older = Merge(node->Diff, older);
      } catch (const std::bad_alloc&) {
        older.Lost = true;
      }
    }
  }
  c.States.erase(it);
  if (newest) FoldNewest(c);
}

TPictureSnapshot::TPictureSnapshot(TPictureSnapshot&& other) noexcept = default;
TPictureSnapshot& TPictureSnapshot::operator=(TPictureSnapshot&& other) noexcept = default;
TPictureSnapshot::~TPictureSnapshot() = default;

void TPictureSnapshot::SetCopyOnWriteEnabled(bool enabled) {
  gCopyOnWrite = enabled;
}

void TPictureSnapshot::SetMergeFailsForTesting(bool fails) {
  gMergeFails = fails;
}

bool TPictureSnapshot::CopyOnWriteEnabled() {
  return gCopyOnWrite;
}

TPictureSnapshot TPictureSnapshot::Take(TXBitmap& picture, const TPictureSnapshot* previous,
                                        TComingChange change) {
  if (!gCopyOnWrite || !picture.HasMappedBuffer()) return TakeTiles(picture, previous);
  // A new chain maps the picture onto its base and a change of every pixel would map it back
  // at once: a plain copy costs a fraction of both.
  if (change == TComingChange::Whole && !(previous && previous->cow_))
    return TakeTiles(picture, previous);
  TPictureSnapshot snap;
  snap.width_ = picture.Width();
  snap.height_ = picture.Height();
  snap.stride_ = picture.Stride();
  snap.cow_.reset(new TCowNode);
  if (previous && previous->cow_) {
    TCowChain& c = *previous->cow_->Chain;
    std::lock_guard<std::mutex> lock(c.Lock);
    if (c.States.back() == &previous->cow_->Diff && ChainMapsPicture(c, picture)) {
      c.States.reserve(c.States.size() + 1);
      if (TakeIncremental(c, previous->cow_->Diff)) {
        snap.cow_->Chain = previous->cow_->Chain;
        c.States.push_back(&snap.cow_->Diff);
        if (change == TComingChange::Whole) DetachLive(c);
        return snap;
      }
    }
  }
  if (std::shared_ptr<TCowChain> c = NewChain(picture)) {
    c->States.push_back(&snap.cow_->Diff);
    if (change == TComingChange::Whole) DetachLive(*c);
    snap.cow_->Chain = std::move(c);
    return snap;
  }
  snap.cow_.reset();
  return TakeTiles(picture, previous);
}

std::size_t TPictureSnapshot::PrivateBytes(const TXBitmap& picture) {
  if (!picture.Bits()) return 0;
  if (!picture.HasMappedBuffer()) return picture.ByteSize();
  const std::size_t page = PageBytes();
  std::vector<std::uint8_t> isPrivate;
  if (!PrivatePageFlags(picture.Bits(), TXBitmap::MappedBytes(picture.ByteSize()) / page,
                        isPrivate))
    return picture.ByteSize();
  std::size_t n = 0;
  for (std::uint8_t p : isPrivate)
    n += p;
  return n * page;
}

TPictureSnapshot TPictureSnapshot::TakeTiles(const TXBitmap& picture,
                                             const TPictureSnapshot* previous) {
  TPictureSnapshot snap;
  snap.width_ = picture.Width();
  snap.height_ = picture.Height();
  snap.stride_ = picture.Stride();
  if (picture.Empty()) return snap;

  const int columns = (snap.width_ + kTileWidth - 1) / kTileWidth;
  const int tileRows = (snap.height_ + kTileHeight - 1) / kTileHeight;
  snap.tileColumns_ = columns;
  const std::size_t count = static_cast<std::size_t>(columns) * tileRows;
  snap.tiles_.resize(count);
  auto spanOf = [&](std::size_t index) {
    return SpanOf(static_cast<int>(index % columns), static_cast<int>(index / columns), columns,
                  snap.stride_, snap.height_, kTileWidth, kTileHeight);
  };

  // Pass 1: share every tile whose bytes equal the previous snapshot's. Same size means the
  // same tile grid, so tiles at the same index cover the same bytes. A tile whose block is
  // mostly unused is copied instead, so that the block can go once the older snapshots go:
  // without this a few long-unchanged tiles could keep many nearly empty blocks alive.
  // Each tile row writes only its own slots, so the outcome is the same on any number of
  // threads (block counts only fall when tiles are freed, never during a Take).
  if (previous && !previous->cow_ && previous->width_ == snap.width_ &&
      previous->height_ == snap.height_) {
    RunTileRows(tileRows, picture.ByteSize(), [&](int rowBegin, int rowEnd) {
      for (std::size_t i = static_cast<std::size_t>(rowBegin) * columns;
           i < static_cast<std::size_t>(rowEnd) * columns; ++i) {
        const TTile* old = previous->tiles_[i].Get();
        if (old->Block->Live.load(std::memory_order_relaxed) * 2 < old->Block->TileCount) continue;
        const TTileSpan s = spanOf(i);
        bool same = true;
        for (int r = 0; r < s.Rows && same; ++r)
          same = std::memcmp(old->Bytes + r * s.ByteWidth,
                             picture.ScanLine(s.Top + r) + s.ByteOffset, s.ByteWidth) == 0;
        if (same) snap.tiles_[i] = previous->tiles_[i].Share();
      }
    });
  }

  // One block for all new tiles: headers first, then the bytes of each tile.
  std::vector<std::size_t> fresh;
  for (std::size_t i = 0; i < count; ++i)
    if (!snap.tiles_[i].Get()) fresh.push_back(i);
  if (fresh.empty()) return snap;
  std::size_t bytes = AlignUp(sizeof(TTileBlock) + fresh.size() * sizeof(TTile));
  for (std::size_t i : fresh) {
    const TTileSpan s = spanOf(i);
    bytes += AlignUp(s.ByteWidth * s.Rows);
  }
  auto* raw = static_cast<std::uint8_t*>(std::malloc(bytes));
  if (!raw) throw std::bad_alloc();
  AdviseHugePages(raw, bytes);
  auto* block =
      new (raw) TTileBlock{{static_cast<int>(fresh.size())}, static_cast<int>(fresh.size()), bytes};
  auto* headers = reinterpret_cast<TTile*>(raw + sizeof(TTileBlock));
  std::uint8_t* data = raw + AlignUp(sizeof(TTileBlock) + fresh.size() * sizeof(TTile));
  for (std::size_t k = 0; k < fresh.size(); ++k) {
    const TTileSpan s = spanOf(fresh[k]);
    TTile* tile = new (headers + k) TTile{{1}, block, data, s.ByteWidth * s.Rows};
    data += AlignUp(tile->Size);
    snap.tiles_[fresh[k]] = TTileRef(tile);
  }

  // Pass 2: copy the new tiles' bytes.
  const int freshCount = static_cast<int>(fresh.size());
  const std::size_t freshBytes = bytes;
  auto copy = [&](int begin, int end) {
    for (int k = begin; k < end; ++k) {
      const TTileSpan s = spanOf(fresh[k]);
      TTile* tile = headers + k;
      for (int r = 0; r < s.Rows; ++r)
        std::memcpy(tile->Bytes + r * s.ByteWidth, picture.ScanLine(s.Top + r) + s.ByteOffset,
                    s.ByteWidth);
    }
  };
  if (freshBytes < kParallelBytes)
    copy(0, freshCount);
  else
    ParallelFor(0, freshCount, columns, copy);
  return snap;
}

void TPictureSnapshot::Restore(TXBitmap& picture) const {
  if (cow_) {
    RestoreCow(*cow_->Chain, &cow_->Diff, picture);
    return;
  }
  GiveSize(picture, width_, height_);
  if (tiles_.empty()) return;

  const int tileRows = static_cast<int>(tiles_.size()) / tileColumns_;
  const bool stream = picture.ByteSize() >= kStreamBytes;
  RunTileRows(tileRows, picture.ByteSize(), [&](int rowBegin, int rowEnd) {
    for (int ty = rowBegin; ty < rowEnd; ++ty)
      for (int tx = 0; tx < tileColumns_; ++tx) {
        const TTileSpan s = SpanOf(tx, ty, tileColumns_, stride_, height_, kTileWidth, kTileHeight);
        const TTile* tile = tiles_[static_cast<std::size_t>(ty) * tileColumns_ + tx].Get();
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
  if (cow_) return cow_->Diff.ByteCount();
  std::size_t bytes = 0;
  for (const TTileRef& t : tiles_)
    if (t.Get()->Refs.load(std::memory_order_relaxed) == 1) bytes += t.Get()->Size;
  return bytes;
}

std::size_t TPictureSnapshot::SharedBytes() const {
  if (cow_) return cow_->Chain->ByteSize;
  std::size_t bytes = 0;
  for (const TTileRef& t : tiles_)
    if (t.Get()->Refs.load(std::memory_order_relaxed) > 1) bytes += t.Get()->Size;
  return bytes;
}

std::size_t TPictureSnapshot::DistinctBytes(std::span<const TPictureSnapshot* const> snapshots) {
  std::unordered_set<const TTile*> seen;
  std::unordered_set<const TCowChain*> chains;
  std::size_t bytes = 0;
  for (const TPictureSnapshot* snap : snapshots)
    if (snap && snap->cow_) {
      bytes += snap->cow_->Diff.ByteCount();
      if (chains.insert(snap->cow_->Chain.get()).second) bytes += snap->cow_->Chain->ByteSize;
    } else if (snap)
      for (const TTileRef& t : snap->tiles_)
        if (seen.insert(t.Get()).second) bytes += t.Get()->Size;
  return bytes;
}

std::size_t TPictureSnapshot::HeldBytes(std::span<const TPictureSnapshot* const> snapshots) {
  std::unordered_set<const TTileBlock*> seen;
  std::unordered_set<const TCowChain*> chains;
  std::size_t bytes = 0;
  for (const TPictureSnapshot* snap : snapshots)
    if (snap && snap->cow_) {
      bytes += sizeof(TCowNode) + snap->cow_->Diff.HeldBytes();
      if (chains.insert(snap->cow_->Chain.get()).second) bytes += BaseFileBytes(*snap->cow_->Chain);
    } else if (snap)
      for (const TTileRef& t : snap->tiles_)
        if (seen.insert(t.Get()->Block).second) bytes += t.Get()->Block->Bytes;
  return bytes;
}

}  // namespace vl
