// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/LosslessTurn.h"

#include <turbojpeg.h>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>

#include "imaging/ExifOrientation.h"
#include "imaging/SafeFile.h"
#include "imaging/Transforms.h"

namespace vl {
namespace {

// ---- the turns as integer matrices -------------------------------------------------------

// Where a turn sends the picture's axes, y pointing down: (x, y) goes to
// (Xx * x + Xy * y, Yx * x + Yy * y).
struct TAxes {
  int Xx, Xy, Yx, Yy;
  bool operator==(const TAxes&) const = default;
};

// Indexed by TurboJPEG's TJXOP_* values.
constexpr std::array<TAxes, TJ_NUMXOP> kOperationAxes = {{
    {1, 0, 0, 1},    // TJXOP_NONE
    {-1, 0, 0, 1},   // TJXOP_HFLIP
    {1, 0, 0, -1},   // TJXOP_VFLIP
    {0, 1, 1, 0},    // TJXOP_TRANSPOSE
    {0, -1, -1, 0},  // TJXOP_TRANSVERSE
    {0, -1, 1, 0},   // TJXOP_ROT90: right goes down
    {-1, 0, 0, -1},  // TJXOP_ROT180
    {0, 1, -1, 0},   // TJXOP_ROT270: right goes up
}};

// The transform that turns a picture stored with an Exif orientation (index 1 to 8) upright.
constexpr std::array<int, 9> kUprightOperation = {TJXOP_NONE,   TJXOP_NONE,       TJXOP_HFLIP,
                                                  TJXOP_ROT180, TJXOP_VFLIP,      TJXOP_TRANSPOSE,
                                                  TJXOP_ROT90,  TJXOP_TRANSVERSE, TJXOP_ROT270};

int OperationOfTurn(TFileTurn turn) {
  switch (turn) {
    case TFileTurn::RotateRight:
      return TJXOP_ROT90;
    case TFileTurn::RotateLeft:
      return TJXOP_ROT270;
    case TFileTurn::Flip:
      return TJXOP_VFLIP;
    case TFileTurn::Mirror:
      return TJXOP_HFLIP;
    case TFileTurn::Upright:
      break;
  }
  return TJXOP_NONE;
}

// `second` after `first`.
int ComposeOperations(int first, int second) {
  const TAxes& a = kOperationAxes[static_cast<std::size_t>(first)];
  const TAxes& b = kOperationAxes[static_cast<std::size_t>(second)];
  const TAxes product{b.Xx * a.Xx + b.Xy * a.Yx, b.Xx * a.Xy + b.Xy * a.Yy,
                      b.Yx * a.Xx + b.Yy * a.Yx, b.Yx * a.Xy + b.Yy * a.Yy};
  for (std::size_t i = 0; i < kOperationAxes.size(); ++i)
    if (kOperationAxes[i] == product) return static_cast<int>(i);
  return TJXOP_NONE;  // unreachable: the eight form a group
}

// The partial blocks sit at the right and bottom edges; a transform that sends one of those
// edges to the left or top would have to move them to where only whole blocks may stand.
bool OperationTrimsEdge(int operation, int width, int height, int subsampling) {
  const TAxes& axes = kOperationAxes[static_cast<std::size_t>(operation)];
  const bool rightEdgeMoves = axes.Xx < 0 || axes.Yx < 0;
  const bool bottomEdgeMoves = axes.Xy < 0 || axes.Yy < 0;
  return (rightEdgeMoves && width % tjMCUWidth[subsampling] != 0) ||
         (bottomEdgeMoves && height % tjMCUHeight[subsampling] != 0);
}

// ---- the markers -------------------------------------------------------------------------

constexpr std::uint8_t kMarkerSoi = 0xD8;
constexpr std::uint8_t kMarkerSos = 0xDA;
constexpr std::uint8_t kMarkerApp0 = 0xE0;
constexpr std::uint8_t kMarkerApp14 = 0xEE;
constexpr std::uint8_t kMarkerApp15 = 0xEF;
constexpr std::uint8_t kMarkerCom = 0xFE;

struct TSegment {
  std::uint8_t Marker = 0;
  std::size_t At = 0;      // of the 0xFF
  std::size_t Length = 0;  // the whole segment, marker included
};

bool IsMetadataMarker(std::uint8_t marker) {
  return (marker >= kMarkerApp0 && marker <= kMarkerApp15) || marker == kMarkerCom;
}

// The segments between SOI and the first SOS (that one included, with only its header);
// empty when the bytes do not start like a JPEG or a segment runs past their end.
std::vector<TSegment> SegmentsBeforeScan(TBytes jpeg) {
  std::vector<TSegment> segments;
  if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != kMarkerSoi) return segments;
  std::size_t at = 2;
  for (;;) {
    std::size_t marker = at;
    while (marker + 1 < jpeg.size() && jpeg[marker] == 0xFF && jpeg[marker + 1] == 0xFF)
      ++marker;  // fill bytes
    if (marker + 4 > jpeg.size() || jpeg[marker] != 0xFF) return {};
    const std::size_t length = 2 + (std::size_t{jpeg[marker + 2]} << 8 | jpeg[marker + 3]);
    if (marker + length > jpeg.size()) return {};
    segments.push_back({jpeg[marker + 1], marker, length});
    if (jpeg[marker + 1] == kMarkerSos) return segments;
    at = marker + length;
  }
}

std::span<const std::uint8_t> SegmentBytes(TBytes jpeg, const TSegment& s) {
  return jpeg.subspan(s.At, s.Length);
}

int OrientationOfJpeg(TBytes jpeg) {
  constexpr std::size_t kHeader = 4;
  for (const TSegment& s : SegmentsBeforeScan(jpeg)) {
    const TBytes contents = SegmentBytes(jpeg, s).subspan(kHeader);
    if (s.Marker == kMarkerApp0 + 1 && IsExifBlock(contents)) return ExifOrientation(contents);
  }
  return kExifUpright;
}

void SetOrientationUpright(std::vector<std::uint8_t>& jpeg) {
  constexpr std::size_t kHeader = 4;
  for (const TSegment& s : SegmentsBeforeScan(jpeg)) {
    std::span<std::uint8_t> contents(jpeg.data() + s.At + kHeader, s.Length - kHeader);
    if (s.Marker == kMarkerApp0 + 1 && IsExifBlock(contents)) {
      SetExifOrientation(contents, kExifUpright);
      return;
    }
  }
}

// SOI, every APPn and COM marker of `original` in its order (its Adobe marker only when
// `keepAdobe`, since a re-encoded picture says its own colour transform), then what `turned`
// holds after SOI apart from its own APPn and COM markers: whatever the transform or the
// encoder dropped or wrote anew, the file carries the original's metadata.
std::vector<std::uint8_t> WithOriginalMarkers(TBytes original, TBytes turned, bool keepAdobe) {
  const std::vector<TSegment> kept = SegmentsBeforeScan(original);
  const std::vector<TSegment> own = SegmentsBeforeScan(turned);
  if (own.empty()) throw EInvalidGraphic("The turned JPEG data is damaged.");
  std::vector<std::uint8_t> out{0xFF, kMarkerSoi};
  out.reserve(turned.size() + original.size() / 8);
  for (const TSegment& s : kept)
    if (IsMetadataMarker(s.Marker) && (keepAdobe || s.Marker != kMarkerApp14)) {
      const TBytes bytes = SegmentBytes(original, s);
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
  for (const TSegment& s : own)
    if (!IsMetadataMarker(s.Marker) || (!keepAdobe && s.Marker == kMarkerApp14)) {
      const TBytes bytes = SegmentBytes(turned, s);
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
  const TSegment& scan = own.back();
  const TBytes rest = turned.subspan(scan.At + scan.Length);
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// ---- TurboJPEG ---------------------------------------------------------------------------

struct THandleCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};
using THandle = std::unique_ptr<void, THandleCloser>;

struct TTjBufferFree {
  void operator()(unsigned char* buffer) const { tjFree(buffer); }
};
using TTjBuffer = std::unique_ptr<unsigned char, TTjBufferFree>;

[[noreturn]] void FailTurboJpeg(void* handle) {
  throw EInvalidGraphic(std::string("JPEG error: ") + tjGetErrorStr2(handle));
}

struct TJpegHeader {
  int Width = 0, Height = 0, Subsampling = 0, ColourSpace = 0;
};

std::optional<TJpegHeader> ReadHeader(void* handle, TBytes jpeg) {
  TJpegHeader h;
  if (tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &h.Width, &h.Height, &h.Subsampling,
                          &h.ColourSpace) != 0 ||
      h.Subsampling < 0 || h.Subsampling >= TJ_NUMSAMP)
    return std::nullopt;
  return h;
}

std::vector<std::uint8_t> TransformLosslessly(TBytes jpeg, int operation, bool trim) {
  const THandle handle(tjInitTransform());
  if (!handle) throw EInvalidGraphic("Cannot start the JPEG transform.");
  tjtransform transform{};
  transform.op = operation;
  // Every marker is copied (no TJXOPT_COPYNONE); without trimming, an imperfect turn fails.
  transform.options = trim ? TJXOPT_TRIM : TJXOPT_PERFECT;
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  const int failed =
      tjTransform(handle.get(), jpeg.data(), jpeg.size(), 1, &output, &outputSize, &transform, 0);
  const TTjBuffer owned(output);
  if (failed != 0) FailTurboJpeg(handle.get());
  return {output, output + outputSize};
}

// Turned pixels of a packed picture: each source row is read once, and written where the
// turn sends it.
std::vector<std::uint8_t> TurnPixels(const std::vector<std::uint8_t>& source, int width, int height,
                                     int channels, int operation, int& turnedWidth,
                                     int& turnedHeight) {
  const TAxes& axes = kOperationAxes[static_cast<std::size_t>(operation)];
  const bool swaps = axes.Xx == 0;
  turnedWidth = swaps ? height : width;
  turnedHeight = swaps ? width : height;
  std::vector<std::uint8_t> turned(source.size());
  const auto pixelOffset = [&](int x, int y) {
    // Doubled coordinates about the centre keep the arithmetic whole.
    const int cx = 2 * x - (width - 1), cy = 2 * y - (height - 1);
    const int tx = (axes.Xx * cx + axes.Xy * cy + turnedWidth - 1) / 2;
    const int ty = (axes.Yx * cx + axes.Yy * cy + turnedHeight - 1) / 2;
    return (static_cast<std::size_t>(ty) * static_cast<std::size_t>(turnedWidth) +
            static_cast<std::size_t>(tx)) *
           static_cast<std::size_t>(channels);
  };
  const auto pixels = static_cast<std::size_t>(channels);
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row =
        source.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * pixels;
    for (int x = 0; x < width; ++x)
      std::memcpy(turned.data() + pixelOffset(x, y), row + static_cast<std::size_t>(x) * pixels,
                  pixels);
  }
  return turned;
}

std::vector<std::uint8_t> Reencode(TBytes jpeg, int operation) {
  const THandle handle(tjInitDecompress());
  if (!handle) throw EInvalidGraphic("Cannot start the JPEG decoder.");
  const std::optional<TJpegHeader> h = ReadHeader(handle.get(), jpeg);
  if (!h) FailTurboJpeg(handle.get());
  if (h->ColourSpace == TJCS_CMYK || h->ColourSpace == TJCS_YCCK)
    throw EInvalidGraphic("A CMYK JPEG cannot be encoded again; it can only be trimmed.");
  CheckCodecDimensions(h->Width, h->Height, {}, "JPEG");
  const bool grey = h->ColourSpace == TJCS_GRAY;
  const int format = grey ? TJPF_GRAY : TJPF_RGB;
  const int channels = tjPixelSize[format];
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(h->Width) *
                                   static_cast<std::size_t>(h->Height) *
                                   static_cast<std::size_t>(channels));
  if (tjDecompress2(handle.get(), jpeg.data(), jpeg.size(), pixels.data(), h->Width, 0, h->Height,
                    format, TJFLAG_ACCURATEDCT) != 0)
    FailTurboJpeg(handle.get());
  int width = 0, height = 0;
  const std::vector<std::uint8_t> turned =
      TurnPixels(pixels, h->Width, h->Height, channels, operation, width, height);
  const THandle encoder(tjInitCompress());
  if (!encoder) throw EInvalidGraphic("Cannot start the JPEG encoder.");
  unsigned char* output = nullptr;
  unsigned long outputSize = 0;
  const int failed =
      tjCompress2(encoder.get(), turned.data(), width, 0, height, format, &output, &outputSize,
                  grey ? TJSAMP_GRAY : h->Subsampling, kReencodeQuality, TJFLAG_ACCURATEDCT);
  const TTjBuffer owned(output);
  if (failed != 0) FailTurboJpeg(encoder.get());
  return {output, output + outputSize};
}

