// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer entry for the private clipboard block: the enumeration's walk and every edit of
// the list stay inside the block, whatever its counts and sizes claim.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "clipboard/VLClipbrdStream.h"
#include "tests/fuzz/FuzzLimits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const vl::TBytes data(bytes, size);
  vl::TVLClipboardStream list(data);
  list.SetCodecLimits(vlfuzz::kLimits);

  // What the clipboard viewer does: read the items from the front.
  std::uint32_t sum = 0;
  std::vector<vl::TVLClipboardStream::TItemId> ids;
  const std::int32_t count = list.ItemCount();
  list.SetPosition(vl::TVLClipboardStream::kCountSize);
  vl::TXBitmap picture;
  for (std::int32_t i = 0; i < count; ++i) {
    vl::TVLClipboardStream::TItemId id = 0;
    vl::TColor colour = 0;
    if (!list.ReadItem(id, picture, colour)) break;
    sum = sum * 31 + vlfuzz::Checksum(picture) + static_cast<std::uint32_t>(colour);
    ids.push_back(id);
  }

  // What paste, promote, delete and copy do to the list.
  vl::TColor colour = 0;
  try {
    list.GetFirstItem(picture, colour);
    sum += vlfuzz::Checksum(picture);
  } catch (const vl::EVLClipboardStreamError&) {
  }
  list.MoveItemToFront(ids.empty() ? 0 : ids.back(), &picture, colour);
  list.DeleteItem(ids.empty() ? 0 : ids.front(), &picture, colour);
  sum += vlfuzz::Checksum(picture);
  list.AddItem(vl::TXBitmap(2, 1), -1);
  list.KeepFirstItems(1);
  sum += static_cast<std::uint32_t>(list.Size());

  vlfuzz::gSink = sum;
  return 0;
}
