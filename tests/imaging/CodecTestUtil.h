// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Builders for the tiny picture files the codec tests make byte by byte, and helpers to read
/// and write pictures in memory.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "imaging/PictureCodecs.h"
#include "imaging/XBitmap.h"
#include "tests/support/TestPictures.h"

namespace vltest {

/// Little-endian byte string builder.
struct TByteWriter {
  std::string Bytes;
  TByteWriter& U8(unsigned v) {
    Bytes.push_back(static_cast<char>(v & 0xFF));
    return *this;
  }
  TByteWriter& U16(unsigned v) { return U8(v).U8(v >> 8); }
  TByteWriter& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  TByteWriter& Raw(const std::string& s) {
    Bytes += s;
    return *this;
  }
};

inline vl::TBytes AsBytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

/// The pixels of a picture as colours, row 0 first.
inline std::vector<vl::TColor> PixelsOf(const vl::TXBitmap& b) {
  std::vector<vl::TColor> out;
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      out.push_back(b.Pixel(x, y));
  return out;
}

/// A picture filled row by row from a list of colours.
inline vl::TXBitmap PictureOf(int width, int height, const std::vector<vl::TColor>& pixels) {
  vl::TXBitmap b(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      b.SetPixel(x, y, pixels[y * width + x]);
  return b;
}

/// Runs a writer into memory and gives the bytes it wrote.
inline std::string WriteToMemory(const std::function<void(std::FILE*)>& writer) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* f = open_memstream(&buffer, &size);
  writer(f);
  std::fclose(f);
  std::string out(buffer, size);
  std::free(buffer);
  return out;
}

/// A GIF raster of colour indexes coded with literal LZW codes only: a clear code before the
/// code table would grow past the first code width, so every code has minCodeSize + 1 bits.
/// Returns the code size byte, the sub-blocks and the block terminator.
inline std::string GifLzwLiteral(const std::vector<std::uint8_t>& indexes, int minCodeSize) {
  const unsigned clear = 1u << minCodeSize, end = clear + 1;
  const int width = minCodeSize + 1;
  const unsigned perClear = (1u << minCodeSize) - 2;
  std::string packed;
  std::uint32_t acc = 0;
  int bits = 0;
  auto emit = [&](unsigned code) {
    acc |= code << bits;
    bits += width;
    while (bits >= 8) {
      packed.push_back(static_cast<char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    if (i % perClear == 0) emit(clear);
    emit(indexes[i]);
  }
  emit(end);
  if (bits > 0) packed.push_back(static_cast<char>(acc & 0xFF));
  std::string out(1, static_cast<char>(minCodeSize));
  for (std::size_t i = 0; i < packed.size(); i += 255) {
    const std::size_t n = std::min<std::size_t>(255, packed.size() - i);
    out.push_back(static_cast<char>(n));
    out += packed.substr(i, n);
  }
  out.push_back('\0');
  return out;
}

/// Pieces of a GIF file built by hand.
struct TGifBuilder {
  TByteWriter W;
  /// Header and logical screen; `globalColours` empty means no global table.
  TGifBuilder(int width, int height, const std::vector<vl::TColor>& globalColours,
              int background = 0) {
    W.Raw("GIF89a").U16(width).U16(height);
    W.U8(globalColours.empty() ? 0 : 0x80 | 0x70 | (TableBits(globalColours.size()) - 1));
    W.U8(background).U8(0);
    Table(globalColours);
  }
  static int TableBits(std::size_t n) {
    int bits = 1;
    while ((1u << bits) < n)
      ++bits;
    return bits;
  }
  void Table(const std::vector<vl::TColor>& colours) {
    if (colours.empty()) return;
    const std::size_t n = std::size_t{1} << TableBits(colours.size());
    for (std::size_t i = 0; i < n; ++i) {
      const vl::TColor c = i < colours.size() ? colours[i] : 0;
      W.U8(vl::RedOf(c)).U8(vl::GreenOf(c)).U8(vl::BlueOf(c));
    }
  }
  TGifBuilder& Control(bool transparent, int index) {
    W.U8(0x21).U8(0xF9).U8(4).U8(transparent ? 1 : 0).U16(0).U8(index).U8(0);
    return *this;
  }
  TGifBuilder& Comment(const std::string& text) {
    W.U8(0x21).U8(0xFE).U8(static_cast<unsigned>(text.size())).Raw(text).U8(0);
    return *this;
  }
  TGifBuilder& Frame(int left, int top, int width, int height,
                     const std::vector<std::uint8_t>& indexes,
                     const std::vector<vl::TColor>& localColours = {}, bool interlaced = false,
                     int minCodeSize = 8) {
    W.U8(0x2C).U16(left).U16(top).U16(width).U16(height);
    W.U8((localColours.empty() ? 0 : 0x80 | (TableBits(localColours.size()) - 1)) |
         (interlaced ? 0x40 : 0));
    Table(localColours);
    W.Raw(GifLzwLiteral(indexes, minCodeSize));
    return *this;
  }
  std::string Finish() {
    W.U8(0x3B);
    return W.Bytes;
  }
};

/// A file held in memory and read the way the readers read an open file. `claimedSize`, when
/// larger than the bytes, stands for a file that became shorter after it was opened; reads past
/// `failAt` fail as a broken disk would. Records the largest single read.
class TBytesFile final : public vl::TPictureFileReader {
 public:
  explicit TBytesFile(const std::string& bytes, std::uint64_t claimedSize = 0,
                      std::uint64_t failAt = UINT64_MAX)
      : bytes_(bytes), size_(std::max<std::uint64_t>(claimedSize, bytes.size())), failAt_(failAt) {}
  std::uint64_t Size() const override { return size_; }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) const override {
    if (offset + size > failAt_) throw vl::EReadError("Stream read error: disk failed");
    largestRead_ = std::max(largestRead_, size);
    if (offset >= bytes_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(size, bytes_.size() - offset);
    std::memcpy(into, bytes_.data() + offset, n);
    return n;
  }
  std::size_t LargestRead() const { return largestRead_; }

 private:
  std::string bytes_;
  std::uint64_t size_;
  std::uint64_t failAt_;
  mutable std::size_t largestRead_ = 0;
};

}  // namespace vltest
