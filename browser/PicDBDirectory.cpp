// SPDX-License-Identifier: GPL-3.0-or-later
// What the thumbnail database reads of its directory: the names it takes as pictures, and
// which entries of a cache file are new, changed or gone.
#include "browser/PicDB.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <unordered_set>

#include "browser/FileNameCoding.h"
#include "imaging/FileDate.h"

namespace vl {

std::vector<std::string> TCustomPictureDB::QualifyingNames() const {
  return QualifyingNamesIn(directory_).value_or(std::vector<std::string>{});
}

std::optional<std::vector<std::string>> TCustomPictureDB::QualifyingNamesIn(
    const std::string& directory) const {
  std::vector<std::string> all;
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return std::nullopt;
  const int dirFd = ::dirfd(dir);
  std::vector<std::pair<std::string, QString>> files;
  while (const dirent* d = ::readdir(dir)) {
    if (d->d_name[0] == '.') continue;  // hidden, and "." / ".."
    bool isDirectory = d->d_type == DT_DIR;
    if (d->d_type == DT_UNKNOWN || d->d_type == DT_LNK) {
      struct stat st {};
      isDirectory = ::fstatat(dirFd, d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    // A matching sub-directory is never a picture; listing it would make it a "new file" at
    // every validation.
    if (isDirectory) continue;
    files.emplace_back(d->d_name, QString());
  }
  ::closedir(dir);
  // The enumeration order of a directory is whatever the file system gives; byte order makes
  // it the same on every run.
  std::sort(files.begin(), files.end());
  for (auto& f : files)
    f.second = DecodeFileName(f.first);

  std::unordered_set<std::string> taken;
  for (const QString& ext : extensions_) {
    const QString suffix = QLatin1Char('.') + ext;
    for (const auto& [name, text] : files)
      if (text.endsWith(suffix, Qt::CaseInsensitive) && taken.insert(name).second)
        all.push_back(name);
  }
  return all;
}

std::vector<std::string> TCustomPictureDB::NewNames() const {
  std::unordered_set<std::string> known;
  known.reserve(items_.size());
  for (const auto& item : items_)
    known.insert(item->Name);
  // Names are compared exactly: on this file system A.jpg and a.jpg are two files, and a
  // file renamed to other case must show up as new rather than vanish.
  std::vector<std::string> newNames;
  for (std::string& name : QualifyingNames())
    if (!known.count(name)) newNames.push_back(std::move(name));
  return newNames;
}

std::vector<TCustomPictureDB::TEntryFate> TCustomPictureDB::EntryFates() const {
  std::vector<TEntryFate> fates(items_.size(), TEntryFate::Keep);
  const int dirFd = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; i < items_.size(); ++i) {
    struct stat st {};
    if (dirFd < 0 || ::fstatat(dirFd, items_[i]->Name.c_str(), &st, 0) != 0)
      fates[i] = TEntryFate::Drop;
    else if (DosDateTimeFromUnixTime(st.st_mtim.tv_sec) != items_[i]->FileDate)
      fates[i] = TEntryFate::Remake;
  }
  if (dirFd >= 0) ::close(dirFd);
  return fates;
}

}  // namespace vl
