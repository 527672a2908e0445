// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/PicDB.h"

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include "browser/PicDBBuilder.h"
#include "browser/ThumbCodec.h"
#include "imaging/JpegCodec.h"
#include "imaging/Parallel.h"
#include "imaging/XBitmap.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ExifJpeg.h"
#include "tests/support/FileTimes.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/ScopedLocale.h"
#include "tests/support/ScopedThreadCount.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNames.h"

namespace {

using vl::TPictureDB;
using vltest::LocalTime;
using vltest::ReadFileBytes;
using vltest::SetMTime;
using vltest::TempDir;
using vltest::WriteFileBytes;

// These colours go into each database that NewDB makes. The cell test compares drawn pixels with
// the same values written out again, (0, 120, 215) and white, so a change here needs a change
// there.
constexpr vl::TColor kSelected = vl::RGBColor(0, 120, 215);
constexpr vl::TColor kSelectedText = vl::clWhite;

// Local time, because the cache stores local date and time. The second is even, so the two-second
// resolution of the stored date loses nothing; kBaseTime + 7 is stored as 3 units, which reads
// back as 6 seconds.
const std::time_t kBaseTime = LocalTime(2021, 6, 15, 12, 0, 0);

/// A picture whose pixels depend on position and seed.
vl::TXBitmap SeededPicture(int width, int height, int seed) {
  // Fills three bytes per pixel straight into the scan lines. The casts keep the low eight bits,
  // so values wrap: x = 100 with seed 1 gives 340, stored as 84. Equal arguments give equal
  // pictures, which the byte-for-byte comparisons of cache files rest on.
  vl::TXBitmap picture(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = static_cast<std::uint8_t>(x * 3 + seed * 40);
      row[3 * x + 1] = static_cast<std::uint8_t>(y * 5 + seed * 17);
      row[3 * x + 2] = static_cast<std::uint8_t>((x + y) * 2 + seed);
    }
  }
  return picture;
}

/// A seeded picture saved by the name's extension, with the given modification time.
void MakePicture(const std::string& path, int width, int height, int seed = 0,
                 std::time_t when = kBaseTime) {
  // The picture is written first and dated afterwards, since writing would set the modification
  // time to now and the expected dates would no longer hold.
  vltest::MakePicture(path, SeededPicture(width, height, seed));
  SetMTime(path, when);
}

// One colour all over, so that the JPEG round trip leaves the middle of the thumbnail close to the
// colour given and a drawn cell can be checked against it.
void MakeFlatPicture(const std::string& path, int width, int height, vl::TColor colour) {
  vl::TXBitmap picture(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      picture.SetPixel(x, y, colour);
  picture.SaveToFile(path);
  SetMTime(path, kBaseTime);
}

// Counts the build events of a database. StartCount begins at -1, so a build that never started
// differs from one announced with zero pictures.
struct TEvents {
  int Starts = 0;
  int StartCount = -1;
  int Steps = 0;
  int Ends = 0;
  // The handlers hold this object's address, so it must stay in place and outlive the database. A
  // test that later assigns its own OnBuildStep replaces the counter, and Steps then stays 0.
  void Attach(vl::TCustomPictureDB& db) {
    db.OnBuildStart = [this](vl::TCustomPictureDB*, int count) {
      ++Starts;
      StartCount = count;
    };
    db.OnBuildStep = [this](vl::TCustomPictureDB*) { ++Steps; };
    db.OnBuildEnd = [this](vl::TCustomPictureDB*) { ++Ends; };
  }
};

// Gives each test a picture directory and a per-user cache directory of its own. The directories
// and the counters belong to the fixture, so they are still there after a database made inside a
// test body is gone.
class PicDBTest : public ::testing::Test {
 protected:
  // A cell of 110 x 130 with a margin of 8 leaves 110 - 2 x 8 = 94 pixels for the thumbnail's
  // width; its height is at most 98. These two limits stand behind the expected sizes and places
  // in the tests below.
  std::unique_ptr<TPictureDB> NewDB() {
    auto db = std::make_unique<TPictureDB>(110, 130, 8, kSelected, vl::clBlack, kSelectedText);
    db->SetExtensions("bmp,jpg,jpeg,gif");
    // Points the per-user copy into a temporary directory, so a test neither reads nor leaves
    // files in the real user's cache.
    db->SetUserCacheDirectory(userCache_.Path().string());
    // Counting starts anew with each database, so events_ tells about the latest one. The
    // assignment keeps the object's address, which the handlers of an earlier database may still
    // hold.
    events_ = TEvents{};
    events_.Attach(*db);
    return db;
  }
  // Ends in a slash, so a file name can be appended directly.
  std::string Dir() const { return dir_.Path().string() + "/"; }
  std::string CacheFile() const { return Dir() + vl::kPicBrowserFileName; }
  /// Opens the directory in a fresh database and leaves it again.
  std::string OpenAndLeave() {
    // Leaving is what writes the cache file: the database must be destroyed before the file is
    // read. The result is empty when no regular file is there, also when a directory has taken its
    // place.
    auto db = NewDB();
    db->SetDirectory(Dir());
    db.reset();
    return std::filesystem::is_regular_file(CacheFile()) ? ReadFileBytes(CacheFile()) : "";
  }

  TempDir dir_;
  TempDir userCache_;
  TEvents events_;
};

// ---------------------------------------------------------------------------------------------
// A reader written from the layout table alone.

struct TRawEntry {
  // One entry of the cache file as stored. Date is the packed DOS date and time. Offset counts
  // from the start of the thumbnail data in version 2, but from the start of the file in the old
  // layouts.
  std::string Name;
  std::int32_t Date, Width, Height, Offset, Size;
};
// What ReadRaw found. Ok turns true only after the last check; until then the other members may be
// partly filled, so a test looks at Ok or at the number of entries first.
struct TRawFile {
  bool Ok = false;
  std::int32_t Version = -1;
  std::vector<TRawEntry> Entries;
  std::string Data;          ///< the thumbnail data area
  std::string CaptureTable;  ///< version 2 on: the table behind the thumbnails, its size off
};

// Puts a little-endian number together from its highest byte down: 02 01 00 00 gives 258. The cast
// to an unsigned byte keeps bytes above 127 from spreading their sign. The caller makes sure that
// four bytes are there.
std::int32_t Le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
  return static_cast<std::int32_t>(v);
}

// Reads a 24-byte header (a length byte of 15, fifteen letters, the version at 16, the count at
// 20), then 275 bytes per entry, then the thumbnails. It shares no code with the database's own
// reader, so a mistake made alike in writing and reading there would still show here.
TRawFile ReadRaw(const std::string& b) {
  TRawFile f;
  if (b.size() < 24 || b[0] != 15 || b.compare(1, 15, "Picture Browser") != 0) return f;
  f.Version = Le32(b, 16);
  const std::int32_t n = Le32(b, 20);
  // Two entries put the data at 24 + 550 = 574. A negative count becomes a huge number here, which
  // does no harm because the next line turns it away before the value is used.
  const std::size_t data = 24 + 275 * static_cast<std::size_t>(n);
  if (n < 0 || data > b.size()) return f;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::size_t e = 24 + 275 * static_cast<std::size_t>(i);
    // The name field takes 255 bytes, the length byte and up to 254 of name. The five numbers
    // follow at 255, 259, 263, 267 and 271.
    const auto len = static_cast<std::uint8_t>(b[e]);
    if (len > 254) return f;
    f.Entries.push_back({b.substr(e + 1, len), Le32(b, e + 255), Le32(b, e + 259), Le32(b, e + 263),
                         Le32(b, e + 267), Le32(b, e + 271)});
  }
  f.Data = b.substr(data);
  // The capture table is found from the end of the file, whose last four bytes give its size. Two
  // pictures without capture data make a table of 4 + 2 x 11 = 26 bytes, so it starts 30 bytes
  // before the end.
  if (f.Version >= 2) {
    if (f.Data.size() < 4) return f;
    const std::int32_t tableSize = Le32(f.Data, f.Data.size() - 4);
    // The table begins with its four-byte count, so a smaller size cannot be right, and a size
    // beyond the remaining bytes would make tableStart wrap around.
    if (tableSize < 4 || static_cast<std::size_t>(tableSize) > f.Data.size() - 4) return f;
    const std::size_t tableStart = f.Data.size() - 4 - static_cast<std::size_t>(tableSize);
    f.CaptureTable = f.Data.substr(tableStart, static_cast<std::size_t>(tableSize));
    // Cut last, after the table has been copied out. From here on Data holds thumbnails alone, and
    // its size can be compared with the sum of the entries' sizes.
    f.Data.resize(tableStart);
  }
  f.Ok = true;
  return f;
}

// The reverse of Le32: 258 gives 02 01 00 00. Shifting the unsigned value keeps negative numbers
// well defined, which the damaged files with a count of -1 need.
std::string PutLe32(std::int32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i)
    s[i] = static_cast<char>(static_cast<std::uint32_t>(v) >> (8 * i));
  return s;
}

// Each replacement puts in as many bytes as it takes out, so the entry stays 275 bytes long and
// the bytes behind the name stay zero. A negative lengthByte means the name's own length.
std::string RawEntry(const TRawEntry& e, int lengthByte = -1) {
  std::string s(275, '\0');
  s[0] = static_cast<char>(lengthByte >= 0 ? lengthByte : static_cast<int>(e.Name.size()));
  s.replace(1, e.Name.size(), e.Name);
  s.replace(255, 4, PutLe32(e.Date));
  s.replace(259, 4, PutLe32(e.Width));
  s.replace(263, 4, PutLe32(e.Height));
  s.replace(267, 4, PutLe32(e.Offset));
  s.replace(271, 4, PutLe32(e.Size));
  return s;
}

// The length 16 is given outright: the byte 0x0F and fifteen letters. With the two numbers that
// makes the 24 bytes ReadRaw expects.
std::string Header(std::int32_t version, std::int32_t count) {
  return std::string("\x0fPicture Browser", 16) + PutLe32(version) + PutLe32(count);
}

// Takes the offset as relative to the data area, so it fits entries read from a version 2 file and
// not the file-relative offsets of the old layouts.
std::string Thumb(const TRawFile& f, const TRawEntry& e) {
  return f.Data.substr(static_cast<std::size_t>(e.Offset), static_cast<std::size_t>(e.Size));
}

// Decoding the stored bytes gives the thumbnail's true size and pixels, independent of what the
// entry says about it.
vl::TXBitmap DecodeJpeg(const std::string& bytes) {
  vl::TXBitmap picture;
  vl::ReadJpeg(vl::TBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
               picture);
  return picture;
}

// ---------------------------------------------------------------------------------------------

