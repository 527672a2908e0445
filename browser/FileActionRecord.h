// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What the frame tells every document window after it copied, moved, deleted or renamed a
/// file, so that each browser window can bring its thumbnails and its tree up to date.

#include <cstdint>

#include <QString>

namespace vl {

struct TCarriedThumbnail;

enum class TFileAction : std::uint8_t {
  Added = 0,    ///< FileName now exists in Directory
  Removed = 1,  ///< FileName no longer exists in Directory
  Renamed = 2,  ///< FileName in Directory is now called NewFileName
  Changed = 3,  ///< the content of FileName changed
};

struct TFileActionRecord {
  TFileAction Action = TFileAction::Added;
  QString Directory;    ///< the file's directory, ending in '/'
  QString FileName;     ///< without directory
  QString NewFileName;  ///< Renamed only
  /// Added by a copy or a move, or Changed by a turn, and only during the delivery: the
  /// thumbnail the file had where it came from (turned with it), which a window may take
  /// instead of making it again.
  const TCarriedThumbnail* Thumbnail = nullptr;
};

}  // namespace vl
