// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The tool cursors (resources/cursors), registered under their identifiers at start-up.

namespace vl {

/// Gives every tool cursor identifier (10 to 26) its cursor, at the screen's scale.
void RegisterToolCursors();

}  // namespace vl
