// SPDX-License-Identifier: GPL-3.0-or-later
// The WebP reader against libwebp's own dwebp, the writer's files against dwebp and
// ImageMagick, and the scaled decode the thumbnails use against dwebp -resize.
#include <gtest/gtest.h>

#include <string>

#include "imaging/PictureCodecs.h"
#include "imaging/WebpCodec.h"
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

// The source pictures: a photo-like one, and the same with an alpha ramp from opaque at the
// top to clear at the bottom (made by ImageMagick).
void MakeSources(const TempDir& dir) {
  vltest::PhotoLike(97, 61).SaveToFile(dir.File("src.png"));
  // Reads src.png, so it has to come after the save, and the gradient's size must equal the
  // photo's 97 x 61. With -alpha off, CopyOpacity takes the gradient's grey level as alpha. PNG32
  // forces RGBA output. The parentheses are escaped because the command goes through a shell.
  ASSERT_TRUE(Shell(
      "convert " + Quoted(dir.File("src.png")) + " \\( -size 97x61 gradient:white-black \\) " +
      "-alpha off -compose CopyOpacity -composite PNG32:" + Quoted(dir.File("alpha.png"))));
}

// One row of the table: which source picture to encode and how.
struct TWebpVariant {
  const char* Name;
  // Base name of a file MakeSources writes; the test adds ".png".
  const char* Source;  // src or alpha
  // Goes into the command unquoted, so "-q 80" splits into two arguments. The same text also
  // decides whether the file is expected to load as lossless.
  const char* CwebpOptions;
};

class WebpVariants : public ::testing::TestWithParam<TWebpVariant> {};

