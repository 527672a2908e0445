// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/RawCodec.h"

// clang-format off
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <optional>
#include <libraw/libraw.h>
// clang-format on

#include "imaging/ExifOrientation.h"
#include "imaging/JpegCodec.h"
#include "imaging/RawFileStream.h"

namespace vl {
namespace {

using namespace std::string_view_literals;

[[noreturn]] void Fail(int code) {
  throw ECodecError(std::string("Invalid camera raw file: ") + libraw_strerror(code) + ".");
}

// An open raw file, read from memory or from the open file. The stream is declared before
// the reader, which reads through it until it is destroyed; bytes in memory must outlive the
// session.
struct TRawSession {
  std::unique_ptr<TRawFileStream> Stream;
  std::unique_ptr<LibRaw> Reader = std::make_unique<LibRaw>(0);
  libraw_data_t* Raw = &Reader->imgdata;

  explicit TRawSession(TBytes data) {
    Raw->params.use_camera_wb = 1;
    Check(Reader->open_buffer(const_cast<std::uint8_t*>(data.data()), data.size()));
  }
  explicit TRawSession(const TPictureFileReader& file)
      : Stream(std::make_unique<TRawFileStream>(file)) {
    Raw->params.use_camera_wb = 1;
    Check(Reader->open_datastream(Stream.get()));
  }
  // A failed read of the file is the reason, whatever LibRaw made of the short read.
  void Check(int code) const {
    if (Stream) Stream->ThrowIfFailed();
    if (code != LIBRAW_SUCCESS) Fail(code);
  }
};

struct TProcessedImage {
  libraw_processed_image_t* Image = nullptr;
  ~TProcessedImage() {
    if (Image) LibRaw::dcraw_clear_mem(Image);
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
  const int unpacked = session.Reader->unpack_thumb();
  if (session.Stream) session.Stream->ThrowIfFailed();
  if (unpacked != LIBRAW_SUCCESS) return std::nullopt;
  int code = 0;
  TProcessedImage thumb;
  thumb.Image = session.Reader->dcraw_make_mem_thumb(&code);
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
  session.Check(session.Reader->unpack());
  session.Check(session.Reader->dcraw_process());
  int code = 0;
  TProcessedImage image;
  image.Image = session.Reader->dcraw_make_mem_image(&code);
  if (!image.Image) Fail(code);
  return FromRgb(*image.Image);  // LibRaw's processing turns it upright itself
}

std::pair<int, int> UprightSize(const libraw_data_t* raw) {
  const int w = raw->sizes.width, h = raw->sizes.height;
  return ExifSwapsSides(OrientationOf(raw)) ? std::pair(h, w) : std::pair(w, h);
}

// The embedded preview when it is as large as the picture give or take a tenth, else the
// demosaiced picture.
TXBitmap PreviewOrDemosaiced(TRawSession& session, const TCodecLimits& limits) {
  const auto [width, height] = UprightSize(session.Raw);
  CheckCodecDimensions(width, height, limits, "Camera raw picture");
  if (std::optional<TXBitmap> preview = Preview(session, limits)) {
    const bool fullSize =
        preview->Width() * 10 >= width * 9 && preview->Height() * 10 >= height * 9;
    if (fullSize) return std::move(*preview);
  }
  return Demosaiced(session, limits);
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
  out = PreviewOrDemosaiced(session, limits);
}

TPictureHeader ReadCameraRawHeader(const TPictureFileReader& file, const TCodecLimits& limits) {
  TRawSession session(file);
  TPictureHeader header;
  header.Format = TPictureFormat::Raw;
  std::tie(header.Width, header.Height) = UprightSize(session.Raw);
  CheckCodecDimensions(header.Width, header.Height, limits, "Camera raw picture");
  const libraw_thumbnail_t& preview = session.Raw->thumbnail;
  const bool swaps = ExifSwapsSides(OrientationOf(session.Raw));
  header.EmbeddedWidth = swaps ? preview.theight : preview.twidth;
  header.EmbeddedHeight = swaps ? preview.twidth : preview.theight;
  header.EmbeddedBytes = preview.tlength;
  return header;
}

void ReadCameraRawReduced(const TPictureFileReader& file, int minWidth, int minHeight,
                          TXBitmap& out, const TCodecLimits& limits) {
  {
    TRawSession session(file);
    if (std::optional<TXBitmap> preview = Preview(session, limits, std::max(minWidth, minHeight)))
      if (preview->Width() >= minWidth && preview->Height() >= minHeight) {
        out = std::move(*preview);
        return;
      }
  }
  TRawSession session(file);
  out = PreviewOrDemosaiced(session, limits);
}

}  // namespace vl
