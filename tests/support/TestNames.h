// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Readable names for the cases of parameterised tests, for the name generator argument of
/// INSTANTIATE_TEST_SUITE_P: CaseName("Percent", -7, "Gamma", 0.5) is "PercentMinus7Gamma0p5".

#include <cctype>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace vltest {

/// The text with a minus sign written "Minus", a plus sign "Plus", a decimal point "p" and any
/// other character that a test name cannot hold "_" (runs of them as one "_" with collapse);
/// "Empty" for nothing at all.
inline std::string SpelledAsName(const std::string& text, bool collapse = false) {
  std::string name;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += c;
    else if (c == '-')
      name += "Minus";
    else if (c == '+')
      name += "Plus";
    else if (c == '.')
      name += 'p';
    else if (!collapse || (!name.empty() && name.back() != '_'))
      name += '_';
  }
  if (collapse)
    while (!name.empty() && name.back() == '_')
      name.pop_back();
  return name.empty() ? "Empty" : name;
}

/// The parts written one after another and spelled as a name.
template <class... Parts>
std::string CaseName(const Parts&... parts) {
  std::ostringstream written;
  (written << ... << parts);
  return SpelledAsName(written.str());
}

/// Names a case by what its PrintTo writes, with each run of blanks and punctuation as one "_".
struct TPrintedCase {
  template <class Info>
  std::string operator()(const Info& info) const {
    return SpelledAsName(testing::PrintToString(info.param), true);
  }
};

}  // namespace vltest
