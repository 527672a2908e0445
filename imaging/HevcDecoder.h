// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// An HEVC decoder for libheif that decodes one picture on several cores: libheif's own runs
/// libde265 on one worker thread, which leaves a large single-image HEIF (not split into tiles)
/// to a single core. The same libde265 on more threads decodes the same pixels, and the picture
/// goes to libheif with the colour description the stream gives, as libheif's decoder hands it.

struct heif_context;

namespace vl {

/// Makes `context` decode HEVC with libde265 on up to ParallelThreadCount() worker threads,
/// shared out among the pictures it decodes at once (the tiles of a grid each get few).
void UseThreadedHevcDecoder(heif_context* context);

}  // namespace vl