// ---- files -------------------------------------------------------------------------------

// Larger than any JPEG of a picture within the pixel limit.
constexpr std::uint64_t kMaxJpegFileSize = std::uint64_t{1} << 31;

bool LooksLikeJpeg(TBytes head) {
  return head.size() >= 2 && head[0] == 0xFF && head[1] == kMarkerSoi;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& fileName) {
  std::vector<std::uint8_t> bytes;
  if (!ReadInputFile(fileName, bytes, kMaxJpegFileSize))
    throw EFOpenError("Cannot read file \"" + fileName + "\".");
  return bytes;
}

void TurnDecodedPicture(const std::string& fileName, TFileTurn turn) {
  TXBitmap picture;
  const TPictureFormat read = picture.LoadFromFile(fileName);
  // Saved by its name: one whose content is of another format would change format, and a
  // lossless picture could come back as a JPEG. A format that is only read is refused by
  // WritePictureFile with its reason, the file untouched.
  const std::optional<TPictureFormat> saved = SaveFormatOfExtension(UpperExtensionOf(fileName));
  if (saved && *saved != read)
    throw EInvalidGraphic("\"" + fileName + "\" is a " + PictureFormatName(read) +
                          " file by its content but not by its name; it was not turned.");
  TXBitmap turned;
  TurnPicture(picture, turned, turn);
  // The transparent colour of a GIF or PNG stays.
  if (picture.LoadOptions()) turned.SetLoadOptions(picture.LoadOptions()->Clone());
  WritePictureFile(turned, fileName);
}

}  // namespace

