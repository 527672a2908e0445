// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/PictureReadAhead.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

#include "imaging/FileDate.h"
#include "imaging/MemoryBudget.h"
#include "imaging/Parallel.h"
#include "imaging/PictureCodecs.h"

namespace vl {

std::optional<TFileStamp> TFileStamp::Of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return TFileStamp{st.st_dev, st.st_ino, st.st_size, NanosecondsOf(st.st_mtim)};
}

namespace {

struct TEntry {
  std::string Path;
  TPictureReadAhead::TState State = TPictureReadAhead::TState::Waiting;
  std::uint64_t Job = 0;  ///< the running decode's number while Decoding
  std::optional<TReadAheadPicture> Picture;
  std::string Failure;
};

struct TStartedJob {
  std::string Path;
  std::uint64_t Job;
};

}  // namespace

// Shared with the running decodes, which may end after the read-ahead itself.
struct TPictureReadAhead::TShared {
  TDecode Decode;
  TRunner Runner;

  mutable std::mutex Lock;
  std::vector<TEntry> Entries;  ///< the wanted pictures, most wanted first
  std::optional<std::pair<std::string, TReadAheadPicture>> Offered;
  int Running = 0;                ///< decodes on the workers, wanted or not
  std::condition_variable Ended;  ///< a decode ended
  std::uint64_t NextJob = 1;

  std::mutex NotifyLock;  ///< held while OnReady runs, so that the destructor can stop it
  TReady OnReady;

  int InUse() const {
    return Running + static_cast<int>(std::count_if(Entries.begin(), Entries.end(), [](auto& e) {
             return e.State == TState::Ready;
           }));
  }

  TEntry* Find(const std::string& path) {
    const auto it = std::find_if(Entries.begin(), Entries.end(),
                                 [&](const TEntry& e) { return e.Path == path; });
    return it == Entries.end() ? nullptr : &*it;
  }

  /// Marks the waiting pictures that have a place as decoding, most wanted first.
  std::vector<TStartedJob> ClaimPlaces() {
    std::vector<TStartedJob> started;
    for (TEntry& entry : Entries) {
      if (InUse() >= kMaxPictures) break;
      if (entry.State != TState::Waiting) continue;
      entry.State = TState::Decoding;
      entry.Job = NextJob++;
      ++Running;
      started.push_back({entry.Path, entry.Job});
    }
    return started;
  }

  static void Start(const std::shared_ptr<TShared>& shared, std::vector<TStartedJob> jobs) {
    for (TStartedJob& job : jobs)
      shared->Runner([shared, path = std::move(job.Path), id = job.Job] {
        shared->RunDecode(shared, path, id);
      });
  }

  void RunDecode(const std::shared_ptr<TShared>& self, const std::string& path, std::uint64_t job) {
    TReadAheadPicture picture;
    std::string failure;
    try {
      const std::optional<TFileStamp> stamp = TFileStamp::Of(path);
      if (!stamp) throw EFOpenError("Cannot open the file " + path + ".");
      Decode(path, picture);
      picture.Stamp = *stamp;
    } catch (const std::exception& e) {
      failure = e.what();
      if (failure.empty()) failure = "The picture could not be read.";
    } catch (...) {
      failure = "The picture could not be read.";
    }
    bool wanted = false;
    std::vector<TStartedJob> next;
    {
      std::lock_guard guard(Lock);
      --Running;
      Ended.notify_all();
      if (TEntry* entry = Find(path);
          entry && entry->State == TState::Decoding && entry->Job == job) {
        wanted = true;
        entry->State = failure.empty() ? TState::Ready : TState::Failed;
        entry->Failure = failure;
        if (failure.empty()) entry->Picture = std::move(picture);
      }
      next = ClaimPlaces();
    }
    // A result no longer wanted is freed here, on the worker.
    picture = {};
    Start(self, std::move(next));
    if (!wanted) return;
    std::lock_guard notify(NotifyLock);
    if (OnReady) OnReady(path);
  }
};

TPictureReadAhead::TPictureReadAhead(TReady onReady, TDecode decode, TRunner runner)
    : shared_(std::make_shared<TShared>()) {
  shared_->OnReady = std::move(onReady);
  shared_->Decode = std::move(decode);
  shared_->Runner = runner ? std::move(runner) : TRunner(&RunInBackground);
}

TPictureReadAhead::~TPictureReadAhead() {
  std::vector<TEntry> dropped;
  {
    std::lock_guard guard(shared_->Lock);
    dropped.swap(shared_->Entries);
    shared_->Offered.reset();
  }
  std::lock_guard notify(shared_->NotifyLock);
  shared_->OnReady = nullptr;
}

