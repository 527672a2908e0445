// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The picture bitmap: a 24-bit raster (bytes blue, green, red; row 0 at the top; each row
/// padded to a multiple of four bytes, the Windows bitmap row layout) with direct row access.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "imaging/ArrayObjects.h"
#include "imaging/Types.h"

namespace vl {

/// The imaging core's own failure, carrying the message shown to the user.
class EXBitmapError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Largest picture the core accepts: 65535 pixels on a side and 512 megapixels in all.
constexpr int kMaxPictureSide = 65535;
constexpr std::int64_t kMaxPicturePixels = 512LL * 1024 * 1024;

/// What loading learnt about a file; only GIF and PNG loads produce one (TGifLoadOptions).
class TGraphicLoadOptions {
 public:
  virtual ~TGraphicLoadOptions() = default;
  virtual std::unique_ptr<TGraphicLoadOptions> Clone() const = 0;
};

// Picture files: errors, formats and load modes (imaging/BmpCodec, JpegCodec, GifCodec).

/// The file could not be opened for reading.
class EFOpenError : public EXBitmapError {
 public:
  using EXBitmapError::EXBitmapError;
};
/// The file could not be created, written or put in place of the old one.
class EFCreateError : public EXBitmapError {
 public:
  using EXBitmapError::EXBitmapError;
};
/// The file ended before a fixed-size read was complete.
class EReadError : public EXBitmapError {
 public:
  using EXBitmapError::EXBitmapError;
};
/// The content is not a picture this code can read (or, on saving, no known format).
class EInvalidGraphic : public EXBitmapError {
 public:
  using EXBitmapError::EXBitmapError;
};
/// libjpeg stopped with an error; the message is libjpeg's own.
class EJpegError : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};
/// giflib or the GIF checks stopped reading or writing.
class EGifError : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};
/// libpng stopped reading or writing; the message carries libpng's reason.
class EPngError : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

/// A picture library (libwebp, libtiff, libheif, libavif, ...) stopped reading or writing; the
/// message carries the library's reason.
class ECodecError : public EInvalidGraphic {
 public:
  using EInvalidGraphic::EInvalidGraphic;
};

/// The file formats of picture files.
enum class TPictureFormat { Bmp, Jpeg, Gif, Png, Webp, Tiff, Heif, Avif, Jxl, Raw };
/// How LoadFromFile chooses the format: by the first bytes, or always as a Windows bitmap.
enum class TLoadFormat { ByContent, ForceBitmap };

/// The picture's transparent colour, from a GIF's graphic control extension or a PNG's single
/// fully transparent colour; GIF and PNG saving keep it.
class TGifLoadOptions : public TGraphicLoadOptions {
 public:
  bool Transparent = false;
  TColor TransparentColour = clBlack;  ///< set only when Transparent is true
  std::unique_ptr<TGraphicLoadOptions> Clone() const override {
    return std::make_unique<TGifLoadOptions>(*this);
  }
};

/// The compression of a TIFF file's strips.
enum class TTiffCompression { Lzw, Deflate };
/// How a WebP file is encoded; AsRead is lossless for a picture read from a lossless WebP
/// (TWebpLoadOptions) and lossy for any other.
enum class TWebpEncoding { AsRead, Lossy, Lossless };

struct TPictureMetadata;

/// How a picture is encoded when it is saved: each format's writer takes the fields that
/// concern it and leaves the others.
struct TSaveOptions {
  static constexpr int kDefaultJpegQuality = 90;
  static constexpr int kDefaultWebpQuality = 90;
  static constexpr int kDefaultAvifQuality = 90;
  static constexpr int kDefaultJxlQuality = 90;
  int JpegQuality = kDefaultJpegQuality;  ///< 1 to 100
  int WebpQuality = kDefaultWebpQuality;  ///< 0 to 100, lossy only
  TWebpEncoding Webp = TWebpEncoding::AsRead;
  TTiffCompression Tiff = TTiffCompression::Lzw;
  int AvifQuality = kDefaultAvifQuality;  ///< 0 worst to 100 best
  int JxlQuality = kDefaultJxlQuality;    ///< 100 lossless
  /// The metadata blocks, already brought up to date with the picture, that the writers of the
  /// formats whose encoders put them in themselves (AVIF, JPEG XL) write; none writes none.
  const TPictureMetadata* Metadata = nullptr;
};

