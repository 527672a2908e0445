// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PngCodec.h"

// clang-format off
#include <csetjmp>
#include <exception>
#include <cstring>
#include <optional>
#include <vector>
#include <png.h>
// clang-format on

#include "imaging/BitmapUtils.h"
#include "imaging/GifPalette.h"

namespace vl {
namespace {

// libpng reports errors through an error function that must not return. Ours jumps back into
// the small Run* function that made the calls; those functions hold no C++ object with a
// destructor, so nothing is skipped by the jump. The caller turns the failure into an
// exception once libpng's frames are gone.
struct TPngErrors {
  std::jmp_buf Jump;
  char Message[256];
  int Warnings;
  char FirstWarning[256];
  char LastWarning[256];  // libpng often says why in a warning before a general error
};

void CopyMessage(char (&into)[256], png_const_charp message) {
  std::snprintf(into, sizeof into, "%s", message ? message : "libpng gave no reason");
}

void ErrorFn(png_structp png, png_const_charp message) {
  auto* errors = static_cast<TPngErrors*>(png_get_error_ptr(png));
  CopyMessage(errors->Message, message);
  std::longjmp(errors->Jump, 1);
}

void WarningFn(png_structp png, png_const_charp message) {
  auto* errors = static_cast<TPngErrors*>(png_get_error_ptr(png));
  if (errors->Warnings++ == 0) CopyMessage(errors->FirstWarning, message);
  CopyMessage(errors->LastWarning, message);
}

struct TMemoryInput {
  const std::uint8_t* Data;
  std::size_t Size;
  std::size_t Pos;
};

void ReadFromMemory(png_structp png, png_bytep into, png_size_t size) {
  auto* input = static_cast<TMemoryInput*>(png_get_io_ptr(png));
  if (size > input->Size - input->Pos) png_error(png, "the file ends before the picture does");
  std::memcpy(into, input->Data + input->Pos, size);
  input->Pos += size;
}

// A file read piece by piece. A failed read is kept and thrown once libpng's frames are gone.
struct TFileInput {
  const TPictureFileReader* File;
  std::uint64_t Pos = 0;
  std::exception_ptr Failure;
};

void ReadFromFile(png_structp png, png_bytep into, png_size_t size) {
  auto* input = static_cast<TFileInput*>(png_get_io_ptr(png));
  std::size_t got = 0;
  try {
    got = input->File->ReadAt(input->Pos, into, size);
  } catch (...) {
    input->Failure = std::current_exception();
  }
  if (input->Failure) png_error(png, "the file could not be read");
  if (got < size) png_error(png, "the file ends before the picture does");
  input->Pos += got;
}

// Chunks the reader never needs: skipping them spares their decompression.
constexpr png_byte kIgnoredChunks[] = "iCCP\0iTXt\0tEXt\0zTXt\0sPLT\0eXIf\0tIME\0hIST\0pCAL\0sCAL";

bool RunReadInfo(png_structp png, png_infop info, TPngErrors* errors, void* input,
                 png_rw_ptr readFn) {
  if (setjmp(errors->Jump)) return false;
  png_set_read_fn(png, input, readFn);
  // The picture's own limits decide (CheckCodecDimensions), with our message.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kIgnoredChunks,
                              static_cast<int>(sizeof kIgnoredChunks / 5));
  png_read_info(png, info);
  return true;
}

// How the decoded rows are laid out and what the reader does with them.
enum class TPngRows {
  Bgr,          // libpng writes blue-green-red straight into the picture's rows
  Indexes,      // one palette index per pixel at the start of each picture row, expanded in place
  RgbaOnWhite,  // red-green-blue-alpha rows in a buffer, laid on white into the picture
};

bool RunStartDecode(png_structp png, png_infop info, TPngErrors* errors, TPngRows rows,
                    int* passes) {
  if (setjmp(errors->Jump)) return false;
  const int colourType = png_get_color_type(png, info);
  if (rows == TPngRows::Indexes) {
    png_set_packing(png);
  } else {
    png_set_expand_gray_1_2_4_to_8(png);
    png_set_scale_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
      png_set_gray_to_rgb(png);
    if (rows == TPngRows::Bgr) png_set_bgr(png);
  }
  *passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool RunReadRows(png_structp png, TPngErrors* errors, png_bytep* rows, int count) {
  if (setjmp(errors->Jump)) return false;
  for (int y = 0; y < count; ++y)
    png_read_row(png, rows[y], nullptr);
  return true;
}

struct TPngReadSession {
  TPngErrors Errors{};
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TPngReadSession() {
    Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &Errors, ErrorFn, WarningFn);
    if (Png) Info = png_create_info_struct(Png);
    if (!Png || !Info) {
      png_destroy_read_struct(&Png, &Info, nullptr);
      throw EPngError("PNG reader could not be made.");
    }
  }
  ~TPngReadSession() { png_destroy_read_struct(&Png, &Info, nullptr); }
  TPngReadSession(const TPngReadSession&) = delete;
  TPngReadSession& operator=(const TPngReadSession&) = delete;

  [[noreturn]] void Fail() const {
    std::string message = std::string("Invalid PNG: ") + Errors.Message;
    if (Errors.Warnings) message += std::string(" (") + Errors.LastWarning + ")";
    throw EPngError(message + ".");
  }
};

// libpng's png_set_scale_16 rounding of a 16-bit sample to 8 bits, for the transparent colour
// to match the pixels exactly.
std::uint8_t Scale16(unsigned v) {
  int tmp = static_cast<int>(v >> 8);
  tmp += ((static_cast<int>(v & 0xFF) - tmp + 128) * 65535) >> 24;
  return static_cast<std::uint8_t>(tmp);
}

// A grey or colour sample of the file's bit depth as the 8 bits the decoder gives.
std::optional<std::uint8_t> SampleTo8(unsigned v, int bitDepth) {
  if (bitDepth == 16) return Scale16(v);
  const unsigned max = (1u << bitDepth) - 1;
  if (v > max) return std::nullopt;
  return static_cast<std::uint8_t>(v * 255 / max);
}

// The colour of a grey or RGB file's tRNS chunk, none when it has none or a value out of range.
std::optional<TColor> TransparentSampleColour(png_structp png, png_infop info) {
  png_color_16p colour = nullptr;
  if (!png_get_tRNS(png, info, nullptr, nullptr, &colour) || !colour) return std::nullopt;
  const int depth = png_get_bit_depth(png, info);
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_GRAY) {
    const auto grey = SampleTo8(colour->gray, depth);
    if (!grey) return std::nullopt;
    return RGBColor(*grey, *grey, *grey);
  }
  const auto r = SampleTo8(colour->red, depth), g = SampleTo8(colour->green, depth),
             b = SampleTo8(colour->blue, depth);
  if (!r || !g || !b) return std::nullopt;
  return RGBColor(*r, *g, *b);
}

