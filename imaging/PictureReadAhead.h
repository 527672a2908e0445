// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Pictures decoded ahead on the workers while another one is shown, so that stepping to them
/// shows them at once. The owner says which pictures it wants next (Want, most wanted first);
/// at most kMaxPictures of them are held or being decoded at any time, counting decodes that
/// are no longer wanted but still run: those finish on their worker and their result is
/// dropped there. A wanted picture waits for a free place, so when the wanted pictures change
/// faster than they are decoded (a key held down) only the latest are decoded. A picture is
/// given out (Take) only when its file has the size, time and inode it had when the decode
/// began; otherwise it is decoded again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "imaging/PictureColour.h"
#include "imaging/PictureMetadata.h"
#include "imaging/XBitmap.h"

namespace vl {

class TMemoryBudget;

/// What identifies the contents of a file without reading it.
struct TFileStamp {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedNs = 0;
  bool operator==(const TFileStamp&) const = default;
  /// The stamp of the file as it is now; none when it cannot be read.
  static std::optional<TFileStamp> Of(const std::string& path);
};

/// A picture as its file was read: the pixels, the metadata saving keeps, what the file says of
/// its colours, and the file's stamp from before the read.
struct TReadAheadPicture {
  TXBitmap Picture;
  TPictureMetadata Metadata;
  TPictureColour Colour;
  TFileStamp Stamp;
};

class TPictureReadAhead {
 public:
  /// Pictures held or being decoded at most.
  static constexpr int kMaxPictures = 2;

  /// Reads the picture file into `out` (its Stamp is set by the caller); throws on failure.
  using TDecode = std::function<void(const std::string& path, TReadAheadPicture& out)>;
  /// Starts a job somewhere else and returns at once.
  using TRunner = std::function<void(std::function<void()> job)>;
  /// A decode ended (the picture is ready or failed). Called on the worker that decoded it,
  /// never after the read-ahead is destroyed: it must only pass the news on to the owner's
  /// thread, never call the read-ahead.
  using TReady = std::function<void(const std::string& path)>;

  enum class TState { Unknown, Waiting, Decoding, Ready, Failed };

  /// decode runs on the runner's threads (RunInBackground by default).
  TPictureReadAhead(TReady onReady, TDecode decode, TRunner runner = {});
  ~TPictureReadAhead();
  TPictureReadAhead(const TPictureReadAhead&) = delete;
  TPictureReadAhead& operator=(const TPictureReadAhead&) = delete;

  /// The pictures wanted now, most wanted first; only the first kMaxPictures count. Every
  /// other picture is dropped: a waiting one is not started, a ready one freed, a running
  /// decode's result thrown away when it ends. Decodes start in this order as places free up.
  void Want(const std::vector<std::string>& paths);
  /// Hands in a picture read earlier (the one just left, unchanged), to be given out again
  /// instead of decoded when it is wanted; dropped at the next Want that leaves it out.
  void Offer(const std::string& path, TReadAheadPicture picture);
  /// The ready picture of the file, taken out; none when it is not ready, failed, or its file
  /// changed since the decode began (then it is decoded again while it is wanted).
  std::optional<TReadAheadPicture> Take(const std::string& path);
  TState StateOf(const std::string& path) const;
  /// Why the picture's decode failed (empty unless StateOf is Failed).
  std::string FailureOf(const std::string& path) const;
  /// Drops every picture and waits for the decodes running to end, so that none outlives what
  /// its decode uses (the memory budget at exit).
  void Stop();
  /// Pictures held plus decodes running (also the ones no longer wanted); at most kMaxPictures
  /// besides one just offered.
  int PicturesInUse() const;

 private:
  struct TShared;
  std::shared_ptr<TShared> shared_;
};

/// Decodes as opening a picture file does (the codec chosen by content, the default limits,
/// the metadata and colours read beside), first taking from `budget` what the decode holds at its
/// peak; a picture that could never fit the budget, or of more than maxPixels pixels, is refused.
TPictureReadAhead::TDecode DecodeWithin(TMemoryBudget& budget,
                                        std::int64_t maxPixels = kMaxPicturePixels);

}  // namespace vl
