// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/XBitmap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imaging/BmpCodec.h"
#include "imaging/GifCodec.h"
#include "imaging/HugePages.h"
#include "imaging/JpegCodec.h"
#include "imaging/PictureCodecs.h"
#include "imaging/SafeFile.h"

namespace vl {
namespace {

void CheckPictureSize(int width, int height) {
  if (width < 0 || height < 0) throw EXBitmapError("Invalid picture size.");
  if (width > kMaxPictureSide || height > kMaxPictureSide ||
      static_cast<std::int64_t>(width) * height > kMaxPicturePixels)
    throw EXBitmapError("Picture of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is too large.");
}

// calloc of a large block maps fresh zero pages, so a new picture costs no clearing pass.
std::uint8_t* AllocateZeroed(std::size_t bytes) {
  if (bytes == 0) return nullptr;
  auto* p = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
  if (!p)
    throw EXBitmapError("Out of memory for a picture of " + std::to_string(bytes) + " bytes.");
  AdviseHugePages(p, bytes);
  return p;
}

}  // namespace

std::size_t TXBitmap::StrideFor(int width) {
  return (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
}

TXBitmap::TXBitmap(int width, int height) {
  SetSize(width, height);
}

TXBitmap::TXBitmap(const TXBitmap& other) {
  Assign(other);
}

TXBitmap& TXBitmap::operator=(const TXBitmap& other) {
  if (this != &other) Assign(other);
  return *this;
}

TXBitmap::TXBitmap(TXBitmap&& other) noexcept
    : width_(other.width_),
      height_(other.height_),
      stride_(other.stride_),
      bits_(other.bits_),
      loadOptions_(std::move(other.loadOptions_)) {
  other.width_ = other.height_ = 0;
  other.stride_ = 0;
  other.bits_ = nullptr;
}

TXBitmap& TXBitmap::operator=(TXBitmap&& other) noexcept {
  if (this != &other) {
    Release();
    width_ = other.width_;
    height_ = other.height_;
    stride_ = other.stride_;
    bits_ = other.bits_;
    loadOptions_ = std::move(other.loadOptions_);
    other.width_ = other.height_ = 0;
    other.stride_ = 0;
    other.bits_ = nullptr;
  }
  return *this;
}

TXBitmap::~TXBitmap() {
  Release();
}

void TXBitmap::Release() {
  std::free(bits_);
  bits_ = nullptr;
  width_ = height_ = 0;
  stride_ = 0;
}

void TXBitmap::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  CheckPictureSize(width, height);
  const std::size_t stride = StrideFor(width);
  std::uint8_t* bits = AllocateZeroed(stride * static_cast<std::size_t>(height));
  const int keepRows = std::min(height, height_);
  const std::size_t keepBytes = static_cast<std::size_t>(std::min(width, width_)) * 3;
  if (keepBytes > 0)  // a 0-wide picture has no buffer to copy from
    for (int y = 0; y < keepRows; ++y)
      std::memcpy(bits + y * stride, ScanLine(y), keepBytes);
  std::free(bits_);
  bits_ = bits;
  width_ = width;
  height_ = height;
  stride_ = stride;
}

TColor TXBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return clBlack;
  const std::uint8_t* p = ScanLine(y) + x * 3;
  return RGBColor(p[2], p[1], p[0]);
}

void TXBitmap::SetPixel(int x, int y, TColor colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  std::uint8_t* p = ScanLine(y) + x * 3;
  p[0] = BlueOf(colour);
  p[1] = GreenOf(colour);
  p[2] = RedOf(colour);
}

void TXBitmap::Assign(const TXBitmap& other) {
  if (this == &other) return;
  if (other.width_ != width_ || other.height_ != height_) {
    Release();
    SetSize(other.width_, other.height_);
  }
  if (other.bits_) std::memcpy(bits_, other.bits_, other.ByteSize());
}

void TEffectsBitmap::FillAll(TColor colour) {
  const TPixelTriple t = TripleOf(colour);
  for (int y = 0; y < Height(); ++y) {
    std::uint8_t* p = ScanLine(y);
    for (int x = 0; x < Width(); ++x, p += 3) {
      p[0] = t.Blue;
      p[1] = t.Green;
      p[2] = t.Red;
    }
  }
}

}  // namespace vl

// Picture files (imaging/BmpCodec, JpegCodec, GifCodec).

namespace vl {
namespace {

// Files larger than the largest picture could be (32-bit pixels plus headers) are refused
// before anything is read.
constexpr std::uint64_t kMaxPictureFileSize = kMaxPicturePixels * 4 + (1 << 20);

// The bytes of a file, in huge pages when large. The bytes are not cleared first; only the
// part read is ever looked at.
class TFileBytes {
 public:
  explicit TFileBytes(std::size_t capacity) { Reserve(capacity); }
  ~TFileBytes() { std::free(data_); }
  TFileBytes(const TFileBytes&) = delete;
  TFileBytes& operator=(const TFileBytes&) = delete;

