// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/BmpCodec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace vl {
namespace {

std::uint16_t U16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v);
  Put16(p + 2, v >> 16);
}

[[noreturn]] void Bad(const std::string& why) {
  throw EInvalidGraphic("Invalid bitmap: " + why + ".");
}

// One colour channel of a bit-field pixel, scaled to 0..255. Masks need not be contiguous:
// the value after the shift never exceeds mask >> shift, which is the channel's maximum.
struct TChannel {
  std::uint32_t Mask = 0;
  int Shift = 0;
  std::uint64_t Max = 0;
  explicit TChannel(std::uint32_t mask) : Mask(mask) {
    if (!mask) return;
    Shift = __builtin_ctz(mask);
    Max = mask >> Shift;
  }
  std::uint8_t Get(std::uint32_t v) const {
    if (!Mask) return 0;
    const std::uint64_t c = (v & Mask) >> Shift;
    if (Max == 255) return static_cast<std::uint8_t>(c);
    return static_cast<std::uint8_t>((c * 255 + Max / 2) / Max);
  }
};

using TPalette = std::array<TPixelTriple, 256>;  // entries past the file's table stay black

struct TLayout {
  TBmpInfoHeader Info;
  std::int64_t Width = 0, Height = 0;  // Height positive
  bool TopDown = false;
  std::uint64_t Stride = 0;  // bytes per stored row
  std::uint64_t PixelOffset = 0;
  TPalette Palette{};
};

// `head` holds the start of a file of `fileSize` bytes, at least its headers and colour table
// when the file has them.
TLayout ParseHeaders(TBytes head, std::uint64_t fileSize, const TCodecLimits& limits) {
  const std::uint8_t* d = head.data();
  const std::size_t size = head.size();
  if (size < TBmpFileHeader::kSize) throw EReadError("Stream read error");
  if (U16(d) != TBmpFileHeader::kMagic) Bad("the file does not start with \"BM\"");
  if (size < TBmpFileHeader::kSize + 4) Bad("the information header is missing");
  TLayout L;
  TBmpInfoHeader& h = L.Info;
  const std::uint8_t* ih = d + TBmpFileHeader::kSize;
  h.Size = U32(ih);
  switch (h.Size) {
    case TBmpInfoHeader::kCoreSize:
    case TBmpInfoHeader::kInfoSize:
    case TBmpInfoHeader::kV2Size:
    case TBmpInfoHeader::kV3Size:
    case TBmpInfoHeader::kV4Size:
    case TBmpInfoHeader::kV5Size:
      break;
    default:
      Bad("information header of " + std::to_string(h.Size) + " bytes is not supported");
  }
  if (size < TBmpFileHeader::kSize + h.Size) Bad("the information header is truncated");
  const bool core = h.Size == TBmpInfoHeader::kCoreSize;
  if (core) {
    h.Width = U16(ih + 4);
    h.Height = U16(ih + 6);
    h.Planes = U16(ih + 8);
    h.BitCount = U16(ih + 10);
  } else {
    h.Width = static_cast<std::int32_t>(U32(ih + 4));
    h.Height = static_cast<std::int32_t>(U32(ih + 8));
    h.Planes = U16(ih + 12);
    h.BitCount = U16(ih + 14);
    h.Compression = U32(ih + 16);
    h.SizeImage = U32(ih + 20);
    h.ClrUsed = U32(ih + 32);
  }
  std::uint64_t pos = TBmpFileHeader::kSize + h.Size;
  const std::uint32_t bpp = h.BitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    Bad(std::to_string(bpp) + " bits per pixel are not supported");
  if (core && bpp == 16) Bad("16 bits per pixel need an information header");
  switch (h.Compression) {
    case TBmpInfoHeader::kRgb:
      break;
    case TBmpInfoHeader::kRle8:
      if (bpp != 8) Bad("RLE8 compression needs 8 bits per pixel");
      break;
    case TBmpInfoHeader::kRle4:
      if (bpp != 4) Bad("RLE4 compression needs 4 bits per pixel");
      break;
    case TBmpInfoHeader::kBitFields:
    case TBmpInfoHeader::kAlphaBitFields:
      if (bpp != 16 && bpp != 32) Bad("bit fields need 16 or 32 bits per pixel");
      if (h.Size >= TBmpInfoHeader::kV2Size) {
        h.RedMask = U32(ih + 40);
        h.GreenMask = U32(ih + 44);
        h.BlueMask = U32(ih + 48);
      } else {
        // A 40-byte header is followed by the masks (and an alpha mask for the alpha form).
        const std::uint64_t maskBytes = h.Compression == TBmpInfoHeader::kAlphaBitFields ? 16 : 12;
        if (size < pos + maskBytes) Bad("the colour masks are truncated");
        h.RedMask = U32(d + pos);
        h.GreenMask = U32(d + pos + 4);
        h.BlueMask = U32(d + pos + 8);
        pos += maskBytes;
      }
      h.HasMasks = true;
      break;
    default:
      Bad("compression " + std::to_string(h.Compression) + " is not supported");
  }
  if (h.Width <= 0 || h.Height == 0)
    Bad("size " + std::to_string(h.Width) + " x " + std::to_string(h.Height) + " is not valid");
  L.Width = h.Width;
  L.TopDown = h.Height < 0;
  L.Height = L.TopDown ? -h.Height : h.Height;
  CheckCodecDimensions(L.Width, L.Height, limits, "bitmap");
  L.Stride = (static_cast<std::uint64_t>(L.Width) * bpp + 31) / 32 * 4;

  if (bpp <= 8) {
    const std::uint32_t maxEntries = 1u << bpp;
    std::uint32_t entries = h.ClrUsed == 0 || h.ClrUsed > maxEntries ? maxEntries : h.ClrUsed;
    const std::uint32_t entrySize = core ? 3 : 4;
    // Writers often leave ClrUsed zero with a shorter table; the pixel offset then says
    // where the table ends.
    const std::uint32_t tableEnd = U32(d + 10);
    if (tableEnd > pos && tableEnd < pos + std::uint64_t{entries} * entrySize)
      entries = static_cast<std::uint32_t>((tableEnd - pos) / entrySize);
    if (size < pos + std::uint64_t{entries} * entrySize) Bad("the colour table is truncated");
    for (std::uint32_t i = 0; i < entries; ++i) {
      const std::uint8_t* e = d + pos + i * entrySize;
      L.Palette[i] = {e[0], e[1], e[2]};
    }
    pos += std::uint64_t{entries} * entrySize;
  }
  const std::uint32_t offBits = U32(d + 10);
  // Some writers leave the offset zero; the pixels then follow the colour table.
  L.PixelOffset = offBits == 0 ? pos : offBits;
  if (L.PixelOffset > fileSize) Bad("the pixel data offset lies past the end of the file");
  return L;
}