// dwebp writes RGBA PNGs when there is alpha; our PNG reader lays them on white by the same
// rule as the WebP reader, so the two decodes must agree to the level.
TEST_P(WebpVariants, DecodeAsDwebpDoes) {
  VL_NEED_TOOL("cwebp");
  VL_NEED_TOOL("dwebp");
  VL_NEED_TOOL("convert");
  TempDir dir;
  MakeSources(dir);
  const TWebpVariant& v = GetParam();
  const std::string webp = dir.File("x.webp");
  ASSERT_TRUE(Shell(std::string("cwebp ") + v.CwebpOptions + " " +
                    Quoted(dir.File(std::string(v.Source) + ".png")) + " -o " + Quoted(webp)));
  // Dithering would add noise that a comparison with zero tolerance counts as a difference.
  ASSERT_TRUE(Shell("dwebp " + Quoted(webp) + " -nodither -o " + Quoted(dir.File("theirs.png"))));
  TXBitmap ours;
  EXPECT_EQ(ours.LoadFromFile(webp), TPictureFormat::Webp);
  // Zero holds for the lossy rows too: both sides decode the same file, so what the encoder lost
  // is missing from both.
  EXPECT_EQ(vltest::MaxChannelDifference(ours, vltest::Loaded(dir.File("theirs.png"))), 0);
  // The pointer form of the cast yields null for another options type, and the assertion stops the
  // test before the flag is read.
  const auto* options = dynamic_cast<const TWebpLoadOptions*>(ours.LoadOptions());
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->Lossless, std::string(v.CwebpOptions).find("-lossless") != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Table, WebpVariants,
                         ::testing::Values(TWebpVariant{"Lossy", "src", "-q 80"},
                                           TWebpVariant{"Lossless", "src", "-lossless"},
                                           TWebpVariant{"LossyAlpha", "alpha", "-q 80"},
                                           TWebpVariant{"LosslessAlpha", "alpha", "-lossless"}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(WebpCodec, LosslessAlphaIsLaidOnWhiteAsPngIs) {
  VL_NEED_TOOL("cwebp");
  VL_NEED_TOOL("convert");
  TempDir dir;
  MakeSources(dir);
  // By default cwebp may change the colours under fully clear pixels; -exact keeps them. The
  // reference is the PNG itself, so no dwebp is involved.
  ASSERT_TRUE(Shell("cwebp -lossless -exact " + Quoted(dir.File("alpha.png")) + " -o " +
                    Quoted(dir.File("a.webp"))));
  EXPECT_TRUE(vltest::SamePixels(vltest::Loaded(dir.File("a.webp")),
                                 vltest::Loaded(dir.File("alpha.png"))));
}

TEST(WebpCodec, AnimationOpensItsFirstFrame) {
  VL_NEED_TOOL("img2webp");
  TempDir dir;
  const TXBitmap first = vltest::PhotoLike(40, 30, 1), second = vltest::PhotoLike(40, 30, 2);
  first.SaveToFile(dir.File("f1.png"));
  second.SaveToFile(dir.File("f2.png"));
  // Lossless frames allow an exact comparison below. The two pictures have to differ, or opening
  // the second frame would pass as well.
  ASSERT_TRUE(Shell("img2webp -lossless " + Quoted(dir.File("f1.png")) + " " +
                    Quoted(dir.File("f2.png")) + " -o " + Quoted(dir.File("anim.webp"))));
  const TXBitmap opened = vltest::Loaded(dir.File("anim.webp"));
  EXPECT_TRUE(vltest::SamePixels(opened, first));
  int w = 0, h = 0;
  const std::string bytes = vltest::ReadFileBytes(dir.File("anim.webp"));
  // Takes the size from the file's bytes alone, without a bitmap. Both values start at 0, so a
  // call that left them untouched would fail.
  ReadWebpSize(vltest::AsBytes(bytes), w, h);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(h, 30);
}

TEST(WebpCodec, ScaledDecodeMatchesDwebpScale) {
  VL_NEED_TOOL("cwebp");
  VL_NEED_TOOL("dwebp");
  TempDir dir;
  vltest::PhotoLike(400, 300).SaveToFile(dir.File("src.png"));
  ASSERT_TRUE(
      Shell("cwebp -q 85 " + Quoted(dir.File("src.png")) + " -o " + Quoted(dir.File("x.webp"))));
  const std::string bytes = vltest::ReadFileBytes(dir.File("x.webp"));
  TXBitmap reduced;
  // Width 100 of 400 needs a scale of 1/4, height 50 of 300 only 1/6. The larger scale wins, which
  // gives 300 / 4 = 75 rows.
  ReadWebpReduced(vltest::AsBytes(bytes), 100, 50, reduced);
  // The smallest size that keeps both asked sides, aspect kept: 100 x 75. dwebp -resize
  // is the same scaler.
  ASSERT_EQ(reduced.Width(), 100);
  ASSERT_EQ(reduced.Height(), 75);
  ASSERT_TRUE(Shell("dwebp " + Quoted(dir.File("x.webp")) + " -resize 100 75 -nodither -o " +
                    Quoted(dir.File("theirs.png"))));
  EXPECT_EQ(vltest::MaxChannelDifference(reduced, vltest::Loaded(dir.File("theirs.png"))), 0);
  // Asked for more than there is, it decodes at full size.
  ReadWebpReduced(vltest::AsBytes(bytes), 800, 10, reduced);
  // Width 800 would need a scale of 2, so it is held at 1. The bitmap still held the 100 x 75
  // result, which this decode has to replace.
  EXPECT_EQ(reduced.Width(), 400);
  EXPECT_EQ(reduced.Height(), 300);
}

// Saved files open in dwebp and ImageMagick: lossy within a stated PSNR, lossless exactly.
TEST(WebpCodec, SavedFilesOpenElsewhere) {
  VL_NEED_TOOL("dwebp");
  VL_NEED_TOOL("identify");
  TempDir dir;
  const TEffectsBitmap picture = vltest::PhotoLike(123, 77);
  const struct {
    const char* Name;
    TWebpSaveOptions Save;
    // Lowest PSNR accepted, in decibels. Identical pictures have no error and so an infinite PSNR,
    // which makes INFINITY a demand for exact pixels.
    double MinPsnr;
  } cases[] = {{"q90.webp", {false, 90}, 30.0},
               {"q50.webp", {false, 50}, 27.0},
               {"lossless.webp", {true, 90}, INFINITY}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(c.Name);
    vltest::WriteFileBytes(
        path, vltest::WriteToMemory([&](std::FILE* out) { WriteWebp(picture, out, c.Save); }));
    // Decoding with dwebp instead of our reader keeps a mistake shared by our reader and writer
    // from cancelling out.
    ASSERT_TRUE(Shell("dwebp " + Quoted(path) + " -nodither -o " + Quoted(dir.File("theirs.png"))));
    const TXBitmap theirs = vltest::Loaded(dir.File("theirs.png"));
    ASSERT_EQ(theirs.Width(), 123);
    EXPECT_GE(vltest::Psnr(picture, theirs), c.MinPsnr);
    // For ImageMagick only success counts: magick.png is never compared.
    EXPECT_TRUE(Shell("identify " + Quoted(path)));
    EXPECT_TRUE(Shell("convert " + Quoted(path) + " " + Quoted(dir.File("magick.png"))));
  }
}

TEST(WebpCodec, SaveToFileIsLossyUnlessTheFileWasLossless) {
  VL_NEED_TOOL("dwebp");
  TempDir dir;
  TXBitmap picture = vltest::PhotoLike(64, 48);
  // The upper-case extension must select WebP too. If the file loaded as another format, the
  // reference cast below would throw std::bad_cast.
  picture.SaveToFile(dir.File("a.WEBP"));
  const TXBitmap lossy = vltest::Loaded(dir.File("a.WEBP"));
  EXPECT_FALSE(dynamic_cast<const TWebpLoadOptions&>(*lossy.LoadOptions()).Lossless);
  EXPECT_GE(vltest::Psnr(picture, lossy), 30.0);

  // A picture that was never loaded saves as lossy, as shown above, so the lossless file has to
  // come from WriteWebp directly.
  vltest::WriteFileBytes(dir.File("b.webp"), vltest::WriteToMemory([&](std::FILE* out) {
                           WriteWebp(picture, out, {true, 0});
                         }));
  TXBitmap opened = vltest::Loaded(dir.File("b.webp"));
  // No option is passed here: the choice of lossless comes from what loading b.webp left in the
  // bitmap. One lossy step would break the exact match with the original picture.
  opened.SaveToFile(dir.File("c.webp"));
  EXPECT_TRUE(vltest::SamePixels(vltest::Loaded(dir.File("c.webp")), picture));
}

TEST(WebpCodec, DamagedFileNamesTheFileAndTheReason) {
  VL_NEED_TOOL("cwebp");
  TempDir dir;
  vltest::PhotoLike(64, 48).SaveToFile(dir.File("src.png"));
  ASSERT_TRUE(
      Shell("cwebp -q 80 " + Quoted(dir.File("src.png")) + " -o " + Quoted(dir.File("x.webp"))));
  const std::string whole = vltest::ReadFileBytes(dir.File("x.webp"));
  // Half the file keeps its beginning, so it is still recognised as WebP and the failure comes
  // from the missing data.
  vltest::WriteFileBytes(dir.File("cut.webp"), whole.substr(0, whole.size() / 2));
  // A size unlike the file's 64 x 48, so the width check at the end shows that a failed load
  // leaves the old picture in place.
  TXBitmap kept(3, 2);
  const std::string message =
      vltest::MessageOf<ECodecError>([&] { kept.LoadFromFile(dir.File("cut.webp")); });
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(message.rfind("Cannot read the WebP file \"" + dir.File("cut.webp") + "\": ", 0), 0u)
      << message;
  EXPECT_NE(message.find("ends before the picture does"), std::string::npos) << message;
  EXPECT_EQ(kept.Width(), 3);
}

TEST(WebpCodec, SizesBeyondTheLimitsAreRefusedBeforeDecoding) {
  VL_NEED_TOOL("cwebp");
  TempDir dir;
  vltest::PhotoLike(300, 200).SaveToFile(dir.File("src.png"));
  ASSERT_TRUE(
      Shell("cwebp -q 80 " + Quoted(dir.File("src.png")) + " -o " + Quoted(dir.File("x.webp"))));
  const std::string bytes = vltest::ReadFileBytes(dir.File("x.webp"));
  TXBitmap out;
  std::unique_ptr<TGraphicLoadOptions> options;
  // The picture is 300 wide, one more than the 299 passed here. The refusal is an EInvalidGraphic,
  // and the bitmap must still be empty afterwards.
  const std::string message = vltest::MessageOf<EInvalidGraphic>([&] {
    ReadWebp(vltest::AsBytes(bytes), out, options, {299, 1000000});
  });
  EXPECT_NE(message.find("too large"), std::string::npos) << message;
  EXPECT_TRUE(out.Empty());
}

TEST(WebpCodec, SniffsTheRiffForm) {
  // The explicit length is needed because the size field contains zero bytes; without it the
  // string would end after five characters.
  EXPECT_TRUE(IsWebp(vltest::AsBytes(std::string("RIFF\x10\0\0\0WEBPVP8 ", 16))));
  // The same RIFF container with another form type, so checking the first four bytes alone is not
  // enough.
  EXPECT_FALSE(IsWebp(vltest::AsBytes(std::string("RIFF\x10\0\0\0WAVEfmt ", 16))));
  // Eleven bytes, one short of the 12 that "RIFF", the size and "WEBP" take up: a short input must
  // give false.
  EXPECT_FALSE(IsWebp(vltest::AsBytes(std::string("RIFF\x10\0\0\0WEB", 11))));
}

}  // namespace
