#include "imaging/PictureCodecs.h"

#include <sys/mman.h>

#include <cctype>
#include <cstdint>
#include <cstring>

#include "imaging/BmpCodec.h"
#include "imaging/GifCodec.h"
#include "imaging/JpegCodec.h"
#include "imaging/PngCodec.h"
#include "imaging/SafeFile.h"

namespace vl {

std::optional<TPictureFormat> SniffPictureFormat(TBytes head) {
  if (IsBmp(head)) return TPictureFormat::Bmp;
  if (IsJpeg(head)) return TPictureFormat::Jpeg;
  if (IsGif(head)) return TPictureFormat::Gif;
  if (IsPng(head)) return TPictureFormat::Png;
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
  if (ext == "PNG") return TPictureFormat::Png;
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
    case TPictureFormat::Png:
      return "PNG";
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

namespace {

constexpr char kNotAPicture[] = "Bitmap image is not valid";

void ReadAs(TPictureFormat format, TBytes data, TXBitmap& out,
            std::unique_ptr<TGraphicLoadOptions>& options, const TCodecLimits& limits) {
  switch (format) {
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
    case TPictureFormat::Png: {
      std::unique_ptr<TGraphicLoadOptions> pngOptions;
      ReadPng(data, out, pngOptions, limits);
      options = std::move(pngOptions);
      break;
    }
  }
}

std::optional<TPictureFormat> FormatToRead(TBytes data, TLoadFormat format) {
  if (data.size() < kSniffHeaderSize) throw EReadError("Stream read error");
  if (format == TLoadFormat::ForceBitmap) return TPictureFormat::Bmp;
  return SniffPictureFormat(data.first(kSniffHeaderSize));
}

// The codecs work on bytes and never learn the file's name: their messages get it here, each
// exception keeping its own type.
template <typename Work>
void NamingTheFile(const std::string& prefix, Work&& work) {
  try {
    work();
  } catch (const EJpegError& e) {
    throw EJpegError(prefix + e.what());
  } catch (const EGifError& e) {
    throw EGifError(prefix + e.what());
  } catch (const EPngError& e) {
    throw EPngError(prefix + e.what());
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic(prefix + e.what());
  } catch (const EReadError& e) {
    throw EReadError(prefix + e.what());
  } catch (const EFCreateError& e) {
    throw EFCreateError(prefix + e.what());
  } catch (const EFOpenError& e) {
    throw EFOpenError(prefix + e.what());
  } catch (const EXBitmapError& e) {
    throw EXBitmapError(prefix + e.what());
  }
}

void Encode(const TXBitmap& picture, TPictureFormat format, std::FILE* out) {
  switch (format) {
    case TPictureFormat::Bmp:
      WriteBmp(picture, out);
      break;
    case TPictureFormat::Jpeg:
      WriteJpeg(picture, out);
      break;
    case TPictureFormat::Gif:
      WriteGif(picture, picture.LoadOptions(), out);
      break;
    case TPictureFormat::Png:
      WritePng(picture, picture.LoadOptions(), out);
      break;
  }
}

}  // namespace

TPictureFormat ReadPicture(TBytes data, TLoadFormat format, TXBitmap& out,
                           std::unique_ptr<TGraphicLoadOptions>& options,
                           const TCodecLimits& limits) {
  options.reset();
  const std::optional<TPictureFormat> found = FormatToRead(data, format);
  if (!found)
    throw EInvalidGraphic(std::string(kNotAPicture) + ": it is not a BMP, JPEG, GIF or PNG file.");
  ReadAs(*found, data, out, options, limits);
  return *found;
}

TPictureFormat ReadPicture(const std::string& fileName, TBytes data, TLoadFormat format,
                           TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options) {
  options.reset();
  std::optional<TPictureFormat> found;
  NamingTheFile("Cannot read file \"" + fileName + "\": ",
                [&] { found = FormatToRead(data, format); });
  if (!found)
    throw EInvalidGraphic(std::string(kNotAPicture) + ": \"" + fileName +
                          "\" is not a BMP, JPEG, GIF or PNG file.");
  NamingTheFileRead(*found, fileName, [&] { ReadAs(*found, data, out, options, {}); });
  return *found;
}

namespace {

std::optional<TPictureFormat> SniffFile(const TPictureFileReader& file) {
  std::uint8_t head[kSniffHeaderSize];
  const std::size_t got = file.ReadAt(0, head, sizeof head);
  if (got < kSniffHeaderSize) throw EReadError("Stream read error");
  return SniffPictureFormat(TBytes(head, got));
}

TPictureHeader ReadHeaderAs(TPictureFormat format, const TPictureFileReader& file,
                            const TCodecLimits& limits) {
  switch (format) {
    case TPictureFormat::Bmp:
      return ReadBmpHeader(file, limits);
    case TPictureFormat::Jpeg:
      return ReadJpegHeader(file, limits);
    case TPictureFormat::Gif:
      return ReadGifHeader(file, limits);
    case TPictureFormat::Png:
      break;
  }
  return ReadPngHeader(file, limits);
}

}  // namespace

TPictureHeader ReadPictureHeader(const TPictureFileReader& file, const TCodecLimits& limits) {
  const std::optional<TPictureFormat> found = SniffFile(file);
  if (!found)
    throw EInvalidGraphic(std::string(kNotAPicture) + ": it is not a BMP, JPEG, GIF or PNG file.");
  return ReadHeaderAs(*found, file, limits);
}

TPictureHeader ReadPictureHeader(const std::string& fileName, const TCodecLimits& limits) {
  const std::unique_ptr<TPictureFileReader> file = OpenPictureFile(fileName);
  std::optional<TPictureFormat> found;
  NamingTheFile("Cannot read file \"" + fileName + "\": ", [&] { found = SniffFile(*file); });
  if (!found)
    throw EInvalidGraphic(std::string(kNotAPicture) + ": \"" + fileName +
                          "\" is not a BMP, JPEG, GIF or PNG file.");
  TPictureHeader header;
  NamingTheFileRead(*found, fileName, [&] { header = ReadHeaderAs(*found, *file, limits); });
  return header;
}

void ReadPictureRows(const TPictureFileReader& file, const TPictureHeader& header,
                     TPictureRowSink& sink, const TCodecLimits& limits) {
  switch (header.Format) {
    case TPictureFormat::Bmp:
      return ReadBmpRows(file, sink, limits);
    case TPictureFormat::Gif:
      return ReadGifRows(file, sink, limits);
    case TPictureFormat::Png:
      return ReadPngRows(file, sink, limits);
    case TPictureFormat::Jpeg:
      break;
  }
  throw EInvalidGraphic(std::string(PictureFormatName(header.Format)) +
                        " pictures are not read row by row.");
}

void NamingTheFileRead(TPictureFormat format, const std::string& fileName,
                       const std::function<void()>& work) {
  NamingTheFile(
      std::string("Cannot read the ") + PictureFormatName(format) + " file \"" + fileName + "\": ",
      work);
}

void WritePictureFile(const TXBitmap& picture, const std::string& fileName) {
  const std::string ext = UpperExtensionOf(fileName);
  const std::optional<TPictureFormat> format = SaveFormatOfExtension(ext);
  if (!format) throw EInvalidGraphic("Unknown picture format :" + ext);
  TSafeFile file(fileName);
  try {
    Encode(picture, *format, file.Stream());
  } catch (const EXBitmapError& e) {
    // A full disk or a file size limit shows in an encoder as some write failure of its own;
    // the cause is what write(2) said.
    if (file.WriteError() != 0)
      throw EFCreateError("Cannot write file \"" + fileName +
                          "\": " + std::strerror(file.WriteError()) + ".");
    NamingTheFile(std::string("Cannot write the ") + PictureFormatName(*format) + " file \"" +
                      fileName + "\": ",
                  [&] { throw; });
  }
  file.Commit();
}

}  // namespace vl