class TXBitmap {
 public:
  TXBitmap() = default;
  TXBitmap(int width, int height);
  /// A copy has the same pixels and starts without load options.
  TXBitmap(const TXBitmap& other);
  TXBitmap& operator=(const TXBitmap& other);
  TXBitmap(TXBitmap&& other) noexcept;
  TXBitmap& operator=(TXBitmap&& other) noexcept;
  virtual ~TXBitmap();

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Empty() const { return width_ == 0 || height_ == 0; }
  /// Bytes from one row to the next: Width * 3 rounded up to a multiple of 4.
  std::size_t Stride() const { return stride_; }
  static std::size_t StrideFor(int width);
  TRect BoundsRect() const { return {0, 0, width_, height_}; }

  /// Changes the size; pixels inside both the old and the new size keep their values and new
  /// pixels are black. Throws EXBitmapError beyond the size limits.
  void SetSize(int width, int height);

  std::uint8_t* ScanLine(int y) { return bits_ + static_cast<std::size_t>(y) * stride_; }
  const std::uint8_t* ScanLine(int y) const {
    return bits_ + static_cast<std::size_t>(y) * stride_;
  }
  std::uint8_t* Bits() { return bits_; }
  const std::uint8_t* Bits() const { return bits_; }
  std::size_t ByteSize() const { return stride_ * static_cast<std::size_t>(height_); }

  /// Checked single-pixel access for tests and rare callers; pixel loops use ScanLine.
  TColor Pixel(int x, int y) const;
  void SetPixel(int x, int y, TColor colour);

  /// Copies pixels and size (not the load options) from another picture.
  void Assign(const TXBitmap& other);

  // Picture files (imaging/BmpCodec, JpegCodec, GifCodec, PngCodec).
  /// Reads a picture file, the format chosen by its first bytes ("BM", FF D8, "GIF") or forced
  /// to a Windows bitmap; every format is converted to this 24-bit picture. Drops LoadOptions
  /// first; a GIF with a graphic control extension on its first frame sets TGifLoadOptions.
  /// Throws EFOpenError, EReadError (shorter than 14 bytes), EInvalidGraphic and its
  /// descendants; the picture is unchanged on failure. Returns the format that was read.
  /// PNG files are known by their signature; one with a single fully transparent colour sets
  /// TGifLoadOptions too.
  TPictureFormat LoadFromFile(const std::string& fileName,
                              TLoadFormat format = TLoadFormat::ByContent);
  /// Writes the picture in the format named by the extension (empty or BMP, JPG or JPEG, GIF;
  /// any case; also PNG). The file is replaced only when the whole picture was written; any other
  /// extension throws EInvalidGraphic "Unknown picture format :EXT" before the file is touched.
  /// A JPEG is encoded at the options' quality.
  void SaveToFile(const std::string& fileName, const TSaveOptions& options = {}) const;

  const TGraphicLoadOptions* LoadOptions() const { return loadOptions_.get(); }
  void SetLoadOptions(std::unique_ptr<TGraphicLoadOptions> options) {
    loadOptions_ = std::move(options);
  }

 private:
  void Release();

  int width_ = 0;
  int height_ = 0;
  std::size_t stride_ = 0;
  std::uint8_t* bits_ = nullptr;
  std::unique_ptr<TGraphicLoadOptions> loadOptions_;
};

class TEffectsBitmap;
using TProgressBeginEvent = std::function<void(TEffectsBitmap* sender, int count)>;
using TNotifyEvent = std::function<void(TEffectsBitmap* sender)>;