  std::uint8_t* Data() { return data_; }
  std::size_t Size() const { return size_; }
  std::size_t Capacity() const { return capacity_; }
  void SetSize(std::size_t size) { size_ = size; }
  TBytes Bytes() const { return {data_, size_}; }
  void Reserve(std::size_t capacity) {
    if (capacity <= capacity_ && data_) return;
    capacity = std::max<std::size_t>(capacity, 1);
    void* p = AllocateHugePageBytes(capacity);
    if (!p)
      throw EXBitmapError("Out of memory for a file of " + std::to_string(capacity) + " bytes.");
    if (size_) std::memcpy(p, data_, size_);
    std::free(data_);
    data_ = static_cast<std::uint8_t*>(p);
    capacity_ = capacity;
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// A picture file open for reading. Readers that can take the pixels piece by piece read them
// from here straight into the picture; the others get the whole file in memory.
class TPictureFile final : public TPictureFileReader {
 public:
  explicit TPictureFile(const std::string& fileName)
      : fileName_(fileName), fd_(OpenInputFile(fileName)) {
    struct stat st {};
    if (fstat(fd_, &st) != 0) {
      const int error = errno;
      close(fd_);
      throw EFOpenError("Cannot open file \"" + fileName + "\". " + std::strerror(error));
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    if (size_ > kMaxPictureFileSize) {
      close(fd_);
      throw EInvalidGraphic("File \"" + fileName + "\" is too large for a picture.");
    }
  }
  ~TPictureFile() override { close(fd_); }
  TPictureFile(const TPictureFile&) = delete;
  TPictureFile& operator=(const TPictureFile&) = delete;

  std::uint64_t Size() const override { return size_; }

  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) const override {
    std::size_t got = 0;
    while (got < size) {
      const ssize_t n = pread(fd_, into + got, size - got, static_cast<off_t>(offset + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        throw EReadError("Stream read error: " + fileName_ + ": " + std::strerror(errno));
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return got;
  }

  // The whole file, also when it grew since it was opened.
  std::unique_ptr<TFileBytes> ReadWhole() const {
    // One byte more than fstat saw, so that reaching the end needs no extra read, and a file
    // that grew meanwhile shows up as a full buffer.
    auto out = std::make_unique<TFileBytes>(static_cast<std::size_t>(size_) + 1);
    TFileBytes& bytes = *out;
    for (;;) {
      if (bytes.Size() == bytes.Capacity()) {
        if (bytes.Size() >= kMaxPictureFileSize)
          throw EInvalidGraphic("File \"" + fileName_ + "\" is too large for a picture.");
        bytes.Reserve(bytes.Capacity() * 2);
      }
      const std::size_t n =
          ReadAt(bytes.Size(), bytes.Data() + bytes.Size(), bytes.Capacity() - bytes.Size());
      if (n == 0) break;
      bytes.SetSize(bytes.Size() + n);
    }
    return out;
  }

 private:
  std::string fileName_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace

std::unique_ptr<TPictureFileReader> OpenPictureFile(const std::string& fileName) {
  return std::make_unique<TPictureFile>(fileName);
}

namespace {

// Bitmaps and JPEG files are read straight into the picture; GIF files, whose decoder takes
// the whole file, and anything unrecognised go through ReadPicture.
TPictureFormat ReadPictureFile(const TPictureFile& file, const std::string& fileName,
                               TLoadFormat format, TXBitmap& picture,
                               std::unique_ptr<TGraphicLoadOptions>& options) {
  std::uint8_t head[kSniffBytes];
  const std::size_t got = file.ReadAt(0, head, sizeof head);
  if (got < kSniffHeaderSize)
    throw EReadError("Stream read error: \"" + fileName + "\" holds only " + std::to_string(got) +
                     " bytes.");
  const TBytes sniffed(head, got);
  if (format == TLoadFormat::ForceBitmap || IsBmp(sniffed)) {
    NamingTheFileRead(TPictureFormat::Bmp, fileName, [&] { ReadBmp(file, picture); });
    return TPictureFormat::Bmp;
  }
  if (IsJpeg(sniffed)) {
    NamingTheFileRead(TPictureFormat::Jpeg, fileName, [&] { ReadJpeg(file, picture); });
    return TPictureFormat::Jpeg;
  }
  const std::unique_ptr<TFileBytes> whole = file.ReadWhole();
  return ReadPicture(fileName, whole->Bytes(), format, picture, options);
}

}  // namespace

TPictureFormat TXBitmap::LoadFromFile(const std::string& fileName, TLoadFormat format) {
  loadOptions_.reset();
  const TPictureFile file(fileName);
  TXBitmap picture;
  std::unique_ptr<TGraphicLoadOptions> options;
  const TPictureFormat found = ReadPictureFile(file, fileName, format, picture, options);
  // Moving the picture in replaces the options too, so they are set afterwards.
  *this = std::move(picture);
  loadOptions_ = std::move(options);
  return found;
}

void TXBitmap::SaveToFile(const std::string& fileName, const TSaveOptions& options) const {
  WritePictureFile(*this, fileName, options);
}

}  // namespace vl
