#include "imaging/JpegCodec.h"

// clang-format off
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>
#include <jpeglib.h>
// clang-format on

namespace vl {
namespace {

// libjpeg reports errors through error_exit, which must not return. It jumps back into the
// small Run* function that made the calls; those functions hold no C++ object with a
// destructor, so nothing is skipped by the jump. The caller turns the failure into an
// exception once libjpeg's frames are gone.
struct TJpegErrorManager {
  jpeg_error_mgr Pub;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

struct TJpegProgress {
  jpeg_progress_mgr Pub;
  TJpegErrorManager* Err;
};

void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
  cinfo->err->format_message(cinfo, err->Message);
  std::longjmp(err->Jump, 1);
}

// Warnings are counted (num_warnings), never printed.
void OutputMessage(j_common_ptr) {}

void Progress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kJpegMaxScans) {
    auto* err = reinterpret_cast<TJpegErrorManager*>(cinfo->err);
    std::snprintf(err->Message, sizeof err->Message, "JPEG file has more than %d scans",
                  kJpegMaxScans);
    std::longjmp(err->Jump, 1);
  }
}

void InitErrors(TJpegErrorManager& err) {
  jpeg_std_error(&err.Pub);
  err.Pub.error_exit = ErrorExit;
  err.Pub.output_message = OutputMessage;
  err.Message[0] = 0;
}

bool RunReadHeader(j_decompress_ptr cinfo, TJpegErrorManager* err, TJpegProgress* progress,
                   const std::uint8_t* data, unsigned long size, unsigned scaleDenom,
                   long maxMemory) {
  if (setjmp(err->Jump)) return false;
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = maxMemory;
  progress->Pub.progress_monitor = Progress;
  cinfo->progress = &progress->Pub;
  jpeg_mem_src(cinfo, data, size);
  jpeg_read_header(cinfo, TRUE);
  // libjpeg converts grey and YCbCr straight into our byte order; CMYK and YCCK only to CMYK,
  // which ReadJpeg turns into RGB itself.
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  cinfo->scale_num = 1;
  cinfo->scale_denom = scaleDenom;
  jpeg_calc_output_dimensions(cinfo);
  return true;
}

