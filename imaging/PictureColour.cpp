// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PictureColour.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>

#include <avif/avif.h>
#include <libheif/heif.h>

#include "imaging/PictureMetadata.h"

namespace vl {

namespace {

// ---- reading the file ----------------------------------------------------------------------

class TBytesReader final : public TPictureFileReader {
 public:
  // Keeps only the span, not a copy, so the bytes must outlive the reader.
  explicit TBytesReader(TBytes data) : data_(data) {}
  std::uint64_t Size() const override { return data_.size(); }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) const override {
    // An offset at or past the end is turned away first, so the subtraction below cannot wrap. The
    // zero it gives is what ends the parsers' loops at the end of the file.
    if (offset >= data_.size() || size == 0) return 0;
    const std::size_t got = std::min<std::size_t>(size, data_.size() - offset);
    std::memcpy(into, data_.data() + offset, got);
    return got;
  }

 private:
  TBytes data_;
};

/// Exactly `size` bytes at `offset`, or none.
std::optional<std::vector<std::uint8_t>> BytesAt(const TPictureFileReader& file,
                                                 std::uint64_t offset, std::uint64_t size) {
  // The size is held to the limit before anything is allocated, because it comes straight from a
  // length field in the file. Comparing with what is left after the offset avoids a sum that could
  // wrap: in a 100-byte file, offset 90 and size 20 give none, since only 10 bytes remain.
  if (size > kMaxEmbeddedProfile || offset > file.Size() || size > file.Size() - offset)
    return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  // A size of zero gives an empty vector rather than none; a read that comes up short gives none.
  if (size > 0 && file.ReadAt(offset, bytes.data(), bytes.size()) != bytes.size())
    return std::nullopt;
  return bytes;
}

std::vector<std::uint8_t> WholeFile(const TPictureFileReader& file) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()));
  // Cuts the buffer down to what was really read, so no zero filling is left at its end.
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

std::uint32_t Big16(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 8 | p[1];
}
std::uint32_t Big32(const std::uint8_t* p) {
  return Big16(p) << 16 | Big16(p + 2);
}
std::uint32_t Little32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[3]) << 24 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

// ---- JPEG: the profile in APP2 segments, in numbered pieces ---------------------------------

constexpr std::uint8_t kMarkerStart = 0xFF, kStartOfImage = 0xD8, kEndOfImage = 0xD9,
                       kStartOfScan = 0xDA, kApp2 = 0xE2, kTem = 0x01, kRestart0 = 0xD0,
                       kRestart7 = 0xD7;
constexpr char kIccMarkerName[] = "ICC_PROFILE";  // with its terminating zero, 12 bytes
/// The name, the piece's number (from 1) and the count of pieces.
constexpr std::size_t kIccMarkerHead = sizeof kIccMarkerName + 2;

/// The pieces put together: all of 1 .. count, each once; else none.
std::vector<std::uint8_t> JoinedPieces(const std::map<int, std::vector<std::uint8_t>>& pieces,
                                       int count) {
  // A count of 0 means that no profile piece was met. With the sizes equal, each number from 1 to
  // count must be found, so a gap gives no profile instead of a shortened one.
  if (count == 0 || static_cast<int>(pieces.size()) != count) return {};
  std::vector<std::uint8_t> profile;
  for (int i = 1; i <= count; ++i) {
    const auto found = pieces.find(i);
    if (found == pieces.end()) return {};
    profile.insert(profile.end(), found->second.begin(), found->second.end());
  }
  return profile;
}

