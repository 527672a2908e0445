// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PictureCodecs.h"

#include <sys/mman.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "imaging/AvifCodec.h"
#include "imaging/BmpCodec.h"
#include "imaging/GifCodec.h"
#include "imaging/HeifCodec.h"
#include "imaging/JpegCodec.h"
#include "imaging/JxlCodec.h"
#include "imaging/PngCodec.h"
#include "imaging/RawCodec.h"
#include "imaging/SafeFile.h"
#include "imaging/TiffCodec.h"
#include "imaging/WebpCodec.h"

namespace vl {

namespace {

// The four codecs whose entry points predate the table, adapted to it.
void ReadBmpFile(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
                 const TCodecLimits& limits) {
  // A BMP read yields no load options, so the output pointer is null on return whatever it held
  // before, even when ReadBmp throws.
  options.reset();
  ReadBmp(data, out, limits);
}
void WriteBmpFile(const TXBitmap& picture, const TGraphicLoadOptions*, const TSaveOptions&,
                  std::FILE* out) {
  WriteBmp(picture, out);
}
void ReadJpegFile(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
                  const TCodecLimits& limits) {
  options.reset();
  ReadJpeg(data, out, limits);
}
void WriteJpegFile(const TXBitmap& picture, const TGraphicLoadOptions*, const TSaveOptions& save,
                   std::FILE* out) {
  // JpegQuality is the one save option taken here; the picture's own load options are ignored for
  // JPEG.
  WriteJpeg(picture, out, save.JpegQuality);
}
void ReadPngFile(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
                 const TCodecLimits& limits) {
  ReadPng(data, out, options, limits);
}
void WritePngFile(const TXBitmap& picture, const TGraphicLoadOptions* loaded, const TSaveOptions&,
                  std::FILE* out) {
  WritePng(picture, loaded, out);
}
void ReadGifFile(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
                 const TCodecLimits& limits) {
  ReadGif(data, out, options, limits);
}
void WriteGifFile(const TXBitmap& picture, const TGraphicLoadOptions* loaded, const TSaveOptions&,
                  std::FILE* out) {
  WriteGif(picture, loaded, out);
}

// Reads at most the given number of bytes from the start of the file. The second resize cuts the
// buffer to what ReadAt delivered, so a short read gives a shorter vector and not a tail of zeros.
std::vector<std::uint8_t> FileBytes(const TPictureFileReader& file, std::uint64_t most) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(file.Size(), most)));
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

// The header of a format whose library tells the size only from bytes in memory: the headers
// are near the start in the files met in practice, so the first part of the file is tried
// before the whole.
template <void (*ReadSize)(TBytes, int&, int&, TSampleDepth*), TPictureFormat Format>
TPictureHeader HeaderFromSize(const TPictureFileReader& file, const TCodecLimits& limits) {
  // 262144 bytes. A smaller file is read completely in this first step.
  constexpr std::uint64_t kFirstPart = 256 << 10;
  std::vector<std::uint8_t> bytes = FileBytes(file, kFirstPart);
  TPictureHeader header;
  header.Format = Format;
  try {
    ReadSize(bytes, header.Width, header.Height, &header.Depth);
  } catch (const EXBitmapError&) {
    // When the first part already was the whole file, a second try would see the same bytes, so
    // the library's error goes on to the caller. Otherwise the failure may just mean that the size
    // lies further in: a 1 MiB file that fails on its first 262144 bytes is read again in full,
    // and an error from that second try is final.
    if (bytes.size() >= file.Size()) throw;
    bytes = FileBytes(file, file.Size());
    ReadSize(bytes, header.Width, header.Height, &header.Depth);
  }
  // ReadSize gets no limits, so the dimensions are checked here, before a caller can use them to
  // allocate anything.
  CheckCodecDimensions(header.Width, header.Height, limits, PictureFormatName(Format));
  return header;
}

// The reduced read of a library that decodes only from the whole file in memory.
template <void (*ReadReducedBytes)(TBytes, int, int, TXBitmap&, const TCodecLimits&)>
void ReducedFromWholeFile(const TPictureFileReader& file, int minWidth, int minHeight,
                          TXBitmap& out, const TCodecLimits& limits) {
  // The temporary vector lives until the end of this full expression, so the view handed to the
  // library stays valid for the call but must not be kept by it.
  ReadReducedBytes(FileBytes(file, file.Size()), minWidth, minHeight, out, limits);
}

