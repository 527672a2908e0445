// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What the picture codecs share: read limits, choosing a format by the first bytes or
/// by a file name's extension, and reading a picture held in memory.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "imaging/XBitmap.h"

namespace vl {

using TBytes = std::span<const std::uint8_t>;

/// A picture file read piece by piece, so that a reader can put the pixels straight into the
/// picture without holding the whole file: its size when it was opened, and reads at an offset
/// that give fewer bytes than asked only at the end of the file. ReadAt throws EReadError when
/// reading fails.
class TPictureFileReader {
 public:
  virtual ~TPictureFileReader() = default;
  virtual std::uint64_t Size() const = 0;
  virtual std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) const = 0;
};

/// Receives a picture from a reader row by row: Begin once with its size, then every row
/// exactly once (blue-green-red, width * 3 bytes), in whatever order the reader decodes them.
class TPictureRowSink {
 public:
  virtual ~TPictureRowSink() = default;
  virtual void Begin(int width, int height) = 0;
  virtual void Row(int y, const std::uint8_t* bgr) = 0;
};

/// Size limits a reader enforces before it allocates; the defaults are the picture's own.
/// Fuzzing and thumbnails pass smaller ones.
struct TCodecLimits {
  int MaxSide = kMaxPictureSide;
  std::int64_t MaxPixels = kMaxPicturePixels;
};

/// The fewest bytes a picture file has (the bitmap file header); shorter files are refused
/// before a format is chosen.
constexpr std::size_t kSniffHeaderSize = 14;
/// Bytes read from the start of a file to choose its format: enough for the brand list of a
/// box-structured file and the first directory of a TIFF-based camera raw file. A shorter file
/// is sniffed on what it has.
constexpr std::size_t kSniffBytes = 1024;

struct TPictureHeader;

/// One picture file format's codec: the entry points the loading, saving and thumbnail code
/// reach it by. A new format is one row of PictureCodecs() and its codec file.
struct TPictureCodec {
  TPictureFormat Format;
  /// As messages name it: "Cannot read the <Name> file ...".
  const char* Name;
  /// True when the first bytes (up to kSniffBytes, at least kSniffHeaderSize) are this format's.
  bool (*Sniff)(TBytes head);
  /// Reads the whole file held in memory; throws the codec's exception, `out` replaced only on
  /// success, `options` set to what the file says about transparency.
  void (*Read)(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
               const TCodecLimits& limits);
  /// Writes the picture as the save options say, `loaded` being what the file it was read
  /// from said (the picture's LoadOptions); none for a format that is only read.
  void (*Write)(const TXBitmap& picture, const TGraphicLoadOptions* loaded,
                const TSaveOptions& save, std::FILE* out);
  /// The headers alone, never the pixels (ReadPictureHeader).
  TPictureHeader (*ReadHeader)(const TPictureFileReader& file, const TCodecLimits& limits);
  /// The rows one after another without the whole picture; none for a codec that cannot.
  void (*ReadRows)(const TPictureFileReader& file, TPictureRowSink& sink,
                   const TCodecLimits& limits);
  /// Decodes a picture reduced by the library itself (scaled decoding, an embedded thumbnail or
  /// preview) to no less than minWidth x minHeight where it can, else at full size; none when
  /// the library has no cheaper way than Read. It reads from the open file what it needs (a
  /// camera raw file's preview, not its raw samples).
  void (*ReadReduced)(const TPictureFileReader& file, int minWidth, int minHeight, TXBitmap& out,
                      const TCodecLimits& limits);
};

/// Every codec, in the order sniffing tries them.
std::span<const TPictureCodec> PictureCodecs();
/// The codec of a format.
const TPictureCodec& CodecOf(TPictureFormat format);

/// One entry of the picture file lists: a filter of the open and save dialogs, and its
/// extensions for the browser, the command line and dropped files.
struct TPictureFileType {
  TPictureFormat Format;
  /// The dialog filter's name ("PNG Image File").
  const char* FilterName;
  /// Lower case, ',' between; the first is the one a name typed without extension gets.
  const char* Extensions;
  /// The desktop's media types of the files, ',' between.
  const char* MimeTypes;
};

/// The file types, in the dialogs' order.
std::span<const TPictureFileType> PictureFileTypes();
/// The extensions of one file type, lower case, without the dot.
std::vector<std::string> ExtensionsOf(const TPictureFileType& type);
/// Every picture extension, lower case, without the dot, each once, in the table's order.
std::vector<std::string> PictureExtensions();
/// The same joined with ',' ("bmp,jpg,jpeg,...").
std::string PictureExtensionList();
/// True when the extension (without the dot, any letter case) is a picture file's.
bool IsPictureExtension(const std::string& extension);
/// True when SaveToFile can write the format.
bool CanWriteFormat(TPictureFormat format);

/// The format of a file's first bytes: every codec's sniffer in PictureCodecs() order ("BM" only
/// when all 14 header bytes are there); none when nothing matches.
std::optional<TPictureFormat> SniffPictureFormat(TBytes head);
/// The brands of an ISO base media file's leading file type box ("ftyp"): the major brand and
/// the compatible ones that lie within `head`; none when the file does not start with one.
std::vector<std::string> IsoFileBrands(TBytes head);
/// The first bytes of a file the sniffers look at: at most kSniffBytes.
TBytes SniffedHead(TBytes data);