// Walks the marker segments and gathers the profile pieces by number, so they may come in any
// order in the file. Repeated, misnumbered or missing pieces give an empty result, which the
// callers take as no profile.
std::vector<std::uint8_t> JpegProfile(const TPictureFileReader& file) {
  std::uint8_t head[4];
  if (file.ReadAt(0, head, 2) != 2 || head[0] != kMarkerStart || head[1] != kStartOfImage)
    return {};
  std::map<int, std::vector<std::uint8_t>> pieces;
  int count = 0;
  std::uint64_t at = 2;
  // The four bytes are the marker and the length field behind it. The walk ends where they cannot
  // be read or where no marker stands.
  while (file.ReadAt(at, head, 4) == 4 && head[0] == kMarkerStart) {
    const std::uint8_t marker = head[1];
    // Moves by one byte only, so that the next 0xFF can itself start the marker: in FF FF E2 the
    // second round reads FF E2.
    if (marker == kMarkerStart) {  // a fill byte
      ++at;
      continue;
    }
    // The profile comes before the picture's data.
    if (marker == kStartOfScan || marker == kEndOfImage) break;
    if (marker == kTem || (marker >= kRestart0 && marker <= kRestart7) || marker == kStartOfImage) {
      at += 2;  // markers without a length
      continue;
    }
    const std::uint32_t length = Big16(head + 2);  // counting its own two bytes
    // The length includes its own field, so a smaller value is damage, and length - 2 below would
    // wrap round to a huge number.
    if (length < 2) break;
    // The head takes 14 bytes, so a segment counts only from a length of 17, which leaves one byte
    // of profile. This also keeps the name comparison and the two number bytes inside the segment.
    if (marker == kApp2 && length - 2 > kIccMarkerHead) {
      const auto segment = BytesAt(file, at + 4, length - 2);
      if (!segment) break;
      // APP2 serves other purposes too; the name, compared with its terminating zero, tells the
      // profile's segments apart. The piece's number is then byte 12, the total byte 13, and the
      // data starts at byte 14.
      if (std::memcmp(segment->data(), kIccMarkerName, sizeof kIccMarkerName) == 0) {
        const int number = (*segment)[sizeof kIccMarkerName];
        const int total = (*segment)[sizeof kIccMarkerName + 1];
        // A total of 0 fails here as well, as any valid number is above it. Every piece must
        // repeat the total of the first one.
        if (number == 0 || number > total || (count != 0 && total != count)) return {};
        count = total;
        // emplace does not replace an existing entry, so a number that comes twice is noticed and
        // the whole profile dropped.
        if (!pieces
                 .emplace(number, std::vector<std::uint8_t>(segment->begin() + kIccMarkerHead,
                                                            segment->end()))
                 .second)
          return {};
      }
    }
    // Two bytes of marker plus the length, which already counts its own field: a length of 16
    // moves on by 18.
    at += 2 + length;
  }
  return JoinedPieces(pieces, count);
}

// ---- PNG: the compressed profile of the iCCP chunk -----------------------------------------

std::vector<std::uint8_t> Inflated(const std::uint8_t* data, std::size_t size) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return {};
  std::vector<std::uint8_t> out;
  std::array<std::uint8_t, 16384> buffer{};
  stream.next_in = const_cast<Bytef*>(data);  // zlib reads through a pointer to non-const
  stream.avail_in = static_cast<uInt>(size);
  int status = Z_OK;
  // Truncated data ends the loop too, because inflate stops returning Z_OK once it can make no
  // progress. The size is tested after each block, so a small chunk that expands enormously
  // overshoots the limit by at most one buffer.
  while (status == Z_OK && out.size() <= kMaxEmbeddedProfile) {
    stream.next_out = buffer.data();
    stream.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&stream, Z_NO_FLUSH);
    out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
  }
  inflateEnd(&stream);
  // Only a stream that reached its proper end counts; a partly inflated profile is dropped.
  if (status != Z_STREAM_END || out.size() > kMaxEmbeddedProfile) return {};
  return out;
}