// Row order matters: SniffPictureFormat takes the first row whose Sniff accepts the bytes, and
// error messages list the names in this order. A null Write marks a format that can be read but
// not saved (camera raw, HEIF); a null row reader makes ReadPictureRows refuse the format. Keep
// one row per format, since CodecOf stops at the first match.
const TPictureCodec kCodecs[] = {
    {TPictureFormat::Bmp, "BMP", IsBmp, ReadBmpFile, WriteBmpFile, ReadBmpHeader, ReadBmpRows,
     nullptr},
    {TPictureFormat::Jpeg, "JPEG", IsJpeg, ReadJpegFile, WriteJpegFile, ReadJpegHeader, nullptr,
     nullptr},
    {TPictureFormat::Gif, "GIF", IsGif, ReadGifFile, WriteGifFile, ReadGifHeader, ReadGifRows,
     nullptr},
    {TPictureFormat::Png, "PNG", IsPng, ReadPngFile, WritePngFile, ReadPngHeader, ReadPngRows,
     nullptr},
    {TPictureFormat::Webp, "WebP", IsWebp, ReadWebp, WriteWebpFile,
     HeaderFromSize<ReadWebpSize, TPictureFormat::Webp>, nullptr,
     ReducedFromWholeFile<ReadWebpReduced>},
    // Before TIFF: most camera raw files are TIFF files too.
    {TPictureFormat::Raw, "camera raw", IsCameraRaw, ReadCameraRaw, nullptr, ReadCameraRawHeader,
     nullptr, ReadCameraRawReduced},
    {TPictureFormat::Tiff, "TIFF", IsTiff, ReadTiff, WriteTiffFile,
     HeaderFromSize<ReadTiffSize, TPictureFormat::Tiff>, nullptr, nullptr},
    {TPictureFormat::Heif, "HEIF", IsHeif, ReadHeif, nullptr,
     HeaderFromSize<ReadHeifSize, TPictureFormat::Heif>, nullptr,
     ReducedFromWholeFile<ReadHeifReduced>},
    {TPictureFormat::Avif, "AVIF", IsAvif, ReadAvif, WriteAvifFile,
     HeaderFromSize<ReadAvifSize, TPictureFormat::Avif>, nullptr, nullptr},
    {TPictureFormat::Jxl, "JPEG XL", IsJxl, ReadJxl, WriteJxlFile,
     HeaderFromSize<ReadJxlSize, TPictureFormat::Jxl>, nullptr,
     ReducedFromWholeFile<ReadJxlReduced>},
};

// A format may have several rows, as JPEG does, and one row several extensions. Extensions must be
// lower case and separated by commas without blanks, because lookups lower the caller's text and
// compare whole pieces. Rows of formats that cannot be written belong here too: WritePictureFile
// uses them to tell a read-only format from an unknown one.
const TPictureFileType kFileTypes[] = {
    {TPictureFormat::Bmp, "Windows Bitmap", "bmp", "image/bmp"},
    {TPictureFormat::Jpeg, "JPG Image File", "jpg", "image/jpeg"},
    {TPictureFormat::Jpeg, "JPEG Image File", "jpeg", "image/jpeg"},
    {TPictureFormat::Gif, "GIF", "gif", "image/gif"},
    {TPictureFormat::Png, "PNG Image File", "png", "image/png"},
    {TPictureFormat::Webp, "WebP Image File", "webp", "image/webp"},
    {TPictureFormat::Tiff, "TIFF Image File", "tif,tiff", "image/tiff"},
    {TPictureFormat::Heif, "HEIF Image File", "heic,heif", "image/heif"},
    {TPictureFormat::Avif, "AVIF Image File", "avif", "image/avif"},
    {TPictureFormat::Jxl, "JPEG XL Image File", "jxl", "image/jxl"},
    {TPictureFormat::Raw, "Camera raw", "cr2,cr3,nef,arw,dng,raf,orf,rw2",
     "image/x-canon-cr2,image/x-canon-cr3,image/x-nikon-nef,image/x-sony-arw,image/x-adobe-dng,"
     "image/x-fuji-raf,image/x-olympus-orf,image/x-panasonic-rw2"},
};

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF, which a plain char above 127 can be.
  for (char& c : text)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::span<const TPictureCodec> PictureCodecs() {
  return kCodecs;
}

