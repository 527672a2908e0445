// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// File names and paths between the file system's bytes and text, every byte kept
/// (controls/FileNameText: bytes that are not UTF-8 become escapes that turn back into them).

#include <string>

#include <QString>

namespace vl {

/// The file system's bytes of a name as text.
QString DecodeFileName(const std::string& name);
/// The file system's bytes of a text name or path.
std::string EncodeFileName(const QString& name);

}  // namespace vl
