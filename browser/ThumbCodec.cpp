// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/ThumbCodec.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "imaging/BitmapUtils.h"
#include "imaging/JpegCodec.h"
#include "imaging/MemoryBudget.h"
#include "imaging/PictureCodecs.h"
#include "imaging/PictureColour.h"
#include "imaging/PictureMetadata.h"
#include "imaging/SafeFile.h"
#include "imaging/XBitmap.h"

namespace vl {
namespace {

// Holds the address of the pointer, not its value, because open_memstream sets the buffer only
// after this guard is made.
struct TFreeBuffer {
  char** Buffer;
  ~TFreeBuffer() { std::free(*Buffer); }
};

}  // namespace

// Tries 8, 4, then 2. For a 160 x 120 thumbnail, 4000 x 3000 gives 500 x 375 at 8, which reaches
// 320 x 240; 1000 x 750 fails at 8 and at 4 (250 x 188) and gets 2.
int ThumbnailJpegScale(int width, int height, int thumbWidth, int thumbHeight) {
  for (int denom = 8; denom > 1; denom /= 2) {
    // libjpeg's reduced size is the full size divided and rounded up.
    const int w = (width + denom - 1) / denom, h = (height + denom - 1) / denom;
    if (w >= 2 * thumbWidth && h >= 2 * thumbHeight) return denom;
  }
  return 1;
}

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

std::uint64_t PixelBytes(std::int64_t width, std::int64_t height) {
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3;
}

// A raw file's preview serving the thumbnail is read alone: LibRaw holds it twice (as it is in
// the file and as it gives it) and it is decoded, at most at full size. Otherwise the picture is
// demosaiced: LibRaw holds the raw samples (about the file), a four-channel 16-bit picture (8
// bytes a pixel) and its 8-bit output (3) beside ours.
std::uint64_t RawDecodeBytes(const TPictureHeader& header, std::uint64_t fileSize, int thumbWidth,
                             int thumbHeight) {
  if (header.EmbeddedWidth >= 2 * thumbWidth && header.EmbeddedHeight >= 2 * thumbHeight)
    return 2 * header.EmbeddedBytes + PixelBytes(header.EmbeddedWidth, header.EmbeddedHeight);
  return fileSize + 5 * PixelBytes(header.Width, header.Height);
}

// What a decode holds at its peak, besides the small thumbnail.
std::uint64_t DecodeBytes(const TPictureHeader& header, std::uint64_t fileSize, bool byRows,
                          int jpegScale) {
  const std::int64_t w = header.Width, h = header.Height;
  if (header.Format == TPictureFormat::Jpeg) {
    const std::uint64_t coefficients = header.Progressive ? PixelBytes(w, h) : 0;
    return fileSize + PixelBytes((w + jpegScale - 1) / jpegScale, (h + jpegScale - 1) / jpegScale) +
           coefficients;
  }
  if (byRows) return TAreaAverageRows::WorkingBytes(header.Width, header.Height);
  // The whole file in memory and the picture; an interlaced PNG with alpha also holds its
  // four-byte rows until the last pass.
  const std::uint64_t rgba = header.Alpha ? PixelBytes(w, h) * 4 / 3 : 0;
  return fileSize + PixelBytes(w, h) + rgba;
}

std::string Megabytes(std::uint64_t bytes) {
  return std::to_string((bytes + kMiB - 1) / kMiB) + " MB";
}

std::vector<std::uint8_t> ReadWholeFile(const TPictureFileReader& file) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

TMemoryBudget::TLease TakeBudget(const TPictureHeader& header, std::uint64_t bytes) {
  TMemoryBudget& budget = ThumbnailMemoryBudget();
  if (!budget.Fits(bytes))
    throw EXBitmapError("The picture of " + std::to_string(header.Width) + " x " +
                        std::to_string(header.Height) + " pixels needs " + Megabytes(bytes) +
                        " to be read, more than the " + Megabytes(budget.Total()) +
                        " thumbnails may use.");
  return budget.Take(bytes);
}

std::uint64_t PhysicalMemory() {
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace

TMemoryBudget& ThumbnailMemoryBudget() {
  static TMemoryBudget budget(
      std::clamp<std::uint64_t>(PhysicalMemory() / 4, 64 * kMiB, 512 * kMiB));
  return budget;
}

void LoadThumbnailPicture(const std::string& path, const TThumbnailFit& fit, TXBitmap& picture,
                          std::int32_t& width, std::int32_t& height, int& thumbWidth,
                          int& thumbHeight, TCaptureInfo* capture, TPictureColour* colour) {
  const std::unique_ptr<TPictureFileReader> file = OpenPictureFile(path);
  const TPictureHeader header = ReadPictureHeader(*file);
  fit(header.Width, header.Height, thumbWidth, thumbHeight);
  if (thumbWidth <= 0 || thumbHeight <= 0)
    throw EInvalidGraphic("The picture of " + std::to_string(header.Width) + " x " +
                          std::to_string(header.Height) + " pixels is too thin for a thumbnail.");
  width = header.Width;
  height = header.Height;
  const bool reduced = thumbWidth < header.Width || thumbHeight < header.Height;
  const bool byRows = header.ByRows && reduced;
  const int jpegScale =
      header.Format == TPictureFormat::Jpeg
          ? ThumbnailJpegScale(header.Width, header.Height, thumbWidth, thumbHeight)
          : 1;
  const std::uint64_t decodeBytes =
      header.Format == TPictureFormat::Raw
          ? RawDecodeBytes(header, file->Size(), thumbWidth, thumbHeight)
          : DecodeBytes(header, file->Size(), byRows, jpegScale);
  const TMemoryBudget::TLease lease = TakeBudget(header, decodeBytes);
  if (byRows) {
    if (capture) *capture = ReadCaptureInfo(*file, path);
    if (colour) *colour = ReadPictureColour(*file, header.Format);
    TAreaAverageRows reduction(thumbWidth, thumbHeight);
    ReadPictureRows(*file, header, reduction);
    picture = std::move(reduction.Result());
    return;
  }
  // As for JPEG: twice the thumbnail's size keeps the area average's detail.
  if (const TPictureCodec& codec = CodecOf(header.Format); codec.ReadReduced && reduced) {
    codec.ReadReduced(*file, 2 * thumbWidth, 2 * thumbHeight, picture, {});
    return;
  }
  const std::vector<std::uint8_t> bytes = ReadWholeFile(*file);
  if (capture) *capture = ReadCaptureInfo(bytes);
  if (colour) *colour = ReadPictureColour(TBytes(bytes), header.Format);
  if (header.Format == TPictureFormat::Jpeg) {
    ReadJpeg(bytes, picture, {}, nullptr, jpegScale);
    return;
  }
  std::unique_ptr<TGraphicLoadOptions> options;
  ReadPicture(bytes, TLoadFormat::ByContent, picture, options);
}

void ShrinkPicture(TXBitmap& picture, int width, int height) {
  ShrinkInPlace(picture, width, height);
}

std::vector<std::uint8_t> EncodeThumbnailJpeg(const TXBitmap& picture) {
  char* buffer = nullptr;
  std::size_t size = 0;
  TFreeBuffer release{&buffer};
  std::FILE* out = open_memstream(&buffer, &size);
  if (!out) throw EXBitmapError("Out of memory");
  try {
    WriteJpeg(picture, out, kThumbnailJpegQuality);
  } catch (...) {
    std::fclose(out);
    throw;
  }
  // Closing flushes the stream and makes buffer and size final, so it must come before they are
  // used. The bytes are copied into the result before the guard frees the buffer.
  if (std::fclose(out) != 0) throw EXBitmapError("Out of memory");
  return {reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size};
}

void ThumbnailJpegSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  ReadJpegSize(TBytes(data, size), width, height);
}

// Exceptions end here as false, whereas ThumbnailJpegSize lets them reach its caller.
bool DecodeThumbnailJpeg(const std::uint8_t* data, std::size_t size, TXBitmap& picture) {
  try {
    // A thumbnail is never larger than a cell; the limit keeps a damaged stream small.
    TCodecLimits limits;
    limits.MaxSide = 4096;
    limits.MaxPixels = 4096 * 4096;
    ReadJpeg(TBytes(data, size), picture, limits);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace vl
