// SPDX-License-Identifier: GPL-3.0-or-later
// File names as text keep every byte, valid UTF-8 or not.
#include "controls/FileNameText.h"

#include <string>

#include <gtest/gtest.h>

namespace {

struct TNameCase {
  const char* Label;
  // A std::string, since a file name can hold bytes that form no valid text.
  std::string Bytes;
  int Length;             ///< of the text
  const char* Displayed;  ///< UTF-8 of the name as shown
};

class FileNameText : public ::testing::TestWithParam<TNameCase> {};

// TextToFileName must undo FileNameToText exactly. The replacement character belongs to the
// displayed form alone; in the text itself, two different bad bytes would become the same and the
// file could not be found again.
TEST_P(FileNameText, BytesComeBackUnchangedAndUndecodableOnesAreMarked) {
  const TNameCase& c = GetParam();
  const QString text = vl::FileNameToText(c.Bytes);
  EXPECT_EQ(text.size(), c.Length);
  EXPECT_EQ(vl::TextToFileName(text), c.Bytes);
  EXPECT_EQ(vl::FileNameForDisplay(text).toStdString(), c.Displayed);
}

// Lengths count UTF-16 units. The astral character takes two, so with ".png" the length is 6. A
// byte that cannot be decoded takes one unit and is shown as one U+FFFD, so the three bytes of an
// encoded surrogate give three.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNameText,
    ::testing::Values(TNameCase{"Ascii", "a b.jpg", 7, "a b.jpg"},
                      TNameCase{"Accent", "caf\xC3\xA9.jpg", 8, "caf\xC3\xA9.jpg"},
                      TNameCase{"Astral", "\xF0\x9F\x98\x80.png", 6, "\xF0\x9F\x98\x80.png"},
                      TNameCase{"Latin1Byte", "x\xFFy.jpg", 7, "x\xEF\xBF\xBDy.jpg"},
                      TNameCase{"Overlong", "\xC0\xAF", 2, "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      TNameCase{"EncodedSurrogate", "\xED\xA0\x80", 3,
                                "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      TNameCase{"CutSequence", "a\xE2\x82", 3, "a\xEF\xBF\xBD\xEF\xBF\xBD"},
                      TNameCase{"BeyondUnicode", "\xF4\x90\x80\x80", 4,
                                "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Label); });

TEST(FileNameTextTyped, TypedTextIsWrittenAsUtf8) {
  EXPECT_EQ(vl::TextToFileName(QString::fromUtf8("\xC3\xA9t\xC3\xA9")), "\xC3\xA9t\xC3\xA9");
  // A lone surrogate that stands for no file name byte has no UTF-8 form and is written as U+FFFD,
  // the bytes EF BF BD.
  EXPECT_EQ(vl::TextToFileName(QString(QChar(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
