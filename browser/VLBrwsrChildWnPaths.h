// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// What the browser window's units share about its paths: the file system's bytes, ending in
/// "/", which the recent directories keep as their items' data.

#include <string>

#include <Qt>

namespace vl {

// The item data of a recent directory: its bytes, for names that are not valid UTF-8.
constexpr int kDirBytesRole = Qt::UserRole;

/// The path with a "/" at its end; empty stays empty.
std::string WithSlash(std::string path);

}  // namespace vl