void TPictureReadAhead::Want(const std::vector<std::string>& paths) {
  std::vector<TEntry> old;
  std::optional<std::pair<std::string, TReadAheadPicture>> offered;
  std::vector<TStartedJob> started;
  {
    std::lock_guard guard(shared_->Lock);
    old.swap(shared_->Entries);
    for (const std::string& path : paths) {
      if (static_cast<int>(shared_->Entries.size()) >= kMaxPictures) break;
      if (shared_->Find(path)) continue;
      const auto it =
          std::find_if(old.begin(), old.end(), [&](const TEntry& e) { return e.Path == path; });
      if (it == old.end()) {
        shared_->Entries.push_back(TEntry{path, TState::Waiting, 0, std::nullopt, {}});
        continue;
      }
      shared_->Entries.push_back(std::move(*it));
    }
    // What was dropped keeps no place, except that a running decode counts until it ends.
    offered.swap(shared_->Offered);
    if (offered) {
      // A decode of the offered picture still running is left to end unwanted.
      TEntry* entry = shared_->Find(offered->first);
      if (entry && entry->State != TState::Ready && shared_->InUse() < kMaxPictures) {
        entry->State = TState::Ready;
        entry->Job = 0;
        entry->Failure.clear();
        entry->Picture = std::move(offered->second);
      }
    }
    started = shared_->ClaimPlaces();
  }
  // The dropped pictures are freed here, outside the lock.
  old.clear();
  offered.reset();
  TShared::Start(shared_, std::move(started));
}

void TPictureReadAhead::Offer(const std::string& path, TReadAheadPicture picture) {
  std::lock_guard guard(shared_->Lock);
  shared_->Offered.emplace(path, std::move(picture));
}

std::optional<TReadAheadPicture> TPictureReadAhead::Take(const std::string& path) {
  std::optional<TReadAheadPicture> taken;
  std::vector<TStartedJob> started;
  {
    std::lock_guard guard(shared_->Lock);
    TEntry* entry = shared_->Find(path);
    if (!entry || entry->State != TState::Ready) return std::nullopt;
    taken = std::move(entry->Picture);
    entry->Picture.reset();
    if (TFileStamp::Of(path) == taken->Stamp) {
      shared_->Entries.erase(shared_->Entries.begin() + (entry - shared_->Entries.data()));
      return taken;
    }
    // The file changed since it was read: the old picture goes, the new one is read.
    entry->State = TState::Waiting;
    started = shared_->ClaimPlaces();
  }
  taken.reset();
  TShared::Start(shared_, std::move(started));
  return std::nullopt;
}

void TPictureReadAhead::Stop() {
  std::vector<TEntry> dropped;
  std::unique_lock guard(shared_->Lock);
  dropped.swap(shared_->Entries);
  shared_->Offered.reset();
  shared_->Ended.wait(guard, [this] { return shared_->Running == 0; });
}

TPictureReadAhead::TState TPictureReadAhead::StateOf(const std::string& path) const {
  std::lock_guard guard(shared_->Lock);
  const TEntry* entry = shared_->Find(path);
  return entry ? entry->State : TState::Unknown;
}

std::string TPictureReadAhead::FailureOf(const std::string& path) const {
  std::lock_guard guard(shared_->Lock);
  const TEntry* entry = shared_->Find(path);
  return entry ? entry->Failure : std::string();
}

int TPictureReadAhead::PicturesInUse() const {
  std::lock_guard guard(shared_->Lock);
  return shared_->InUse();
}

namespace {

std::uint64_t PixelBytes(std::int64_t width, std::int64_t height) {
  return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 3;
}

// What a full decode holds at its peak: the file in memory and the picture, plus what the
// format's decoder keeps beside them.
std::uint64_t FullDecodeBytes(const TPictureHeader& header, std::uint64_t fileSize) {
  const std::uint64_t pixels = PixelBytes(header.Width, header.Height);
  if (header.Format == TPictureFormat::Jpeg && header.Progressive) return fileSize + 2 * pixels;
  // LibRaw holds the raw samples, a four-channel 16-bit picture and its 8-bit output.
  if (header.Format == TPictureFormat::Raw) return fileSize + 5 * pixels;
  return fileSize + pixels + (header.Alpha ? pixels * 4 / 3 : 0);
}

}  // namespace

TPictureReadAhead::TDecode DecodeWithin(TMemoryBudget& budget, std::int64_t maxPixels) {
  return [&budget, maxPixels](const std::string& path, TReadAheadPicture& out) {
    std::uint64_t bytes = 0;
    {
      const std::unique_ptr<TPictureFileReader> file = OpenPictureFile(path);
      const TPictureHeader header = ReadPictureHeader(*file);
      // Opening asks before such a picture is read; so does the step to it.
      if (std::int64_t{header.Width} * header.Height > maxPixels)
        throw EXBitmapError("The picture has more pixels than are read without asking.");
      bytes = FullDecodeBytes(header, file->Size());
    }
    if (!budget.Fits(bytes)) throw EXBitmapError("The picture is too large to be read ahead.");
    const TMemoryBudget::TLease lease = budget.Take(bytes);
    out.Picture.LoadFromFile(path);
    out.Metadata = ReadPictureMetadata(path);
    out.Colour = ReadPictureColour(path);
  };
}

}  // namespace vl
