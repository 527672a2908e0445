// SPDX-License-Identifier: GPL-3.0-or-later
// The camera raw reader on small DNG files built here: the demosaiced picture against
// LibRaw's own dcraw_emu, the camera's orientation, and the embedded preview taken when it is
// full size (the editor) or large enough (thumbnails).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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

// One directory entry of a little-endian TIFF: its value inline (at most four bytes) or in
// the data area after the directories.
struct TEntry {
  unsigned Tag;
  unsigned Type;  // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL, 10 SRATIONAL
  std::uint32_t Count;
  std::string Value;  // the bytes of the value
};

std::string Shorts(std::vector<unsigned> values) {
  vltest::TByteWriter w;
  for (unsigned v : values)
    w.U16(v);
  return w.Bytes;
}
std::string Long(std::uint32_t v) {
  return vltest::TByteWriter().U32(v).Bytes;
}
std::string Rationals(std::vector<int> numerators) {
  vltest::TByteWriter w;
  for (int n : numerators)
    w.U32(static_cast<std::uint32_t>(n)).U32(1);
  return w.Bytes;
}

// The directories laid out from offset 8, each pointing at the next, their long values and
// then the pixel strips after them. `strips[i]` is directory i's one strip.
std::string LayOutTiff(std::vector<std::vector<TEntry>> ifds,
                       const std::vector<std::string>& strips) {
  std::size_t ifdBytes = 0;
  for (const auto& ifd : ifds)
    ifdBytes += 2 + 12 * (ifd.size() + 2) + 4;  // + strip offsets/counts
  std::string data;
  const std::size_t dataAt = 8 + ifdBytes;
  std::size_t stripAt = dataAt;
  for (const auto& ifd : ifds)
    for (const TEntry& e : ifd)
      if (e.Value.size() > 4) stripAt += e.Value.size() + (e.Value.size() & 1);
  vltest::TByteWriter out;
  out.Raw(std::string("II*\0", 4)).U32(8);
  std::string area;
  for (std::size_t i = 0; i < ifds.size(); ++i) {
    std::vector<TEntry> ifd = ifds[i];
    ifd.push_back({273, 4, 1, Long(static_cast<std::uint32_t>(stripAt))});
    ifd.push_back({279, 4, 1, Long(static_cast<std::uint32_t>(strips[i].size()))});
    stripAt += strips[i].size();
    std::sort(ifd.begin(), ifd.end(),
              [](const TEntry& a, const TEntry& b) { return a.Tag < b.Tag; });
    out.U16(static_cast<unsigned>(ifd.size()));
    for (const TEntry& e : ifd) {
      out.U16(e.Tag).U16(e.Type).U32(e.Count);
      if (e.Value.size() <= 4) {
        out.Raw(e.Value + std::string(4 - e.Value.size(), '\0'));
      } else {
        out.U32(static_cast<std::uint32_t>(dataAt + area.size()));
        area += e.Value;
        if (area.size() & 1) area += '\0';
      }
    }
    const bool last = i + 1 == ifds.size();
    out.U32(last ? 0 : static_cast<std::uint32_t>(out.Bytes.size() + 4));
  }
  std::string file = out.Bytes + area;
  for (const std::string& strip : strips)
    file += strip;
  return file;
}

// The picture as 16-bit RGB samples, and the directory describing them as a linear DNG (no
// mosaic) with the camera's orientation.
std::string RawSamples(const TXBitmap& picture) {
  std::string raw;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint8_t* p = picture.ScanLine(y) + 3 * x;
      raw += Shorts({p[2] * 257u, p[1] * 257u, p[0] * 257u});
    }
  return raw;
}
std::vector<TEntry> RawDirectory(const TXBitmap& picture, unsigned orientation) {
  const auto w = static_cast<std::uint32_t>(picture.Width()),
             h = static_cast<std::uint32_t>(picture.Height());
  return {
      {254, 4, 1, Long(0)},
      {256, 4, 1, Long(w)},
      {257, 4, 1, Long(h)},
      {258, 3, 3, Shorts({16, 16, 16})},
      {259, 3, 1, Shorts({1})},
      {262, 3, 1, Shorts({34892})},
      {271, 2, 5, std::string("Test", 5)},
      {272, 2, 4, std::string("Cam", 4)},
      {274, 3, 1, Shorts({orientation})},
      {277, 3, 1, Shorts({3})},
      {278, 4, 1, Long(h)},
      {284, 3, 1, Shorts({1})},
      {50706, 1, 4, std::string("\x01\x04\0\0", 4)},
      {50708, 2, 9, std::string("Test Cam", 9)},
      {50721, 10, 9, Rationals({1, 0, 0, 0, 1, 0, 0, 0, 1})},
      {50728, 5, 3, Rationals({1, 1, 1})},
      {50778, 3, 1, Shorts({21})},
  };
}

