// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ThumbsCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include <QDateTime>

#include "browser/FileOperations.h"
#include "browser/PicDB.h"
#include "imaging/Parallel.h"
#include "imaging/PictureCodecs.h"

namespace vlcli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitUsage = 1;
constexpr int kExitFailed = 2;

int Usage(const std::string& problem) {
  std::fprintf(stderr,
               "vermilux-cli: %s\nusage: vermilux-cli thumbs DIR [--threads N] "
               "[--sort name|date|type|size|taken] [--descending]\n",
               problem.c_str());
  return kExitUsage;
}

/// The build ended early: what was made is kept in the cache, and the next run makes the rest.
int BuildFailed(const std::string& dir, const std::string& reason) {
  std::fprintf(stderr, "vermilux-cli: the thumbnails of %s could not all be made: %s\n",
               dir.c_str(), reason.c_str());
  return kExitFailed;
}

/// A one-line bar on a terminal, redrawn only when it changes.
class TProgressBar {
 public:
  explicit TProgressBar(bool enabled) : enabled_(enabled) {}
  void Begin(int count) {
    count_ = count;
    done_ = 0;
    // No filled width is negative, so the first Draw after Begin is sure to paint.
    shown_ = -1;
    Draw();
  }
  void Step() {
    ++done_;
    Draw();
  }
  void End() {
    // Leaves the bar's line so that later output starts on a fresh one; with a count of 0 no bar
    // was drawn and no newline is due.
    if (enabled_ && count_ > 0) std::fputc('\n', stderr);
  }

 private:
  void Draw() {
    if (!enabled_ || count_ <= 0) return;
    constexpr int kWidth = 40;
    // Widened because done_ * 40 would overflow an int above 53,687,091 pictures. With 3 of 8 done
    // this is 120 / 8 = 15 cells.
    const int filled = static_cast<int>(static_cast<long long>(done_) * kWidth / count_);
    if (filled == shown_ && done_ != count_) return;
    shown_ = filled;
    // The precision cuts the hashes to the filled width and the empty string is padded to the
    // rest: 15 hashes, then 25 blanks. The carriage return makes each drawing overwrite the last.
    std::fprintf(stderr, "\r[%.*s%*s] %d/%d", filled, "########################################",
                 kWidth - filled, "", done_, count_);
    std::fflush(stderr);
  }

  bool enabled_;
  int count_ = 0;
  int done_ = 0;
  int shown_ = -1;
};

/// The picture's last write as the cache holds it (local time, two-second steps).
std::string DateText(std::int32_t fileDate) {
  const QDateTime when = vl::DateTimeFromDosDateTime(fileDate);
  if (!when.isValid()) return "????";
  return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

/// One line per picture in the cache's order (name, width x height, date, separated by tabs),
/// then the count; each picture without a thumbnail goes to standard error with its reason.
/// Returns how many had none.
int PrintEntries(const vl::TPictureDB& db) {
  int listed = 0, failed = 0;
  for (int i = 0; i < db.EntryCount(); ++i) {
    const vl::TFileRecord* entry = db.GetEntry(i);
    if (entry->Failed()) {
      std::fprintf(stderr, "vermilux-cli: no thumbnail for %s: %s\n", entry->Name.c_str(),
                   entry->Failure.c_str());
      ++failed;
      continue;
    }
    std::printf("%s\t%dx%d\t%s\n", entry->Name.c_str(), entry->Width, entry->Height,
                DateText(entry->FileDate).c_str());
    ++listed;
  }
  std::printf("%d pictures\n", listed);
  if (failed) std::fprintf(stderr, "vermilux-cli: %d pictures without a thumbnail\n", failed);
  return failed;
}

}  // namespace

int Thumbs(const std::vector<std::string>& args) {
  std::string dir;
  int threads = 0;
  bool sort = false;
  vl::TSortKey key = vl::TSortKey::Name;
  vl::TSortOrder order = vl::TSortOrder::Ascending;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded || a.empty() || a[0] != '-') {
      if (!dir.empty()) return Usage("thumbs takes one DIR");
      dir = a;
    } else if (a == "--") {
      optionsEnded = true;
    } else if (a == "--threads") {
      if (++i >= args.size()) return Usage("--threads needs a number");
      char* end = nullptr;
      const long n = std::strtol(args[i].c_str(), &end, 10);
      if (*end || n < 1 || n > 1024) return Usage("--threads needs a number from 1 to 1024");
      threads = static_cast<int>(n);
    } else if (a == "--sort") {
      if (++i >= args.size()) return Usage("--sort needs name, date, type, size or taken");
      const std::string& k = args[i];
      if (k == "name")
        key = vl::TSortKey::Name;
      else if (k == "date")
        key = vl::TSortKey::Date;
      else if (k == "type")
        key = vl::TSortKey::Type;
      else if (k == "size")
        key = vl::TSortKey::Size;
      else if (k == "taken")
        key = vl::TSortKey::DateTaken;
      else
        return Usage("--sort needs name, date, type, size or taken");
      sort = true;
    } else if (a == "--descending") {
      order = vl::TSortOrder::Descending;
    } else {
      return Usage("unknown switch: " + a);
    }
  }
  if (dir.empty()) return Usage("thumbs needs a DIR");
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "vermilux-cli: not a directory: %s\n", dir.c_str());
    return kExitFailed;
  }
  if (threads > 0) vl::SetParallelThreadCount(threads);

  // The browser's database: cell 110 x 130, margin 8, its extensions.
  vl::TPictureDB db(110, 130, 8, vl::RGBColor(0, 120, 215), vl::clBlack, vl::clWhite);
  db.SetExtensions(QString::fromStdString(vl::PictureExtensionList()));
  TProgressBar bar(::isatty(STDERR_FILENO) == 1);
  db.OnBuildStart = [&](vl::TCustomPictureDB*, int count) { bar.Begin(count); };
  db.OnBuildStep = [&](vl::TCustomPictureDB*) { bar.Step(); };
  db.OnBuildEnd = [&](vl::TCustomPictureDB*) { bar.End(); };
  // A batch rename stopped part-way in the directory is undone first, and said so.
  const std::string undone = vl::RecoverInterruptedRenames(dir.back() == '/' ? dir : dir + "/");
  if (!undone.empty()) std::fprintf(stderr, "vermilux-cli: %s\n", undone.c_str());
  try {
    db.SetDirectory(dir);
  } catch (const std::bad_alloc&) {
    return BuildFailed(dir, "not enough memory");
  } catch (const std::exception& e) {
    // One picture's failure is its entry's; this one ended the build.
    return BuildFailed(dir, e.what());
  }
  if (sort && !db.SortPictures(key, order)) {
    std::fprintf(stderr, "vermilux-cli: sorting failed\n");
    return kExitFailed;
  }
  db.SaveIfModified();
  return PrintEntries(db) > 0 ? kExitFailed : kExitOk;
}

}  // namespace vlcli
