// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/LosslessTurn.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/ExifOrientation.h"
#include "imaging/Transforms.h"
#include "tests/support/ExifJpeg.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"

namespace {

using vl::TEdgeChoice;
using vl::TFileTurn;
using Bytes = std::vector<std::uint8_t>;

Bytes ToBytes(const std::string& s) {
  return {s.begin(), s.end()};
}
std::string ToString(const Bytes& b) {
  return {b.begin(), b.end()};
}

// A JPEG of noisy stripes (every block differs) in the given sampling.
std::string EncodeTestJpeg(int width, int height, int subsampling) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width * height * 3));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        rgb[static_cast<std::size_t>((y * width + x) * 3 + c)] =
            static_cast<unsigned char>((x * 7 + y * 13 + c * 50 + (x * y) % 31) & 0xFF);
  tjhandle handle = tjInitCompress();
  unsigned char* out = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(
      tjCompress2(handle, rgb.data(), width, 0, height, TJPF_RGB, &out, &size, subsampling, 85, 0),
      0);
  std::string jpeg(reinterpret_cast<const char*>(out), size);
  tjFree(out);
  tjDestroy(handle);
  return jpeg;
}

// The marker segment `marker` with the contents, length included.
std::string Segment(unsigned marker, const std::string& contents) {
  const std::size_t length = contents.size() + 2;
  std::string s{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                static_cast<char>(length & 0xFF)};
  return s + contents;
}

// Exif with the orientation, XMP, an ICC profile chunk, an IPTC block and a comment, behind
// the JFIF marker.
std::string WithMetadata(const std::string& jpeg, int orientation) {
  const std::size_t app0End =
      4 + (static_cast<std::uint8_t>(jpeg[4]) << 8 | static_cast<std::uint8_t>(jpeg[5]));
  const std::string metadata =
      Segment(0xE1, vltest::ExifOrientationBlock(static_cast<unsigned>(orientation))) +
      Segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 42)) +
      Segment(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(200, '\x5A')) +
      Segment(0xED, std::string("Photoshop 3.0\0", 14) + "8BIM") + Segment(0xFE, "a comment");
  return jpeg.substr(0, app0End) + metadata + jpeg.substr(app0End);
}

struct TSegmentInfo {
  unsigned Marker;
  std::string Bytes;
};

// The segments before the first scan, and the rest from the scan header on.
std::vector<TSegmentInfo> Segments(const std::string& jpeg, std::string* scan = nullptr) {
  std::vector<TSegmentInfo> out;
  std::size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    const unsigned marker = static_cast<std::uint8_t>(jpeg[at + 1]);
    if (marker == 0xDA) {
      if (scan) *scan = jpeg.substr(at);
      break;
    }
    const std::size_t length = 2 + (static_cast<std::uint8_t>(jpeg[at + 2]) << 8 |
                                    static_cast<std::uint8_t>(jpeg[at + 3]));
    out.push_back({marker, jpeg.substr(at, length)});
    at += length;
  }
  return out;
}

std::string ScanOf(const std::string& jpeg) {
  std::string scan;
  Segments(jpeg, &scan);
  return scan;
}

std::vector<std::string> MetadataOf(const std::string& jpeg) {
  std::vector<std::string> out;
  for (const TSegmentInfo& s : Segments(jpeg))
    if ((s.Marker >= 0xE0 && s.Marker <= 0xEF) || s.Marker == 0xFE) out.push_back(s.Bytes);
  return out;
}

int OrientationOf(const std::string& jpeg) {
  for (const TSegmentInfo& s : Segments(jpeg))
    if (s.Marker == 0xE1 && s.Bytes.compare(4, 6, std::string("Exif\0\0", 6)) == 0)
      return vl::ExifOrientation(vl::TBytes(
          reinterpret_cast<const std::uint8_t*>(s.Bytes.data()) + 4, s.Bytes.size() - 4));
  return 0;
}

std::string Turn(const std::string& jpeg, TFileTurn turn, TEdgeChoice edge = TEdgeChoice::Trim) {
  const Bytes in = ToBytes(jpeg);
  return ToString(vl::TurnJpeg(in, turn, edge));
}

// What jpegtran makes of the file with the arguments.
std::string Jpegtran(const vltest::TempDir& dir, const std::string& jpeg, const std::string& args) {
  vltest::WriteFileBytes(dir.File("in.jpg"), jpeg);
  const std::string command = "jpegtran -copy all " + args + " -outfile '" + dir.File("out.jpg") +
                              "' '" + dir.File("in.jpg") + "'";
  if (std::system(command.c_str()) != 0) return {};
  return vltest::ReadFileBytes(dir.File("out.jpg"));
}

