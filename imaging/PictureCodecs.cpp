#include "imaging/PictureCodecs.h"

#include <cctype>

#include "imaging/BmpCodec.h"
#include "imaging/GifCodec.h"
#include "imaging/JpegCodec.h"

namespace vl {

std::optional<TPictureFormat> SniffPictureFormat(TBytes head) {
  if (IsBmp(head)) return TPictureFormat::Bmp;
  if (IsJpeg(head)) return TPictureFormat::Jpeg;
  if (IsGif(head)) return TPictureFormat::Gif;
  return std::nullopt;
}

std::string UpperExtensionOf(const std::string& fileName) {
  const auto last = fileName.find_last_of(".\\:/");
  if (last == std::string::npos || fileName[last] != '.') return {};
  std::string ext = fileName.substr(last + 1);
  for (char& c : ext)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

std::optional<TPictureFormat> SaveFormatOfExtension(const std::string& ext) {
  if (ext.empty() || ext == "BMP") return TPictureFormat::Bmp;
  if (ext == "JPG" || ext == "JPEG") return TPictureFormat::Jpeg;
  if (ext == "GIF") return TPictureFormat::Gif;
  return std::nullopt;
}

const char* PictureFormatName(TPictureFormat format) {
  switch (format) {
    case TPictureFormat::Bmp:
      return "BMP";
    case TPictureFormat::Jpeg:
      return "JPEG";
    case TPictureFormat::Gif:
      return "GIF";
  }
  return "?";
}

void CheckCodecDimensions(std::int64_t width, std::int64_t height, const TCodecLimits& limits,
                          const char* what) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0)
    throw EInvalidGraphic(std::string(what) + " size " + size + " is not valid.");
  if (width > limits.MaxSide || height > limits.MaxSide || width * height > limits.MaxPixels)
    throw EInvalidGraphic(std::string(what) + " of " + size + " pixels is too large.");
}

TPictureFormat ReadPicture(TBytes data, TLoadFormat format, TXBitmap& out,
                           std::unique_ptr<TGraphicLoadOptions>& options,
                           const TCodecLimits& limits) {
  options.reset();
  if (data.size() < kSniffHeaderSize) throw EReadError("Stream read error");
  std::optional<TPictureFormat> found = format == TLoadFormat::ForceBitmap
                                            ? TPictureFormat::Bmp
                                            : SniffPictureFormat(data.first(kSniffHeaderSize));
  if (!found) throw EInvalidGraphic("Bitmap image is not valid");
  switch (*found) {
    case TPictureFormat::Bmp:
      ReadBmp(data, out, limits);
      break;
    case TPictureFormat::Jpeg:
      ReadJpeg(data, out, limits);
      break;
    case TPictureFormat::Gif: {
      std::unique_ptr<TGraphicLoadOptions> gifOptions;
      ReadGif(data, out, gifOptions, limits);
      options = std::move(gifOptions);
      break;
    }
  }
  return *found;
}

}  // namespace vl
