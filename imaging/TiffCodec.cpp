// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/TiffCodec.h"

// clang-format off
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <tiffio.h>
// clang-format on

#include "imaging/BitmapUtils.h"
#include "imaging/Parallel.h"

namespace vl {
namespace {

// The first reason libtiff gave, from the handlers of one open file (libtiff keeps no global
// state for them, so thumbnails decode on every core at once).
struct TTiffErrors {
  char Message[512] = {};
  bool Failed = false;
};

int OnError(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* errors = static_cast<TTiffErrors*>(user);
  // Only the first error is kept. Both buffers cut overlong text and stay zero-terminated, and a
  // null module drops the prefix.
  if (!errors->Failed) {
    char text[400];
    std::vsnprintf(text, sizeof text, format, args);
    std::snprintf(errors->Message, sizeof errors->Message, "%s%s%s", module ? module : "",
                  module ? ": " : "", text);
    errors->Failed = true;
  }
  return 1;  // handled: nothing is printed
}

int OnWarning(TIFF*, void*, const char*, const char*, va_list) {
  return 1;
}

// The bytes of a file in memory as libtiff's client procedures see them: read-only, and mapped
// so that libtiff decodes its strips straight from them.
struct TMemoryFile {
  const std::uint8_t* Data;
  toff_t Size;
  toff_t Pos;
};

tmsize_t ReadProc(thandle_t handle, void* into, tmsize_t size) {
  auto* file = static_cast<TMemoryFile*>(handle);
  // Pos may lie beyond the end after a seek; testing it first keeps the unsigned difference below
  // from wrapping. Of 100 bytes with Pos at 90, a request for 20 gives 10.
  if (size <= 0 || file->Pos >= file->Size) return 0;
  const toff_t n = std::min<toff_t>(static_cast<toff_t>(size), file->Size - file->Pos);
  std::memcpy(into, file->Data + file->Pos, n);
  file->Pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t NoWriteProc(thandle_t, void*, tmsize_t) {
  return 0;
}

// The offset is unsigned, so a step backwards arrives as a huge value and the sum wraps to the
// right place: 100 plus 2^64 - 10 gives 90. Nothing is clamped here; ReadProc returns 0 past the
// end.
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<TMemoryFile*>(handle);
  const toff_t base = whence == SEEK_CUR ? file->Pos : whence == SEEK_END ? file->Size : 0;
  file->Pos = base + offset;
  return file->Pos;
}

int CloseProc(thandle_t) {
  return 0;
}

toff_t SizeProc(thandle_t handle) {
  return static_cast<TMemoryFile*>(handle)->Size;
}

// Hands libtiff the caller's own bytes, not a copy, so they must stay in place while the handle is
// open. UnmapProc and CloseProc release nothing, because the session does not own that memory.
int MapProc(thandle_t handle, void** base, toff_t* size) {
  auto* file = static_cast<TMemoryFile*>(handle);
  *base = const_cast<std::uint8_t*>(file->Data);
  *size = file->Size;
  return 1;
}

void UnmapProc(thandle_t, void*, toff_t) {}

struct TOpenOptions {
  TIFFOpenOptions* Options = TIFFOpenOptionsAlloc();
  ~TOpenOptions() { TIFFOpenOptionsFree(Options); }
};

// An open TIFF over bytes in memory, closed with the session.
struct TTiffReadSession {
  TTiffErrors Errors;
  TMemoryFile File;
  TIFF* Tiff = nullptr;

