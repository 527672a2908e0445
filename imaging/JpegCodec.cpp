// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/JpegCodec.h"

// clang-format off
#include <csetjmp>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "imaging/ExifOrientation.h"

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

// A source manager that reads the file a buffer at a time. Like libjpeg's own sources it ends
// a file that stops early with an end-of-image marker and a warning. A failed read leaves the
// decoder's frames as its errors do, by the jump, never by an exception; the read's own
// exception is kept and thrown once those frames are gone.
struct TFileSource {
  static constexpr std::size_t kBufferBytes = 64 << 10;
  jpeg_source_mgr Pub;
  const TPictureFileReader* File;
  TJpegErrorManager* Err;
  std::uint64_t Offset = 0;  // of the byte after the buffer's
  std::vector<JOCTET> Buffer;
  std::exception_ptr Failure;

  TFileSource(const TPictureFileReader& file, TJpegErrorManager& err)
      : File(&file), Err(&err), Buffer(kBufferBytes) {
    std::memset(&Pub, 0, sizeof Pub);
    Pub.init_source = [](j_decompress_ptr) {};
    Pub.fill_input_buffer = Fill;
    Pub.skip_input_data = Skip;
    Pub.resync_to_restart = jpeg_resync_to_restart;
    Pub.term_source = [](j_decompress_ptr) {};
  }

  static TFileSource* Of(j_decompress_ptr cinfo) {
    return reinterpret_cast<TFileSource*>(cinfo->src);  // Pub is the first member
  }

  static boolean Fill(j_decompress_ptr cinfo) {
    TFileSource* s = Of(cinfo);
    std::size_t got = 0;
    try {
      got = s->File->ReadAt(s->Offset, s->Buffer.data(), s->Buffer.size());
    } catch (...) {
      s->Failure = std::current_exception();
    }
    if (s->Failure) std::longjmp(s->Err->Jump, 1);
    s->Offset += got;
    if (got == 0) {
      WARNMS(cinfo, JWRN_JPEG_EOF);
      s->Buffer[0] = 0xFF;
      s->Buffer[1] = JPEG_EOI;
      got = 2;
    }
    s->Pub.next_input_byte = s->Buffer.data();
    s->Pub.bytes_in_buffer = got;
    return TRUE;
  }

  static void Skip(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    TFileSource* s = Of(cinfo);
    const auto n = static_cast<std::size_t>(count);
    if (n <= s->Pub.bytes_in_buffer) {
      s->Pub.next_input_byte += n;
      s->Pub.bytes_in_buffer -= n;
      return;
    }
    s->Offset += n - s->Pub.bytes_in_buffer;
    s->Pub.bytes_in_buffer = 0;
  }
};

// Where the decoder reads from: bytes in memory, or a file through a source manager.
struct TJpegInput {
  TBytes Memory;
  TFileSource* File = nullptr;
};

bool RunReadHeader(j_decompress_ptr cinfo, TJpegErrorManager* err, TJpegProgress* progress,
                   const TJpegInput& input, unsigned scaleDenom, long maxMemory) {
  if (setjmp(err->Jump)) return false;
  jpeg_create_decompress(cinfo);
  cinfo->mem->max_memory_to_use = maxMemory;
  progress->Pub.progress_monitor = Progress;
  cinfo->progress = &progress->Pub;
  if (input.File)
    cinfo->src = &input.File->Pub;
  else
    jpeg_mem_src(cinfo, input.Memory.data(), input.Memory.size());
  // APP1 markers are kept for the Exif orientation; they are 64 KiB at most.
  jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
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

// The orientation in the first Exif block among the saved markers (a file may also hold APP1
// blocks of other kinds).
int OrientationOf(const jpeg_decompress_struct& cinfo) {
  for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
    if (m->marker != JPEG_APP0 + 1) continue;
    const TBytes app1(m->data, m->data_length);
    if (IsExifBlock(app1)) return ExifOrientation(app1);
  }
  return kExifUpright;
}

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

