// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/GifCodec.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "imaging/GifPalette.h"

namespace vl {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw EGifError("Invalid GIF: " + what + ".");
}

// Some giflib failures come without a code (and GifErrorString(0) is NULL): the caller then
// says what happened.
[[noreturn]] void FailGif(const char* step, int code,
                          const char* withoutCode = "giflib gave no reason") {
  const char* text = code != 0 ? GifErrorString(code) : nullptr;
  // Falls back in turn from giflib's text to the bare code, and to the caller's wording when there
  // is no code.
  const std::string reason = text        ? text
                             : code != 0 ? "giflib error " + std::to_string(code)
                                         : withoutCode;
  throw EGifError(std::string("GIF ") + step + " failed: " + reason + ".");
}

// The file's bytes in memory or read from the file piece by piece. The last byte handed to
// giflib is kept: after the image descriptor it is the LZW minimum code size.
struct TGifInput {
  TBytes Data;
  const TPictureFileReader* File = nullptr;
  std::uint64_t Pos = 0;
  std::uint8_t LastByte = 0;
  std::exception_ptr Failure;
};

int ReadInput(GifFileType* gif, GifByteType* buffer, int size) {
  auto* in = static_cast<TGifInput*>(gif->UserData);
  const auto wanted = static_cast<std::size_t>(std::max(size, 0));
  std::size_t n = 0;
  if (in->File) {
    try {
      n = in->File->ReadAt(in->Pos, buffer, wanted);
    } catch (...) {
      in->Failure = std::current_exception();
      return 0;
    }
  } else {
    n = std::min<std::size_t>(wanted, in->Data.size() - in->Pos);
    std::memcpy(buffer, in->Data.data() + in->Pos, n);
  }
  in->Pos += n;
  if (n > 0) in->LastByte = buffer[n - 1];
  return static_cast<int>(n);
}

struct TGifReadHandle {
  GifFileType* Gif = nullptr;
  // Runs on normal return and on exceptions alike. The close error is dropped, since a destructor
  // has no way to report it.
  ~TGifReadHandle() {
    int error = 0;
    if (Gif) DGifCloseFile(Gif, &error);
  }
};

using TColourLookup = std::array<TPixelTriple, 256>;  // entries past the table stay black

// With 256 entries, any pixel byte can index the result without a check: index 200 in a 4-colour
// table gives black. The map must not be null.
TColourLookup LookupOf(const ColorMapObject* map) {
  TColourLookup lookup{};
  const int count = std::min(map->ColorCount, 256);
  for (int i = 0; i < count; ++i)
    lookup[i] = {map->Colors[i].Blue, map->Colors[i].Green, map->Colors[i].Red};
  return lookup;
}

// A file opened up to the first frame's pixel data, with what the records before it said.
struct TGifFrameStart {
  TGifReadHandle Handle;
  bool HaveControl = false;
  std::uint8_t ControlFlags = 0;
  std::uint8_t TransparentIndex = 0;
  TColourLookup Colours{};
  TPixelTriple Background{};
  bool FrameCoversScreen = false;

  GifFileType* Gif() const { return Handle.Gif; }
  const GifImageDesc& Frame() const { return Handle.Gif->Image; }
  bool Transparent() const { return HaveControl && (ControlFlags & 1) != 0; }
  // What the rows the frame does not paint show.
  TPixelTriple Fill() const {
    const bool background = Background.Red | Background.Green | Background.Blue;
    return !FrameCoversScreen && background ? Background : TPixelTriple{};
  }
};

void ReadRecordsToFrame(TGifFrameStart& start) {
  GifFileType* gif = start.Gif();
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) FailGif("record", gif->Error);
    if (type == TERMINATE_RECORD_TYPE) Fail("the file holds no picture");
    if (type == EXTENSION_RECORD_TYPE) {
      int label = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &label, &block) == GIF_ERROR) FailGif("extension", gif->Error);
      // The first graphic control extension before the frame is the frame's; a block of the
      // wrong length is ignored.
      if (label == kGifGraphicControlLabel && !start.HaveControl && block && block[0] >= 4) {
        start.HaveControl = true;
        start.ControlFlags = block[1];
        start.TransparentIndex = block[4];
      }
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) FailGif("extension", gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) Fail("unknown record");
    return;
  }
}

