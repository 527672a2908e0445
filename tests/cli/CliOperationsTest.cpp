// SPDX-License-Identifier: GPL-3.0-or-later
// Each pipeline operation of vermilux-cli gives the same picture as the library call.
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/ExifOrientation.h"
#include "imaging/PictureMetadata.h"
#include "imaging/XBitmap.h"
#include "tests/support/ExifJpeg.h"
#include "tests/support/TempDir.h"

namespace {

using vl::TEffectsBitmap;

// Runs the command-line program through the shell and compares the file it writes with the result
// of the library. In the table suite, each case pairs an argument string with the equivalent
// library calls; both start from the same generated picture and must agree byte for byte. The
// remaining tests check exit codes for bad input, and how an orientation tag in a JPEG is applied,
// rewritten or stripped.
struct CliCase {
  const char* Name;
  // Pasted into a shell command as it stands. A # inside a word, as in 30:#102030, is passed on,
  // but a value beginning with # would start a shell comment, so that one carries its own quotes.
  std::string Arguments;
  // Changes the picture in place, making the same calls in the same order as the arguments.
  std::function<void(TEffectsBitmap&)> Library;
};

// Gives the same pixels at each call, so input and expectation can be built separately. The
// unequal sides show up exchanged dimensions, and no two axes share a pattern. The third component
// wraps at 256: at (36, 22) the product 792 is stored as 24.
TEffectsBitmap TestPicture() {
  TEffectsBitmap p(37, 23);
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x)
      p.SetPixel(x, y,
                 vl::RGBColor(static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                              static_cast<std::uint8_t>(x * y)));
  return p;
}

// The value from system is a wait status, not the exit code, and has to be unpacked. An abnormal
// end gives -1, which matches none of the codes 0, 1 and 2 that the tests expect.
int RunCli(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class CliOperations : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliOperations, SameAsTheLibrary) {
  const CliCase& c = GetParam();
  vltest::TempDir dir;
  // BMP on both sides, since a lossy format would spoil the comparison of bytes.
  const std::string in = dir.File("in.bmp"), out = dir.File("out.bmp");
  TestPicture().SaveToFile(in);
  // VL_CLI is a string macro with the program to run. Paths are joined in without quotes, so they
  // must not contain spaces.
  ASSERT_EQ(RunCli(std::string(VL_CLI) + " " + in + " " + c.Arguments + " -o " + out), 0);

  TEffectsBitmap expected = TestPicture();
  c.Library(expected);
  TEffectsBitmap got;
  got.LoadFromFile(out);
  // The sizes must match first, because the loop below reads both pictures by the width and height
  // of one.
  ASSERT_EQ(got.Width(), expected.Width());
  ASSERT_EQ(got.Height(), expected.Height());
  // Three bytes for each pixel; anything a row may hold beyond its width is left out.
  for (int y = 0; y < got.Height(); ++y)
    ASSERT_EQ(0, std::memcmp(got.ScanLine(y), expected.ScanLine(y), got.Width() * 3)) << y;
}

