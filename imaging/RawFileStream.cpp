// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/RawFileStream.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace vl {
namespace {

// LibRaw parses directories with reads of two and four bytes; they come from this window.
constexpr std::size_t kWindowBytes = 64 << 10;
// Enough for any number scanf_one is asked for.
constexpr std::size_t kScanBytes = 32;

}  // namespace

TRawFileStream::TRawFileStream(const TPictureFileReader& file)
    : file_(file), size_(static_cast<std::int64_t>(file.Size())), window_(kWindowBytes) {}

bool TRawFileStream::FillWindowAt(std::int64_t offset) {
  windowAt_ = offset;
  try {
    windowSize_ = file_.ReadAt(static_cast<std::uint64_t>(offset), window_.data(), window_.size());
  } catch (const EXBitmapError& e) {
    failure_ = e.what();
    windowSize_ = 0;
  }
  return windowSize_ > 0;
}

std::size_t TRawFileStream::Take(std::uint8_t* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size && position_ < size_) {
    const std::size_t left = size - done;
    if (position_ >= windowAt_ && position_ < windowAt_ + static_cast<std::int64_t>(windowSize_)) {
      const auto at = static_cast<std::size_t>(position_ - windowAt_);
      const std::size_t part = std::min(left, windowSize_ - at);
      std::memcpy(into + done, window_.data() + at, part);
      done += part;
      position_ += static_cast<std::int64_t>(part);
    } else if (left >= kWindowBytes) {
      // A preview or the raw samples: straight to where LibRaw wants them.
      std::size_t got = 0;
      try {
        got = file_.ReadAt(static_cast<std::uint64_t>(position_), into + done, left);
      } catch (const EXBitmapError& e) {
        failure_ = e.what();
      }
      done += got;
      position_ += static_cast<std::int64_t>(got);
      if (got < left) break;
    } else if (!FillWindowAt(position_)) {
      break;
    }
  }
  return done;
}

int TRawFileStream::read(void* into, size_t size, size_t count) {
  if (size == 0 || count == 0) return 0;
  if (count > SIZE_MAX / size) count = SIZE_MAX / size;
  const std::size_t got = Take(static_cast<std::uint8_t*>(into), size * count);
  return static_cast<int>(std::min<std::size_t>(got / size, INT_MAX));
}

int TRawFileStream::seek(INT64 offset, int whence) {
  std::int64_t base = 0;
  if (whence == SEEK_CUR) base = position_;
  if (whence == SEEK_END) base = size_;
  // As LibRaw's own streams do: a position outside the file is clamped to it.
  const bool below = offset < 0 && base < -offset;
  position_ = below ? 0 : std::min<std::int64_t>(size_, base + offset);
  return 0;
}

int TRawFileStream::get_char() {
  std::uint8_t c = 0;
  return Take(&c, 1) == 1 ? c : -1;
}

char* TRawFileStream::gets(char* into, int size) {
  if (size <= 0 || eof()) return nullptr;
  int n = 0;
  while (n + 1 < size) {
    const int c = get_char();
    if (c < 0) break;
    into[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  into[n] = '\0';
  return n > 0 ? into : nullptr;
}

int TRawFileStream::scanf_one(const char* format, void* value) {
  if (eof()) return EOF;
  char text[kScanBytes + 1] = {};
  const std::int64_t start = position_;
  const std::size_t got = Take(reinterpret_cast<std::uint8_t*>(text), kScanBytes);
  text[got] = '\0';
  // The format is one conversion of LibRaw's own ("%d", "%f"); %n tells how far it read.
  const std::string withCount = std::string(format) + "%n";
  int used = 0;
  const int result = std::sscanf(text, withCount.c_str(), value, &used);
  position_ = start + (result > 0 ? used : 0);
  return result;
}

void TRawFileStream::ThrowIfFailed() const {
  if (!failure_.empty()) throw EReadError(failure_);
}

}  // namespace vl
