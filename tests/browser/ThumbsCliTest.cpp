// SPDX-License-Identifier: GPL-3.0-or-later
// vermilux-cli thumbs, run as a process: its cache file read back by a reader that knows only
// the file layout, sorting switches, and directories that cannot be written.
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/XBitmap.h"
#include "tests/support/PictureHelpers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

namespace {

using vltest::GradientPicture;
using vltest::MakePicture;
using vltest::ReadFileBytes;
using vltest::TempDir;

struct TRun {
  int Exit = -1;
  std::string Out;
};

TRun RunCommand(const std::string& command) {
  TRun r;
  FILE* p = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!p) return r;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p))
    r.Out += buf;
  const int status = ::pclose(p);
  r.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::int32_t Le32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i)
    v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
  return static_cast<std::int32_t>(v);
}

/// Names in file order, read from the layout alone; every thumbnail checked to lie in the
/// data area and to be a JPEG stream. Empty on any inconsistency.
std::vector<std::string> NamesInCache(const std::string& b) {
  if (b.size() < 24 || b.compare(0, 16, "\x0fPicture Browser") != 0 || Le32(b, 16) != 2) return {};
  const std::int64_t n = Le32(b, 20);
  const std::int64_t data = 24 + 275 * n;
  if (n < 0 || data > static_cast<std::int64_t>(b.size())) return {};
  std::vector<std::string> names;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::size_t e = static_cast<std::size_t>(24 + 275 * i);
    const std::int64_t offset = Le32(b, e + 267), size = Le32(b, e + 271);
    if (offset < 0 || size < 4 || data + offset + size > static_cast<std::int64_t>(b.size()))
      return {};
    if (b.compare(static_cast<std::size_t>(data + offset), 2, "\xFF\xD8") != 0) return {};
    names.push_back(b.substr(e + 1, static_cast<std::uint8_t>(b[e])));
  }
  return names;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

/// The names the tool listed, in its order: each line up to its first tab, the count line
/// left out.
std::vector<std::string> NamesListed(const std::string& out) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(out))
    if (line.find('\t') != std::string::npos) names.push_back(line.substr(0, line.find('\t')));
  return names;
}

/// "YYYY-MM-DD HH:MM:SS".
bool IsDateTime(const std::string& text) {
  const std::string shape = "0000-00-00 00:00:00";
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
      return false;
  return true;
}

std::string Cli() {
  return VL_CLI_PATH;
}

class ThumbsCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakePicture(dir_.File("b.bmp"), GradientPicture(30, 20));    // 600 pixels
    MakePicture(dir_.File("a.bmp"), GradientPicture(20, 30));    // 600 pixels
    MakePicture(dir_.File("c.jpg"), GradientPicture(300, 200));  // 60000 pixels
  }
  std::string Env() const { return "env XDG_CACHE_HOME=" + home_.File("cache") + " "; }

  TempDir dir_;
  TempDir home_;
};

TEST_F(ThumbsCliTest, WritesACacheFileTheLayoutReaderReads) {
  const TRun r = RunCommand(Env() + Cli() + " thumbs " + dir_.Path().string());
  ASSERT_EQ(r.Exit, 0);
  EXPECT_EQ(NamesInCache(ReadFileBytes(dir_.File("picbrowser.pbf"))),
            (std::vector<std::string>{"a.bmp", "b.bmp", "c.jpg"}));
}

// Name, picture size and last write of each picture in the cache's order, then the count.
TEST_F(ThumbsCliTest, ListsEachPictureThenTheCount) {
  const TRun r = RunCommand(Env() + Cli() + " thumbs " + dir_.Path().string());
  ASSERT_EQ(r.Exit, 0);
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 4u) << r.Out;
  const char* const starts[] = {"a.bmp\t20x30\t", "b.bmp\t30x20\t", "c.jpg\t300x200\t"};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(lines[i].rfind(starts[i], 0), 0u) << lines[i];
    EXPECT_TRUE(IsDateTime(lines[i].substr(std::strlen(starts[i])))) << lines[i];
  }
  EXPECT_EQ(lines[3], "3 pictures");

  const TRun sorted =
      RunCommand(Env() + Cli() + " thumbs --sort size --descending -- " + dir_.Path().string());
  ASSERT_EQ(sorted.Exit, 0);
  EXPECT_EQ(NamesListed(sorted.Out), NamesInCache(ReadFileBytes(dir_.File("picbrowser.pbf"))));
  EXPECT_EQ(NamesListed(sorted.Out), (std::vector<std::string>{"c.jpg", "b.bmp", "a.bmp"}));
}