bool HaveJpegtran() {
  return std::system("command -v jpegtran >/dev/null 2>&1") == 0;
}

struct TJpegtranCase {
  int Orientation;
  TFileTurn Turn;
  const char* Args;  // the same turn of the stored picture
  int Width, Height, Subsampling;
};

class LosslessTurnMatchesJpegtran : public ::testing::TestWithParam<TJpegtranCase> {};

TEST_P(LosslessTurnMatchesJpegtran, ScanDataMetadataAndOrientation) {
  if (!HaveJpegtran()) GTEST_SKIP() << "jpegtran is not installed";
  const TJpegtranCase& c = GetParam();
  vltest::TempDir dir;
  const std::string original =
      WithMetadata(EncodeTestJpeg(c.Width, c.Height, c.Subsampling), c.Orientation);
  const std::string turned = Turn(original, c.Turn);
  const std::string expected = Jpegtran(dir, original, c.Args);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ScanOf(turned), ScanOf(expected));
  EXPECT_EQ(OrientationOf(turned), 1);
  // Every marker is there, in its order, byte for byte apart from the orientation.
  const std::string upright = WithMetadata(EncodeTestJpeg(c.Width, c.Height, c.Subsampling), 1);
  EXPECT_EQ(MetadataOf(turned), MetadataOf(upright));
}

INSTANTIATE_TEST_SUITE_P(
    Turns, LosslessTurnMatchesJpegtran,
    ::testing::Values(
        TJpegtranCase{1, TFileTurn::RotateRight, "-rotate 90", 64, 48, TJSAMP_420},
        TJpegtranCase{1, TFileTurn::RotateLeft, "-rotate 270", 64, 48, TJSAMP_422},
        TJpegtranCase{1, TFileTurn::Flip, "-flip vertical", 64, 48, TJSAMP_444},
        TJpegtranCase{1, TFileTurn::Mirror, "-flip horizontal", 64, 48, TJSAMP_420},
        // The orientation is folded into the turn.
        TJpegtranCase{6, TFileTurn::RotateRight, "-rotate 180", 64, 48, TJSAMP_420},
        TJpegtranCase{5, TFileTurn::Mirror, "-rotate 90", 64, 48, TJSAMP_420},
        TJpegtranCase{3, TFileTurn::Flip, "-flip horizontal", 64, 48, TJSAMP_420},
        TJpegtranCase{8, TFileTurn::RotateRight, "", 64, 48, TJSAMP_420},
        TJpegtranCase{7, TFileTurn::Upright, "-transverse", 64, 48, TJSAMP_420},
        // Partial blocks at the edges, trimmed as jpegtran trims them.
        TJpegtranCase{1, TFileTurn::RotateRight, "-rotate 90 -trim", 61, 45, TJSAMP_420},
        TJpegtranCase{1, TFileTurn::Mirror, "-flip horizontal -trim", 61, 45, TJSAMP_422}));

TEST(LosslessTurn, FourRightTurnsGiveTheOriginalScanData) {
  const std::string original = WithMetadata(EncodeTestJpeg(64, 48, TJSAMP_420), 1);
  std::string turned = original;
  for (int i = 0; i < 4; ++i)
    turned = Turn(turned, TFileTurn::RotateRight);
  EXPECT_EQ(ScanOf(turned), ScanOf(original));
  EXPECT_EQ(MetadataOf(turned), MetadataOf(original));
}

// The plan's edge test against TurboJPEG's own: a perfect transform fails exactly where the
// plan says the edge would be trimmed. Each orientation's Upright covers one of the eight.
struct TEdgeCase {
  int Width, Height, Subsampling;
};

class LosslessTurnEdge : public ::testing::TestWithParam<TEdgeCase> {};

TEST_P(LosslessTurnEdge, PlanAgreesWithPerfectTransform) {
  const TEdgeCase& c = GetParam();
  const std::string stored = EncodeTestJpeg(c.Width, c.Height, c.Subsampling);
  tjhandle handle = tjInitTransform();
  for (int orientation = 1; orientation <= 8; ++orientation) {
    const Bytes jpeg = ToBytes(WithMetadata(stored, orientation));
    const std::optional<vl::TJpegTurnPlan> plan = vl::PlanJpegTurn(jpeg, TFileTurn::Upright);
    ASSERT_TRUE(plan);
    tjtransform transform{};
    transform.op = plan->Operation;
    transform.options = TJXOPT_PERFECT;
    unsigned char* out = nullptr;
    unsigned long size = 0;
    const int failed = tjTransform(handle, jpeg.data(), jpeg.size(), 1, &out, &size, &transform, 0);
    tjFree(out);
    EXPECT_EQ(plan->TrimsEdge, failed != 0) << "orientation " << orientation;
  }
  tjDestroy(handle);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, LosslessTurnEdge,
    ::testing::Values(TEdgeCase{64, 48, TJSAMP_420}, TEdgeCase{61, 48, TJSAMP_420},
                      TEdgeCase{64, 45, TJSAMP_420}, TEdgeCase{61, 45, TJSAMP_422},
                      TEdgeCase{60, 44, TJSAMP_440}, TEdgeCase{61, 45, TJSAMP_444},
                      TEdgeCase{57, 40, TJSAMP_GRAY}));

