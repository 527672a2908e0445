// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/JxlCodec.h"

// clang-format off
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include <jxl/decode.h>
#include <jxl/encode.h>
// clang-format on

#include "imaging/BitmapUtils.h"
#include "imaging/ExifOrientation.h"
#include "imaging/PictureMetadata.h"

namespace vl {
namespace {

// Converts between JPEG XL bytes and the 24-bit blue-green-red picture through libjxl. Reading
// hands the whole input to a decoder and steps through its events: the header sizes the picture,
// the buffer request says where pixels go, and the first frame, or its coarse pass, ends the loop.
// Writing builds an encoder in the order libjxl needs: basic information, colour, metadata boxes,
// frame, close, then output collected in memory. The decoder and encoder live in owners that
// release them on every exit, exceptions included, and failures of libjxl surface as ECodecError.
struct TDecoder {
  JxlDecoder* Decoder = JxlDecoderCreate(nullptr);
  ~TDecoder() {
    if (Decoder) JxlDecoderDestroy(Decoder);
  }
  TDecoder() = default;
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;
};

[[noreturn]] void Fail(const char* reason) {
  throw ECodecError(std::string("Invalid JPEG XL: ") + reason + ".");
}

// Starts decoding the bytes, all given at once, with the events asked for.
JxlDecoder* StartDecoder(TDecoder& d, TBytes data, int events) {
  if (!d.Decoder) throw ECodecError("JPEG XL reader could not be made.");
  // libjxl keeps a pointer to the input rather than a copy, so `data` must stay alive until the
  // decoder is destroyed.
  if (JxlDecoderSubscribeEvents(d.Decoder, events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(d.Decoder, data.data(), data.size()) != JXL_DEC_SUCCESS)
    Fail("the decoder refused its settings");
  // The input is left open: a file cut short then asks for more input, which says so, where
  // closed input makes the decoder fail as if the codestream were damaged.
  return d.Decoder;
}

// The next event; the reasons libjxl has for stopping become our exception.
JxlDecoderStatus Next(JxlDecoder* decoder) {
  const JxlDecoderStatus status = JxlDecoderProcessInput(decoder);
  if (status == JXL_DEC_ERROR) Fail("the codestream is damaged or uses what libjxl cannot decode");
  if (status == JXL_DEC_NEED_MORE_INPUT) Fail("the file ends before the picture does");
  return status;
}

// The upright size: the basic information gives it before the orientation is applied.
std::pair<std::int64_t, std::int64_t> UprightSize(const JxlBasicInfo& info) {
  const bool swaps = ExifSwapsSides(static_cast<int>(info.orientation));
  return swaps ? std::pair<std::int64_t, std::int64_t>(info.ysize, info.xsize)
               : std::pair<std::int64_t, std::int64_t>(info.xsize, info.ysize);
}

JxlBasicInfo BasicInfoOf(JxlDecoder* decoder) {
  JxlBasicInfo info;
  if (JxlDecoderGetBasicInfo(decoder, &info) != JXL_DEC_SUCCESS) Fail("no picture header");
  return info;
}

}  // namespace

bool IsJxl(TBytes head) {
  // Too few bytes to decide give a third status, which counts as not JPEG XL.
  const JxlSignature signature = JxlSignatureCheck(head.data(), head.size());
  return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

namespace {

// The first frame; with `dcPass`, as its 1:8 pass shows it when the file has one (the decode
// stops there: each 8 x 8 block's colour, upsampled to the full size).
TXBitmap DecodeFirstFrame(TBytes data, const TCodecLimits& limits, bool dcPass) {
  TDecoder d;
  JxlDecoder* decoder = StartDecoder(
      d, data, JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE | (dcPass ? JXL_DEC_FRAME_PROGRESSION : 0));
  TXBitmap picture;
  std::vector<std::uint8_t> rgba;
  bool alpha = false;
  for (;;) {
    const JxlDecoderStatus status = Next(decoder);
    if (status == JXL_DEC_BASIC_INFO) {
      const JxlBasicInfo info = BasicInfoOf(decoder);
      const auto [width, height] = UprightSize(info);
      // Checked before the allocation, so a header claiming an enormous size is refused without
      // the memory being asked for.
      CheckCodecDimensions(width, height, limits, "JPEG XL picture");
      picture = TXBitmap(static_cast<int>(width), static_cast<int>(height));
      alpha = info.alpha_bits > 0;
    } else if (status == JXL_DEC_NEED_IMAGE_OUT_BUFFER) {
      if (picture.Empty()) Fail("the picture comes before its header");
      // Without alpha libjxl writes red-green-blue rows straight into the picture's, swapped
      // to blue-green-red afterwards; with alpha into a buffer laid on white.
      const JxlPixelFormat format{alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN,
                                  alpha ? 0 : picture.Stride()};
      // With the row alignment set to Stride(), libjxl pads each of its rows to the picture's own
      // row length. The alpha buffer has alignment 0, hence packed rows of width * 4 bytes.
      std::size_t needed = 0;
      if (JxlDecoderImageOutBufferSize(decoder, &format, &needed) != JXL_DEC_SUCCESS)
        Fail("the output size is not known");
      std::uint8_t* into = picture.Bits();
      std::size_t size = picture.Stride() * static_cast<std::size_t>(picture.Height());
      if (alpha) {
        rgba.resize(static_cast<std::size_t>(picture.Width()) * picture.Height() * 4);
        into = rgba.data();
        size = rgba.size();
      }
      // libjxl's own figure is compared with the room there is, so a disagreement about size or
      // row layout ends in an exception, not in a write past the buffer.
      if (needed > size ||
          JxlDecoderSetImageOutBuffer(decoder, &format, into, size) != JXL_DEC_SUCCESS)
        Fail("the output buffer does not fit the picture");
    } else if (status == JXL_DEC_FRAME_PROGRESSION) {
      // A flush that fails is no error: the loop goes on to the full frame. The same happens when
      // the file has no such pass, since the event then never comes.
      if (JxlDecoderFlushImage(decoder) == JXL_DEC_SUCCESS) break;
    } else if (status == JXL_DEC_FULL_IMAGE) {
      break;  // the first frame is the picture
    } else if (status == JXL_DEC_SUCCESS) {
      Fail("the file holds no frame");
    }
  }
  const int width = picture.Width();
  for (int y = 0; y < picture.Height(); ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    if (alpha) {
      RgbaRowOnWhite(rgba.data() + static_cast<std::size_t>(y) * width * 4, row, width);
    } else {
      // Exchanges the outer bytes in place: 10, 20, 30 becomes 30, 20, 10.
      for (int x = 0; x < width; ++x)
        std::swap(row[3 * x], row[3 * x + 2]);
    }
  }
  return picture;
}

// The 1:8 pass is an 8th of the picture each way.
constexpr int kDcScale = 8;

}  // namespace

void ReadJxl(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
             const TCodecLimits& limits) {
  // Cleared before decoding, so a failed read leaves no options although `out` keeps its old
  // picture.
  options.reset();
  out = DecodeFirstFrame(data, limits, false);
}

void ReadJxlReduced(TBytes data, int minWidth, int minHeight, TXBitmap& out,
                    const TCodecLimits& limits) {
  int width = 0, height = 0;
  ReadJxlSize(data, width, height);
  // Both sides must suffice, and the division rounds down: 1000 x 750 counts as 125 x 93, enough
  // for 120 x 90 but not for 128 x 96, which takes the full decode.
  const bool dcIsEnough = width / kDcScale >= minWidth && height / kDcScale >= minHeight;
  out = DecodeFirstFrame(data, limits, dcIsEnough);
}

void ReadJxlSize(TBytes data, int& width, int& height, TSampleDepth* depth) {
  TDecoder d;
  JxlDecoder* decoder = StartDecoder(d, data, JXL_DEC_BASIC_INFO);
  // Stops at the header event, so no pixels are decoded. Next throws if the bytes end before it.
  for (JxlDecoderStatus status = Next(decoder); status != JXL_DEC_BASIC_INFO;
       status = Next(decoder))
    if (status == JXL_DEC_SUCCESS) Fail("no picture header");
  const JxlBasicInfo info = BasicInfoOf(decoder);
  const auto [w, h] = UprightSize(info);
  // Describes the samples as the file declares them, not the 8-bit result: grey without alpha
  // gives 1 channel, colour with alpha 4.
  if (depth)
    *depth = {static_cast<int>(info.bits_per_sample),
              static_cast<int>(info.num_color_channels) + (info.alpha_bits != 0 ? 1 : 0)};
  // The default limits apply here, as the caller passes none; `width` and `height` are untouched
  // if the check throws.
  CheckCodecDimensions(w, h, {}, "JPEG XL picture");
  width = static_cast<int>(w);
  height = static_cast<int>(h);
}

namespace {

struct TEncoder {
  JxlEncoder* Encoder = JxlEncoderCreate(nullptr);
  ~TEncoder() {
    if (Encoder) JxlEncoderDestroy(Encoder);
  }
  TEncoder() = default;
  TEncoder(const TEncoder&) = delete;
  TEncoder& operator=(const TEncoder&) = delete;
};

// Call it directly after the libjxl call it judges, since the reason is read from the encoder's
// last recorded error.
void CheckEncoder(JxlEncoderStatus status, JxlEncoder* encoder) {
  if (status == JXL_ENC_SUCCESS) return;
  const JxlEncoderError error = JxlEncoderGetError(encoder);
  const char* reason = error == JXL_ENC_ERR_OOM             ? "out of memory"
                       : error == JXL_ENC_ERR_API_USAGE     ? "the settings are not valid"
                       : error == JXL_ENC_ERR_NOT_SUPPORTED ? "not supported"
                                                            : "the encoder failed";
  throw ECodecError(std::string("JPEG XL write failed: ") + reason + ".");
}

}  // namespace

namespace {

void SetBasicInfo(JxlEncoder* encoder, const TXBitmap& picture, bool lossless) {
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<std::uint32_t>(picture.Width());
  info.ysize = static_cast<std::uint32_t>(picture.Height());
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  // Lossless needs the original profile: otherwise libjxl converts to its XYB colour space, and
  // the exact sample values do not come back.
  info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  CheckEncoder(JxlEncoderSetBasicInfo(encoder, &info), encoder);
}

void SetSrgb(JxlEncoder* encoder) {
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
  CheckEncoder(JxlEncoderSetColorEncoding(encoder, &colour), encoder);
}

/// An Exif box holds the offset of the TIFF header from the end of these four bytes first.
std::vector<std::uint8_t> ExifBoxOf(const std::vector<std::uint8_t>& tiff) {
  // Four zero bytes are offset 0: the TIFF header follows at once.
  std::vector<std::uint8_t> box(4, 0);
  box.insert(box.end(), tiff.begin(), tiff.end());
  return box;
}

void AddBoxes(JxlEncoder* encoder, const TPictureMetadata& metadata) {
  // Without metadata the box mode stays off, so no container is demanded just for boxes.
  if (metadata.Exif.empty() && metadata.Xmp.empty()) return;
  CheckEncoder(JxlEncoderUseBoxes(encoder), encoder);
  if (!metadata.Exif.empty()) {
    const std::vector<std::uint8_t> box = ExifBoxOf(metadata.Exif);
    CheckEncoder(JxlEncoderAddBox(encoder, "Exif", box.data(), box.size(), JXL_FALSE), encoder);
  }
  // The space in "xml " belongs to the type, which is exactly four characters.
  if (!metadata.Xmp.empty())
    CheckEncoder(
        JxlEncoderAddBox(encoder, "xml ", metadata.Xmp.data(), metadata.Xmp.size(), JXL_FALSE),
        encoder);
}

void AddFrame(JxlEncoder* encoder, const TXBitmap& picture, int quality) {
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder, nullptr);
  // Lossless is a separate mode, not distance 0 from the formula: 99 gives 0.19, 90 gives 1.0 and
  // 0 gives 9.1.
  if (quality == 100)
    CheckEncoder(JxlEncoderSetFrameLossless(settings, JXL_TRUE), encoder);
  else
    CheckEncoder(
        JxlEncoderSetFrameDistance(settings, 0.1f + static_cast<float>(100 - quality) * 0.09f),
        encoder);
  // Red-green-blue rows without padding, as libjxl takes them.
  const int width = picture.Width();
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * 3 * picture.Height());
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* s = picture.ScanLine(y);
    std::uint8_t* d = rgb.data() + static_cast<std::size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x, s += 3, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  CheckEncoder(JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size()), encoder);
}

std::vector<std::uint8_t> EncodedOutput(JxlEncoder* encoder) {
  std::vector<std::uint8_t> bytes(64 << 10);
  std::size_t used = 0;
  for (;;) {
    std::uint8_t* next = bytes.data() + used;
    std::size_t avail = bytes.size() - used;
    const JxlEncoderStatus status = JxlEncoderProcessOutput(encoder, &next, &avail);
    // Kept as an offset because the resize below may move the buffer; `next` and `avail` are
    // derived afresh each round. A full 64 KiB grows to 128 KiB and writing resumes at 64 KiB.
    used = static_cast<std::size_t>(next - bytes.data());
    if (status == JXL_ENC_NEED_MORE_OUTPUT) {
      bytes.resize(bytes.size() * 2);
      continue;
    }
    CheckEncoder(status, encoder);
    break;
  }
  bytes.resize(used);
  return bytes;
}

/// The encoded file, the pixels described by `icc` when there is one; none when libjxl refuses
/// that profile.
std::optional<std::vector<std::uint8_t>> EncodedJxl(const TXBitmap& picture, int quality,
                                                    const TPictureMetadata& metadata,
                                                    const std::vector<std::uint8_t>& icc) {
  TEncoder e;
  JxlEncoder* encoder = e.Encoder;
  if (!encoder) throw ECodecError("JPEG XL writer could not be made.");
  SetBasicInfo(encoder, picture, quality == 100);
  // The colour can be set only after the basic information. A refused profile is the one failure
  // returned rather than thrown, so that the caller can try again.
  if (icc.empty())
    SetSrgb(encoder);
  else if (JxlEncoderSetICCProfile(encoder, icc.data(), icc.size()) != JXL_ENC_SUCCESS)
    return std::nullopt;
  AddBoxes(encoder, metadata);
  AddFrame(encoder, picture, quality);
  // Tells libjxl that no frame or box follows; without it the output could not be finished.
  JxlEncoderCloseInput(encoder);
  return EncodedOutput(encoder);
}

}  // namespace

