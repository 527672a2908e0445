// The JPEG XL reader against libjxl's own djxl on files made by cjxl (lossy, lossless 8 and 16
// bits, alpha), every orientation applied, the 1:8 pass the browser takes, and the writer's
// files as djxl decodes them.
#include <gtest/gtest.h>
#include <jxl/encode.h>

#include <string>
#include <vector>

#include "imaging/JxlCodec.h"
#include "imaging/PictureCodecs.h"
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

// The sources: photo-like in 8 and 16 bits, and with an alpha ramp.
void MakeSources(const TempDir& dir, int width = 64, int height = 48) {
  vltest::PhotoLike(width, height).SaveToFile(dir.File("src.png"));
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File("src.png")) +
                    " -evaluate multiply 0.97 -depth 16 PNG48:" + Quoted(dir.File("deep.png"))));
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File("src.png")) + " \\( -size " +
                    std::to_string(width) + "x" + std::to_string(height) +
                    " gradient:white-black \\) -alpha off -compose CopyOpacity "
                    "-composite -depth 8 PNG32:" +
                    Quoted(dir.File("alpha.png"))));
}

TXBitmap DecodedByDjxl(const TempDir& dir, const std::string& jxl) {
  EXPECT_TRUE(Shell("djxl " + Quoted(jxl) + " " + Quoted(dir.File("theirs.png"))));
  return vltest::Loaded(dir.File("theirs.png"));
}

struct TJxlVariant {
  const char* Name;
  const char* Source;
  const char* EncOptions;
};

class JxlVariants : public ::testing::TestWithParam<TJxlVariant> {};

