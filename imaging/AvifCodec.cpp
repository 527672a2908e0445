// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/AvifCodec.h"

// clang-format off
#include <algorithm>
#include <string>
#include <vector>
#include <avif/avif.h>
// clang-format on

#include "imaging/BitmapUtils.h"
#include "imaging/ExifOrientation.h"
#include "imaging/PictureMetadata.h"

namespace vl {
namespace {

// The Exif orientations that do what a rotation property (quarter turns counter-clockwise)
// and a mirror property (0: top and bottom exchanged, 1: left and right) do.
constexpr int kRotationOrientation[4] = {1, 8, 3, 6};
constexpr int kMirrorOrientation[2] = {4, 2};

// Owns the libavif decoder, so every throw on the way releases it. Decoder may be null after
// construction; Parse tests that. Copying is deleted because two owners would destroy the same
// decoder twice.
struct TDecoder {
  avifDecoder* Decoder = avifDecoderCreate();
  ~TDecoder() {
    if (Decoder) avifDecoderDestroy(Decoder);
  }
  TDecoder() = default;
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;
};

// Builds the message from the result's text and, when libavif left one, the decoder's own detail
// in brackets. The detail lives inside the decoder, so it is copied into the string before
// unwinding destroys the decoder.
[[noreturn]] void Fail(const avifDecoder* decoder, avifResult result) {
  std::string reason = avifResultToString(result);
  if (decoder && decoder->diag.error[0]) reason += std::string(" (") + decoder->diag.error + ")";
  throw ECodecError("Invalid AVIF: " + reason + ".");
}

// The file parsed, its primary picture's headers at hand. The bytes must outlive it.
void Parse(TDecoder& d, TBytes data, const TCodecLimits& limits) {
  avifDecoder* decoder = d.Decoder;
  if (!decoder) throw ECodecError("AVIF reader could not be made.");
  decoder->maxThreads = 1;
  // Files that leave out properties the format requires still open, as elsewhere.
  decoder->strictFlags = AVIF_STRICT_DISABLED;
  // libavif refuses a size limit above its own default, so a larger MaxPixels is cut to that value
  // instead of making every parse fail.
  decoder->imageSizeLimit = static_cast<std::uint32_t>(
      std::min<std::int64_t>(limits.MaxPixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
  decoder->imageDimensionLimit = static_cast<std::uint32_t>(limits.MaxSide);
  // Exif and XMP are skipped while parsing; the picture is turned by the rotation and mirror
  // properties alone.
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  avifResult result = avifDecoderSetIOMemory(decoder, data.data(), data.size());
  if (result != AVIF_RESULT_OK) Fail(decoder, result);
  result = avifDecoderParse(decoder);
  if (result != AVIF_RESULT_OK) Fail(decoder, result);
  CheckCodecDimensions(decoder->image->width, decoder->image->height, limits, "AVIF picture");
}

// The angle counts only when the rotation flag is set. Masking with 3 keeps the result usable as
// an index into the four-entry rotation table.
int RotationOf(const avifImage* image) {
  return image->transformFlags & AVIF_TRANSFORM_IROT ? image->irot.angle & 3 : 0;
}

// Rotation comes before mirroring, the order the format defines; for a quarter turn the reverse
// order gives a different picture. An angle of 1 selects orientation 8, and no rotation selects 1,
// the upright orientation.
void TurnUprightByProperties(TXBitmap& picture, const avifImage* image) {
  TurnUpright(picture, kRotationOrientation[RotationOf(image)]);
  if (image->transformFlags & AVIF_TRANSFORM_IMIR)
    TurnUpright(picture, kMirrorOrientation[image->imir.mode & 1]);
}

}  // namespace

bool IsAvif(TBytes head) {
  for (const std::string& brand : IsoFileBrands(head))
    if (brand == "avif" || brand == "avis") return true;
  return false;
}

void ReadAvif(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
              const TCodecLimits& limits) {
  // Cleared before anything can throw, so the caller has no load options left even when reading
  // fails.
  options.reset();
  TDecoder d;
  Parse(d, data, limits);
  const avifResult next = avifDecoderNextImage(d.Decoder);
  if (next != AVIF_RESULT_OK) Fail(d.Decoder, next);
  const avifImage* image = d.Decoder->image;
  // Checked again after decoding, because the buffers below are sized from this image.
  CheckCodecDimensions(image->width, image->height, limits, "AVIF picture");
  TXBitmap picture(static_cast<int>(image->width), static_cast<int>(image->height));
  const bool alpha = image->alphaPlane != nullptr;
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image);
  rgb.depth = 8;
  // Asks for straight alpha, which RgbaRowOnWhite expects: it weights each colour by alpha itself,
  // so premultiplied colours would be weighted twice.
  rgb.alphaPremultiplied = AVIF_FALSE;
  std::vector<std::uint8_t> rgba;
  // With alpha, the pixels pass through a four-byte buffer and are then laid on white row by row.
  // Without it, libavif writes blue, green, red straight into the picture's rows, using the
  // picture's stride as the row length.
  if (alpha) {
    rgb.format = AVIF_RGB_FORMAT_RGBA;
    rgba.resize(static_cast<std::size_t>(image->width) * image->height * 4);
    rgb.pixels = rgba.data();
    rgb.rowBytes = image->width * 4;
  } else {
    rgb.format = AVIF_RGB_FORMAT_BGR;
    rgb.pixels = picture.Bits();
    rgb.rowBytes = static_cast<std::uint32_t>(picture.Stride());
  }
  const avifResult converted = avifImageYUVToRGB(image, &rgb);
  if (converted != AVIF_RESULT_OK) Fail(d.Decoder, converted);
  if (alpha)
    for (int y = 0; y < picture.Height(); ++y)
      RgbaRowOnWhite(rgba.data() + static_cast<std::size_t>(y) * rgb.rowBytes, picture.ScanLine(y),
                     picture.Width());
  TurnUprightByProperties(picture, image);
  // All work was done on a local picture, so a throw above leaves out unchanged.
  out = std::move(picture);
}

// Stops after the headers: no pixels are decoded.
void ReadAvifSize(TBytes data, int& width, int& height, TSampleDepth* depth) {
  TDecoder d;
  Parse(d, data, {});
  const avifImage* image = d.Decoder->image;
  width = static_cast<int>(image->width);
  height = static_cast<int>(image->height);
  if (depth) {
    // Counts stored channels: 1 for grey or 3 for colour, plus 1 for alpha, so colour with alpha
    // gives 4. Alpha is taken from the decoder's header flag, since no alpha plane has been
    // decoded yet.
    const int colours = image->yuvFormat == AVIF_PIXEL_FORMAT_YUV400 ? 1 : 3;
    *depth = {static_cast<int>(image->depth), colours + (d.Decoder->alphaPresent ? 1 : 0)};
  }
  // An odd number of quarter turns exchanges the sides: 4000 x 3000 with angle 1 is reported as
  // 3000 x 4000. Mirroring leaves the size alone.
  if (RotationOf(image) & 1) std::swap(width, height);
}

bool CanEncodeAvif() {
  return avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE) != nullptr;
}

namespace {

// Holds everything one encoding allocates and releases it on success and on a throw. Output starts
// empty and the pointers null, so destruction works at whatever step the work stopped.
struct TEncodeSession {
  avifImage* Image = nullptr;
  avifEncoder* Encoder = nullptr;
  avifRWData Output = AVIF_DATA_EMPTY;
  ~TEncodeSession() {
    avifRWDataFree(&Output);
    if (Encoder) avifEncoderDestroy(Encoder);
    if (Image) avifImageDestroy(Image);
  }
  TEncodeSession() = default;
  TEncodeSession(const TEncodeSession&) = delete;
  TEncodeSession& operator=(const TEncodeSession&) = delete;