// The reference points into the static table and stays valid for the whole program. A format
// without a row throws, unlike in PictureFormatName.
const TPictureCodec& CodecOf(TPictureFormat format) {
  for (const TPictureCodec& codec : kCodecs)
    if (codec.Format == format) return codec;
  throw EInvalidGraphic("No codec for the picture format.");
}

std::span<const TPictureFileType> PictureFileTypes() {
  return kFileTypes;
}

std::vector<std::string> ExtensionsOf(const TPictureFileType& type) {
  std::vector<std::string> out;
  std::string text = type.Extensions;
  std::size_t begin = 0;
  // For "tif,tiff" the first pass finds the comma at 3, stores "tif" and sets begin to 4; the
  // second finds none, takes the text's length 8 as the end, stores "tiff" and sets begin to 9,
  // which ends the loop. Empty pieces are skipped, so no caller ever sees an empty extension.
  while (begin <= text.size()) {
    const std::size_t comma = std::min(text.find(',', begin), text.size());
    if (comma > begin) out.push_back(text.substr(begin, comma - begin));
    begin = comma + 1;
  }
  return out;
}

std::vector<std::string> PictureExtensions() {
  std::vector<std::string> out;
  // Keeps table order and drops repeats. Moving from ext is harmless because ExtensionsOf returns
  // a fresh vector for each row.
  for (const TPictureFileType& type : kFileTypes)
    for (std::string& ext : ExtensionsOf(type))
      if (std::find(out.begin(), out.end(), ext) == out.end()) out.push_back(std::move(ext));
  return out;
}

std::string PictureExtensionList() {
  std::string out;
  for (const std::string& ext : PictureExtensions())
    out += (out.empty() ? "" : ",") + ext;
  return out;
}

// Expects the extension without its dot, in either case. An empty string gives false, since the
// table yields no empty extensions.
bool IsPictureExtension(const std::string& extension) {
  const std::vector<std::string> all = PictureExtensions();
  return std::find(all.begin(), all.end(), Lower(extension)) != all.end();
}

bool CanWriteFormat(TPictureFormat format) {
  return CodecOf(format).Write != nullptr;
}

std::optional<TPictureFormat> SniffPictureFormat(TBytes head) {
  // Several codecs may accept the same bytes; the earliest table row wins.
  for (const TPictureCodec& codec : kCodecs)
    if (codec.Sniff(head)) return codec.Format;
  return std::nullopt;
}

std::vector<std::string> IsoFileBrands(TBytes head) {
  // size (32 bits, big-endian), "ftyp", the major brand, a minor version, compatible brands.
  constexpr std::size_t kMajorAt = 8, kCompatibleAt = 16;
  // Twelve bytes are the least that hold the size, "ftyp" and the major brand. Anything shorter or
  // of another type gives an empty list, not an error.
  if (head.size() < kMajorAt + 4 || std::memcmp(head.data() + 4, "ftyp", 4) != 0) return {};
  // Each of the upper bytes is widened before its shift, as shifting a promoted int by 24 could
  // run into the sign bit.
  const std::size_t boxSize = static_cast<std::size_t>(head[0]) << 24 |
                              static_cast<std::size_t>(head[1]) << 16 |
                              static_cast<std::size_t>(head[2]) << 8 | head[3];
  const auto brandAt = [&](std::size_t at) {
    return std::string(reinterpret_cast<const char*>(head.data()) + at, 4);
  };
  std::vector<std::string> brands{brandAt(kMajorAt)};
  // The box may claim more than the head contains, so the smaller of the two bounds the loop. With
  // a box size of 24 and enough bytes, brands are read at 16 and 20; bytes 12 to 15, the minor
  // version, are passed over. A box size below 20 leaves just the major brand.
  const std::size_t end = std::min(boxSize, head.size());
  for (std::size_t at = kCompatibleAt; at + 4 <= end; at += 4)
    brands.push_back(brandAt(at));
  return brands;
}

TBytes SniffedHead(TBytes data) {
  // first() requires a count no larger than the span, hence the min for short data.
  return data.first(std::min(data.size(), kSniffBytes));
}