std::vector<std::uint8_t> PngProfile(const TPictureFileReader& file) {
  constexpr std::uint64_t kSignatureSize = 8;
  constexpr std::size_t kLongestName = 79;
  std::uint8_t head[8];
  std::uint64_t at = kSignatureSize;
  while (file.ReadAt(at, head, 8) == 8) {
    const std::uint32_t length = Big32(head);
    // The profile chunk has to stand before the image data, so the search need not go past it.
    if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) break;
    if (std::memcmp(head + 4, "iCCP", 4) == 0) {
      const auto chunk = BytesAt(file, at + 8, length);
      if (!chunk) return {};
      // Without a zero the name runs to the chunk's end, and the size test below refuses it before
      // the method byte is read.
      const auto nameEnd = std::find(chunk->begin(), chunk->end(), 0);
      const auto nameLength = static_cast<std::size_t>(nameEnd - chunk->begin());
      // The name, its zero and the compression method (0, the only one). The name may be
      // empty: files saved before their writer was mended have such chunks.
      if (nameLength > kLongestName || chunk->size() < nameLength + 2 ||
          (*chunk)[nameLength + 1] != 0)
        return {};
      // The compressed data follows the name, its zero and the method byte: for an 11-letter name
      // it starts at byte 13.
      return Inflated(chunk->data() + nameLength + 2, chunk->size() - nameLength - 2);
    }
    // Length, type and checksum take 12 bytes around the data. The sum is made in 64 bits, so a
    // length near the 32-bit maximum cannot wrap and send the walk backwards.
    at += 12 + static_cast<std::uint64_t>(length);
  }
  return {};
}

// ---- WebP: the ICCP chunk of the extended format --------------------------------------------

