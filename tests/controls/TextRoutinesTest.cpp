// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/TextRoutines.h"

#include <gtest/gtest.h>

#include "tests/support/ScopedLocale.h"
#include "tests/support/TestNames.h"

namespace {

// Checks that a text is accepted as an integer or a float only as a whole, and how the rounding
// and clamping helpers treat their edge cases. Each TextCase holds a text and the two expected
// answers, and the parameterised test puts both validators to it.
struct TextCase {
  const char* text;
  bool isInteger;
  bool isFloat;
};

class NumberText : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberText, ValidatesTheWholeTrimmedText) {
  // The C locale holds for this scope, so "1.5" has the decimal point whatever the machine's
  // settings.
  const vltest::TScopedDefaultLocale cLocale(QLocale::c());
  const TextCase& c = GetParam();
  EXPECT_EQ(vl::IsIntegerText(QString::fromUtf8(c.text)), c.isInteger) << c.text;
  EXPECT_EQ(vl::IsFloatText(QString::fromUtf8(c.text)), c.isFloat) << c.text;
}

// 2147483647 and -2147483648 are the ends of the 32-bit range; 2147483648 is one too many for an
// integer but still a float.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberText,
    ::testing::Values(TextCase{"600", true, true}, TextCase{"  42 ", true, true},
                      TextCase{"-7", true, true}, TextCase{"+7", true, true},
                      TextCase{"", false, false}, TextCase{"   ", false, false},
                      TextCase{"abc", false, false}, TextCase{"12abc", false, false},
                      TextCase{"1 2", false, false}, TextCase{"1.5", false, true},
                      TextCase{"1e3", false, true}, TextCase{"2147483647", true, true},
                      TextCase{"-2147483648", true, true}, TextCase{"2147483648", false, true},
                      TextCase{"inf", false, false}, TextCase{"nan", false, false}),
    [](const auto& caseInfo) { return vltest::CaseName(caseInfo.param.text); });

TEST(GeneralRoutines, RoundHalfUpTruncatesAfterAddingAHalf) {
  EXPECT_EQ(vl::RoundHalfUp(2.5), 3);
  // -1.7 + 0.5 is -1.2, which truncates to -1; rounding to the nearest would give -2.
  EXPECT_EQ(vl::RoundHalfUp(-1.7), -1);
  EXPECT_EQ(vl::RoundHalfUp(133.33), 133);
  EXPECT_EQ(vl::RoundHalfUp(5e9), 5000000000LL);
}

TEST(GeneralRoutines, ClampTestsTheLowLimitFirst) {
  EXPECT_EQ(vl::Clamp(5, 0, 10), 5);
  EXPECT_EQ(vl::Clamp(-1, 0, 10), 0);
  EXPECT_EQ(vl::Clamp(11, 0, 10), 10);
  EXPECT_EQ(vl::Clamp(5, 10, 0), 10);  // crossed limits: low wins
}

}  // namespace
