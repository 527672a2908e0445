// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/WebpCodec.h"

// clang-format off
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>
// clang-format on

#include "imaging/BitmapUtils.h"

namespace vl {
namespace {

// The RIFF header: "RIFF", the chunk size, "WEBP".
constexpr std::size_t kRiffHeaderSize = 12;

// Adds the prefix and the final full stop, so reasons are passed without either.
[[noreturn]] void Fail(const std::string& reason) {
  throw ECodecError("Invalid WebP: " + reason + ".");
}

// The switch has no default, which lets compilers warn about an unhandled status; a value outside
// the enum reaches the last return.
const char* StatusText(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK:
      return "no error";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "the bitstream is damaged";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "a feature libwebp does not support";
    case VP8_STATUS_SUSPENDED:
      return "decoding was suspended";
    case VP8_STATUS_USER_ABORT:
      return "decoding was stopped";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the file ends before the picture does";
  }
  return "unknown error";
}

// Parses only the headers, so callers learn size, alpha and animation before any pixel memory is
// allocated.
WebPBitstreamFeatures FeaturesOf(TBytes data) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
  if (status != VP8_STATUS_OK) Fail(StatusText(status));
  return features;
}

// Owns the output buffer of one decode. WebPFreeDecBuffer releases only memory libwebp allocated
// itself, so the external buffers set by DecodeStill stay with their owners. A copy would free the
// same buffer twice, hence the deleted copy operations.
struct TDecoderConfig {
  WebPDecoderConfig Config;
  TDecoderConfig() {
    if (!WebPInitDecoderConfig(&Config)) Fail("libwebp's decoder version does not match");
  }
  ~TDecoderConfig() { WebPFreeDecBuffer(&Config.output); }
  TDecoderConfig(const TDecoderConfig&) = delete;
  TDecoderConfig& operator=(const TDecoderConfig&) = delete;
};

// Frees the decoder on every way out, exceptions included; deleting a null decoder is allowed.
struct TAnimDecoder {
  WebPAnimDecoder* Decoder = nullptr;
  ~TAnimDecoder() { WebPAnimDecoderDelete(Decoder); }
};

// The two strides differ: rgbaStride counts four bytes a pixel, while ScanLine follows the
// picture's own layout.
void RowsOnWhite(const std::uint8_t* rgba, std::size_t rgbaStride, TXBitmap& picture) {
  for (int y = 0; y < picture.Height(); ++y)
    RgbaRowOnWhite(rgba + rgbaStride * static_cast<std::size_t>(y), picture.ScanLine(y),
                   picture.Width());
}

// A still picture at width x height (scaled when smaller than the stored size): opaque ones
// straight into the picture's rows, those with alpha through a buffer laid on white.
TXBitmap DecodeStill(TBytes data, const WebPBitstreamFeatures& features, int width, int height) {
  TDecoderConfig decoder;
  WebPDecoderConfig& config = decoder.Config;
  // Scaling happens inside libwebp during the decode, so the full-size picture is never held here.
  if (width != features.width || height != features.height) {
    config.options.use_scaling = 1;
    config.options.scaled_width = width;
    config.options.scaled_height = height;
  }
  TXBitmap picture(width, height);
  std::vector<std::uint8_t> rgba;
  // With external memory libwebp writes into the buffers given below and fails if the stated size
  // is too small. Both buffers must therefore live until WebPDecode returns.
  config.output.is_external_memory = 1;
  if (features.has_alpha) {
    config.output.colorspace = MODE_RGBA;
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    config.output.u.RGBA.rgba = rgba.data();
    config.output.u.RGBA.stride = width * 4;
    config.output.u.RGBA.size = rgba.size();
  } else {
    // MODE_BGR has the byte order of the picture's pixels, so no conversion follows. The stride
    // makes libwebp skip any padding at the row ends.
    config.output.colorspace = MODE_BGR;
    config.output.u.RGBA.rgba = picture.Bits();
    config.output.u.RGBA.stride = static_cast<int>(picture.Stride());
    config.output.u.RGBA.size = picture.Stride() * static_cast<std::size_t>(height);
  }
  const VP8StatusCode status = WebPDecode(data.data(), data.size(), &config);
  if (status != VP8_STATUS_OK) Fail(StatusText(status));
  // The opaque case already has its pixels in place; only the RGBA buffer still has to be blended.
  if (features.has_alpha) RowsOnWhite(rgba.data(), static_cast<std::size_t>(width) * 4, picture);
  return picture;
}