void OpenFirstFrame(TGifInput& input, TGifFrameStart& start, const TCodecLimits& limits) {
  int error = 0;
  start.Handle.Gif = DGifOpen(&input, ReadInput, &error);
  if (!start.Handle.Gif) FailGif("open", error);
  GifFileType* gif = start.Gif();
  CheckCodecDimensions(gif->SWidth, gif->SHeight, limits, "GIF screen");
  ReadRecordsToFrame(start);
  // giflib fails without a code when the LZW code size after the descriptor is missing.
  if (DGifGetImageDesc(gif) == GIF_ERROR)
    FailGif("image descriptor", gif->Error, "the file ends before the frame's pixel data");
  // giflib has just read the LZW minimum code size: the last byte it was given.
  const int codeSize = input.LastByte;
  if (codeSize > kGifMaxLzwCodeSize)
    Fail("LZW code size " + std::to_string(codeSize) + " is above " +
         std::to_string(kGifMaxLzwCodeSize));
  const GifImageDesc& frame = gif->Image;
  CheckCodecDimensions(frame.Width, frame.Height, limits, "GIF frame");
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map) Fail("the frame has no colour table");
  start.Colours = LookupOf(map);
  if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount)
    start.Background = LookupOf(gif->SColorMap)[gif->SBackGroundColor];
  start.FrameCoversScreen = frame.Left == 0 && frame.Top == 0 && frame.Width >= gif->SWidth &&
                            frame.Height >= gif->SHeight;
}

// A read of a file: a failed read of the file comes out as its own exception.
template <typename Work>
void ReadingFile(const TGifInput& input, Work&& work) {
  try {
    work();
  } catch (const EGifError&) {
    if (input.Failure) std::rethrow_exception(input.Failure);
    throw;
  }
}

// Decodes frame rows and paints the part inside the screen into screen rows.
class TGifRowPainter {
 public:
  explicit TGifRowPainter(const TGifFrameStart& start)
      : start_(start), line_(static_cast<std::size_t>(start.Frame().Width)) {
    const GifImageDesc& frame = start.Frame();
    const int screenWidth = start.Gif()->SWidth;
    x0_ = std::min(frame.Left, screenWidth);
    x1_ = static_cast<int>(
        std::min<std::int64_t>(static_cast<std::int64_t>(frame.Left) + frame.Width, screenWidth));
  }
  // The screen row of a frame row, or -1 below the screen.
  int ScreenRow(int frameRow) const {
    const std::int64_t y = static_cast<std::int64_t>(start_.Frame().Top) + frameRow;
    return y < start_.Gif()->SHeight ? static_cast<int>(y) : -1;
  }
  // Decodes the next frame row into `row` when it is on the screen; false when the data ends.
  bool DecodeInto(std::uint8_t* row) {
    const GifImageDesc& frame = start_.Frame();
    if (DGifGetLine(start_.Gif(), line_.data(), frame.Width) == GIF_ERROR) return false;
    if (!row) return true;
    std::uint8_t* p = row + x0_ * 3;
    for (int x = x0_; x < x1_; ++x, p += 3) {
      const TPixelTriple& c = start_.Colours[line_[x - frame.Left]];
      p[0] = c.Blue;
      p[1] = c.Green;
      p[2] = c.Red;
    }
    return true;
  }

 private:
  const TGifFrameStart& start_;
  std::vector<GifPixelType> line_;
  int x0_ = 0, x1_ = 0;
};

void FillRow(std::uint8_t* p, int width, TPixelTriple colour) {
  for (int x = 0; x < width; ++x, p += 3) {
    p[0] = colour.Blue;
    p[1] = colour.Green;
    p[2] = colour.Red;
  }
}