using Placement = TEffectsBitmap::TCanvasPlacement;
// Cases that omit an optional part fix its default: white for the background of rotate and
// enlarge, the top left corner for the placement. The pipeline case mirrors before it rotates, and
// the other order would give a different picture.
INSTANTIATE_TEST_SUITE_P(
    Table, CliOperations,
    ::testing::Values(
        CliCase{"Flip", "--flip", [](TEffectsBitmap& p) { p.Flip(); }},
        CliCase{"Mirror", "--mirror", [](TEffectsBitmap& p) { p.Mirror(); }},
        CliCase{"Rotate", "--rotate 30:#102030",
                [](TEffectsBitmap& p) { p.Rotate(30, vl::RGBColor(0x10, 0x20, 0x30)); }},
        CliCase{"RotateWhite", "--rotate 90", [](TEffectsBitmap& p) { p.Rotate(90, vl::clWhite); }},
        CliCase{"Resize", "--resize 50x9", [](TEffectsBitmap& p) { p.Resize(50, 9); }},
        CliCase{"Resample", "--resample 20x40", [](TEffectsBitmap& p) { p.Resample(20, 40); }},
        CliCase{"EnlargeCentred", "--enlarge 60x30:#FF0000:centre",
                [](TEffectsBitmap& p) {
                  p.EnlargeCanvas(60, 30, vl::RGBColor(255, 0, 0), Placement::Centred);
                }},
        CliCase{
            "Enlarge", "--enlarge 40x40",
            [](TEffectsBitmap& p) { p.EnlargeCanvas(40, 40, vl::clWhite, Placement::TopLeft); }},
        CliCase{"Brightness", "--brightness -35", [](TEffectsBitmap& p) { p.Brighten(-35); }},
        CliCase{"Gamma", "--gamma 2.2", [](TEffectsBitmap& p) { p.GammaCorrect(2.2); }},
        CliCase{"Rgb", "--rgb 10,-20,30", [](TEffectsBitmap& p) { p.AdjustRGB(10, -20, 30); }},
        CliCase{"GreyScale", "--greyscale", [](TEffectsBitmap& p) { p.GreyScale(); }},
        CliCase{"Negative", "--negative", [](TEffectsBitmap& p) { p.Negative(); }},
        CliCase{"Blur", "--blur 2.5", [](TEffectsBitmap& p) { p.Blur(2.5); }},
        CliCase{"Replace", "--replace '#000000:#00FF00:40'",
                [](TEffectsBitmap& p) {
                  p.ReplaceColourAll(vl::clBlack, vl::RGBColor(0, 255, 0), 40);
                }},
        CliCase{"Fill", "--fill 3,4:#0000FF:30",
                [](TEffectsBitmap& p) { p.FloodFill(3, 4, vl::RGBColor(0, 0, 255), 30); }},
        CliCase{"PipelineInOrderOnOneThread", "--threads 1 --mirror --negative --rotate 90",
                [](TEffectsBitmap& p) {
                  p.Mirror();
                  p.Negative();
                  p.Rotate(90, vl::clWhite);
                }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(CliOperations, MalformedValuesAreUsageErrorsAndWriteNothing) {
  vltest::TempDir dir;
  const std::string in = dir.File("in.bmp"), out = dir.File("out.bmp");
  TestPicture().SaveToFile(in);
  // Missing parts, wrong separators, words for numbers, a negative size, hexadecimal and a zero
  // thread count must all end with code 1, and the output file must not even be created.
  for (const char* bad :
       {"--resize 10", "--resize axb", "--rotate 30:red", "--rgb 1,2", "--gamma x",
        "--fill 1:#000000:3", "--threads 0", "--blur", "--resize -5x3", "--resample 0x10"}) {
    EXPECT_EQ(RunCli(std::string(VL_CLI) + " " + in + " " + bad + " -o " + out + " 2>/dev/null"), 1)
        << bad;
    EXPECT_FALSE(std::filesystem::exists(out)) << bad;
  }
  // A value the picture rejects is a failed operation.
  EXPECT_EQ(
      RunCli(std::string(VL_CLI) + " " + in + " --fill 99,99:#000000:3 -o " + out + " 2>/dev/null"),
      2);
  // The fill point 99,99 is well formed but outside the 37 x 23 picture, so the failure comes only
  // when the operation runs; no file may be left then either.
  EXPECT_FALSE(std::filesystem::exists(out));
}

// A JPEG tagged to be turned clockwise is reported, and converted, with its sides exchanged.
TEST(CliOperations, OrientedJpegIsUprightInInfoAndConversion) {
  vltest::TempDir dir;
  const std::string plain = dir.File("plain.jpg"), turned = dir.File("turned.jpg");
  TestPicture().SaveToFile(plain);
  // The same compressed picture with an Exif block added; 6 is the orientation value for a quarter
  // turn clockwise.
  vltest::WriteFileBytes(
      turned, vltest::WithApp1(vltest::ReadFileBytes(plain), vltest::ExifOrientationBlock(6)));

  std::FILE* info = ::popen((std::string(VL_CLI) + " info " + turned).c_str(), "r");
  ASSERT_NE(info, nullptr);
  char line[256] = {};
  const bool got = std::fgets(line, sizeof line, info) != nullptr;
  // Closed before the check on the line read, so that a failed read does not leave the pipe open.
  EXPECT_EQ(::pclose(info), 0);
  ASSERT_TRUE(got);
  EXPECT_STREQ(line, "JPEG 23x37\n");

  const std::string out = dir.File("out.bmp");
  ASSERT_EQ(RunCli(std::string(VL_CLI) + " " + turned + " -o " + out), 0);
  TEffectsBitmap converted, expected;
  converted.LoadFromFile(out);
  // Loaded from the untagged JPEG rather than generated, because compression has changed the
  // pixels; both sides now decode the same data.
  expected.LoadFromFile(plain);
  expected.Rotate(90, vl::clWhite);
  ASSERT_EQ(converted.Width(), 23);
  ASSERT_EQ(converted.Height(), 37);
  for (int y = 0; y < converted.Height(); ++y)
    ASSERT_EQ(0, std::memcmp(converted.ScanLine(y), expected.ScanLine(y), 23 * 3)) << y;
}

TEST(CliOperations, ConversionKeepsTheExifUprightUnlessStripped) {
  vltest::TempDir dir;
  const std::string plain = dir.File("plain.jpg"), turned = dir.File("turned.jpg");
  TestPicture().SaveToFile(plain);
  vltest::WriteFileBytes(
      turned, vltest::WithApp1(vltest::ReadFileBytes(plain), vltest::ExifOrientationBlock(6)));
  const std::string kept = dir.File("kept.jpg"), stripped = dir.File("stripped.jpg");
  ASSERT_EQ(RunCli(std::string(VL_CLI) + " " + turned + " -o " + kept), 0);
  ASSERT_EQ(RunCli(std::string(VL_CLI) + " " + turned + " --strip -o " + stripped), 0);

  const std::vector<std::uint8_t> exif = vl::ReadPictureMetadata(kept).Exif;
  ASSERT_FALSE(exif.empty());
  // The metadata reader returns the block without its Exif header, while the orientation function
  // expects it, so the six bytes are put back in front.
  std::vector<std::uint8_t> app1 = {'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), exif.begin(), exif.end());
  EXPECT_EQ(vl::ExifOrientation(vl::TBytes(app1)), vl::kExifUpright);
  // With --strip no metadata at all may remain, not just no orientation.
  EXPECT_TRUE(vl::ReadPictureMetadata(stripped).Empty());
  vl::TXBitmap back;
  back.LoadFromFile(kept);
  // The stored pixels are already turned to 23 x 37; had the tag stayed at 6, loading would
  // exchange the sides again and give 37.
  EXPECT_EQ(back.Width(), 23) << "the kept orientation must not turn the picture again";
}

}  // namespace