// A palette as blue-green-red triples (black past its end) and what its tRNS chunk makes of
// it: a single fully transparent entry stays a colour of its own, partly transparent entries
// are laid on white.
struct TPaletteLookup {
  TPixelTriple Colours[256]{};
  std::optional<TColor> Transparent;
};

TPaletteLookup PaletteLookupOf(png_structp png, png_infop info) {
  TPaletteLookup lookup;
  png_colorp palette = nullptr;
  int count = 0;
  if (!png_get_PLTE(png, info, &palette, &count)) count = 0;
  png_bytep alpha = nullptr;
  int alphaCount = 0;
  if (!png_get_tRNS(png, info, &alpha, &alphaCount, nullptr) || !alpha) alphaCount = 0;
  count = std::min(count, 256);
  alphaCount = std::min(alphaCount, count);
  int clear = -1, clearCount = 0, partial = 0;
  for (int i = 0; i < alphaCount; ++i) {
    if (alpha[i] == 0) clear = i, ++clearCount;
    if (alpha[i] != 0 && alpha[i] != 255) ++partial;
  }
  const bool keepColour = clearCount == 1 && partial == 0;
  for (int i = 0; i < count; ++i) {
    const png_color& c = palette[i];
    const unsigned a = keepColour || i >= alphaCount ? 255 : alpha[i];
    lookup.Colours[i] = {ChannelOnWhite(c.blue, a), ChannelOnWhite(c.green, a),
                         ChannelOnWhite(c.red, a)};
  }
  if (keepColour)
    lookup.Transparent = RGBColor(palette[clear].red, palette[clear].green, palette[clear].blue);
  return lookup;
}

