#pragma once
/// The product's name and version as shown to the user.

namespace vl {
inline constexpr char kProductName[] = "Vermilux";
inline constexpr char kVersionText[] = "Version 2.2.7";
}  // namespace vl