// djxl writes 16-bit PNGs for deep pictures and keeps alpha, which our PNG reader rounds to 8
// bits and lays on white by the same rule: one level apart at most.
TEST_P(JxlVariants, DecodeAsDjxlDoes) {
  VL_NEED_TOOL("cjxl");
  VL_NEED_TOOL("djxl");
  VL_NEED_TOOL("convert");
  TempDir dir;
  MakeSources(dir);
  const TJxlVariant& v = GetParam();
  const std::string jxl = dir.File("x.jxl");
  ASSERT_TRUE(Shell(std::string("cjxl ") + Quoted(dir.File(std::string(v.Source) + ".png")) + " " +
                    Quoted(jxl) + " " + v.EncOptions));
  TXBitmap ours;
  ASSERT_EQ(ours.LoadFromFile(jxl), TPictureFormat::Jxl);
  EXPECT_LE(vltest::MaxChannelDifference(ours, DecodedByDjxl(dir, jxl)), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, JxlVariants,
                         ::testing::Values(TJxlVariant{"Lossy", "src", "-q 80"},
                                           TJxlVariant{"Lossless8", "src", "-d 0"},
                                           TJxlVariant{"Lossless16", "deep", "-d 0"},
                                           TJxlVariant{"Alpha", "alpha", "-d 0"},
                                           TJxlVariant{"LossyAlpha", "alpha", "-q 70"},
                                           TJxlVariant{"Container", "src", "-d 0 --container=1"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A lossless file of the picture stored with an orientation, written through libjxl directly
// (cjxl has no option for it).
std::string EncodedWithOrientation(const TXBitmap& picture, int orientation) {
  JxlEncoder* enc = JxlEncoderCreate(nullptr);
  JxlBasicInfo info;
  JxlEncoderInitBasicInfo(&info);
  info.xsize = static_cast<std::uint32_t>(picture.Width());
  info.ysize = static_cast<std::uint32_t>(picture.Height());
  info.bits_per_sample = 8;
  info.uses_original_profile = JXL_TRUE;
  info.orientation = static_cast<JxlOrientation>(orientation);
  EXPECT_EQ(JxlEncoderSetBasicInfo(enc, &info), JXL_ENC_SUCCESS);
  JxlColorEncoding colour;
  JxlColorEncodingSetToSRGB(&colour, JXL_FALSE);
  EXPECT_EQ(JxlEncoderSetColorEncoding(enc, &colour), JXL_ENC_SUCCESS);
  JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(enc, nullptr);
  EXPECT_EQ(JxlEncoderSetFrameLossless(settings, JXL_TRUE), JXL_ENC_SUCCESS);
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x)
      for (int c = 2; c >= 0; --c)
        rgb.push_back(picture.ScanLine(y)[x * 3 + c]);
  const JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
  EXPECT_EQ(JxlEncoderAddImageFrame(settings, &format, rgb.data(), rgb.size()), JXL_ENC_SUCCESS);
  JxlEncoderCloseInput(enc);
  std::string file(1 << 20, '\0');
  auto* next = reinterpret_cast<std::uint8_t*>(file.data());
  std::size_t left = file.size();
  EXPECT_EQ(JxlEncoderProcessOutput(enc, &next, &left), JXL_ENC_SUCCESS);
  file.resize(file.size() - left);
  JxlEncoderDestroy(enc);
  return file;
}

class JxlOrientations : public ::testing::TestWithParam<int> {};

TEST_P(JxlOrientations, PictureComesOutUprightAsDjxlTurnsIt) {
  VL_NEED_TOOL("djxl");
  TempDir dir;
  const std::string jxl = dir.File("turned.jxl");
  vltest::WriteFileBytes(jxl, EncodedWithOrientation(vltest::PhotoLike(40, 24), GetParam()));
  TXBitmap ours;
  ASSERT_EQ(ours.LoadFromFile(jxl), TPictureFormat::Jxl);
  const bool exchanged = GetParam() >= 5;
  EXPECT_EQ(ours.Width(), exchanged ? 24 : 40);
  EXPECT_TRUE(vltest::SamePixels(ours, DecodedByDjxl(dir, jxl)));
  int w = 0, h = 0;
  ReadJxlSize(vltest::AsBytes(vltest::ReadFileBytes(jxl)), w, h);
  EXPECT_EQ(w, ours.Width());
  EXPECT_EQ(h, ours.Height());
}

INSTANTIATE_TEST_SUITE_P(Table, JxlOrientations, ::testing::Range(1, 9));

// The browser's cheap path: a lossy picture whose 1:8 pass is large enough comes from that pass
// (close to the picture but not it); a smaller one, or a lossless one, is decoded whole.
TEST(JxlCodec, ThumbnailsComeFromTheDcPassWhenItIsLargeEnough) {
  VL_NEED_TOOL("cjxl");
  TempDir dir;
  MakeSources(dir, 640, 480);
  ASSERT_TRUE(
      Shell("cjxl " + Quoted(dir.File("src.png")) + " " + Quoted(dir.File("x.jxl")) + " -q 80"));
  const std::string bytes = vltest::ReadFileBytes(dir.File("x.jxl"));
  TXBitmap whole, reduced, notReduced;
  std::unique_ptr<TGraphicLoadOptions> options;
  ReadJxl(vltest::AsBytes(bytes), whole, options);
  ReadJxlReduced(vltest::AsBytes(bytes), 64, 48, reduced);
  ASSERT_EQ(reduced.Width(), 640);
  ASSERT_EQ(reduced.Height(), 480);
  EXPECT_FALSE(vltest::SamePixels(reduced, whole));
  EXPECT_GE(vltest::Psnr(reduced, whole), 20.0);
  ReadJxlReduced(vltest::AsBytes(bytes), 100, 48, notReduced);
  EXPECT_TRUE(vltest::SamePixels(notReduced, whole));
}

// Lossy at kJxlSaveQuality is as close to the picture as cjxl's file at that quality.
TEST(JxlCodec, SavedFilesDecodeElsewhereLosslessOrAsCjxlsAtTheSameQuality) {
  VL_NEED_TOOL("cjxl");
  VL_NEED_TOOL("djxl");
  TempDir dir;
  const TXBitmap picture = vltest::PhotoLike(96, 64);
  picture.SaveToFile(dir.File("src.png"));
  ASSERT_TRUE(Shell("cjxl " + Quoted(dir.File("src.png")) + " " + Quoted(dir.File("cjxl.jxl")) +
                    " -q " + std::to_string(kJxlSaveQuality)));
  const double cjxlPsnr = vltest::Psnr(picture, DecodedByDjxl(dir, dir.File("cjxl.jxl")));
  for (const bool lossless : {false, true}) {
    const std::string jxl = dir.File(lossless ? "lossless.jxl" : "lossy.jxl");
    vltest::WriteFileBytes(jxl, vltest::WriteToMemory([&](std::FILE* out) {
                             WriteJxl(picture, out, {lossless, kJxlSaveQuality});
                           }));
    const TXBitmap theirs = DecodedByDjxl(dir, jxl);
    if (lossless) {
      EXPECT_TRUE(vltest::SamePixels(picture, theirs));
    } else {
      EXPECT_GE(vltest::Psnr(picture, theirs), cjxlPsnr - 0.5);
      EXPECT_GE(vltest::Psnr(picture, theirs), 28.0);
    }
  }
}

TEST(JxlCodec, SavingALosslessFileAgainKeepsItLossless) {
  TempDir dir;
  TXBitmap picture = vltest::PhotoLike(50, 30);
  std::unique_ptr<TGraphicLoadOptions> lossless = std::make_unique<TJxlLoadOptions>();
  static_cast<TJxlLoadOptions&>(*lossless).Lossless = true;
  vltest::WriteFileBytes(dir.File("a.jxl"), vltest::WriteToMemory([&](std::FILE* out) {
                           WriteJxlFile(picture, lossless.get(), out);
                         }));
  TXBitmap loaded;
  ASSERT_EQ(loaded.LoadFromFile(dir.File("a.jxl")), TPictureFormat::Jxl);
  EXPECT_TRUE(vltest::SamePixels(loaded, picture));
  loaded.SaveToFile(dir.File("b.JXL"));
  TXBitmap again;
  ASSERT_EQ(again.LoadFromFile(dir.File("b.JXL")), TPictureFormat::Jxl);
  EXPECT_TRUE(vltest::SamePixels(again, picture));
}

TEST(JxlCodec, DamagedFileNamesTheFileAndTheReason) {
  TempDir dir;
  const std::string whole = vltest::WriteToMemory([&](std::FILE* out) {
    WriteJxl(vltest::PhotoLike(64, 48), out, {true, 90});
  });
  vltest::WriteFileBytes(dir.File("cut.jxl"), whole.substr(0, whole.size() / 2));
  TXBitmap kept(3, 2);
  const std::string message =
      vltest::MessageOf<ECodecError>([&] { kept.LoadFromFile(dir.File("cut.jxl")); });
  EXPECT_EQ(
      message.rfind(
          "Cannot read the JPEG XL file \"" + dir.File("cut.jxl") + "\": Invalid JPEG XL: ", 0),
      0u)
      << message;
  EXPECT_EQ(kept.Width(), 3);
}

TEST(JxlCodec, SizesBeyondTheLimitsAreRefusedBeforeDecoding) {
  const std::string bytes = vltest::WriteToMemory([&](std::FILE* out) {
    WriteJxl(vltest::PhotoLike(64, 48), out, {true, 90});
  });
  struct {
    TCodecLimits Limits;
  } const cases[] = {{{63, 100000}}, {{100, 64 * 48 - 1}}};
  for (const auto& c : cases) {
    TXBitmap out;
    std::unique_ptr<TGraphicLoadOptions> options;
    const std::string message = vltest::MessageOf<EInvalidGraphic>(
        [&] { ReadJxl(vltest::AsBytes(bytes), out, options, c.Limits); });
    EXPECT_NE(message.find("too large"), std::string::npos) << message;
    EXPECT_TRUE(out.Empty());
  }
}

TEST(JxlCodec, SniffsTheCodestreamAndTheContainer) {
  EXPECT_TRUE(IsJxl(vltest::AsBytes(std::string("\xFF\x0A", 2))));
  EXPECT_TRUE(IsJxl(vltest::AsBytes(std::string("\0\0\0\x0CJXL \x0D\x0A\x87\x0A", 12))));
  EXPECT_FALSE(IsJxl(vltest::AsBytes(std::string("\xFF\xD8\xFF", 3))));
  EXPECT_FALSE(IsJxl(vltest::AsBytes(std::string("\0\0\0\x0CJXL \x0D\x0A\x87", 11))));
}

}  // namespace