// Decodes `count` pixels of one stored row of 1, 4, 8, 16 or 32 bits into a 24-bit row.
void DecodeRow(const TLayout& L, const std::uint8_t* src, std::int64_t count, std::uint8_t* dst,
               const std::vector<TPixelTriple>& table16) {
  const TBmpInfoHeader& h = L.Info;
  switch (h.BitCount) {
    case 1:
    case 4:
    case 8: {
      const int bpp = h.BitCount;
      const int perByte = 8 / bpp;
      const unsigned mask = (1u << bpp) - 1;
      for (std::int64_t x = 0; x < count; ++x) {
        const unsigned shift = 8 - bpp * (1 + static_cast<int>(x % perByte));
        const TPixelTriple& c = L.Palette[(src[x / perByte] >> shift) & mask];
        dst[0] = c.Blue;
        dst[1] = c.Green;
        dst[2] = c.Red;
        dst += 3;
      }
      break;
    }
    case 16:
      for (std::int64_t x = 0; x < count; ++x, src += 2, dst += 3) {
        const TPixelTriple& c = table16[U16(src)];
        dst[0] = c.Blue;
        dst[1] = c.Green;
        dst[2] = c.Red;
      }
      break;
    case 32:
      if (!h.HasMasks) {
        for (std::int64_t x = 0; x < count; ++x, src += 4, dst += 3) {
          dst[0] = src[0];
          dst[1] = src[1];
          dst[2] = src[2];
        }
      } else {
        const TChannel r(h.RedMask), g(h.GreenMask), b(h.BlueMask);
        for (std::int64_t x = 0; x < count; ++x, src += 4, dst += 3) {
          const std::uint32_t v = U32(src);
          dst[0] = b.Get(v);
          dst[1] = g.Get(v);
          dst[2] = r.Get(v);
        }
      }
      break;
  }
}

// The stored pixel rows: in memory with the rest of the file, or read from the file itself.
struct TStoredRows {
  TBytes Memory;
  const TPictureFileReader* File = nullptr;

