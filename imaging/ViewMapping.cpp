#include "imaging/ViewMapping.h"

#include <algorithm>

namespace vl {

int TViewMapping::CentredScrollPos(int p, int client, int pictureExtent) const {
  const int full = pictureExtent * Zoom;
  const int pos = std::max(p * Zoom - client / 2, 0);
  return pos + client < full ? pos : std::max(full - client, 0);
}

}  // namespace vl
