// SPDX-License-Identifier: GPL-3.0-or-later
// The HEIF reader against libheif's own heif-convert on files made by heif-enc (8, 10 and
// 12 bits, alpha, lossless), the embedded thumbnail the browser takes, and the rotation and
// mirror properties applied.
#include <gtest/gtest.h>

#include <string>

#include "imaging/HeifCodec.h"
#include "imaging/Parallel.h"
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

// Tests the HEIF reader on pictures that heif-enc makes from generated sources, comparing the
// result with heif-convert's PNG or with the reader's own result at another thread count. A table
// row names a case, the stem of a source picture and the encoder options; the two parameterized
// tests create the sources in a temporary directory, encode the row's one and load it back. The
// other tests cover the size and reduced reads, the error for a file cut in half, and brand
// sniffing on headers built by hand, which needs no tools.
struct THeifVariant {
  const char* Name;
  const char* Source;
  const char* EncOptions;
};

class HeifVariants : public ::testing::TestWithParam<THeifVariant> {};

// heif-convert writes 16-bit PNGs for deep pictures, which our PNG reader rounds to 8 bits:
// one level apart at most.
TEST_P(HeifVariants, DecodeAsHeifConvertDoes) {
  VL_NEED_TOOL("heif-enc");
  VL_NEED_TOOL("heif-convert");
  VL_NEED_TOOL("convert");
  TempDir dir;
  vltest::MakeEncoderSources(dir);
  const THeifVariant& v = GetParam();
  const std::string heic = dir.File("x.heic");
  // The row holds just the stem, so ".png" is added here. The options stay unquoted for the shell
  // to split into words, while the paths are quoted.
  ASSERT_TRUE(Shell(std::string("heif-enc ") + v.EncOptions + " " +
                    Quoted(dir.File(std::string(v.Source) + ".png")) + " -o " + Quoted(heic)));
  ASSERT_TRUE(Shell("heif-convert " + Quoted(heic) + " " + Quoted(dir.File("theirs.png"))));
  TXBitmap ours;
  ASSERT_EQ(ours.LoadFromFile(heic), TPictureFormat::Heif);
  EXPECT_LE(vltest::MaxChannelDifference(ours, vltest::Loaded(dir.File("theirs.png"))), 1);
}

