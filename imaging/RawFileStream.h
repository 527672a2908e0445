// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// An open picture file as LibRaw's input: LibRaw reads only what it needs (the directories and
/// the embedded preview, or the raw samples when it demosaics), through a small window for its
/// many short reads.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
// clang-format off
#include <libraw/libraw_datastream.h>
// clang-format on

#include "imaging/PictureCodecs.h"

namespace vl {

/// A failed read is a short read to LibRaw (its parsers expect no exceptions); the reason is
/// kept for the caller, who throws it after LibRaw returns (ThrowIfFailed).
class TRawFileStream final : public LibRaw_abstract_datastream {
 public:
  explicit TRawFileStream(const TPictureFileReader& file);

  int valid() override { return 1; }
  int read(void* into, size_t size, size_t count) override;
  int seek(INT64 offset, int whence) override;
  INT64 tell() override { return position_; }
  INT64 size() override { return size_; }
  int get_char() override;
  char* gets(char* into, int size) override;
  int scanf_one(const char* format, void* value) override;
  int eof() override { return position_ >= size_; }
  void* make_jas_stream() override { return nullptr; }
  // Some of LibRaw's decoders read from several threads, each seek and read under the lock.
  int lock() override {
    lock_.lock();
    return 1;
  }
  void unlock() override { lock_.unlock(); }

  /// Throws EReadError with the file's reason when a read failed.
  void ThrowIfFailed() const;

 private:
  // Copies up to `size` bytes from the current position, through the window when short.
  std::size_t Take(std::uint8_t* into, std::size_t size);
  bool FillWindowAt(std::int64_t offset);

  const TPictureFileReader& file_;
  std::int64_t size_;
  std::int64_t position_ = 0;
  std::vector<std::uint8_t> window_;
  std::int64_t windowAt_ = 0;
  std::size_t windowSize_ = 0;
  std::string failure_;
  std::mutex lock_;
};

}  // namespace vl
