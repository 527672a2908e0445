/*
 * Decodes the first frame of a GIF held in memory into a bitmap, and writes a bitmap as a
 * one-frame GIF, both through giflib. Reading walks the records up to the first image descriptor,
 * noting a graphic control extension on the way, then decodes the rows into a local picture that
 * replaces the output only at the end. Writing reduces the picture to a palette and emits the
 * screen, the optional transparency, the frame and its lines in the order the format demands.
 * Failures raise EGifError, and small handle types release giflib's objects when that happens.
 */
#include "imaging/GifCodec.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstring>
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

// Pos never passes Data.size(), so the subtraction in ReadFromMemory cannot wrap.
struct TMemoryReader {
  TBytes Data;
  std::size_t Pos = 0;
};

// Near the end of the data it returns fewer bytes than asked, which giflib takes as a read
// failure.
int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int size) {
  auto* r = static_cast<TMemoryReader*>(gif->UserData);
  const std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(std::max(size, 0)), r->Data.size() - r->Pos);
  std::memcpy(buffer, r->Data.data() + r->Pos, n);
  r->Pos += n;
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

}  // namespace

bool IsGif(TBytes head) {
  return head.size() >= 3 && head[0] == 'G' && head[1] == 'I' && head[2] == 'F';
}

void ReadGif(TBytes data, TXBitmap& out, std::unique_ptr<TGraphicLoadOptions>& options,
             const TCodecLimits& limits) {
  // Cleared before anything can fail, so a failed read leaves no options from an earlier picture.
  options.reset();
  TMemoryReader reader{data, 0};
  TGifReadHandle handle;
  int error = 0;
  handle.Gif = DGifOpen(&reader, ReadFromMemory, &error);
  if (!handle.Gif) FailGif("open", error);
  GifFileType* gif = handle.Gif;
  // Checked before a picture of this size is allocated.
  CheckCodecDimensions(gif->SWidth, gif->SHeight, limits, "GIF screen");

  bool haveControl = false;
  std::uint8_t controlFlags = 0, transparentIndex = 0;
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
      if (label == kGifGraphicControlLabel && !haveControl && block && block[0] >= 4) {
        haveControl = true;
        // giflib puts the block's length in block[0], so the data starts at 1: the flags, two
        // bytes of delay, then the transparent index at 4.
        controlFlags = block[1];
        transparentIndex = block[4];
      }
      // The remaining sub-blocks have to be read up to the terminator, where block becomes null;
      // otherwise the next record would be looked for in the middle of the extension.
      while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) FailGif("extension", gif->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) Fail("unknown record");
    break;
  }

  // giflib fails without a code when the LZW code size after the descriptor is missing.
  if (DGifGetImageDesc(gif) == GIF_ERROR)
    FailGif("image descriptor", gif->Error, "the file ends before the frame's pixel data");
  // giflib has just read the LZW minimum code size: the byte before the reader's position.
  const int codeSize = reader.Data[reader.Pos - 1];
  if (codeSize > kGifMaxLzwCodeSize)
    Fail("LZW code size " + std::to_string(codeSize) + " is above " +
         std::to_string(kGifMaxLzwCodeSize));
  const GifImageDesc& frame = gif->Image;
  CheckCodecDimensions(frame.Width, frame.Height, limits, "GIF frame");
  // The frame's own colour table takes precedence over the screen's.
  const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
  if (!map) Fail("the frame has no colour table");
  const TColourLookup colours = LookupOf(map);

  TXBitmap picture(gif->SWidth, gif->SHeight);
  // Stays black unless the screen has a colour table and the background index lies within it.
  TPixelTriple background{};
  if (gif->SColorMap && gif->SBackGroundColor < gif->SColorMap->ColorCount)
    background = LookupOf(gif->SColorMap)[gif->SBackGroundColor];
  const bool frameCoversScreen = frame.Left == 0 && frame.Top == 0 && frame.Width >= gif->SWidth &&
                                 frame.Height >= gif->SHeight;
  if (!frameCoversScreen && (background.Red | background.Green | background.Blue)) {
    for (int y = 0; y < picture.Height(); ++y) {
      std::uint8_t* p = picture.ScanLine(y);
      for (int x = 0; x < picture.Width(); ++x, p += 3) {
        p[0] = background.Blue;
        p[1] = background.Green;
        p[2] = background.Red;
      }
    }
  }

  // The part of the frame inside the screen; the rest of each line is decoded and dropped.
  const int x0 = std::min(frame.Left, gif->SWidth);
  // On a screen 100 wide, a frame at Left 90 with width 20 gives x0 = 90 and x1 = 100, so the
  // first 10 of its 20 pixels are drawn. At Left 120 both are 100 and nothing is drawn.
  const int x1 = static_cast<int>(
      std::min<std::int64_t>(static_cast<std::int64_t>(frame.Left) + frame.Width, gif->SWidth));
  std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
  // Decodes the next line of the stream and puts it at frameRow, so the calls must follow the
  // stored order. False means that decoding failed.
  auto decodeRow = [&](int frameRow) {
    if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return false;
    const std::int64_t y = static_cast<std::int64_t>(frame.Top) + frameRow;
    // A row below the screen still counts as decoded: in an interlaced frame, later passes return
    // to rows higher up.
    if (y >= gif->SHeight) return true;
    std::uint8_t* p = picture.ScanLine(static_cast<int>(y)) + x0 * 3;
    for (int x = x0; x < x1; ++x, p += 3) {
      const TPixelTriple& c = colours[line[x - frame.Left]];
      p[0] = c.Blue;
      p[1] = c.Green;
      p[2] = c.Red;
    }
    return true;
  };
  // Rows come out in stored order (interlaced: every 8th from 0, every 8th from 4, every 4th
  // from 2, every 2nd from 1). A frame whose data ends early keeps the rows decoded so far;
  // the others show what was there before, the background.
  bool complete = true;
  if (frame.Interlace) {
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    // For a height of 10 the passes give rows 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    for (int pass = 0; pass < 4 && complete; ++pass)
      for (int row = kStart[pass]; row < frame.Height && complete; row += kStep[pass])
        complete = decodeRow(row);
  } else {
    for (int row = 0; row < frame.Height && complete; ++row)
      complete = decodeRow(row);
  }
  // Without a control extension options stays null; with one, it is set even when the transparency
  // bit is off.
  if (haveControl) {
    auto gifOptions = std::make_unique<TGifLoadOptions>();
    gifOptions->Transparent = (controlFlags & 1) != 0;
    // The colour is kept rather than the index, so another table entry of the same colour can no
    // longer be told apart from the transparent one.
    if (gifOptions->Transparent) gifOptions->TransparentColour = ColorOf(colours[transparentIndex]);
    options = std::move(gifOptions);
  }
  out = std::move(picture);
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