// A linear DNG of the picture with the camera's orientation and, when given, an uncompressed
// 8-bit preview in a second directory.
std::string LinearDng(const TXBitmap& picture, unsigned orientation,
                      const std::optional<TXBitmap>& preview) {
  std::vector<std::vector<TEntry>> ifds{RawDirectory(picture, orientation)};
  std::vector<std::string> strips{RawSamples(picture)};
  if (preview) {
    std::string rgb;
    for (int y = 0; y < preview->Height(); ++y)
      for (int x = 0; x < preview->Width(); ++x) {
        const std::uint8_t* p = preview->ScanLine(y) + 3 * x;
        rgb +=
            std::string{static_cast<char>(p[2]), static_cast<char>(p[1]), static_cast<char>(p[0])};
      }
    ifds.push_back({
        {254, 4, 1, Long(1)},
        {256, 4, 1, Long(static_cast<std::uint32_t>(preview->Width()))},
        {257, 4, 1, Long(static_cast<std::uint32_t>(preview->Height()))},
        {258, 3, 3, Shorts({8, 8, 8})},
        {259, 3, 1, Shorts({1})},
        {262, 3, 1, Shorts({2})},
        {277, 3, 1, Shorts({3})},
        {278, 4, 1, Long(static_cast<std::uint32_t>(preview->Height()))},
        {284, 3, 1, Shorts({1})},
    });
    strips.push_back(rgb);
  }
  return LayOutTiff(ifds, strips);
}

// The picture's JPEG file as libjpeg writes it.
std::string JpegBytes(const TXBitmap& picture) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* stream = open_memstream(&buffer, &size);
  WriteJpeg(picture, stream);
  std::fclose(stream);
  std::string bytes(buffer, size);
  std::free(buffer);
  return bytes;
}

// A linear DNG of the picture whose second directory is a JPEG preview, as cameras write it.
std::string DngWithJpegPreview(const TXBitmap& picture, const TXBitmap& preview) {
  std::vector<TEntry> jpeg{
      {254, 4, 1, Long(1)},
      {256, 4, 1, Long(static_cast<std::uint32_t>(preview.Width()))},
      {257, 4, 1, Long(static_cast<std::uint32_t>(preview.Height()))},
      {258, 3, 3, Shorts({8, 8, 8})},
      {259, 3, 1, Shorts({7})},
      {262, 3, 1, Shorts({6})},
      {277, 3, 1, Shorts({3})},
      {278, 4, 1, Long(static_cast<std::uint32_t>(preview.Height()))},
  };
  return LayOutTiff({RawDirectory(picture, 1), jpeg}, {RawSamples(picture), JpegBytes(preview)});
}

class RawOrientations : public ::testing::TestWithParam<unsigned> {};

// dcraw_emu -w is LibRaw's processing with the camera's white balance, as ours: the same
// pixels, and turned upright the same way.
TEST_P(RawOrientations, DemosaicedAsDcrawEmuGivesIt) {
  VL_NEED_TOOL("dcraw_emu");
  TempDir dir;
  const std::string dng = dir.File("x.dng");
  vltest::WriteFileBytes(dng, LinearDng(vltest::PhotoLike(48, 32), GetParam(), std::nullopt));
  ASSERT_TRUE(Shell("dcraw_emu -w -T " + Quoted(dng)));
  TXBitmap ours;
  ASSERT_EQ(ours.LoadFromFile(dng), TPictureFormat::Raw);
  const TXBitmap theirs = vltest::Loaded(dng + ".tiff");
  EXPECT_LE(vltest::MaxChannelDifference(ours, theirs), 1);
  const bool turned = GetParam() >= 5;
  EXPECT_EQ(ours.Width(), turned ? 32 : 48);
  const TPictureHeader header = ReadPictureHeader(dng);
  EXPECT_EQ(header.Format, TPictureFormat::Raw);
  EXPECT_EQ(header.Width, ours.Width());
  EXPECT_EQ(header.Height, ours.Height());
}