void TurnPicture(const TXBitmap& source, TXBitmap& target, TFileTurn turn) {
  switch (turn) {
    case TFileTurn::RotateRight:
      TransposePicture(source, target, TTransposition::Clockwise);
      return;
    case TFileTurn::RotateLeft:
      TransposePicture(source, target, TTransposition::CounterClockwise);
      return;
    case TFileTurn::Flip:
      FlipPicture(source, target);
      return;
    case TFileTurn::Mirror:
      MirrorPicture(source, target);
      return;
    case TFileTurn::Upright:
      break;
  }
  target = source;
}

std::optional<TJpegTurnPlan> PlanJpegTurn(TBytes jpeg, TFileTurn turn) {
  const THandle handle(tjInitDecompress());
  if (!handle) return std::nullopt;
  const std::optional<TJpegHeader> h = ReadHeader(handle.get(), jpeg);
  if (!h) return std::nullopt;
  TJpegTurnPlan plan;
  plan.Width = h->Width;
  plan.Height = h->Height;
  plan.Orientation = OrientationOfJpeg(jpeg);
  plan.Operation = ComposeOperations(kUprightOperation[static_cast<std::size_t>(plan.Orientation)],
                                     OperationOfTurn(turn));
  plan.TrimsEdge = OperationTrimsEdge(plan.Operation, h->Width, h->Height, h->Subsampling);
  plan.Unchanged = plan.Operation == TJXOP_NONE && plan.Orientation == kExifUpright;
  return plan;
}

