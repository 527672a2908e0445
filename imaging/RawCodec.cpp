#include "imaging/RawCodec.h"

// clang-format off
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <libraw/libraw.h>
// clang-format on

#include "imaging/ExifOrientation.h"
#include "imaging/JpegCodec.h"

namespace vl {
namespace {

[[noreturn]] void Fail(int code) {
  throw ECodecError(std::string("Invalid camera raw: ") + libraw_strerror(code) + ".");
}

void Check(int code) {
  if (code != LIBRAW_SUCCESS) Fail(code);
}

// LibRaw reports damaged data through a callback that prints; its return code says enough.
void IgnoreDataError(void*, const char*, const int) {}

struct TProcessedImage {
  libraw_processed_image_t* Image = nullptr;
  ~TProcessedImage() { libraw_dcraw_clear_mem(Image); }
};

// One LibRaw instance, closed however its owner ends (a failed open too).
struct TRawInstance {
  libraw_data_t* Raw = libraw_init(0);
  TRawInstance() = default;
  ~TRawInstance() {
    if (Raw) libraw_close(Raw);
  }
  TRawInstance(const TRawInstance&) = delete;
  TRawInstance& operator=(const TRawInstance&) = delete;
};

// The file opened over bytes in memory (LibRaw reads them where they are: they must outlive
// it).
struct TRawFile {
  TRawInstance Instance;
  libraw_data_t* Raw = Instance.Raw;
  explicit TRawFile(TBytes data) {
    if (!Raw) throw ECodecError("Camera raw reader could not be made.");
    libraw_set_dataerror_handler(Raw, IgnoreDataError, nullptr);
    Check(libraw_open_buffer(Raw, const_cast<std::uint8_t*>(data.data()), data.size()));
  }

  bool SidesExchanged() const { return (Raw->sizes.flip & 4) != 0; }
  int UprightWidth() const { return SidesExchanged() ? Raw->sizes.height : Raw->sizes.width; }
  int UprightHeight() const { return SidesExchanged() ? Raw->sizes.width : Raw->sizes.height; }
  void CheckSize(const TCodecLimits& limits) const {
    CheckCodecDimensions(Raw->sizes.raw_width, Raw->sizes.raw_height, limits, "Camera raw data");
    CheckCodecDimensions(UprightWidth(), UprightHeight(), limits, "Camera raw picture");
  }
  // The Exif orientation of LibRaw's flip (0, 3, 5 or 6): what turns the preview upright.
  int Orientation() const {
    switch (Raw->sizes.flip) {
      case 3:
        return 3;
      case 5:
        return 8;
      case 6:
        return 6;
      default:
        return 1;
    }
  }
};

// 8-bit samples of one or three channels, rows packed, into the picture's BGR rows.
TXBitmap FromRgb(const libraw_processed_image_t& image) {
  const int width = image.width, height = image.height, colours = image.colors;
  if (image.bits != 8 || (colours != 1 && colours != 3) ||
      image.data_size < static_cast<unsigned>(width * height * colours))
    throw ECodecError("Invalid camera raw: the picture's samples are not 8-bit RGB or grey.");
  TXBitmap picture(width, height);
  const std::uint8_t* in = image.data;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < width; ++x, in += colours, row += 3) {
      row[0] = in[colours - 1];
      row[1] = in[colours == 3 ? 1 : 0];
      row[2] = in[0];
    }
  }
  return picture;
}

// The embedded preview (LibRaw picks the largest), upright, when it is at least minWidth x
// minHeight; none when the file has none or a smaller one.
std::optional<TXBitmap> Preview(TRawFile& file, int minWidth, int minHeight,
                                const TCodecLimits& limits) {
  if (libraw_unpack_thumb(file.Raw) != LIBRAW_SUCCESS) return std::nullopt;
  int error = 0;
  TProcessedImage thumb;
  thumb.Image = libraw_dcraw_make_mem_thumb(file.Raw, &error);
  if (!thumb.Image) return std::nullopt;
  TXBitmap picture;
  int orientation = file.Orientation();
  if (thumb.Image->type == LIBRAW_IMAGE_JPEG) {
    const TBytes jpeg(thumb.Image->data, thumb.Image->data_size);
    int w = 0, h = 0;
    ReadJpegSize(jpeg, w, h);
    const int longSide = std::max(w, h), wantedLong = std::max(minWidth, minHeight);
    if (longSide < wantedLong || std::min(w, h) < std::min(minWidth, minHeight))
      return std::nullopt;
    TJpegReadInfo info;
    ReadJpeg(jpeg, picture, limits, &info);
    if (info.Orientation != 1) orientation = 1;  // its own Exif block turned it already
  } else {
    CheckCodecDimensions(thumb.Image->width, thumb.Image->height, limits, "Camera raw preview");
    picture = FromRgb(*thumb.Image);
  }
  TurnUpright(picture, orientation);
  if (picture.Width() < minWidth || picture.Height() < minHeight) return std::nullopt;
  return picture;
}

