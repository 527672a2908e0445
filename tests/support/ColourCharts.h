// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// Test pictures in Display P3 made from an sRGB chart by ImageMagick, with the profile
/// embedded, and what ImageMagick and lcms2's own tools make of them back in sRGB.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "imaging/XBitmap.h"
#include "tests/support/IccProfiles.h"
#include "tests/support/TempDir.h"

namespace vltest {

/// The side of a chart's patches: two JPEG blocks of the widest subsampling, so that a
/// patch's inside is flat after lossy coding.
inline constexpr int kChartPatch = 16;

/// An sRGB chart of 8 x 6 flat patches: primaries and secondaries at full and half strength,
/// greys, skin and sky tones, and pastels.
inline vl::TXBitmap ColourChart() {
  static constexpr std::uint8_t kPatches[48][3] = {
      {255, 0, 0},     {0, 255, 0},     {0, 0, 255},     {255, 255, 0},   {0, 255, 255},
      {255, 0, 255},   {255, 255, 255}, {0, 0, 0},       {128, 0, 0},     {0, 128, 0},
      {0, 0, 128},     {128, 128, 0},   {0, 128, 128},   {128, 0, 128},   {128, 128, 128},
      {64, 64, 64},    {224, 172, 140}, {198, 134, 66},  {141, 85, 36},   {90, 140, 210},
      {135, 206, 235}, {34, 139, 34},   {240, 230, 140}, {192, 192, 192}, {255, 182, 193},
      {176, 224, 230}, {152, 251, 152}, {255, 218, 185}, {230, 230, 250}, {250, 128, 114},
      {70, 130, 180},  {218, 165, 32},  {200, 30, 60},   {30, 200, 90},   {60, 30, 200},
      {220, 120, 20},  {20, 120, 220},  {120, 20, 220},  {32, 32, 32},    {96, 96, 96},
      {160, 160, 160}, {224, 224, 224}, {255, 128, 0},   {0, 255, 128},   {128, 0, 255},
      {255, 0, 128},   {128, 255, 0},   {0, 128, 255}};
  vl::TXBitmap chart(8 * kChartPatch, 6 * kChartPatch);
  for (int y = 0; y < chart.Height(); ++y)
    for (int x = 0; x < chart.Width(); ++x) {
      const std::uint8_t* rgb = kPatches[(y / kChartPatch) * 8 + x / kChartPatch];
      std::uint8_t* p = chart.ScanLine(y) + 3 * x;
      p[0] = rgb[2];
      p[1] = rgb[1];
      p[2] = rgb[0];
    }
  return chart;
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

inline std::string ShellQuoted(const std::string& path) {
  std::string out = "'";
  for (const char c : path)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline bool RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/// The chart and both profiles in `dir`: "chart.png", "srgb.icc", "p3.icc".
inline void WriteChartAndProfiles(const TempDir& dir) {
  ColourChart().SaveToFile(dir.File("chart.png"));
  WriteBytes(dir.File("srgb.icc"), SrgbProfile());
  WriteBytes(dir.File("p3.icc"), DisplayP3Profile());
}

/// ImageMagick's Display P3 version of the chart as `name` (its extension picks the format),
/// the P3 profile embedded, or none with `embed` false. False when ImageMagick fails.
inline bool MakeP3Picture(const TempDir& dir, const std::string& name, bool embed = true) {
  return RunQuietly("convert " + ShellQuoted(dir.File("chart.png")) + " -profile " +
                    ShellQuoted(dir.File("srgb.icc")) + " -profile " +
                    ShellQuoted(dir.File("p3.icc")) + (embed ? "" : " +profile icc") +
                    " -quality 95 " + ShellQuoted(dir.File(name)));
}

/// ImageMagick's conversion of a picture with its embedded profile to sRGB, as a PNG.
inline bool ImageMagickSrgb(const TempDir& dir, const std::string& from, const std::string& to) {
  return RunQuietly("convert " + ShellQuoted(dir.File(from)) + " -profile " +
                    ShellQuoted(dir.File("srgb.icc")) + " +profile icc " +
                    ShellQuoted(dir.File(to)));
}

}  // namespace vltest
