// SPDX-License-Identifier: GPL-3.0-or-later
// What a file says of its colours: the embedded profile of each format read from the headers,
// damaged descriptions ignored, the coded descriptions of HEIF and AVIF files made into
// profiles, and the conversion of Display P3 pictures against ImageMagick and lcms2's tools.
#include "imaging/PictureColour.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include "imaging/ColourProfile.h"
#include "imaging/PictureMetadata.h"
#include "tests/imaging/ExternalDecoders.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ColourCharts.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TestNames.h"

namespace {

using vl::TCodedColour;
using vl::TPictureColour;
using vl::TPictureFormat;
using vl::TXBitmap;
using vltest::TempDir;

std::vector<std::uint8_t> FileBytes(const std::string& path) {
  const std::string bytes = vltest::ReadFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// ---- embedded profiles ----------------------------------------------------------------------

struct SavedCase {
  const char* Extension;
  TPictureFormat Format;
};

class EmbeddedProfile : public ::testing::TestWithParam<SavedCase> {};

// A profile written into the file by the save (through exiv2) is the one read back, from the
// file and from its bytes in memory.
TEST_P(EmbeddedProfile, IsReadBackAsItWasWritten) {
  TempDir dir;
  const std::string path = dir.File(std::string("p3.") + GetParam().Extension);
  vl::TPictureMetadata metadata;
  metadata.Icc = vltest::DisplayP3Profile();
  vl::WritePictureFile(vltest::ColourChart(), path, metadata);
  const TPictureColour colour = vl::ReadPictureColour(path);
  EXPECT_EQ(colour.Icc, metadata.Icc);
  EXPECT_FALSE(colour.Coded);
  const std::vector<std::uint8_t> bytes = FileBytes(path);
  EXPECT_EQ(vl::ReadPictureColour(vl::TBytes(bytes), GetParam().Format).Icc, metadata.Icc);

  const std::string plain = dir.File(std::string("plain.") + GetParam().Extension);
  vl::WritePictureFile(vltest::ColourChart(), plain, vl::TPictureMetadata{});
  EXPECT_TRUE(vl::ReadPictureColour(plain).Empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, EmbeddedProfile,
                         ::testing::Values(SavedCase{"jpg", TPictureFormat::Jpeg},
                                           SavedCase{"png", TPictureFormat::Png},
                                           SavedCase{"tif", TPictureFormat::Tiff}),
                         [](const auto& caseInfo) { return caseInfo.param.Extension; });

// A profile large enough to be cut into several APP2 pieces comes back whole.
TEST(EmbeddedProfile, JpegProfileInSeveralPiecesIsJoined) {
  TempDir dir;
  vl::TPictureMetadata metadata;
  metadata.Icc = vltest::DisplayP3Profile();
  // lcms2 need not read it, the bytes are what matters; its header says its new size.
  constexpr std::uint32_t kSize = 150000;
  metadata.Icc.resize(kSize, 0x5A);
  for (int i = 0; i < 4; ++i)
    metadata.Icc[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(kSize >> (24 - 8 * i));
  vl::WritePictureFile(vltest::ColourChart(), dir.File("big.jpg"), metadata);
  EXPECT_EQ(vl::ReadPictureColour(dir.File("big.jpg")).Icc, metadata.Icc);
}

// WebP keeps its profile in an ICCP chunk, which our save does not write: ImageMagick does.
TEST(EmbeddedProfile, WebpChunkIsRead) {
  VL_NEED_TOOL("convert");
  TempDir dir;
  vltest::WriteChartAndProfiles(dir);
  ASSERT_TRUE(vltest::MakeP3Picture(dir, "p3.webp"));
  EXPECT_EQ(vl::ReadPictureColour(dir.File("p3.webp")).Icc, FileBytes(dir.File("p3.icc")));
}

// A JPEG's pieces, a PNG's compressed profile and a TIFF's tag damaged: none, never a throw.
TEST(EmbeddedProfile, DamagedDescriptionsGiveNone) {
  TempDir dir;
  vl::TPictureMetadata metadata;
  metadata.Icc = vltest::DisplayP3Profile();
  for (const char* extension : {"jpg", "png", "tif"}) {
    const std::string path = dir.File(std::string("p3.") + extension);
    vl::WritePictureFile(vltest::ColourChart(), path, metadata);
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    const TPictureFormat format = vl::ReadPictureHeader(path).Format;
    // Every cut of the file's first part: a profile comes back whole or not at all.
    for (std::size_t size = 0; size < std::min<std::size_t>(bytes.size(), 4096); size += 7) {
      const TPictureColour colour = vl::ReadPictureColour(vl::TBytes(bytes.data(), size), format);
      EXPECT_TRUE(colour.Icc.empty() || colour.Icc == metadata.Icc) << extension << " " << size;
    }
    // Each byte of the description changed in turn.
    for (std::size_t at = 0; at < std::min<std::size_t>(bytes.size(), 1200); ++at) {
      std::vector<std::uint8_t> damaged = bytes;
      damaged[at] ^= 0xFF;
      EXPECT_NO_THROW(vl::ReadPictureColour(vl::TBytes(damaged), format)) << extension << at;
    }
  }
}

TEST(EmbeddedProfile, JpegPiecesMissingOrTwiceGiveNone) {
  // SOI, then APP2 pieces "1 of 2" twice: the second piece never comes.
  std::vector<std::uint8_t> jpeg = {0xFF, 0xD8};
  const auto addPiece = [&](int number, int count) {
    const std::string name = "ICC_PROFILE";
    const std::size_t length = 2 + name.size() + 1 + 2 + 4;
    jpeg.insert(jpeg.end(), {0xFF, 0xE2, 0, static_cast<std::uint8_t>(length)});
    jpeg.insert(jpeg.end(), name.begin(), name.end());
    jpeg.insert(jpeg.end(), {0, static_cast<std::uint8_t>(number), static_cast<std::uint8_t>(count),
                             1, 2, 3, 4});
  };
  addPiece(1, 2);
  addPiece(1, 2);
  jpeg.insert(jpeg.end(), {0xFF, 0xD9});
  EXPECT_TRUE(vl::ReadPictureColour(vl::TBytes(jpeg), TPictureFormat::Jpeg).Empty());
  jpeg.resize(2);
  addPiece(2, 2);
  EXPECT_TRUE(vl::ReadPictureColour(vl::TBytes(jpeg), TPictureFormat::Jpeg).Empty());
  jpeg.resize(2);
  addPiece(1, 1);
  EXPECT_EQ(vl::ReadPictureColour(vl::TBytes(jpeg), TPictureFormat::Jpeg).Icc,
            (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// ---- coded colour descriptions -------------------------------------------------------------

/// The sRGB value a grey of `level` becomes through the coded description.
int ShownGrey(const TCodedColour& coded, std::uint8_t level) {
  TPictureColour colour;
  colour.Coded = coded;
  const auto transform = vl::SrgbTransformFor(colour);
  if (!transform) return -1;
  std::uint8_t pixel[3] = {level, level, level};
  transform->Convert(pixel, pixel, 1);
  EXPECT_NEAR(pixel[0], pixel[2], 1) << "a grey stays grey";
  return pixel[1];
}

struct TransferCase {
  const char* Name;
  int Transfer;
  int Grey128;  ///< worked out from the curves' formulas; -1 for shown unconverted
};

class CodedTransfer : public ::testing::TestWithParam<TransferCase> {};

// The curves: a mid grey through each transfer into sRGB, with the BT.709 primaries.
TEST_P(CodedTransfer, MidGreyBecomesWhatTheCurvesGive) {
  const int shown = ShownGrey({1, GetParam().Transfer, 6, true}, 128);
  if (GetParam().Grey128 < 0)
    EXPECT_EQ(shown, -1);
  else
    EXPECT_NEAR(shown, GetParam().Grey128, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, CodedTransfer,
    ::testing::Values(TransferCase{"Srgb", 13, -1}, TransferCase{"Bt709", 1, 140},
                      TransferCase{"Bt2020", 14, 140}, TransferCase{"Gamma22", 4, 129},
                      TransferCase{"Gamma28", 5, 106}, TransferCase{"Linear", 8, 188},
                      TransferCase{"Pq", 16, -1}, TransferCase{"Hlg", 18, -1},
                      TransferCase{"Unspecified", 2, -1}),
    [](const auto& caseInfo) { return caseInfo.param.Name; });

// The Display P3 description gives the conversion the P3 profile gives.
TEST(CodedColour, DisplayP3IsTheP3Profile) {
  TPictureColour coded;
  coded.Coded = TCodedColour{12, 13, 6, true};
  const auto fromCode = vl::SrgbTransformFor(coded);
  const std::vector<std::uint8_t> p3 = vltest::DisplayP3Profile();
  const auto fromProfile = vl::SrgbTransformFor(vl::TBytes(p3));
  ASSERT_NE(fromCode, nullptr);
  ASSERT_NE(fromProfile, nullptr);
  const TXBitmap chart = vltest::ColourChart();
  EXPECT_LE(vltest::MaxChannelDifference(fromCode->Converted(chart), fromProfile->Converted(chart)),
            1);
}

// Wider primaries pull a saturated colour further in: BT.2020 more than P3, P3 more than
// none; the old NTSC primaries (the wide photo space's green) are wide too.
TEST(CodedColour, WiderPrimariesDesaturateMore) {
  const auto redOf = [](int primaries) {
    TPictureColour colour;
    colour.Coded = TCodedColour{primaries, 13, 6, true};
    std::uint8_t pixel[3] = {60, 60, 200};  // blue, green, red
    if (const auto transform = vl::SrgbTransformFor(colour)) transform->Convert(pixel, pixel, 1);
    return pixel[2] - pixel[1];
  };
  EXPECT_GT(redOf(9), redOf(12));
  EXPECT_GT(redOf(12), redOf(1));
  EXPECT_GT(redOf(4), redOf(1));
  EXPECT_EQ(redOf(2), redOf(1)) << "unspecified primaries are shown as they are";
  EXPECT_TRUE(vl::CodedColourProfile({1, 13, 6, true}).empty()) << "sRGB itself";
  EXPECT_TRUE(vl::CodedColourProfile({99, 13, 6, true}).empty());
}

// An ICC profile wins over the coded description; one lcms2 cannot read leaves the coded one.
TEST(CodedColour, ProfileWinsOverTheCode) {
  TPictureColour both;
  both.Icc = vltest::WideGamutProfile();
  both.Coded = TCodedColour{12, 13, 6, true};
  EXPECT_EQ(vl::SrgbTransformFor(both), vl::SrgbTransformFor(vl::TBytes(both.Icc)));
  both.Icc = {1, 2, 3};
  TPictureColour coded;
  coded.Coded = both.Coded;
  EXPECT_EQ(vl::SrgbTransformFor(both), vl::SrgbTransformFor(coded));
}

// ---- HEIF and AVIF files --------------------------------------------------------------------

TEST(FileColour, AvifCodedDescriptionAndProfile) {
  VL_NEED_TOOL("avifenc");
  TempDir dir;
  vltest::WriteChartAndProfiles(dir);
  const std::string chart = vltest::Quoted(dir.File("chart.png"));
  ASSERT_TRUE(vltest::Shell("avifenc -s 9 --cicp 12/13/6 " + chart + " " +
                            vltest::Quoted(dir.File("coded.avif"))));
  const TPictureColour coded = vl::ReadPictureColour(dir.File("coded.avif"));
  EXPECT_TRUE(coded.Icc.empty());
  ASSERT_TRUE(coded.Coded);
  EXPECT_EQ(coded.Coded->Primaries, 12);
  EXPECT_EQ(coded.Coded->Transfer, 13);
  EXPECT_EQ(coded.Coded->Matrix, 6);

  ASSERT_TRUE(vltest::Shell("avifenc -s 9 --icc " + vltest::Quoted(dir.File("p3.icc")) + " " +
                            chart + " " + vltest::Quoted(dir.File("profiled.avif"))));
  EXPECT_EQ(vl::ReadPictureColour(dir.File("profiled.avif")).Icc, FileBytes(dir.File("p3.icc")));
}

// A coded description has no place in the formats a picture is saved to: it goes there as the
// profile it stands for, and sRGB as none.
TEST(FileColour, CodedDescriptionIsSavedAsItsProfile) {
  VL_NEED_TOOL("avifenc");
  TempDir dir;
  vltest::WriteChartAndProfiles(dir);
  const std::string chart = vltest::Quoted(dir.File("chart.png"));
  ASSERT_TRUE(vltest::Shell("avifenc -s 9 --cicp 12/13/6 " + chart + " " +
                            vltest::Quoted(dir.File("p3.avif"))));
  ASSERT_TRUE(vltest::Shell("avifenc -s 9 --cicp 1/13/6 " + chart + " " +
                            vltest::Quoted(dir.File("srgb.avif"))));
  EXPECT_TRUE(vl::ReadPictureMetadata(dir.File("srgb.avif")).Icc.empty());

  const vl::TPictureMetadata metadata = vl::ReadPictureMetadata(dir.File("p3.avif"));
  ASSERT_FALSE(metadata.Icc.empty());
  const TXBitmap picture = vltest::Loaded(dir.File("p3.avif"));
  const auto byCode = vl::SrgbTransformFor(vl::ReadPictureColour(dir.File("p3.avif")));
  const auto byProfile = vl::SrgbTransformFor(vl::TBytes(metadata.Icc));
  ASSERT_TRUE(byCode && byProfile);
  EXPECT_TRUE(vltest::SamePixels(byProfile->Converted(picture), byCode->Converted(picture)));

  vl::WritePictureFile(picture, dir.File("saved.png"), metadata);
  EXPECT_EQ(vl::ReadPictureColour(dir.File("saved.png")).Icc, metadata.Icc);
}

/// A HEIF file with a coded colour description, written through libheif (its tool writes
/// none). The encoder runs in a child process: x265 keeps an allocation to the end of the
/// process, which the leak checker would take for ours.
bool WriteCodedHeif(const std::string& path, const TCodedColour& coded) {
  const vltest::TChildResult result = vltest::RunInChild([&](std::string&) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code !=
        heif_error_Ok)
      return 2;
    heif_image* image = nullptr;
    heif_image_create(64, 64, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
    heif_image_add_plane(image, heif_channel_interleaved, 64, 64, 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int i = 0; i < 64 * stride; ++i)
      plane[i] = static_cast<std::uint8_t>(i);
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->color_primaries = static_cast<heif_color_primaries>(coded.Primaries);
    nclx->transfer_characteristics = static_cast<heif_transfer_characteristics>(coded.Transfer);
    nclx->matrix_coefficients = static_cast<heif_matrix_coefficients>(coded.Matrix);
    nclx->full_range_flag = coded.FullRange ? 1 : 0;
    heif_image_set_nclx_color_profile(image, nclx);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->output_nclx_profile = nclx;
    // Else libheif leaves the colour box out for the sake of one platform's reader.
    options->macOS_compatibility_workaround_no_nclx_profile = 0;
    heif_image_handle* handle = nullptr;
    const bool written =
        heif_context_encode_image(context, image, encoder, options, &handle).code ==
            heif_error_Ok &&
        heif_context_write_to_file(context, path.c_str()).code == heif_error_Ok;
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_nclx_color_profile_free(nclx);
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);
    return written ? 0 : 3;
  });
  return result.Code == 0;
}

TEST(FileColour, HeifCodedDescriptionAndProfile) {
  VL_NEED_TOOL("heif-enc");
  VL_NEED_TOOL("convert");
  TempDir dir;
  ASSERT_TRUE(WriteCodedHeif(dir.File("coded.heic"), {9, 1, 9, true}));
  const TPictureColour coded = vl::ReadPictureColour(dir.File("coded.heic"));
  EXPECT_TRUE(coded.Icc.empty());
  ASSERT_TRUE(coded.Coded);
  EXPECT_EQ(*coded.Coded, (TCodedColour{9, 1, 9, true}));

  // heif-enc takes the profile of the PNG it encodes (which ImageMagick may have rewritten).
  vltest::WriteChartAndProfiles(dir);
  ASSERT_TRUE(vltest::MakeP3Picture(dir, "p3.png"));
  ASSERT_TRUE(vltest::Shell("heif-enc -o " + vltest::Quoted(dir.File("profiled.heic")) + " " +
                            vltest::Quoted(dir.File("p3.png"))));
  const std::vector<std::uint8_t> carried = vl::ReadPictureColour(dir.File("p3.png")).Icc;
  ASSERT_FALSE(carried.empty());
  EXPECT_EQ(vl::ReadPictureColour(dir.File("profiled.heic")).Icc, carried);
}

// ---- Display P3 pictures against the tools ---------------------------------------------------

/// Our conversion of a picture file to sRGB, as the view shows it.
TXBitmap ShownInSrgb(const std::string& path) {
  const TXBitmap picture = vltest::Loaded(path);
  const auto transform = vl::SrgbTransformFor(vl::ReadPictureColour(path));
  EXPECT_NE(transform, nullptr) << path;
  return transform ? transform->Converted(picture) : picture;
}

/// The largest channel difference inside the patches (a two-pixel margin left out, where a
/// lossy coder's ringing differs between encoders).
int PatchInsideDifference(const TXBitmap& a, const TXBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int most = 0;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x) {
      const int px = x % vltest::kChartPatch, py = y % vltest::kChartPatch;
      if (px < 2 || py < 2 || px >= vltest::kChartPatch - 2 || py >= vltest::kChartPatch - 2)
        continue;
      for (int c = 0; c < 3; ++c)
        most = std::max(most, std::abs(a.ScanLine(y)[3 * x + c] - b.ScanLine(y)[3 * x + c]));
    }
  return most;
}

class P3Picture : public ::testing::TestWithParam<const char*> {};

// Within 2 levels of what ImageMagick's conversion to sRGB gives.
TEST_P(P3Picture, ShownWithinTwoLevelsOfImageMagick) {
  VL_NEED_TOOL("convert");
  TempDir dir;
  vltest::WriteChartAndProfiles(dir);
  const std::string name = std::string("p3.") + GetParam();
  ASSERT_TRUE(vltest::MakeP3Picture(dir, name));
  ASSERT_TRUE(vltest::ImageMagickSrgb(dir, name, "reference.png"));
  const TXBitmap shown = ShownInSrgb(dir.File(name));
  EXPECT_LE(vltest::MaxChannelDifference(shown, vltest::Loaded(dir.File("reference.png"))), 2);
  // And nothing like the file's own pixels: the test would pass unconverted otherwise.
  EXPECT_GT(vltest::MaxChannelDifference(shown, vltest::Loaded(dir.File(name))), 10);
}

INSTANTIATE_TEST_SUITE_P(Formats, P3Picture, ::testing::Values("jpg", "png", "tif", "webp"),
                         [](const auto& caseInfo) { return std::string(caseInfo.param); });

// An AVIF file whose colours are given as coded Display P3 (no profile), coded losslessly
// from the P3 picture's pixels, is shown as ImageMagick shows that picture through its profile.
TEST(P3Picture, CodedAvifShownWithinTwoLevelsOfImageMagick) {
  VL_NEED_TOOL("convert");
  VL_NEED_TOOL("avifenc");
  TempDir dir;
  vltest::WriteChartAndProfiles(dir);
  ASSERT_TRUE(vltest::MakeP3Picture(dir, "p3.png"));
  ASSERT_TRUE(vltest::ImageMagickSrgb(dir, "p3.png", "reference.png"));
  ASSERT_TRUE(vltest::Shell("convert " + vltest::Quoted(dir.File("p3.png")) + " +profile icc " +
                            vltest::Quoted(dir.File("bare.png"))));
  ASSERT_TRUE(vltest::Shell("avifenc -s 9 -l --cicp 12/13/0 " +
                            vltest::Quoted(dir.File("bare.png")) + " " +
                            vltest::Quoted(dir.File("coded.avif"))));
  ASSERT_EQ(vltest::MaxChannelDifference(vltest::Loaded(dir.File("coded.avif")),
                                         vltest::Loaded(dir.File("p3.png"))),
            0)
      << "coded losslessly";
  EXPECT_LE(vltest::MaxChannelDifference(ShownInSrgb(dir.File("coded.avif")),
                                         vltest::Loaded(dir.File("reference.png"))),
            2);
}

// A JPEG XL file coded losslessly from the P3 picture keeps its profile, and is shown as
// ImageMagick shows that picture.
TEST(P3Picture, JxlShownWithinTwoLevelsOfImageMagick) {
  VL_NEED_TOOL("convert");
  VL_NEED_TOOL("cjxl");
  TempDir dir;
  vltest::WriteChartAndProfiles(dir);
  ASSERT_TRUE(vltest::MakeP3Picture(dir, "p3.png"));
  ASSERT_TRUE(vltest::ImageMagickSrgb(dir, "p3.png", "reference.png"));
  ASSERT_TRUE(vltest::Shell("cjxl -d 0 " + vltest::Quoted(dir.File("p3.png")) + " " +
                            vltest::Quoted(dir.File("p3.jxl"))));
  EXPECT_LE(vltest::MaxChannelDifference(ShownInSrgb(dir.File("p3.jxl")),
                                         vltest::Loaded(dir.File("reference.png"))),
            2);
}

// Within 2 levels of lcms2's own tools: jpgicc re-encodes a JPEG (its patches' insides are
// compared), tificc converts a TIFF losslessly.
TEST(P3Picture, ShownWithinTwoLevelsOfLcmsTools) {
  VL_NEED_TOOL("convert");
  VL_NEED_TOOL("jpgicc");
  VL_NEED_TOOL("tificc");
  TempDir dir;
  vltest::WriteChartAndProfiles(dir);
  ASSERT_TRUE(vltest::MakeP3Picture(dir, "p3.jpg"));
  ASSERT_TRUE(vltest::MakeP3Picture(dir, "p3.tif"));
  const std::string srgb = vltest::Quoted(dir.File("srgb.icc"));
  ASSERT_TRUE(vltest::Shell("jpgicc -q 100 -o " + srgb + " " + vltest::Quoted(dir.File("p3.jpg")) +
                            " " + vltest::Quoted(dir.File("jpgicc.jpg"))));
  ASSERT_TRUE(vltest::Shell("tificc -o " + srgb + " " + vltest::Quoted(dir.File("p3.tif")) + " " +
                            vltest::Quoted(dir.File("tificc.tif"))));
  EXPECT_LE(PatchInsideDifference(ShownInSrgb(dir.File("p3.jpg")),
                                  vltest::Loaded(dir.File("jpgicc.jpg"))),
            2);
  EXPECT_LE(vltest::MaxChannelDifference(ShownInSrgb(dir.File("p3.tif")),
                                         vltest::Loaded(dir.File("tificc.tif"))),
            2);
}

}  // namespace