  // Up to `size` bytes at `offset` of the file, fewer at its end: a pointer into the bytes in
  // memory, or `scratch` after reading them into it.
  const std::uint8_t* Fetch(std::uint64_t offset, std::size_t size, std::uint8_t* scratch,
                            std::size_t& got) const {
    if (File) {
      got = File->ReadAt(offset, scratch, size);
      return scratch;
    }
    got = offset < Memory.size() ? std::min<std::uint64_t>(size, Memory.size() - offset) : 0;
    return Memory.data() + offset;
  }
};

std::vector<TPixelTriple> Table16(const TBmpInfoHeader& h) {
  const bool fields = h.HasMasks;
  const TChannel r(fields ? h.RedMask : 0x7C00), g(fields ? h.GreenMask : 0x03E0),
      b(fields ? h.BlueMask : 0x001F);
  std::vector<TPixelTriple> table(65536);
  for (std::uint32_t v = 0; v < 65536; ++v)
    table[v] = {b.Get(v), g.Get(v), r.Get(v)};
  return table;
}

// Rows without compression. A short file keeps the rows (and the part of a row) it holds; the
// rest stays black. 24-bit rows are stored as the picture holds them and go straight into it.
void DecodeRows(const TLayout& L, std::uint64_t fileSize, const TStoredRows& stored,
                TXBitmap& picture) {
  const TBmpInfoHeader& h = L.Info;
  const std::vector<TPixelTriple> table16 =
      h.BitCount == 16 ? Table16(h) : std::vector<TPixelTriple>{};
  const bool direct = h.BitCount == 24;  // the stored row's stride is the picture's
  std::vector<std::uint8_t> scratch(direct ? 0 : L.Stride);
  const std::uint64_t available = fileSize - L.PixelOffset;
  for (std::int64_t row = 0; row < L.Height; ++row) {
    const std::uint64_t start = static_cast<std::uint64_t>(row) * L.Stride;
    if (start >= available) break;
    const auto bytes = static_cast<std::size_t>(std::min(L.Stride, available - start));
    const std::int64_t y = L.TopDown ? row : L.Height - 1 - row;
    std::uint8_t* dst = picture.ScanLine(static_cast<int>(y));
    std::size_t got = 0;
    const std::uint8_t* src =
        stored.Fetch(L.PixelOffset + start, bytes, direct ? dst : scratch.data(), got);
    const std::int64_t count =
        std::min<std::int64_t>(L.Width, static_cast<std::int64_t>(got * 8 / h.BitCount));
    if (direct) {
      const std::size_t pixelBytes = static_cast<std::size_t>(count) * 3;
      if (src != dst) std::memcpy(dst, src, pixelBytes);
      // What the file put beyond the whole pixels: part of a pixel, the row's padding.
      std::memset(dst + pixelBytes, 0, picture.Stride() - pixelBytes);
    } else {
      DecodeRow(L, src, count, dst, table16);
    }
    if (got < bytes) break;  // the file ended early
  }
}

// RLE4 and RLE8. Runs that go past the end of a row are clipped there (the rest of the run is
// dropped, never wrapped); anything that moves past the last row ends the picture.
void DecodeRle(const TLayout& L, TBytes data, TXBitmap& out) {
  const bool rle8 = L.Info.Compression == TBmpInfoHeader::kRle8;
  const std::uint8_t* d = data.data();
  const std::uint64_t size = data.size();
  std::uint64_t p = L.PixelOffset;
  std::int64_t x = 0, row = 0;  // row counts in file order
  auto put = [&](unsigned index) {
    if (x < L.Width) {
      const std::int64_t y = L.TopDown ? row : L.Height - 1 - row;
      std::uint8_t* px = out.ScanLine(static_cast<int>(y)) + x * 3;
      const TPixelTriple& c = L.Palette[index];
      px[0] = c.Blue;
      px[1] = c.Green;
      px[2] = c.Red;
    }
    ++x;
  };
  while (p + 2 <= size && row < L.Height) {
    const unsigned count = d[p], value = d[p + 1];
    p += 2;
    if (count > 0) {
      if (x >= L.Width) continue;
      for (unsigned i = 0; i < count && x < L.Width; ++i)
        put(rle8 ? value : ((i & 1) ? (value & 15) : (value >> 4)));
    } else if (value == 0) {  // end of line
      x = 0;
      ++row;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (p + 2 > size) break;
      x += d[p];
      row += d[p + 1];
      p += 2;
    } else {  // absolute run of `value` pixels, padded to 16 bits
      const std::uint64_t bytes = rle8 ? value : (value + 1) / 2;
      const std::uint64_t have = std::min<std::uint64_t>(bytes, size - p);
      for (unsigned i = 0; i < value; ++i) {
        const std::uint64_t byteIndex = rle8 ? i : i / 2;
        if (byteIndex >= have) break;
        const unsigned b = d[p + byteIndex];
        put(rle8 ? b : ((i & 1) ? (b & 15) : (b >> 4)));
      }
      p += std::min<std::uint64_t>((bytes + 1) & ~std::uint64_t{1}, size - p);
    }
  }
}

