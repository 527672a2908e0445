// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// General routines of the forms: checking typed numbers, rounding and limiting.
///
/// Widget-free; QString only, so that every control and dialog validates the same way.

#include <cmath>
#include <cstdint>
#include <optional>

#include <QLocale>
#include <QString>

namespace vl {

/// A real number plus 0.5, truncated toward zero (2.5 gives 3, -1.7 gives -1).
inline std::int64_t RoundHalfUp(double value) {
  return static_cast<std::int64_t>(value + 0.5);
}

/// RoundHalfUp for values that fit an int, such as sizes and positions on a screen or page.
inline int RoundHalfUpToInt(double value) {
  return static_cast<int>(RoundHalfUp(value));
}

/// `low` when value < low, else `high` when value > high, else value (low is tested first).
template <typename T>
constexpr T Clamp(T value, T low, T high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}

/// The trimmed text as a 32-bit integer, or nothing when it is blank or not wholly one.
inline std::optional<int> IntegerFromText(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  const int value = trimmed.toInt(&ok, 10);
  if (!ok) return std::nullopt;
  return value;
}

/// The trimmed text as a finite real number in the user's notation (the C notation with a
/// point is accepted as well), or nothing when it is blank or not wholly one.
inline std::optional<double> FloatFromText(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  bool ok = false;
  double value = QLocale().toDouble(trimmed, &ok);
  if (!ok) value = QLocale::c().toDouble(trimmed, &ok);
  // Infinity and NaN spelt out are numbers to the parser but never a usable value.
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

/// True when the text is not blank after trimming and the whole of it is a 32-bit integer.
inline bool IsIntegerText(const QString& text) {
  return IntegerFromText(text).has_value();
}
/// True when the text is not blank after trimming and the whole of it is a real number.
inline bool IsFloatText(const QString& text) {
  return FloatFromText(text).has_value();
}

}  // namespace vl
