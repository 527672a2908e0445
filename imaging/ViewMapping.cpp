// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/ViewMapping.h"

#include <algorithm>
#include <iterator>

namespace vl {

// Works out scroll positions and steps through the zoom levels, finding the neighbours of a
// reduction by its place in the ascending kReductions. Centring takes the view position of p less
// half the client, then limits it to the picture: at zoom 4, 100 pixels are 400 wide, so with a
// client of 200, p = 50 gives 100 and p = 90 gives 200, not 260.
int TViewMapping::CentredScrollPos(int p, int client, int pictureExtent) const {
  const int full = ViewExtent(pictureExtent);
  const int pos = std::max(ReduceDown(p) * Zoom - client / 2, 0);
  return pos + client < full ? pos : std::max(full - client, 0);
}

// Levels 0 and -1 are not in the table and so are no zoom levels.
bool IsZoomLevel(int level) {
  if (level >= 1) return level <= kMaxMagnification;
  return std::find(std::begin(kReductions), std::end(kReductions), -level) != std::end(kReductions);
}

int ZoomLevelIn(int level) {
  if (level >= 1) return std::min(level + 1, kMaxMagnification);
  // The next smaller reduction, or 1:1 after 1:2.
  const int* next = std::find(std::begin(kReductions), std::end(kReductions), -level);
  // A level that is not in the table goes to 1:1.
  if (next == std::end(kReductions)) return 1;
  return next == std::begin(kReductions) ? 1 : -*(next - 1);
}

int ZoomLevelOut(int level) {
  if (level > 1) return level - 1;
  if (level == 1) return -kReductions[0];
  // -4 leads to -6; the last reduction and unknown levels give the smallest level.
  const int* next = std::find(std::begin(kReductions), std::end(kReductions), -level);
  if (next == std::end(kReductions) || next + 1 == std::end(kReductions)) return kSmallestZoomLevel;
  return -*(next + 1);
}

int FittingZoomLevel(int width, int height, int clientWidth, int clientHeight, int maxLevel) {
  // Tried from the largest down, in 64 bits so that the product cannot overflow.
  for (int level = std::clamp(maxLevel, 1, kMaxMagnification); level > 1; --level)
    if (static_cast<long long>(width) * level <= clientWidth &&
        static_cast<long long>(height) * level <= clientHeight)
      return level;
  if (width <= clientWidth && height <= clientHeight) return 1;
  // The first reduction that fits is the largest view. A width of 100 in a client of 30 needs 34
  // at 1:3 and 25 at 1:4, so the result is -4.
  for (const int n : kReductions) {
    const TViewMapping reduced = TViewMapping::ForLevel(-n, 0, 0);
    if (reduced.ViewExtent(width) <= clientWidth && reduced.ViewExtent(height) <= clientHeight)
      return -n;
  }
  return kSmallestZoomLevel;
}

std::string ZoomLevelText(int level) {
  return level >= 1 ? std::to_string(level) + ":1" : "1:" + std::to_string(-level);
}

}  // namespace vl