INSTANTIATE_TEST_SUITE_P(Table, RawOrientations, ::testing::Values(1u, 3u, 6u, 8u));

TEST(RawCodec, FullSizePreviewIsWhatOpens) {
  TempDir dir;
  const TXBitmap preview = vltest::GradientPicture(48, 32);
  const std::string bytes = LinearDng(vltest::PhotoLike(48, 32), 1, preview);
  TXBitmap out;
  std::unique_ptr<TGraphicLoadOptions> options;
  ReadCameraRaw(vltest::AsBytes(bytes), out, options);
  EXPECT_TRUE(vltest::SamePixels(out, preview));
}

TEST(RawCodec, SmallPreviewServesThumbnailsOnly) {
  const TXBitmap preview = vltest::GradientPicture(24, 16);
  const std::string bytes = LinearDng(vltest::PhotoLike(48, 32), 1, preview);
  TXBitmap out;
  std::unique_ptr<TGraphicLoadOptions> options;
  ReadCameraRaw(vltest::AsBytes(bytes), out, options);
  EXPECT_EQ(out.Width(), 48);  // demosaiced
  ReadCameraRawReduced(vltest::TBytesFile(bytes), 20, 12, out);
  EXPECT_TRUE(vltest::SamePixels(out, preview));
  ReadCameraRawReduced(vltest::TBytesFile(bytes), 30, 12, out);
  EXPECT_EQ(out.Width(), 48);
}

// A thumbnail read decodes a JPEG preview at the smallest scale that keeps both its sides at
// least the larger asked side, and never below what was asked.
struct TReducedCase {
  int MinWidth, MinHeight, ExpectedWidth;
};
class RawJpegPreviewScale : public ::testing::TestWithParam<TReducedCase> {};

TEST_P(RawJpegPreviewScale, SmallestScaleThatServes) {
  const TXBitmap preview = vltest::PhotoLike(400, 240);
  const std::string bytes = DngWithJpegPreview(vltest::PhotoLike(48, 32), preview);
  TXBitmap out;
  ReadCameraRawReduced(vltest::TBytesFile(bytes), GetParam().MinWidth, GetParam().MinHeight, out);
  EXPECT_EQ(out.Width(), GetParam().ExpectedWidth);
  EXPECT_GE(out.Width(), GetParam().MinWidth);
  EXPECT_GE(out.Height(), GetParam().MinHeight);
  TXBitmap same;
  ReadJpeg(vltest::AsBytes(JpegBytes(preview)), same, {}, nullptr, 400 / out.Width());
  EXPECT_TRUE(vltest::SamePixels(out, same));
}

INSTANTIATE_TEST_SUITE_P(Table, RawJpegPreviewScale,
                         ::testing::Values(TReducedCase{20, 10, 50}, TReducedCase{40, 30, 100},
                                           TReducedCase{100, 60, 200},
                                           TReducedCase{300, 200, 400}));

// Reading bytes from memory, counting them and failing from one offset on.
class TCountingFile final : public vl::TPictureFileReader {
 public:
  TCountingFile(const std::string& bytes, std::uint64_t failFrom = UINT64_MAX)
      : file_(bytes, 0, failFrom) {}
  std::uint64_t Size() const override { return file_.Size(); }
  std::size_t ReadAt(std::uint64_t offset, std::uint8_t* into, std::size_t size) const override {
    const std::size_t got = file_.ReadAt(offset, into, size);
    read_ += got;
    return got;
  }
  std::uint64_t BytesRead() const { return read_; }

 private:
  vltest::TBytesFile file_;
  mutable std::uint64_t read_ = 0;
};

// A thumbnail from the preview reads the directories and the preview, not the raw samples.
TEST(RawCodec, ReducedReadLeavesTheRawSamplesUnread) {
  const TXBitmap picture = vltest::PhotoLike(600, 400);
  const std::string jpeg = JpegBytes(vltest::PhotoLike(300, 200));
  const std::string bytes = DngWithJpegPreview(picture, vltest::PhotoLike(300, 200));
  const TCountingFile file(bytes);
  TXBitmap out;
  ReadCameraRawReduced(file, 100, 60, out);
  EXPECT_GE(out.Width(), 100);
  EXPECT_LT(file.BytesRead(), jpeg.size() + (300 << 10)) << "of " << bytes.size();
  const TPictureHeader header = ReadPictureHeader(TCountingFile(bytes));
  EXPECT_EQ(header.EmbeddedWidth, 300);
  EXPECT_EQ(header.EmbeddedHeight, 200);
  EXPECT_EQ(header.EmbeddedBytes, jpeg.size());
}