TEST_F(PicDBTest, CacheFileFollowsTheLayoutTable) {
  // Made in the order b, a, so that finding a.jpg first in the file shows sorting and not the
  // order of creation.
  MakePicture(Dir() + "b.bmp", 640, 480, 1, kBaseTime);
  MakePicture(Dir() + "a.jpg", 50, 40, 2, kBaseTime + 7);
  WriteFileBytes(Dir() + "notes.txt", "not a picture");
  const std::string bytes = OpenAndLeave();
  // The database is gone by now; the counts live on in the fixture. Of the three files two are
  // announced, because the text file has none of the extensions set.
  EXPECT_EQ(events_.Starts, 1);
  EXPECT_EQ(events_.StartCount, 2);
  EXPECT_EQ(events_.Steps, 2);
  EXPECT_EQ(events_.Ends, 1);

  const TRawFile f = ReadRaw(bytes);
  ASSERT_TRUE(f.Ok);
  EXPECT_EQ(f.Version, 2);
  ASSERT_EQ(f.Entries.size(), 2u);
  EXPECT_EQ(f.Entries[0].Name, "a.jpg");  // a full build sorts by name
  EXPECT_EQ(f.Entries[1].Name, "b.bmp");
  EXPECT_EQ(f.Entries[0].Width, 50);
  EXPECT_EQ(f.Entries[0].Height, 40);
  EXPECT_EQ(f.Entries[1].Width, 640);
  EXPECT_EQ(f.Entries[1].Height, 480);
  // 2021-06-15 12:00:06 (seconds halved, rounded down) and 12:00:00, local time.
  const std::int32_t base = (41 << 25) | (6 << 21) | (15 << 16) | (12 << 11);
  // In base, 41 is the years from 1980 to 2021, followed by month, day and hour in their bit
  // fields. Seven seconds halve to 3 in the lowest bits.
  EXPECT_EQ(f.Entries[0].Date, base | 3);
  EXPECT_EQ(f.Entries[1].Date, base);
  std::int64_t total = 0;
  for (const TRawEntry& e : f.Entries) {
    // The bounds are asserted before Thumb cuts the bytes out. The sum is taken in 64 bits, so
    // that large wrong values cannot overflow and pass.
    ASSERT_GE(e.Offset, 0);
    ASSERT_LE(std::int64_t{e.Offset} + e.Size, std::ssize(f.Data));
    const std::string jpeg = Thumb(f, e);
    // A JPEG starts with the marker FF D8 and ends with FF D9. Finding both at the edges of the
    // range shows that offset and size frame exactly one image.
    EXPECT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");
    total += e.Size;
  }
  // The sizes add up to the whole area, so padding or leftover bytes between thumbnails would show
  // here.
  EXPECT_EQ(total, std::ssize(f.Data));
  // The capture table: the count, then for each picture no date taken, no make, no model.
  const std::string noCapture = std::string(1 + 8, '\0') + std::string(2, '\0');
  // The comparison stands inside EXPECT_TRUE, so a failure does not print binary data. The
  // expected table is 4 + 11 + 11 = 26 bytes.
  EXPECT_TRUE(f.CaptureTable == PutLe32(2) + noCapture + noCapture);
  // 640 x 480 is limited by the width of 94; the height 94 x 0.75 = 70.5 is cut to 70.
  EXPECT_EQ(DecodeJpeg(Thumb(f, f.Entries[1])).Width(), 94);
  EXPECT_EQ(DecodeJpeg(Thumb(f, f.Entries[1])).Height(), 70);
  // Name bytes behind the name are zero, so equal content gives equal files.
  EXPECT_EQ(bytes.substr(24 + 1 + 5, 249), std::string(249, '\0'));
}

// Left and Top are the thumbnail's corner in the cell, centred in the 94 x 98 area behind the
// margin of 8. For 94 x 70 that is 8 + 0 and 8 + 28 / 2 = 22; for 73 x 98 it is 8 + 21 / 2 = 18,
// rounded down, and 8.
struct TSizeCase {
  int Width, Height;
  int ThumbWidth, ThumbHeight;  // 0 x 0: none can be made
  int Left, Top;
};

// GoogleTest finds this by the parameter's type when it prints a case, so it must stay in the same
// namespace as TSizeCase; otherwise the raw bytes would be shown.
void PrintTo(const TSizeCase& c, std::ostream* os) {
  *os << c.Width << " x " << c.Height;
}

class ThumbnailSizeTest : public PicDBTest, public ::testing::WithParamInterface<TSizeCase> {};

TEST_P(ThumbnailSizeTest, SizeAndPlace) {
  const TSizeCase c = GetParam();
  MakePicture(Dir() + "p.bmp", c.Width, c.Height);
  auto db = NewDB();
  db->SetDirectory(Dir());
  // A width of 0 in the table marks a picture too thin for a thumbnail. Such a picture still has
  // its entry, with size 0 and a reason that can be read.
  if (c.ThumbWidth == 0) {
    // Listed with the reason, never as a thumbnail.
    ASSERT_EQ(db->EntryCount(), 1);
    EXPECT_EQ(db->GetEntry(0)->Size, 0);
    EXPECT_NE(db->GetFailureText(0).indexOf("too thin"), -1) << db->GetFailureText(0).toStdString();
    return;
  }
  ASSERT_EQ(db->EntryCount(), 1);
  const vl::TFileRecord* e = db->GetEntry(0);
  // The entry keeps the size of the picture itself; the thumbnail's size is found by decoding the
  // stored bytes.
  EXPECT_EQ(e->Width, c.Width);
  EXPECT_EQ(e->Height, c.Height);
  const std::string jpeg(reinterpret_cast<const char*>(db->ThumbData().data()) + e->Offset,
                         static_cast<std::size_t>(e->Size));
  const vl::TXBitmap thumb = DecodeJpeg(jpeg);
  EXPECT_EQ(thumb.Width(), c.ThumbWidth);
  EXPECT_EQ(thumb.Height(), c.ThumbHeight);
  EXPECT_EQ(e->ThumbLeft, c.Left);
  EXPECT_EQ(e->ThumbTop, c.Top);
}

// The edge cases follow from the rounding: 600 x 8 gives 94 x 8 / 600 = 1.25, so one row, which is
// doubled; 1000 x 1 gives 0.09, so none; 1 x 1000 gives 98 / 1000, so no column.
INSTANTIATE_TEST_SUITE_P(
    Cases, ThumbnailSizeTest,
    ::testing::Values(TSizeCase{640, 480, 94, 70, 8, 22},  // trunc(0.75 x 94) = 70
                      TSizeCase{50, 40, 50, 40, 30, 37},   // never enlarged
                      TSizeCase{94, 98, 94, 98, 8, 8},     // exactly the area
                      TSizeCase{480, 640, 73, 98, 18, 8},  // trunc(98 / (640 / 480)) = 73
                      TSizeCase{600, 8, 94, 2, 8, 56},     // 94 x 1, made 2 rows high
                      TSizeCase{1000, 1, 0, 0, 0, 0},      // 0 rows: left out
                      TSizeCase{1, 1000, 0, 0, 0, 0}),
    vltest::TPrintedCase());  // 0 columns: left out

// A thumbnail one row high is made two rows high by repeating its row: a padding row of
// another colour would bleed into the real row through the JPEG's colour subsampling.
TEST_F(PicDBTest, ThumbnailOneRowHighRepeatsItsRowAndKeepsItsColours) {
  {
    vl::TXBitmap strip(600, 8);  // saturated colours changing along the row
    // All eight rows are alike, so shrinking them to one row loses nothing from top to bottom and
    // the two thumbnail rows have the same expected content. The jump in the first channel at x =
    // 300 and the two opposite ramps give strong colour changes along the row.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 600; ++x) {
        std::uint8_t* p = strip.ScanLine(y) + 3 * x;
        p[0] = static_cast<std::uint8_t>(x < 300 ? 20 : 230);
        p[1] = static_cast<std::uint8_t>(x * 255 / 599);
        p[2] = static_cast<std::uint8_t>(255 - x * 255 / 599);
      }
    strip.SaveToFile(Dir() + "strip.bmp");
  }
  auto db = NewDB();
  db->SetDirectory(Dir());
  ASSERT_EQ(db->EntryCount(), 1);
  const vl::TFileRecord* e = db->GetEntry(0);
  const vl::TXBitmap thumb = DecodeJpeg(
      std::string(reinterpret_cast<const char*>(db->ThumbData().data()) + e->Offset, e->Size));
  ASSERT_EQ(thumb.Width(), 94);
  ASSERT_EQ(thumb.Height(), 2);
  // The expected row is the same picture shrunk to 94 x 1 without going through JPEG, so what
  // differs from it is the encoding and the padding.
  vl::TXBitmap exact;
  exact.LoadFromFile(Dir() + "strip.bmp");
  vl::ShrinkPicture(exact, 94, 1);
  // Compares a thumbnail row with the one exact row, as the signal-to-noise ratio in decibels. 30
  // dB means a mean squared error of about 65, or some 8 levels of 255. A perfect row divides by
  // zero, gives infinity and passes.
  const auto psnr = [&](int row) {
    double squares = 0;
    for (int x = 0; x < 94 * 3; ++x) {
      const int d = thumb.ScanLine(row)[x] - exact.ScanLine(0)[x];
      squares += d * d;
    }
    return 10 * std::log10(255.0 * 255.0 / (squares / (94 * 3)));
  };
  EXPECT_GT(psnr(0), 30.0);  // 33 dB; 16 dB with a light padding row
  EXPECT_GT(psnr(1), 30.0);
}

TEST_F(PicDBTest, JpegDecodedAtReducedScaleStaysCloseToAFullDecode) {
  // 3000 x 2000 -> 94 x 62: 1/8 gives 375 x 250, still more than twice the thumbnail.
  EXPECT_EQ(vl::ThumbnailJpegScale(3000, 2000, 94, 62), 8);
  // Half of 400 x 300 is 200 x 150, still at least twice 94 x 70; a quarter, 100 x 75, is not. For
  // 300 x 200 even the half, 150 x 100, falls short of 188, so the full decode is used.
  EXPECT_EQ(vl::ThumbnailJpegScale(400, 300, 94, 70), 2);
  EXPECT_EQ(vl::ThumbnailJpegScale(300, 200, 94, 62), 1);
  {
    // A smooth picture, as photos are; sharp edges would differ more between the two ways.
    vl::TXBitmap smooth(1600, 1200);
    // Two ramps and a slow wave. The wave stays between 28 and 228, so its cast never wraps and
    // puts no hard edge into the picture.
    for (int y = 0; y < 1200; ++y)
      for (int x = 0; x < 1600; ++x) {
        std::uint8_t* p = smooth.ScanLine(y) + 3 * x;
        p[0] = static_cast<std::uint8_t>(x * 255 / 1599);
        p[1] = static_cast<std::uint8_t>(y * 255 / 1199);
        p[2] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + y) / 150.0));
      }
    smooth.SaveToFile(Dir() + "big.jpg");
  }
  auto db = NewDB();
  db->SetDirectory(Dir());
  ASSERT_EQ(db->EntryCount(), 1);
  // An eighth of this picture, 200 x 150, is still at least twice the 94 x 70 of the thumbnail, so
  // the reduced decode is used; the entry must not take over that size.
  EXPECT_EQ(db->GetEntry(0)->Width, 1600);  // the picture's size, not the decoded one
  const vl::TFileRecord* e = db->GetEntry(0);
  const vl::TXBitmap fast = DecodeJpeg(
      std::string(reinterpret_cast<const char*>(db->ThumbData().data()) + e->Offset, e->Size));

  // The reference goes the long way: the whole picture decoded, shrunk to the size the database
  // arrives at (94 x 94 x 0.75, cut to 70) and encoded by the same encoder. What remains between
  // the two is the effect of the reduced decode.
  vl::TXBitmap full;
  full.LoadFromFile(Dir() + "big.jpg");
  vl::ShrinkPicture(full, 94, 70);
  const std::vector<std::uint8_t> slow = vl::EncodeThumbnailJpeg(full);
  const vl::TXBitmap reference =
      DecodeJpeg(std::string(reinterpret_cast<const char*>(slow.data()), slow.size()));
  // The sizes are asserted first, since the loops below index both pictures by the size of the
  // first.
  ASSERT_EQ(fast.Width(), reference.Width());
  ASSERT_EQ(fast.Height(), reference.Height());
  int worst = 0;
  double sum = 0;
  for (int y = 0; y < fast.Height(); ++y)
    for (int x = 0; x < fast.Width() * 3; ++x) {
      const int d = std::abs(fast.ScanLine(y)[x] - reference.ScanLine(y)[x]);
      worst = std::max(worst, d);
      sum += d;
    }
  // Both went through a quality-80 encoding; the reduced decode adds little to that.
  EXPECT_LE(worst, 16);
  // The mean is taken over channel values, 94 x 70 x 3 = 19740 of them. The limit on the worst
  // value catches a single bad spot; this one catches a slight shift all over.
  EXPECT_LT(sum / (fast.Width() * fast.Height() * 3), 3.0);
}