void WriteJxl(const TXBitmap& picture, std::FILE* out, int quality,
              const TPictureMetadata* metadata) {
  if (picture.Empty()) throw ECodecError("Cannot save an empty picture as JPEG XL.");
  const TPictureMetadata none;
  const TPictureMetadata& blocks = metadata ? *metadata : none;
  quality = std::clamp(quality, 0, 100);
  std::optional<std::vector<std::uint8_t>> bytes = EncodedJxl(picture, quality, blocks, blocks.Icc);
  // The retry starts with a new encoder and an empty profile, which takes the sRGB branch and so
  // cannot return nothing; `bytes` is set from here on.
  if (!bytes) bytes = EncodedJxl(picture, quality, blocks, {});
  // Encoding is complete before the first byte is written, so an encoder failure leaves `out`
  // untouched.
  if (std::fwrite(bytes->data(), 1, bytes->size(), out) != bytes->size())
    throw ECodecError("JPEG XL write failed: writing failed.");
}

void WriteJxlFile(const TXBitmap& picture, const TGraphicLoadOptions*, const TSaveOptions& save,
                  std::FILE* out) {
  // The load options play no part; WriteJxl clamps the quality, so 130 would mean 100, lossless.
  WriteJxl(picture, out, save.JxlQuality, save.Metadata);
}

}  // namespace vl