// A picture that cannot be made is named on standard error with its reason, and the exit
// says something was left out; the others are listed and cached as usual.
TEST_F(ThumbsCliTest, PicturesWithoutAThumbnailAreReportedAndExitTwo) {
  vltest::WriteFileBytes(dir_.File("cut.png"), "\x89PNG\r\n\x1a\n and nothing of a picture");
  MakePicture(dir_.File("thin.bmp"), 1000, 1);
  const std::string errors = home_.File("errors.txt");
  const TRun r =
      RunCommand("(" + Env() + Cli() + " thumbs " + dir_.Path().string() + " 2>" + errors + ")");
  EXPECT_EQ(r.Exit, 2);
  EXPECT_EQ(NamesListed(r.Out), (std::vector<std::string>{"a.bmp", "b.bmp", "c.jpg"}));
  EXPECT_NE(r.Out.find("3 pictures"), std::string::npos) << r.Out;
  const std::string err = ReadFileBytes(errors);
  EXPECT_NE(err.find("no thumbnail for cut.png: Invalid PNG"), std::string::npos) << err;
  EXPECT_NE(err.find("no thumbnail for thin.bmp: The picture of 1000 x 1 pixels is too thin"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("2 pictures without a thumbnail"), std::string::npos) << err;
  EXPECT_EQ(NamesInCache(ReadFileBytes(dir_.File("picbrowser.pbf"))),
            (std::vector<std::string>{"a.bmp", "b.bmp", "c.jpg"}));
  // Tried again on the next run: still reported.
  EXPECT_EQ(RunCommand(Env() + Cli() + " thumbs " + dir_.Path().string()).Exit, 2);
}

TEST_F(ThumbsCliTest, SortsBeforeSaving) {
  ASSERT_EQ(RunCommand(Env() + Cli() + " thumbs " + dir_.Path().string() + " --sort size").Exit, 0);
  EXPECT_EQ(NamesInCache(ReadFileBytes(dir_.File("picbrowser.pbf"))),
            (std::vector<std::string>{"a.bmp", "b.bmp", "c.jpg"}));
  ASSERT_EQ(RunCommand(Env() + Cli() + " thumbs " + dir_.Path().string() +
                       " --sort size --descending --threads 2")
                .Exit,
            0);
  EXPECT_EQ(NamesInCache(ReadFileBytes(dir_.File("picbrowser.pbf"))),
            (std::vector<std::string>{"c.jpg", "b.bmp", "a.bmp"}));
}

// None of the three has a date taken: each falls back to its file's date.
TEST_F(ThumbsCliTest, SortsByDateTaken) {
  const std::time_t base = 1600000000;
  for (const auto& [name, offset] : {std::pair{"c.jpg", 0}, {"a.bmp", 10}, {"b.bmp", 20}}) {
    const timeval times[2] = {{base + offset, 0}, {base + offset, 0}};
    ASSERT_EQ(::utimes(dir_.File(name).c_str(), times), 0);
  }
  ASSERT_EQ(RunCommand(Env() + Cli() + " thumbs " + dir_.Path().string() + " --sort taken").Exit,
            0);
  EXPECT_EQ(NamesInCache(ReadFileBytes(dir_.File("picbrowser.pbf"))),
            (std::vector<std::string>{"c.jpg", "a.bmp", "b.bmp"}));
}

TEST_F(ThumbsCliTest, UsageErrors) {
  EXPECT_EQ(RunCommand(Cli() + " thumbs").Exit, 1);
  EXPECT_EQ(RunCommand(Cli() + " thumbs " + dir_.Path().string() + " --sort colour").Exit, 1);
  EXPECT_EQ(RunCommand(Cli() + " thumbs " + dir_.Path().string() + " --threads 0").Exit, 1);
  EXPECT_EQ(RunCommand(Cli() + " thumbs " + dir_.File("missing")).Exit, 2);
}

// A directory the user cannot write keeps its cache in the user's cache directory, and the
// next visit reads it from there instead of building again. Root ignores permissions, so the
// tool then runs as user nobody.
TEST_F(ThumbsCliTest, UnwritableDirectoryUsesThePerUserCache) {
  std::string prefix;
  TempDir tools;  // the tool where nobody can reach it
  if (::geteuid() == 0) {
    if (RunCommand("command -v setpriv").Exit != 0) GTEST_SKIP() << "setpriv not found";
    const std::string cli = tools.File("vermilux-cli");
    std::filesystem::copy_file(Cli(), cli);
    for (const auto& p : {tools.Path(), home_.Path(), dir_.Path()})
      ::chmod(p.c_str(), 0755);
    ::chmod(cli.c_str(), 0755);
    std::filesystem::create_directory(home_.File("cache"));
    ::chown(home_.File("cache").c_str(), 65534, 65534);
    for (const auto& f : std::filesystem::directory_iterator(dir_.Path()))
      ::chmod(f.path().c_str(), 0644);
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups " + Env() + cli;
  } else {
    ::chmod(dir_.Path().c_str(), 0555);
    prefix = Env() + Cli();
  }
  const std::string command = prefix + " thumbs " + dir_.Path().string();
  const TRun first = RunCommand(command);
  ::chmod(dir_.Path().c_str(), 0755);
  ASSERT_EQ(first.Exit, 0);
  EXPECT_EQ(Lines(first.Out).back(), "3 pictures");
  EXPECT_FALSE(std::filesystem::exists(dir_.File("picbrowser.pbf")));
  std::vector<std::filesystem::path> cached;
  for (const auto& f : std::filesystem::recursive_directory_iterator(home_.File("cache")))
    if (f.is_regular_file()) cached.push_back(f.path());
  ASSERT_EQ(cached.size(), 1u);
  const std::string bytes = ReadFileBytes(cached[0].string());
  EXPECT_EQ(NamesInCache(bytes).size(), 3u);

  // Unchanged: read from the per-user file and not written again.
  const auto before = std::filesystem::last_write_time(cached[0]);
  if (::geteuid() != 0) ::chmod(dir_.Path().c_str(), 0555);
  const TRun second = RunCommand(command);
  ::chmod(dir_.Path().c_str(), 0755);
  EXPECT_EQ(second.Out, first.Out);
  EXPECT_EQ(std::filesystem::last_write_time(cached[0]), before);
  EXPECT_TRUE(ReadFileBytes(cached[0].string()) == bytes);
}

}  // namespace
