// TSafeFile and OpenInputFile: what a killed or failed save leaves, which targets are refused,
// and which inputs are refused before anything reads from them.
#include "imaging/SafeFile.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "imaging/XBitmap.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using namespace vl;
using vltest::ReadFileBytes;
using vltest::TempDir;
using vltest::WriteFileBytes;

namespace {

std::vector<std::string> Entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string MessageOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

struct KillCase {
  const char* Name;
  bool TargetExists;
  int Signal;
};

void PrintTo(const KillCase& c, std::ostream* os) {
  *os << c.Name;
}

class SafeFileKilled : public ::testing::TestWithParam<KillCase> {};

// SIGTERM and SIGXFSZ end the process without any clean-up of its own: the temporary file
// must have had no name.
TEST_P(SafeFileKilled, LeavesNothingBehind) {
  const KillCase& c = GetParam();
  TempDir dir;
  const std::string target = dir.File("p.bmp");
  if (c.TargetExists) WriteFileBytes(target, "old content");
  vltest::TChildOptions options;
  if (c.Signal == SIGXFSZ) {
    options.FileSizeLimit = 64 * 1024;
    options.IgnoreFileSizeSignal = false;
  }
  const vltest::TChildResult child = vltest::RunInChild(
      [&](std::string&) {
        if (c.Signal == SIGXFSZ) {
          TXBitmap(400, 300).SaveToFile(target);  // 360 kB: killed at 64 kB
        } else {
          TSafeFile file(target);
          const std::vector<char> block(256 * 1024, 'x');
          file.Write(block.data(), block.size());
          std::fflush(file.Stream());
          raise(SIGTERM);
        }
        return 0;
      },
      options);
  EXPECT_EQ(child.Signal, c.Signal) << child.Out;
  if (c.TargetExists) {
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"p.bmp"});
    EXPECT_EQ(ReadFileBytes(target), "old content");
  } else {
    EXPECT_EQ(Entries(dir), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SafeFileKilled,
                         ::testing::Values(KillCase{"TermReplacing", true, SIGTERM},
                                           KillCase{"TermNew", false, SIGTERM},
                                           KillCase{"FileSizeReplacing", true, SIGXFSZ},
                                           KillCase{"FileSizeNew", false, SIGXFSZ}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

struct KindCase {
  const char* Name;
  TTemporaryFile Kind;
  bool TargetExists;
};

void PrintTo(const KindCase& c, std::ostream* os) {
  *os << c.Name;
}

class SafeFileKinds : public ::testing::TestWithParam<KindCase> {};

// Both kinds of temporary file end as the target with its old permissions, and nothing else
// is left; only a named one shows in the directory while it is written.
TEST_P(SafeFileKinds, CommitPutsTheContentInPlace) {
  const KindCase& c = GetParam();
  TempDir dir;
  const std::string target = dir.File("p.bmp");
  if (c.TargetExists) {
    WriteFileBytes(target, "old content");
    chmod(target.c_str(), 0640);
  }
  {
    TSafeFile file(target, c.Kind);
    ASSERT_EQ(file.Unnamed(), c.Kind == TTemporaryFile::UnnamedWhenPossible)
        << "the temporary directory's file system has no unnamed files";
    file.Write("new", 3);
    const std::size_t extra = c.Kind == TTemporaryFile::Named ? 1 : 0;
    EXPECT_EQ(Entries(dir).size(), (c.TargetExists ? 1u : 0u) + extra);
    file.Commit();
    EXPECT_EQ(file.WriteError(), 0);
  }
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"p.bmp"});
  EXPECT_EQ(ReadFileBytes(target), "new");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  if (c.TargetExists) {
    EXPECT_EQ(st.st_mode & 0777, 0640u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFileKinds,
    ::testing::Values(KindCase{"UnnamedNew", TTemporaryFile::UnnamedWhenPossible, false},
                      KindCase{"UnnamedReplacing", TTemporaryFile::UnnamedWhenPossible, true},
                      KindCase{"NamedNew", TTemporaryFile::Named, false},
                      KindCase{"NamedReplacing", TTemporaryFile::Named, true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(SafeFile, UncommittedFileLeavesTheTargetAsItWas) {
  for (TTemporaryFile kind : {TTemporaryFile::UnnamedWhenPossible, TTemporaryFile::Named}) {
    TempDir dir;
    const std::string target = dir.File("p.bmp");
    WriteFileBytes(target, "old content");
    {
      TSafeFile file(target, kind);
      file.Write("new", 3);
    }
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"p.bmp"});
    EXPECT_EQ(ReadFileBytes(target), "old content");
  }
}

// The mode bits decide, for root as well (which could write the file anyway).
TEST(SafeFile, RefusesWriteProtectedAndSpecialTargets) {
  TempDir dir;
  const std::string protectedFile = dir.File("ro.bmp"), fifo = dir.File("fifo.bmp"),
                    subdir = dir.File("sub.bmp");
  WriteFileBytes(protectedFile, "old content");
  chmod(protectedFile.c_str(), 0444);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  std::filesystem::create_directory(subdir);

  EXPECT_EQ(MessageOf([&] { TSafeFile file(protectedFile); }),
            "File \"" + protectedFile + "\" is write-protected.");
  EXPECT_EQ(MessageOf([&] { TSafeFile file(fifo); }),
            "Cannot replace \"" + fifo + "\": it is a FIFO (named pipe), not a regular file.");
  EXPECT_EQ(MessageOf([&] { TSafeFile file(subdir); }),
            "Cannot replace \"" + subdir + "\": it is a directory, not a regular file.");
  EXPECT_THROW(TXBitmap(2, 2).SaveToFile(protectedFile), EFCreateError);
  EXPECT_EQ(ReadFileBytes(protectedFile), "old content");
  struct stat st {};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Entries(dir), (std::vector<std::string>{"fifo.bmp", "ro.bmp", "sub.bmp"}));
}

// ---- reading ---------------------------------------------------------------------------

struct InputCase {
  const char* Name;
  const char* Expected;  ///< the end of the message
};

void PrintTo(const InputCase& c, std::ostream* os) {
  *os << c.Name;
}

class OpenInput : public ::testing::TestWithParam<InputCase> {
 protected:
  // Each kind of file under the case's name; the device is the system's own.
  std::string Make(const std::string& name) {
    const std::string path = dir_.File(name);
    if (name == "fifo") mkfifo(path.c_str(), 0644);
    if (name == "directory") std::filesystem::create_directory(path);
    if (name == "device") return "/dev/zero";
    if (name == "socket") MakeSocket(path);
    return path;
  }
  void MakeSocket(const std::string& path) {
    socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override {
    if (socket_ >= 0) close(socket_);
  }

  TempDir dir_;
  int socket_ = -1;
};

// In a child process with an alarm: before the check, opening the FIFO blocked for good.
TEST_P(OpenInput, RefusesWhatIsNotARegularFile) {
  const InputCase& c = GetParam();
  const std::string path = Make(c.Name);
  const vltest::TChildResult child = vltest::RunInChild([&](std::string& out) {
    try {
      close(OpenInputFile(path));
      out = "opened";
    } catch (const EFOpenError& e) {
      out = e.what();
    }
    return 0;
  });
  EXPECT_EQ(child.Signal, 0) << "the open hung";
  EXPECT_EQ(child.Out, "Cannot open file \"" + path + "\". " + c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenInput,
    ::testing::Values(InputCase{"fifo", "It is a FIFO (named pipe), not a regular file."},
                      InputCase{"directory", "It is a directory."},
                      InputCase{"device", "It is a character device, not a regular file."},
                      InputCase{"socket", "It is a socket, not a regular file."},
                      InputCase{"missing", "No such file or directory"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(OpenInputFile, GivesABlockingDescriptorOfARegularFile) {
  TempDir dir;
  WriteFileBytes(dir.File("a.bmp"), "content");
  const int fd = OpenInputFile(dir.File("a.bmp"));
  ASSERT_GE(fd, 0);
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  char buffer[16] = {};
  EXPECT_EQ(read(fd, buffer, sizeof buffer), 7);
  close(fd);
}

}  // namespace
