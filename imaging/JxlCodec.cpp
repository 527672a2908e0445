#include "imaging/JxlCodec.h"

// clang-format off
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>
// clang-format on

#include "imaging/BitmapUtils.h"

namespace vl {
namespace {

// The container's signature box.
constexpr std::uint8_t kContainerSignature[] = {0,   0,   0,    0x0C, 'J',  'X',
                                                'L', ' ', 0x0D, 0x0A, 0x87, 0x0A};

[[noreturn]] void Fail(const std::string& reason) {
  throw ECodecError("Invalid JPEG XL: " + reason + ".");
}

struct TDecoder {
  JxlDecoder* Decoder = JxlDecoderCreate(nullptr);
  TDecoder() {
    if (!Decoder) Fail("libjxl's decoder could not be made");
  }
  ~TDecoder() { JxlDecoderDestroy(Decoder); }
  TDecoder(const TDecoder&) = delete;
  TDecoder& operator=(const TDecoder&) = delete;
};

struct TRunner {
  void* Runner = nullptr;
  explicit TRunner(std::size_t threads) {
    if (threads > 1) Runner = JxlThreadParallelRunnerCreate(nullptr, threads);
  }
  ~TRunner() {
    if (Runner) JxlThreadParallelRunnerDestroy(Runner);
  }
  TRunner(const TRunner&) = delete;
  TRunner& operator=(const TRunner&) = delete;
};

bool SidesExchanged(const JxlBasicInfo& info) {
  return info.orientation >= JXL_ORIENT_TRANSPOSE;
}
int UprightWidth(const JxlBasicInfo& info) {
  return static_cast<int>(SidesExchanged(info) ? info.ysize : info.xsize);
}
int UprightHeight(const JxlBasicInfo& info) {
  return static_cast<int>(SidesExchanged(info) ? info.xsize : info.ysize);
}

// The rows libjxl gives (interleaved 8-bit RGB or RGBA, straight alpha) written into the
// picture, from any of libjxl's threads: each call owns its pixels.
struct TRowSink {
  TXBitmap* Picture;
  bool Alpha;
  static void Write(void* opaque, std::size_t x, std::size_t y, std::size_t count,
                    const void* pixels) {
    const auto* sink = static_cast<const TRowSink*>(opaque);
    const auto* in = static_cast<const std::uint8_t*>(pixels);
    std::uint8_t* row = sink->Picture->ScanLine(static_cast<int>(y)) + x * 3;
    if (sink->Alpha) {
      RgbaRowOnWhite(in, row, static_cast<int>(count));
      return;
    }
    for (std::size_t i = 0; i < count; ++i, in += 3, row += 3) {
      row[0] = in[2];
      row[1] = in[1];
      row[2] = in[0];
    }
  }
};

struct TDecoded {
  JxlBasicInfo Info{};
  TXBitmap Picture;
};

enum class TDecodeUntil { BasicInfo, DcPass, FullImage };

// Runs the decoder over the whole file until `until` (the DC pass falls back to the full
// picture when the file has none). The size is checked before the picture is allocated.
TDecoded Decode(TBytes data, TDecodeUntil until, const TCodecLimits& limits, bool threads) {
  TDecoder decoder;
  JxlDecoder* dec = decoder.Decoder;
  TRunner runner(threads ? JxlThreadParallelRunnerDefaultNumWorkerThreads() : 0);
  if (runner.Runner &&
      JxlDecoderSetParallelRunner(dec, JxlThreadParallelRunner, runner.Runner) != JXL_DEC_SUCCESS)
    Fail("libjxl's threads could not be started");
  int events = JXL_DEC_BASIC_INFO;
  if (until != TDecodeUntil::BasicInfo) events |= JXL_DEC_FULL_IMAGE;
  if (until == TDecodeUntil::DcPass) events |= JXL_DEC_FRAME_PROGRESSION;
  if (JxlDecoderSubscribeEvents(dec, events) != JXL_DEC_SUCCESS ||
      JxlDecoderSetUnpremultiplyAlpha(dec, JXL_TRUE) != JXL_DEC_SUCCESS ||
      JxlDecoderSetInput(dec, data.data(), data.size()) != JXL_DEC_SUCCESS)
    Fail("libjxl's decoder refused its settings");
  JxlDecoderCloseInput(dec);
  TDecoded out;
  TRowSink sink{&out.Picture, false};
  for (;;) {
    switch (JxlDecoderProcessInput(dec)) {
      case JXL_DEC_ERROR:
        Fail("libjxl found the codestream damaged or using what it cannot decode");
      case JXL_DEC_NEED_MORE_INPUT:
        Fail("the file ends before the picture does");
      case JXL_DEC_BASIC_INFO: {
        if (JxlDecoderGetBasicInfo(dec, &out.Info) != JXL_DEC_SUCCESS)
          Fail("the headers are damaged");
        CheckCodecDimensions(UprightWidth(out.Info), UprightHeight(out.Info), limits,
                             "JPEG XL picture");
        if (until == TDecodeUntil::BasicInfo) return out;
        break;
      }
      case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
        sink.Alpha = out.Info.alpha_bits != 0;
        const JxlPixelFormat format{sink.Alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        out.Picture = TXBitmap(UprightWidth(out.Info), UprightHeight(out.Info));
        if (JxlDecoderSetImageOutCallback(dec, &format, TRowSink::Write, &sink) != JXL_DEC_SUCCESS)
          Fail("libjxl refused the output format");
        break;
      }
      case JXL_DEC_FRAME_PROGRESSION:
        if (JxlDecoderFlushImage(dec) == JXL_DEC_SUCCESS) return out;
        break;
      case JXL_DEC_FULL_IMAGE:
        return out;  // the first frame, an animation's composed on the canvas
      case JXL_DEC_SUCCESS:
        Fail("the file has no picture");
      default:
        break;
    }
  }
}

// The DC pass is an 8th of the picture each way.
constexpr int kDcScale = 8;

}  // namespace

bool IsJxl(TBytes head) {
  if (head.size() >= 2 && head[0] == 0xFF && head[1] == 0x0A) return true;
  return head.size() >= sizeof kContainerSignature &&
         std::memcmp(head.data(), kContainerSignature, sizeof kContainerSignature) == 0;
}

void ReadJxl(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
             const TCodecLimits& limits) {
  options.reset();
  TDecoded decoded = Decode(data, TDecodeUntil::FullImage, limits, true);
  auto read = std::make_unique<TJxlLoadOptions>();
  read->Lossless = decoded.Info.uses_original_profile != 0;
  options = std::move(read);
  out = std::move(decoded.Picture);
}

void ReadJxlSize(TBytes data, int& width, int& height) {
  const TDecoded decoded = Decode(data, TDecodeUntil::BasicInfo, {}, false);
  width = UprightWidth(decoded.Info);
  height = UprightHeight(decoded.Info);
}

void ReadJxlReduced(TBytes data, int minWidth, int minHeight, TXBitmap& out,
                    const TCodecLimits& limits) {
  int width = 0, height = 0;
  ReadJxlSize(data, width, height);
  const bool dcIsEnough = width / kDcScale >= minWidth && height / kDcScale >= minHeight;
  out = Decode(data, dcIsEnough ? TDecodeUntil::DcPass : TDecodeUntil::FullImage, limits, false)
            .Picture;
}

namespace {

struct TEncoder {
  JxlEncoder* Encoder = JxlEncoderCreate(nullptr);
  ~TEncoder() { JxlEncoderDestroy(Encoder); }
  TEncoder() = default;
  TEncoder(const TEncoder&) = delete;
  TEncoder& operator=(const TEncoder&) = delete;
};

[[noreturn]] void FailWrite(const char* reason) {
  throw ECodecError(std::string("JPEG XL write failed: ") + reason + ".");
}

// cjxl's mapping of its --quality to the Butteraugli distance libjxl encodes at.
float DistanceOfQuality(int quality) {
  const double q = std::clamp(quality, 0, 100);
  const double distance =
      q >= 30 ? 0.1 + (100 - q) * 0.09 : 6.4 + std::pow(2.5, (30 - q) / 5.0) / 6.25;
  return static_cast<float>(std::min(distance, 15.0));
}

std::vector<std::uint8_t> RgbRows(const TXBitmap& picture) {
  const auto width = static_cast<std::size_t>(picture.Width());
  std::vector<std::uint8_t> rgb(width * 3 * static_cast<std::size_t>(picture.Height()));
  std::uint8_t* to = rgb.data();
  for (int y = 0; y < picture.Height(); ++y) {
    const std::uint8_t* from = picture.ScanLine(y);
    for (std::size_t x = 0; x < width; ++x, from += 3, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  return rgb;
}

void SetPictureInfo(JxlEncoder* enc, const TXBitmap& picture, bool lossless) {
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<std::uint32_t>(picture.Width());
  info.ysize = static_cast<std::uint32_t>(picture.Height());
  info.bits_per_sample = 8;
  info.num_color_channels = 3;
  info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
  if (JxlEncoderSetBasicInfo(enc, &info) != JXL_ENC_SUCCESS)
    FailWrite("libjxl refused the picture's size");
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
  if (JxlEncoderSetColorEncoding(enc, &colour) != JXL_ENC_SUCCESS)
    FailWrite("libjxl refused the colour space");
}

std::vector<std::uint8_t> DrainOutput(JxlEncoder* enc) {
  std::vector<std::uint8_t> file(64 * 1024);
  std::size_t used = 0;
  for (;;) {
    std::uint8_t* next = file.data() + used;
    std::size_t left = file.size() - used;
    const JxlEncoderStatus status = JxlEncoderProcessOutput(enc, &next, &left);
    used = file.size() - left;
    if (status == JXL_ENC_SUCCESS) break;
    if (status != JXL_ENC_NEED_MORE_OUTPUT) FailWrite("the encoder failed");
    file.resize(file.size() * 2);
  }
  file.resize(used);
  return file;
}

}  // namespace

void WriteJxl(const TXBitmap& picture, std::FILE* out, const TJxlSaveOptions& save) {
  if (picture.Empty()) throw ECodecError("Cannot save an empty picture as JPEG XL.");
  TEncoder encoder;
  JxlEncoder* enc = encoder.Encoder;
  if (!enc) FailWrite("libjxl's encoder could not be made");
  TRunner runner(JxlThreadParallelRunnerDefaultNumWorkerThreads());
  if (runner.Runner &&
      JxlEncoderSetParallelRunner(enc, JxlThreadParallelRunner, runner.Runner) != JXL_ENC_SUCCESS)
    FailWrite("libjxl's threads could not be started");
  SetPictureInfo(enc, picture, save.Lossless);
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
  if (!settings) FailWrite("libjxl's frame settings could not be made");
  const bool set = save.Lossless
                       ? JxlEncoderSetFrameLossless(settings, JXL_TRUE) == JXL_ENC_SUCCESS
                       : JxlEncoderSetFrameDistance(settings, DistanceOfQuality(save.Quality)) ==
                             JXL_ENC_SUCCESS;
  if (!set) FailWrite("libjxl refused the quality");
  const std::vector<std::uint8_t> rgb = RgbRows(picture);
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  if (JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size()) != JXL_ENC_SUCCESS)
    FailWrite("libjxl refused the picture");
  JxlEncoderCloseInput(enc);
  const std::vector<std::uint8_t> file = DrainOutput(enc);
  if (std::fwrite(file.data(), 1, file.size(), out) != file.size()) FailWrite("writing failed");
}

void WriteJxlFile(const TXBitmap& picture, const TGraphicLoadOptions* options, std::FILE* out) {
  const auto* jxl = dynamic_cast<const TJxlLoadOptions*>(options);
  TJxlSaveOptions save;
  save.Lossless = jxl && jxl->Lossless;
  WriteJxl(picture, out, save);
}

}  // namespace vl