TXBitmap Demosaic(TRawFile& file, bool halfSize) {
  libraw_output_params_t& params = file.Raw->params;
  params.use_camera_wb = 1;
  params.output_bps = 8;
  params.half_size = halfSize ? 1 : 0;
  Check(libraw_unpack(file.Raw));
  Check(libraw_dcraw_process(file.Raw));
  int error = 0;
  TProcessedImage image;
  image.Image = libraw_dcraw_make_mem_image(file.Raw, &error);
  if (!image.Image) Fail(error);
  return FromRgb(*image.Image);
}

// A preview with its long side at least this share of the picture's counts as full size.
constexpr int kFullSizeNumerator = 3, kFullSizeDenominator = 4;

// The minimum sides of a full-size preview of the picture.
void FullSizeSides(const TRawFile& file, int& width, int& height) {
  const bool landscape = file.UprightWidth() >= file.UprightHeight();
  const int longSide = std::max(file.UprightWidth(), file.UprightHeight());
  const int wanted = longSide * kFullSizeNumerator / kFullSizeDenominator;
  width = landscape ? wanted : 1;
  height = landscape ? 1 : wanted;
}

constexpr std::uint8_t kTiffLittle[] = {'I', 'I', 42, 0}, kTiffBig[] = {'M', 'M', 0, 42};

bool StartsWith(TBytes head, const void* magic, std::size_t size, std::size_t at = 0) {
  return head.size() >= at + size && std::memcmp(head.data() + at, magic, size) == 0;
}

}  // namespace

bool IsRaw(TBytes head) {
  if (StartsWith(head, kTiffLittle, 4) && StartsWith(head, "CR\x02", 3, 8)) return true;  // CR2
  if (StartsWith(head, "FUJIFILMCCD-RAW", 15)) return true;
  if (StartsWith(head, "IIRO", 4) || StartsWith(head, "IIRS", 4) || StartsWith(head, "MMOR", 4))
    return true;                                  // ORF
  if (StartsWith(head, "IIU\0", 4)) return true;  // RW2
  const std::vector<std::string> brands = IsoFileBrands(head);
  return !brands.empty() && brands.front() == "crx ";  // CR3
}

bool IsTiffLikeRaw(TBytes data) {
  if (!StartsWith(data, kTiffLittle, 4) && !StartsWith(data, kTiffBig, 4)) return false;
  try {
    TRawFile file(data);
    return file.Raw->idata.dng_version != 0 || file.Raw->idata.filters != 0;
  } catch (const ECodecError&) {
    return false;
  }
}

void ReadRaw(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
             const TCodecLimits& limits) {
  options.reset();
  TRawFile file(data);
  file.CheckSize(limits);
  int width = 0, height = 0;
  FullSizeSides(file, width, height);
  std::optional<TXBitmap> preview = Preview(file, width, height, limits);
  out = preview ? std::move(*preview) : Demosaic(file, false);
}

void ReadRawSize(TBytes data, int& width, int& height) {
  TRawFile file(data);
  file.CheckSize({});
  width = file.UprightWidth();
  height = file.UprightHeight();
}

void ReadRawReduced(TBytes data, int minWidth, int minHeight, TXBitmap& out,
                    const TCodecLimits& limits) {
  TRawFile file(data);
  file.CheckSize(limits);
  std::optional<TXBitmap> preview = Preview(file, minWidth, minHeight, limits);
  if (preview) {
    out = std::move(*preview);
    return;
  }
  const bool halfIsEnough =
      file.UprightWidth() / 2 >= minWidth && file.UprightHeight() / 2 >= minHeight;
  out = Demosaic(file, halfIsEnough);
}

}  // namespace vl
