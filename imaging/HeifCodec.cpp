// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/HeifCodec.h"

// clang-format off
#include <algorithm>
#include <string>
#include <vector>
#include <libheif/heif.h>
// clang-format on

#include "imaging/BitmapUtils.h"
#include "imaging/HevcDecoder.h"
#include "imaging/Parallel.h"

namespace vl {
namespace {

// Recognises HEIF data by its brands and turns its primary picture, or an embedded thumbnail, into
// a blue-green-red bitmap through libheif. The readers open the data with a THeifFile, then either
// take the size from the primary picture's handle or pass a handle to DecodeHandle. DecodeHandle
// has libheif decode to interleaved RGB and converts the rows in parallel, laying alpha on white.
// Failed libheif calls mostly leave through Check as ECodecError, and the small owner structs
// release libheif's objects during the unwinding.
constexpr const char* kHeifBrands[] = {"heic", "heix", "hevc", "hevx",
                                       "heim", "heis", "mif1", "msf1"};
constexpr const char* kAvifBrands[] = {"avif", "avis"};

// Turns a libheif error into an exception; a null or empty message is replaced, since a
// std::string cannot be built from null.
void Check(const heif_error& error) {
  if (error.code != heif_error_Ok)
    throw ECodecError(std::string("Invalid HEIF: ") +
                      (error.message && *error.message ? error.message : "libheif gave no reason") +
                      ".");
}

// Copying is deleted because two owners would free the same context. The deleted copy constructor
// suppresses the implicit default one, so that is declared back.
struct TContext {
  heif_context* Context = heif_context_alloc();
  ~TContext() { heif_context_free(Context); }
  TContext(const TContext&) = delete;
  TContext& operator=(const TContext&) = delete;
  TContext() = default;
};
struct THandle {
  heif_image_handle* Handle = nullptr;
  ~THandle() { heif_image_handle_release(Handle); }
};
struct TImage {
  heif_image* Image = nullptr;
  ~TImage() { heif_image_release(Image); }
};
struct TDecodingOptions {
  heif_decoding_options* Options = heif_decoding_options_alloc();
  ~TDecodingOptions() { heif_decoding_options_free(Options); }
};

// The file read, its primary picture's handle at hand. The bytes must outlive it: libheif
// reads them where they are.
struct THeifFile {
  TContext Context;
  // Declared after Context so that it is destroyed first: the handle is released before its
  // context is freed.
  THandle Primary;
  // decodingThreads > 1 lets libheif decode a tiled picture's tiles side by side, and a single
  // picture on several threads.
  THeifFile(TBytes data, int maxSide, int decodingThreads = 1) {
    if (!Context.Context) throw ECodecError("HEIF reader could not be made.");
    // The limits and the decoder are set before the data is read and decoded, so that they govern
    // both.
    heif_context_set_maximum_image_size_limit(Context.Context, maxSide);
    heif_context_set_max_decoding_threads(Context.Context, decodingThreads);
    if (decodingThreads > 1) UseThreadedHevcDecoder(Context.Context);
    Check(heif_context_read_from_memory_without_copy(Context.Context, data.data(), data.size(),
                                                     nullptr));
    Check(heif_context_get_primary_image_handle(Context.Context, &Primary.Handle));
  }
};

// 8-bit samples as they are; deeper ones rounded to 8 bits.
std::uint8_t To8(const std::uint8_t* sample, int bits) {
  if (bits <= 8) return *sample;
  const unsigned max = (1u << bits) - 1;
  // The low byte comes first, matching the _LE chroma DecodeHandle asks for. Clamping to max keeps
  // the result within 255.
  const unsigned v = std::min<unsigned>(max, sample[0] | static_cast<unsigned>(sample[1]) << 8);
  // Adding max / 2 rounds to nearest: a 10-bit 512 gives (512 * 255 + 511) / 1023 = 128. Even at
  // 16 bits the product fits in 32 bits.
  return static_cast<std::uint8_t>((v * 255 + max / 2) / max);
}

constexpr int kRowsPerChunk = 64;

void RgbRowToBgr(const std::uint8_t* rgb, std::uint8_t* bgr, int width) {
  for (int x = 0; x < width; ++x, rgb += 3, bgr += 3) {
    bgr[0] = rgb[2];
    bgr[1] = rgb[1];
    bgr[2] = rgb[0];
  }
}

// Decodes one picture (the primary one or a thumbnail) with its transformations applied.
TXBitmap DecodeHandle(heif_image_handle* handle, const TCodecLimits& limits) {
  // The size in the headers is checked before libheif spends time and memory on decoding; the
  // decoded size is checked again below, because that one sizes our bitmap.
  CheckCodecDimensions(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle),
                       limits, "HEIF picture");
  const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
  const bool deep = heif_image_handle_get_luma_bits_per_pixel(handle) > 8;
  // Deep pictures are requested with two bytes a sample and others with one; channels and
  // sampleBytes below must agree with this choice.
  const heif_chroma chroma =
      deep    ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
      : alpha ? heif_chroma_interleaved_RGBA
              : heif_chroma_interleaved_RGB;
  TDecodingOptions options;
  TImage image;
  Check(heif_decode_image(handle, &image.Image, heif_colorspace_RGB, chroma, options.Options));
  const int width = heif_image_get_width(image.Image, heif_channel_interleaved);
  const int height = heif_image_get_height(image.Image, heif_channel_interleaved);
  CheckCodecDimensions(width, height, limits, "HEIF picture");
  const int bits = heif_image_get_bits_per_pixel_range(image.Image, heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* plane =
      heif_image_get_plane_readonly(image.Image, heif_channel_interleaved, &stride);
  if (!plane || bits < 1 || bits > 16) throw ECodecError("Invalid HEIF: no decoded picture.");
  const int channels = alpha ? 4 : 3, sampleBytes = deep ? 2 : 1;
  const bool premultiplied = alpha && heif_image_handle_is_premultiplied_alpha(handle);
  TXBitmap picture(width, height);
  // Rows are stride bytes apart, which may be more than the pixels need. The offset is computed as
  // ptrdiff_t so that a large picture does not overflow int.
  const auto sourceRow = [&](int y) { return plane + static_cast<std::ptrdiff_t>(stride) * y; };
  ParallelFor(0, height, kRowsPerChunk, [&](int first, int last) {
    // Three 8-bit channels need only their byte order changed, so they skip the RGBA buffer.
    if (channels == 3 && sampleBytes == 1) {
      for (int y = first; y < last; ++y)
        RgbRowToBgr(sourceRow(y), picture.ScanLine(y), width);
      return;
    }
    // Allocated inside the chunk, so that threads never share a row buffer; each chunk writes only
    // its own scan lines.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * 4);
    for (int y = first; y < last; ++y) {
      const std::uint8_t* s = sourceRow(y);
      // Every other layout is brought to 8-bit RGBA first. In a deep picture with alpha, green of
      // pixel 2 is read at byte (2 * 4 + 1) * 2 = 18. Without an alpha channel the fourth byte is
      // 255.
      for (int x = 0; x < width; ++x)
        for (int c = 0; c < 4; ++c)
          rgba[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)] =
              c < channels ? To8(s + (x * channels + c) * sampleBytes, bits) : 255;
      if (premultiplied)
        PremultipliedRgbaRowOnWhite(rgba.data(), picture.ScanLine(y), width);
      else
        RgbaRowOnWhite(rgba.data(), picture.ScanLine(y), width);
    }
  });
  return picture;
}

bool HasBrand(TBytes head, const char* const* brands, std::size_t count) {
  for (const std::string& brand : IsoFileBrands(head))
    for (std::size_t i = 0; i < count; ++i)
      if (brand == brands[i]) return true;
  return false;
}

}  // namespace

