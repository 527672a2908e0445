// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail database's cache files: the directory's own and the per-user copy that stands
// in for it, which of them to read, writing them with the pictures' privacy, and deleting them.
#include "browser/PicDB.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QByteArray>
#include <QCryptographicHash>

#include "imaging/FileDate.h"

namespace vl {

std::string TCustomPictureDB::UserCacheFileName() const {
  // The absolute path names the directory however it was given ("photos/", "./photos").
  std::error_code error;
  std::string path = std::filesystem::absolute(directory_, error).lexically_normal().string();
  if (error) path = directory_;
  const QByteArray hash =
      QCryptographicHash::hash(QByteArray::fromStdString(path), QCryptographicHash::Sha1).toHex();
  return userCacheDir_ + "/" + hash.toStdString() + ".pbf";
}

std::vector<std::string> TCustomPictureDB::CacheFilesToRead() const {
  const std::string own = directory_ + kPicBrowserFileName;
  const std::string user = UserCacheFileName();
  struct stat ownStat {
  }, userStat{};
  const bool haveOwn = ::stat(own.c_str(), &ownStat) == 0 && S_ISREG(ownStat.st_mode);
  const bool haveUser = ::stat(user.c_str(), &userStat) == 0 && S_ISREG(userStat.st_mode);
  std::vector<std::string> files;
  if (haveOwn) files.push_back(own);
  if (haveUser) files.push_back(user);
  // The per-user copy is written only when the own file cannot be replaced (an unwritable
  // directory, a write-protected file), so the newer of the two is the latest state. Either
  // stands in when the other cannot be read.
  if (haveOwn && haveUser && NanosecondsOf(userStat.st_mtim) >= NanosecondsOf(ownStat.st_mtim))
    std::swap(files[0], files[1]);
  return files;
}

void TCustomPictureDB::DeleteCacheFiles() const {
  if (directory_.empty()) return;
  ::unlink((directory_ + kPicBrowserFileName).c_str());
  ::unlink(UserCacheFileName().c_str());
}

void TCustomPictureDB::SaveIfModified() {
  if (directory_.empty()) return;
  if (items_.empty()) {
    DeleteCacheFiles();
    return;
  }
  if (modified_) {
    WriteCacheFile();
    modified_ = false;
  } else {
    // A cache written before a picture became private must not go on showing it.
    const std::string own = directory_ + kPicBrowserFileName;
    struct stat st {};
    if (::stat(own.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)) != 0 &&
        AnyPictureHiddenFromOthers())
      ::chmod(own.c_str(), S_IRUSR | S_IWUSR);
  }
}

// A thumbnail shows as much as its picture: when a picture may not be read by its group or by
// others, neither may the directory's cache.
bool TCustomPictureDB::AnyPictureHiddenFromOthers() const {
  constexpr mode_t kReadByOthers = S_IRGRP | S_IROTH;
  return std::any_of(items_.begin(), items_.end(), [&](const auto& item) {
    struct stat st {};
    return ::stat((directory_ + item->Name).c_str(), &st) == 0 &&
           (st.st_mode & kReadByOthers) != kReadByOthers;
  });
}

// The per-user cache holds thumbnails of directories that others may not even list: its
// directories are the user's alone.
void TCustomPictureDB::MakeUserCacheDirectory() const {
  std::filesystem::path made;
  for (const auto& part : std::filesystem::path(userCacheDir_)) {
    made /= part;
    ::mkdir(made.c_str(), S_IRWXU);
  }
  struct stat st {};
  if (::stat(userCacheDir_.c_str(), &st) == 0 && st.st_uid == ::geteuid() &&
      (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    ::chmod(userCacheDir_.c_str(), S_IRWXU);
}

bool TCustomPictureDB::WriteCacheFile() {
  try {
    const std::string own = directory_ + kPicBrowserFileName;
    const std::string user = UserCacheFileName();
    // A cache file of the directory that this user may not read or write stays as its owner
    // left it; the per-user copy stands in for it.
    const bool ownUsable =
        ::access(own.c_str(), F_OK) != 0 || ::access(own.c_str(), R_OK | W_OK) == 0;
    const TCacheAccess ownAccess =
        AnyPictureHiddenFromOthers() ? TCacheAccess::OwnerOnly : TCacheAccess::AsCreated;
    if (ownUsable && WritePicBrowserFile(own, items_, thumbData_, ownAccess)) {
      ::unlink(user.c_str());  // would otherwise shadow the directory's own file
      return true;
    }
    // The directory cannot be written: keep its cache per user instead.
    MakeUserCacheDirectory();
    return WritePicBrowserFile(user, items_, thumbData_, TCacheAccess::OwnerOnly);
  } catch (...) {
    return false;
  }
}

bool TCustomPictureDB::LoadCacheFile(const std::string& fileName) {
  TPicBrowserContents contents;
  if (!ReadPicBrowserFile(fileName, contents)) return false;
  items_ = std::move(contents.Entries);
  thumbData_ = std::move(contents.ThumbData);
  if (contents.FileVersion == 0) modified_ = true;  // rewritten in the current layout
  return true;
}

}  // namespace vl
