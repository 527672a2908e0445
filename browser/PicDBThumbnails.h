// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Making the thumbnails of the picture browser: the size a picture's thumbnail gets in the
/// cell's thumbnail area, loading and reducing one picture to it, and making those of many
/// files on all cores, handed over in order on the calling thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "imaging/PictureMetadata.h"

namespace vl {

/// What making one thumbnail gives: the file's date, the picture's size and the JPEG stream,
/// or why none could be made.
struct TThumbnail {
  std::int32_t FileDate = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<std::uint8_t> Jpeg;
  TCaptureInfo Capture;  ///< the date taken and camera, read with the picture
  std::string Failure;   ///< empty when the thumbnail was made
  bool Failed() const { return !Failure.empty(); }
};

/// Makes thumbnails that fit an area of areaWidth x areaHeight pixels.
class TPicDBThumbnails {
 public:
  /// Receives the thumbnail of names[index]; when it could not be made, one that says why.
  using TCommit = std::function<void(std::size_t index, std::optional<TThumbnail>& thumbnail)>;

  TPicDBThumbnails(int areaWidth, int areaHeight)
      : areaWidth_(areaWidth), areaHeight_(areaHeight) {}

  /// The thumbnail size of a w x h picture in the area; 0 on an axis when the picture is too
  /// thin to be reduced. Pictures are never enlarged.
  static void ThumbnailSize(int width, int height, int areaWidth, int areaHeight, int& thumbWidth,
                            int& thumbHeight);

  /// Loads a picture file and makes its thumbnail; false when it cannot, with the reason in
  /// result.Failure. Safe to call from several threads at once.
  bool MakeThumbnail(const std::string& path, TThumbnail& result) const;

  /// Makes the thumbnails of directory + each name on all cores and hands each to commit on
  /// the calling thread in the names' order, so the result is the same as one by one.
  void MakeThumbnails(const std::string& directory, const std::vector<std::string>& names,
                      const TCommit& commit) const;

  /// How many pictures were read to make thumbnails since the program started (all threads),
  /// for benchmarks and tests that check none was.
  static std::uint64_t PicturesRead();

 private:
  int areaWidth_;
  int areaHeight_;
};

}  // namespace vl