std::string UpperExtensionOf(const std::string& fileName) {
  // Path separators are searched together with the dot so that a dot in a folder name is not taken
  // for an extension: in "dir.old/photo" the last hit is the slash and the result is empty.
  // "photo.jpg" gives "JPG", and a name ending in a dot gives an empty string as well.
  const auto last = fileName.find_last_of(".\\:/");
  if (last == std::string::npos || fileName[last] != '.') return {};
  std::string ext = fileName.substr(last + 1);
  for (char& c : ext)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// No extension means BMP. An empty result stands for two cases, an unknown extension and a format
// that has no writer; WritePictureFile tells them apart with IsPictureExtension.
std::optional<TPictureFormat> SaveFormatOfExtension(const std::string& ext) {
  if (ext.empty()) return TPictureFormat::Bmp;
  const std::string lower = Lower(ext);
  for (const TPictureFileType& type : kFileTypes) {
    const std::vector<std::string> extensions = ExtensionsOf(type);
    if (std::find(extensions.begin(), extensions.end(), lower) != extensions.end())
      return CanWriteFormat(type.Format) ? std::optional(type.Format) : std::nullopt;
  }
  return std::nullopt;
}

// Returns "?" instead of throwing, so building an error message cannot itself fail with a
// different error.
const char* PictureFormatName(TPictureFormat format) {
  for (const TPictureCodec& codec : kCodecs)
    if (codec.Format == format) return codec.Name;
  return "?";
}

std::string ReadableFormatNames() {
  std::string out;
  const std::size_t count = std::size(kCodecs);
  // Joins the names as "BMP, JPEG, ... AVIF or JPEG XL": nothing before the first, " or " before
  // the last and a comma before the others.
  for (std::size_t i = 0; i < count; ++i)
    out += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + kCodecs[i].Name;
  return out;
}

void CheckCodecDimensions(std::int64_t width, std::int64_t height, const TCodecLimits& limits,
                          const char* what) {
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (width <= 0 || height <= 0)
    throw EInvalidGraphic(std::string(what) + " size " + size + " is not valid.");
  // The product is formed in 64 bits and only after both sides have passed MaxSide. A picture can
  // pass both side checks and still be refused for its total number of pixels.
  if (width > limits.MaxSide || height > limits.MaxSide || width * height > limits.MaxPixels)
    throw EInvalidGraphic(std::string(what) + " of " + size + " pixels is too large.");
}

namespace {

constexpr char kNotAPicture[] = "Bitmap image is not valid";

void ReadAs(TPictureFormat format, TBytes data, TXBitmap& out,
            std::unique_ptr<TGraphicLoadOptions>& options, const TCodecLimits& limits) {
  // The codec fills a local pointer, and options is replaced only after Read has returned. If
  // decoding throws, the caller's options stay as they were, which is null for both ReadPicture
  // overloads.
  std::unique_ptr<TGraphicLoadOptions> read;
  CodecOf(format).Read(data, out, read, limits);
  options = std::move(read);
}

std::optional<TPictureFormat> FormatToRead(TBytes data, TLoadFormat format) {
  // The length check comes first and so applies to ForceBitmap too. ForceBitmap then skips
  // sniffing and leaves it to the BMP reader to accept or refuse the data; otherwise an empty
  // result means that no codec recognised it.
  if (data.size() < kSniffHeaderSize) throw EReadError("Stream read error");
  if (format == TLoadFormat::ForceBitmap) return TPictureFormat::Bmp;
  return SniffPictureFormat(SniffedHead(data));
}

// The codecs work on bytes and never learn the file's name: their messages get it here, each
// exception keeping its own type.
template <typename Work>
void NamingTheFile(const std::string& prefix, Work&& work) {
  // Handlers are tried in the order written, so a class must stand before any of its base classes
  // in this list. An exception type derived from a listed one but not listed itself leaves as the
  // listed type; one that matches no handler passes through without the prefix.
  try {
    work();
  } catch (const EJpegError& e) {
    throw EJpegError(prefix + e.what());
  } catch (const EGifError& e) {
    throw EGifError(prefix + e.what());
  } catch (const EPngError& e) {
    throw EPngError(prefix + e.what());
  } catch (const ECodecError& e) {
    throw ECodecError(prefix + e.what());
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

void Encode(const TXBitmap& picture, TPictureFormat format, const TSaveOptions& options,
            std::FILE* out) {
  const TPictureCodec& codec = CodecOf(format);
  // Callers can ask for a format directly through EncodePicture, without the extension check of
  // WritePictureFile, so the missing writer is caught here as well.
  if (!codec.Write)
    throw EInvalidGraphic(std::string(codec.Name) + " files are only read, not written.");
  // The options the picture was loaded with go along, so that writers which use them, such as
  // those for PNG and GIF, can take them into account.
  codec.Write(picture, picture.LoadOptions(), options, out);
}

}  // namespace

TPictureFormat ReadPicture(TBytes data, TLoadFormat format, TXBitmap& out,
                           std::unique_ptr<TGraphicLoadOptions>& options,
                           const TCodecLimits& limits) {
  // Cleared before sniffing, so that a failure there does not leave the caller with options of an
  // earlier picture.
  options.reset();
  const std::optional<TPictureFormat> found = FormatToRead(data, format);
  if (!found)
    throw EInvalidGraphic(std::string(kNotAPicture) + ": it is not a " + ReadableFormatNames() +
                          " file.");
  ReadAs(*found, data, out, options, limits);
  return *found;
}

TPictureFormat ReadPicture(const std::string& fileName, TBytes data, TLoadFormat format,
                           TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options) {
  options.reset();
  std::optional<TPictureFormat> found;
  // The format is not known yet, so this prefix names the file alone. The "is not a" error below
  // is thrown outside the wrapper because its text already contains the file name.
  NamingTheFile("Cannot read file \"" + fileName + "\": ",
                [&] { found = FormatToRead(data, format); });
  if (!found)
    throw EInvalidGraphic(std::string(kNotAPicture) + ": \"" + fileName + "\" is not a " +
                          ReadableFormatNames() + " file.");
  // The empty braces pass default-constructed limits; this overload gives its caller no way to
  // choose them.
  NamingTheFileRead(*found, fileName, [&] { ReadAs(*found, data, out, options, {}); });
  return *found;
}

namespace {

std::optional<TPictureFormat> SniffFile(const TPictureFileReader& file) {
  std::uint8_t head[kSniffBytes];
  // ReadAt may deliver less than the buffer holds. Only the bytes received are sniffed, since the
  // rest of the array is uninitialised.
  const std::size_t got = file.ReadAt(0, head, sizeof head);
  if (got < kSniffHeaderSize) throw EReadError("Stream read error");
  return SniffPictureFormat(TBytes(head, got));
}

TPictureHeader ReadHeaderAs(TPictureFormat format, const TPictureFileReader& file,
                            const TCodecLimits& limits) {
  return CodecOf(format).ReadHeader(file, limits);
}

}  // namespace

TPictureHeader ReadPictureHeader(const TPictureFileReader& file, const TCodecLimits& limits) {
  const std::optional<TPictureFormat> found = SniffFile(file);
  if (!found)
    throw EInvalidGraphic(std::string(kNotAPicture) + ": it is not a " + ReadableFormatNames() +
                          " file.");
  return ReadHeaderAs(*found, file, limits);
}

TPictureHeader ReadPictureHeader(const std::string& fileName, const TCodecLimits& limits) {
  // The reader must outlive both steps below, which read through it. Errors from opening are not
  // wrapped here and reach the caller as OpenPictureFile throws them.
  const std::unique_ptr<TPictureFileReader> file = OpenPictureFile(fileName);
  std::optional<TPictureFormat> found;
  NamingTheFile("Cannot read file \"" + fileName + "\": ", [&] { found = SniffFile(*file); });
  if (!found)
    throw EInvalidGraphic(std::string(kNotAPicture) + ": \"" + fileName + "\" is not a " +
                          ReadableFormatNames() + " file.");
  TPictureHeader header;
  NamingTheFileRead(*found, fileName, [&] { header = ReadHeaderAs(*found, *file, limits); });
  return header;
}

void ReadPictureRows(const TPictureFileReader& file, const TPictureHeader& header,
                     TPictureRowSink& sink, const TCodecLimits& limits) {
  // The codec is chosen from the header without sniffing again, so the header must come from this
  // same file. BMP, GIF and PNG have a row reader; other formats throw before the sink receives
  // anything.
  const TPictureCodec& codec = CodecOf(header.Format);
  if (!codec.ReadRows)
    throw EInvalidGraphic(std::string(codec.Name) + " pictures are not read row by row.");
  codec.ReadRows(file, sink, limits);
}

// Adds the format to the message, for example: Cannot read the PNG file "a.png": followed by the
// codec's own text. The exception type is treated as in NamingTheFile.
void NamingTheFileRead(TPictureFormat format, const std::string& fileName,
                       const std::function<void()>& work) {
  NamingTheFile(
      std::string("Cannot read the ") + PictureFormatName(format) + " file \"" + fileName + "\": ",
      work);
}

namespace {

/// A stream that collects what is written to it in memory.
class TMemoryStream {
 public:
  TMemoryStream() : stream_(open_memstream(&data_, &size_)) {
    if (!stream_) throw EXBitmapError(std::string("Out of memory: ") + std::strerror(errno));
  }
  // The stream is closed before the buffer is freed, because closing flushes into that buffer. The
  // buffer of open_memstream belongs to the caller and must be released with free.
  ~TMemoryStream() {
    if (stream_) std::fclose(stream_);
    std::free(data_);
  }
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  std::FILE* Stream() { return stream_; }
  /// Closes the stream and hands out what was written.
  std::vector<std::uint8_t> Take() {
    // data_ and size_ are only reliable after a flush or close, so the stream is closed before
    // they are read. The FILE is gone even if fclose fails, so stream_ is cleared before the throw
    // to keep the destructor from closing it twice. Call Take once, after all writing.
    const bool failed = std::fclose(stream_) != 0;
    stream_ = nullptr;
    if (failed) throw EXBitmapError("Out of memory");
    const auto* begin = reinterpret_cast<const std::uint8_t*>(data_);
    // Copies the bytes; the destructor still frees the original buffer.
    return {begin, begin + size_};
  }

 private:
  // data_ and size_ must be declared before stream_. Members are initialised in declaration order,
  // and open_memstream receives the addresses of these two; declared later, their initialisers
  // would run after it and overwrite what it stored.
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* stream_;
};

void WriteEncoded(const TXBitmap& picture, const std::string& fileName, TPictureFormat format,
                  const TSaveOptions& options, const TEncodedFileStep& step) {
  TSafeFile file(fileName);
  try {
    // With a step, the picture is encoded completely in memory and the file receives what the step
    // returns. Without one, the encoder writes straight into the file's stream and no second copy
    // is held.
    if (step) {
      const std::vector<std::uint8_t> encoded =
          step(EncodePicture(picture, format, options), format);
      file.Write(encoded.data(), encoded.size());
    } else {
      Encode(picture, format, options, file.Stream());
    }
  } catch (const EXBitmapError& e) {
    // A full disk or a file size limit shows in an encoder as some write failure of its own;
    // the cause is what write(2) said.
    if (file.WriteError() != 0)
      throw EFCreateError("Cannot write file \"" + fileName +
                          "\": " + std::strerror(file.WriteError()) + ".");
    // The bare throw re-raises the exception being handled, so NamingTheFile can match its actual
    // type and add the prefix. This works only while the enclosing catch block is active.
    NamingTheFile(std::string("Cannot write the ") + PictureFormatName(format) + " file \"" +
                      fileName + "\": ",
                  [&] { throw; });
  }
  // Reached only when encoding and writing raised nothing; every exception above leaves the
  // function without Commit.
  file.Commit();
}

}  // namespace

std::vector<std::uint8_t> EncodePicture(const TXBitmap& picture, TPictureFormat format,
                                        const TSaveOptions& options) {
  TMemoryStream memory;
  // An encoder failure propagates from here, and the destructor of memory releases the stream and
  // its buffer.
  Encode(picture, format, options, memory.Stream());
  return memory.Take();
}

void WritePictureFile(const TXBitmap& picture, const std::string& fileName,
                      const TSaveOptions& options, const TEncodedFileStep& step) {
  const std::string ext = UpperExtensionOf(fileName);
  const std::optional<TPictureFormat> format = SaveFormatOfExtension(ext);
  // For "a.nef" the extension is "NEF"; its camera raw row has no writer, so format is empty while
  // IsPictureExtension is true, and the message says that NEF files are only read. For "a.xyz"
  // both lookups fail and the format is reported as unknown. Either way the error comes before
  // WriteEncoded opens the target.
  if (!format) {
    if (IsPictureExtension(ext))
      throw EInvalidGraphic("Cannot write file \"" + fileName + "\": " + ext +
                            " files are only read, not written.");
    throw EInvalidGraphic("Unknown picture format :" + ext);
  }
  WriteEncoded(picture, fileName, *format, options, step);
}

}  // namespace vl