  // The handle keeps the addresses of File and Errors, which is why the session cannot be copied
  // and closes the handle before its members go. If opening fails, Fail throws with Tiff still
  // null, so there is no handle to close.
  TTiffReadSession(TBytes data, tmsize_t maxAllocation) : File{data.data(), data.size(), 0} {
    TOpenOptions options;
    if (!options.Options) throw ECodecError("TIFF reader could not be made.");
    TIFFOpenOptionsSetErrorHandlerExtR(options.Options, OnError, &Errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.Options, OnWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.Options, maxAllocation);
    Tiff = TIFFClientOpenExt("memory", "r", &File, ReadProc, NoWriteProc, SeekProc, CloseProc,
                             SizeProc, MapProc, UnmapProc, options.Options);
    if (!Tiff) Fail();
  }
  ~TTiffReadSession() {
    if (Tiff) TIFFClose(Tiff);
  }
  TTiffReadSession(const TTiffReadSession&) = delete;
  TTiffReadSession& operator=(const TTiffReadSession&) = delete;

  [[noreturn]] void Fail(const char* otherwise = "libtiff gave no reason") const {
    throw ECodecError(std::string("Invalid TIFF: ") + (Errors.Failed ? Errors.Message : otherwise) +
                      ".");
  }

  void Size(std::int64_t& width, std::int64_t& height) const {
    std::uint32_t w = 0, h = 0;
    // libtiff gives the sizes as 32-bit unsigned values. They travel on as 64-bit ones so that
    // CheckCodecDimensions sees 4294967295 as it is, not as -1, before the callers narrow them to
    // int.
    if (!TIFFGetField(Tiff, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(Tiff, TIFFTAG_IMAGELENGTH, &h))
      Fail("the first directory has no picture size");
    width = w;
    height = h;
  }
  TSampleDepth Depth() const {
    std::uint16_t bits = 0, samples = 0, photometric = 0;
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(Tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const bool palette =
        TIFFGetField(Tiff, TIFFTAG_PHOTOMETRIC, &photometric) && photometric == PHOTOMETRIC_PALETTE;
    return {bits, samples, palette};
  }
};

struct TRgbaImage {
  TIFFRGBAImage Image{};
  bool Begun = false;
  ~TRgbaImage() {
    if (Begun) TIFFRGBAImageEnd(&Image);
  }
};

// libtiff's RGBA rows hold premultiplied alpha (it multiplies unassociated alpha in itself):
// on white a channel is c + 255 - a, what ChannelOnWhite gives for the straight colour.
void PremultipliedRowOnWhite(const std::uint32_t* abgr, std::uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, bgr += 3) {
    const std::uint32_t p = abgr[x];
    const unsigned white = 255 - TIFFGetA(p);
    // A straight 200 at alpha 128 is stored as about 100, and 100 + 127 gives 227. A colour above
    // its alpha can pass 255: 200 with alpha 100 sums to 355, which would wrap to 99 without the
    // min.
    bgr[0] = static_cast<std::uint8_t>(std::min(255u, TIFFGetB(p) + white));
    bgr[1] = static_cast<std::uint8_t>(std::min(255u, TIFFGetG(p) + white));
    bgr[2] = static_cast<std::uint8_t>(std::min(255u, TIFFGetR(p) + white));
  }
}

// A 16-bit sample rounded to 8 bits; 8-bit ones stay.
std::uint8_t Round16(std::uint16_t v) {
  // Adding half the divisor rounds to nearest: 255 gives (65025 + 32767) / 65535 = 1, where the
  // high byte alone would be 0. The largest product, 65535 * 255, still fits 32 bits.
  return static_cast<std::uint8_t>((v * 255u + 32767) / 65535);
}

// What the direct reading of rows handles: striped, interleaved 8- or 16-bit grey or RGB with
// at most one extra sample, upright. It spares the RGBA interface's raster of the whole
// picture, and rounds 16-bit samples where that interface keeps only the high byte of grey
// ones, as PNG's reader rounds them.
struct TInterleavedLayout {
  int Bits = 0;       // 8 or 16
  int Channels = 0;   // samples per pixel
  bool Grey = false;  // else RGB
  bool WhiteIsZero = false;
  bool Alpha = false;
  bool Premultiplied = false;
};

// Returns nothing for a layout the direct path does not take, which sends ReadTiff to the RGBA
// interface. Four 8-bit CMYK samples, for example, are turned away by the photometric test, though
// their count would fit RGB with alpha.
std::optional<TInterleavedLayout> InterleavedLayoutOf(TIFF* tiff) {
  std::uint16_t bits = 0, samples = 0, planar = 0, photometric = 0, orientation = 0;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
  if (!TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric)) return std::nullopt;
  if ((bits != 8 && bits != 16) || planar != PLANARCONFIG_CONTIG ||
      orientation != ORIENTATION_TOPLEFT || TIFFIsTiled(tiff))
    return std::nullopt;
  TInterleavedLayout layout;
  layout.Bits = bits;
  layout.Channels = samples;
  layout.Grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  layout.WhiteIsZero = photometric == PHOTOMETRIC_MINISWHITE;
  const int colours = layout.Grey ? 1 : 3;
  if (!layout.Grey && photometric != PHOTOMETRIC_RGB) return std::nullopt;
  if (samples != colours && samples != colours + 1) return std::nullopt;
  if (samples == colours + 1) {
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count == 1 && kinds) {
      // An unspecified extra sample is not taken as alpha: the picture is read as opaque, and
      // RowToBgr steps over the sample because Channels still counts it.
      layout.Alpha = kinds[0] != EXTRASAMPLE_UNSPECIFIED;
      layout.Premultiplied = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }
  }
  return layout;
}

std::uint8_t Round16(std::uint8_t v) {
  return v;
}

// One row of 8- or 16-bit samples as blue-green-red, alpha laid on white.
template <typename Sample>
void RowToBgr(const Sample* s, const TInterleavedLayout& layout, std::uint8_t* rgba,
              std::uint8_t* bgr, int width) {
  constexpr unsigned kMax = sizeof(Sample) == 1 ? 255u : 65535u;
  for (int x = 0; x < width; ++x, s += layout.Channels) {
    std::uint8_t* p = rgba + 4 * static_cast<std::size_t>(x);
    if (layout.Grey) {
      // The inversion is done at full depth before rounding, so a 16-bit 0 becomes 65535 and then
      // 255. The difference has type unsigned; the cast back to Sample is what selects the Round16
      // overload.
      const std::uint8_t grey =
          Round16(static_cast<Sample>(layout.WhiteIsZero ? kMax - s[0] : s[0]));
      p[0] = p[1] = p[2] = grey;
      p[3] = layout.Alpha ? Round16(s[1]) : 255;
    } else {
      p[0] = Round16(s[0]);
      p[1] = Round16(s[1]);
      p[2] = Round16(s[2]);
      p[3] = layout.Alpha ? Round16(s[3]) : 255;
    }
  }
  if (layout.Premultiplied)
    PremultipliedRgbaRowOnWhite(rgba, bgr, width);
  else
    RgbaRowOnWhite(rgba, bgr, width);
}

// Enough for the largest accepted picture's strips or tiles and libtiff's own tables.
tmsize_t MaxAllocationFor(const TCodecLimits& limits) {
  return static_cast<tmsize_t>(limits.MaxPixels * 8 + (64 << 20));
}

// One strip's rows as blue-green-red into the picture: `buffer` holds its samples.
void StripRowsToBgr(const std::vector<std::uint16_t>& buffer, tmsize_t rowBytes, int firstRow,
                    int rowCount, const TInterleavedLayout& layout, std::vector<std::uint8_t>& rgba,
                    TXBitmap& picture) {
  // TIFFReadEncodedStrip leaves 16-bit samples in the machine's byte order, and a buffer of
  // uint16_t elements gives them the alignment that the cast below needs.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer.data());
  for (int r = 0; r < rowCount; ++r) {
    const std::uint8_t* row = bytes + static_cast<std::ptrdiff_t>(rowBytes) * r;
    std::uint8_t* bgr = picture.ScanLine(firstRow + r);
    if (layout.Bits == 16)
      RowToBgr(reinterpret_cast<const std::uint16_t*>(row), layout, rgba.data(), bgr,
               picture.Width());
    else
      RowToBgr(row, layout, rgba.data(), bgr, picture.Width());
  }
}

// Strips cover this many rows or more in one chunk of the parallel read: each chunk opens its
// own handle, libtiff's being for one thread.
constexpr int kRowsPerStripChunk = 256;

// The strips of an interleaved picture decoded on every core, each chunk of strips through its
// own handle over the same bytes. Of damaged strips, the first one's reason is given, as one
// thread reading them in order would.
void ReadStrips(TBytes data, tmsize_t maxAllocation, const TTiffReadSession& session,
                const TInterleavedLayout& layout, TXBitmap& picture) {
  const tmsize_t rowBytes = TIFFScanlineSize(session.Tiff);
  // RowToBgr reads width * channels samples, so a shorter scanline would lead it past the row: 100
  // RGB pixels of 16 bits need 100 * 3 * 16 / 8 = 600 bytes.
  if (rowBytes < static_cast<tmsize_t>(picture.Width()) * layout.Channels * layout.Bits / 8)
    session.Fail();
  std::uint32_t rowsPerStrip = 0;
  TIFFGetFieldDefaulted(session.Tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  const int height = picture.Height();
  // The tag's default is the largest 32-bit value, meaning a single strip; clamping turns it into
  // the picture's height. A height of 1000 with 16 rows a strip gives 1015 / 16 = 63 strips, the
  // last with 8 rows.
  const int stripRows = static_cast<int>(
      std::clamp<std::uint32_t>(rowsPerStrip, 1, static_cast<std::uint32_t>(height)));
  const int strips = (height + stripRows - 1) / stripRows;
  if (TIFFNumberOfStrips(session.Tiff) < static_cast<std::uint32_t>(strips))
    session.Fail("fewer strips than rows need");
  // Strips of 16 rows go 16 to a chunk; strips of more than 256 rows would give 0, so at least one
  // is taken. The 63 strips above make (63 + 15) / 16 = 4 chunks, each with a slot in failures.
  const int chunk = std::max(1, kRowsPerStripChunk / stripRows);
  std::vector<std::string> failures(static_cast<std::size_t>((strips + chunk - 1) / chunk));
  ParallelFor(0, strips, chunk, [&](int first, int last) {
    try {
      const TTiffReadSession own(data, maxAllocation);
      std::vector<std::uint16_t> buffer(static_cast<std::size_t>(rowBytes * stripRows + 1) / 2);
      std::vector<std::uint8_t> rgba(static_cast<std::size_t>(picture.Width()) * 4);
      for (int strip = first; strip < last; ++strip) {
        const int firstRow = strip * stripRows;
        const int rowCount = std::min(stripRows, height - firstRow);
        const tmsize_t got = TIFFReadEncodedStrip(own.Tiff, static_cast<std::uint32_t>(strip),
                                                  buffer.data(), rowBytes * rowCount);
        // An error returns -1 and a truncated strip fewer bytes than asked, so one comparison
        // catches both before samples left from the previous strip are drawn.
        if (got < rowBytes * rowCount) own.Fail();
        StripRowsToBgr(buffer, rowBytes, firstRow, rowCount, layout, rgba, picture);
      }
    } catch (const EXBitmapError& e) {
      // Each chunk writes only its own slot, so no lock is needed. A chunk stops at its first bad
      // strip and the slots are searched in order afterwards, which yields the reason of the
      // lowest damaged strip.
      failures[static_cast<std::size_t>(first / chunk)] = e.what();
    }
  });
  for (const std::string& failure : failures)
    if (!failure.empty()) throw ECodecError(failure);
}

}  // namespace

bool IsTiff(TBytes head) {
  if (head.size() < 4) return false;
  const bool little = head[0] == 'I' && head[1] == 'I' && head[3] == 0;
  const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0;
  // The byte order mark decides which byte holds the version: 'I' 'I' 42 0 or 'M' 'M' 0 42. With
  // neither mark the version is 0 and fails the test.
  const unsigned version = little ? head[2] : big ? head[3] : 0;
  return version == 42 || version == 43;  // classic TIFF, BigTIFF
}

void ReadTiff(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
              const TCodecLimits& limits) {
  // No load options come from a TIFF. The caller's old ones are dropped first, so they are gone
  // even when the reading throws.
  options.reset();
  TTiffReadSession session(data, MaxAllocationFor(limits));
  std::int64_t width = 0, height = 0;
  session.Size(width, height);
  CheckCodecDimensions(width, height, limits, "TIFF picture");
  if (const std::optional<TInterleavedLayout> rows = InterleavedLayoutOf(session.Tiff)) {
    TXBitmap picture(static_cast<int>(width), static_cast<int>(height));
    ReadStrips(data, MaxAllocationFor(limits), session, *rows, picture);
    out = std::move(picture);
    return;
  }
  char reason[1024] = {};
  // Declared after session and so destroyed before it: TIFFRGBAImageEnd has to run while the
  // handle is still open.
  TRgbaImage rgba;
  if (!TIFFRGBAImageOK(session.Tiff, reason)) session.Fail(reason);
  if (!TIFFRGBAImageBegin(&rgba.Image, session.Tiff, 0, reason)) session.Fail(reason);
  rgba.Begun = true;
  // TIFFRGBAImageBegin sets a bottom-left default, so the wish for a top-left raster has to come
  // after it and before TIFFRGBAImageGet. Row 0 of the raster is then the picture's top row.
  rgba.Image.req_orientation = ORIENTATION_TOPLEFT;
  const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
  if (!TIFFRGBAImageGet(&rgba.Image, raster.data(), w, h)) session.Fail();
  TXBitmap picture(static_cast<int>(w), static_cast<int>(h));
  for (int y = 0; y < picture.Height(); ++y)
    PremultipliedRowOnWhite(raster.data() + static_cast<std::size_t>(y) * w, picture.ScanLine(y),
                            picture.Width());
  out = std::move(picture);
}

void ReadTiffSize(TBytes data, int& width, int& height, TSampleDepth* depth) {
  TTiffReadSession session(data, 64 << 20);
  std::int64_t w = 0, h = 0;
  session.Size(w, h);
  // Filled before the limits are checked, so depth is set even when the size is refused, while
  // width and height then keep their old values.
  if (depth) *depth = session.Depth();
  CheckCodecDimensions(w, h, {}, "TIFF picture");
  width = static_cast<int>(w);
  height = static_cast<int>(h);
}

namespace {

// A file being written in memory: libtiff seeks back to fill in the directory's offsets.
struct TMemoryOutput {
  std::vector<std::uint8_t> Bytes;
  toff_t Pos = 0;
};

tmsize_t NoReadProc(thandle_t, void*, tmsize_t) {
  return 0;
}

tmsize_t WriteProc(thandle_t handle, void* from, tmsize_t size) {
  auto* output = static_cast<TMemoryOutput*>(handle);
  if (size <= 0) return 0;
  const auto n = static_cast<std::size_t>(size);
  // Grows the file only when the write reaches past its end: 4 bytes at position 4 of 100 replace
  // what is there and leave the size at 100. A gap left by a seek beyond the end is filled with
  // zeros.
  if (output->Bytes.size() < output->Pos + n) output->Bytes.resize(output->Pos + n);
  std::memcpy(output->Bytes.data() + output->Pos, from, n);
  output->Pos += n;
  return size;
}

toff_t OutputSeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* output = static_cast<TMemoryOutput*>(handle);
  const toff_t base = whence == SEEK_CUR   ? output->Pos
                      : whence == SEEK_END ? output->Bytes.size()
                                           : 0;
  output->Pos = base + offset;
  return output->Pos;
}

toff_t OutputSizeProc(thandle_t handle) {
  return static_cast<TMemoryOutput*>(handle)->Bytes.size();
}

// Refuses mapping, so libtiff goes through the read and write procedures. The vector may move its
// bytes as it grows, and a mapped address would not stay valid.
int NoMapProc(thandle_t, void**, toff_t*) {
  return 0;
}

struct TTiffWriteSession {
  TTiffErrors Errors;
  TMemoryOutput Output;
  TIFF* Tiff = nullptr;
  TTiffWriteSession() {
    TOpenOptions options;
    if (!options.Options) throw ECodecError("TIFF writer could not be made.");
    TIFFOpenOptionsSetErrorHandlerExtR(options.Options, OnError, &Errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options.Options, OnWarning, nullptr);
    Tiff = TIFFClientOpenExt("memory", "w", &Output, NoReadProc, WriteProc, OutputSeekProc,
                             CloseProc, OutputSizeProc, NoMapProc, UnmapProc, options.Options);
    if (!Tiff) Fail();
  }
  ~TTiffWriteSession() {
    // TIFFCleanup frees the handle without calling CloseProc, but may still flush through
    // WriteProc, so it has to run while Output exists.
    if (Tiff) TIFFCleanup(Tiff);
  }
  TTiffWriteSession(const TTiffWriteSession&) = delete;
  TTiffWriteSession& operator=(const TTiffWriteSession&) = delete;

