#include "imaging/XBitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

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
