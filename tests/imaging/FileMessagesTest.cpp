// SPDX-License-Identifier: GPL-3.0-or-later
// The messages of failed loads and saves: each names the file and says what went wrong.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "imaging/XBitmap.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using namespace vl;
using vltest::TempDir;
using vltest::WriteFileBytes;

namespace {

// A 1 x 1 GIF cut right after its image descriptor, before the LZW code size: giflib fails
// there without an error code.
const std::string kGifCutAfterDescriptor = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13) +
                                           std::string("\x2c\0\0\0\0\x01\0\x01\0\0", 10);
// A JPEG whose frame header's length does not fit its one component.
const std::string kJpegBogusMarker =
    std::string("\xFF\xD8\xFF\xC0\x00\x0C\x08\x00\x01\x00\x01\x01", 12) + std::string(20, '\0');

// Chooses which call the child makes on the prepared path: loading into an empty bitmap or saving
// a 200 x 100 one.
enum class TAction { Load, Save };

// One row of the table: how to set up the failure, which call must fail, and which pieces of text
// the exception must carry.
struct MessageCase {
  const char* Name;
  /// Makes what the case needs in the directory and returns the file to load or save.
  std::function<std::string(const TempDir&)> Prepare;
  TAction Action;
  std::vector<std::string> Parts;  ///< what the message must hold besides the file's name
  // Left at its defaults unless the failure needs another user or a limit on the file size.
  vltest::TChildOptions Child = {};
};

// Returns the full path, so that a case can create its file and name it in one expression.
std::string File(const TempDir& dir, const std::string& name, const std::string& bytes) {
  WriteFileBytes(dir.File(name), bytes);
  return dir.File(name);
}

// Prepares a save that fails because of the directory. The target file itself is not created, so
// no existing file's mode can be the cause.
std::string ReadOnlySubdirectory(const TempDir& dir) {
  // The child runs as another user, who must be able to pass through the outer directory to reach
  // the inner one.
  chmod(dir.Path().c_str(), 0755);
  std::filesystem::create_directory(dir.Path() / "ro");
  // Nobody has write permission, but root may write regardless of it, which is why this case asks
  // for another user.
  chmod((dir.Path() / "ro").c_str(), 0555);
  return dir.File("ro/out.jpg");
}

// GoogleTest finds this overload through the argument's namespace and prints the case's name
// instead of the raw bytes of the struct.
void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << c.Name;
}

class FileMessages : public ::testing::TestWithParam<MessageCase> {};

// Each case runs in a child process, which an alarm ends should the load hang.
TEST_P(FileMessages, NameTheFileAndTheCause) {
  const MessageCase& c = GetParam();
  TempDir dir;
  // Runs in the parent, before the child gives up any rights or comes under a file size limit.
  const std::string path = c.Prepare(dir);
  const vltest::TChildResult child = vltest::RunInChild(
      [&](std::string& out) {
        // Nothing is caught here: the exception leaves the lambda, and its text is expected in
        // child.Out. The saved picture has 200 * 100 * 3 = 60000 bytes of pixels, well over the
        // 4096-byte limit of the FullDisk case.
        if (c.Action == TAction::Load)
          TXBitmap().LoadFromFile(path);
        else
          TXBitmap(200, 100).SaveToFile(path);
        // Reached only when the call succeeds. The searches below then fail and show this text as
        // the reason.
        out = "no exception";
        return 0;
      },
      c.Child);
  // Gives the owner write access again before the directory is cleaned up. It stands ahead of the
  // skip and the assertion, since both leave the test early. In cases without this subdirectory
  // the call just fails, and its result is not used.
  chmod(dir.File("ro").c_str(), 0755);
  if (child.Code == vltest::kChildCannotDrop) GTEST_SKIP() << "cannot run a child as nobody";
  // Stops here after a signal, because the output of a killed child says nothing about the
  // message.
  ASSERT_EQ(child.Signal, 0) << "the child hung or was killed";
  EXPECT_NE(child.Out.find("\"" + path + "\""), std::string::npos) << child.Out;
  // Each part may stand anywhere in the message, so the words between them are free to change.
  for (const std::string& part : c.Parts)
    EXPECT_NE(child.Out.find(part), std::string::npos)
        << "'" << part << "' is not in: " << child.Out;
}

// Several cases would hang a loader that simply opens and reads: a FIFO blocks until a writer
// appears, and /dev/zero has no end. FullDisk uses a file size limit, so the system's text is
// "File too large".
INSTANTIATE_TEST_SUITE_P(
    Table, FileMessages,
    ::testing::Values(
        MessageCase{"NotAPicture",
                    [](const TempDir& d) { return File(d, "x.dat", "neither of the three kinds"); },
                    TAction::Load,
                    {"Bitmap image is not valid", "is not a BMP, JPEG, GIF, PNG"}},
        MessageCase{"JpegDecoderText",
                    [](const TempDir& d) { return File(d, "x.jpg", kJpegBogusMarker); },
                    TAction::Load,
                    {"JPEG", "Bogus marker length"}},
        MessageCase{"GifWithoutErrorCode",
                    [](const TempDir& d) { return File(d, "cut.gif", kGifCutAfterDescriptor); },
                    TAction::Load,
                    {"GIF image descriptor failed: the file ends before the frame's pixel data"}},
        MessageCase{
            "TruncatedBitmap",
            [](const TempDir& d) { return File(d, "cut.bmp", "BM" + std::string(40, '\0')); },
            TAction::Load,
            {"Invalid bitmap"}},
        MessageCase{"Missing",
                    [](const TempDir& d) { return d.File("missing.bmp"); },
                    TAction::Load,
                    {"No such file or directory"}},
        MessageCase{"Fifo",
                    [](const TempDir& d) {
                      // Nobody opens the writing end, so a plain blocking open for reading would
                      // wait until the alarm.
                      mkfifo(d.File("fifo.bmp").c_str(), 0644);
                      return d.File("fifo.bmp");
                    },
                    TAction::Load,
                    {"It is a FIFO (named pipe), not a regular file."}},
        MessageCase{"DirectoryNamedAsPicture",
                    [](const TempDir& d) {
                      std::filesystem::create_directory(d.Path() / "x.bmp");
                      return d.File("x.bmp");
                    },
                    TAction::Load,
                    {"It is a directory."}},
        MessageCase{"EndlessDevice",
                    [](const TempDir&) { return std::string("/dev/zero"); },
                    TAction::Load,
                    {"It is a character device, not a regular file."}},
        MessageCase{"WriteProtectedTarget",
                    [](const TempDir& d) {
                      // This case does not ask for another user. Under root, whom the mode does
                      // not stop, the message therefore has to come from looking at the mode and
                      // not from a failed open.
                      const std::string path = File(d, "ro.bmp", "old");
                      chmod(path.c_str(), 0444);
                      return path;
                    },
                    TAction::Save,
                    {"is write-protected"}},
        MessageCase{"ReadOnlyDirectory",
                    ReadOnlySubdirectory,
                    TAction::Save,
                    {"Cannot create file", "the directory", "is not writable"},
                    {.AsOtherUser = true}},
        MessageCase{"FullDisk",
                    [](const TempDir& d) { return d.File("full.bmp"); },
                    TAction::Save,
                    {"Cannot write file", "File too large"},
                    {.FileSizeLimit = 4096}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

}  // namespace