void DecodeFrame(TGifFrameStart& start, TXBitmap& out,
                 std::unique_ptr<TGraphicLoadOptions>& options) {
  GifFileType* gif = start.Gif();
  const GifImageDesc& frame = start.Frame();
  TXBitmap picture(gif->SWidth, gif->SHeight);
  const TPixelTriple fill = start.Fill();
  if (fill.Red | fill.Green | fill.Blue)
    for (int y = 0; y < picture.Height(); ++y)
      FillRow(picture.ScanLine(y), picture.Width(), fill);

  // The part of the frame inside the screen; the rest of each line is decoded and dropped.
  TGifRowPainter painter(start);
  auto decodeRow = [&](int frameRow) {
    const int y = painter.ScreenRow(frameRow);
    return painter.DecodeInto(y >= 0 ? picture.ScanLine(y) : nullptr);
  };
  // Rows come out in stored order (interlaced: every 8th from 0, every 8th from 4, every 4th
  // from 2, every 2nd from 1). A frame whose data ends early keeps the rows decoded so far;
  // the others show what was there before, the background.
  bool complete = true;
  if (frame.Interlace) {
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4 && complete; ++pass)
      for (int row = kStart[pass]; row < frame.Height && complete; row += kStep[pass])
        complete = decodeRow(row);
  } else {
    for (int row = 0; row < frame.Height && complete; ++row)
      complete = decodeRow(row);
  }
  if (start.HaveControl) {
    auto gifOptions = std::make_unique<TGifLoadOptions>();
    gifOptions->Transparent = start.Transparent();
    if (gifOptions->Transparent)
      gifOptions->TransparentColour = ColorOf(start.Colours[start.TransparentIndex]);
    options = std::move(gifOptions);
  }
  out = std::move(picture);
}

}  // namespace

bool IsGif(TBytes head) {
  return head.size() >= 3 && head[0] == 'G' && head[1] == 'I' && head[2] == 'F';
}

void ReadGif(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
             const TCodecLimits& limits) {
  options.reset();
  TGifInput input;
  input.Data = data;
  TGifFrameStart start;
  OpenFirstFrame(input, start, limits);
  DecodeFrame(start, out, options);
}

TPictureHeader ReadGifHeader(const TPictureFileReader& file, const TCodecLimits& limits) {
  TGifInput input;
  input.File = &file;
  TGifFrameStart start;
  ReadingFile(input, [&] { OpenFirstFrame(input, start, limits); });
  TPictureHeader header;
  header.Format = TPictureFormat::Gif;
  header.Width = start.Gif()->SWidth;
  header.Height = start.Gif()->SHeight;
  if (start.Transparent()) header.Transparent = ColorOf(start.Colours[start.TransparentIndex]);
  header.ByRows = !start.Frame().Interlace;
  const ColorMapObject* map =
      start.Frame().ColorMap ? start.Frame().ColorMap : start.Gif()->SColorMap;
  if (map) header.Depth = {map->BitsPerPixel, 1, true};
  return header;
}

void ReadGifRows(const TPictureFileReader& file, TPictureRowSink& sink,
                 const TCodecLimits& limits) {
  TGifInput input;
  input.File = &file;
  TGifFrameStart start;
  ReadingFile(input, [&] { OpenFirstFrame(input, start, limits); });
  if (start.Frame().Interlace) Fail("an interlaced frame has no rows to read alone");
  const int width = start.Gif()->SWidth, height = start.Gif()->SHeight;
  const int top = start.Frame().Top, frameHeight = start.Frame().Height;
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
  TGifRowPainter painter(start);
  bool complete = true;
  sink.Begin(width, height);
  ReadingFile(input, [&] {
    for (int y = 0; y < height; ++y) {
      FillRow(row.data(), width, start.Fill());
      const std::int64_t frameRow = static_cast<std::int64_t>(y) - top;
      if (complete && frameRow >= 0 && frameRow < frameHeight)
        complete = painter.DecodeInto(row.data());
      sink.Row(y, row.data());
    }
  });
}