  [[noreturn]] void Fail() const {
    throw ECodecError(std::string("TIFF write failed: ") +
                      (Errors.Failed ? Errors.Message : "libtiff gave no reason") + ".");
  }
};

void BgrRowToRgb(const std::uint8_t* bgr, std::uint8_t* rgb, int width) {
  for (int x = 0; x < width; ++x, bgr += 3, rgb += 3) {
    rgb[0] = bgr[2];
    rgb[1] = bgr[1];
    rgb[2] = bgr[0];
  }
}

}  // namespace

void WriteTiff(const TXBitmap& picture, std::FILE* out, TTiffCompression compression) {
  if (picture.Empty()) throw ECodecError("Cannot save an empty picture as TIFF.");
  TTiffWriteSession session;
  TIFF* tiff = session.Tiff;
  const auto width = static_cast<std::uint32_t>(picture.Width());
  // The && chain fixes an order that matters: the predictor tag is known only once the compression
  // is set, and TIFFDefaultStripSize works from the width, samples and bits set before it. At
  // about 8 KiB a strip, a width of 1000 gives 3000 bytes a row and so 2 rows.
  const bool set =
      TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width) &&
      TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(picture.Height())) &&
      TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) &&
      TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
      TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
      TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
      TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
      TIFFSetField(
          tiff, TIFFTAG_COMPRESSION,
          compression == TTiffCompression::Lzw ? COMPRESSION_LZW : COMPRESSION_ADOBE_DEFLATE) &&
      TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL) &&
      TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  if (!set) session.Fail();
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  for (int y = 0; y < picture.Height(); ++y) {
    BgrRowToRgb(picture.ScanLine(y), row.data(), picture.Width());
    if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0) session.Fail();
  }
  if (!TIFFWriteDirectory(tiff)) session.Fail();
  TIFFFlush(tiff);
  if (session.Errors.Failed) session.Fail();
  // The output file is touched only here, after libtiff has finished the whole TIFF in memory, so
  // an earlier failure writes nothing to it.
  const std::vector<std::uint8_t>& bytes = session.Output.Bytes;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
    throw ECodecError("TIFF write failed: writing failed.");
}

void WriteTiffFile(const TXBitmap& picture, const TGraphicLoadOptions*, const TSaveOptions& save,
                   std::FILE* out) {
  WriteTiff(picture, out, save.Tiff);
}

}  // namespace vl