// The indexes at the start of the row become pixels, from the right so that no index is
// overwritten before it is read.
void ExpandIndexes(std::uint8_t* row, int width, const TPaletteLookup& lookup) {
  for (int x = width - 1; x >= 0; --x) {
    const TPixelTriple& c = lookup.Colours[row[x]];
    std::uint8_t* p = row + 3 * static_cast<std::size_t>(x);
    p[0] = c.Blue;
    p[1] = c.Green;
    p[2] = c.Red;
  }
}

std::vector<png_bytep> RowPointers(TXBitmap& picture) {
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.Height()));
  for (int y = 0; y < picture.Height(); ++y)
    rows[y] = picture.ScanLine(y);
  return rows;
}

// Every pass over the rows: interlaced files come in seven, each filling in its pixels.
void ReadAllPasses(TPngReadSession& session, std::vector<png_bytep>& rows, int passes) {
  for (int pass = 0; pass < passes; ++pass)
    if (!RunReadRows(session.Png, &session.Errors, rows.data(), static_cast<int>(rows.size())))
      session.Fail();
}

void ReadRgbaOnWhite(TPngReadSession& session, TXBitmap& picture, int passes) {
  const int width = picture.Width(), height = picture.Height();
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  if (passes == 1) {
    std::vector<std::uint8_t> buffer(rowBytes);
    png_bytep row = buffer.data();
    for (int y = 0; y < height; ++y) {
      if (!RunReadRows(session.Png, &session.Errors, &row, 1)) session.Fail();
      RgbaRowOnWhite(buffer.data(), picture.ScanLine(y), width);
    }
    return;
  }
  // An interlaced picture is complete only after the last pass.
  std::vector<std::uint8_t> buffer(rowBytes * static_cast<std::size_t>(height));
  std::vector<png_bytep> rows(static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y)
    rows[y] = buffer.data() + rowBytes * static_cast<std::size_t>(y);
  ReadAllPasses(session, rows, passes);
  for (int y = 0; y < height; ++y)
    RgbaRowOnWhite(rows[y], picture.ScanLine(y), width);
}

// What the headers say about decoding: the size, how the rows are laid out, the palette
// and the colour kept as transparent.
struct TPngPlan {
  int Width = 0;
  int Height = 0;
  TPngRows Rows = TPngRows::Bgr;
  std::optional<TPaletteLookup> Lookup;
  std::optional<TColor> Transparent;
};

TPngPlan PlanOf(const TPngReadSession& session, const TCodecLimits& limits) {
  const auto width = static_cast<std::int64_t>(png_get_image_width(session.Png, session.Info));
  const auto height = static_cast<std::int64_t>(png_get_image_height(session.Png, session.Info));
  CheckCodecDimensions(width, height, limits, "PNG picture");
  TPngPlan plan;
  plan.Width = static_cast<int>(width);
  plan.Height = static_cast<int>(height);
  const int colourType = png_get_color_type(session.Png, session.Info);
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    plan.Rows = TPngRows::Indexes;
    plan.Lookup = PaletteLookupOf(session.Png, session.Info);
    plan.Transparent = plan.Lookup->Transparent;
  } else if (colourType & PNG_COLOR_MASK_ALPHA) {
    plan.Rows = TPngRows::RgbaOnWhite;
  } else {
    plan.Transparent = TransparentSampleColour(session.Png, session.Info);
  }
  return plan;
}

void CheckRowBytes(const TPngReadSession& session, const TPngPlan& plan) {
  const std::size_t expected =
      static_cast<std::size_t>(plan.Width) * (plan.Rows == TPngRows::Indexes       ? 1
                                              : plan.Rows == TPngRows::RgbaOnWhite ? 4
                                                                                   : 3);
  if (png_get_rowbytes(session.Png, session.Info) != expected)
    throw EPngError("Invalid PNG: the decoder's rows are not the expected size.");
}

}  // namespace

bool IsPng(TBytes head) {
  return head.size() >= sizeof kPngSignature &&
         std::memcmp(head.data(), kPngSignature, sizeof kPngSignature) == 0;
}

