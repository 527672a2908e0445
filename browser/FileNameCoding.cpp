#include "browser/FileNameCoding.h"

#include <QByteArray>
#include <QFile>

namespace vl {

QString DecodeFileName(const std::string& name) {
  return QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
}

std::string EncodeFileName(const QString& name) {
  return QFile::encodeName(name).toStdString();
}

}  // namespace vl