TEST_F(PicDBTest, OrientedJpegIsListedAndThumbnailedUpright) {
  // Stored 400 x 240 and tagged to be turned clockwise: 240 x 400 upright.
  TempDir other;
  // The untagged picture lies in another directory, so the database sees one file alone. Both
  // files carry the same coded image and differ in the orientation tag.
  vltest::PhotoLike(400, 240).SaveToFile(other.File("plain.jpg"));
  const std::string plain = ReadFileBytes(other.File("plain.jpg"));
  WriteFileBytes(Dir() + "turned.jpg", vltest::WithApp1(plain, vltest::ExifOrientationBlock(6)));

  // A square box of 94 x 94 instead of the cell's 94 x 98. With equal sides the upright and the
  // stored form shrink by the same factor, so their sizes are each other's swapped: 240 x 400
  // becomes 56 wide, 400 x 240 becomes 56 high.
  const vl::TThumbnailFit fit = [](int w, int h, int& tw, int& th) {
    const double scale = std::min(94.0 / w, 94.0 / h);
    tw = static_cast<int>(w * scale);
    th = static_cast<int>(h * scale);
  };
  vl::TXBitmap turned, straight;
  std::int32_t w = 0, h = 0, sw = 0, sh = 0;
  int tw = 0, th = 0, stw = 0, sth = 0;
  // Asserted, because the picture and the four sizes filled in by the call are used in the lines
  // below.
  ASSERT_NO_THROW(vl::LoadThumbnailPicture(Dir() + "turned.jpg", fit, turned, w, h, tw, th));
  ASSERT_NO_THROW(
      vl::LoadThumbnailPicture(other.File("plain.jpg"), fit, straight, sw, sh, stw, sth));
  EXPECT_EQ(w, 240);
  EXPECT_EQ(h, 400);
  // Width and height trade places: the fit is asked for the upright size, not for the stored one.
  EXPECT_EQ(tw, sth);
  EXPECT_EQ(th, stw);
  // For a thumbnail 56 wide, half of 240 x 400 is 120 x 200 and still twice as large; a quarter,
  // 60 x 100, is not.
  EXPECT_EQ(vl::ThumbnailJpegScale(w, h, tw, th), 2);  // the reduced decode, turned
  EXPECT_TRUE(vltest::SamePixels(turned, vltest::ShownUpright(straight, 6)));

  auto db = NewDB();
  db->SetDirectory(Dir());
  ASSERT_EQ(db->EntryCount(), 1);
  const vl::TFileRecord* e = db->GetEntry(0);
  // The same through the database: the entry, too, must give the upright size.
  EXPECT_EQ(e->Width, 240);
  EXPECT_EQ(e->Height, 400);
  const vl::TXBitmap thumb = DecodeJpeg(
      std::string(reinterpret_cast<const char*>(db->ThumbData().data()) + e->Offset, e->Size));
  EXPECT_LT(thumb.Width(), thumb.Height());
}

// ---------------------------------------------------------------------------------------------
// Old layouts

class OldLayoutTest : public PicDBTest, public ::testing::WithParamInterface<bool> {};

// Runs once with a signature and version 0 and once with a file that begins directly with the
// count. The contents come from a cache written just before, so the thumbnails are real ones.
TEST_P(OldLayoutTest, ReadWithFileRelativeOffsetsAndRewritten) {
  const bool withSignature = GetParam();
  MakePicture(Dir() + "a.bmp", 640, 480, 1);
  MakePicture(Dir() + "b.bmp", 50, 40, 2);
  const TRawFile current = ReadRaw(OpenAndLeave());
  ASSERT_TRUE(current.Ok);
  ASSERT_EQ(current.Entries.size(), 2u);

  // The same content in the old layout, the thumbnails stored in reverse order.
  const std::string header = withSignature ? Header(0, 2) : PutLe32(2);
  // The header takes 24 bytes with the signature and 4 without, so the thumbnails start at 574 or
  // at 554. The old offsets count from the start of the file and must include this.
  const std::int32_t dataStart = static_cast<std::int32_t>(header.size()) + 2 * 275;
  const std::string t0 = Thumb(current, current.Entries[0]);
  const std::string t1 = Thumb(current, current.Entries[1]);
  TRawEntry e0 = current.Entries[0], e1 = current.Entries[1];
  // The entries stay in the order a, b while the thumbnails lie as b, a. A reader that took the
  // data in entry order instead of following the offsets would mix them up.
  e1.Offset = dataStart;
  e0.Offset = dataStart + static_cast<std::int32_t>(t1.size());
  WriteFileBytes(CacheFile(), header + RawEntry(e0) + RawEntry(e1) + t1 + t0);

  auto db = NewDB();
  db->SetDirectory(Dir());
  EXPECT_EQ(events_.Starts, 0);  // read, not built
  ASSERT_EQ(db->EntryCount(), 2);
  // A cache read from an old layout counts as changed, although no picture is. That makes the
  // reset below write the file again in the present layout.
  EXPECT_TRUE(db->Modified());
  db.reset();
  const TRawFile rewritten = ReadRaw(ReadFileBytes(CacheFile()));
  ASSERT_TRUE(rewritten.Ok);
  EXPECT_EQ(rewritten.Version, 2);
  ASSERT_EQ(rewritten.Entries.size(), 2u);
  // The thumbnails come through the conversion byte for byte, and each is still with its own
  // entry.
  EXPECT_TRUE(Thumb(rewritten, rewritten.Entries[0]) == t0);
  EXPECT_TRUE(Thumb(rewritten, rewritten.Entries[1]) == t1);
}

// GoogleTest builds the test names from these texts, so they must be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Variants, OldLayoutTest, ::testing::Bool(), [](const auto& caseInfo) {
  return caseInfo.param ? "SignatureWithVersion0" : "NoSignature";
});