void ReadPng(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
             const TCodecLimits& limits, TPngReadInfo* info) {
  options.reset();
  TPngReadSession session;
  TMemoryInput input{data.data(), data.size(), 0};
  if (!RunReadInfo(session.Png, session.Info, &session.Errors, &input, ReadFromMemory))
    session.Fail();
  const TPngPlan plan = PlanOf(session, limits);
  int passes = 1;
  if (!RunStartDecode(session.Png, session.Info, &session.Errors, plan.Rows, &passes))
    session.Fail();
  CheckRowBytes(session, plan);

  TXBitmap picture(plan.Width, plan.Height);
  if (plan.Rows == TPngRows::RgbaOnWhite) {
    ReadRgbaOnWhite(session, picture, passes);
  } else {
    std::vector<png_bytep> pointers = RowPointers(picture);
    ReadAllPasses(session, pointers, passes);
    if (plan.Lookup)
      for (int y = 0; y < picture.Height(); ++y)
        ExpandIndexes(picture.ScanLine(y), picture.Width(), *plan.Lookup);
  }
  if (info) {
    info->Warnings = session.Errors.Warnings;
    info->FirstWarning = session.Errors.Warnings ? session.Errors.FirstWarning : "";
  }
  if (plan.Transparent) {
    auto kept = std::make_unique<TGifLoadOptions>();
    kept->Transparent = true;
    kept->TransparentColour = *plan.Transparent;
    options = std::move(kept);
  }
  out = std::move(picture);
}

namespace {

// The session reading a file, its headers read; a failed read of the file comes out as its
// own exception.
struct TPngFileSession {
  TPngReadSession Session;
  TFileInput Input;
  explicit TPngFileSession(const TPictureFileReader& file) : Input{&file, 0, nullptr} {
    if (!RunReadInfo(Session.Png, Session.Info, &Session.Errors, &Input, ReadFromFile)) Fail();
  }
  [[noreturn]] void Fail() const {
    if (Input.Failure) std::rethrow_exception(Input.Failure);
    Session.Fail();
  }
};

TSampleDepth DepthOf(const TPngReadSession& session) {
  const int bits = png_get_bit_depth(session.Png, session.Info);
  const int type = png_get_color_type(session.Png, session.Info);
  if (type == PNG_COLOR_TYPE_PALETTE) return {bits, 1, true};
  return {bits, png_get_channels(session.Png, session.Info)};
}

}  // namespace

TPictureHeader ReadPngHeader(const TPictureFileReader& file, const TCodecLimits& limits) {
  TPngFileSession reading(file);
  const TPngPlan plan = PlanOf(reading.Session, limits);
  TPictureHeader header;
  header.Format = TPictureFormat::Png;
  header.Width = plan.Width;
  header.Height = plan.Height;
  header.Transparent = plan.Transparent;
  header.Alpha = plan.Rows == TPngRows::RgbaOnWhite;
  header.Depth = DepthOf(reading.Session);
  header.ByRows =
      png_get_interlace_type(reading.Session.Png, reading.Session.Info) == PNG_INTERLACE_NONE;
  return header;
}

void ReadPngRows(const TPictureFileReader& file, TPictureRowSink& sink,
                 const TCodecLimits& limits) {
  TPngFileSession reading(file);
  TPngReadSession& session = reading.Session;
  const TPngPlan plan = PlanOf(session, limits);
  int passes = 1;
  if (!RunStartDecode(session.Png, session.Info, &session.Errors, plan.Rows, &passes))
    reading.Fail();
  if (passes != 1) throw EPngError("Invalid PNG: an interlaced picture has no rows to read alone.");
  CheckRowBytes(session, plan);
  const auto width = static_cast<std::size_t>(plan.Width);
  std::vector<std::uint8_t> decoded(png_get_rowbytes(session.Png, session.Info));
  std::vector<std::uint8_t> converted(plan.Rows == TPngRows::RgbaOnWhite ? width * 3 : 0);
  if (plan.Rows == TPngRows::Indexes) decoded.resize(width * 3);  // expanded in place
  sink.Begin(plan.Width, plan.Height);
  for (int y = 0; y < plan.Height; ++y) {
    png_bytep row = decoded.data();
    if (!RunReadRows(session.Png, &session.Errors, &row, 1)) reading.Fail();
    if (plan.Rows == TPngRows::RgbaOnWhite) {
      RgbaRowOnWhite(decoded.data(), converted.data(), plan.Width);
      sink.Row(y, converted.data());
      continue;
    }
    if (plan.Lookup) ExpandIndexes(decoded.data(), plan.Width, *plan.Lookup);
    sink.Row(y, decoded.data());
  }
}

