// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/FileDate.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>

namespace vl {

// Packs a time into one 32-bit MS-DOS value by way of the local calendar, with years outside 1980
// to 2107 clamped to the ends of that range. GetFileDate feeds it the whole seconds of a file's
// modification time.
std::int32_t DosDateTimeFromUnixTime(std::int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!localtime_r(&t, &local) || local.tm_year < 80) return (1 << 21) | (1 << 16);
  // The shifts are done unsigned because 127 << 25 reaches the top bit; results from 2044 on come
  // out negative as int32.
  if (local.tm_year > 207)
    return static_cast<std::int32_t>((127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) |
                                     (59u << 5) | 29u);
  const std::uint32_t value = static_cast<std::uint32_t>(local.tm_year - 80) << 25 |
                              static_cast<std::uint32_t>(local.tm_mon + 1) << 21 |
                              static_cast<std::uint32_t>(local.tm_mday) << 16 |
                              static_cast<std::uint32_t>(local.tm_hour) << 11 |
                              static_cast<std::uint32_t>(local.tm_min) << 5 |
                              static_cast<std::uint32_t>(std::min(local.tm_sec, 59) / 2);
  return static_cast<std::int32_t>(value);
}

bool GetFileDate(const std::string& path, std::int32_t& fileDate) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  fileDate = DosDateTimeFromUnixTime(st.st_mtim.tv_sec);
  return true;
}

}  // namespace vl