/// A picture that carries the effects, the pen state of the strokes and progress events.
class TEffectsBitmap : public TXBitmap {
 public:
  using TXBitmap::TXBitmap;

  TPixelTriple PenColour;
  TPixelTriple ReplaceColour;

  TProgressBeginEvent OnProgressBegin;
  TNotifyEvent OnProgressStep;
  TNotifyEvent OnProgressEnd;

  void SetPenColour(TColor colour) { PenColour = TripleOf(colour); }
  void SetReplaceColour(TColor colour) { ReplaceColour = TripleOf(colour); }
  /// Fills the whole picture with one colour.
  void FillAll(TColor colour);

  // Geometric transforms (imaging/Transforms).
  /// Where EnlargeCanvas puts the old picture on the new canvas.
  enum class TCanvasPlacement { TopLeft, Centred };
  /// Upside down: row r and row Height - 1 - r exchange.
  void Flip();
  /// Left to right: column c and column Width - 1 - c exchange in every row.
  void Mirror();
  /// Clockwise by whole degrees, growing to hold the result; uncovered area gets Background.
  void Rotate(int angle, TColor background);
  /// Nearest-pixel size change.
  void Resize(int newWidth, int newHeight);
  /// Windowed-sinc size change.
  void Resample(int newWidth, int newHeight);
  /// New canvas of Colour with the picture at the top-left corner or centred.
  void EnlargeCanvas(int newWidth, int newHeight, TColor colour, TCanvasPlacement placement);

  // Colour adjustments and filters (imaging/Adjustments).
  // Each raises OnProgressBegin(Count), one OnProgressStep per row (Blur: per row, then per
  // column) and OnProgressEnd, also when it fails; one that returns at once raises none.
  /// Count Height; nothing when percent is 0.
  void Brighten(int percent);
  /// Count Height; nothing when gamma is exactly 1; gamma <= 0 blackens every pixel.
  void GammaCorrect(double gamma);
  /// Count Height.
  void AdjustRGB(int red, int green, int blue);
  /// Count Height.
  void GreyScale();
  /// Count Height.
  void Negative();
  /// Count Width + Height; nothing when radius <= 0 (or NaN).
  void Blur(double radius);

  // Colour replacement and flood fill (imaging/ColourFill).
  /// Every pixel within tolerance of fromColour becomes toColour. Progress: Count = Height,
  /// one step per row. (Named apart from the ReplaceColour field of the colour-replace pen.)
  void ReplaceColourAll(TColor fromColour, TColor toColour, int tolerance);
  /// Flood fill from (x, y) with colour; see vl::FloodFill. No progress events.
  void FloodFill(int x, int y, TColor colour, int tolerance);

  // Pen footprint and strokes (imaging/PenStrokes).
  /// The footprint size of the strokes (the canvas pen width).
  int PenWidth = 1;
  /// The pen footprint; true items are left alone. Absent: the full square is painted.
  /// (A std::unique_ptr that copies the mask when the picture is copied.)
  TPenMaskPtr PenMask;
  /// No shape drops PenMask; a shape builds it (pixels exactly white are left alone).
  void SetPenShape(const TXBitmap* shape);
  void PenLine(int x1, int y1, int x2, int y2);
  void ReplaceLine(int x1, int y1, int x2, int y2, int tolerance);
  void SmudgeLine(int x1, int y1, int x2, int y2, int strength);
  /// Channels toward white (Brighten) or black (Darken) by strength percent per stamp.
  void BrightenLine(int x1, int y1, int x2, int y2, int strength);
  void DarkenLine(int x1, int y1, int x2, int y2, int strength);
  void SprayLine(int x1, int y1, int x2, int y2, int opacity, int diffusion);

 protected:
  void ProgressBegin(int count) {
    if (OnProgressBegin) OnProgressBegin(this, count);
  }
  void ProgressStep() {
    if (OnProgressStep) OnProgressStep(this);
  }
  void ProgressEnd() {
    if (OnProgressEnd) OnProgressEnd(this);
  }
};

}  // namespace vl
