// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File dates for tests: a local wall-clock time and setting a file's modification time.

#include <sys/time.h>

#include <ctime>
#include <string>

#include <gtest/gtest.h>

namespace vltest {

/// The local time of a wall-clock date, as the browser's file dates are compared.
inline std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

/// Sets the access and modification times of `path` (fails the test when it cannot).
inline void SetMTime(const std::string& path, std::time_t when) {
  const timeval times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

}  // namespace vltest
