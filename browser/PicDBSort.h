// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The name order of the thumbnail database's units: a new build lists a directory's files
/// in it, and a rebuild keeps the order the user made.

#include <string>
#include <vector>

namespace vl {

/// Sorts file names as SortPictures sorts by name.
void SortByName(std::vector<std::string>& names);
/// Puts the names that `order` holds first, in its order; the others follow in theirs.
void KeepOrder(std::vector<std::string>& names, const std::vector<std::string>& order);

}  // namespace vl
