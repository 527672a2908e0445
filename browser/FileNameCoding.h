#pragma once
/// File names and paths between the file system's bytes and text, the way QFile reads them
/// for the locale.

#include <string>

#include <QString>

namespace vl {

/// The file system's bytes of a name as text.
QString DecodeFileName(const std::string& name);
/// The file system's bytes of a text name or path.
std::string EncodeFileName(const QString& name);

}  // namespace vl
