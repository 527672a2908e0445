// SPDX-License-Identifier: GPL-3.0-or-later
// TSafeFile and OpenInputFile: what a killed or failed save leaves, which targets are refused,
// and which inputs are refused before anything reads from them.
#include "imaging/SafeFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <vector>

#include "imaging/XBitmap.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

using namespace vl;
using vltest::ReadFileBytes;
using vltest::TempDir;
using vltest::WriteFileBytes;

namespace {

// The sort makes the result comparable with a literal list, since directory_iterator gives entries
// in no defined order. Every entry counts, subdirectories and stray temporary files included, so
// comparing the full list also proves that nothing extra was left.
std::vector<std::string> Entries(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Turns a refusal into text that EXPECT_EQ can compare. Work that succeeds gives "no exception",
// which matches no expected message, so a missing refusal fails the comparison instead of passing
// unnoticed.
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
  TTemporaryFile Kind = TTemporaryFile::UnnamedWhenPossible;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// KillCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const KillCase& c, std::ostream* os) {
  *os << c.Name;
}

class SafeFileKilled : public ::testing::TestWithParam<KillCase> {};

// SIGTERM and SIGXFSZ end the process without any clean-up of its own: the temporary file
// must have had no name, or (SIGTERM) its name is removed by the handler.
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
          TSafeFile file(target, c.Kind);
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

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFileKilled,
    ::testing::Values(KillCase{"TermReplacing", true, SIGTERM}, KillCase{"TermNew", false, SIGTERM},
                      KillCase{"FileSizeReplacing", true, SIGXFSZ},
                      KillCase{"FileSizeNew", false, SIGXFSZ},
                      KillCase{"TermReplacingNamed", true, SIGTERM, TTemporaryFile::Named},
                      KillCase{"TermNewNamed", false, SIGTERM, TTemporaryFile::Named}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// A write larger than the stream's buffer goes to the file directly; when the file system
// takes only part of it (a file size limit here, a full disk elsewhere), the failure is
// reported with its cause and nothing reads past the caller's data.
struct PartialWriteCase {
  const char* Name;
  std::function<void(const std::string& target)> Save;
};

void PrintTo(const PartialWriteCase& c, std::ostream* os) {
  *os << c.Name;
}

class SafeFilePartialWrite : public ::testing::TestWithParam<PartialWriteCase> {};

TEST_P(SafeFilePartialWrite, ReportsTheCauseAndLeavesNothing) {
  TempDir dir;
  const std::string target = dir.File("p.bmp");
  const vltest::TChildResult child = vltest::RunInChild(
      [&](std::string&) {
        GetParam().Save(target);
        return 0;
      },
      {.FileSizeLimit = 100000});
  EXPECT_EQ(child.Signal, 0) << child.Out;
  EXPECT_EQ(child.Code, 1);
  EXPECT_NE(child.Out.find("File too large"), std::string::npos) << child.Out;
  EXPECT_EQ(Entries(dir), std::vector<std::string>{});
}

// Bytes that end right before a page nobody may read: a read past them ends the process.
class TGuardedBlock {
 public:
  explicit TGuardedBlock(std::size_t size) : size_(size) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    mapped_ = (size + page - 1) / page * page + page;
    base_ = static_cast<char*>(
        mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) throw std::runtime_error("no memory for the block");
    char* guard = base_ + mapped_ - page;
    mprotect(guard, page, PROT_NONE);
    data_ = guard - size;
    std::memset(data_, 'x', size);
  }
  ~TGuardedBlock() { munmap(base_, mapped_); }
  TGuardedBlock(const TGuardedBlock&) = delete;
  TGuardedBlock& operator=(const TGuardedBlock&) = delete;
  const char* Data() const { return data_; }
  std::size_t Size() const { return size_; }

 private:
  std::size_t size_;
  std::size_t mapped_ = 0;
  char* base_ = nullptr;
  char* data_ = nullptr;
};

// More than the stream's buffer, and not a whole number of buffers.
constexpr std::size_t kLargeWrite = (3 << 20) + 1000;

void WriteBlockInOneCall(const std::string& target, bool throughStream) {
  TSafeFile file(target);
  const TGuardedBlock block(kLargeWrite);
  if (!throughStream) {
    file.Write(block.Data(), block.Size());
    return;
  }
  const std::size_t written = std::fwrite(block.Data(), 1, block.Size(), file.Stream());
  if (written >= block.Size() || file.WriteError() == 0)
    throw std::runtime_error("the failed write was not reported");
  throw std::runtime_error(std::strerror(file.WriteError()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SafeFilePartialWrite,
    ::testing::Values(
        PartialWriteCase{"Write",
                         [](const std::string& path) { WriteBlockInOneCall(path, false); }},
        PartialWriteCase{"Stream",
                         [](const std::string& path) { WriteBlockInOneCall(path, true); }},
        PartialWriteCase{"PictureSave",
                         [](const std::string& path) { TXBitmap(2000, 1000).SaveToFile(path); }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// A named temporary file that a killed save left is removed by the next save into its
// directory once it is older than the saving process; one that may be another process's save
// in progress, and files of other patterns, stay.
TEST(SafeFile, NextSaveRemovesStaleTemporaryFiles) {
  TempDir dir;
  const std::vector<std::string> stale = {".p.bmp.vltmp-abc123", ".other.jpg.vltmp-Q9x0Zz"};
  const std::vector<std::string> kept = {".q.bmp.vltmp-xyz789", ".p.bmp.vltmp-abc12",
                                         "p.bmp.vltmp-abc123", ".p.bmp.vltmp-abc12!"};
  for (const std::string& name : stale) {
    WriteFileBytes(dir.File(name), "left");
    const timespec hourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, dir.File(name).c_str(), hourAgo, 0), 0);
  }
  for (const std::string& name : kept)
    WriteFileBytes(dir.File(name), "kept");
  const timespec hourAgo[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.File(kept[1]).c_str(), hourAgo, 0), 0);
  TXBitmap(2, 2).SaveToFile(dir.File("p.bmp"));
  std::vector<std::string> expected = kept;
  expected.push_back("p.bmp");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Entries(dir), expected);
}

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
    // 0640 differs from the 0644 that a new file gets under the common umask of 022, so the check
    // at the end can tell kept permissions from default ones.
    chmod(target.c_str(), 0640);
  }
  {
    TSafeFile file(target, c.Kind);
    // This has to stop the test on failure, because the directory count below depends on whether
    // the temporary file has a name.
    ASSERT_EQ(file.Unnamed(), c.Kind == TTemporaryFile::UnnamedWhenPossible)
        << "the temporary directory's file system has no unnamed files";
    file.Write("new", 3);
    // The count while writing is the old target plus a named temporary file: 0 for UnnamedNew, 1
    // for UnnamedReplacing and NamedNew, 2 for NamedReplacing.
    const std::size_t extra = c.Kind == TTemporaryFile::Named ? 1 : 0;
    EXPECT_EQ(Entries(dir).size(), (c.TargetExists ? 1u : 0u) + extra);
    file.Commit();
    EXPECT_EQ(file.WriteError(), 0);
  }
  EXPECT_EQ(Entries(dir), std::vector<std::string>{"p.bmp"});
  EXPECT_EQ(ReadFileBytes(target), "new");
  struct stat st {};
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  // A new file's mode depends on the umask of whoever runs the test, so it is compared only when
  // there was an old mode to keep. The mask 0777 drops the file type bits.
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
      // The inner block destroys the file without a Commit before the directory is examined;
      // destruction alone must discard the new content.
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

