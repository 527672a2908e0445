// SPDX-License-Identifier: GPL-3.0-or-later
// The date taken and camera of the thumbnail database's entries: read with the thumbnails, kept
// in the cache file's capture table, read for the entries of an older cache file, sorted by and
// shown.
#include <sys/time.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QDate>
#include <QLocale>
#include <QTime>

#include <gtest/gtest.h>

#include "browser/PicDB.h"
#include "browser/PicDBCapture.h"
#include "imaging/XBitmap.h"
#include "tests/support/ExifJpeg.h"
#include "tests/support/FileTimes.h"
#include "tests/support/TempDir.h"

namespace {

using vl::TPictureDB;
using vltest::LocalTime;
using vltest::ReadFileBytes;
using vltest::SetMTime;
using vltest::TempDir;
using vltest::WriteFileBytes;

// The file date of the pictures the committed old-layout cache file lists.
const std::time_t kBaseTime = LocalTime(2021, 6, 15, 12, 0, 0);

/// A JPEG whose Exif block names the camera and the date taken.
void MakePhoto(const std::string& path, const std::string& make, const std::string& model,
               const std::string& date, std::time_t when = kBaseTime) {
  const std::vector<std::uint8_t> jpeg =
      vl::EncodePicture(vl::TXBitmap(64, 48), vl::TPictureFormat::Jpeg);
  WriteFileBytes(path, vltest::WithApp1(std::string(jpeg.begin(), jpeg.end()),
                                        vltest::ExifCaptureBlock(make, model, date)));
  SetMTime(path, when);
}

void MakePlainPicture(const std::string& path, std::time_t when) {
  vl::TXBitmap(40, 30).SaveToFile(path);
  SetMTime(path, when);
}

std::int64_t Civil(int year, int month, int day, int hour, int minute, int second) {
  return *vl::CivilSeconds(year, month, day, hour, minute, second);
}

class PicDBCaptureTest : public ::testing::Test {
 protected:
  std::unique_ptr<TPictureDB> OpenDB() {
    auto db = std::make_unique<TPictureDB>(110, 130, 8, vl::clBlack, vl::clBlack, vl::clWhite);
    db->SetExtensions("bmp,jpg");
    db->SetUserCacheDirectory(userCache_.Path().string());
    db->OnBuildStart = [this](vl::TCustomPictureDB*, int) { ++builds_; };
    db->SetDirectory(Dir());
    return db;
  }
  std::string Dir() const { return dir_.Path().string() + "/"; }
  std::string CacheFile() const { return Dir() + vl::kPicBrowserFileName; }
  static std::int32_t VersionOf(const std::string& cache) {
    return static_cast<std::int32_t>(static_cast<std::uint8_t>(cache[16]) |
                                     static_cast<std::uint8_t>(cache[17]) << 8);
  }