// Returns the whole canvas after the first frame is drawn, even when that frame covers only a part
// of it. Later frames are not decoded.
TXBitmap DecodeFirstFrame(TBytes data, const TCodecLimits& limits) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) Fail("libwebp's decoder version does not match");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  // Only a view of the caller's bytes: the decoder keeps reading from them, so data must stay
  // valid while anim lives.
  const WebPData webp{data.data(), data.size()};
  TAnimDecoder anim;
  anim.Decoder = WebPAnimDecoderNew(&webp, &options);
  if (!anim.Decoder) Fail("the animation's headers are damaged");
  WebPAnimInfo info;
  if (!WebPAnimDecoderGetInfo(anim.Decoder, &info)) Fail("the animation's headers are damaged");
  // The canvas size reported by the animation decoder is checked on its own before it is cast to
  // int and sizes the picture.
  CheckCodecDimensions(info.canvas_width, info.canvas_height, limits, "WebP picture");
  // The canvas memory belongs to the decoder and goes with it, so its rows are copied into the
  // picture before anim is destroyed.
  std::uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(anim.Decoder, &canvas, &timestamp) || !canvas)
    Fail("the animation's first frame cannot be decoded");
  TXBitmap picture(static_cast<int>(info.canvas_width), static_cast<int>(info.canvas_height));
  RowsOnWhite(canvas, static_cast<std::size_t>(info.canvas_width) * 4, picture);
  return picture;
}

std::unique_ptr<TGraphicLoadOptions> OptionsOf(const WebPBitstreamFeatures& features) {
  auto options = std::make_unique<TWebpLoadOptions>();
  options->Lossless = features.format == 2;  // 1 lossy, 2 lossless, 0 mixed (an animation)
  return options;
}

}  // namespace

// The length test comes first so that short input is not read past its end. Bytes 4 to 7, the
// chunk size, are not compared.
bool IsWebp(TBytes head) {
  return head.size() >= kRiffHeaderSize && std::memcmp(head.data(), "RIFF", 4) == 0 &&
         std::memcmp(head.data() + 8, "WEBP", 4) == 0;
}

void ReadWebp(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
              const TCodecLimits& limits) {
  // Cleared first, so a failed read leaves no options from an earlier file; out is assigned last
  // and keeps its old picture on failure.
  options.reset();
  const WebPBitstreamFeatures features = FeaturesOf(data);
  // The limits are applied before either decoder allocates for the stated size.
  CheckCodecDimensions(features.width, features.height, limits, "WebP picture");
  TXBitmap picture = features.has_animation
                         ? DecodeFirstFrame(data, limits)
                         : DecodeStill(data, features, features.width, features.height);
  options = OptionsOf(features);
  out = std::move(picture);
}

// No limits apply, as nothing is allocated for pixels. On failure the outputs stay unchanged;
// depth may be null.
void ReadWebpSize(TBytes data, int& width, int& height, TSampleDepth* depth) {
  const WebPBitstreamFeatures features = FeaturesOf(data);
  width = features.width;
  height = features.height;
  if (depth) *depth = {8, features.has_alpha ? 4 : 3};
}

void ReadWebpReduced(TBytes data, int minWidth, int minHeight, TXBitmap& out,
                     const TCodecLimits& limits) {
  const WebPBitstreamFeatures features = FeaturesOf(data);
  CheckCodecDimensions(features.width, features.height, limits, "WebP picture");
  // Animations ignore the requested size and come out at full canvas size.
  if (features.has_animation) {
    out = DecodeFirstFrame(data, limits);
    return;
  }
  // The smallest scale that keeps both sides at least as asked.
  const double scale = std::min(1.0, std::max(static_cast<double>(minWidth) / features.width,
                                              static_cast<double>(minHeight) / features.height));
  // The larger of the two ratios wins, and 1.0 caps it so nothing is enlarged. For 4000 x 2000
  // with at least 500 x 500 asked, the ratios are 0.125 and 0.25, giving 1000 x 500. Rounding up
  // keeps a side from falling below the request, and the clamp keeps it within 1 and the stored
  // size.
  const int width =
      std::clamp(static_cast<int>(std::ceil(features.width * scale)), 1, features.width);
  const int height =
      std::clamp(static_cast<int>(std::ceil(features.height * scale)), 1, features.height);
  out = DecodeStill(data, features, width, height);
}