  // Throws on any result but OK, adding the encoder's detail text when there is one.
  void Check(avifResult result) const {
    if (result == AVIF_RESULT_OK) return;
    std::string reason = avifResultToString(result);
    if (Encoder && Encoder->diag.error[0]) reason += std::string(" (") + Encoder->diag.error + ")";
    throw ECodecError("AVIF write failed: " + reason + ".");
  }
};

// Empty blocks are skipped, so the image gets only the metadata that is present.
void PutBlocks(avifImage* image, const TPictureMetadata& metadata) {
  if (!metadata.Icc.empty())
    avifImageSetProfileICC(image, metadata.Icc.data(), metadata.Icc.size());
  if (!metadata.Exif.empty())
    avifImageSetMetadataExif(image, metadata.Exif.data(), metadata.Exif.size());
  if (!metadata.Xmp.empty())
    avifImageSetMetadataXMP(image, metadata.Xmp.data(), metadata.Xmp.size());
}

}  // namespace

void WriteAvif(const TXBitmap& picture, std::FILE* out, int quality,
               const TPictureMetadata* metadata) {
  if (picture.Empty()) throw ECodecError("Cannot save an empty picture as AVIF.");
  if (!CanEncodeAvif()) throw ECodecError("AVIF write failed: libavif has no AV1 encoder here.");
  TEncodeSession session;
  session.Image =
      avifImageCreate(static_cast<std::uint32_t>(picture.Width()),
                      static_cast<std::uint32_t>(picture.Height()), 8, AVIF_PIXEL_FORMAT_YUV420);
  session.Encoder = avifEncoderCreate();
  if (!session.Image || !session.Encoder) throw ECodecError("AVIF write failed: out of memory.");
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, session.Image);
  rgb.format = AVIF_RGB_FORMAT_BGR;
  rgb.depth = 8;
  // Only read: avifImageRGBToYUV takes the rows it converts through a non-const pointer.
  rgb.pixels = const_cast<std::uint8_t*>(picture.Bits());
  rgb.rowBytes = static_cast<std::uint32_t>(picture.Stride());
  session.Check(avifImageRGBToYUV(session.Image, &rgb));
  if (metadata) PutBlocks(session.Image, *metadata);
  // Maps quality onto the quantizer in reverse, with 0 the best and 63 the worst: quality 100
  // gives 0, 75 gives 25 * 63 / 100 = 15, and 0 gives 63. Out-of-range qualities are clamped
  // first. Equal minimum and maximum leave the encoder no room to choose another value.
  const int quantizer = (100 - std::clamp(quality, 0, 100)) * AVIF_QUANTIZER_WORST_QUALITY / 100;
  session.Encoder->minQuantizer = quantizer;
  session.Encoder->maxQuantizer = quantizer;
  session.Encoder->speed = 8;
  session.Encoder->maxThreads = 4;
  session.Check(avifEncoderWrite(session.Encoder, session.Image, &session.Output));
  // The file is encoded in memory first, so an encoding failure writes nothing to out. A short
  // write throws, and out stays open for the caller.
  if (std::fwrite(session.Output.data, 1, session.Output.size, out) != session.Output.size)
    throw ECodecError("AVIF write failed: writing failed.");
}

void WriteAvifFile(const TXBitmap& picture, const TGraphicLoadOptions*, const TSaveOptions& save,
                   std::FILE* out) {
  WriteAvif(picture, out, save.AvifQuality, save.Metadata);
}

}  // namespace vl