  // Each lambda does no more than construct the object, so the refusal has to come from the
  // constructor, before a caller could write anything.
  EXPECT_EQ(MessageOf([&] { TSafeFile file(protectedFile); }),
            "File \"" + protectedFile + "\" is write-protected.");
  EXPECT_EQ(MessageOf([&] { TSafeFile file(fifo); }),
            "Cannot replace \"" + fifo + "\": it is a FIFO (named pipe), not a regular file.");
  EXPECT_EQ(MessageOf([&] { TSafeFile file(subdir); }),
            "Cannot replace \"" + subdir + "\": it is a directory, not a regular file.");
  // The same refusal must reach callers who save a whole picture, here as EFCreateError.
  EXPECT_THROW(TXBitmap(2, 2).SaveToFile(protectedFile), EFCreateError);
  EXPECT_EQ(ReadFileBytes(protectedFile), "old content");
  // A save that renamed a file over the FIFO would leave a regular file under the same name, which
  // the list of entries could not show. Hence the check of the type.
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
    // "Regular" files of the kernel, reached through links named like pictures.
    if (name == "proc" || name == "sys") {
      const std::string target = name == "proc" ? "/proc/self/status" : "/sys/kernel/uevent_seqnum";
      if (!std::filesystem::exists(target)) return {};
      std::filesystem::create_symlink(target, path);
    }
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
  if (path.empty()) GTEST_SKIP() << c.Name << ": the kernel's file system is not mounted here";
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
    ::testing::Values(
        InputCase{"fifo", "It is a FIFO (named pipe), not a regular file."},
        InputCase{"directory", "It is a directory."},
        InputCase{"device", "It is a character device, not a regular file."},
        InputCase{"socket", "It is a socket, not a regular file."},
        InputCase{"proc", "It is a file of the kernel (/proc, /sys), not a regular file."},
        InputCase{"sys", "It is a file of the kernel (/proc, /sys), not a regular file."},
        InputCase{"missing", "No such file or directory"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(OpenInputFile, GivesABlockingDescriptorOfARegularFile) {
  TempDir dir;
  WriteFileBytes(dir.File("a.bmp"), "content");
  const int fd = OpenInputFile(dir.File("a.bmp"));
  ASSERT_GE(fd, 0);
  // A regular file can be opened without the risk of blocking, but the caller must still receive a
  // descriptor in normal blocking mode.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  char buffer[16] = {};
  // "content" has 7 bytes and the buffer holds 16, so the result also shows that reading starts at
  // the beginning and stops at the end of the file.
  EXPECT_EQ(read(fd, buffer, sizeof buffer), 7);
  close(fd);
}

}  // namespace