namespace {

// Everything the writer puts in the file, prepared before libpng is called.
struct TPngImage {
  int Width;
  int Height;
  int ColourType;
  int BitDepth;
  png_bytep* Rows;
  const png_color* Palette;  // ColourType PNG_COLOR_TYPE_PALETTE only
  int PaletteSize;
  const png_byte* Alpha;  // the tRNS entries, or none
  int AlphaCount;
};

bool RunWrite(png_structp png, png_infop info, TPngErrors* errors, std::FILE* out,
              const TPngImage* image) {
  if (setjmp(errors->Jump)) return false;
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image->Width),
               static_cast<png_uint_32>(image->Height), image->BitDepth, image->ColourType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image->Palette) png_set_PLTE(png, info, image->Palette, image->PaletteSize);
  if (image->Alpha) png_set_tRNS(png, info, image->Alpha, image->AlphaCount, nullptr);
  png_write_info(png, info);
  if (image->ColourType == PNG_COLOR_TYPE_RGB) png_set_bgr(png);
  if (image->BitDepth < 8) png_set_packing(png);
  png_write_image(png, image->Rows);
  png_write_end(png, nullptr);
  return true;
}

struct TPngWriteSession {
  TPngErrors Errors{};
  png_structp Png = nullptr;
  png_infop Info = nullptr;
  TPngWriteSession() {
    Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &Errors, ErrorFn, WarningFn);
    if (Png) Info = png_create_info_struct(Png);
    if (!Png || !Info) {
      png_destroy_write_struct(&Png, &Info);
      throw EPngError("PNG writer could not be made.");
    }
  }
  ~TPngWriteSession() { png_destroy_write_struct(&Png, &Info); }
  TPngWriteSession(const TPngWriteSession&) = delete;
  TPngWriteSession& operator=(const TPngWriteSession&) = delete;
};

int PaletteBitDepth(std::size_t entries) {
  return entries <= 2 ? 1 : entries <= 4 ? 2 : entries <= 16 ? 4 : 8;
}

}  // namespace

void WritePng(const TXBitmap& picture, const TGraphicLoadOptions* options, std::FILE* out) {
  if (picture.Empty()) throw EPngError("Cannot save an empty picture as PNG.");
  const auto* kept = dynamic_cast<const TGifLoadOptions*>(options);
  std::optional<TIndexedPicture> indexed;
  if (kept && kept->Transparent)
    indexed = IndexOwnColours(picture, kept->TransparentColour, TTransparentRoom::Refuse);

  TPngImage image{
      picture.Width(), picture.Height(), PNG_COLOR_TYPE_RGB, 8, nullptr, nullptr, 0, nullptr, 0};
  std::vector<png_bytep> rows(static_cast<std::size_t>(picture.Height()));
  std::vector<png_color> palette;
  std::vector<png_byte> alpha;
  if (indexed) {
    for (const TPixelTriple& c : indexed->Palette)
      palette.push_back({c.Red, c.Green, c.Blue});
    // Entries up to the transparent one are listed; the rest are opaque without a mention.
    alpha.assign(static_cast<std::size_t>(indexed->TransparentIndex) + 1, 255);
    alpha.back() = 0;
    image.ColourType = PNG_COLOR_TYPE_PALETTE;
    image.BitDepth = PaletteBitDepth(palette.size());
    image.Palette = palette.data();
    image.PaletteSize = static_cast<int>(palette.size());
    image.Alpha = alpha.data();
    image.AlphaCount = static_cast<int>(alpha.size());
    for (int y = 0; y < picture.Height(); ++y)
      rows[y] = indexed->Indexes.data() + static_cast<std::size_t>(y) * indexed->Width;
  } else {
    for (int y = 0; y < picture.Height(); ++y)
      rows[y] = const_cast<png_bytep>(picture.ScanLine(y));
  }
  image.Rows = rows.data();
  TPngWriteSession session;
  if (!RunWrite(session.Png, session.Info, &session.Errors, out, &image))
    throw EPngError(std::string("PNG write failed: ") + session.Errors.Message + ".");
}

}  // namespace vl
