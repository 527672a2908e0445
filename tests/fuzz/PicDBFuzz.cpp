// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz entry for the thumbnail cache: the input is a directory's "picbrowser.pbf" next to two
// small pictures; opening the directory reads and checks it (or builds afresh), then every
// cell is drawn. The test fuzz.replay.picdb replays it over tests/fuzz/corpus/picdb in every
// test run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "browser/PicDB.h"
#include "imaging/XBitmap.h"
#include "tests/support/TempDir.h"

namespace {

const std::string& FuzzDirectory() {
  static const std::string dir = [] {
    static vltest::TempDir temp;
    vl::TXBitmap picture(12, 9);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 36; ++x)
        picture.ScanLine(y)[x] = static_cast<std::uint8_t>(x * 7 + y);
    picture.SaveToFile(temp.File("a.bmp"));
    picture.SaveToFile(temp.File("b.jpg"));
    return temp.Path().string() + "/";
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = FuzzDirectory();
  vltest::WriteFileBytes(dir + vl::kPicBrowserFileName,
                         std::string(reinterpret_cast<const char*>(data), size));
  vl::TPictureDB db(110, 130, 8, vl::clWhite, vl::clBlack, vl::clWhite);
  db.SetExtensions("bmp,jpg");
  db.SetUserCacheDirectory(dir + "user");
  db.SetDirectory(dir);
  // Use what was read, so that nothing is optimised away.
  unsigned sum = 0;
  for (int i = 0; i < db.EntryCount(); ++i) {
    const QImage& cell = db.GetCellBitmap(i, vl::TCellState::Normal);
    sum += cell.pixel(55, 60) + static_cast<unsigned>(db.GetEntry(i)->Width);
  }
  if (sum == 0xFFFFFFFFu) std::abort();
  db.ClearAll(vl::TClearMode::DeleteCache);
  return 0;
}
