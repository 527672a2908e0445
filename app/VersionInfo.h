// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The product's name and version as shown to the user, and its name on the desktop.

namespace vl {
inline constexpr char kProductName[] = "Vermilux";
inline constexpr char kVersionNumber[] = "2.2.7";
inline constexpr char kVersionText[] = "Version 2.2.7";
/// The desktop entry's name without ".desktop", also the icon's and the metadata's name.
inline constexpr char kDesktopId[] = "org.vermilux.Vermilux";
}  // namespace vl
