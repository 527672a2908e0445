// SPDX-License-Identifier: GPL-3.0-or-later
// The AVIF reader against libavif's own avifdec on files made by avifenc (8, 10 and 12 bits,
// alpha, lossless), the rotation and mirror properties against ImageMagick's turns of the
// source (for libheif's reading of the same properties too), and the writer's round trip.
#include <gtest/gtest.h>

#include <string>

#include "imaging/AvifCodec.h"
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

struct TAvifVariant {
  const char* Name;
  const char* Source;
  const char* EncOptions;
};

class AvifVariants : public ::testing::TestWithParam<TAvifVariant> {};

// avifdec writes 16-bit PNGs for deep pictures, which our PNG reader rounds to 8 bits; alpha
// comes out straight and is laid on white by the same rule: one level apart at most.
TEST_P(AvifVariants, DecodeAsAvifdecDoes) {
  VL_NEED_TOOL("avifenc");
  VL_NEED_TOOL("avifdec");
  VL_NEED_TOOL("convert");
  TempDir dir;
  vltest::MakeEncoderSources(dir);
  const TAvifVariant& v = GetParam();
  const std::string avif = dir.File("x.avif");
  ASSERT_TRUE(Shell(std::string("avifenc -s 9 ") + v.EncOptions + " " +
                    Quoted(dir.File(std::string(v.Source) + ".png")) + " " + Quoted(avif)));
  ASSERT_TRUE(Shell("avifdec " + Quoted(avif) + " " + Quoted(dir.File("theirs.png"))));
  TXBitmap ours;
  ASSERT_EQ(ours.LoadFromFile(avif), TPictureFormat::Avif);
  EXPECT_LE(vltest::MaxChannelDifference(ours, vltest::Loaded(dir.File("theirs.png"))), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, AvifVariants,
                         ::testing::Values(TAvifVariant{"Lossy8", "src", "--min 20 --max 30"},
                                           TAvifVariant{"Lossy10", "deep", "-d 10"},
                                           TAvifVariant{"Lossy12", "deep", "-d 12"},
                                           TAvifVariant{"Yuv444", "src", "-y 444"},
                                           TAvifVariant{"Alpha", "alpha", ""},
                                           TAvifVariant{"Lossless", "src", "-l"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

struct TTurnCase {
  const char* Name;
  const char* AvifencOptions;
  const char* MagickTurn;  // what ImageMagick does to the source to make it upright
};

class AvifTurns : public ::testing::TestWithParam<TTurnCase> {};

// Lossless files, so that the upright picture must be the source turned exactly. The same
// file with its brands made HEIF ones is read through libheif, which applies the properties
// itself.
TEST_P(AvifTurns, PropertiesAreApplied) {
  VL_NEED_TOOL("avifenc");
  VL_NEED_TOOL("convert");
  TempDir dir;
  vltest::MakeEncoderSources(dir);
  const TTurnCase& c = GetParam();
  const std::string avif = dir.File("x.avif");
  ASSERT_TRUE(Shell(std::string("avifenc -s 9 -l ") + c.AvifencOptions + " " +
                    Quoted(dir.File("src.png")) + " " + Quoted(avif)));
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File("src.png")) + " " + c.MagickTurn +
                    " BMP3:" + Quoted(dir.File("upright.bmp"))));
  const TXBitmap upright = vltest::Loaded(dir.File("upright.bmp"));
  EXPECT_TRUE(vltest::SamePixels(vltest::Loaded(avif), upright));
  const std::string bytes = vltest::ReadFileBytes(avif);
  int w = 0, h = 0;
  ReadAvifSize(vltest::AsBytes(bytes), w, h);
  EXPECT_EQ(w, upright.Width());
  EXPECT_EQ(h, upright.Height());

  std::string heif = bytes;
  for (std::size_t at = heif.find("avif"); at != std::string::npos && at < 32;
       at = heif.find("avif", at))
    heif.replace(at, 4, "mif1");
  vltest::WriteFileBytes(dir.File("x.heif"), heif);
  TXBitmap throughHeif;
  ASSERT_EQ(throughHeif.LoadFromFile(dir.File("x.heif")), TPictureFormat::Heif);
  EXPECT_TRUE(vltest::SamePixels(throughHeif, upright));
}

INSTANTIATE_TEST_SUITE_P(
    Table, AvifTurns,
    ::testing::Values(TTurnCase{"QuarterCounterClockwise", "--irot 1", "-rotate -90"},
                      TTurnCase{"Half", "--irot 2", "-rotate 180"},
                      TTurnCase{"QuarterClockwise", "--irot 3", "-rotate 90"},
                      TTurnCase{"TopBottom", "--imir 0", "-flip"},
                      TTurnCase{"LeftRight", "--imir 1", "-flop"},
                      TTurnCase{"TurnThenMirror", "--irot 1 --imir 0", "-rotate -90 -flip"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(AvifCodec, SavedFilesOpenElsewhereWithinTheStatedQuality) {
  VL_NEED_TOOL("avifdec");
  if (!CanEncodeAvif()) GTEST_SKIP() << "libavif has no AV1 encoder here";
  TempDir dir;
  const TEffectsBitmap picture = vltest::PhotoLike(96, 64);
  picture.SaveToFile(dir.File("x.AVIF"));
  ASSERT_TRUE(Shell("avifdec " + Quoted(dir.File("x.AVIF")) + " " + Quoted(dir.File("t.png"))));
  const TXBitmap theirs = vltest::Loaded(dir.File("t.png"));
  EXPECT_GE(vltest::Psnr(picture, theirs), 30.0);
  EXPECT_LE(vltest::MaxChannelDifference(vltest::Loaded(dir.File("x.AVIF")), theirs), 1);
}

TEST(AvifCodec, DamagedFileNamesTheFileAndTheReason) {
  VL_NEED_TOOL("avifenc");
  TempDir dir;
  vltest::MakeEncoderSources(dir);
  ASSERT_TRUE(
      Shell("avifenc -s 9 " + Quoted(dir.File("src.png")) + " " + Quoted(dir.File("x.avif"))));
  const std::string whole = vltest::ReadFileBytes(dir.File("x.avif"));
  vltest::WriteFileBytes(dir.File("cut.avif"), whole.substr(0, whole.size() * 2 / 3));
  TXBitmap kept(3, 2);
  const std::string message =
      vltest::MessageOf<ECodecError>([&] { kept.LoadFromFile(dir.File("cut.avif")); });
  EXPECT_EQ(message.rfind(
                "Cannot read the AVIF file \"" + dir.File("cut.avif") + "\": Invalid AVIF: ", 0),
            0u)
      << message;
  EXPECT_EQ(kept.Width(), 3);
}

TEST(AvifCodec, SizesBeyondTheLimitsAreRefusedBeforeDecoding) {
  VL_NEED_TOOL("avifenc");
  TempDir dir;
  vltest::MakeEncoderSources(dir);
  ASSERT_TRUE(
      Shell("avifenc -s 9 " + Quoted(dir.File("src.png")) + " " + Quoted(dir.File("x.avif"))));
  const std::string bytes = vltest::ReadFileBytes(dir.File("x.avif"));
  TXBitmap out;
  std::unique_ptr<TGraphicLoadOptions> options;
  const std::string message = vltest::MessageOf<EXBitmapError>([&] {
    ReadAvif(vltest::AsBytes(bytes), out, options, {63, 100000});
  });
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(out.Empty());
}

}  // namespace