bool RunDecode(j_decompress_ptr cinfo, TJpegErrorManager* err, std::uint8_t* const* rows, bool cmyk,
               bool adobeInverted) {
  if (setjmp(err->Jump)) return false;
  jpeg_start_decompress(cinfo);
  if (!cmyk) {
    while (cinfo->output_scanline < cinfo->output_height) {
      const JDIMENSION y = cinfo->output_scanline;
      // The memory source never suspends, so no rows means the decoder cannot go on.
      JSAMPARRAY next = const_cast<JSAMPARRAY>(rows + y);
      if (jpeg_read_scanlines(cinfo, next, cinfo->output_height - y) == 0) break;
    }
  } else {
    JSAMPARRAY buffer = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo),
                                                    JPOOL_IMAGE, cinfo->output_width * 4, 1);
    while (cinfo->output_scanline < cinfo->output_height) {
      const JDIMENSION y = cinfo->output_scanline;
      if (jpeg_read_scanlines(cinfo, buffer, 1) != 1) break;
      const JSAMPLE* s = buffer[0];
      std::uint8_t* d = rows[y];
      for (JDIMENSION x = 0; x < cinfo->output_width; ++x, s += 4, d += 3) {
        // Adobe writes CMYK inverted (255 = no ink); plain CMYK has 0 = no ink.
        const unsigned c = adobeInverted ? s[0] : 255 - s[0];
        const unsigned m = adobeInverted ? s[1] : 255 - s[1];
        const unsigned yy = adobeInverted ? s[2] : 255 - s[2];
        const unsigned k = adobeInverted ? s[3] : 255 - s[3];
        d[0] = static_cast<std::uint8_t>((yy * k + 127) / 255);
        d[1] = static_cast<std::uint8_t>((m * k + 127) / 255);
        d[2] = static_cast<std::uint8_t>((c * k + 127) / 255);
      }
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool RunEncode(j_compress_ptr cinfo, TJpegErrorManager* err, std::FILE* out,
               std::uint8_t* const* rows, int width, int height, int quality) {
  if (setjmp(err->Jump)) return false;
  jpeg_create_compress(cinfo);
  jpeg_stdio_dest(cinfo, out);
  cinfo->image_width = static_cast<JDIMENSION>(width);
  cinfo->image_height = static_cast<JDIMENSION>(height);
  cinfo->input_components = 3;
  // Our rows are RGB pixels in blue-green-red byte order; libjpeg reads them as they are.
  cinfo->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    const JDIMENSION y = cinfo->next_scanline;
    jpeg_write_scanlines(cinfo, const_cast<JSAMPARRAY>(rows + y), cinfo->image_height - y);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

// A decompressor with our error manager and progress monitor, destroyed with the session.
// The members stay where they are: libjpeg keeps pointers between them.
struct TDecompressSession {
  jpeg_decompress_struct Info;
  TJpegErrorManager Err;
  TJpegProgress Progress;
  TDecompressSession() {
    std::memset(&Info, 0, sizeof Info);
    InitErrors(Err);
    Info.err = &Err.Pub;
    std::memset(&Progress, 0, sizeof Progress);
    Progress.Err = &Err;
  }
  ~TDecompressSession() { jpeg_destroy_decompress(&Info); }
  TDecompressSession(const TDecompressSession&) = delete;
  TDecompressSession& operator=(const TDecompressSession&) = delete;
};
struct TCompressGuard {
  jpeg_compress_struct* Info;
  ~TCompressGuard() { jpeg_destroy_compress(Info); }
};

std::vector<std::uint8_t*> RowPointers(TXBitmap& picture) {
  std::vector<std::uint8_t*> rows(static_cast<std::size_t>(picture.Height()));
  for (int y = 0; y < picture.Height(); ++y)
    rows[y] = picture.ScanLine(y);
  return rows;
}

}  // namespace

bool IsJpeg(TBytes head) {
  return head.size() >= 2 && head[0] == 0xFF && head[1] == 0xD8;
}

void ReadJpeg(TBytes data, TXBitmap& out, const TCodecLimits& limits, TJpegReadInfo* info,
              int scaleDenom) {
  if (scaleDenom != 1 && scaleDenom != 2 && scaleDenom != 4 && scaleDenom != 8)
    throw EInvalidGraphic("JPEG scale 1/" + std::to_string(scaleDenom) + " is not supported.");
  TDecompressSession session;
  jpeg_decompress_struct& cinfo = session.Info;
  TJpegErrorManager& err = session.Err;
  TJpegProgress& progress = session.Progress;
  // Enough for a progressive file of the largest accepted size (coefficients at 16 bits per
  // sample of up to four components) plus the decoder's working memory.
  const long maxMemory = static_cast<long>(limits.MaxPixels * 8 + (64 << 20));
  if (!RunReadHeader(&cinfo, &err, &progress, data.data(), data.size(),
                     static_cast<unsigned>(scaleDenom), maxMemory))
    throw EJpegError(err.Message);
  CheckCodecDimensions(cinfo.image_width, cinfo.image_height, limits, "JPEG picture");
  TXBitmap picture(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  const auto rows = RowPointers(picture);
  const bool cmyk = cinfo.out_color_space == JCS_CMYK;
  if (!RunDecode(&cinfo, &err, rows.data(), cmyk, cinfo.saw_Adobe_marker))
    throw EJpegError(err.Message);
  if (info) info->Warnings = static_cast<int>(err.Pub.num_warnings);
  out = std::move(picture);
}

void ReadJpegSize(TBytes data, int& width, int& height) {
  TDecompressSession session;
  jpeg_decompress_struct& cinfo = session.Info;
  TJpegErrorManager& err = session.Err;
  TJpegProgress& progress = session.Progress;
  if (!RunReadHeader(&cinfo, &err, &progress, data.data(), data.size(), 1, 64L << 20))
    throw EJpegError(err.Message);
  width = static_cast<int>(cinfo.image_width);
  height = static_cast<int>(cinfo.image_height);
}

void WriteJpeg(const TXBitmap& picture, std::FILE* out, int quality) {
  if (picture.Empty()) throw EInvalidGraphic("Cannot save an empty picture as JPEG.");
  jpeg_compress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  TJpegErrorManager err;
  InitErrors(err);
  cinfo.err = &err.Pub;
  TCompressGuard guard{&cinfo};
  std::vector<std::uint8_t*> rows(static_cast<std::size_t>(picture.Height()));
  for (int y = 0; y < picture.Height(); ++y)
    rows[y] = const_cast<std::uint8_t*>(picture.ScanLine(y));
  if (!RunEncode(&cinfo, &err, out, rows.data(), picture.Width(), picture.Height(), quality))
    throw EJpegError(err.Message);
}

}  // namespace vl