// A disk that fails under the preview gives its own reason, not a damaged file.
TEST(RawCodec, FailedReadOfThePreviewSaysWhy) {
  const std::string bytes =
      DngWithJpegPreview(vltest::PhotoLike(600, 400), vltest::PhotoLike(300, 200));
  const TCountingFile file(bytes, bytes.size() - 1000);
  TXBitmap out;
  const std::string message =
      vltest::MessageOf<EReadError>([&] { ReadCameraRawReduced(file, 100, 60, out); });
  EXPECT_NE(message.find("disk failed"), std::string::npos) << message;
}

TEST(RawCodec, DamagedFileNamesTheFileAndTheReason) {
  TempDir dir;
  const std::string whole = LinearDng(vltest::PhotoLike(48, 32), 1, std::nullopt);
  vltest::WriteFileBytes(dir.File("cut.dng"), whole.substr(0, 400));
  TXBitmap kept(3, 2);
  const std::string message =
      vltest::MessageOf<EXBitmapError>([&] { kept.LoadFromFile(dir.File("cut.dng")); });
  EXPECT_EQ(message.rfind("Cannot read the camera raw file \"" + dir.File("cut.dng") + "\": ", 0),
            0u)
      << message;
  EXPECT_EQ(kept.Width(), 3);
}

TEST(RawCodec, SniffsRawSignaturesButNotAPlainTiff) {
  EXPECT_TRUE(IsCameraRaw(vltest::AsBytes(std::string("FUJIFILMCCD-RAW 0201"))));
  EXPECT_TRUE(
      IsCameraRaw(vltest::AsBytes(std::string("\0\0\0\x18"
                                              "ftypcrx \0\0\0\1crx isom",
                                              24))));
  EXPECT_TRUE(IsCameraRaw(vltest::AsBytes(std::string("IIRO\x08\0\0\0\0\0\0\0\0\0\0\0", 16))));
  EXPECT_TRUE(IsCameraRaw(vltest::AsBytes(std::string("IIU\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16))));
  EXPECT_TRUE(IsCameraRaw(vltest::AsBytes(std::string("II*\0\x10\0\0\0CR\x02\0\0\0\0\0", 16))));
  const std::string dng = LinearDng(vltest::PhotoLike(8, 4), 1, std::nullopt);
  EXPECT_TRUE(IsCameraRaw(vltest::AsBytes(dng).first(kSniffBytes)));
  std::string plain = dng;
  const std::size_t at = plain.find(std::string("\x12\xC6\x01\0", 4));  // the DNG version tag
  ASSERT_NE(at, std::string::npos);
  plain[at] = '\x13';
  EXPECT_FALSE(IsCameraRaw(vltest::AsBytes(plain).first(kSniffBytes)));
  EXPECT_EQ(SniffPictureFormat(vltest::AsBytes(plain).first(kSniffBytes)), TPictureFormat::Tiff);
}

// A first-directory offset near 4 GB must not wrap round to one inside the bytes sniffed.
TEST(RawCodec, DirectoryOffsetNearFourGigabytesIsNoRaw) {
  for (const char* order : {"II*\0", "MM\0*"}) {
    std::string head(order, 4);
    head.append(96, '\xff');
    EXPECT_FALSE(IsCameraRaw(vltest::AsBytes(head))) << order;
  }
}

// An ordinary TIFF that names a camera in its tags, as a raw converter's output does, is still
// read as TIFF.
TEST(RawCodec, TiffNamingACameraStaysTiff) {
  VL_NEED_TOOL("exiftool");
  TempDir dir;
  const std::string tif = dir.File("camera.tif");
  vltest::PhotoLike(64, 48).SaveToFile(tif);
  ASSERT_TRUE(
      Shell("exiftool -q -overwrite_original -Make='NIKON CORPORATION' "
            "-Model='NIKON D750' " +
            Quoted(tif)));
  TXBitmap loaded;
  EXPECT_EQ(loaded.LoadFromFile(tif), TPictureFormat::Tiff);
  EXPECT_EQ(ReadPictureHeader(tif).Format, TPictureFormat::Tiff);
}

}  // namespace
