// SPDX-License-Identifier: GPL-3.0-or-later
#include "browser/FileNameCoding.h"

#include "controls/FileNameText.h"

namespace vl {

// Forwards both directions to one shared pair of converters, so browser names round-trip
// unchanged.
QString DecodeFileName(const std::string& name) {
  return FileNameToText(name);
}

std::string EncodeFileName(const QString& name) {
  return TextToFileName(name);
}

}  // namespace vl
