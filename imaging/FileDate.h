// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// File dates as the two thumbnail files store them: MS-DOS date and time values.

#include <cstdint>
#include <ctime>
#include <string>

namespace vl {

/// MS-DOS date and time (bits 25-31 year - 1980, 21-24 month, 16-20 day, 11-15 hour, 5-10
/// minute, 0-4 seconds / 2) of a point in time, in local time. Times before 1980 give
/// 1980-01-01 00:00:00, times after 2107 give 2107-12-31 23:59:58.
std::int32_t DosDateTimeFromUnixTime(std::int64_t seconds);
/// A file time (a stat's st_mtim) in nanoseconds since the epoch, for exact comparisons.
constexpr std::int64_t NanosecondsOf(const std::timespec& time) {
  return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}
/// The last-write time of a file as an MS-DOS value; false when it cannot be read.
bool GetFileDate(const std::string& path, std::int32_t& fileDate);

}  // namespace vl