std::vector<std::uint8_t> TurnJpeg(TBytes jpeg, TFileTurn turn, TEdgeChoice edge) {
  const std::optional<TJpegTurnPlan> plan = PlanJpegTurn(jpeg, turn);
  if (!plan) throw EInvalidGraphic("The JPEG cannot be read for turning.");
  // The transform holds every coefficient of the picture: a picture too large to open is
  // too large to turn.
  CheckCodecDimensions(plan->Width, plan->Height, {}, "JPEG");
  const bool reencode = plan->TrimsEdge && edge == TEdgeChoice::Reencode;
  const std::vector<std::uint8_t> turned =
      reencode ? Reencode(jpeg, plan->Operation)
               : TransformLosslessly(jpeg, plan->Operation, plan->TrimsEdge);
  std::vector<std::uint8_t> out = WithOriginalMarkers(jpeg, turned, !reencode);
  SetOrientationUpright(out);
  return out;
}

bool TurnTrimsEdge(const std::string& fileName, TFileTurn turn) {
  std::vector<std::uint8_t> bytes;
  if (!ReadInputFile(fileName, bytes, kMaxJpegFileSize) || !LooksLikeJpeg(bytes)) return false;
  const std::optional<TJpegTurnPlan> plan = PlanJpegTurn(bytes, turn);
  return plan && plan->TrimsEdge;
}

TTurnOutcome TurnPictureFile(const std::string& fileName, TFileTurn turn, TEdgeChoice edge) {
  const std::vector<std::uint8_t> bytes = ReadWholeFile(fileName);
  if (!LooksLikeJpeg(bytes)) {
    if (turn == TFileTurn::Upright) return TTurnOutcome::Unchanged;
    TurnDecodedPicture(fileName, turn);
    return TTurnOutcome::Turned;
  }
  const std::optional<TJpegTurnPlan> plan = PlanJpegTurn(bytes, turn);
  if (!plan) throw EInvalidGraphic("\"" + fileName + "\" is not a JPEG that can be turned.");
  if (plan->Unchanged) return TTurnOutcome::Unchanged;
  if (plan->TrimsEdge && edge == TEdgeChoice::Skip) return TTurnOutcome::Skipped;
  std::vector<std::uint8_t> turned;
  try {
    turned = TurnJpeg(bytes, turn, edge);
  } catch (const EInvalidGraphic& e) {
    throw EInvalidGraphic("\"" + fileName + "\": " + e.what());
  }
  TSafeFile file(fileName);
  file.Write(turned.data(), turned.size());
  file.Commit();
  return TTurnOutcome::Turned;
}

}  // namespace vl
