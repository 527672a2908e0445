#include "app/StartUp.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <QFileInfo>
#include <QLocale>

namespace vl {

void TAppParams::AddFile(const QString& fileName) {
  if (!files_.contains(fileName, Qt::CaseInsensitive)) files_.append(fileName);
}

QString TAppParams::FileAt(int index) const {
  return index >= 0 && index < files_.size() ? files_.at(index) : QString();
}

bool IsPictureFileName(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.exists() || info.isDir()) return false;
  const qsizetype dot = fileName.lastIndexOf('.');
  if (dot < 0) return false;
  const QString ext = fileName.mid(dot).toLower();
  return ext == ".bmp" || ext == ".jpeg" || ext == ".jpg" || ext == ".gif" || ext == ".png";
}

void ParseCommandLine(const QStringList& arguments, TAppParams& params) {
  for (const QString& arg : arguments) {
    if (arg.compare("-NoSplash", Qt::CaseInsensitive) == 0) {
      params.IncludeFlag(TAppParamFlag::NoSplash);
    } else if (arg.compare("-Debug", Qt::CaseInsensitive) == 0) {
      params.IncludeFlag(TAppParamFlag::Debug);
    } else if (IsPictureFileName(arg)) {
      params.IncludeFlag(TAppParamFlag::PictureFiles);
      params.AddFile(arg);
    } else if (!params.HasFlag(TAppParamFlag::Directory) && !arg.isEmpty() &&
               QFileInfo(arg).isDir()) {
      params.IncludeFlag(TAppParamFlag::Directory);
      params.SetDirectory(arg);
    }
  }
}

TAppParams& AppParams() {
  static TAppParams params;
  return params;
}

QString MemoryText(unsigned long long totalBytes, const QLocale& locale) {
  const unsigned long long kb = (totalBytes + 512) / 1024;
  return locale.toString(kb) + " KB";
}

bool GetOSDescription(TOSDescription& description) {
  description = {};
  utsname names{};
  struct sysinfo memory {};
  if (uname(&names) != 0 || sysinfo(&memory) != 0) return false;
  description.Name =
      QString::fromLocal8Bit(names.sysname) + ' ' + QString::fromLocal8Bit(names.release);
  description.Build = QString::fromLocal8Bit(names.version);
  description.Memory =
      MemoryText(static_cast<unsigned long long>(memory.totalram) * memory.mem_unit, QLocale());
  return true;
}

}  // namespace vl
