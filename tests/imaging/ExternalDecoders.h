// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Helpers for comparing the codecs with the libraries' own command-line tools and ImageMagick:
/// running a tool, and how far two pictures are apart.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "imaging/XBitmap.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace vltest {

/// True when the program is on the PATH.
inline bool HasTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

/// Runs a shell command with its output discarded; true when it exits with 0.
inline bool Shell(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/// A path quoted for the shell.
inline std::string Quoted(const std::string& path) {
  std::string out = "'";
  for (const char c : path)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

/// What exiftool prints for one tag of the file (-s3: the value alone), without the newline.
inline std::string Exiftool(const std::string& options, const std::string& path) {
  const std::string command = "exiftool -s3 " + options + " " + Quoted(path) + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "(exiftool did not run)";
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    out.append(buffer, got);
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

/// The largest difference of one channel between two pictures of the same size; -1 when their
/// sizes differ.
inline int MaxChannelDifference(const vl::TXBitmap& a, const vl::TXBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return -1;
  int most = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const std::uint8_t* p = a.ScanLine(y);
    const std::uint8_t* q = b.ScanLine(y);
    for (int x = 0; x < a.Width() * 3; ++x)
      most = std::max(most, std::abs(static_cast<int>(p[x]) - static_cast<int>(q[x])));
  }
  return most;
}

/// Peak signal-to-noise ratio in decibels over every channel of two pictures of the same size
/// (infinite when they are equal).
inline double Psnr(const vl::TXBitmap& a, const vl::TXBitmap& b) {
  double squares = 0;
  for (int y = 0; y < a.Height(); ++y) {
    const std::uint8_t* p = a.ScanLine(y);
    const std::uint8_t* q = b.ScanLine(y);
    for (int x = 0; x < a.Width() * 3; ++x) {
      const double d = static_cast<double>(p[x]) - static_cast<double>(q[x]);
      squares += d * d;
    }
  }
  const double mean = squares / (3.0 * a.Width() * a.Height());
  return mean == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mean);
}

/// A picture file read by our own codecs.
inline vl::TXBitmap Loaded(const std::string& path) {
  vl::TXBitmap picture;
  picture.LoadFromFile(path);
  return picture;
}

/// The pictures the encoders' tools start from, in `dir`: "src.png" (photo-like, 64 x 48),
/// "deep.png" (the same in 16 bits) and "alpha.png" (with an alpha ramp).
inline void MakeEncoderSources(const TempDir& dir) {
  PhotoLike(64, 48).SaveToFile(dir.File("src.png"));
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File("src.png")) +
                    " -depth 16 PNG48:" + Quoted(dir.File("deep.png"))));
  ASSERT_TRUE(Shell("convert " + Quoted(dir.File("src.png")) +
                    " \\( -size 64x48 gradient:white-black \\) -alpha off -compose CopyOpacity "
                    "-composite -depth 8 PNG32:" +
                    Quoted(dir.File("alpha.png"))));
}

}  // namespace vltest

/// Skips the test, saying why, when a tool it compares with is missing.
#define VL_NEED_TOOL(name) \
  if (!vltest::HasTool(name)) GTEST_SKIP() << name << " is not installed"
