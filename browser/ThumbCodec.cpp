#include "browser/ThumbCodec.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "imaging/BitmapUtils.h"
#include "imaging/JpegCodec.h"
#include "imaging/PictureCodecs.h"
#include "imaging/SafeFile.h"
#include "imaging/XBitmap.h"

namespace vl {
namespace {

struct TFreeBuffer {
  char** Buffer;
  ~TFreeBuffer() { std::free(*Buffer); }
};

}  // namespace

int ThumbnailJpegScale(int width, int height, int thumbWidth, int thumbHeight) {
  for (int denom = 8; denom > 1; denom /= 2) {
    // libjpeg's reduced size is the full size divided and rounded up.
    const int w = (width + denom - 1) / denom, h = (height + denom - 1) / denom;
    if (w >= 2 * thumbWidth && h >= 2 * thumbHeight) return denom;
  }
  return 1;
}

bool LoadThumbnailPicture(const std::string& path, const TThumbnailFit& fit, TXBitmap& picture,
                          std::int32_t& width, std::int32_t& height, int& thumbWidth,
                          int& thumbHeight) {
  std::vector<std::uint8_t> bytes;
  if (!ReadInputFile(path, bytes, std::numeric_limits<std::uint64_t>::max()) ||
      bytes.size() < kSniffHeaderSize)
    return false;
  const TBytes data(bytes.data(), bytes.size());
  const std::optional<TPictureFormat> format = PictureFormatOf(data);
  if (!format) return false;
  const TPictureCodec& codec = CodecOf(*format);
  if (*format == TPictureFormat::Jpeg) {
    int w = 0, h = 0;
    ReadJpegSize(data, w, h);
    fit(w, h, thumbWidth, thumbHeight);
    if (thumbWidth <= 0 || thumbHeight <= 0) return false;
    ReadJpeg(data, picture, {}, nullptr, ThumbnailJpegScale(w, h, thumbWidth, thumbHeight));
    width = w;
    height = h;
  } else if (codec.ReadSize && codec.ReadReduced) {
    // As for JPEG: twice the thumbnail's size keeps the area average's detail.
    int w = 0, h = 0;
    codec.ReadSize(data, w, h);
    fit(w, h, thumbWidth, thumbHeight);
    if (thumbWidth <= 0 || thumbHeight <= 0) return false;
    codec.ReadReduced(data, 2 * thumbWidth, 2 * thumbHeight, picture, {});
    width = w;
    height = h;
  } else {
    std::unique_ptr<TGraphicLoadOptions> options;
    ReadPicture(data, TLoadFormat::ByContent, picture, options);
    width = picture.Width();
    height = picture.Height();
    fit(width, height, thumbWidth, thumbHeight);
  }
  return !picture.Empty() && thumbWidth > 0 && thumbHeight > 0;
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
  if (std::fclose(out) != 0) throw EXBitmapError("Out of memory");
  return {reinterpret_cast<std::uint8_t*>(buffer), reinterpret_cast<std::uint8_t*>(buffer) + size};
}

void ThumbnailJpegSize(const std::uint8_t* data, std::size_t size, int& width, int& height) {
  ReadJpegSize(TBytes(data, size), width, height);
}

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
