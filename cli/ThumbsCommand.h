// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// vermilux-cli thumbs: opens a directory's thumbnails as the browser does, lists them and
/// leaves it.

#include <string>
#include <vector>

namespace vlcli {

/// args[0] is "thumbs". Returns the process exit code.
int Thumbs(const std::vector<std::string>& args);

}  // namespace vlcli