bool IsRle(const TBmpInfoHeader& h) {
  return h.Compression == TBmpInfoHeader::kRle8 || h.Compression == TBmpInfoHeader::kRle4;
}

// The headers, masks and colour table take at most 14 + 124 + 16 + 1024 bytes.
constexpr std::uint64_t kHeadBytes = 4096;

TLayout ReadLayout(const TPictureFileReader& file, const TCodecLimits& limits) {
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min(file.Size(), kHeadBytes)));
  head.resize(file.ReadAt(0, head.data(), head.size()));
  return ParseHeaders(head, file.Size(), limits);
}

// One picture row of an uncompressed file as DecodeRows makes it: the pixels the file holds,
// black for the rest.
void ReadPictureRow(const TLayout& L, const TPictureFileReader& file, std::int64_t y,
                    const std::vector<TPixelTriple>& table16, std::vector<std::uint8_t>& stored,
                    std::uint8_t* dst) {
  std::memset(dst, 0, static_cast<std::size_t>(L.Width) * 3);
  const std::int64_t row = L.TopDown ? y : L.Height - 1 - y;
  const std::uint64_t start = static_cast<std::uint64_t>(row) * L.Stride;
  const std::uint64_t available = file.Size() - L.PixelOffset;
  if (start >= available) return;
  const auto bytes = static_cast<std::size_t>(std::min(L.Stride, available - start));
  const std::size_t got = file.ReadAt(L.PixelOffset + start, stored.data(), bytes);
  const std::int64_t count =
      std::min<std::int64_t>(L.Width, static_cast<std::int64_t>(got * 8 / L.Info.BitCount));
  if (L.Info.BitCount == 24)
    std::memcpy(dst, stored.data(), static_cast<std::size_t>(count) * 3);
  else
    DecodeRow(L, stored.data(), count, dst, table16);
}

}  // namespace

bool IsBmp(TBytes head) {
  return head.size() >= TBmpFileHeader::kSize && U16(head.data()) == TBmpFileHeader::kMagic;
}

void ReadBmp(TBytes data, TXBitmap& out, const TCodecLimits& limits) {
  const TLayout L = ParseHeaders(data, data.size(), limits);
  TXBitmap picture(static_cast<int>(L.Width), static_cast<int>(L.Height));
  if (IsRle(L.Info))
    DecodeRle(L, data, picture);
  else
    DecodeRows(L, data.size(), {data, nullptr}, picture);
  out = std::move(picture);
}

void ReadBmp(const TPictureFileReader& file, TXBitmap& out, const TCodecLimits& limits) {
  const TLayout L = ReadLayout(file, limits);
  if (IsRle(L.Info)) {
    std::vector<std::uint8_t> whole(static_cast<std::size_t>(file.Size()));
    whole.resize(file.ReadAt(0, whole.data(), whole.size()));
    return ReadBmp(whole, out, limits);
  }
  TXBitmap picture(static_cast<int>(L.Width), static_cast<int>(L.Height));
  DecodeRows(L, file.Size(), {{}, &file}, picture);
  out = std::move(picture);
}

namespace {

TSampleDepth DepthOf(const TBmpInfoHeader& info) {
  if (info.BitCount <= 8) return {info.BitCount, 1, true};
  if (info.BitCount == 16) return {5, 3};
  return {8, info.BitCount / 8};
}

}  // namespace

TPictureHeader ReadBmpHeader(const TPictureFileReader& file, const TCodecLimits& limits) {
  const TLayout L = ReadLayout(file, limits);
  TPictureHeader header;
  header.Format = TPictureFormat::Bmp;
  header.Width = static_cast<int>(L.Width);
  header.Height = static_cast<int>(L.Height);
  header.ByRows = !IsRle(L.Info);
  header.Depth = DepthOf(L.Info);
  return header;
}

