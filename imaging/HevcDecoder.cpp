// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/HevcDecoder.h"

// clang-format off
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>
// clang-format on

#include "imaging/Parallel.h"

namespace vl {
namespace {

// Above libheif's own libde265 decoder (100), so that a context it is registered with takes it.
constexpr int kPriority = 200;

// heif_error carries a bare pointer to its message, so the text needs static storage to outlive
// the call that returns it.
constexpr char kSuccess[] = "Success";

// The message is not copied; callers pass string literals.
heif_error Failure(heif_error_code code, heif_suberror_code sub, const char* message) {
  return {code, sub, message};
}

heif_error Success() {
  return {heif_error_Ok, heif_suberror_Unspecified, kSuccess};
}

// Decoders alive now: the cores are shared out among them.
std::atomic<int> gLiveDecoders{0};

// The state behind the void* that libheif passes to each callback: made by NewDecoder, deleted by
// FreeDecoder.
struct TDecoder {
  de265_decoder_context* Context = nullptr;
  bool Strict = false;
};

const char* PluginName() {
  return "libde265 HEVC decoder on several threads";
}

void InitPlugin() {}
void DeinitPlugin() {}

// The number is the priority by which libheif picks a decoder; 0 says the format is not handled.
int SupportsFormat(heif_compression_format format) {
  return format == heif_compression_HEVC ? kPriority : 0;
}

heif_error NewDecoder(void** decoder) {
  auto* made = new TDecoder;
  made->Context = de265_new_decoder();
  if (!made->Context) {
    delete made;
    return Failure(heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                   "libde265 could not be started");
  }
  // The count includes this decoder. With 8 threads to share, the first decoder starts 8 workers,
  // a second one alongside it 4, a third 2, and a ninth still gets 1. Decoders already running
  // keep the number they started with.
  const int live = ++gLiveDecoders;
  de265_start_worker_threads(made->Context, std::max(1, ParallelThreadCount() / live));
  *decoder = made;
  return Success();
}

void FreeDecoder(void* decoder) {
  auto* own = static_cast<TDecoder*>(decoder);
  // The libde265 context goes first, while own still holds its pointer, and its share of the cores
  // is given back only afterwards.
  de265_free_decoder(own->Context);
  --gLiveDecoders;
  delete own;
}

void SetStrict(void* decoder, int strict) {
  static_cast<TDecoder*>(decoder)->Strict = strict != 0;
}

// libheif hands the headers and the picture as NAL units, each after its four-byte size.
heif_error PushData(void* decoder, const void* data, size_t size) {
  auto* own = static_cast<TDecoder*>(decoder);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t at = 0;
  // Each round takes a big-endian size and then that many bytes: 00 00 01 2C means 300, so at
  // moves on by 4 + 300. Empty data succeeds without pushing anything.
  while (at < size) {
    if (size - at < 4)
      return Failure(heif_error_Decoder_plugin_error, heif_suberror_End_of_data,
                     "a NAL unit's size is cut off");
    const std::uint32_t length = static_cast<std::uint32_t>(bytes[at]) << 24 |
                                 static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
                                 static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    at += 4;
    // Comparing with size - at cannot wrap around, as at + length could. The second test is there
    // because de265_push_NAL takes the length as an int.
    if (length > size - at || length > INT32_MAX)
      return Failure(heif_error_Decoder_plugin_error, heif_suberror_End_of_data,
                     "a NAL unit is longer than the data");
    de265_push_NAL(own->Context, bytes + at, static_cast<int>(length), 0, nullptr);
    at += length;
  }
  return Success();
}

heif_chroma ChromaOf(de265_chroma chroma) {
  switch (chroma) {
    case de265_chroma_mono:
      return heif_chroma_monochrome;
    case de265_chroma_422:
      return heif_chroma_422;
    case de265_chroma_444:
      return heif_chroma_444;
    default:
      return heif_chroma_420;
  }
}

// The colour description of the stream (unknown values left at libheif's defaults unless
// decoding is strict), as libheif's own decoder gives it.
heif_error AddColourDescription(const de265_image* decoded, heif_image* image, bool strict) {
  heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
  if (!nclx) return Failure(heif_error_Memory_allocation_error, heif_suberror_Unspecified, "");
  // The three results are kept instead of returned at once, so that a value libheif does not know
  // stops only a strict decode.
  const heif_error results[] = {
      heif_nclx_color_profile_set_color_primaries(
          nclx, static_cast<std::uint16_t>(de265_get_image_colour_primaries(decoded))),
      heif_nclx_color_profile_set_transfer_characteristics(
          nclx, static_cast<std::uint16_t>(de265_get_image_transfer_characteristics(decoded))),
      heif_nclx_color_profile_set_matrix_coefficients(
          nclx, static_cast<std::uint16_t>(de265_get_image_matrix_coefficients(decoded)))};
  nclx->full_range_flag = static_cast<std::uint8_t>(de265_get_image_full_range_flag(decoded) != 0);
  heif_error result = heif_image_set_nclx_color_profile(image, nclx);
  // Freed before any of the returns below, so none of them leaks the profile.
  heif_nclx_color_profile_free(nclx);
  // A strict decode reports the first value refused, in the order primaries, transfer, matrix;
  // otherwise only a failure to attach the profile counts.
  if (strict)
    for (const heif_error& e : results)
      if (e.code != heif_error_Ok) return e;
  return result;
}

// The decoded planes copied into a libheif picture.
heif_error ToHeifImage(const de265_image* decoded, heif_image** out, bool strict) {
  const de265_chroma chroma = de265_get_chroma_format(decoded);
  const bool mono = chroma == de265_chroma_mono;
  heif_image* image = nullptr;
  heif_error error = heif_image_create(
      de265_get_image_width(decoded, 0), de265_get_image_height(decoded, 0),
      mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, ChromaOf(chroma), &image);
  if (error.code != heif_error_Ok) return error;
  const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
  const int bits = de265_get_bits_per_pixel(decoded, 0);
  // A monochrome picture has only its luma plane.
  for (int c = 0; c < (mono ? 1 : 3); ++c) {
    const int width = de265_get_image_width(decoded, c);
    const int height = de265_get_image_height(decoded, c);
    // One bit depth serves all planes, for the plane's creation as well as its row size, so a
    // chroma plane of another depth is refused, as is an empty one.
    if (de265_get_bits_per_pixel(decoded, c) != bits || width <= 0 || height <= 0) {
      heif_image_release(image);
      return Failure(heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                     "the decoded planes do not fit together");
    }
    error = heif_image_add_plane(image, channels[c], width, height, bits);
    if (error.code != heif_error_Ok) {
      heif_image_release(image);
      return error;
    }
    int fromStride = 0, toStride = 0;
    const std::uint8_t* from = de265_get_image_plane(decoded, c, &fromStride);
    std::uint8_t* to = heif_image_get_plane(image, channels[c], &toStride);
    // Samples deeper than 8 bits take two bytes: a row of 1920 samples at 10 bits is 1920 * ((10 +
    // 7) / 8) = 3840 bytes.
    const auto rowBytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>((bits + 7) / 8);
    // Copied row by row because the two strides may differ.
    for (int y = 0; y < height; ++y)
      std::memcpy(to + static_cast<std::ptrdiff_t>(toStride) * y,
                  from + static_cast<std::ptrdiff_t>(fromStride) * y, rowBytes);
  }
  error = AddColourDescription(decoded, image, strict);
  if (error.code != heif_error_Ok) {
    heif_image_release(image);
    return error;
  }
  *out = image;
  return Success();
}

heif_error DecodeImage(void* decoder, heif_image** out) {
  auto* own = static_cast<TDecoder*>(decoder);
  *out = nullptr;
  // Tells libde265 that no more data follows, so that it finishes the picture instead of waiting
  // for further NAL units.
  de265_flush_data(own->Context);
  int more = 1;
  // Runs while libde265 reports more work. A step may yield no picture, and an error ends the loop
  // but keeps a picture already made.
  while (more) {
    more = 0;
    const de265_error error = de265_decode(own->Context, &more);
    if (error != DE265_OK) break;
    if (const de265_image* decoded = de265_get_next_picture(own->Context)) {
      // A later picture replaces an earlier one, so the last one decoded is returned; the earlier
      // copy is released first.
      if (*out) heif_image_release(*out);
      *out = nullptr;
      const heif_error made = ToHeifImage(decoded, out, own->Strict);
      // The planes belong to libde265 until this call, so it has to follow the copying, and it
      // precedes the error return so that the picture is given back either way.
      de265_release_next_picture(own->Context);
      if (made.code != heif_error_Ok) return made;
    }
  }
  if (!*out)
    return Failure(heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                   "libde265 decoded no picture");
  return Success();
}

// The entries are positional and must keep the order of heif_decoder_plugin's fields. The context
// is given a pointer to this table, which lives as long as the program.
const heif_decoder_plugin kPlugin{
    3,           PluginName, InitPlugin,  DeinitPlugin, SupportsFormat,      NewDecoder,
    FreeDecoder, PushData,   DecodeImage, SetStrict,    "vermilux-libde265",
};

}  // namespace

void UseThreadedHevcDecoder(heif_context* context) {
  heif_register_decoder(context, &kPlugin);
}

}  // namespace vl