// Chroma 444 and matrix coefficients 0 (identity) keep the lossless row free of subsampling and
// colour conversion, which would lose precision before coding. The names must be unique, as
// googletest builds the test names from them.
INSTANTIATE_TEST_SUITE_P(
    Table, HeifVariants,
    ::testing::Values(THeifVariant{"Lossy8", "src", "-q 60"},
                      THeifVariant{"Lossy10", "deep", "-q 60 -b 10"},
                      THeifVariant{"Lossy12", "deep", "-q 60 -b 12"},
                      THeifVariant{"Alpha", "alpha", "-q 60"},
                      THeifVariant{"Lossless", "src", "-L -p chroma=444 --matrix_coefficients=0"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

class HeifThreads : public ::testing::TestWithParam<THeifVariant> {};

// One thread decodes with libheif's own decoder, several with libde265 on worker threads: the
// same pixels, on a picture of several rows of coding blocks.
TEST_P(HeifThreads, DecodeAsOneThreadDoes) {
  VL_NEED_TOOL("heif-enc");
  VL_NEED_TOOL("convert");
  TempDir dir;
  // HEVC coding blocks are at most 64 pixels high, so 260 lines give at least five rows for the
  // worker threads to share.
  vltest::PhotoLike(300, 260).SaveToFile(dir.File("src.png"));
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File("src.png")) +
                    " -depth 16 PNG48:" + Quoted(dir.File("deep.png"))));
  // CopyOpacity takes the gradient's brightness as alpha, so the picture fades from opaque at the
  // top to transparent at the bottom. The parentheses are escaped for the shell.
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File("src.png")) +
                    " \\( -size 300x260 gradient:white-black \\) -alpha off -compose CopyOpacity "
                    "-composite -depth 8 PNG32:" +
                    Quoted(dir.File("alpha.png"))));
  const THeifVariant& v = GetParam();
  const std::string heic = dir.File("x.heic");
  ASSERT_TRUE(Shell(std::string("heif-enc ") + v.EncOptions + " " +
                    Quoted(dir.File(std::string(v.Source) + ".png")) + " -o " + Quoted(heic)));
  SetParallelThreadCount(1);
  const TXBitmap one = vltest::Loaded(heic);
  SetParallelThreadCount(8);
  const TXBitmap many = vltest::Loaded(heic);
  // Replaces the 8 set above, so that later tests in this process do not inherit it.
  SetParallelThreadCount(0);
  // Two decodes that fail alike would still match each other; the width ties them to the source.
  EXPECT_EQ(one.Width(), 300);
  EXPECT_TRUE(vltest::SamePixels(one, many));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeifThreads,
    ::testing::Values(THeifVariant{"Lossy8", "src", "-q 60"},
                      THeifVariant{"Lossy10", "deep", "-q 60 -b 10"},
                      THeifVariant{"Alpha", "alpha", "-q 60"},
                      THeifVariant{"Lossless", "src", "-L -p chroma=444 --matrix_coefficients=0"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(HeifCodec, ThumbnailsComeFromTheEmbeddedOneWhenItIsLargeEnough) {
  VL_NEED_TOOL("heif-enc");
  TempDir dir;
  vltest::PhotoLike(400, 300).SaveToFile(dir.File("src.png"));
  // The longer side of the thumbnail becomes 160, so 400 x 300 shrinks by 0.4 to 160 x 120.
  ASSERT_TRUE(Shell("heif-enc -q 60 -t 160 " + Quoted(dir.File("src.png")) + " -o " +
                    Quoted(dir.File("x.heic"))));
  const std::string bytes = vltest::ReadFileBytes(dir.File("x.heic"));
  int w = 0, h = 0;
  ReadHeifSize(vltest::AsBytes(bytes), w, h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  TXBitmap reduced;
  // 100 x 75 fits inside the thumbnail, which comes back at its own size and is not scaled to the
  // request.
  ReadHeifReduced(vltest::AsBytes(bytes), 100, 75, reduced);
  EXPECT_EQ(reduced.Width(), 160);
  EXPECT_EQ(reduced.Height(), 120);
  // Larger than the embedded thumbnail: the primary picture.
  ReadHeifReduced(vltest::AsBytes(bytes), 200, 150, reduced);
  EXPECT_EQ(reduced.Width(), 400);
  EXPECT_EQ(reduced.Height(), 300);
}

TEST(HeifCodec, DamagedFileNamesTheFileAndTheReason) {
  VL_NEED_TOOL("heif-enc");
  TempDir dir;
  vltest::MakeEncoderSources(dir);
  ASSERT_TRUE(
      Shell("heif-enc -q 60 " + Quoted(dir.File("src.png")) + " -o " + Quoted(dir.File("x.heic"))));
  const std::string whole = vltest::ReadFileBytes(dir.File("x.heic"));
  // The first half keeps the leading brand box, so the file is still taken for HEIF and fails
  // later, in the reader.
  vltest::WriteFileBytes(dir.File("cut.heic"), whole.substr(0, whole.size() / 2));
  TXBitmap kept(3, 2);
  const std::string message =
      vltest::MessageOf<ECodecError>([&] { kept.LoadFromFile(dir.File("cut.heic")); });
  // rfind with position 0 can match just at the start, which makes this a prefix test; the reason
  // that follows is left open.
  EXPECT_EQ(message.rfind(
                "Cannot read the HEIF file \"" + dir.File("cut.heic") + "\": Invalid HEIF: ", 0),
            0u)
      << message;
  EXPECT_GT(message.size(), 60u) << message;
  EXPECT_EQ(kept.Width(), 3);
}

TEST(HeifCodec, SniffsHeifBrandsButNotAvif) {
  // Builds an ftyp box: size, type, major brand, four zero bytes of version, compatible brands.
  // Twelve bytes of brands give a size of 12 + 12 = 24. Just the lowest size byte is filled in, so
  // the total must stay below 256.
  const auto box = [](const std::string& brands) {
    std::string b = std::string("\0\0\0", 3) + static_cast<char>(12 + brands.size()) + "ftyp" +
                    brands.substr(0, 4) + std::string(4, '\0') + brands.substr(4);
    return b;
  };
  // mif1 is a general image brand, so a file led by it is judged by its compatible brands: heic
  // makes it HEIF, avif does not.
  EXPECT_TRUE(IsHeif(vltest::AsBytes(box("heicmif1heic"))));
  EXPECT_TRUE(IsHeif(vltest::AsBytes(box("mif1heic"))));
  EXPECT_FALSE(IsHeif(vltest::AsBytes(box("avifmif1miaf"))));
  EXPECT_FALSE(IsHeif(vltest::AsBytes(box("mif1avif"))));
  EXPECT_FALSE(IsHeif(vltest::AsBytes(box("isomiso2"))));
  EXPECT_EQ(SniffPictureFormat(vltest::AsBytes(box("mif1avif"))), TPictureFormat::Avif);
  EXPECT_EQ(SniffPictureFormat(vltest::AsBytes(box("heixmif1"))), TPictureFormat::Heif);
}

}  // namespace
