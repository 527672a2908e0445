// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/PicDBThumbnails.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>

#include "browser/PicDBFile.h"
#include "browser/ThumbCodec.h"
#include "imaging/ColourProfile.h"
#include "imaging/Parallel.h"
#include "imaging/XBitmap.h"

namespace vl {
namespace {

/// The JPEG's colour subsampling averages pairs of rows: a thumbnail one row high is made two
/// rows high by repeating that row, so that the added row takes nothing from the real one and
/// the picture's colour comes through.
void PadToTwoRows(TXBitmap& picture) {
  const int width = picture.Width();
  picture.SetSize(width, 2);
  std::memcpy(picture.ScanLine(1), picture.ScanLine(0), static_cast<std::size_t>(width) * 3);
}

std::atomic<std::uint64_t> g_picturesRead{0};

}  // namespace

std::uint64_t TPicDBThumbnails::PicturesRead() {
  return g_picturesRead.load(std::memory_order_relaxed);
}

void TPicDBThumbnails::ThumbnailSize(int width, int height, int areaWidth, int areaHeight,
                                     int& thumbWidth, int& thumbHeight) {
  thumbWidth = width;
  thumbHeight = height;
  if (width <= 0 || height <= 0) {
    thumbWidth = thumbHeight = 0;
    return;
  }
  const double r = static_cast<double>(height) / width;
  const long double w = width, h = height;
  if (h / areaHeight >= w / areaWidth) {
    if (height > areaHeight) {
      thumbWidth = static_cast<int>(static_cast<long double>(areaHeight) / r);
      thumbHeight = areaHeight;
    }
  } else if (width > areaWidth) {
    thumbWidth = areaWidth;
    thumbHeight = static_cast<int>(static_cast<long double>(r) * areaWidth);
  }
}

bool TPicDBThumbnails::MakeThumbnail(const std::string& path, TThumbnail& result) const {
  result.Failure.clear();
  try {
    // The date is taken before the picture is read: a file that changes meanwhile then looks
    // changed at the next visit.
    if (!GetFileDate(path, result.FileDate)) {
      result.Failure = std::string("The file cannot be read: ") + std::strerror(errno) + ".";
      return false;
    }
    const auto fit = [this](int w, int h, int& tw, int& th) {
      ThumbnailSize(w, h, areaWidth_, areaHeight_, tw, th);
    };
    TXBitmap picture;
    TPictureColour colour;
    int tw = 0, th = 0;
    g_picturesRead.fetch_add(1, std::memory_order_relaxed);
    LoadThumbnailPicture(path, fit, picture, result.Width, result.Height, tw, th, &result.Capture,
                         &colour);
    if (picture.Width() != tw || picture.Height() != th) ShrinkPicture(picture, tw, th);
    // The cache holds the thumbnail as it is shown: in sRGB, converted once, here.
    if (const auto transform = SrgbTransformFor(colour)) transform->ConvertInPlace(picture);
    if (th < 2) PadToTwoRows(picture);
    result.Jpeg = EncodeThumbnailJpeg(picture);
    if (!result.Jpeg.empty()) return true;
    result.Failure = "The thumbnail could not be encoded.";
  } catch (const std::bad_alloc&) {
    result.Failure = "Not enough memory to read the picture.";
  } catch (const std::exception& e) {
    result.Failure = e.what();
  } catch (...) {
    result.Failure = "The picture could not be read.";
  }
  if (result.Failure.empty()) result.Failure = "The picture could not be read.";
  result.Jpeg.clear();
  return false;
}

void TPicDBThumbnails::MakeThumbnails(const std::string& directory,
                                      const std::vector<std::string>& names,
                                      const TCommit& commit) const {
  ParallelOrdered<std::optional<TThumbnail>>(
      names.size(),
      [&](std::size_t i) {
        std::optional<TThumbnail> thumb(std::in_place);
        MakeThumbnail(directory + names[i], *thumb);
        return thumb;
      },
      commit);
}

}  // namespace vl