TEST_F(PicDBTest, UnchangedDirectoryIsNotRewritten) {
  MakePicture(Dir() + "a.bmp", 64, 64);
  const std::string first = OpenAndLeave();
  // Sets a known time in the past, so that any rewriting would show as a newer one. The cache is
  // then older than its picture and must still be accepted, since Starts stays 0.
  SetMTime(CacheFile(), kBaseTime - 100);
  auto db = NewDB();
  db->SetDirectory(Dir());
  EXPECT_FALSE(db->Modified());
  db.reset();
  struct stat st {};
  ASSERT_EQ(::stat(CacheFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, kBaseTime - 100);
  EXPECT_EQ(events_.Starts, 0);
}

// ---------------------------------------------------------------------------------------------
// Validation

TEST_F(PicDBTest, TouchedFileIsRemadeInPlaceAndNewFileGoesBehind) {
  MakePicture(Dir() + "b.bmp", 200, 100, 1);
  MakePicture(Dir() + "c.bmp", 200, 100, 2);
  MakePicture(Dir() + "d.bmp", 200, 100, 3);
  const TRawFile before = ReadRaw(OpenAndLeave());
  ASSERT_EQ(before.Entries.size(), 3u);

  // The file gets new content and a time one minute later. The time has to differ by at least the
  // two seconds the stored date can tell apart.
  MakePicture(Dir() + "c.bmp", 300, 100, 4, kBaseTime + 60);  // touched: new content and date
  MakePicture(Dir() + "a.bmp", 90, 90, 5);                    // new, sorts first
  auto db = NewDB();
  db->SetDirectory(Dir());
  EXPECT_EQ(events_.Starts, 1);
  // c.bmp is made anew without being counted; the announced number and the step belong to a.bmp.
  EXPECT_EQ(events_.StartCount, 1);  // only the new file is announced
  EXPECT_EQ(events_.Steps, 1);
  EXPECT_EQ(events_.Ends, 1);
  // Leaving writes the file that is read next.
  db.reset();

  const TRawFile after = ReadRaw(ReadFileBytes(CacheFile()));
  ASSERT_EQ(after.Entries.size(), 4u);
  EXPECT_EQ(after.Entries[0].Name, "b.bmp");
  EXPECT_EQ(after.Entries[1].Name, "c.bmp");
  EXPECT_EQ(after.Entries[2].Name, "d.bmp");
  EXPECT_EQ(after.Entries[3].Name, "a.bmp");
  // The changed picture keeps its second place and has its new size, and a.bmp stands last
  // although it would sort first: validation does not sort.
  EXPECT_EQ(after.Entries[1].Width, 300);
  // Unchanged thumbnails are copied byte for byte; the data area is rebuilt in entry order.
  EXPECT_TRUE(Thumb(after, after.Entries[0]) == Thumb(before, before.Entries[0]));
  EXPECT_TRUE(Thumb(after, after.Entries[2]) == Thumb(before, before.Entries[2]));
  // The counterpart to the two checks above: the thumbnail of the touched file must not be the old
  // one.
  EXPECT_FALSE(Thumb(after, after.Entries[1]) == Thumb(before, before.Entries[1]));
  // Each thumbnail begins where the one before it ends, so the longer or shorter new one in the
  // middle leaves neither a gap nor an overlap.
  for (std::size_t i = 1; i < after.Entries.size(); ++i)
    EXPECT_EQ(after.Entries[i].Offset, after.Entries[i - 1].Offset + after.Entries[i - 1].Size);
}

TEST_F(PicDBTest, StoppedBuildKeepsWhatWasTakenInAndTheNextVisitAddsTheRest) {
  for (int i = 0; i < 8; ++i)
    MakePicture(Dir() + "p" + std::to_string(i) + ".bmp", 40 + i, 30, i);
  // The file of an uninterrupted build, kept for the comparison at the end. It is then removed so
  // that the next opening starts from nothing.
  const std::string full = OpenAndLeave();
  std::filesystem::remove(CacheFile());

  auto db = NewDB();
  int steps = 0;
  bool building = false;
  // Takes the place of the fixture's counter. StopBuild is called from inside the step event, when
  // the third picture has been taken in already, so three entries remain and not two.
  db->OnBuildStep = [&](vl::TCustomPictureDB* sender) {
    building = sender->Building();
    if (++steps == 3) sender->StopBuild();
  };
  db->SetDirectory(Dir());
  EXPECT_TRUE(building);
  EXPECT_FALSE(db->Building());
  ASSERT_EQ(db->EntryCount(), 3);
  EXPECT_EQ(db->GetNameText(2), "p2.bmp");
  db.reset();  // saves the three
  EXPECT_EQ(ReadRaw(ReadFileBytes(CacheFile())).Entries.size(), 3u);

  // The next visit finds five new files and adds them behind, in the same order as a build
  // of all would: the same file as one build gives.
  EXPECT_EQ(OpenAndLeave(), full);
}

TEST_F(PicDBTest, DeletedFileLeavesAtNextOpening) {
  MakePicture(Dir() + "a.bmp", 64, 64, 1);
  MakePicture(Dir() + "b.bmp", 64, 64, 2);
  OpenAndLeave();
  // Removed behind the back of the cache, which still lists it. The next opening has to find out
  // by itself.
  ASSERT_EQ(::unlink((Dir() + "a.bmp").c_str()), 0);
  auto db = NewDB();
  db->SetDirectory(Dir());
  ASSERT_EQ(db->EntryCount(), 1);
  EXPECT_EQ(db->GetEntry(0)->Name, "b.bmp");
  // Dropping an entry is no build, so none is announced.
  EXPECT_EQ(events_.Starts, 0);
  // The last picture gone: the cache file goes when the directory is left.
  ASSERT_EQ(::unlink((Dir() + "b.bmp").c_str()), 0);
  db.reset();
  // The database before this still listed b.bmp, which went while it was open. It takes another
  // opening to find the directory empty of pictures and to remove the file.
  OpenAndLeave();
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
}

TEST_F(PicDBTest, NameThatChangedOnlyInCaseIsListedAgain) {
  MakePicture(Dir() + "photo.bmp", 64, 64, 1);
  OpenAndLeave();
  // Renaming keeps the content and the modification time, so nothing but the spelling of the name
  // tells that the entry is out of date.
  std::filesystem::rename(Dir() + "photo.bmp", Dir() + "Photo.bmp");
  auto db = NewDB();
  db->SetDirectory(Dir());
  ASSERT_EQ(db->EntryCount(), 1);
  EXPECT_EQ(db->GetEntry(0)->Name, "Photo.bmp");
  // Names are looked up with exact case, as the file system here keeps them; sorting, by contrast,
  // ignores case.
  EXPECT_EQ(db->IndexOfName("Photo.bmp"), 0);
  EXPECT_EQ(db->IndexOfName("photo.bmp"), -1);
}

TEST_F(PicDBTest, NameFillingAll255BytesIsShownButNotStored) {
  const std::string longName = std::string(251, 'n') + ".bmp";
  ASSERT_EQ(longName.size(), 255u);
  MakePicture(Dir() + "long.bmp", 32, 32, 1);  // saving goes through a longer temporary name
  std::filesystem::rename(Dir() + "long.bmp", Dir() + longName);
  MakePicture(Dir() + "short.bmp", 32, 32, 2);
  // The long name is left out of the file as a whole, neither cut short nor in the way of the
  // entry that can be stored.
  const TRawFile f = ReadRaw(OpenAndLeave());
  ASSERT_TRUE(f.Ok);
  ASSERT_EQ(f.Entries.size(), 1u);  // the field holds 254 bytes
  EXPECT_EQ(f.Entries[0].Name, "short.bmp");
  auto db = NewDB();
  db->SetDirectory(Dir());
  ASSERT_EQ(db->EntryCount(), 2);  // found as a new file again
  // The long name comes second although it would sort before short.bmp, since it is added behind
  // the entry read from the cache. One picture is announced.
  EXPECT_EQ(db->GetEntry(1)->Name, longName);
  EXPECT_EQ(events_.StartCount, 1);
}

TEST_F(PicDBTest, DirectoryWithoutPicturesHasNoCacheFile) {
  // Three things that must not count as pictures: a file of another type, a directory with a
  // picture's extension and a hidden file with one. An empty cache already lies there and has to
  // go as well.
  WriteFileBytes(Dir() + "readme.txt", "x");
  std::filesystem::create_directory(Dir() + "folder.jpg");
  WriteFileBytes(Dir() + ".hidden.jpg", "x");
  WriteFileBytes(CacheFile(), Header(1, 0));
  auto db = NewDB();
  db->SetDirectory(Dir());
  EXPECT_EQ(db->EntryCount(), 0);
  // No counter can be negative, so a sum of zero means that each of them is zero.
  EXPECT_EQ(events_.Starts + events_.Steps + events_.Ends, 0);
  db.reset();
  EXPECT_FALSE(std::filesystem::exists(CacheFile()));
}

// ---------------------------------------------------------------------------------------------
// Hostile cache files: each leads to a full build, never to a read outside the file.

struct THostileCase {
  // Damage gets the intact file and gives back the damaged one. A plain function pointer is enough
  // because the lambdas in the table capture nothing.
  const char* Name;
  std::string (*Damage)(const std::string& good);
};

// Works on its own copy and keeps the length, so only the number at the given place differs from
// the intact file.
std::string Replace32(std::string b, std::size_t at, std::int32_t v) {
  b.replace(at, 4, PutLe32(v));
  return b;
}

// The places in the file are those of ReadRaw: the count at 20, the first entry at 24 with its
// offset at +267 and its size at +271, the second entry 275 bytes on, and the data of two entries
// at 574.
const THostileCase kHostile[] = {
    {"ZeroBytes", [](const std::string&) { return std::string(); }},
    {"HeaderOnly", [](const std::string& g) { return g.substr(0, 20); }},
    {"CountTooLarge", [](const std::string& g) { return Replace32(g, 20, 3); }},
    {"CountHuge", [](const std::string& g) { return Replace32(g, 20, 0x7FFFFFFF); }},
    {"CountNegative", [](const std::string& g) { return Replace32(g, 20, -1); }},
    {"TruncatedEntry", [](const std::string& g) { return g.substr(0, 24 + 275 + 100); }},
    // Into the thumbnails, in front of the capture table and its size.
    {"TruncatedData",
     [](const std::string& g) {
       // Leaves out the last four bytes, the table whose size they give, and ten bytes more, so
       // the file now ends inside a thumbnail.
       return g.substr(0, g.size() - 4 - static_cast<std::size_t>(Le32(g, g.size() - 4)) - 10);
     }},
    {"OffsetPastData", [](const std::string& g) { return Replace32(g, 24 + 267, 1 << 30); }},
    {"OffsetNegative", [](const std::string& g) { return Replace32(g, 24 + 267, -8); }},
    {"SizePastData", [](const std::string& g) { return Replace32(g, 24 + 271, 0x7FFFFFF0); }},
    {"SizeZero", [](const std::string& g) { return Replace32(g, 24 + 271, 0); }},
    {"Overlapping",
     [](const std::string& g) {
       // The second thumbnail now starts one byte behind the start of the first. Each range for
       // itself may still lie inside the data, so the two have to be compared to notice it.
       return Replace32(g, 24 + 275 + 267, static_cast<std::int32_t>(Le32(g, 24 + 267) + 1));
     }},
    {"NameLength255",
     [](const std::string& g) {
       // The field has room for 254 bytes of name; a length of 255 would reach into the date
       // behind it.
       std::string b = g;
       b[24] = static_cast<char>(255);
       return b;
     }},
    {"NameWithSlash",
     [](const std::string& g) {
       std::string b = g;
       // Eight bytes, the length 7 and the seven characters of the path. It has a valid length but
       // leads out of the directory.
       b.replace(24, 8, std::string("\x07../a.bm", 8));
       return b;
     }},
    {"NotJpeg",
     [](const std::string& g) {
       // Offsets and sizes stay right, so the damage shows only in the bytes of the thumbnail,
       // whose start marker is overwritten.
       std::string b = g;
       const std::size_t data = 24 + 2 * 275;
       const std::size_t at = data + static_cast<std::size_t>(Le32(g, 24 + 267));
       b.replace(at, 4, "JUNK");
       return b;
     }},
    {"OldLayoutCountLies", [](const std::string& g) { return PutLe32(1000) + g.substr(24); }},
    {"NameListedTwice",
     [](const std::string& g) {
       // Copies the first entry's whole 255-byte name field, length included, over the second
       // one's. The numbers of the second entry stay as they are.
       std::string b = g;
       b.replace(24 + 275, 255, g.substr(24, 255));
       return b;
     }},
};

void PrintTo(const THostileCase& c, std::ostream* os) {
  *os << c.Name;
}

class HostileCacheTest : public PicDBTest, public ::testing::WithParamInterface<THostileCase> {};

// The intact file is made first and kept. The damaged one must lead to one announced build of both
// pictures, not to a repair of single entries.
TEST_P(HostileCacheTest, LeadsToAFullBuild) {
  MakePicture(Dir() + "a.bmp", 120, 90, 1);
  MakePicture(Dir() + "b.bmp", 90, 120, 2);
  const std::string good = OpenAndLeave();
  ASSERT_EQ(ReadRaw(good).Entries.size(), 2u);
  WriteFileBytes(CacheFile(), GetParam().Damage(good));
  auto db = NewDB();
  db->SetDirectory(Dir());
  EXPECT_EQ(events_.Starts, 1);
  EXPECT_EQ(events_.StartCount, 2);
  ASSERT_EQ(db->EntryCount(), 2);
  // Drawing both cells makes use of the offsets and sizes the database now holds, so values taken
  // over from the damaged file would come into play here.
  for (int i = 0; i < 2; ++i)
    db->GetCellBitmap(i, vl::TCellState::Normal);
  db.reset();
  // The build ends with the same bytes as the intact file, so nothing of the damage is carried on.
  EXPECT_TRUE(ReadFileBytes(CacheFile()) == good);
}

INSTANTIATE_TEST_SUITE_P(Files, HostileCacheTest, ::testing::ValuesIn(kHostile),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// ---------------------------------------------------------------------------------------------
// All cores give the same result as one by one.

TEST_F(PicDBTest, ParallelBuildAndValidationEqualOneByOne) {
  // Both keyed by the number of threads, so that the files of one thread and of six can be
  // compared after the loop.
  std::map<int, std::string> built, validated;
  for (int threads : {1, 6}) {
    const vltest::TScopedThreadCount count(threads);
    // Each thread count has its own directory with the same files in it. A shared one would let
    // the second round read the cache of the first.
    const std::string dir = Dir() + "t" + std::to_string(threads) + "/";
    std::filesystem::create_directory(dir);
    // The names run backwards from p100 to p87 and the three formats take turns: i = 3 is p97.jpg,
    // i = 5 is p95.gif, i = 10 is p90.bmp. The changes below name just these files.
    for (int i = 0; i < 14; ++i) {
      const char* ext = i % 3 == 0 ? ".jpg" : i % 3 == 1 ? ".bmp" : ".gif";
      MakePicture(dir + "p" + std::to_string(100 - i) + ext, 150 + 37 * i, 120 + 11 * i, i);
    }
    // Begins with the marker of a JPEG but holds no image, so making its thumbnail has to fail. It
    // gets the base time so that both directories are alike.
    WriteFileBytes(dir + "broken.jpg", std::string("\xFF\xD8 not really a jpeg at all", 28));
    SetMTime(dir + "broken.jpg", kBaseTime);
    const auto openAndLeave = [&] {
      auto db = NewDB();
      db->SetDirectory(dir);
      db.reset();
      return ReadFileBytes(dir + vl::kPicBrowserFileName);
    };
    built[threads] = openAndLeave();
    // Fourteen pictures and the broken file; a failure counts as a step, too.
    EXPECT_EQ(events_.StartCount, 15);
    EXPECT_EQ(events_.Steps, 15);
    EXPECT_EQ(events_.Ends, 1);
    // Change two, add two, remove one.
    MakePicture(dir + "p97.jpg", 99, 77, 50, kBaseTime + 30);
    MakePicture(dir + "p90.bmp", 333, 111, 51, kBaseTime + 30);
    MakePicture(dir + "new1.jpg", 500, 20, 52);
    MakePicture(dir + "new2.bmp", 20, 500, 53);
    std::filesystem::remove(dir + "p95.gif");
    validated[threads] = openAndLeave();
    EXPECT_EQ(events_.StartCount, 3);  // the two new files and the broken one
    EXPECT_EQ(events_.Steps, 3);
    EXPECT_EQ(events_.Ends, 1);
  }
  // The broken file is listed while the database is open but not stored, which is why the second
  // opening meets it as new again. The later number is 14 - 1 + 2 = 15.
  EXPECT_EQ(ReadRaw(built[1]).Entries.size(), 14u);
  EXPECT_EQ(ReadRaw(validated[1]).Entries.size(), 15u);
  EXPECT_TRUE(built[1] == built[6]);
  EXPECT_TRUE(validated[1] == validated[6]);
}

// ---------------------------------------------------------------------------------------------
// The build in steps, and on a worker whose batches are taken in here

/// Lets queued events run until done() holds, for at most 20 seconds.
bool WaitFor(const std::function<bool()>& done) {
  // The condition is looked at before any event runs, so one that holds already returns at once.
  // Running out of time gives false instead of hanging, and the caller must check the result.
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.hasExpired(20000)) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return true;
}

/// Sets how long the builder gathers thumbnails, for the life of the object.
class TScopedBatchInterval {
 public:
  // The interval is one setting for all builders. The old value is stored before the new one is
  // set, since members are initialised before the constructor's body runs.
  explicit TScopedBatchInterval(int ms) : was_(vl::TPicDBBuilder::BatchInterval()) {
    vl::TPicDBBuilder::SetBatchInterval(ms);
  }
  // Puts the old value back even when an ASSERT leaves the test early, so the next test does not
  // run with this one's interval.
  ~TScopedBatchInterval() { vl::TPicDBBuilder::SetBatchInterval(was_); }
  // A copy would restore the interval a second time, at the wrong moment.
  TScopedBatchInterval(const TScopedBatchInterval&) = delete;
  TScopedBatchInterval& operator=(const TScopedBatchInterval&) = delete;

 private:
  int was_;
};

/// Runs the database's build begun already on a worker and waits for its end; gives the
/// number of batches.
int BuildOnWorker(vl::TCustomPictureDB& db) {
  // BeginDirectory or BeginRebuild must have been called on the database before. The handlers are
  // set before Start, so no batch and no end can be missed.
  vl::TPicDBBuilder builder(db);
  int batches = 0;
  bool ended = false;
  builder.OnBatch = [&] { ++batches; };
  builder.OnEnd = [&] { ended = true; };
  builder.Start();
  // The worker's results are taken in through this thread's events, so the wait has to let them
  // run; simply sleeping would never see the end.
  EXPECT_TRUE(WaitFor([&] { return ended; }));
  EXPECT_FALSE(db.Building());
  EXPECT_EQ(builder.Failure(), "");
  return batches;
}

TEST_F(PicDBTest, StepwiseBuildTakesEachThumbnailOnceAndInItsOrder) {
  for (int i = 0; i < 3; ++i)
    MakePicture(Dir() + "p" + std::to_string(i) + ".bmp", 40 + i, 30, i);
  const std::string full = OpenAndLeave();
  std::filesystem::remove(CacheFile());
  auto db = NewDB();
  // Opens the build and returns with it still running. From here the test plays the part of the
  // worker and hands in the thumbnails itself.
  db->BeginDirectory(Dir());
  ASSERT_TRUE(db->Building());
  ASSERT_EQ(db->BuildNames(), (std::vector<std::string>{"p0.bmp", "p1.bmp", "p2.bmp"}));
  // Each element starts out holding a thumbnail, so it can be dereferenced and filled by
  // MakeThumbnail.
  std::vector<std::optional<vl::TThumbnail>> made(3, vl::TThumbnail{});
  for (std::size_t i = 0; i < made.size(); ++i)
    ASSERT_TRUE(db->Thumbnails().MakeThumbnail(Dir() + db->BuildNames()[i], *made[i]));
  // Thumbnails are accepted strictly in the order of BuildNames. Number 1 is dropped while 0 is
  // missing, and not kept for later, so it has to be given again below.
  db->TakeThumbnail(1, made[1]);  // before its turn
  EXPECT_EQ(db->EntryCount(), 0);
  db->TakeThumbnail(0, made[0]);
  // A second time the same number changes nothing: the build is waiting for number 1 by now.
  db->TakeThumbnail(0, made[0]);  // again
  db->TakeThumbnail(1, made[1]);
  EXPECT_EQ(db->EntryCount(), 2);
  // The build is ended with the third picture outstanding. Ending it again does nothing, so Ends
  // stays at 1.
  db->EndBuild();
  db->EndBuild();
  EXPECT_FALSE(db->Building());
  EXPECT_EQ(db->EntryCount(), 2);
  EXPECT_EQ(events_.Starts, 1);
  EXPECT_EQ(events_.Steps, 2);
  EXPECT_EQ(events_.Ends, 1);
  db.reset();
  // The one not taken in comes at the next visit, which ends as one build would.
  EXPECT_EQ(OpenAndLeave(), full);
}

/// How the directory is opened: made from nothing, validated after changes, rebuilt.
enum class TOpening { Fresh, Validated, Rebuilt };

// Each case pairs a way of opening with a batch interval. The pictures and the changes are the
// same in each run, so any difference between two runs comes from how the build was done.
class PicDBWorkerBuildTest : public PicDBTest,
                             public ::testing::WithParamInterface<std::tuple<TOpening, int>> {
 protected:
  /// A directory of pictures (one of them broken), the same in every call.
  void MakeDirectory(const std::string& dir) {
    // Creates the directory if needed and writes the same files with the same times, which makes
    // the two cache files comparable byte for byte.
    std::filesystem::create_directory(dir);
    for (int i = 0; i < 14; ++i) {
      const char* ext = i % 3 == 0 ? ".jpg" : i % 3 == 1 ? ".bmp" : ".gif";
      MakePicture(dir + "p" + std::to_string(100 - i) + ext, 150 + 37 * i, 120 + 11 * i, i);
    }
    WriteFileBytes(dir + "broken.jpg", std::string("\xFF\xD8 not really a jpeg at all", 28));
    SetMTime(dir + "broken.jpg", kBaseTime);
  }
  /// Two changed, two new, one gone.
  static void ChangeDirectory(const std::string& dir) {
    // Both changed files get a later time; without it validation would keep their old thumbnails.
    MakePicture(dir + "p97.jpg", 99, 77, 50, kBaseTime + 30);
    MakePicture(dir + "p90.bmp", 333, 111, 51, kBaseTime + 30);
    MakePicture(dir + "new1.jpg", 500, 20, 52);
    MakePicture(dir + "new2.bmp", 20, 500, 53);
    std::filesystem::remove(dir + "p95.gif");
  }
  /// Opens the directory as the parameter says, in place or with the build on a worker, and
  /// gives the cache file written, the names and the build events.
  std::tuple<std::string, std::vector<std::string>, TEvents> Open(const std::string& dir,
                                                                  bool onWorker) {
    // Does the same work in place or on a worker, so that the test can compare the results.
    const TOpening opening = std::get<0>(GetParam());
    MakeDirectory(dir);
    // The first database leaves a cache behind and is gone at the end of the block, so the changes
    // made next are found by the second one.
    if (opening != TOpening::Fresh) {
      auto db = NewDB();
      db->SetDirectory(dir);
    }
    if (opening == TOpening::Validated) ChangeDirectory(dir);
    auto db = NewDB();
    if (opening == TOpening::Rebuilt) {
      db->SetDirectory(dir);
      // The opening before a rebuild is not what is tested, so its events are wiped and those of
      // the rebuild alone are returned.
      events_ = TEvents{};
    }
    if (!onWorker) {
      opening == TOpening::Rebuilt ? db->Rebuild() : db->SetDirectory(dir);
    } else {
      opening == TOpening::Rebuilt ? db->BeginRebuild() : db->BeginDirectory(dir);
      EXPECT_GT(BuildOnWorker(*db), 0);
    }
    // The names are read while the database is open, because a broken picture is listed there but
    // missing from the file.
    std::vector<std::string> names;
    for (int i = 0; i < db->EntryCount(); ++i)
      names.push_back(db->GetEntry(i)->Name);
    // The database must go first: leaving writes the file that is read in the next line.
    db.reset();
    return {ReadFileBytes(dir + vl::kPicBrowserFileName), names, events_};
  }
};

TEST_P(PicDBWorkerBuildTest, GivesTheSameEntriesEventsAndCacheFileAsABuildInPlace) {
  const TScopedBatchInterval interval(std::get<1>(GetParam()));
  // Two directories with equal content; in a shared one the second opening would find the cache of
  // the first.
  const auto [hereFile, hereNames, hereEvents] = Open(Dir() + "here/", false);
  const auto [workerFile, workerNames, workerEvents] = Open(Dir() + "worker/", true);
  // Without this check two missing files would count as equal. The last check does the same for
  // the events, since two builds that did nothing would agree as well.
  ASSERT_FALSE(hereFile.empty());
  EXPECT_TRUE(workerFile == hereFile);
  EXPECT_EQ(workerNames, hereNames);
  EXPECT_EQ(workerEvents.Starts, hereEvents.Starts);
  EXPECT_EQ(workerEvents.StartCount, hereEvents.StartCount);
  EXPECT_EQ(workerEvents.Steps, hereEvents.Steps);
  EXPECT_EQ(workerEvents.Ends, hereEvents.Ends);
  EXPECT_GT(hereEvents.Steps, 0);
}

std::string OpeningName(const ::testing::TestParamInfo<std::tuple<TOpening, int>>& info) {
  // Indexed by the value of TOpening, so the texts must stand in the order of its enumerators.
  static const char* const kNames[] = {"Fresh", "Validated", "Rebuilt"};
  return std::string(kNames[static_cast<int>(std::get<0>(info.param))]) +
         (std::get<1>(info.param) == 0 ? "OneByOne" : "Gathered");
}

// Three openings times two intervals make six cases; an interval of 0 is named OneByOne and 20 is
// named Gathered.
INSTANTIATE_TEST_SUITE_P(Openings, PicDBWorkerBuildTest,
                         ::testing::Combine(::testing::Values(TOpening::Fresh, TOpening::Validated,
                                                              TOpening::Rebuilt),
                                            ::testing::Values(0, 20)),
                         OpeningName);

/// A failure that is about no single picture, thrown out of the thumbnail maker after two
/// thumbnails, and the reason the build's end gives for it.
struct TBuildFailureCase {
  // Throw is called inside the maker, where the failure would arise, and Reason is the exact text
  // expected from the builder.
  const char* Name;
  void (*Throw)();
  const char* Reason;
};

class PicDBBuildFailureTest : public PicDBTest,
                              public ::testing::WithParamInterface<TBuildFailureCase> {};

TEST_P(PicDBBuildFailureTest, EndsTheBuildWithWhatWasTakenInAndSaysWhy) {
  // Nothing is gathered, so the two finished thumbnails do not depend on a timer.
  const TScopedBatchInterval interval(0);
  for (int i = 0; i < 4; ++i)
    MakePicture(Dir() + "p" + std::to_string(i) + ".bmp", 40 + i, 30, i);
  auto db = NewDB();
  vl::TPicDBBuilder builder(*db);
  const vl::TPicDBThumbnails& thumbnails = db->Thumbnails();
  // Replaces the maker with one that makes two real thumbnails, commits them in order and then
  // throws. It refers to the database's thumbnail maker, so the database has to outlive the
  // builder, as it does by the order of declaration.
  builder.SetMaker([&thumbnails](const std::string& directory,
                                 const std::vector<std::string>& names,
                                 const vl::TPicDBThumbnails::TCommit& commit) {
    for (std::size_t i = 0; i < 2; ++i) {
      // Built in place so that the optional holds a thumbnail at once, which MakeThumbnail then
      // fills.
      std::optional<vl::TThumbnail> thumbnail(std::in_place);
      thumbnails.MakeThumbnail(directory + names[i], *thumbnail);
      commit(i, thumbnail);
    }
    GetParam().Throw();
  });
  int ends = 0;
  builder.OnEnd = [&] { ++ends; };
  db->BeginDirectory(Dir());
  builder.Start();
  // OnEnd comes after a failure too; otherwise the wait would run into its time limit.
  ASSERT_TRUE(WaitFor([&] { return ends > 0; }));
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(builder.Failure(), GetParam().Reason);
  EXPECT_FALSE(db->Building());
  // The two thumbnails committed before the failure stay, and the database reports the end of its
  // build once.
  EXPECT_EQ(db->EntryCount(), 2);
  EXPECT_EQ(events_.Ends, 1);
  // The next build that runs to its end says nothing.
  builder.SetMaker({});
  // With an empty maker set, the builder works as it did at first. The rebuild then takes in all
  // four pictures, and the earlier reason is gone.
  db->BeginRebuild();
  builder.Start();
  ASSERT_TRUE(WaitFor([&] { return ends > 1; }));
  EXPECT_EQ(builder.Failure(), "");
  EXPECT_EQ(db->EntryCount(), 4);
}

// The three kinds give three texts: an ordinary exception its own message, a lack of memory a
// fixed sentence although it has a message too, and a thrown int a general one.
INSTANTIATE_TEST_SUITE_P(
    Failures, PicDBBuildFailureTest,
    ::testing::Values(
        TBuildFailureCase{"Exception", [] { throw std::runtime_error("The pool broke."); },
                          "The pool broke."},
        TBuildFailureCase{"OutOfMemory", [] { throw std::bad_alloc(); },
                          "Not enough memory to make the thumbnails."},
        TBuildFailureCase{"UnknownKind", [] { throw 7; }, "an exception of an unknown kind"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST_F(PicDBTest, StoppedWorkerBuildKeepsWhatWasTakenInAndGivesNothingToTheNextBuild) {
  const TScopedBatchInterval interval(0);
  const std::string many = Dir() + "many/", few = Dir() + "few/";
  std::filesystem::create_directory(many);
  std::filesystem::create_directory(few);
  // The numbers run from 10 to 29, all with two digits, so any order by name is the order of
  // creation.
  for (int i = 0; i < 20; ++i)
    MakePicture(many + "m" + std::to_string(10 + i) + ".bmp", 300 + i, 200, i);
  for (int i = 0; i < 3; ++i)
    MakePicture(few + "f" + std::to_string(i) + ".bmp", 40 + i, 30, i);
  const auto openAndLeave = [&](const std::string& dir) {
    auto db = NewDB();
    db->SetDirectory(dir);
    db.reset();
    return ReadFileBytes(dir + vl::kPicBrowserFileName);
  };
  // The file of a complete build, kept for the last comparison and then removed, so that the
  // interrupted build starts from nothing.
  const std::string full = openAndLeave(many);
  std::filesystem::remove(many + vl::kPicBrowserFileName);

  auto db = NewDB();
  // The value -1 means that no batch has come yet. It tells the first batch of the first directory
  // from those that follow.
  int taken = -1;
  bool ended = false;
  {
    vl::TPicDBBuilder builder(*db);
    // Another directory is chosen as soon as the first thumbnails show.
    builder.OnBatch = [&] {
      // Batches of the second build come through the same handler and must not switch directories
      // again.
      if (taken >= 0) return;
      // Noted before the switch, since afterwards the entries are those of the other directory.
      taken = db->EntryCount();
      // The order matters: the running worker is stopped, then the database changes directory,
      // which saves what it has of the first, and then the worker is started for the second. All
      // of it happens inside the builder's own callback.
      builder.Stop();
      db->BeginDirectory(few);
      builder.Start();
    };
    builder.OnEnd = [&] { ended = true; };
    db->BeginDirectory(many);
    builder.Start();
    ASSERT_TRUE(WaitFor([&] { return ended; }));
  }  // waits for the stopped worker
  // Lets through whatever the stopped worker may still have queued. None of it may reach the
  // entries, which the next checks confirm.
  QCoreApplication::processEvents();
  EXPECT_GT(taken, 0);
  // Fewer than 20 shows that the stop came in the middle of the build; otherwise the test would
  // prove nothing about stopping.
  EXPECT_LT(taken, 20);
  ASSERT_EQ(db->EntryCount(), 3);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(db->GetEntry(i)->Name, "f" + std::to_string(i) + ".bmp");
  db.reset();
  // The first directory's file holds exactly the pictures that were taken in when the switch came.
  EXPECT_EQ(ReadRaw(ReadFileBytes(many + vl::kPicBrowserFileName)).Entries.size(),
            static_cast<std::size_t>(taken));
  // The next visit adds the rest: the same file as one build gives.
  EXPECT_EQ(openAndLeave(many), full);
}

// ---------------------------------------------------------------------------------------------
// Changes and order

TEST_F(PicDBTest, SortBySizeBreaksTiesByNameReversedWhenDescending) {
  // The pixel counts are 200, 200 and 25, so two pictures tie and the name decides between them.
  MakePicture(Dir() + "b.bmp", 20, 10);
  MakePicture(Dir() + "A.bmp", 10, 20);  // the same pixel count
  MakePicture(Dir() + "c.bmp", 5, 5);
  auto db = NewDB();
  db->SetDirectory(Dir());
  const auto order = [&] {
    std::string s;
    for (int i = 0; i < db->EntryCount(); ++i)
      s += db->GetEntry(i)->Name.substr(0, 1);
    return s;
  };
  EXPECT_EQ(order(), "Abc");  // names ignoring case
  ASSERT_TRUE(db->SortPictures(vl::TSortKey::Size, vl::TSortOrder::Ascending));
  EXPECT_EQ(order(), "cAb");
  // Descending turns the whole order round, ties included: c, A, b becomes b, A, c and not A, b,
  // c.
  ASSERT_TRUE(db->SortPictures(vl::TSortKey::Size, vl::TSortOrder::Descending));
  EXPECT_EQ(order(), "bAc");
  EXPECT_EQ(db->SortKey(), vl::TSortKey::Size);
  EXPECT_TRUE(db->Modified());
}

// In the C locale (plain code points) and in locales with a real collation alike.
TEST_F(PicDBTest, NamesWithNumbersSortAsPeopleCount) {
  for (const char* name : {"img10.bmp", "IMG2.bmp", "img1.bmp", "img9b.bmp", "img09.bmp"})
    MakePicture(Dir() + name, 4, 4);
  // Sorting follows the default locale, so each one is set for a round and put back at its end.
  for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                                QLocale(QLocale::German, QLocale::Germany)}) {
    vltest::TScopedDefaultLocale scoped(locale);
    // The database of the round before has written its order. Without removing it, this round
    // would read that order instead of sorting afresh.
    std::filesystem::remove(CacheFile());
    auto db = NewDB();
    db->SetDirectory(Dir());
    const auto order = [&] {
      std::string s;
      for (int i = 0; i < db->EntryCount(); ++i)
        s += db->GetEntry(i)->Name + " ";
      return s;
    };
    // Digits compare by value, so 2 comes before 10, and 09 equals 9. The names img09.bmp and
    // img9b.bmp are then told apart by what follows the number, the dot before the b. The capital
    // letters of IMG2 have no effect.
    const std::string natural = "img1.bmp IMG2.bmp img09.bmp img9b.bmp img10.bmp ";
    const std::string name = locale.name().toStdString();
    EXPECT_EQ(order(), natural) << name;  // a full build sorts by name
    // All pictures have 16 pixels, so sorting by size falls back on the name throughout.
    ASSERT_TRUE(db->SortPictures(vl::TSortKey::Size, vl::TSortOrder::Ascending));
    ASSERT_TRUE(db->SortPictures(vl::TSortKey::Name, vl::TSortOrder::Ascending));
    EXPECT_EQ(order(), natural) << name;
    ASSERT_TRUE(db->SortPictures(vl::TSortKey::Name, vl::TSortOrder::Descending));
    EXPECT_EQ(order(), "img10.bmp img9b.bmp img09.bmp IMG2.bmp img1.bmp ") << name;
  }
}

TEST_F(PicDBTest, SortByDateAndType) {
  // By date the order is y, x, z; by type it is bmp, gif, jpg. If case counted, the extension GIF
  // would come before bmp, since capitals have lower codes.
  MakePicture(Dir() + "x.jpg", 20, 10, 0, kBaseTime + 10);
  MakePicture(Dir() + "y.bmp", 20, 10, 0, kBaseTime);
  MakePicture(Dir() + "z.GIF", 20, 10, 0, kBaseTime + 20);
  auto db = NewDB();
  db->SetDirectory(Dir());
  ASSERT_TRUE(db->SortPictures(vl::TSortKey::Date, vl::TSortOrder::Ascending));
  EXPECT_EQ(db->GetEntry(0)->Name, "y.bmp");
  EXPECT_EQ(db->GetEntry(2)->Name, "z.GIF");
  ASSERT_TRUE(db->SortPictures(vl::TSortKey::Type, vl::TSortOrder::Ascending));
  EXPECT_EQ(db->GetEntry(0)->Name, "y.bmp");
  EXPECT_EQ(db->GetEntry(1)->Name, "z.GIF");
  EXPECT_EQ(db->GetEntry(2)->Name, "x.jpg");
}

TEST_F(PicDBTest, DeleteUpdateMoveRenameKeepTheDataConsistent) {
  // The steps build on each other: each works on the entries and data the one before has left, so
  // moving one changes the indexes and expected values after it.
  MakePicture(Dir() + "a.bmp", 200, 100, 1);
  MakePicture(Dir() + "b.bmp", 100, 200, 2);
  MakePicture(Dir() + "c.bmp", 150, 150, 3);
  auto db = NewDB();
  db->SetDirectory(Dir());
  ASSERT_EQ(db->EntryCount(), 3);
  // Copies the bytes out, since the data area changes with the next operation and a pointer into
  // it would not last.
  const auto thumbOf = [&](int i) {
    const vl::TFileRecord* e = db->GetEntry(i);
    return std::string(reinterpret_cast<const char*>(db->ThumbData().data()) + e->Offset,
                       static_cast<std::size_t>(e->Size));
  };
  const std::string thumbC = thumbOf(2);

  MakePicture(Dir() + "a.bmp", 300, 100, 9, kBaseTime + 40);
  ASSERT_TRUE(db->UpdatePicture(0));
  EXPECT_EQ(db->GetEntry(0)->Width, 300);
  // The new thumbnail lies at the end of the data area and no longer in its old place. The check
  // after it shows that the third entry still finds its own bytes.
  EXPECT_EQ(db->GetEntry(0)->Offset + db->GetEntry(0)->Size, std::ssize(db->ThumbData()));
  EXPECT_TRUE(thumbOf(2) == thumbC);
  // 300 x 100 shrinks to 94 x 31, so the top is (98 - 31) / 2 = 33 plus the margin of 8, which
  // makes 41.
  EXPECT_EQ(db->GetEntry(0)->ThumbTop, (98 - 31) / 2 + 8);  // 94 x 31

  ASSERT_TRUE(db->DeletePicture(1));
  ASSERT_EQ(db->EntryCount(), 2);
  // The former third entry has moved to index 1 and its offset must have followed the removed
  // bytes. The sum in the check below shows that these bytes are really gone.
  EXPECT_TRUE(thumbOf(1) == thumbC);
  EXPECT_EQ(db->GetEntry(0)->Size + db->GetEntry(1)->Size, std::ssize(db->ThumbData()));

  // Moving an entry to its own place is refused as no change, and index 2 lies behind the last of
  // the two entries.
  EXPECT_FALSE(db->MovePicture(0, 0));
  EXPECT_FALSE(db->MovePicture(0, 2));
  ASSERT_TRUE(db->MovePicture(0, 1));
  EXPECT_EQ(db->GetEntry(0)->Name, "c.bmp");

  EXPECT_FALSE(db->RenamePicture(5, "x.bmp"));
  ASSERT_TRUE(db->RenamePicture(0, "renamed.bmp"));
  // The caption is made from the name, so a rename has to renew both.
  EXPECT_EQ(db->GetEntry(0)->Caption, QStringLiteral("renamed.bmp"));
  EXPECT_FALSE(db->UpdatePicture(-1));
  EXPECT_FALSE(db->DeletePicture(2));

  MakePicture(Dir() + "new.gif", 40, 30, 4);
  ASSERT_TRUE(db->AddPicture("new.gif"));
  // The new picture stands at the end. At 40 x 30 it is not enlarged, so its left edge is 27 + 8 =
  // 35.
  EXPECT_EQ(db->GetEntry(2)->ThumbLeft, (94 - 40) / 2 + 8);
  EXPECT_FALSE(db->AddPicture("missing.bmp"));
  // Always index 0, because the remaining entries move up. After the last one no byte of thumbnail
  // data may be left.
  ASSERT_TRUE(db->DeletePicture(0));
  ASSERT_TRUE(db->DeletePicture(0));
  ASSERT_TRUE(db->DeletePicture(0));
  EXPECT_TRUE(db->ThumbData().empty());
}

TEST_F(PicDBTest, CarriedThumbnailEqualsAFreshOneAndIsNotTakenForAChangedFile) {
  MakePicture(Dir() + "a.jpg", 300, 200, 1);
  MakePicture(Dir() + "b.bmp", 90, 1, 2);  // one row: the thumbnail is padded to two
  // Three databases: the source of the carried thumbnails, one that takes them over, and one that
  // makes its own from the same files as the measure.
  auto source = NewDB();
  source->SetDirectory(Dir());
  ASSERT_EQ(source->EntryCount(), 2);
  TempDir other;
  const std::string to = other.Path().string() + "/";
  auto carrying = NewDB();
  // Opened while the directory is still empty, so the entries come in through AddPicture alone.
  carrying->SetDirectory(to);
  auto fresh = std::make_unique<TPictureDB>(110, 130, 8, kSelected, vl::clBlack, kSelectedText);
  fresh->SetDirectory(to);
  const auto bytesOf = [](const TPictureDB& db, int i) {
    const vl::TFileRecord* e = db.GetEntry(i);
    return std::vector<std::uint8_t>(db.ThumbData().begin() + e->Offset,
                                     db.ThumbData().begin() + e->Offset + e->Size);
  };
  for (const std::string name : {"a.jpg", "b.bmp"}) {
    SCOPED_TRACE(name);
    const std::optional<vl::TCarriedThumbnail> carried = source->CarriedThumbnail(name);
    ASSERT_TRUE(carried);
    std::filesystem::copy_file(Dir() + name, to + name);
    // Copying gives the file a new time. It must match the one the thumbnail was made for, or the
    // carried thumbnail would be refused.
    SetMTime(to + name, kBaseTime);
    // The counter is not tied to one database, so it is read right before and compared right after
    // the call, ahead of the other database's own reading of the picture.
    const std::uint64_t read = vl::TPicDBThumbnails::PicturesRead();
    ASSERT_TRUE(carrying->AddPicture(name, &*carried));
    EXPECT_EQ(vl::TPicDBThumbnails::PicturesRead(), read);
    ASSERT_TRUE(fresh->AddPicture(name));
    const int i = carrying->EntryCount() - 1;
    const vl::TFileRecord &c = *carrying->GetEntry(i), &f = *fresh->GetEntry(i);
    // The offset is left out here; the bytes it leads to are compared in the next check.
    EXPECT_EQ(std::tie(c.Name, c.Width, c.Height, c.FileDate, c.Size, c.ThumbLeft, c.ThumbTop),
              std::tie(f.Name, f.Width, f.Height, f.FileDate, f.Size, f.ThumbLeft, f.ThumbTop));
    EXPECT_TRUE(bytesOf(*carrying, i) == bytesOf(*fresh, i));
  }
  // Another file by the same name, or the same one touched since, is made anew.
  const std::optional<vl::TCarriedThumbnail> carried = source->CarriedThumbnail("a.jpg");
  // The new picture has the same name and the same time as the one before, so the date alone does
  // not give it away. It must be read all the same, which raises the counter by one.
  MakePicture(to + "a.jpg", 60, 40, 5);
  const std::uint64_t read = vl::TPicDBThumbnails::PicturesRead();
  ASSERT_TRUE(carrying->AddPicture("a.jpg", &*carried));
  EXPECT_EQ(vl::TPicDBThumbnails::PicturesRead(), read + 1);
  EXPECT_EQ(carrying->GetEntry(carrying->EntryCount() - 1)->Width, 60);
  // An entry older than its file goes nowhere.
  SetMTime(Dir() + "a.jpg", kBaseTime + 60);
  EXPECT_FALSE(source->CarriedThumbnail("a.jpg"));
  EXPECT_FALSE(source->CarriedThumbnail("none.jpg"));
}

TEST_F(PicDBTest, TextGetters) {
  // One picture is dated exactly at midnight and the other at 13:14:15, because the date text
  // leaves the time out at midnight.
  MakePicture(Dir() + "a.bmp", 640, 480, 1, LocalTime(2020, 3, 4, 0, 0, 0));
  MakePicture(Dir() + "b.bmp", 64, 48, 1, LocalTime(2020, 3, 4, 13, 14, 15));
  auto db = NewDB();
  db->SetDirectory(Dir());
  EXPECT_EQ(db->GetNameText(0), QStringLiteral("a.bmp"));
  // Outside the list the name is empty, while size and date give question marks, below zero as
  // well as past the end.
  EXPECT_EQ(db->GetNameText(2), QString());
  EXPECT_EQ(db->GetDimensionsText(0), QStringLiteral("640 x 480"));
  EXPECT_EQ(db->GetDimensionsText(-1), QStringLiteral("????"));
  EXPECT_EQ(db->GetDateText(7), QStringLiteral("????"));
  const QLocale locale;
  EXPECT_EQ(db->GetDateText(0), locale.toString(QDate(2020, 3, 4), QLocale::ShortFormat));
  EXPECT_TRUE(db->GetDateText(1).startsWith(
      locale.toString(QDate(2020, 3, 4), QLocale::ShortFormat) + " "));
  // The minutes are looked for and not the hour, which reads 13 or 1 depending on the locale.
  EXPECT_TRUE(db->GetDateText(1).contains("14")) << db->GetDateText(1).toStdString();
}

TEST_F(PicDBTest, SpecialFilesNamedLikePicturesOrTheCacheAreSkippedWithoutWaiting) {
  MakePicture(Dir() + "real.bmp", 20, 10);
  // One FIFO looks like a picture, the other has the name of the cache file, so both the listing
  // and the reading of the cache are tried.
  ASSERT_EQ(::mkfifo((Dir() + "pic99.jpg").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo(CacheFile().c_str(), 0644), 0);
  // In a child with an alarm: opening a FIFO for reading would wait for a writer forever.
  const auto child = vltest::RunInChild([&](std::string& out) {
    // The child hands its findings back as text and as an exit code; the parent checks them after
    // it has ended.
    auto db = NewDB();
    db->SetDirectory(Dir());
    for (int i = 0; i < db->EntryCount(); ++i)
      out += db->GetEntry(i)->Name + (db->GetEntry(i)->Failed() ? "(failed) " : " ");
    return 0;
  });
  EXPECT_EQ(child.Code, 0);
  // The FIFO is never opened for reading; its entry says it has no thumbnail.
  EXPECT_EQ(child.Out, "pic99.jpg(failed) real.bmp ");
}

TEST(DosDateTime, BothWaysWithTwoSecondResolution) {
  // The last moment the format can hold: seven bits of year reach from 1980 to 1980 + 127 = 2107.
  const std::time_t t = LocalTime(2107, 12, 31, 23, 59, 59);
  const std::int32_t v = vl::DosDateTimeFromUnixTime(t);
  // From 2044 on the year sets the sign bit of the stored number, so it is made unsigned before
  // shifting.
  EXPECT_EQ(static_cast<std::uint32_t>(v) >> 25, 127u);
  EXPECT_EQ(vl::DateTimeFromDosDateTime(v),
            QDateTime(QDate(2107, 12, 31), QTime(23, 59, 58), Qt::LocalTime));
  const std::time_t u = LocalTime(1999, 2, 28, 7, 8, 9);
  // Second 9 is stored as 4 units of two seconds and comes back as 8, and 59 above comes back as
  // 58.
  EXPECT_EQ(vl::DateTimeFromDosDateTime(vl::DosDateTimeFromUnixTime(u)),
            QDateTime(QDate(1999, 2, 28), QTime(7, 8, 8), Qt::LocalTime));
  // Before 1980 the earliest value stands in.
  EXPECT_EQ(vl::DateTimeFromDosDateTime(vl::DosDateTimeFromUnixTime(0)),
            QDateTime(QDate(1980, 1, 1), QTime(0, 0), Qt::LocalTime));
  EXPECT_FALSE(vl::DateTimeFromDosDateTime(0).isValid());  // month 0
}

// ---------------------------------------------------------------------------------------------
// Drawing a cell

TEST_F(PicDBTest, CellHasRaisedEdgeThumbnailAndCaption) {
  // The flat red picture is 94 x 70 in the cell, with its corner at (8, 22).
  MakeFlatPicture(Dir() + "red.bmp", 640, 480, vl::RGBColor(220, 20, 20));
  auto db = NewDB();
  db->SetDirectory(Dir());
  const vl::TCellColours& c = db->Cell().Colours();
  // The getter gives a reference, and the last check of the test gets the same bitmap back from a
  // further call. All checks of the normal cell therefore come before the selected one is drawn.
  const QImage& cell = db->GetCellBitmap(0, vl::TCellState::Normal);
  ASSERT_EQ(cell.size(), QSize(110, 130));
  // From the outside in: one ring in the face colour, then a bevel of two rings, lighter at the
  // top left and darker at the bottom right. The corner at (108, 1) belongs to the dark side.
  EXPECT_EQ(cell.pixel(0, 0), c.ButtonFace.rgb());
  EXPECT_EQ(cell.pixel(109, 129), c.ButtonFace.rgb());
  EXPECT_EQ(cell.pixel(1, 1), c.Midlight.rgb());
  EXPECT_EQ(cell.pixel(50, 1), c.Midlight.rgb());
  EXPECT_EQ(cell.pixel(2, 2), c.Light.rgb());
  EXPECT_EQ(cell.pixel(108, 128), c.Shadow.rgb());
  EXPECT_EQ(cell.pixel(108, 1), c.Shadow.rgb());
  EXPECT_EQ(cell.pixel(107, 127), c.Dark.rgb());
  EXPECT_EQ(cell.pixel(5, 5), c.ButtonFace.rgb());
  // The middle of the thumbnail, far from its edges. The tolerance of 6 allows for the loss in the
  // JPEG. The pixel at x = 7 further down is the last one before the thumbnail.
  const QColor inside = cell.pixelColor(8 + 47, 22 + 35);
  EXPECT_NEAR(inside.red(), 220, 6);
  EXPECT_NEAR(inside.green(), 20, 6);
  EXPECT_EQ(cell.pixel(7, 22 + 35), c.ButtonFace.rgb());

  // The caption draws in the text colour somewhere in its band.
  const auto darkInCaption = [&](const QImage& image, const QColor& text) {
    // Looks for a pixel of exactly the text colour, inside the bevel and from the top of the
    // caption down. Smoothed edges of letters do not match, so at least one pixel must be fully
    // covered.
    for (int y = db->Cell().CaptionTop(); y < 130 - 3; ++y)
      for (int x = 3; x < 107; ++x)
        if (image.pixelColor(x, y) == text) return true;
    return false;
  };
  EXPECT_TRUE(darkInCaption(cell, Qt::black));
  const QImage& selected = db->GetCellBitmap(0, vl::TCellState::Selected);
  // The selection colour replaces the face colour at the very place checked for the normal cell
  // above.
  EXPECT_EQ(selected.pixelColor(5, 5), QColor(0, 120, 215));
  EXPECT_TRUE(darkInCaption(selected, Qt::white));
  EXPECT_EQ(&db->GetCellBitmap(3, vl::TCellState::Normal), &selected);  // unchanged
}

TEST_F(PicDBTest, LongNameIsCutWithEllipsisAndCentred) {
  // No directory is needed: the cell fits a caption from the font and the cell's measures alone.
  auto db = NewDB();
  QString caption;
  int left = 0;
  const QFontMetrics metrics(QGuiApplication::font());
  db->Cell().FitCaption("a.jpg", caption, left);
  EXPECT_EQ(caption, QStringLiteral("a.jpg"));
  // Centred in the 94 pixels between the margins and moved right by the margin of 8.
  EXPECT_EQ(left, (94 - metrics.horizontalAdvance("a.jpg")) / 2 + 8);

  const std::string longName = "a very long file name that cannot fit the caption.jpg";
  db->Cell().FitCaption(longName, caption, left);
  ASSERT_TRUE(caption.endsWith("..."));
  // Without its three dots the caption must be an unchanged beginning of the name.
  const QString prefix = caption.chopped(3);
  EXPECT_TRUE(QString::fromStdString(longName).startsWith(prefix));
  const int ellipsis = metrics.horizontalAdvance("...");
  const int width = metrics.horizontalAdvance(prefix) + ellipsis;
  EXPECT_LE(width, 94);
  // One more character would no longer fit. Together with the check above, this shows that the
  // longest possible beginning is kept.
  EXPECT_GT(metrics.horizontalAdvance(QString::fromStdString(longName).left(prefix.size() + 1)) +
                ellipsis,
            94);
  EXPECT_EQ(left, (94 - width) / 2 + 8);
}

// ---------------------------------------------------------------------------------------------
// Rebuilding

/// The cache file with bytes of the first thumbnail's coded data changed, its headers left
/// whole: its entry still matches the file's date, so validation keeps it.
std::string Tampered(const std::string& cache) {
  const TRawFile f = ReadRaw(cache);
  std::string bytes = cache;
  const std::size_t dataStart = 24 + 275 * f.Entries.size();
  const TRawEntry& first = f.Entries.at(0);
  // Changes the last eighth of the thumbnail except its two closing marker bytes: for a size of
  // 800 these are bytes 700 to 797. The result still starts and ends like a JPEG and keeps its
  // length, so offsets and sizes stay valid.
  for (std::int32_t i = first.Size - first.Size / 8; i < first.Size - 2; ++i)
    bytes[dataStart + first.Offset + i] ^= 0x5A;
  return bytes;
}

TEST_F(PicDBTest, RebuildReplacesAStaleCacheWithAFreshOneAndDropsThePerUserCopy) {
  MakePicture(Dir() + "a.bmp", 64, 48, 1);
  MakePicture(Dir() + "b.bmp", 48, 64, 2);
  const std::string fresh = OpenAndLeave();
  const std::string freshData = ReadRaw(fresh).Data;
  // Turned into the type of ThumbData, so that the two can be compared directly.
  const std::vector<std::uint8_t> freshThumbs(freshData.begin(), freshData.end());
  WriteFileBytes(CacheFile(), Tampered(fresh));
  auto db = NewDB();
  db->SetDirectory(Dir());
  // Asserted, because the test needs the damaged cache to be accepted: had opening already built
  // it anew, the rebuild would have nothing to replace.
  ASSERT_EQ(events_.Starts, 0);
  WriteFileBytes(db->UserCacheFileName(), Tampered(fresh));  // a leftover of an unwritable past
  ASSERT_NE(db->ThumbData(), freshThumbs);

  db->Rebuild();
  EXPECT_EQ(events_.Starts, 1);
  EXPECT_EQ(events_.StartCount, 2);
  EXPECT_EQ(events_.Ends, 1);
  EXPECT_EQ(db->EntryCount(), 2);
  EXPECT_EQ(db->ThumbData(), freshThumbs);
  // Written at once, the same file a first visit writes.
  EXPECT_FALSE(db->Modified());
  // Read while the database is still open, so it is the rebuild that wrote the file and not the
  // leaving.
  EXPECT_EQ(ReadFileBytes(CacheFile()), fresh);
  EXPECT_FALSE(std::filesystem::exists(db->UserCacheFileName()));
}

// A rebuild keeps the order the user made; files that came meanwhile follow it, by name, and
// files that went leave it.
TEST_F(PicDBTest, RebuildKeepsTheOrderAndAddsNewFilesAtTheEnd) {
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp", "d.bmp"})
    MakePicture(Dir() + name, 8, 8, 1);
  auto db = NewDB();
  db->SetDirectory(Dir());
  // The order is now d, a, b, c, which no sorting would give. It shows afterwards whether the
  // order was kept or made anew.
  ASSERT_TRUE(db->MovePicture(3, 0));
  // Created as e and then 0, so the expected 0, e at the end shows that new files are ordered by
  // name among themselves.
  MakePicture(Dir() + "e.bmp", 8, 8, 1);
  MakePicture(Dir() + "0.bmp", 8, 8, 1);
  std::filesystem::remove(Dir() + "b.bmp");
  db->Rebuild();
  QStringList names;
  for (int i = 0; i < db->EntryCount(); ++i)
    names << db->GetNameText(i);
  EXPECT_EQ(names, (QStringList{"d.bmp", "a.bmp", "c.bmp", "0.bmp", "e.bmp"}));
}

TEST_F(PicDBTest, RebuildOfADirectoryThatCannotBeWrittenRenewsThePerUserCopy) {
  MakePicture(Dir() + "a.bmp", 64, 48, 1);
  std::filesystem::create_directory(CacheFile());  // the own file cannot be written
  auto db = NewDB();
  db->SetDirectory(Dir());
  // The name is asked for while the database exists; the file is read after the reset, which
  // writes it.
  const std::string user = db->UserCacheFileName();
  db.reset();
  const std::string fresh = ReadFileBytes(user);
  WriteFileBytes(user, Tampered(fresh));
  db = NewDB();
  db->SetDirectory(Dir());
  ASSERT_EQ(events_.Starts, 0);
  // Opening alone has left the damaged copy as it was, so the change seen after the rebuild is the
  // rebuild's doing.
  ASSERT_NE(ReadFileBytes(user), fresh);
  db->Rebuild();
  EXPECT_EQ(events_.Starts, 1);
  EXPECT_EQ(ReadFileBytes(user), fresh);
  // The rebuild must not have cleared the obstacle out of the way to write its own file.
  EXPECT_TRUE(std::filesystem::is_directory(CacheFile()));
}

// Keeps the permission bits and drops the file type. A file that is missing gives 0, which equals
// none of the modes expected below.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A cache shows the pictures it holds: it may be read by no one who may not read all of them.
// A cache written while the pictures were public is tightened when one becomes private.
TEST_F(PicDBTest, CacheIsAsPrivateAsItsLeastReadablePicture) {
  // The mask applies to the whole process and decides the mode of new files. With 022 they start
  // as 0644 whatever the caller's setting; the old mask is put back at the end.
  const mode_t oldMask = ::umask(022);
  MakePicture(Dir() + "a.bmp", 64, 48, 1);
  MakePicture(Dir() + "b.bmp", 48, 64, 2);
  OpenAndLeave();
  EXPECT_EQ(ModeOf(CacheFile()), 0644u);

  ::chmod((Dir() + "b.bmp").c_str(), 0600);
  OpenAndLeave();  // unchanged: not rewritten, but no longer readable by others
  EXPECT_EQ(ModeOf(CacheFile()), 0600u);

  ::chmod(CacheFile().c_str(), 0644);
  // The new picture is public, but b.bmp is still private, so the rewritten file must come out as
  // 0600 and not take its mode from the mask or from the newest picture.
  MakePicture(Dir() + "c.bmp", 32, 32, 3);
  OpenAndLeave();  // rewritten
  EXPECT_EQ(ModeOf(CacheFile()), 0600u);
  ::umask(oldMask);
}

// The per-user copy stands for directories that others may not list; it and its directory
// are the user's alone, even where an older directory was open to all.
TEST_F(PicDBTest, PerUserCacheIsTheUsersAlone) {
  const mode_t oldMask = ::umask(022);
  MakePicture(Dir() + "a.bmp", 64, 48, 1);
  std::filesystem::create_directory(CacheFile());  // the own file cannot be written
  // Neither of the two last levels exists yet, so both have to be created, and both are checked
  // for their mode.
  const std::string userDir = userCache_.Path().string() + "/new/thumbnails";
  // The first round creates the directory; the second finds it there, opened to all beforehand,
  // and has to close it again.
  for (bool existed : {false, true}) {
    if (existed) ::chmod(userDir.c_str(), 0755);
    auto db = NewDB();
    db->SetUserCacheDirectory(userDir);
    db->SetDirectory(Dir());
    const std::string user = db->UserCacheFileName();
    db.reset();
    EXPECT_EQ(ModeOf(user), 0600u);
    EXPECT_EQ(ModeOf(userDir), 0700u);
    EXPECT_EQ(ModeOf(userCache_.Path().string() + "/new"), 0700u);
    // Removed so that the second round builds and writes the copy again instead of just reading
    // it.
    std::filesystem::remove(user);
  }
  ::umask(oldMask);
}

TEST_F(PicDBTest, RebuildIsRefusedDuringABuildAndWithoutADirectory) {
  MakePicture(Dir() + "a.bmp", 64, 48, 1);
  MakePicture(Dir() + "b.bmp", 48, 64, 2);
  auto db = NewDB();
  // No directory has been set, so there is nothing to rebuild and no build may be announced.
  db->Rebuild();
  EXPECT_EQ(events_.Starts, 0);
  int steps = 0;
  // Asks for a rebuild in the middle of each step. If it were carried out, it would begin a build
  // inside the running one; the single start and the two steps show that it is not.
  db->OnBuildStep = [&](vl::TCustomPictureDB* sender) {
    ++steps;
    static_cast<TPictureDB*>(sender)->Rebuild();
  };
  db->SetDirectory(Dir());
  EXPECT_EQ(events_.Starts, 1);
  EXPECT_EQ(steps, 2);
  EXPECT_EQ(db->EntryCount(), 2);
}

// ---------------------------------------------------------------------------------------------
// Directories whose own cache file cannot be written

TEST_F(PicDBTest, UnwritableCacheGoesToTheUserCacheAndIsReadFromThere) {
  MakePicture(Dir() + "a.bmp", 64, 48, 1);
  // A directory in the cache file's place makes the replace fail even for root.
  std::filesystem::create_directory(CacheFile());
  // With a file in it, the directory cannot be replaced by renaming a file over it, nor removed as
  // an empty one.
  WriteFileBytes(CacheFile() + "/keep", "x");
  OpenAndLeave();
  EXPECT_EQ(events_.Starts, 1);
  auto db = NewDB();
  db->SetDirectory(Dir());
  EXPECT_EQ(events_.Starts, 0);  // read back, not built again
  EXPECT_EQ(db->EntryCount(), 1);
  // The per-user copy has the same layout as the directory's own file, so the same reader takes
  // it.
  const TRawFile f = ReadRaw(ReadFileBytes(db->UserCacheFileName()));
  ASSERT_TRUE(f.Ok);
  ASSERT_EQ(f.Entries.size(), 1u);
  EXPECT_EQ(f.Entries[0].Name, "a.bmp");
}

TEST_F(PicDBTest, UserCacheStandsInWhenTheDirectorysOwnCannotBeRead) {
  MakePicture(Dir() + "a.bmp", 64, 48, 1);
  MakePicture(Dir() + "b.bmp", 48, 64, 2);
  std::filesystem::create_directory(CacheFile());  // the own file cannot be written
  OpenAndLeave();
  ASSERT_EQ(events_.Starts, 1);
  // Now the directory has a file of its own again, newer than the per-user copy, but it
  // cannot be read as a cache.
  std::filesystem::remove(CacheFile());
  // Neither a signature nor a sensible count, so it is turned away as a cache, though it is the
  // newer of the two files.
  WriteFileBytes(CacheFile(), "damaged");
  auto db = NewDB();
  db->SetDirectory(Dir());
  EXPECT_EQ(events_.Starts, 0);  // read from the per-user copy, not built again
  ASSERT_EQ(db->EntryCount(), 2);
  // Both entries are there in their order, so the per-user copy was taken over whole.
  EXPECT_EQ(db->GetEntry(1)->Name, "b.bmp");
}

TEST_F(PicDBTest, WriteProtectedOwnCacheInAWritableDirectoryGivesWayToTheNewerUserCache) {
  MakePicture(Dir() + "a.bmp", 64, 48, 1);
  MakePicture(Dir() + "b.bmp", 48, 64, 2);
  OpenAndLeave();
  // The directory stays writable, so a new file could still be put in the old one's place. The
  // write protection of the file itself has to be what holds it back.
  std::filesystem::permissions(CacheFile(), std::filesystem::perms::owner_read |
                                                std::filesystem::perms::group_read |
                                                std::filesystem::perms::others_read);
  {
    auto db = NewDB();
    db->SetDirectory(Dir());
    // Changes nothing but the order, which is enough to make leaving write a cache.
    ASSERT_TRUE(db->MovePicture(1, 0));
  }  // the own file is write-protected, so the new order goes to the per-user copy
  auto db = NewDB();
  db->SetDirectory(Dir());
  EXPECT_EQ(events_.Starts, 0);
  ASSERT_EQ(db->EntryCount(), 2);
  // Both caches fit the pictures and differ in their order alone. Finding b.bmp first shows that
  // the newer, per-user one was read.
  EXPECT_EQ(db->GetEntry(0)->Name, "b.bmp");
}

}  // namespace