/// The text after the last '.', upper-cased, when the last of '.', '\\', ':' and '/' is that
/// '.'; else empty. '/' counts because it is the path separator here.
std::string UpperExtensionOf(const std::string& fileName);

/// The format SaveToFile writes for an extension (any letter case; none gives BMP); none for an
/// unknown one or a format that is only read.
std::optional<TPictureFormat> SaveFormatOfExtension(const std::string& upperExtension);

/// The codec's name: "BMP", "JPEG", "GIF", "PNG", ...
const char* PictureFormatName(TPictureFormat format);
/// The readable formats' names for messages: "BMP, JPEG, ... or PNG".
std::string ReadableFormatNames();

/// Throws EInvalidGraphic naming `what` when a size is not positive or exceeds the limits.
void CheckCodecDimensions(std::int64_t width, std::int64_t height, const TCodecLimits& limits,
                          const char* what);

/// How a file stores a pixel, as its headers say: Samples values of Bits bits each (1 grey or a
/// palette index, 3 colour, 4 colour with alpha). Bits 0 when the reader cannot tell.
struct TSampleDepth {
  int Bits = 0;
  int Samples = 0;
  bool Palette = false;
  bool operator==(const TSampleDepth&) const = default;
};

/// What a picture file says before its pixels.
struct TPictureHeader {
  TPictureFormat Format = TPictureFormat::Bmp;
  int Width = 0;  ///< of the picture as it is read (a JPEG upright by its Exif orientation)
  int Height = 0;
  /// The colour the picture marks transparent, as LoadFromFile's TGifLoadOptions gives it.
  std::optional<TColor> Transparent;
  /// ReadPictureRows can give the picture row by row without holding it whole.
  bool ByRows = false;
  /// A progressive JPEG: its decoder holds every coefficient of the picture, at any scale.
  bool Progressive = false;
  /// A PNG with an alpha channel: read whole, it holds four bytes a pixel until the last pass.
  bool Alpha = false;
  /// The embedded preview the codec's reduced read decodes instead of the picture when it is
  /// large enough (a camera raw file's): its upright size and its bytes in the file; 0 when
  /// there is none or the header does not tell.
  int EmbeddedWidth = 0;
  int EmbeddedHeight = 0;
  std::uint64_t EmbeddedBytes = 0;
  /// As the file stores it, before the reader makes 8-bit blue-green-red of it.
  TSampleDepth Depth;
};

/// Opens a picture file for reading (OpenInputFile's checks; a file larger than any picture is
/// refused). Throws EFOpenError or EInvalidGraphic naming the file.
std::unique_ptr<TPictureFileReader> OpenPictureFile(const std::string& fileName);

/// Reads only the headers of a picture file (chosen by its first bytes), never its pixels; the
/// size is checked against the limits. Throws like ReadPicture.
TPictureHeader ReadPictureHeader(const TPictureFileReader& file, const TCodecLimits& limits = {});
/// The same for the file `fileName`: every message names the file.
TPictureHeader ReadPictureHeader(const std::string& fileName, const TCodecLimits& limits = {});

/// Decodes a picture whose header says ByRows into the sink, holding a few rows at a time: the
/// rows are those ReadPicture gives. Throws like ReadPicture.
void ReadPictureRows(const TPictureFileReader& file, const TPictureHeader& header,
                     TPictureRowSink& sink, const TCodecLimits& limits = {});

/// Reads a whole picture file held in memory into `out` (replaced only on success) and sets
/// `options` to what the file says about transparency (reset first). Throws like
/// TXBitmap::LoadFromFile.
TPictureFormat ReadPicture(TBytes data, TLoadFormat format, TXBitmap& out,
                           std::unique_ptr<TGraphicLoadOptions>& options,
                           const TCodecLimits& limits = {});
/// The same for the bytes read from the file `fileName`: every message names the file.
TPictureFormat ReadPicture(const std::string& fileName, TBytes data, TLoadFormat format,
                           TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options);

/// Runs `work` for reading the picture file `fileName` of the format: an exception it throws
/// comes out with the file named before its message, keeping its type.
void NamingTheFileRead(TPictureFormat format, const std::string& fileName,
                       const std::function<void()>& work);

/// The file `picture` makes in `format`, encoded in memory (what WritePictureFile writes).
/// Throws the encoder's errors.
std::vector<std::uint8_t> EncodePicture(const TXBitmap& picture, TPictureFormat format,
                                        const TSaveOptions& options = {});

/// A step between encoding and writing: takes the encoded file and gives the bytes to write.
using TEncodedFileStep =
    std::function<std::vector<std::uint8_t>(std::vector<std::uint8_t> encoded, TPictureFormat)>;

/// Writes `picture` through a TSafeFile in the format of the file name's extension
/// (TXBitmap::SaveToFile); every message names the file, and a failed write gives errno's text.
/// With a step, the file is encoded in memory and passed through it before it is written.
void WritePictureFile(const TXBitmap& picture, const std::string& fileName,
                      const TSaveOptions& options = {}, const TEncodedFileStep& step = {});

}  // namespace vl
