// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG XL reader against libjxl's own djxl on files made by cjxl (lossy, lossless, alpha,
// 16 bits, a recompressed JPEG), the orientation the file declares, and the writer's round trip.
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

// The encoders' sources, and the photo as a JPEG too.
void MakeSources(const TempDir& dir) {
  vltest::MakeEncoderSources(dir);
  vltest::PhotoLike(64, 48).SaveToFile(dir.File("src.jpg"));
}

struct TJxlVariant {
  const char* Name;
  const char* Source;
  const char* CjxlOptions;
};

class JxlVariants : public ::testing::TestWithParam<TJxlVariant> {};

// djxl writes 16-bit PNGs for deep pictures, which our PNG reader rounds to 8 bits; alpha is
// laid on white by the same rule: one level apart at most.
TEST_P(JxlVariants, DecodeAsDjxlDoes) {
  VL_NEED_TOOL("cjxl");
  VL_NEED_TOOL("djxl");
  VL_NEED_TOOL("convert");
  TempDir dir;
  MakeSources(dir);
  const TJxlVariant& v = GetParam();
  const std::string jxl = dir.File("x.jxl");
  ASSERT_TRUE(Shell(std::string("cjxl ") + Quoted(dir.File(v.Source)) + " " + Quoted(jxl) + " " +
                    v.CjxlOptions));
  ASSERT_TRUE(Shell("djxl " + Quoted(jxl) + " " + Quoted(dir.File("theirs.png"))));
  TXBitmap ours;
  ASSERT_EQ(ours.LoadFromFile(jxl), TPictureFormat::Jxl);
  EXPECT_LE(vltest::MaxChannelDifference(ours, vltest::Loaded(dir.File("theirs.png"))), 1);
}

INSTANTIATE_TEST_SUITE_P(Table, JxlVariants,
                         ::testing::Values(TJxlVariant{"Lossy", "src.png", "-d 1.5"},
                                           TJxlVariant{"Lossless", "src.png", "-d 0"},
                                           TJxlVariant{"Deep", "deep.png", "-d 0"},
                                           TJxlVariant{"Alpha", "alpha.png", "-d 1"},
                                           TJxlVariant{"RecompressedJpeg", "src.jpg", ""}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(JxlCodec, SavedFilesOpenElsewhereWithinTheStatedQuality) {
  VL_NEED_TOOL("djxl");
  TempDir dir;
  const TEffectsBitmap picture = vltest::PhotoLike(96, 64);
  picture.SaveToFile(dir.File("x.JXL"));
  ASSERT_TRUE(Shell("djxl " + Quoted(dir.File("x.JXL")) + " " + Quoted(dir.File("t.png"))));
  const TXBitmap theirs = vltest::Loaded(dir.File("t.png"));
  // Distance 1 on a noisy picture.
  EXPECT_GE(vltest::Psnr(picture, theirs), 28.0);
  EXPECT_LE(vltest::MaxChannelDifference(vltest::Loaded(dir.File("x.JXL")), theirs), 1);
  vltest::WriteFileBytes(dir.File("l.jxl"), vltest::WriteToMemory([&](std::FILE* out) {
                           WriteJxl(picture, out, 100);
                         }));
  EXPECT_TRUE(vltest::SamePixels(vltest::Loaded(dir.File("l.jxl")), picture));
  int w = 0, h = 0;
  const std::string bytes = vltest::ReadFileBytes(dir.File("l.jxl"));
  ReadJxlSize(vltest::AsBytes(bytes), w, h);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 64);
}

TEST(JxlCodec, DamagedFileNamesTheFileAndTheReason) {
  VL_NEED_TOOL("cjxl");
  TempDir dir;
  MakeSources(dir);
  ASSERT_TRUE(
      Shell("cjxl " + Quoted(dir.File("src.png")) + " " + Quoted(dir.File("x.jxl")) + " -d 1"));
  const std::string whole = vltest::ReadFileBytes(dir.File("x.jxl"));
  vltest::WriteFileBytes(dir.File("cut.jxl"), whole.substr(0, whole.size() / 2));
  TXBitmap kept(3, 2);
  // A file cut short says so, and libjxl prints nothing of its own about it.
  testing::internal::CaptureStderr();
  const std::string message =
      vltest::MessageOf<ECodecError>([&] { kept.LoadFromFile(dir.File("cut.jxl")); });
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(message, "Cannot read the JPEG XL file \"" + dir.File("cut.jxl") +
                         "\": Invalid JPEG XL: the file ends before the picture does.");
  EXPECT_EQ(kept.Width(), 3);
}

TEST(JxlCodec, SizesBeyondTheLimitsAreRefusedBeforeDecoding) {
  VL_NEED_TOOL("cjxl");
  TempDir dir;
  MakeSources(dir);
  ASSERT_TRUE(
      Shell("cjxl " + Quoted(dir.File("src.png")) + " " + Quoted(dir.File("x.jxl")) + " -d 1"));
  const std::string bytes = vltest::ReadFileBytes(dir.File("x.jxl"));
  TXBitmap out;
  std::unique_ptr<TGraphicLoadOptions> options;
  const std::string message = vltest::MessageOf<EInvalidGraphic>([&] {
    ReadJxl(vltest::AsBytes(bytes), out, options, {63, 100000});
  });
  EXPECT_NE(message.find("too large"), std::string::npos) << message;
  EXPECT_TRUE(out.Empty());
}

TXBitmap DecodedByDjxl(const TempDir& dir, const std::string& jxl) {
  EXPECT_TRUE(Shell("djxl " + Quoted(jxl) + " " + Quoted(dir.File("theirs.png"))));
  return vltest::Loaded(dir.File("theirs.png"));
}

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
  vltest::PhotoLike(640, 480).SaveToFile(dir.File("src.png"));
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
}  // namespace
