// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/RawCodec.h"

// clang-format off
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <optional>
#include <libraw/libraw.h>
// clang-format on

#include "imaging/ExifOrientation.h"
#include "imaging/JpegCodec.h"

namespace vl {
namespace {

using namespace std::string_view_literals;

[[noreturn]] void Fail(int code) {
  throw ECodecError(std::string("Invalid camera raw file: ") + libraw_strerror(code) + ".");
}

struct TRawHandle {
  libraw_data_t* Raw = libraw_init(0);
  ~TRawHandle() {
    if (Raw) libraw_close(Raw);
  }
  TRawHandle() = default;
  TRawHandle(const TRawHandle&) = delete;
  TRawHandle& operator=(const TRawHandle&) = delete;
};

// An open raw file. The handle is a member of its own, so that it is closed also when opening
// throws. LibRaw reads the bytes where they are; they must outlive the session.
struct TRawSession {
  TRawHandle Handle;
  libraw_data_t* Raw = Handle.Raw;
  explicit TRawSession(TBytes data) {
    if (!Raw) throw ECodecError("Camera raw reader could not be made.");
    Raw->params.use_camera_wb = 1;
    const int code = libraw_open_buffer(Raw, const_cast<std::uint8_t*>(data.data()), data.size());
    if (code != LIBRAW_SUCCESS) Fail(code);
  }
};

struct TProcessedImage {
  libraw_processed_image_t* Image = nullptr;
  ~TProcessedImage() {
    if (Image) libraw_dcraw_clear_mem(Image);
  }
};

// LibRaw's orientation (dcraw's flip: 3 half turn, 5 quarter turn counter-clockwise, 6 quarter
// turn clockwise) as an Exif orientation.
int OrientationOf(const libraw_data_t* raw) {
  switch (raw->sizes.flip) {
    case 3:
      return 3;
    case 5:
      return 8;
    case 6:
      return 6;
    default:
      return kExifUpright;
  }
}

TXBitmap FromRgb(const libraw_processed_image_t& image) {
  if (image.colors != 3 || image.bits != 8 ||
      image.data_size < static_cast<unsigned>(image.width) * image.height * 3)
    throw ECodecError("Invalid camera raw file: the decoded picture is not 8-bit RGB.");
  TXBitmap picture(image.width, image.height);
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* s = image.data + static_cast<std::size_t>(y) * image.width * 3;
    std::uint8_t* d = picture.ScanLine(y);
    for (int x = 0; x < picture.Width(); ++x, s += 3, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return picture;
}

// The largest JPEG scale-down that keeps both sides of a width x height picture at least
// `side` long, whichever way it is turned (1 for no side asked).
int JpegScaleDenomKeeping(int width, int height, int side) {
  for (const int denom : {8, 4, 2})
    if (side > 0 && std::min(width, height) / denom >= side) return denom;
  return 1;
}

// The embedded preview, upright; none when there is none LibRaw can give. A JPEG preview is
// decoded at reduced scale when both its sides stay at least minSide long.
std::optional<TXBitmap> Preview(TRawSession& session, const TCodecLimits& limits, int minSide = 0) {
  libraw_data_t* raw = session.Raw;
  if (raw->thumbnail.twidth == 0 || raw->thumbnail.theight == 0) return std::nullopt;
  CheckCodecDimensions(raw->thumbnail.twidth, raw->thumbnail.theight, limits, "Raw preview");
  if (libraw_unpack_thumb(raw) != LIBRAW_SUCCESS) return std::nullopt;
  int code = 0;
  TProcessedImage thumb;
  thumb.Image = libraw_dcraw_make_mem_thumb(raw, &code);
  if (!thumb.Image) return std::nullopt;
  TXBitmap picture;
  int orientation = OrientationOf(raw);
  if (thumb.Image->type == LIBRAW_IMAGE_JPEG) {
    TJpegReadInfo info;
    const int denom = JpegScaleDenomKeeping(raw->thumbnail.twidth, raw->thumbnail.theight, minSide);
    ReadJpeg(TBytes(thumb.Image->data, thumb.Image->data_size), picture, limits, &info, denom);
    // A preview that carries its own orientation is upright already.
    if (info.Orientation != kExifUpright) orientation = kExifUpright;
  } else {
    picture = FromRgb(*thumb.Image);
  }
  TurnUpright(picture, orientation);
  return picture;
}

TXBitmap Demosaiced(TRawSession& session, const TCodecLimits& limits) {
  libraw_data_t* raw = session.Raw;
  CheckCodecDimensions(raw->sizes.width, raw->sizes.height, limits, "Camera raw picture");
  int code = libraw_unpack(raw);
  if (code != LIBRAW_SUCCESS) Fail(code);
  code = libraw_dcraw_process(raw);
  if (code != LIBRAW_SUCCESS) Fail(code);
  TProcessedImage image;
  image.Image = libraw_dcraw_make_mem_image(raw, &code);
  if (!image.Image) Fail(code);
  return FromRgb(*image.Image);  // LibRaw's processing turns it upright itself
}

std::pair<int, int> UprightSize(const libraw_data_t* raw) {
  const int w = raw->sizes.width, h = raw->sizes.height;
  return ExifSwapsSides(OrientationOf(raw)) ? std::pair(h, w) : std::pair(w, h);
}

// True when the first directory of a TIFF within `head` has a DNG version or sub-directories.
bool TiffDirectoryLooksRaw(TBytes head) {
  const bool little = head[0] == 'I';
  const auto u16 = [&](std::size_t at) {
    return little ? static_cast<unsigned>(head[at] | head[at + 1] << 8)
                  : static_cast<unsigned>(head[at] << 8 | head[at + 1]);
  };
  const auto u32 = [&](std::size_t at) {
    return little ? (u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16)
                  : (static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2));
  };
  constexpr unsigned kSubIfds = 0x014A, kDngVersion = 0xC612;
  // In 64 bits: an offset near 4 GB must not wrap round to a small one.
  const std::uint64_t ifd = u32(4);
  if (ifd + 2 > head.size()) return false;
  const unsigned count = u16(ifd);
  for (unsigned i = 0; i < count && ifd + 2 + 12 * (i + 1) <= head.size(); ++i) {
    const unsigned tag = u16(ifd + 2 + 12 * i);
    if (tag == kSubIfds || tag == kDngVersion) return true;
  }
  return false;
}

}  // namespace

bool IsCameraRaw(TBytes head) {
  const auto starts = [&](std::string_view magic, std::size_t at = 0) {
    return head.size() >= at + magic.size() &&
           std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
  };
  if (starts("FUJIFILMCCD-RAW")) return true;
  if (starts("ftypcrx ", 4)) return true;
  if (starts("IIRO") || starts("IIRS") || starts("MMOR") || starts("IIU\0"sv)) return true;
  const bool tiff = starts("II*\0"sv) || starts("MM\0*"sv);
  if (!tiff || head.size() < 16) return false;
  if (starts("CR", 8)) return true;
  return TiffDirectoryLooksRaw(head);
}

void ReadCameraRaw(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
                   const TCodecLimits& limits) {
  options.reset();
  TRawSession session(data);
  const auto [width, height] = UprightSize(session.Raw);
  CheckCodecDimensions(width, height, limits, "Camera raw picture");
  if (std::optional<TXBitmap> preview = Preview(session, limits)) {
    const bool fullSize =
        preview->Width() * 10 >= width * 9 && preview->Height() * 10 >= height * 9;
    if (fullSize) {
      out = std::move(*preview);
      return;
    }
  }
  out = Demosaiced(session, limits);
}

void ReadCameraRawSize(TBytes data, int& width, int& height) {
  TRawSession session(data);
  std::tie(width, height) = UprightSize(session.Raw);
  CheckCodecDimensions(width, height, {}, "Camera raw picture");
}

void ReadCameraRawReduced(TBytes data, int minWidth, int minHeight, TXBitmap& out,
                          const TCodecLimits& limits) {
  {
    TRawSession session(data);
    if (std::optional<TXBitmap> preview = Preview(session, limits, std::max(minWidth, minHeight)))
      if (preview->Width() >= minWidth && preview->Height() >= minHeight) {
        out = std::move(*preview);
        return;
      }
  }
  std::unique_ptr<TGraphicLoadOptions> options;
  ReadCameraRaw(data, out, options, limits);
}

}  // namespace vl