namespace {

// Holds the encoder's three structures together so that picture and output memory are freed on
// each throw in WriteWebp. If the constructor throws, the destructor does not run, but the
// initialisers have allocated nothing by then.
struct TEncodeSession {
  WebPConfig Config;
  WebPPicture Picture;
  WebPMemoryWriter Writer;
  TEncodeSession() {
    WebPMemoryWriterInit(&Writer);
    if (!WebPConfigInit(&Config) || !WebPPictureInit(&Picture))
      throw ECodecError("WebP writer could not be made: libwebp's version does not match.");
  }
  ~TEncodeSession() {
    WebPPictureFree(&Picture);
    WebPMemoryWriterClear(&Writer);
  }
  TEncodeSession(const TEncodeSession&) = delete;
  TEncodeSession& operator=(const TEncodeSession&) = delete;
};

const char* EncodingErrorText(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "the picture is too large for WebP (16383 pixels a side at most)";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "the file would be larger than 4 GiB";
    case VP8_ENC_ERROR_BAD_WRITE:
      return "writing failed";
    default:
      return "the encoder failed";
  }
}

}  // namespace

void WriteWebp(const TXBitmap& picture, std::FILE* out, const TWebpSaveOptions& save) {
  if (picture.Empty()) throw ECodecError("Cannot save an empty picture as WebP.");
  TEncodeSession session;
  session.Config.lossless = save.Lossless ? 1 : 0;
  // In lossless mode quality sets the compression effort, not the loss, so the user's value is not
  // used there. In lossy mode the clamp keeps it in the range WebPValidateConfig accepts.
  session.Config.quality =
      static_cast<float>(save.Lossless ? 75 : std::clamp(save.Quality, 0, 100));
  if (!WebPValidateConfig(&session.Config))
    throw ECodecError("WebP write failed: the settings are not valid.");
  WebPPicture& pic = session.Picture;
  // Must be set before the import, which picks its storage by it: ARGB keeps exact colours, while
  // the YUV form would already lose some in a lossless file.
  pic.use_argb = save.Lossless ? 1 : 0;
  pic.width = picture.Width();
  pic.height = picture.Height();
  // WebPMemoryWrite treats custom_ptr as a WebPMemoryWriter, so the two assignments belong
  // together.
  pic.writer = WebPMemoryWrite;
  pic.custom_ptr = &session.Writer;
  // Tested ahead of the import, so an oversized picture is refused before its pixels are copied.
  if (pic.width > WEBP_MAX_DIMENSION || pic.height > WEBP_MAX_DIMENSION)
    throw ECodecError(std::string("WebP write failed: ") +
                      EncodingErrorText(VP8_ENC_ERROR_BAD_DIMENSION) + ".");
  if (!WebPPictureImportBGR(&pic, picture.Bits(), static_cast<int>(picture.Stride())))
    throw ECodecError(std::string("WebP write failed: ") + EncodingErrorText(pic.error_code) + ".");
  // The file is built in memory first; an encoder failure leaves out without a single byte
  // written.
  if (!WebPEncode(&session.Config, &pic))
    throw ECodecError(std::string("WebP write failed: ") + EncodingErrorText(pic.error_code) + ".");
  // With an item size of 1 the result counts bytes, so a short write shows as a mismatch. The
  // stream is neither flushed nor closed here.
  if (std::fwrite(session.Writer.mem, 1, session.Writer.size, out) != session.Writer.size)
    throw ECodecError("WebP write failed: writing failed.");
}

void WriteWebpFile(const TXBitmap& picture, const TGraphicLoadOptions* loaded,
                   const TSaveOptions& save, std::FILE* out) {
  // Null when nothing was loaded or the picture came from another format; AsRead then means lossy.
  // It also does for animations, whose mixed format is not recorded as lossless.
  const auto* webp = dynamic_cast<const TWebpLoadOptions*>(loaded);
  TWebpSaveOptions encoding;
  encoding.Lossless = save.Webp == TWebpEncoding::Lossless ||
                      (save.Webp == TWebpEncoding::AsRead && webp && webp->Lossless);
  encoding.Quality = save.WebpQuality;
  WriteWebp(picture, out, encoding);
}

}  // namespace vl