bool IsHeif(TBytes head) {
  // The AVIF brands have a veto, because AVIF files commonly list the general brand mif1 too:
  // {avif, mif1} is refused, {heic, mif1} accepted.
  return HasBrand(head, kHeifBrands, std::size(kHeifBrands)) &&
         !HasBrand(head, kAvifBrands, std::size(kAvifBrands));
}

void ReadHeif(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
              const TCodecLimits& limits) {
  // The options are dropped even when reading then fails, whereas out is assigned only after
  // DecodeHandle has returned.
  options.reset();
  THeifFile file(data, limits.MaxSide, ParallelThreadCount());
  out = DecodeHandle(file.Primary.Handle, limits);
}

void ReadHeifSize(TBytes data, int& width, int& height, TSampleDepth* depth) {
  THeifFile file(data, kMaxPictureSide);
  heif_image_handle* primary = file.Primary.Handle;
  width = heif_image_handle_get_width(primary);
  height = heif_image_handle_get_height(primary);
  // libheif gives a negative bit count when the depth is unknown; that is reported as 0.
  if (depth)
    *depth = {std::max(0, heif_image_handle_get_luma_bits_per_pixel(primary)),
              heif_image_handle_has_alpha_channel(primary) ? 4 : 3};
  // The check comes last, so width and height already hold the rejected size when it throws.
  CheckCodecDimensions(width, height, {}, "HEIF picture");
}

void ReadHeifReduced(TBytes data, int minWidth, int minHeight, TXBitmap& out,
                     const TCodecLimits& limits) {
  THeifFile file(data, limits.MaxSide);
  heif_image_handle* primary = file.Primary.Handle;
  const int count = heif_image_handle_get_number_of_thumbnails(primary);
  // A negative count would become a huge size_t, so it is clamped to an empty list, which leads to
  // the primary picture.
  std::vector<heif_item_id> ids(static_cast<std::size_t>(std::max(count, 0)));
  if (count > 0) heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
  THandle best;
  for (const heif_item_id id : ids) {
    THandle thumb;
    // A thumbnail that cannot be opened is passed over rather than failing the read.
    if (heif_image_handle_get_thumbnail(primary, id, &thumb.Handle).code != heif_error_Ok) continue;
    const int w = heif_image_handle_get_width(thumb.Handle);
    const int h = heif_image_handle_get_height(thumb.Handle);
    if (w < minWidth || h < minHeight) continue;
    // Candidates are compared by width alone, and the first of equal width stays. For at least 200
    // x 150 among 160 x 120, 640 x 480 and 320 x 240, the last one wins.
    if (best.Handle && w >= heif_image_handle_get_width(best.Handle)) continue;
    // The swap hands the previous best to thumb, which releases it at the end of this round, so
    // each handle keeps exactly one owner.
    std::swap(best.Handle, thumb.Handle);
  }
  out = DecodeHandle(best.Handle ? best.Handle : primary, limits);
}

}  // namespace vl