TEST(LosslessTurn, ReencodeKeepsEveryPixelAndMarker) {
  const std::string original = WithMetadata(EncodeTestJpeg(61, 45, TJSAMP_444), 6);
  const Bytes in = ToBytes(original);
  ASSERT_FALSE(vl::PlanJpegTurn(in, TFileTurn::RotateLeft)->TrimsEdge);
  // Orientation 6 and a right turn make a half turn, which needs both edges whole.
  ASSERT_TRUE(vl::PlanJpegTurn(in, TFileTurn::RotateRight)->TrimsEdge);
  const std::string turned = Turn(original, TFileTurn::RotateRight, TEdgeChoice::Reencode);
  tjhandle handle = tjInitDecompress();
  int width = 0, height = 0, sampling = 0, colours = 0;
  ASSERT_EQ(tjDecompressHeader3(handle, reinterpret_cast<const unsigned char*>(turned.data()),
                                turned.size(), &width, &height, &sampling, &colours),
            0);
  tjDestroy(handle);
  EXPECT_EQ(width, 61);
  EXPECT_EQ(height, 45);
  EXPECT_EQ(OrientationOf(turned), 1);
  std::vector<std::string> metadata = MetadataOf(turned);
  EXPECT_EQ(metadata, MetadataOf(WithMetadata(EncodeTestJpeg(61, 45, TJSAMP_444), 1)));
  // The pixels are the stored ones turned half round, within the losses of one encoding.
  vl::TXBitmap stored, result, expected;
  vltest::TempDir dir;
  vltest::WriteFileBytes(dir.File("stored.jpg"), EncodeTestJpeg(61, 45, TJSAMP_444));
  vltest::WriteFileBytes(dir.File("turned.jpg"), turned);
  stored.LoadFromFile(dir.File("stored.jpg"));
  result.LoadFromFile(dir.File("turned.jpg"));
  vl::RotatePicture(stored, expected, 180, vl::clBlack);
  int worst = 0;
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 61; ++x)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int{result.ScanLine(y)[x * 3 + c]} -
                                         int{expected.ScanLine(y)[x * 3 + c]}));
  EXPECT_LE(worst, 32);  // quality 95 on sharp noise; a wrong turn is off by a hundred
}

TEST(LosslessTurn, FileOfOtherFormatIsDecodedTurnedAndSaved) {
  vltest::TempDir dir;
  const std::string file = dir.File("p.png");
  vl::TEffectsBitmap picture = vltest::Filled(5, 3, vl::clBlack);
  picture.ScanLine(0)[0] = 200;  // one marked pixel
  vltest::MakePicture(file, picture);
  EXPECT_EQ(vl::TurnPictureFile(file, TFileTurn::Upright, TEdgeChoice::Skip),
            vl::TTurnOutcome::Unchanged);
  EXPECT_EQ(vl::TurnPictureFile(file, TFileTurn::RotateRight, TEdgeChoice::Skip),
            vl::TTurnOutcome::Turned);
  vl::TXBitmap turned, expected;
  turned.LoadFromFile(file);
  vl::TransposePicture(picture, expected, vl::TTransposition::Clockwise);
  EXPECT_TRUE(vltest::SamePixels(turned, expected));
}

TEST(LosslessTurn, SkipLeavesAFileThatWouldBeTrimmed) {
  vltest::TempDir dir;
  const std::string file = dir.File("edge.jpg");
  const std::string original = WithMetadata(EncodeTestJpeg(61, 45, TJSAMP_420), 1);
  vltest::WriteFileBytes(file, original);
  EXPECT_TRUE(vl::TurnTrimsEdge(file, TFileTurn::RotateRight));
  EXPECT_EQ(vl::TurnPictureFile(file, TFileTurn::RotateRight, TEdgeChoice::Skip),
            vl::TTurnOutcome::Skipped);
  EXPECT_EQ(vltest::ReadFileBytes(file), original);
  // An upright tag and no turn: nothing to write.
  EXPECT_EQ(vl::TurnPictureFile(file, TFileTurn::Upright, TEdgeChoice::Trim),
            vl::TTurnOutcome::Unchanged);
  EXPECT_EQ(vltest::ReadFileBytes(file), original);
}

