// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz entry for the recent-files thumbnail file "Vermilux.rfp": the header, the count and
// every record with its thumbnail are read as the menu reads them at start-up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/RFPicPopupFile.h"
#include "tests/fuzz/FuzzLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > static_cast<std::size_t>(vl::kRfpMaxFileSize)) return 0;
  vl::TPicPopupThumbnailFile file(std::vector<std::uint8_t>(data, data + size));
  file.SetHeaderName(vl::kRecentFilesHeaderName);
  if (!file.ReadHeader() || !file.ReadCount()) return 0;
  std::uint32_t sum = 0;
  for (int i = 0; i < file.Count(); ++i) {
    std::string path;
    std::int32_t date = 0;
    vl::TXBitmap thumbnail;
    if (!file.ReadRecord(i, path, date, &thumbnail)) break;
    sum += vlfuzz::Checksum(thumbnail) + static_cast<std::uint32_t>(path.size() + date);
  }
  vlfuzz::gSink = sum;
  return 0;
}