std::vector<std::uint8_t> WebpProfile(const TPictureFileReader& file) {
  std::uint8_t head[12];
  if (file.ReadAt(0, head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 ||
      std::memcmp(head + 8, "WEBP", 4) != 0)
    return {};
  std::uint64_t at = 12;
  while (file.ReadAt(at, head, 8) == 8) {
    const std::uint32_t size = Little32(head + 4);
    if (std::memcmp(head, "ICCP", 4) == 0)
      return BytesAt(file, at + 8, size).value_or(std::vector<std::uint8_t>());
    // The profile comes before the picture's data.
    for (const char* data : {"VP8 ", "VP8L", "ALPH", "ANIM", "ANMF"})
      if (std::memcmp(head, data, 4) == 0) return {};
    // RIFF chunks are padded to an even size, and the size field leaves the padding out: a size of
    // 5 moves on by 8 + 5 + 1 = 14.
    at += 8 + static_cast<std::uint64_t>(size) + (size & 1);
  }
  return {};
}

// ---- TIFF: the profile tag of the first directory ------------------------------------------

class TTiffFields {
 public:
  explicit TTiffFields(bool bigEndian) : big_(bigEndian) {}
  // Puts the value together from its lowest byte up, taking the bytes from the far end when the
  // file is big-endian. The bytes 01 02 give 258 big-endian and 513 little-endian.
  std::uint64_t Get(const std::uint8_t* p, int bytes) const {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
      value |= static_cast<std::uint64_t>(p[big_ ? bytes - 1 - i : i]) << (8 * i);
    return value;
  }

 private:
  bool big_;
};

std::vector<std::uint8_t> TiffProfile(const TPictureFileReader& file) {
  constexpr std::uint64_t kIccTag = 34675;
  constexpr std::uint64_t kMostEntries = 4096;
  std::uint8_t head[16];
  if (file.ReadAt(0, head, 16) < 8) return {};
  if (!(head[0] == head[1] && (head[0] == 'I' || head[0] == 'M'))) return {};
  const TTiffFields fields(head[0] == 'M');
  // Version 43 marks BigTIFF, whose offsets and counts are wider; any other value is read with the
  // classic layout.
  const bool bigTiff = fields.Get(head + 2, 2) == 43;
  const int offsetBytes = bigTiff ? 8 : 4, countBytes = bigTiff ? 8 : 2;
  // Tag and type take 2 bytes each, then come the count and the value or offset: 2 + 2 + 8 + 8 for
  // BigTIFF, 2 + 2 + 4 + 4 for the classic form.
  const std::uint64_t entryBytes = bigTiff ? 20 : 12;
  const std::uint64_t directory = fields.Get(head + (bigTiff ? 8 : 4), offsetBytes);
  std::uint8_t count[8];
  if (file.ReadAt(directory, count, static_cast<std::size_t>(countBytes)) !=
      static_cast<std::size_t>(countBytes))
    return {};
  // The cap bounds the table at 4096 * 20 = 81920 bytes whatever the file claims; entries beyond
  // it are not looked at.
  const std::uint64_t entries = std::min(fields.Get(count, countBytes), kMostEntries);
  const auto table =
      BytesAt(file, directory + static_cast<std::uint64_t>(countBytes), entries * entryBytes);
  if (!table) return {};
  for (std::uint64_t i = 0; i < entries; ++i) {
    const std::uint8_t* entry = table->data() + i * entryBytes;
    if (fields.Get(entry, 2) != kIccTag) continue;
    const std::uint64_t type = fields.Get(entry + 2, 2);
    // This is a count of values, which equals the size in bytes only because the types accepted
    // below are one byte wide.
    const std::uint64_t size = fields.Get(entry + 4, offsetBytes);
    // BYTE or UNDEFINED; a profile is never small enough to sit in the entry itself.
    if ((type != 1 && type != 7) || size <= static_cast<std::uint64_t>(offsetBytes)) return {};
    return BytesAt(file, fields.Get(entry + 4 + offsetBytes, offsetBytes), size)
        .value_or(std::vector<std::uint8_t>());
  }
  return {};
}

// ---- HEIF and AVIF: the colour boxes, through their libraries --------------------------------

struct THeifParts {
  heif_context* Context = heif_context_alloc();
  heif_image_handle* Primary = nullptr;
  // Runs on every early return of HeifColour as well; the handle is released before the context it
  // came from.
  ~THeifParts() {
    heif_image_handle_release(Primary);
    heif_context_free(Context);
  }
};

TPictureColour HeifColour(const TPictureFileReader& file) {
  // The context reads this buffer without copying it, so it is declared before the parts and is
  // destroyed after them.
  const std::vector<std::uint8_t> bytes = WholeFile(file);
  THeifParts heif;
  if (!heif.Context ||
      heif_context_read_from_memory_without_copy(heif.Context, bytes.data(), bytes.size(), nullptr)
              .code != heif_error_Ok ||
      heif_context_get_primary_image_handle(heif.Context, &heif.Primary).code != heif_error_Ok)
    return {};
  TPictureColour colour;
  // A profile that is too large or cannot be read is left out, yet the coded description is still
  // read below.
  if (const std::size_t size = heif_image_handle_get_raw_color_profile_size(heif.Primary);
      size > 0 && size <= kMaxEmbeddedProfile) {
    colour.Icc.resize(size);
    if (heif_image_handle_get_raw_color_profile(heif.Primary, colour.Icc.data()).code !=
        heif_error_Ok)
      colour.Icc.clear();
  }
  colour.Coded = HeifCodedColour(heif.Primary);
  return colour;
}

struct TAvifDecoder {
  avifDecoder* Decoder = avifDecoderCreate();
  ~TAvifDecoder() {
    if (Decoder) avifDecoderDestroy(Decoder);
  }
};

TPictureColour AvifColour(const TPictureFileReader& file) {
  // The decoder reads from this buffer in place, so it has to be declared before the decoder and
  // outlive it.
  const std::vector<std::uint8_t> bytes = WholeFile(file);
  TAvifDecoder avif;
  avifDecoder* decoder = avif.Decoder;
  if (!decoder) return {};
  decoder->maxThreads = 1;
  // Lets files that break the stricter format rules still give their colours.
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  // Parsing stops at the headers; no picture data is decoded.
  if (avifDecoderSetIOMemory(decoder, bytes.data(), bytes.size()) != AVIF_RESULT_OK ||
      avifDecoderParse(decoder) != AVIF_RESULT_OK)
    return {};
  // The image belongs to the decoder, so the profile is copied out of it before the decoder is
  // destroyed on return.
  const avifImage* image = decoder->image;
  TPictureColour colour;
  if (image->icc.size > 0 && image->icc.size <= kMaxEmbeddedProfile)
    colour.Icc.assign(image->icc.data, image->icc.data + image->icc.size);
  // Set for every file that parses, so Empty() is false for it even when its code points are all
  // unspecified. HeifColour, in contrast, can leave Coded without a value.
  colour.Coded = TCodedColour{image->colorPrimaries, image->transferCharacteristics,
                              image->matrixCoefficients, image->yuvRange == AVIF_RANGE_FULL};
  return colour;
}

TPictureColour WithProfile(std::vector<std::uint8_t> profile) {
  TPictureColour colour;
  colour.Icc = std::move(profile);
  return colour;
}

// May throw, from a failing read or allocation; ReadPictureColour turns that into an empty
// description.
TPictureColour ColourOf(const TPictureFileReader& file, TPictureFormat format) {
  switch (format) {
    case TPictureFormat::Jpeg:
      return WithProfile(JpegProfile(file));
    case TPictureFormat::Png:
      return WithProfile(PngProfile(file));
    case TPictureFormat::Webp:
      return WithProfile(WebpProfile(file));
    case TPictureFormat::Tiff:
      return WithProfile(TiffProfile(file));
    case TPictureFormat::Heif:
      return HeifColour(file);
    case TPictureFormat::Avif:
      return AvifColour(file);
    case TPictureFormat::Jxl:
      // The profile of the pixels as the reader decodes them, the file's own or the one its
      // coded colour description stands for.
      return WithProfile(ReadBoxedMetadata(file, format).Icc);
    default:
      // BMP and GIF have no profile, the camera raw reader gives sRGB.
      return {};
  }
}

}  // namespace

