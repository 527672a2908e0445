// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Turning picture files in place: a JPEG through lossless transforms of its coefficients,
/// keeping every marker, with its Exif orientation folded into the turn; any other picture
/// through a decode, a transform and a save. Every file is written through a TSafeFile.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "imaging/PictureCodecs.h"

namespace vl {

/// What the user asks for, on the picture as it is shown (upright by its Exif orientation).
enum class TFileTurn : std::uint8_t {
  RotateRight,  ///< a quarter turn clockwise
  RotateLeft,   ///< a quarter turn counter-clockwise
  Flip,         ///< top to bottom
  Mirror,       ///< left to right
  Upright,      ///< only what the Exif orientation asks for
};

/// What to do with a JPEG whose turn would have to cut off the partial blocks at an edge.
enum class TEdgeChoice : std::uint8_t {
  Trim,      ///< turn losslessly and lose the edge pixels
  Reencode,  ///< decode, turn and encode again at kReencodeQuality, keeping every pixel
  Skip,      ///< leave the file as it is
};

/// The JPEG quality of TEdgeChoice::Reencode.
constexpr int kReencodeQuality = 95;

/// The picture turned (Upright: copied as it is).
void TurnPicture(const TXBitmap& source, TXBitmap& target, TFileTurn turn);

/// How a JPEG would be turned.
struct TJpegTurnPlan {
  int Operation = 0;    ///< the TurboJPEG transform (TJXOP_*), the orientation folded in
  int Orientation = 1;  ///< the file's Exif orientation
  int Width = 0;        ///< of the picture as stored
  int Height = 0;
  bool TrimsEdge = false;  ///< a lossless turn would lose partial blocks at an edge
  bool Unchanged = false;  ///< nothing to do: no transform, and the tag already says upright
};

/// The plan for turning the JPEG held in `jpeg`; none when it is not a JPEG TurboJPEG can read.
std::optional<TJpegTurnPlan> PlanJpegTurn(TBytes jpeg, TFileTurn turn);

/// The turned JPEG: the entropy-coded data transformed losslessly (trimmed when the plan trims
/// and `edge` is Trim) or, for Reencode, encoded again from the turned pixels; every APPn and
/// COM marker of the original kept, the Exif orientation set to 1. Throws EInvalidGraphic for
/// a JPEG it cannot turn. `edge` Skip is the caller's to honour: it is treated as Trim here.
std::vector<std::uint8_t> TurnJpeg(TBytes jpeg, TFileTurn turn, TEdgeChoice edge);

/// Whether the file `fileName` is a JPEG (by its first bytes) whose turn would trim an edge.
/// False for any other file and for one that cannot be read.
bool TurnTrimsEdge(const std::string& fileName, TFileTurn turn);

/// How TurnPictureFile ended.
enum class TTurnOutcome : std::uint8_t { Turned, Unchanged, Skipped };

/// Turns the file in place: a JPEG losslessly (TurnJpeg, `edge` for one that would trim), any
/// other picture through a decode and a save in its format. Upright leaves a file that is not
/// a JPEG alone. Throws EFOpenError, EInvalidGraphic or EFCreateError naming the file; the file
/// is then as it was.
TTurnOutcome TurnPictureFile(const std::string& fileName, TFileTurn turn, TEdgeChoice edge);

}  // namespace vl
