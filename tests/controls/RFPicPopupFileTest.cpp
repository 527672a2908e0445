// SPDX-License-Identifier: GPL-3.0-or-later
// The recent-files thumbnail file: its bytes against a file built by hand from the layout,
// hostile files, and the size of menu thumbnails.
#include "controls/RFPicPopupFile.h"

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/BitmapUtils.h"
#include "imaging/XBitmap.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Overwrites four bytes in place, lowest first; at + 3 must lie inside b. The cast to unsigned
// makes the shift well defined for negative values: -1 becomes FF FF FF FF.
void PutInt(Bytes& b, std::size_t at, std::int32_t v) {
  for (int i = 0; i < 4; ++i)
    b[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
}

// Makes b longer by size bytes, lowest first. Two bytes serve the 16-bit fields of the bitmap
// header: 24 becomes 18 00.
void AppendInt(Bytes& b, std::uint32_t v, int size = 4) {
  for (int i = 0; i < size; ++i)
    b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A 24-bit bottom-up bitmap of 2 x 1 pixels, written from the format's headers: file header,
// information header, one row of 6 bytes padded to 8.
Bytes HandMadeBmp(std::uint8_t b0, std::uint8_t g0, std::uint8_t r0) {
  Bytes bmp{'B', 'M'};
  // The whole file: 14 + 40 + 8 = 62 bytes. The damage test counts back by this number to find the
  // last thumbnail.
  AppendInt(bmp, 14 + 40 + 8);
  AppendInt(bmp, 0);
  AppendInt(bmp, 14 + 40);
  AppendInt(bmp, 40);
  AppendInt(bmp, 2);
  AppendInt(bmp, 1);
  AppendInt(bmp, 1, 2);
  AppendInt(bmp, 24, 2);
  AppendInt(bmp, 0);  // no compression
  AppendInt(bmp, 8);  // image size
  AppendInt(bmp, 0);
  AppendInt(bmp, 0);
  AppendInt(bmp, 0);
  AppendInt(bmp, 0);
  // Pixels are stored blue, green, red. The second one is fixed at 1, 2, 3, the same as in
  // TwoPixels.
  for (std::uint8_t v : {b0, g0, r0, std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}})
    bmp.push_back(v);
  // Rows are filled up to a multiple of four bytes, 6 to 8.
  bmp.push_back(0);
  bmp.push_back(0);
  return bmp;
}

// Header "Vermilux RFP", then the records and the thumbnails, from the layout table alone.
struct THandMadeEntry {
  // At most 255 bytes, as its length is kept in a single byte.
  std::string Path;
  std::int32_t Date;
  Bytes Bmp;  // empty: no thumbnail
};
Bytes HandMadeFile(const std::vector<THandMadeEntry>& entries) {
  // A header of 24 bytes and 264 per record: a length byte and 255 for the path, then the
  // thumbnail's offset at 256 and the date at 260. Zeros fill the unused rest of the name and path
  // fields, which the byte-for-byte comparison also covers.
  Bytes file(24 + 264 * entries.size(), 0);
  // The signature is stored as a length byte and its characters. The version follows at 16, which
  // leaves room for 15 characters.
  file[0] = 12;
  std::memcpy(&file[1], "Vermilux RFP", 12);
  PutInt(file, 16, 1);
  PutInt(file, 20, static_cast<std::int32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::size_t at = 24 + 264 * i;
    file[at] = static_cast<std::uint8_t>(entries[i].Path.size());
    std::memcpy(&file[at + 1], entries[i].Path.data(), entries[i].Path.size());
    // The offset is the file's size before this thumbnail is appended, so it must be taken ahead
    // of the insert. With three records the first thumbnail starts at 24 + 3 x 264 = 816 and the
    // next at 816 + 62 = 878. -1 means that there is none.
    PutInt(file, at + 256, entries[i].Bmp.empty() ? -1 : static_cast<std::int32_t>(file.size()));
    PutInt(file, at + 260, entries[i].Date);
    file.insert(file.end(), entries[i].Bmp.begin(), entries[i].Bmp.end());
  }
  return file;
}

// The same two pixels as HandMadeBmp, so that a picture written or read by the class can be held
// against the hand-made bytes.
vl::TXBitmap TwoPixels(std::uint8_t b0, std::uint8_t g0, std::uint8_t r0) {
  vl::TXBitmap picture(2, 1);
  const std::uint8_t row[6] = {b0, g0, r0, 1, 2, 3};
  std::memcpy(picture.ScanLine(0), row, 6);
  return picture;
}

// The entry in the middle has no thumbnail, so the offset of the third must not count one for it.
// The date -7 checks that the sign survives.
const std::vector<THandMadeEntry> kEntries = {
    {"/pictures/one.bmp", 0x5A3C1234, HandMadeBmp(10, 20, 30)},
    {"/pictures/no thumbnail.jpg", 0x12345678, {}},
    {"/pictures/three.gif", -7, HandMadeBmp(40, 50, 60)},
};

TEST(RecentFilesFile, WritesTheLayoutByteForByte) {
  vltest::TempDir dir;
  const std::string name = dir.File("Vermilux.rfp");
  // In Create mode the calls follow the file's order: the name, the header, the count, the
  // records. The result is read back after Commit.
  vl::TPicPopupThumbnailFile file(name, vl::TPicPopupThumbnailFile::TMode::Create);
  file.SetHeaderName("Vermilux RFP");
  file.WriteHeader();
  file.WriteCount(3);
  // An empty bitmap asks for a record without a thumbnail, offset -1.
  const vl::TXBitmap one = TwoPixels(10, 20, 30), three = TwoPixels(40, 50, 60), none;
  file.WriteRecord(0, kEntries[0].Path, kEntries[0].Date, &one);
  file.WriteRecord(1, kEntries[1].Path, kEntries[1].Date, &none);
  file.WriteRecord(2, kEntries[2].Path, kEntries[2].Date, &three);
  file.Commit();
  const Bytes expected = HandMadeFile(kEntries);
  const std::string written = vltest::ReadFileBytes(name);
  EXPECT_EQ(Bytes(written.begin(), written.end()), expected);
}

// The thumbnails of recent pictures are the user's alone, a file that others could read
// before included.
TEST(RecentFilesFile, IsWrittenForItsOwnerOnly) {
  vltest::TempDir dir;
  const std::string name = dir.File("Vermilux.rfp");
  // The first round creates the file. The second finds it there, opens it to other readers with
  // 0644 and expects writing to bring it back to 0600.
  for (bool existed : {false, true}) {
    if (existed) chmod(name.c_str(), 0644);
    vl::TPicPopupThumbnailFile file(name, vl::TPicPopupThumbnailFile::TMode::Create);
    file.SetHeaderName("Vermilux RFP");
    file.WriteHeader();
    file.WriteCount(0);
    file.Commit();
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << (existed ? "replaced" : "new");
  }
}

TEST(RecentFilesFile, ReadsAHandMadeFile) {
  // Given bytes instead of a name, the object reads from memory.
  vl::TPicPopupThumbnailFile file(HandMadeFile(kEntries));
  file.SetHeaderName("VERMILUX rfp");  // the signature is compared ignoring case
  ASSERT_TRUE(file.ReadHeader());
  EXPECT_EQ(file.Version, 1);
  ASSERT_TRUE(file.ReadCount());
  ASSERT_EQ(file.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    std::string path;
    std::int32_t date = 0;
    // Starts out as a 5 x 5 picture, so record 1 passes only if reading a record without a
    // thumbnail also empties the bitmap handed in.
    vl::TXBitmap thumbnail(5, 5);
    ASSERT_TRUE(file.ReadRecord(i, path, date, &thumbnail)) << i;
    EXPECT_EQ(path, kEntries[i].Path);
    EXPECT_EQ(date, kEntries[i].Date);
    EXPECT_EQ(thumbnail.Empty(), kEntries[i].Bmp.empty());
  }
  std::string path;
  std::int32_t date = 0;
  vl::TXBitmap thumbnail;
  // Records can be read again and in any order, since each is found by its index.
  file.ReadRecord(2, path, date, &thumbnail);
  EXPECT_TRUE(vltest::SamePixels(thumbnail, TwoPixels(40, 50, 60)));
}

TEST(RecentFilesFile, WritingDoesNothingInReadModeAndReadingNothingInWriteMode) {
  Bytes bytes = HandMadeFile(kEntries);
  vl::TPicPopupThumbnailFile reader(bytes);
  reader.SetHeaderName("Other");
  reader.WriteHeader();
  // A count of 0 would change the bytes at 20 if it were written; the comparison shows that they
  // stay as they were.
  reader.WriteCount(0);
  EXPECT_EQ(reader.Bytes(), bytes);
  vltest::TempDir dir;
  vl::TPicPopupThumbnailFile writer(dir.File("x.rfp"), vl::TPicPopupThumbnailFile::TMode::Create);
  writer.WriteCount(1);
  std::string path;
  std::int32_t date = 0;
  EXPECT_FALSE(writer.ReadRecord(0, path, date, nullptr));
}

TEST(RecentFilesFile, DamagedFilesAreRefused) {
  const Bytes good = HandMadeFile(kEntries);
  // Each case starts from a fresh copy of the good file, so it holds its one fault and nothing
  // else.
  const auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  // Some numbers behind the cases: the good file has 816 + 2 x 62 = 940 bytes, while a count of 4
  // needs 24 + 4 x 264 = 1080 for the records alone. Cutting 4 bytes takes half of the last
  // picture's only row. The last bitmap begins 62 bytes before the end and has its width at 18, so
  // the huge size claims 1048576 pixels with 8 bytes of data.
  struct TCase {
    const char* Fault;
    Bytes File;
  } const cases[] = {
      {"other signature", with([](Bytes& b) { b[1] = 'X'; })},
      {"signature length past 15", with([](Bytes& b) { b[0] = 16; })},
      {"shorter than the header", Bytes(good.begin(), good.begin() + 20)},
      {"count past the end", with([](Bytes& b) { PutInt(b, 20, 4); })},
      {"negative count", with([](Bytes& b) { PutInt(b, 20, -1); })},
      {"huge count", with([](Bytes& b) { PutInt(b, 20, 0x7FFFFFFF); })},
      {"offset past the end", with([](Bytes& b) { PutInt(b, 24 + 256, 1 << 30); })},
      {"offset into the header", with([](Bytes& b) { PutInt(b, 24 + 256, 3); })},
      {"offset on no picture", with([](Bytes& b) { PutInt(b, 24 + 256, 30); })},
      {"thumbnail cut short", Bytes(good.begin(), good.end() - 4)},
      {"thumbnail of a huge size", with([&](Bytes& b) { PutInt(b, b.size() - 62 + 18, 1 << 20); })},
  };
  for (const TCase& c : cases) {
    vl::TPicPopupThumbnailFile file(c.File);
    file.SetHeaderName("Vermilux RFP");
    // A fault may come to light in the header, the count or one of the records. The first refusal
    // ends the reading, and which step refuses does not matter here.
    bool whole = file.ReadHeader() && file.ReadCount();
    for (int i = 0; whole && i < file.Count(); ++i) {
      std::string path;
      std::int32_t date = 0;
      vl::TXBitmap thumbnail;
      whole = file.ReadRecord(i, path, date, &thumbnail);
    }
    EXPECT_FALSE(whole) << c.Fault;
  }
}

TEST(RecentFilesFile, RefusesAFifoWithoutWaiting) {
  vltest::TempDir dir;
  const std::string name = dir.File("Vermilux.rfp");
  ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
  // Opening a FIFO for reading normally blocks until someone opens it for writing. Nobody does
  // here, so an open that waits would hang the test instead of failing it.
  EXPECT_THROW(vl::TPicPopupThumbnailFile(name, vl::TPicPopupThumbnailFile::TMode::ReadOnly),
               vl::EFOpenError);
}

TEST(RecentFilesFile, ThumbnailsFitTheBoxAndAreNeverEnlarged) {
  // The box is 80 x 70 and the smaller of the two scales counts: 100 x 75 is limited by its width
  // (0.8, giving 80 x 60), 60 x 75 by its height (70 / 75, giving 56 x 70). A side that would
  // shrink below one pixel is kept at 1, as with 10000 x 1.
  struct {
    int W, H, ThumbW, ThumbH;
  } const cases[] = {
      {100, 75, 80, 60},    {60, 75, 56, 70},  {40, 30, 40, 30},  {80, 70, 80, 70},
      {4000, 3000, 80, 60}, {10000, 1, 80, 1}, {1, 10000, 1, 70},
  };
  for (const auto& c : cases) {
    int w = 0, h = 0;
    vl::MenuThumbnailSize(c.W, c.H, w, h);
    EXPECT_EQ(w, c.ThumbW) << c.W << " x " << c.H;
    EXPECT_EQ(h, c.ThumbH) << c.W << " x " << c.H;
  }
}

TEST(RecentFilesFile, MakesAThumbnailFromAPictureFile) {
  vltest::TempDir dir;
  vltest::RandomPicture(100, 75, 3).SaveToFile(dir.File("a.jpg"));
  vl::TXBitmap thumbnail;
  ASSERT_TRUE(vl::MakeMenuThumbnail(dir.File("a.jpg"), thumbnail));
  EXPECT_EQ(thumbnail.Width(), 80);
  EXPECT_EQ(thumbnail.Height(), 60);
  // The name promises a bitmap but the content is none: the result is false and no exception. The
  // same holds for a directory in place of a file.
  vltest::WriteFileBytes(dir.File("b.bmp"), "not a picture at all");
  EXPECT_FALSE(vl::MakeMenuThumbnail(dir.File("b.bmp"), thumbnail));
  EXPECT_FALSE(vl::MakeMenuThumbnail(dir.Path().string(), thumbnail));
}

// Made from the picture already read, the thumbnail has the bytes of the one made from its file:
// larger than the box on either side, inside it, and exactly its size.
struct ReadPictureCase {
  int W, H;
};
class MenuThumbnailFromReadPicture : public ::testing::TestWithParam<ReadPictureCase> {};

TEST_P(MenuThumbnailFromReadPicture, EqualsTheOneMadeFromTheFile) {
  const ReadPictureCase c = GetParam();
  vltest::TempDir dir;
  vltest::RandomPicture(c.W, c.H, 5).SaveToFile(dir.File("a.jpg"));
  vl::TXBitmap fromFile;
  ASSERT_TRUE(vl::MakeMenuThumbnail(dir.File("a.jpg"), fromFile));
  vl::TXBitmap read;
  // Both ways start from the same saved JPEG, so what its compression loses is the same on both
  // sides and the pixels can be compared exactly.
  read.LoadFromFile(dir.File("a.jpg"));
  vl::TXBitmap fromPicture;
  ASSERT_TRUE(vl::MakeMenuThumbnailFrom(read, fromPicture));
  EXPECT_TRUE(vltest::SamePixels(fromPicture, fromFile));
  EXPECT_EQ(read.Width(), c.W) << "the picture read is left as it is";
}

// 1203 x 777 is larger than the 80 x 70 box on both sides, and so is 90 x 400, which is limited by
// its height. 50 x 30 fits inside and 80 x 70 fills the box exactly.
INSTANTIATE_TEST_SUITE_P(Sizes, MenuThumbnailFromReadPicture,
                         ::testing::Values(ReadPictureCase{1203, 777}, ReadPictureCase{90, 400},
                                           ReadPictureCase{50, 30}, ReadPictureCase{80, 70}),
                         [](const ::testing::TestParamInfo<ReadPictureCase>& caseInfo) {
                           // Names each case by its size, such as 1203x777, so that a failure
                           // tells which picture it was.
                           return std::to_string(caseInfo.param.W) + "x" +
                                  std::to_string(caseInfo.param.H);
                         });

TEST(RecentFilesFile, NoThumbnailIsMadeFromAnEmptyPicture) {
  vl::TXBitmap thumbnail(3, 3);
  EXPECT_FALSE(vl::MakeMenuThumbnailFrom(vl::TXBitmap(), thumbnail));
  // A refusal leaves the bitmap handed in as it was, here 3 pixels wide.
  EXPECT_EQ(thumbnail.Width(), 3);
}

// A palette picture's thumbnail is the area average of its full-colour pixels, as any other
// picture's: the checks of two colours average to about their mean (a 5 x 5 block holds 13 of
// one and 12 of the other), not to one of the colours.
TEST(RecentFilesFile, APalettePicturesThumbnailIsTheAreaAverageOfItsPixels) {
  vltest::TempDir dir;
  // 400 x 300 shrinks to 80 x 60, so each thumbnail pixel covers a block of exactly 5 x 5 checks.
  vl::TXBitmap checks(400, 300);
  for (int y = 0; y < checks.Height(); ++y)
    for (int x = 0; x < checks.Width(); ++x)
      checks.SetPixel(x, y, (x + y) % 2 ? vl::RGBColor(250, 0, 0) : vl::RGBColor(0, 0, 250));
  for (const char* name : {"checks.gif", "checks.png", "checks.bmp"}) {
    SCOPED_TRACE(name);
    checks.SaveToFile(dir.File(name));
    vl::TXBitmap loaded;
    loaded.LoadFromFile(dir.File(name));
    vl::TXBitmap thumbnail;
    ASSERT_TRUE(vl::MakeMenuThumbnail(dir.File(name), thumbnail));
    int w = 0, h = 0;
    vl::MenuThumbnailSize(loaded.Width(), loaded.Height(), w, h);
    vl::TXBitmap expected;
    // The expected picture is made from the file as loaded, so what saving in each format does to
    // the colours is in both pictures.
    vl::AreaAverageResize(loaded, expected, w, h);
    EXPECT_TRUE(vltest::SamePixels(thumbnail, expected));
    const vl::TColor middle = thumbnail.Pixel(w / 2, h / 2);
    // A block with 13 red checks of 25 averages 13 x 250 / 25 = 130 and one with 12 gives 120,
    // both within 5 of 125. Taking a single check instead would give 0 or 250.
    EXPECT_NEAR(vl::RedOf(middle), 125, 5);
    EXPECT_NEAR(vl::BlueOf(middle), 125, 5);
  }
}

}  // namespace