// A process turning the file over and over is killed at an arbitrary moment: the file is
// always one of its four turns, complete, and nothing else is left in the directory.
TEST(LosslessTurn, FileKilledMidWriteIsOldOrNew) {
  vltest::TempDir dir;
  const std::string file = dir.File("photo.jpg");
  const std::string original = WithMetadata(EncodeTestJpeg(512, 384, TJSAMP_420), 1);
  std::set<std::string> turns;
  std::string turned = original;
  for (int i = 0; i < 4; ++i) {
    turns.insert(turned);
    turned = Turn(turned, TFileTurn::RotateRight);
  }
  vltest::WriteFileBytes(file, original);
  for (int round = 0; round < 5; ++round) {
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    const pid_t child = fork();
    if (child == 0) {
      alarm(20);
      for (;;)
        vl::TurnPictureFile(file, TFileTurn::RotateRight, TEdgeChoice::Trim);
    }
    // Killed once it has replaced the file a number of times that differs from round to round.
    int replaced = 0;
    ino_t last = before.st_ino;
    while (replaced < 3 + round) {
      struct stat now {};
      if (stat(file.c_str(), &now) == 0 && now.st_ino != last) {
        last = now.st_ino;
        ++replaced;
      }
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_TRUE(turns.count(vltest::ReadFileBytes(file)) == 1) << "round " << round;
    // A kill between linking the complete file under its temporary name and the rename over
    // the picture leaves that complete copy behind (the next save into the directory removes
    // it); nothing else may be there.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
      if (entry.path() == file) continue;
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.rfind(".photo.jpg.vltmp-", 0), 0u) << name;
      EXPECT_EQ(turns.count(vltest::ReadFileBytes(entry.path().string())), 1u) << name;
      std::filesystem::remove(entry.path());
    }
  }
}

}  // namespace

namespace {

TEST(LosslessTurn, TransparentGifKeepsItsTransparentColour) {
  vltest::TempDir dir;
  const std::string file = dir.File("t.gif");
  vl::TEffectsBitmap picture = vltest::Filled(6, 4, vl::clWhite);
  picture.SetPixel(0, 0, vl::clBlack);
  auto options = std::make_unique<vl::TGifLoadOptions>();
  options->Transparent = true;
  options->TransparentColour = vl::clWhite;
  picture.SetLoadOptions(std::move(options));
  vltest::MakePicture(file, picture);
  ASSERT_EQ(vl::TurnPictureFile(file, TFileTurn::Mirror, TEdgeChoice::Skip),
            vl::TTurnOutcome::Turned);
  vl::TXBitmap turned;
  turned.LoadFromFile(file);
  const auto* kept = dynamic_cast<const vl::TGifLoadOptions*>(turned.LoadOptions());
  ASSERT_NE(kept, nullptr);
  EXPECT_TRUE(kept->Transparent);
  EXPECT_EQ(kept->TransparentColour, vl::clWhite);
  EXPECT_EQ(turned.Pixel(5, 0), vl::clBlack);
}

// A lossless picture whose name says JPEG is not written back as one.
TEST(LosslessTurn, FileWhoseContentIsNotItsNamesFormatIsLeftAlone) {
  vltest::TempDir dir;
  vltest::MakePicture(dir.File("p.png"), 5, 3);
  const std::string misnamed = dir.File("p.bmp");
  std::filesystem::rename(dir.File("p.png"), misnamed);
  const std::string before = vltest::ReadFileBytes(misnamed);
  EXPECT_THROW(vl::TurnPictureFile(misnamed, TFileTurn::RotateLeft, TEdgeChoice::Skip),
               vl::EInvalidGraphic);
  EXPECT_EQ(vltest::ReadFileBytes(misnamed), before);
}

}  // namespace

namespace {

// A header that claims more pixels than any picture may have is refused before the transform
// allocates its coefficients.
TEST(LosslessTurn, PictureTooLargeToOpenIsNotTurned) {
  std::string jpeg = EncodeTestJpeg(16, 16, TJSAMP_444);
  const std::size_t sof = jpeg.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  for (std::size_t at : {sof + 5, sof + 7}) {  // height, then width: 60000 each
    jpeg[at] = static_cast<char>(60000 >> 8);
    jpeg[at + 1] = static_cast<char>(60000 & 0xFF);
  }
  const std::string message =
      vltest::MessageOf<vl::EInvalidGraphic>([&] { Turn(jpeg, TFileTurn::RotateRight); });
  EXPECT_NE(message.find("too large"), std::string::npos) << message;
}

}  // namespace
