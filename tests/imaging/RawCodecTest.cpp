// The camera raw reader on DNG files built here: the raw data demosaiced as LibRaw's own
// dcraw_emu does it, the embedded preview (JPEG, as exiftool extracts it, or a bitmap) taken
// when it is full size and for thumbnails when it is large enough, the camera's orientation,
// and raw files told from ordinary TIFFs by content.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/ExifOrientation.h"
#include "imaging/JpegCodec.h"
#include "imaging/PictureCodecs.h"
#include "imaging/RawCodec.h"
#include "tests/imaging/CodecTestUtil.h"
#include "tests/imaging/ExternalDecoders.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

using namespace vl;
using vltest::Quoted;
using vltest::Shell;
using vltest::TempDir;

// A little-endian TIFF put together directory by directory: the data first, each directory
// after what it points to.
class TTiffBuilder {
 public:
  enum TType : std::uint16_t {
    kByte = 1,
    kAscii = 2,
    kShort = 3,
    kLong = 4,
    kRational = 5,
    kSRational = 10
  };
  struct TEntry {
    std::uint16_t Tag;
    TType Type;
    std::uint32_t Count;
    std::string Value;
  };
  static TEntry Shorts(std::uint16_t tag, const std::vector<unsigned>& values) {
    vltest::TByteWriter w;
    for (const unsigned v : values)
      w.U16(v);
    return {tag, kShort, static_cast<std::uint32_t>(values.size()), w.Bytes};
  }
  static TEntry Longs(std::uint16_t tag, const std::vector<std::uint32_t>& values) {
    vltest::TByteWriter w;
    for (const std::uint32_t v : values)
      w.U32(v);
    return {tag, kLong, static_cast<std::uint32_t>(values.size()), w.Bytes};
  }
  static TEntry Bytes(std::uint16_t tag, const std::vector<unsigned>& values) {
    vltest::TByteWriter w;
    for (const unsigned v : values)
      w.U8(v);
    return {tag, kByte, static_cast<std::uint32_t>(values.size()), w.Bytes};
  }
  static TEntry Ascii(std::uint16_t tag, const std::string& text) {
    return {tag, kAscii, static_cast<std::uint32_t>(text.size() + 1), text + '\0'};
  }
  // Numerators over one denominator.
  static TEntry Rationals(std::uint16_t tag, TType type, const std::vector<int>& numerators,
                          std::uint32_t denominator) {
    vltest::TByteWriter w;
    for (const int n : numerators)
      w.U32(static_cast<std::uint32_t>(n)).U32(denominator);
    return {tag, type, static_cast<std::uint32_t>(numerators.size()), w.Bytes};
  }