namespace {

// A short count from fwrite, as on a full disk, is passed back so that giflib reports the failure.
int WriteToFile(GifFileType* gif, const GifByteType* data, int size) {
  return static_cast<int>(
      std::fwrite(data, 1, static_cast<std::size_t>(size), static_cast<std::FILE*>(gif->UserData)));
}

struct TGifWriteHandle {
  GifFileType* Gif = nullptr;
  ~TGifWriteHandle() {
    int error = 0;
    if (Gif) EGifCloseFile(Gif, &error);
  }
};

struct TMapHandle {
  ColorMapObject* Map = nullptr;
  ~TMapHandle() { GifFreeMapObject(Map); }
};

}  // namespace

void WriteGif(const TXBitmap& picture, const TGraphicLoadOptions* options, std::FILE* out) {
  if (picture.Empty()) throw EGifError("Cannot save an empty picture as GIF.");
  // Null options, or those of another format, give a null pointer here and so an opaque picture.
  const auto* gifOptions = dynamic_cast<const TGifLoadOptions*>(options);
  const bool transparent = gifOptions && gifOptions->Transparent;
  TIndexedPicture indexed = QuantizePicture(
      picture, transparent ? std::optional<TColor>(gifOptions->TransparentColour) : std::nullopt);

  // giflib takes colour tables of 2, 4, ..., 256 entries.
  int tableSize = 2;
  // 5 colours give a table of 8, and a single colour gives the minimum of 2. The spare entries
  // stay black.
  while (tableSize < static_cast<int>(indexed.Palette.size()))
    tableSize *= 2;
  std::vector<GifColorType> colours(static_cast<std::size_t>(tableSize), GifColorType{0, 0, 0});
  for (std::size_t i = 0; i < indexed.Palette.size(); ++i)
    colours[i] = {indexed.Palette[i].Red, indexed.Palette[i].Green, indexed.Palette[i].Blue};
  TMapHandle map{GifMakeMapObject(tableSize, colours.data())};
  if (!map.Map) throw EGifError("GIF colour table could not be made.");

  int error = 0;
  TGifWriteHandle handle{EGifOpen(out, WriteToFile, &error)};
  if (!handle.Gif) FailGif("open", error);
  GifFileType* gif = handle.Gif;
  // Has to precede the screen descriptor, because the version is written with it. Transparency
  // needs GIF89a.
  EGifSetGifVersion(gif, transparent);
  if (EGifPutScreenDesc(gif, indexed.Width, indexed.Height, 8, 0, map.Map) == GIF_ERROR)
    FailGif("screen descriptor", gif->Error);
  if (transparent) {
    // The same layout as ReadGif takes apart: the transparency flag, a zero delay in two bytes,
    // then the index. It must come before the image descriptor, as it applies to the picture that
    // follows.
    const GifByteType control[4] = {0x01, 0, 0, static_cast<GifByteType>(indexed.TransparentIndex)};
    if (EGifPutExtension(gif, kGifGraphicControlLabel, sizeof control, control) == GIF_ERROR)
      FailGif("graphic control extension", gif->Error);
  }
  // No local colour table, so the frame uses the screen's; not interlaced, so lines go out from
  // top to bottom.
  if (EGifPutImageDesc(gif, 0, 0, indexed.Width, indexed.Height, false, nullptr) == GIF_ERROR)
    FailGif("image descriptor", gif->Error);
  for (int y = 0; y < indexed.Height; ++y) {
    // EGifPutLine masks the line in place, so it gets the buffer itself, not a const view.
    GifPixelType* row = indexed.Indexes.data() + static_cast<std::size_t>(y) * indexed.Width;
    if (EGifPutLine(gif, row, indexed.Width) == GIF_ERROR) FailGif("line", gif->Error);
  }
  // Closing writes the end of the file and can fail, so it is done here, where the error can still
  // be raised. The handle is emptied first, or its destructor would close the same GIF again.
  GifFileType* closing = handle.Gif;
  handle.Gif = nullptr;
  if (EGifCloseFile(closing, &error) == GIF_ERROR) FailGif("close", error);
}

}  // namespace vl
