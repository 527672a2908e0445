// libFuzzer entry for the camera raw reader: any input gives a picture or an EXBitmapError;
// the TIFF-like detection and the thumbnail path (embedded preview or half-size demosaic) are
// driven too.
#include <cstddef>
#include <cstdint>

#include "imaging/RawCodec.h"
#include "tests/fuzz/FuzzLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const vl::TBytes data(bytes, size);
  vl::TXBitmap picture;
  vlfuzz::gSink = vl::IsTiffLikeRaw(data) ? 1 : 0;
  try {
    std::unique_ptr<vl::TGraphicLoadOptions> options;
    vl::ReadRaw(data, picture, options, vlfuzz::kLimits);
    vlfuzz::gSink = vlfuzz::Checksum(picture);
    vl::ReadRawReduced(data, 8, 8, picture, vlfuzz::kLimits);
  } catch (const vl::EXBitmapError&) {
    return 0;
  }
  vlfuzz::gSink = vlfuzz::Checksum(picture);
  return 0;
}
