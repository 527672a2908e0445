// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartUp.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "imaging/PictureCodecs.h"

namespace vl {

void TAppParams::AddFile(const QString& fileName) {
  // Names differing in letter case are different files.
  if (!files_.contains(fileName)) files_.append(fileName);
}

QString TAppParams::FileAt(int index) const {
  return index >= 0 && index < files_.size() ? files_.at(index) : QString();
}

bool IsPictureFileName(const QString& fileName) {
  const QFileInfo info(fileName);
  if (!info.exists() || info.isDir()) return false;
  return IsPictureExtension(info.suffix().toStdString());
}

QString AbsoluteCleanPath(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

void ParseCommandLine(const QStringList& arguments, TAppParams& params) {
  for (const QString& arg : arguments) {
    if (arg.compare("-NoSplash", Qt::CaseInsensitive) == 0) {
      params.IncludeFlag(TAppParamFlag::NoSplash);
    } else if (arg.compare("-Debug", Qt::CaseInsensitive) == 0) {
      params.IncludeFlag(TAppParamFlag::Debug);
    } else if (IsPictureFileName(arg)) {
      params.IncludeFlag(TAppParamFlag::PictureFiles);
      params.AddFile(AbsoluteCleanPath(arg));
    } else if (!params.HasFlag(TAppParamFlag::Directory) && !arg.isEmpty() &&
               QFileInfo(arg).isDir()) {
      params.IncludeFlag(TAppParamFlag::Directory);
      params.SetDirectory(AbsoluteCleanPath(arg));
    }
  }
}

TAppParams& AppParams() {
  static TAppParams params;
  return params;
}

QString MemoryText(unsigned long long totalBytes, const QLocale& locale) {
  // Adding half a KB rounds to the nearest: 1535 bytes give 1 KB, 1536 give 2.
  const unsigned long long kb = (totalBytes + 512) / 1024;
  return locale.toString(kb) + " KB";
}

bool GetOSDescription(TOSDescription& description) {
  description = {};
  utsname names{};
  // The word struct is required, since the function sysinfo hides the type of the same name.
  struct sysinfo memory {};
  if (uname(&names) != 0 || sysinfo(&memory) != 0) return false;
  description.Name =
      QString::fromLocal8Bit(names.sysname) + ' ' + QString::fromLocal8Bit(names.release);
  description.Build = QString::fromLocal8Bit(names.version);
  // totalram counts units of mem_unit bytes; widening it first keeps the product from overflowing
  // a 32-bit long.
  description.Memory =
      MemoryText(static_cast<unsigned long long>(memory.totalram) * memory.mem_unit, QLocale());
  return true;
}

namespace {

// The toolkit starts threads of its own (display events, accessibility bus) and paints large
// images with a helper per core, waiting for each for good; none may fail. So as many threads
// as it may want must start together, with room for the toolkit's own memory beside them.
constexpr std::size_t kToolkitThreads = 4;
constexpr std::size_t kToolkitAddressSpace = std::size_t{16} << 20;

void* DoNothing(void*) {
  return nullptr;
}

// 0, or the error with which the threads (or the room beside them) could not be had.
int ThreadStartError() {
  const std::size_t wanted =
      std::min<std::size_t>(std::thread::hardware_concurrency(), 64) + kToolkitThreads;
  std::vector<pthread_t> threads(wanted);
  std::size_t started = 0;
  int error = 0;
  for (; started < wanted; ++started)
    if ((error = pthread_create(&threads[started], nullptr, DoNothing, nullptr)) != 0) break;
  if (error == 0) {
    void* room = mmap(nullptr, kToolkitAddressSpace, PROT_NONE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
      error = errno;
    else
      munmap(room, kToolkitAddressSpace);
  }
  for (std::size_t i = 0; i < started; ++i)
    pthread_join(threads[i], nullptr);
  return error;
}

// The soft limit goes up to what is needed where the hard one allows; false when it cannot.
bool EnoughDescriptors(rlim_t& limit) {
  rlimit nofile{};
  if (getrlimit(RLIMIT_NOFILE, &nofile) != 0) return true;
  limit = nofile.rlim_cur;
  if (nofile.rlim_cur >= kStartUpDescriptors) return true;
  if (nofile.rlim_max < kStartUpDescriptors) return false;
  nofile.rlim_cur = kStartUpDescriptors;
  return setrlimit(RLIMIT_NOFILE, &nofile) == 0;
}

}  // namespace

QString StartUpObstacle() {
  if (const int error = ThreadStartError(); error != 0)
    return QStringLiteral(
               "Vermilux cannot start: the system does not let it start the threads it needs (%1). "
               "The limit on processes (ulimit -u) or on memory (ulimit -v) may be too low.")
        .arg(QString::fromLocal8Bit(std::strerror(error)));
  rlim_t limit = 0;
  if (!EnoughDescriptors(limit))
    return QStringLiteral(
               "Vermilux cannot start: it may have only %1 files open at once (ulimit -n); it "
               "needs %2.")
        .arg(static_cast<qulonglong>(limit))
        .arg(kStartUpDescriptors);
  return {};
}

}  // namespace vl