namespace {

void DecodeJpeg(const TJpegInput& input, TDecompressSession& session, TXBitmap& out,
                const TCodecLimits& limits, TJpegReadInfo* info, int scaleDenom) {
  if (scaleDenom != 1 && scaleDenom != 2 && scaleDenom != 4 && scaleDenom != 8)
    throw EInvalidGraphic("JPEG scale 1/" + std::to_string(scaleDenom) + " is not supported.");
  jpeg_decompress_struct& cinfo = session.Info;
  TJpegErrorManager& err = session.Err;
  TJpegProgress& progress = session.Progress;
  // Enough for a progressive file of the largest accepted size (coefficients at 16 bits per
  // sample of up to four components) plus the decoder's working memory.
  const long maxMemory = static_cast<long>(limits.MaxPixels * 8 + (64 << 20));
  if (!RunReadHeader(&cinfo, &err, &progress, input, static_cast<unsigned>(scaleDenom), maxMemory))
    throw EJpegError(err.Message);
  CheckCodecDimensions(cinfo.image_width, cinfo.image_height, limits, "JPEG picture");
  // Read before the decode: finishing it frees the saved markers.
  const int orientation = OrientationOf(cinfo);
  TXBitmap picture(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
  const auto rows = RowPointers(picture);
  const bool cmyk = cinfo.out_color_space == JCS_CMYK;
  if (!RunDecode(&cinfo, &err, rows.data(), cmyk, cinfo.saw_Adobe_marker))
    throw EJpegError(err.Message);
  TurnUpright(picture, orientation);
  if (info) {
    info->Warnings = static_cast<int>(err.Pub.num_warnings);
    info->Orientation = orientation;
  }
  out = std::move(picture);
}

}  // namespace

void ReadJpeg(TBytes data, TXBitmap& out, const TCodecLimits& limits, TJpegReadInfo* info,
              int scaleDenom) {
  TDecompressSession session;
  DecodeJpeg({data, nullptr}, session, out, limits, info, scaleDenom);
}

void ReadJpeg(const TPictureFileReader& file, TXBitmap& out, const TCodecLimits& limits,
              TJpegReadInfo* info) {
  TDecompressSession session;
  TFileSource source(file, session.Err);
  try {
    DecodeJpeg({{}, &source}, session, out, limits, info, 1);
  } catch (const EJpegError&) {
    if (source.Failure) std::rethrow_exception(source.Failure);
    throw;
  }
}

namespace {

void ReadHeaderSize(TDecompressSession& session, const TJpegInput& input, int& width, int& height,
                    bool* progressive = nullptr, TSampleDepth* depth = nullptr) {
  jpeg_decompress_struct& cinfo = session.Info;
  if (!RunReadHeader(&cinfo, &session.Err, &session.Progress, input, 1, 64L << 20))
    throw EJpegError(session.Err.Message);
  width = static_cast<int>(cinfo.image_width);
  height = static_cast<int>(cinfo.image_height);
  if (ExifSwapsSides(OrientationOf(cinfo))) std::swap(width, height);
  if (progressive) *progressive = jpeg_has_multiple_scans(&cinfo);
  if (depth) *depth = {cinfo.data_precision, cinfo.num_components};
}

}  // namespace

void ReadJpegSize(TBytes data, int& width, int& height) {
  TDecompressSession session;
  ReadHeaderSize(session, {data, nullptr}, width, height);
}

TPictureHeader ReadJpegHeader(const TPictureFileReader& file, const TCodecLimits& limits) {
  TDecompressSession session;
  TFileSource source(file, session.Err);
  TPictureHeader header;
  header.Format = TPictureFormat::Jpeg;
  try {
    ReadHeaderSize(session, {{}, &source}, header.Width, header.Height, &header.Progressive,
                   &header.Depth);
  } catch (const EJpegError&) {
    if (source.Failure) std::rethrow_exception(source.Failure);
    throw;
  }
  CheckCodecDimensions(header.Width, header.Height, limits, "JPEG picture");
  return header;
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
