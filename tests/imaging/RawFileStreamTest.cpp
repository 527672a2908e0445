// SPDX-License-Identifier: GPL-3.0-or-later
// LibRaw's input over an open file: reads through the window and past it, the positions
// LibRaw's own streams give, text reads, and a failing disk reported with its reason.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "imaging/RawFileStream.h"
#include "tests/imaging/CodecTestUtil.h"

namespace {

using vl::TRawFileStream;

// Bytes that tell their own offset: byte i is i * 7 + i / 251, modulo 256.
std::string Counting(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

struct TReadCase {
  std::int64_t Offset;
  std::size_t Size;
};
class RawFileStreamReads : public ::testing::TestWithParam<TReadCase> {};

// Short reads within and across the window's end, and one larger than the window.
TEST_P(RawFileStreamReads, GiveTheFilesBytes) {
  const std::string bytes = Counting(300 << 10);
  const vltest::TBytesFile file(bytes);
  TRawFileStream stream(file);
  std::string into(GetParam().Size, '\0');
  ASSERT_EQ(stream.seek(GetParam().Offset, SEEK_SET), 0);
  // A first short read fills the window where the case begins, so that the second crosses it.
  char first = 0;
  ASSERT_EQ(stream.read(&first, 1, 1), 1);
  EXPECT_EQ(first, bytes[static_cast<std::size_t>(GetParam().Offset)]);
  const std::size_t expected =
      std::min(GetParam().Size, bytes.size() - static_cast<std::size_t>(GetParam().Offset) - 1);
  EXPECT_EQ(stream.read(into.data(), 1, into.size()), static_cast<int>(expected));
  EXPECT_EQ(into.substr(0, expected),
            bytes.substr(static_cast<std::size_t>(GetParam().Offset) + 1, expected));
  EXPECT_EQ(stream.tell(), GetParam().Offset + 1 + static_cast<std::int64_t>(expected));
}

INSTANTIATE_TEST_SUITE_P(Table, RawFileStreamReads,
                         ::testing::Values(TReadCase{0, 4}, TReadCase{(64 << 10) - 3, 10},
                                           TReadCase{1000, (64 << 10) + 5},
                                           TReadCase{1000, 200 << 10},
                                           TReadCase{(300 << 10) - 5, 100}));

TEST(RawFileStream, ReadCountsWholeItems) {
  const std::string bytes = Counting(10);
  const vltest::TBytesFile file(bytes);
  TRawFileStream stream(file);
  char into[12];
  EXPECT_EQ(stream.read(into, 4, 3), 2);  // ten bytes are two whole items of four
  EXPECT_EQ(stream.eof(), 1);
  EXPECT_EQ(stream.get_char(), -1);
}

// As LibRaw's own streams: outside the file is clamped to its ends.
TEST(RawFileStream, SeeksClampToTheFile) {
  const std::string bytes = Counting(100);
  const vltest::TBytesFile file(bytes);
  TRawFileStream stream(file);
  stream.seek(-5, SEEK_SET);
  EXPECT_EQ(stream.tell(), 0);
  stream.seek(40, SEEK_SET);
  stream.seek(-10, SEEK_CUR);
  EXPECT_EQ(stream.tell(), 30);
  EXPECT_EQ(stream.get_char(), static_cast<unsigned char>(bytes[30]));
  stream.seek(-1, SEEK_END);
  EXPECT_EQ(stream.tell(), 99);
  stream.seek(10, SEEK_END);
  EXPECT_EQ(stream.tell(), 100);
  EXPECT_EQ(stream.eof(), 1);
  stream.seek(-200, SEEK_CUR);
  EXPECT_EQ(stream.tell(), 0);
}

TEST(RawFileStream, GetsReadsOneLineAndStopsAtTheEnd) {
  const std::string bytes = "first line\nsecond";
  const vltest::TBytesFile file(bytes);
  TRawFileStream stream(file);
  char line[64];
  ASSERT_NE(stream.gets(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "first line\n");
  char shortLine[4];
  ASSERT_NE(stream.gets(shortLine, sizeof shortLine), nullptr);
  EXPECT_STREQ(shortLine, "sec");
  ASSERT_NE(stream.gets(line, sizeof line), nullptr);
  EXPECT_STREQ(line, "ond");
  EXPECT_EQ(stream.gets(line, sizeof line), nullptr);
}

TEST(RawFileStream, ScanfReadsOneNumberAndMovesPastIt) {
  const std::string bytes = "  123 4.5x";
  const vltest::TBytesFile file(bytes);
  TRawFileStream stream(file);
  int whole = 0;
  EXPECT_EQ(stream.scanf_one("%d", &whole), 1);
  EXPECT_EQ(whole, 123);
  EXPECT_EQ(stream.tell(), 5);
  float real = 0;
  EXPECT_EQ(stream.scanf_one("%f", &real), 1);
  EXPECT_FLOAT_EQ(real, 4.5f);
  EXPECT_EQ(stream.get_char(), 'x');
  EXPECT_EQ(stream.scanf_one("%d", &whole), EOF);
}

// LibRaw sees a short read; the caller gets the disk's reason afterwards.
TEST(RawFileStream, FailedReadIsShortAndKeepsTheReason) {
  const std::string bytes = Counting(200 << 10);
  const vltest::TBytesFile file(bytes, 0, 100 << 10);
  TRawFileStream stream(file);
  EXPECT_NO_THROW(stream.ThrowIfFailed());
  std::string into(150 << 10, '\0');
  EXPECT_LT(stream.read(into.data(), 1, into.size()), static_cast<int>(into.size()));
  EXPECT_THROW(
      {
        try {
          stream.ThrowIfFailed();
        } catch (const vl::EReadError& e) {
          EXPECT_NE(std::string(e.what()).find("disk failed"), std::string::npos) << e.what();
          throw;
        }
      },
      vl::EReadError);
}

}  // namespace