  TempDir dir_;
  TempDir userCache_;
  int builds_ = 0;
};

TEST_F(PicDBCaptureTest, ReadWithTheThumbnailsKeptInTheCacheAndNotReadAgain) {
  MakePhoto(Dir() + "a.jpg", "Canon", "Canon EOS R5", "2024:05:06 07:08:09");
  MakePhoto(Dir() + "b.jpg", "NIKON CORPORATION", "NIKON D750", "2019:01:02 03:04:05");
  MakePlainPicture(Dir() + "c.bmp", kBaseTime);
  {
    auto db = OpenDB();
    ASSERT_EQ(db->EntryCount(), 3);
    EXPECT_EQ(db->GetEntry(0)->Capture.DateTaken, Civil(2024, 5, 6, 7, 8, 9));
    EXPECT_EQ(db->GetCameraText(0), "Canon EOS R5");
    EXPECT_EQ(db->GetCameraText(1), "NIKON D750");
    EXPECT_EQ(db->GetCameraText(2), "");
    EXPECT_EQ(db->GetDateTakenText(2), "");
  }
  // Other tags with the same file date: what the next visit shows can only come from the cache.
  MakePhoto(Dir() + "a.jpg", "Leica", "M11", "2000:01:01 00:00:00");
  const std::uint64_t read = vl::TPicDBThumbnails::PicturesRead();
  auto db = OpenDB();
  EXPECT_EQ(vl::TPicDBThumbnails::PicturesRead(), read);
  EXPECT_FALSE(db->Modified());
  ASSERT_EQ(db->EntryCount(), 3);
  EXPECT_EQ(db->GetEntry(0)->Capture,
            (vl::TCaptureInfo{Civil(2024, 5, 6, 7, 8, 9), "Canon", "Canon EOS R5"}));
  EXPECT_EQ(db->GetEntry(1)->Capture.Make, "NIKON CORPORATION");
  EXPECT_FALSE(db->GetEntry(2)->Capture.DateTaken);
  EXPECT_TRUE(db->GetEntry(2)->CaptureKnown);
}

// The file the previous layout wrote (two pictures dated 2021-06-15 12:00:00 local time): its
// thumbnails are taken as they are, the tags read from the pictures alone, and the file is
// written again in the current layout.
TEST_F(PicDBCaptureTest, CacheFileOfTheOldLayoutIsReadAndUpgraded) {
  const std::string fixture = ReadFileBytes(VL_SOURCE_DIR "/tests/browser/data/picbrowser-v1.pbf");
  ASSERT_EQ(VersionOf(fixture), 1);
  WriteFileBytes(CacheFile(), fixture);
  MakePhoto(Dir() + "a.jpg", "FUJIFILM", "X-T4", "2022:02:03 04:05:06");
  MakePlainPicture(Dir() + "b.bmp", kBaseTime);
  const std::uint64_t read = vl::TPicDBThumbnails::PicturesRead();
  {
    auto db = OpenDB();
    EXPECT_EQ(builds_, 0);
    EXPECT_EQ(vl::TPicDBThumbnails::PicturesRead(), read);  // the thumbnails came from the file
    ASSERT_EQ(db->EntryCount(), 2);
    EXPECT_EQ(db->GetEntry(0)->Width, 64);
    EXPECT_EQ(db->GetEntry(0)->Capture,
              (vl::TCaptureInfo{Civil(2022, 2, 3, 4, 5, 6), "FUJIFILM", "X-T4"}));
    EXPECT_TRUE(db->GetEntry(1)->CaptureKnown);
    EXPECT_TRUE(db->Modified());
  }
  const std::string upgraded = ReadFileBytes(CacheFile());
  EXPECT_EQ(VersionOf(upgraded), vl::kPicBrowserCurrentVersion);
  // Everything the old file held comes first, unchanged: a reader of the old layout still
  // finds its entries and thumbnails where they were.
  EXPECT_EQ(upgraded.substr(20, fixture.size() - 20), fixture.substr(20));
  auto db = OpenDB();
  EXPECT_FALSE(db->Modified());
  EXPECT_EQ(db->GetCameraText(0), "FUJIFILM X-T4");
}

TEST_F(PicDBCaptureTest, DamagedCaptureTableKeepsTheThumbnailsAndReadsTheTagsAgain) {
  MakePhoto(Dir() + "a.jpg", "Canon", "EOS 5D", "2024:05:06 07:08:09");
  OpenDB().reset();
  std::string cache = ReadFileBytes(CacheFile());
  for (const std::string& damage : {std::string("\xFF\xFF\xFF\x7F", 4), std::string(4, '\0')}) {
    cache.replace(cache.size() - 4, 4, damage);  // the table's size
    WriteFileBytes(CacheFile(), cache);
    const std::uint64_t read = vl::TPicDBThumbnails::PicturesRead();
    auto db = OpenDB();
    EXPECT_EQ(vl::TPicDBThumbnails::PicturesRead(), read);
    ASSERT_EQ(db->EntryCount(), 1);
    EXPECT_EQ(db->GetCameraText(0), "Canon EOS 5D");
    EXPECT_TRUE(db->Modified());
  }
}

TEST_F(PicDBCaptureTest, SortByDateTakenFallsBackToTheFileDateAndBreaksTiesByName) {
  const std::time_t noon2023 = LocalTime(2023, 1, 1, 12, 0, 0);
  MakePhoto(Dir() + "late.jpg", "Canon", "EOS", "2024:05:06 07:08:09", noon2023);
  MakePhoto(Dir() + "early.jpg", "Canon", "EOS", "2001:01:01 00:00:00", noon2023 + 60);
  MakePhoto(Dir() + "b-same.jpg", "Canon", "EOS", "2010:10:10 10:10:10", noon2023);
  MakePhoto(Dir() + "a-same.jpg", "Canon", "EOS", "2010:10:10 10:10:10", noon2023);
  MakePlainPicture(Dir() + "undated.bmp", noon2023);  // dated by its file: 2023-01-01 12:00
  auto db = OpenDB();
  const auto names = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < db->EntryCount(); ++i)
      out.push_back(db->GetEntry(i)->Name);
    return out;
  };
  ASSERT_TRUE(db->SortPictures(vl::TSortKey::DateTaken, vl::TSortOrder::Ascending));
  EXPECT_EQ(names(), (std::vector<std::string>{"early.jpg", "a-same.jpg", "b-same.jpg",
                                               "undated.bmp", "late.jpg"}));
  EXPECT_EQ(db->SortKey(), vl::TSortKey::DateTaken);
  ASSERT_TRUE(db->SortPictures(vl::TSortKey::DateTaken, vl::TSortOrder::Descending));
  EXPECT_EQ(names(), (std::vector<std::string>{"late.jpg", "undated.bmp", "b-same.jpg",
                                               "a-same.jpg", "early.jpg"}));
  // The order is stored, as every other sort's is.
  db.reset();
  db = OpenDB();
  EXPECT_EQ(names().front(), "late.jpg");
}

TEST(CameraText, MakeOnceWhereTheModelRepeatsIt) {
  const auto text = [](const char* make, const char* model) {
    return vl::CameraText(vl::TCaptureInfo{std::nullopt, make, model}).toStdString();
  };
  EXPECT_EQ(text("Canon", "Canon EOS R5"), "Canon EOS R5");
  EXPECT_EQ(text("NIKON CORPORATION", "NIKON D750"), "NIKON D750");
  EXPECT_EQ(text("FUJIFILM", "X-T4"), "FUJIFILM X-T4");
  EXPECT_EQ(text("", "X-T4"), "X-T4");
  EXPECT_EQ(text("Apple", ""), "Apple");
  EXPECT_EQ(text("", ""), "");
}

TEST(DateTakenText, UsersFormatsTheTimeLeftOutAtMidnight) {
  const QLocale locale;
  const QString date = locale.toString(QDate(2024, 5, 6), QLocale::ShortFormat);
  EXPECT_EQ(vl::LocalDateTimeText(QDate(2024, 5, 6), QTime(0, 0)), date);
  const QString withTime = vl::LocalDateTimeText(QDate(2024, 5, 6), QTime(7, 8, 9));
  EXPECT_TRUE(withTime.startsWith(date + " ")) << withTime.toStdString();
  EXPECT_TRUE(withTime.contains("08")) << withTime.toStdString();
}

}  // namespace