std::optional<TCodedColour> HeifCodedColour(const heif_image_handle* handle) {
  heif_color_profile_nclx* coded = nullptr;
  if (heif_image_handle_get_nclx_color_profile(handle, &coded).code != heif_error_Ok || !coded)
    return std::nullopt;
  const TCodedColour colour{
      static_cast<int>(coded->color_primaries), static_cast<int>(coded->transfer_characteristics),
      static_cast<int>(coded->matrix_coefficients), coded->full_range_flag != 0};
  // libheif allocated the description, so it is freed here once its values are copied.
  heif_nclx_color_profile_free(coded);
  return colour;
}

TPictureColour ReadPictureColour(const TPictureFileReader& file, TPictureFormat format) {
  try {
    return ColourOf(file, format);
  } catch (...) {
    // A read that fails, or no memory for the profile: the picture is taken as sRGB.
    return {};
  }
}

// The temporary reader lives until the call returns, which is enough because the result holds
// copies and no views into the data.
TPictureColour ReadPictureColour(TBytes data, TPictureFormat format) {
  return ReadPictureColour(TBytesReader(data), format);
}

TPictureColour ReadPictureColour(const std::string& fileName) {
  try {
    const std::unique_ptr<TPictureFileReader> file = OpenPictureFile(fileName);
    std::uint8_t head[kSniffBytes];
    const std::size_t got = file->ReadAt(0, head, sizeof head);
    // Too short for any format, so the sniffers, which expect at least this many bytes, are not
    // asked.
    if (got < kSniffHeaderSize) return {};
    const std::optional<TPictureFormat> format = SniffPictureFormat(TBytes(head, got));
    return format ? ReadPictureColour(*file, *format) : TPictureColour{};
  } catch (...) {
    // Reached when the file cannot be opened or its first bytes cannot be read; the reading of the
    // colours itself catches its own errors.
    return {};
  }
}

}  // namespace vl