void ReadBmpRows(const TPictureFileReader& file, TPictureRowSink& sink,
                 const TCodecLimits& limits) {
  const TLayout L = ReadLayout(file, limits);
  if (IsRle(L.Info)) Bad("run-length encoded rows cannot be read alone");
  const std::vector<TPixelTriple> table16 =
      L.Info.BitCount == 16 ? Table16(L.Info) : std::vector<TPixelTriple>{};
  std::vector<std::uint8_t> stored(static_cast<std::size_t>(L.Stride));
  std::vector<std::uint8_t> row(static_cast<std::size_t>(L.Width) * 3);
  sink.Begin(static_cast<int>(L.Width), static_cast<int>(L.Height));
  for (std::int64_t y = 0; y < L.Height; ++y) {
    ReadPictureRow(L, file, y, table16, stored, row.data());
    sink.Row(static_cast<int>(y), row.data());
  }
}

std::uint64_t BmpFileSize(const TXBitmap& picture) {
  return TBmpFileHeader::kSize + TBmpInfoHeader::kInfoSize +
         static_cast<std::uint64_t>(TXBitmap::StrideFor(picture.Width())) * picture.Height();
}

void WriteBmp(const TXBitmap& picture, std::FILE* out) {
  if (picture.Empty()) throw EInvalidGraphic("Cannot save an empty picture as a bitmap.");
  const std::size_t stride = TXBitmap::StrideFor(picture.Width());
  const std::uint64_t imageSize = static_cast<std::uint64_t>(stride) * picture.Height();
  std::uint8_t head[TBmpFileHeader::kSize + TBmpInfoHeader::kInfoSize] = {};
  Put16(head, TBmpFileHeader::kMagic);
  Put32(head + 2, static_cast<std::uint32_t>(BmpFileSize(picture)));
  Put32(head + 10, sizeof head);
  std::uint8_t* ih = head + TBmpFileHeader::kSize;
  Put32(ih, TBmpInfoHeader::kInfoSize);
  Put32(ih + 4, static_cast<std::uint32_t>(picture.Width()));
  Put32(ih + 8, static_cast<std::uint32_t>(picture.Height()));
  Put16(ih + 12, 1);
  Put16(ih + 14, 24);
  Put32(ih + 16, TBmpInfoHeader::kRgb);
  Put32(ih + 20, static_cast<std::uint32_t>(imageSize));
  auto write = [out](const void* p, std::size_t n) {
    if (std::fwrite(p, 1, n, out) != n) throw EFCreateError("Cannot write the bitmap file.");
  };
  write(head, sizeof head);
  // Rows go out bottom-up through a block buffer so the padding bytes are always zero,
  // whatever the picture's own padding holds.
  const std::size_t rowBytes = static_cast<std::size_t>(picture.Width()) * 3;
  const std::size_t rowsPerBlock = std::max<std::size_t>(1, (1 << 20) / stride);
  std::vector<std::uint8_t> block(rowsPerBlock * stride, 0);
  int y = picture.Height() - 1;
  while (y >= 0) {
    std::size_t n = 0;
    for (; n < rowsPerBlock && y >= 0; ++n, --y)
      std::memcpy(block.data() + n * stride, picture.ScanLine(y), rowBytes);
    write(block.data(), n * stride);
  }
}

// In-memory bitmap files.
// A memory stream of exactly the file's size lets WriteBmp stay the one writer; unbuffered, so
// the rows go straight into the result.
std::vector<std::uint8_t> EncodeBmp(const TXBitmap& picture) {
  if (picture.Empty()) throw EInvalidGraphic("Cannot save an empty picture as a bitmap.");
  const auto size = static_cast<std::size_t>(BmpFileSize(picture));
  // fmemopen ends what it wrote with a null byte, over the last byte when the buffer is full:
  // the buffer has one byte more than the file.
  std::vector<std::uint8_t> file(size + 1);
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(fmemopen(file.data(), file.size(), "wb"),
                                                      &std::fclose);
  if (!out) throw EFCreateError("Cannot write the bitmap file.");
  std::setvbuf(out.get(), nullptr, _IONBF, 0);
  WriteBmp(picture, out.get());
  if (std::fclose(out.release()) != 0) throw EFCreateError("Cannot write the bitmap file.");
  file.resize(size);
  return file;
}

}  // namespace vl