  TTiffBuilder() { file_.Raw("II").U16(42).U32(0); }
  std::uint32_t Append(const std::string& data) {
    if (file_.Bytes.size() % 2) file_.U8(0);
    const auto at = static_cast<std::uint32_t>(file_.Bytes.size());
    file_.Raw(data);
    return at;
  }
  std::uint32_t AddDirectory(std::vector<TEntry> entries) {
    std::sort(entries.begin(), entries.end(),
              [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
    std::vector<std::uint32_t> at;
    for (const TEntry& e : entries)
      at.push_back(e.Value.size() > 4 ? Append(e.Value) : 0);
    const std::uint32_t directory = Append("");
    file_.U16(static_cast<unsigned>(entries.size()));
    for (std::size_t i = 0; i < entries.size(); ++i) {
      file_.U16(entries[i].Tag).U16(entries[i].Type).U32(entries[i].Count);
      if (entries[i].Value.size() > 4)
        file_.U32(at[i]);
      else
        file_.Raw(entries[i].Value + std::string(4 - entries[i].Value.size(), '\0'));
    }
    file_.U32(0);
    return directory;
  }
  std::string Finish(std::uint32_t firstDirectory) {
    std::string out = file_.Bytes;
    for (int i = 0; i < 4; ++i)
      out[4 + i] = static_cast<char>(firstDirectory >> (8 * i) & 0xFF);
    return out;
  }

 private:
  vltest::TByteWriter file_;
};

using TEntries = std::vector<TTiffBuilder::TEntry>;
using B = TTiffBuilder;

// The tags every DNG here has in its first directory: a camera whose colours are linear sRGB's,
// shot at neutral white balance.
TEntries DngTags(int orientation) {
  return {B::Bytes(50706, {1, 4, 0, 0}),  // DNGVersion
          B::Ascii(271, "Vermilux"), B::Ascii(272, "Test Camera"),
          B::Ascii(50708, "Vermilux Test Camera"),  // UniqueCameraModel
          B::Shorts(274, {static_cast<unsigned>(orientation)}),
          // ColorMatrix1: XYZ to linear sRGB, in ten-thousandths
          B::Rationals(50721, B::kSRational,
                       {32406, -15372, -4986, -9689, 18758, 415, 557, -2040, 10570}, 10000),
          B::Shorts(50778, {21}),                            // CalibrationIlluminant1: D65
          B::Rationals(50728, B::kRational, {1, 1, 1}, 1)};  // AsShotNeutral
}

// The raw directory: the picture's samples through an RGGB filter array, 12 bits in 16.
TEntries CfaTags(TTiffBuilder& tiff, const TXBitmap& scene, bool preview) {
  const int w = scene.Width(), h = scene.Height();
  vltest::TByteWriter samples;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int channel = (y % 2 == 0 && x % 2 == 0) ? 2 : (y % 2 == 1 && x % 2 == 1) ? 0 : 1;
      samples.U16(scene.ScanLine(y)[x * 3 + channel] * 16u);
    }
  const std::uint32_t at = tiff.Append(samples.Bytes);
  const auto uw = static_cast<std::uint32_t>(w), uh = static_cast<std::uint32_t>(h);
  return {B::Longs(254, {preview ? 0u : 0u}),
          B::Longs(256, {uw}),
          B::Longs(257, {uh}),
          B::Shorts(258, {16}),
          B::Shorts(259, {1}),
          B::Shorts(262, {32803}),  // CFA
          B::Longs(273, {at}),
          B::Shorts(277, {1}),
          B::Longs(278, {uh}),
          B::Longs(279, {static_cast<std::uint32_t>(samples.Bytes.size())}),
          B::Shorts(284, {1}),
          B::Shorts(33421, {2, 2}),       // CFARepeatPatternDim
          B::Bytes(33422, {0, 1, 1, 2}),  // CFAPattern: RGGB
          B::Longs(50717, {4095})};       // WhiteLevel
}

std::string JpegOf(const TXBitmap& picture) {
  return vltest::WriteToMemory([&](std::FILE* out) { WriteJpeg(picture, out, 90); });
}

enum class TPreview { None, Jpeg, Bitmap };

// A DNG of the scene: its raw data, and in the first directory the preview (when there is one,
// of the preview picture given) with the raw data in a sub-directory.
std::string Dng(const TXBitmap& scene, TPreview kind, const TXBitmap& preview,
                int orientation = 1) {
  TTiffBuilder tiff;
  TEntries raw = CfaTags(tiff, scene, kind != TPreview::None);
  if (kind == TPreview::None) {
    TEntries first = DngTags(orientation);
    first.insert(first.end(), raw.begin(), raw.end());
    return tiff.Finish(tiff.AddDirectory(first));
  }
  const std::uint32_t rawAt = tiff.AddDirectory(raw);
  std::string data;
  if (kind == TPreview::Jpeg) {
    data = JpegOf(preview);
  } else {
    for (int y = 0; y < preview.Height(); ++y)
      for (int x = 0; x < preview.Width(); ++x)
        for (int c = 2; c >= 0; --c)
          data.push_back(static_cast<char>(preview.ScanLine(y)[x * 3 + c]));
  }
  const std::uint32_t dataAt = tiff.Append(data);
  const bool jpeg = kind == TPreview::Jpeg;
  TEntries first = DngTags(orientation);
  const TEntries previewTags = {B::Longs(254, {1}),  // a reduced-resolution picture
                                B::Longs(256, {static_cast<std::uint32_t>(preview.Width())}),
                                B::Longs(257, {static_cast<std::uint32_t>(preview.Height())}),
                                B::Shorts(258, {8, 8, 8}),
                                B::Shorts(259, {jpeg ? 7u : 1u}),
                                B::Shorts(262, {jpeg ? 6u : 2u}),
                                B::Longs(273, {dataAt}),
                                B::Shorts(277, {3}),
                                B::Longs(278, {static_cast<std::uint32_t>(preview.Height())}),
                                B::Longs(279, {static_cast<std::uint32_t>(data.size())}),
                                B::Shorts(284, {1}),
                                B::Longs(330, {rawAt})};  // SubIFDs
  first.insert(first.end(), previewTags.begin(), previewTags.end());
  return tiff.Finish(tiff.AddDirectory(first));
}

TXBitmap Scene(int width = 64, int height = 48) {
  return vltest::PhotoLike(width, height);
}

TXBitmap DecodedByDcrawEmu(const std::string& dng) {
  EXPECT_TRUE(Shell("dcraw_emu -w -T " + Quoted(dng)));
  return vltest::Loaded(dng + ".tiff");
}

class RawDemosaic : public ::testing::TestWithParam<int> {};

// No preview: the raw data demosaiced with the camera's white balance, as dcraw_emu -w does.
TEST_P(RawDemosaic, AsDcrawEmuDoesIt) {
  VL_NEED_TOOL("dcraw_emu");
  TempDir dir;
  const std::string dng = dir.File("shot.dng");
  vltest::WriteFileBytes(dng, Dng(Scene(), TPreview::None, {}, GetParam()));
  TXBitmap ours;
  ASSERT_EQ(ours.LoadFromFile(dng), TPictureFormat::Raw);
  const bool exchanged = GetParam() >= 5;
  EXPECT_EQ(ours.Width(), exchanged ? 48 : 64);
  EXPECT_EQ(vltest::MaxChannelDifference(ours, DecodedByDcrawEmu(dng)), 0);
  int w = 0, h = 0;
  ReadRawSize(vltest::AsBytes(vltest::ReadFileBytes(dng)), w, h);
  EXPECT_EQ(w, ours.Width());
  EXPECT_EQ(h, ours.Height());
}

INSTANTIATE_TEST_SUITE_P(Orientations, RawDemosaic, ::testing::Values(1, 3, 6, 8));

// A full-size JPEG preview is what the editor shows: the bytes exiftool extracts, decoded,
// turned by the camera's orientation.
TEST(RawCodec, FullSizeJpegPreviewIsShownTurnedUpright) {
  VL_NEED_TOOL("exiftool");
  TempDir dir;
  const TXBitmap preview = vltest::PhotoLike(64, 48, 777);
  for (const int orientation : {1, 6}) {
    const std::string dng = dir.File("p" + std::to_string(orientation) + ".dng");
    vltest::WriteFileBytes(dng, Dng(Scene(), TPreview::Jpeg, preview, orientation));
    // Shell's own redirection comes last: the extraction's goes through a shell of its own.
    ASSERT_TRUE(Shell("sh -c " + Quoted("exiftool -b -PreviewImage " + Quoted(dng) + " > " +
                                        Quoted(dir.File("preview.jpg")))));
    TXBitmap expected = vltest::Loaded(dir.File("preview.jpg"));
    ASSERT_EQ(expected.Width(), 64);
    TurnUpright(expected, orientation);
    TXBitmap ours;
    ASSERT_EQ(ours.LoadFromFile(dng), TPictureFormat::Raw);
    EXPECT_TRUE(vltest::SamePixels(ours, expected)) << orientation;
  }
}

TEST(RawCodec, FullSizeBitmapPreviewIsTakenAsItIs) {
  const TXBitmap preview = vltest::PhotoLike(64, 48, 99);
  const std::string dng = Dng(Scene(), TPreview::Bitmap, preview);
  TXBitmap ours;
  std::unique_ptr<TGraphicLoadOptions> options;
  ReadRaw(vltest::AsBytes(dng), ours, options);
  EXPECT_TRUE(vltest::SamePixels(ours, preview));
}

// A small preview: the editor demosaics, the browser takes the preview when it is at least the
// size asked for, else demosaics at half size, else at full size.
TEST(RawCodec, SmallPreviewServesThumbnailsOnly) {
  VL_NEED_TOOL("dcraw_emu");
  TempDir dir;
  const TXBitmap preview = vltest::PhotoLike(24, 18, 5);
  const std::string dng = dir.File("small.dng");
  vltest::WriteFileBytes(dng, Dng(Scene(), TPreview::Bitmap, preview));
  const std::string bytes = vltest::ReadFileBytes(dng);
  const TBytes data = vltest::AsBytes(bytes);
  TXBitmap whole, thumb, half, full;
  std::unique_ptr<TGraphicLoadOptions> options;
  ReadRaw(data, whole, options);
  EXPECT_EQ(vltest::MaxChannelDifference(whole, DecodedByDcrawEmu(dng)), 0);
  ReadRawReduced(data, 24, 18, thumb);
  EXPECT_TRUE(vltest::SamePixels(thumb, preview));
  ReadRawReduced(data, 30, 22, half);
  EXPECT_EQ(half.Width(), 32);
  EXPECT_EQ(half.Height(), 24);
  ReadRawReduced(data, 40, 30, full);
  EXPECT_TRUE(vltest::SamePixels(full, whole));
}

// NEF, ARW and DNG start as a TIFF does: LibRaw's open tells them from an ordinary TIFF, also
// one that names a camera in its tags.
TEST(RawCodec, TiffLikeRawFilesAreToldFromOrdinaryTiffs) {
  VL_NEED_TOOL("exiftool");
  TempDir dir;
  const std::string dng = Dng(Scene(), TPreview::None, {});
  EXPECT_EQ(SniffPictureFormat(SniffedHead(vltest::AsBytes(dng))), TPictureFormat::Tiff);
  EXPECT_EQ(PictureFormatOf(vltest::AsBytes(dng)), TPictureFormat::Raw);
  const std::string tif = dir.File("camera.tif");
  Scene().SaveToFile(tif);
  ASSERT_TRUE(
      Shell("exiftool -q -overwrite_original -Make='NIKON CORPORATION' -Model='NIKON D750' " +
            Quoted(tif)));
  EXPECT_EQ(PictureFormatOf(vltest::AsBytes(vltest::ReadFileBytes(tif))), TPictureFormat::Tiff);
  TXBitmap loaded;
  EXPECT_EQ(loaded.LoadFromFile(tif), TPictureFormat::Tiff);
}

// The header read (info, the thumbnails' memory budget) sees a DNG as raw with its upright
// size, and an ordinary TIFF as TIFF.
TEST(RawCodec, HeaderReadTellsADngFromATiff) {
  TempDir dir;
  const std::string dng = dir.File("turned.dng");
  vltest::WriteFileBytes(dng, Dng(Scene(), TPreview::None, {}, 6));
  const TPictureHeader header = ReadPictureHeader(dng);
  EXPECT_EQ(header.Format, TPictureFormat::Raw);
  EXPECT_EQ(header.Width, 48);
  EXPECT_EQ(header.Height, 64);
  Scene().SaveToFile(dir.File("plain.tif"));
  EXPECT_EQ(ReadPictureHeader(dir.File("plain.tif")).Format, TPictureFormat::Tiff);
}

TEST(RawCodec, SignaturesOfTheirOwnAreSniffed) {
  struct {
    std::string Head;
    bool Raw;
  } const cases[] = {
      {std::string("II*\0\x10\0\0\0CR\x02\0", 12), true},
      {"FUJIFILMCCD-RAW 0201FF383501", true},
      {std::string("IIRO\x08\0\0\0", 8), true},
      {std::string("IIU\0\x08\0\0\0", 8), true},
      {std::string("\0\0\0\x18"
                   "ftypcrx \0\0\0\x01"
                   "crx isom",
                   24),
       true},
      {std::string("II*\0\x08\0\0\0\0\0\0\0", 12), false},
      {std::string("\0\0\0\x18"
                   "ftypheic\0\0\0\0"
                   "mif1heic",
                   24),
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(IsRaw(vltest::AsBytes(c.Head)), c.Raw) << c.Head;
}

TEST(RawCodec, DamagedFileNamesTheFileAndTheReasonAndSavingIsRefused) {
  TempDir dir;
  vltest::WriteFileBytes(dir.File("bad.cr2"),
                         std::string("II*\0\x10\0\0\0CR\x02\0", 12) + std::string(200, '\x07'));
  TXBitmap kept(3, 2);
  const std::string message =
      vltest::MessageOf<ECodecError>([&] { kept.LoadFromFile(dir.File("bad.cr2")); });
  EXPECT_EQ(message.rfind("Cannot read the camera raw file \"" + dir.File("bad.cr2") +
                              "\": Invalid camera raw: ",
                          0),
            0u)
      << message;
  EXPECT_GT(message.size(),
            std::string("Cannot read the camera raw file \"\": Invalid camera raw: ").size() +
                dir.File("bad.cr2").size());
  EXPECT_EQ(kept.Width(), 3);
  const std::string refused =
      vltest::MessageOf<EInvalidGraphic>([&] { kept.SaveToFile(dir.File("out.NEF")); });
  EXPECT_NE(refused.find("only read"), std::string::npos) << refused;
}

TEST(RawCodec, SizesBeyondTheLimitsAreRefusedBeforeDecoding) {
  const std::string dng = Dng(Scene(), TPreview::None, {});
  struct {
    TCodecLimits Limits;
  } const cases[] = {{{63, 100000}}, {{100, 64 * 48 - 1}}};
  for (const auto& c : cases) {
    TXBitmap out;
    std::unique_ptr<TGraphicLoadOptions> options;
    const std::string message = vltest::MessageOf<EInvalidGraphic>(
        [&] { ReadRaw(vltest::AsBytes(dng), out, options, c.Limits); });
    EXPECT_NE(message.find("too large"), std::string::npos) << message;
    EXPECT_TRUE(out.Empty());
  }
}

}  // namespace
