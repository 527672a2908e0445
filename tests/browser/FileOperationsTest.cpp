// SPDX-License-Identifier: GPL-3.0-or-later
// The file work of the browser's file commands, on real files in temporary directories: each
// case checks that every file is still there with its own bytes, whatever happened.
#include "browser/FileOperations.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "browser/IndexTemplate.h"
#include "browser/RenameJournal.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vl::TFileOpStatus;
using vl::TReplaceAnswer;
using vltest::ReadFileBytes;
using vltest::TempDir;
using vltest::WriteFileBytes;

// Hidden names are listed as well, so a temporary file left behind by an operation makes the
// comparison fail.
std::set<std::string> Entries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.insert(entry.path().filename());
  return names;
}

// Byte i is seed + 7 * i modulo 256: seed 1 gives 1, 8, 15 and so on. The same arguments give the
// same bytes again, so a test can compare a file without keeping the content.
std::string Picture(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(seed + i * 7);
  return bytes;
}

vl::TReplaceQuestion Answer(TReplaceAnswer answer, int* asked = nullptr) {
  // The lambda holds the pointer, not a copy of the counter, so the counter must outlive the
  // question. A null pointer means that nobody counts.
  return [answer, asked](const std::string&) {
    if (asked) ++*asked;
    return answer;
  };
}

/// Copies or moves in a child process (for limits or another user); the child's Out is the
/// message, its code 0 when the outcome was `expected`.
vltest::TChildResult OperateInChild(bool move, const std::string& source, const std::string& target,
                                    TFileOpStatus expected, const vltest::TChildOptions& options) {
  return vltest::RunInChild(
      [&](std::string& out) {
        const auto op = move ? vl::MoveFileTo : vl::CopyFileTo;
        // Replace is the answer throughout, so an existing target does not end the operation
        // before it reaches the failure under test.
        const vl::TFileOpResult r = op(source, target, Answer(TReplaceAnswer::Replace));
        out = r.Message;
        return r.Status == expected ? 0 : 2;
      },
      options);
}

/// A directory on /dev/shm, a file system of its own here.
class ShmDir {
 public:
  ShmDir() {
    std::string pattern = "/dev/shm/vltest-XXXXXX";
    // mkdtemp writes the final name into the pattern itself. If it fails, path_ stays empty,
    // Usable says false and the destructor removes nothing.
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~ShmDir() {
    // The overload with an error code does not throw, which a destructor must not do.
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  // Two paths lie on different file systems when their device numbers differ. Where /dev/shm
  // shares the device of the temporary directory, a move would be a plain rename and the test
  // would prove nothing, so callers skip.
  bool Usable(const fs::path& other) const {
    struct stat a {
    }, b{};
    return !path_.empty() && stat(path_.c_str(), &a) == 0 && stat(other.c_str(), &b) == 0 &&
           a.st_dev != b.st_dev;
  }
  std::string File(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

class FileOperations : public ::testing::Test {
 protected:
  std::string Src(const std::string& name) const { return from_.File(name); }
  std::string Dst(const std::string& name) const { return to_.File(name); }
  TempDir from_, to_;
};

// ---- copy and move -------------------------------------------------------------------------

TEST_F(FileOperations, CopyMakesAnEqualFileWithTheSourceTime) {
  const std::string bytes = Picture(3 << 20, 1);  // more than one chunk
  WriteFileBytes(Src("a.jpg"), bytes);
  fs::permissions(Src("a.jpg"), static_cast<fs::perms>(0600));
  // Access and modification time, far enough in the past that the time of copying cannot be
  // mistaken for them.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, Src("a.jpg").c_str(), old, 0);

  const vl::TFileOpResult result = vl::CopyFileTo(Src("a.jpg"), Dst("a.jpg"), nullptr);
  ASSERT_TRUE(result.Ok()) << result.Message;
  EXPECT_EQ(ReadFileBytes(Dst("a.jpg")), bytes);
  EXPECT_EQ(ReadFileBytes(Src("a.jpg")), bytes);
  EXPECT_EQ(fs::last_write_time(Dst("a.jpg")), fs::last_write_time(Src("a.jpg")));
  // 0600 is narrower than what a new file usually gets, so it must have been taken over from the
  // source.
  EXPECT_EQ(fs::status(Dst("a.jpg")).permissions(), static_cast<fs::perms>(0600));
  // Nothing but the copy is left, in particular no temporary file.
  EXPECT_EQ(Entries(to_.Path()), std::set<std::string>{"a.jpg"});
}

// One row of the table below: the operation, the user's answer and the status it must lead to.
struct ExistingTargetCase {
  const char* Name;
  bool Move;
  TReplaceAnswer Answer;
  TFileOpStatus Status;
};

class ExistingTarget : public FileOperations,
                       public ::testing::WithParamInterface<ExistingTargetCase> {};

TEST_P(ExistingTarget, IsReplacedOnlyWhenTheUserSaysSo) {
  const ExistingTargetCase& c = GetParam();
  WriteFileBytes(Src("a.jpg"), "new");
  WriteFileBytes(Dst("a.jpg"), "old");
  int asked = 0;
  const auto op = c.Move ? vl::MoveFileTo : vl::CopyFileTo;
  const vl::TFileOpResult result = op(Src("a.jpg"), Dst("a.jpg"), Answer(c.Answer, &asked));
  // One question, neither none nor a repeated one, whatever the answer.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(result.Status, c.Status);
  const bool replaced = c.Answer == TReplaceAnswer::Replace;
  EXPECT_EQ(ReadFileBytes(Dst("a.jpg")), replaced ? "new" : "old");
  // The source may be missing in one case alone, a move whose replacement was agreed to; a copy
  // and a refused move both leave it.
  EXPECT_EQ(fs::exists(Src("a.jpg")), !(replaced && c.Move));
  if (fs::exists(Src("a.jpg"))) {
    EXPECT_EQ(ReadFileBytes(Src("a.jpg")), "new");
  }
  EXPECT_EQ(Entries(to_.Path()), std::set<std::string>{"a.jpg"});
}

// The six rows pair both operations with the three answers. Their names become part of the test
// names, so they must differ and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExistingTarget,
    ::testing::Values(
        ExistingTargetCase{"CopyNo", false, TReplaceAnswer::Keep, TFileOpStatus::Declined},
        ExistingTargetCase{"CopyCancel", false, TReplaceAnswer::Cancel, TFileOpStatus::Cancelled},
        ExistingTargetCase{"CopyYes", false, TReplaceAnswer::Replace, TFileOpStatus::Done},
        ExistingTargetCase{"MoveNo", true, TReplaceAnswer::Keep, TFileOpStatus::Declined},
        ExistingTargetCase{"MoveCancel", true, TReplaceAnswer::Cancel, TFileOpStatus::Cancelled},
        ExistingTargetCase{"MoveYes", true, TReplaceAnswer::Replace, TFileOpStatus::Done}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST_F(FileOperations, CopyOntoItselfIsRefused) {
  WriteFileBytes(Src("a.jpg"), "picture");
  int asked = 0;
  const vl::TFileOpResult result =
      vl::CopyFileTo(Src("a.jpg"), Src("a.jpg"), Answer(TReplaceAnswer::Replace, &asked));
  EXPECT_EQ(result.Status, TFileOpStatus::Failed);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(ReadFileBytes(Src("a.jpg")), "picture");
}

TEST_F(FileOperations, MoveWithinOneFileSystemIsARename) {
  WriteFileBytes(Src("a.jpg"), "picture");
  struct stat before {};
  stat(Src("a.jpg").c_str(), &before);
  ASSERT_TRUE(vl::MoveFileTo(Src("a.jpg"), Dst("a.jpg"), nullptr).Ok());
  struct stat after {};
  stat(Dst("a.jpg").c_str(), &after);
  // The same inode under the new name proves that the file was renamed, not copied and deleted.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_FALSE(fs::exists(Src("a.jpg")));
}

TEST_F(FileOperations, MoveAcrossFileSystemsIsACheckedCopyThenRemoval) {
  const ShmDir shm;
  if (!shm.Usable(to_.Path())) GTEST_SKIP() << "/dev/shm is not a separate file system here";
  const std::string bytes = Picture(200000, 3);
  WriteFileBytes(shm.File("a.jpg"), bytes);
  fs::permissions(shm.File("a.jpg"), static_cast<fs::perms>(0640));
  // Set back by a day, so a target that merely got the current time would be noticed.
  const auto time = fs::last_write_time(shm.File("a.jpg")) - std::chrono::hours(24);
  fs::last_write_time(shm.File("a.jpg"), time);

  const vl::TFileOpResult result = vl::MoveFileTo(shm.File("a.jpg"), Dst("a.jpg"), nullptr);
  ASSERT_TRUE(result.Ok()) << result.Message;
  EXPECT_FALSE(fs::exists(shm.File("a.jpg")));
  EXPECT_EQ(ReadFileBytes(Dst("a.jpg")), bytes);
  EXPECT_EQ(fs::last_write_time(Dst("a.jpg")), time);
  // A copy across file systems makes a new file, so mode, time and bytes must each be carried
  // over, while a rename keeps them by itself.
  EXPECT_EQ(fs::status(Dst("a.jpg")).permissions(), static_cast<fs::perms>(0640));
  EXPECT_EQ(Entries(to_.Path()), std::set<std::string>{"a.jpg"});
}

// A move that cannot remove its original reports both files, and keeps both.
TEST_F(FileOperations, CrossFileSystemMoveThatCannotRemoveTheOriginalSaysSo) {
  const ShmDir shm;
  if (!shm.Usable(to_.Path())) GTEST_SKIP() << "/dev/shm is not a separate file system here";
  WriteFileBytes(shm.File("a.jpg"), "picture");
  fs::permissions(shm.Path(), static_cast<fs::perms>(0777));
  fs::permissions(to_.Path(), static_cast<fs::perms>(0777));
  fs::permissions(shm.File("a.jpg"), static_cast<fs::perms>(0644));
  const std::string from = shm.File("a.jpg"), to = Dst("a.jpg");
  // Deleting a file needs write permission on its directory, not on the file. With 0555 the other
  // user can read a.jpg and copy it, but cannot remove it. The file had to be written before this.
  fs::permissions(shm.Path(), static_cast<fs::perms>(0555));
  const vltest::TChildResult child =
      OperateInChild(true, from, to, TFileOpStatus::CopiedNotRemoved, {.AsOtherUser = true});
  // Restored before anything can leave the test, so that the temporary directory can be removed.
  fs::permissions(shm.Path(), fs::perms::owner_all);
  if (child.Code == vltest::kChildCannotDrop) GTEST_SKIP() << "cannot run as user 65534";
  EXPECT_EQ(child.Code, 0) << child.Out;
  EXPECT_NE(child.Out.find("could not be removed"), std::string::npos) << child.Out;
  EXPECT_EQ(ReadFileBytes(from), "picture");
  EXPECT_EQ(ReadFileBytes(to), "picture");
}

// ---- failures leave everything as it was ---------------------------------------------------

struct FailureCase {
  const char* Name;
  bool Move;
  // When set, the source lies on /dev/shm and the target in to_, so a move has to copy the bytes.
  bool CrossDevice;
  bool TargetExists;
};

class FullDisk : public FileOperations, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FullDisk, LeavesSourceAndTargetAsTheyWere) {
  const FailureCase& c = GetParam();
  const ShmDir shm;
  if (c.CrossDevice && !shm.Usable(to_.Path()))
    GTEST_SKIP() << "/dev/shm is not a separate file system here";
  const std::string source = c.CrossDevice ? shm.File("a.jpg") : Src("a.jpg");
  const std::string bytes = Picture(64 * 1024, 5);
  WriteFileBytes(source, bytes);
  if (c.TargetExists) WriteFileBytes(Dst("a.jpg"), "old");
  const std::string target = Dst("a.jpg");
  const vltest::TChildResult child =
      OperateInChild(c.Move, source, target, TFileOpStatus::Failed, {.FileSizeLimit = 4096});
  EXPECT_EQ(child.Code, 0) << child.Out;
  EXPECT_NE(child.Out.find("File too large"), std::string::npos) << child.Out;
  EXPECT_NE(child.Out.find(target), std::string::npos) << child.Out;
  EXPECT_EQ(ReadFileBytes(source), bytes);
  // Counts what is left in the target directory: the old target or nothing, so neither a partial
  // nor a temporary file remains.
  EXPECT_EQ(Entries(to_.Path()).size(), c.TargetExists ? 1u : 0u);
  if (c.TargetExists) {
    EXPECT_EQ(ReadFileBytes(target), "old");
  }
}

// A move within one file system is missing here because a rename writes no file data and would not
// meet the limit.
INSTANTIATE_TEST_SUITE_P(Cases, FullDisk,
                         ::testing::Values(FailureCase{"Copy", false, false, false},
                                           FailureCase{"CopyOverExisting", false, false, true},
                                           FailureCase{"MoveAcrossFileSystems", true, true, false},
                                           FailureCase{"MoveAcrossOverExisting", true, true, true}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

class ReadOnlyDestination : public FileOperations,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ReadOnlyDestination, RefusesWithTheCauseAndChangesNothing) {
  const FailureCase& c = GetParam();
  const ShmDir shm;
  if (c.CrossDevice && !shm.Usable(to_.Path()))
    GTEST_SKIP() << "/dev/shm is not a separate file system here";
  const fs::path sourceDir = c.CrossDevice ? shm.Path() : from_.Path();
  const std::string source = (sourceDir / "a.jpg").string(), target = Dst("a.jpg");
  WriteFileBytes(source, "picture");
  if (c.TargetExists) WriteFileBytes(target, "old");
  // Source and source directory are open to everyone, so a refusal can come just from the
  // destination, which is made read-only two lines on.
  fs::permissions(sourceDir, static_cast<fs::perms>(0777));
  fs::permissions(source, static_cast<fs::perms>(0666));
  fs::permissions(to_.Path(), static_cast<fs::perms>(0555));
  const vltest::TChildResult child =
      OperateInChild(c.Move, source, target, TFileOpStatus::Failed, {.AsOtherUser = true});
  // Permission is given back before the skip below can leave the test; otherwise the directory
  // could not be cleaned up by an ordinary user.
  fs::permissions(to_.Path(), fs::perms::owner_all);
  if (child.Code == vltest::kChildCannotDrop) GTEST_SKIP() << "cannot run as user 65534";
  EXPECT_EQ(child.Code, 0) << child.Out;
  EXPECT_NE(child.Out.find("a.jpg"), std::string::npos) << child.Out;
  std::cout << "reported: " << child.Out << "\n";
  EXPECT_EQ(ReadFileBytes(source), "picture");
  if (c.TargetExists) {
    EXPECT_EQ(ReadFileBytes(target), "old");
  }
  EXPECT_EQ(Entries(to_.Path()).size(), c.TargetExists ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyDestination,
                         ::testing::Values(FailureCase{"Copy", false, false, false},
                                           FailureCase{"CopyOverExisting", false, false, true},
                                           FailureCase{"Move", true, false, false},
                                           FailureCase{"MoveAcrossFileSystems", true, true, false}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// ---- rename --------------------------------------------------------------------------------

TEST_F(FileOperations, RenameNeverReplacesAFile) {
  WriteFileBytes(Src("a.jpg"), "a");
  WriteFileBytes(Src("b.jpg"), "b");
  const std::string dir = from_.Path().string() + "/";
  const vl::TFileOpResult result = vl::RenameFileIn(dir, "a.jpg", "b.jpg");
  EXPECT_EQ(result.Status, TFileOpStatus::Failed);
  // The plain POSIX rename would silently replace b.jpg; here a taken name must give EEXIST and
  // leave both files.
  EXPECT_EQ(result.Error, EEXIST);
  EXPECT_NE(result.Message.find("exists already"), std::string::npos) << result.Message;
  EXPECT_EQ(ReadFileBytes(Src("a.jpg")), "a");
  EXPECT_EQ(ReadFileBytes(Src("b.jpg")), "b");
}

TEST_F(FileOperations, RenameThatChangesOnlyTheLetterCaseIsARealRename) {
  WriteFileBytes(Src("photo.JPG"), "p");
  const std::string dir = from_.Path().string() + "/";
  ASSERT_TRUE(vl::RenameFileIn(dir, "photo.JPG", "PHOTO.JPG").Ok());
  EXPECT_EQ(Entries(from_.Path()), std::set<std::string>{"PHOTO.JPG"});
  // Two hard links are two names: the rename is refused, not silently skipped.
  ASSERT_EQ(link(Src("PHOTO.JPG").c_str(), Src("photo.JPG").c_str()), 0);
  // POSIX rename reports success and does nothing when both names are links to the same file.
  // Passing that on as success would leave photo.JPG in place although the caller was told it is
  // gone.
  EXPECT_EQ(vl::RenameFileIn(dir, "photo.JPG", "PHOTO.JPG").Error, EEXIST);
  EXPECT_EQ(Entries(from_.Path()), (std::set<std::string>{"PHOTO.JPG", "photo.JPG"}));
}

TEST_F(FileOperations, RenameRefusesWhatIsNoFileName) {
  WriteFileBytes(Src("a.jpg"), "a");
  // The directory "sub" exists, so "sub/a.jpg" would work as a move if the name were handed on
  // unchecked.
  fs::create_directory(from_.Path() / "sub");
  const std::string dir = from_.Path().string() + "/";
  for (const std::string& name :
       std::vector<std::string>{"", ".", "..", "sub/a.jpg", "../a.jpg", std::string(256, 'n')}) {
    const vl::TFileOpResult result = vl::RenameFileIn(dir, "a.jpg", name);
    EXPECT_EQ(result.Status, TFileOpStatus::Failed) << name;
    EXPECT_EQ(result.Error, EINVAL) << name;
  }
  EXPECT_EQ(Entries(from_.Path()), (std::set<std::string>{"a.jpg", "sub"}));
  EXPECT_TRUE(fs::is_empty(from_.Path() / "sub"));
}

// ---- batch rename --------------------------------------------------------------------------

struct BatchCase {
  const char* Name;
  std::vector<std::string> Files;  ///< each holds its own name as content
  // Old name and new name; the pairs form one batch, in which one file's new name may be another's
  // old one.
  std::vector<std::pair<std::string, std::string>> Renames;
  std::map<std::string, std::string> Expected;  ///< final name -> content (= original name)
  // Whether the rename at the same position in Renames succeeds.
  std::vector<bool> Ok;
};

class BatchRename : public FileOperations, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(BatchRename, KeepsEveryFile) {
  const BatchCase& c = GetParam();
  // The content is the original name, so after the batch it is still possible to tell which file
  // is which.
  for (const std::string& name : c.Files)
    WriteFileBytes(Src(name), name);
  std::vector<vl::TBatchRename> renames;
  for (const auto& [from, to] : c.Renames)
    renames.push_back({from, to, {}});
  // What a window showing the directory sees: it follows each step and ends where the disk is.
  std::set<std::string> shown(c.Files.begin(), c.Files.end());
  // The callback replays each reported step on the set of shown names. A step must start from a
  // name that is there and end on a free one, temporary names included, so a window that follows
  // the steps stays in line with the disk.
  vl::RenameFilesIn(from_.Path().string() + "/", renames,
                    [&](const std::string& from, const std::string& to) {
                      EXPECT_EQ(shown.erase(from), 1u) << from;
                      EXPECT_TRUE(shown.insert(to).second) << to;
                    });
  std::map<std::string, std::string> onDisk;
  for (const std::string& name : Entries(from_.Path()))
    onDisk[name] = ReadFileBytes(Src(name));
  EXPECT_EQ(onDisk, c.Expected);
  EXPECT_EQ(shown, Entries(from_.Path()));
  for (std::size_t i = 0; i < renames.size(); ++i)
    EXPECT_EQ(renames[i].Result.Ok(), c.Ok[i])
        << renames[i].OldName << ": " << renames[i].Result.Message;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BatchRename,
    ::testing::Values(BatchCase{"Chain",
                                {"a.jpg", "b.jpg"},
                                {{"a.jpg", "b.jpg"}, {"b.jpg", "c.jpg"}},
                                {{"b.jpg", "a.jpg"}, {"c.jpg", "b.jpg"}},
                                {true, true}},
                      BatchCase{"Swap",
                                {"a.jpg", "b.jpg"},
                                {{"a.jpg", "b.jpg"}, {"b.jpg", "a.jpg"}},
                                {{"b.jpg", "a.jpg"}, {"a.jpg", "b.jpg"}},
                                {true, true}},
                      BatchCase{"Rotation",
                                {"1.jpg", "2.jpg", "3.jpg"},
                                {{"1.jpg", "2.jpg"}, {"2.jpg", "3.jpg"}, {"3.jpg", "1.jpg"}},
                                {{"2.jpg", "1.jpg"}, {"3.jpg", "2.jpg"}, {"1.jpg", "3.jpg"}},
                                {true, true, true}},
                      BatchCase{"TargetOutsideTheSelection",
                                {"a.jpg", "b.jpg", "x.jpg"},
                                {{"a.jpg", "x.jpg"}, {"b.jpg", "c.jpg"}},
                                {{"a.jpg", "a.jpg"}, {"c.jpg", "b.jpg"}, {"x.jpg", "x.jpg"}},
                                {false, true}},
                      BatchCase{"SameNewNameTwice",
                                {"a.jpg", "b.jpg"},
                                {{"a.jpg", "n.jpg"}, {"b.jpg", "n.jpg"}},
                                {{"n.jpg", "a.jpg"}, {"b.jpg", "b.jpg"}},
                                {true, false}},
                      BatchCase{"ChainThatEndsOnAFileOutsideTheSelection",
                                {"a.jpg", "b.jpg", "x.jpg"},
                                {{"a.jpg", "b.jpg"}, {"b.jpg", "x.jpg"}},
                                {{"a.jpg", "a.jpg"}, {"b.jpg", "b.jpg"}, {"x.jpg", "x.jpg"}},
                                {false, false}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// ---- a batch that fails or is stopped part-way ---------------------------------------------

/// Files a.jpg .. e.jpg of a directory, each holding its own name, and a batch that gives
/// them each other's names: a rotation of three and a swap, both through temporary names.
class BatchInterrupted : public FileOperations {
 protected:
  void SetUp() override {
    for (const std::string& name : kNames)
      WriteFileBytes(Src(name), name);
  }
  std::string Dir() const { return from_.Path().string() + "/"; }
  // Built anew on each call, because RenameFilesIn writes the outcome into the Result of each
  // element.
  static std::vector<vl::TBatchRename> Batch() {
    return {{"a.jpg", "b.jpg", {}},
            {"b.jpg", "c.jpg", {}},
            {"c.jpg", "a.jpg", {}},
            {"d.jpg", "e.jpg", {}},
            {"e.jpg", "d.jpg", {}}};
  }
  /// Name on disk -> content; every file of the directory, hidden ones too.
  std::map<std::string, std::string> OnDisk() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : Entries(from_.Path()))
      files[name] = ReadFileBytes(Src(name));
    return files;
  }
  // The state after a complete undo. A journal or temporary file left behind would be an
  // additional key in OnDisk and make the comparison fail.
  static std::map<std::string, std::string> AsBefore() {
    std::map<std::string, std::string> files;
    for (const std::string& name : kNames)
      files[name] = name;
    return files;
  }
  static inline const std::vector<std::string> kNames = {"a.jpg", "b.jpg", "c.jpg", "d.jpg",
                                                         "e.jpg"};
};

/// Where the process is killed: before the rename of a given number, or after it (before its
/// outcome is on record).
enum class TKillPoint { BeforeRename, AfterRename };

// Killed at every step of the batch in turn: the next opening of the directory undoes what
// was done, says so, and every file has its old name and content, none a hidden one.
TEST_F(BatchInterrupted, KilledAtAnyStepIsUndoneAtTheNextOpening) {
  // A trial run counts the renames of one batch, so the kill loop below reaches each of them
  // without a fixed number here.
  int renamesInBatch = 0;
  {
    vl::TFileSystemCalls counting = vl::SystemFileCalls();
    counting.Rename = [&](const std::string& from, const std::string& to, bool replace) {
      ++renamesInBatch;
      return vl::SystemFileCalls().Rename(from, to, replace);
    };
    const vl::TScopedFileSystemCalls scope(counting);
    std::vector<vl::TBatchRename> batch = Batch();
    vl::RenameFilesIn(Dir(), batch, {});
    for (const vl::TBatchRename& r : batch)
      ASSERT_TRUE(r.Result.Ok()) << r.Result.Message;
    std::vector<vl::TBatchRename> back;
    // The reverse batch restores the directory for the real runs. It goes through the same
    // counting call and forms the same two circles, so half of the sum is the count for one batch.
    for (const vl::TBatchRename& r : Batch())
      back.push_back({r.NewName, r.OldName, {}});
    vl::RenameFilesIn(Dir(), back, {});
    ASSERT_EQ(OnDisk(), AsBefore());
    renamesInBatch /= 2;
  }
  // Five files, plus one additional rename through a temporary name for each circle: 3 + 1 for the
  // rotation and 2 + 1 for the swap make 7.
  ASSERT_GE(renamesInBatch, 7);
  for (int kill = 1; kill <= renamesInBatch; ++kill) {
    for (TKillPoint point : {TKillPoint::BeforeRename, TKillPoint::AfterRename}) {
      const vltest::TChildResult child = vltest::RunInChild([&](std::string&) {
        // Counted inside the child, so it starts at 0 for each kill.
        int count = 0;
        vl::TFileSystemCalls killing = vl::SystemFileCalls();
        killing.Rename = [&](const std::string& from, const std::string& to, bool replace) {
          const bool last = ++count == kill;
          // SIGKILL cannot be caught, so no destructor or cleanup runs. Killed here, the rename
          // has been announced but not done; killed after the call below, it is done but not
          // confirmed. Recovery has to find out from the disk which of the two it was.
          if (last && point == TKillPoint::BeforeRename) raise(SIGKILL);
          const int error = vl::SystemFileCalls().Rename(from, to, replace);
          if (last) raise(SIGKILL);
          return error;
        };
        const vl::TScopedFileSystemCalls scope(killing);
        std::vector<vl::TBatchRename> batch = Batch();
        vl::RenameFilesIn(Dir(), batch, {});
        return 0;
      });
      const std::string where = "killed at rename " + std::to_string(kill) +
                                (point == TKillPoint::BeforeRename ? ", before" : ", after");
      // Makes sure that the child really died at the chosen rename and did not simply finish the
      // batch.
      ASSERT_EQ(child.Signal, SIGKILL) << where;
      // The journal is what the next opening works from, so it must survive the kill.
      EXPECT_TRUE(fs::exists(Src(vl::kRenameJournalName))) << where;
      const std::string message = vl::RecoverInterruptedRenames(Dir());
      EXPECT_NE(message.find("was interrupted"), std::string::npos) << where << ": " << message;
      EXPECT_EQ(OnDisk(), AsBefore()) << where << ": " << message;
      // A second recovery has nothing left to undo and says nothing, so the user is told once.
      EXPECT_EQ(vl::RecoverInterruptedRenames(Dir()), "") << where;
    }
  }
}

// A file whose old name was taken in the meantime comes back under it with a number, never
// staying under its hidden temporary name.
TEST_F(BatchInterrupted, FileWhoseOldNameIsTakenGetsANumberedOne) {
  const vltest::TChildResult child = vltest::RunInChild([&](std::string&) {
    std::vector<vl::TBatchRename> batch = {{"d.jpg", "e.jpg", {}}, {"e.jpg", "d.jpg", {}}};
    vl::RenameFilesIn(Dir(), batch, [](const std::string&, const std::string&) {
      // The process dies in the callback of the first step, so d.jpg sits under its hidden name
      // while e.jpg has not moved yet.
      raise(SIGKILL);  // after the first step: d.jpg under its temporary name
    });
    return 0;
  });
  ASSERT_EQ(child.Signal, SIGKILL);
  // Another file takes the free name d.jpg before the directory is opened again; recovery must not
  // overwrite it.
  WriteFileBytes(Src("d.jpg"), "new");
  const std::string message = vl::RecoverInterruptedRenames(Dir());
  EXPECT_NE(message.find("is now called \"d.2.jpg\""), std::string::npos) << message;
  std::map<std::string, std::string> expected = AsBefore();
  expected["d.jpg"] = "new";
  // The content tells the files apart: the original d.jpg is now d.2.jpg, the newcomer keeps
  // d.jpg, and e.jpg is as it was.
  expected["d.2.jpg"] = "d.jpg";
  EXPECT_EQ(OnDisk(), expected);
}

// A batch that runs holds its journal: nobody undoes it meanwhile.
TEST_F(BatchInterrupted, RunningBatchIsLeftAlone) {
  vl::TRenameJournalWriter running;
  ASSERT_EQ(running.Create(Dir()), 0);
  // The order of a real batch: create the journal, record the intention, then rename. Renaming
  // first would leave a moment in which a crash loses track of the file.
  ASSERT_EQ(running.Intend("a.jpg", "z.jpg"), 0);
  ASSERT_EQ(std::rename(Src("a.jpg").c_str(), Src("z.jpg").c_str()), 0);
  // The journal lists a rename that is done, just as after a crash, but its writer is still at
  // work in this process; recovery must notice that and keep quiet.
  EXPECT_EQ(vl::RecoverInterruptedRenames(Dir()), "");
  std::vector<vl::TBatchRename> other = {{"b.jpg", "y.jpg", {}}};
  vl::RenameFilesIn(Dir(), other, {});
  EXPECT_EQ(other[0].Result.Error, EEXIST);  // a second batch cannot start its own journal
  EXPECT_TRUE(fs::exists(Src("b.jpg")));
  // Finishing makes the batch final: recovery afterwards finds nothing to undo, and z.jpg keeps
  // its new name.
  running.Finish();
  EXPECT_EQ(vl::RecoverInterruptedRenames(Dir()), "");
  EXPECT_TRUE(fs::exists(Src("z.jpg")));
}

// A journal that cannot be written (the disk full part-way) undoes the batch: what is not on
// record could not be undone after a crash.
TEST_F(BatchInterrupted, BatchWhoseJournalCannotBeWrittenIsUndone) {
  const vltest::TChildResult child = vltest::RunInChild(
      [&](std::string& out) {
        std::vector<vl::TBatchRename> batch = Batch();
        vl::RenameFilesIn(Dir(), batch, {});
        for (const vl::TBatchRename& r : batch)
          if (r.Result.Ok()) return 2;
        out = batch[0].Result.Message;
        return 0;
      },
      {.FileSizeLimit = 80});
  EXPECT_EQ(child.Code, 0) << child.Out;
  EXPECT_NE(child.Out.find("could not be written (File too large)"), std::string::npos)
      << child.Out;
  // Exactly the five old files are left, so the incomplete journal is gone as well.
  EXPECT_EQ(OnDisk(), AsBefore());
}

// A rename of the batch that fails after its file went to a temporary name: the file goes
// back, or, when its old name is taken by now, to that name with a number.
TEST_F(BatchInterrupted, FailedStepLeavesNoFileUnderATemporaryName) {
  vl::TFileSystemCalls failing = vl::SystemFileCalls();
  failing.Rename = [](const std::string& from, const std::string& to, bool replace) {
    // Fails just the step that takes a temporary name to e.jpg. By then d.jpg has gone to the
    // temporary name and e.jpg has become d.jpg, so the way back to d.jpg is closed and the file
    // ends up as d.2.jpg.
    if (fs::path(from).filename().string().rfind(".vlrename-", 0) == 0 &&
        fs::path(to).filename() == "e.jpg")
      return EIO;
    return vl::SystemFileCalls().Rename(from, to, replace);
  };
  const vl::TScopedFileSystemCalls scope(failing);
  std::vector<vl::TBatchRename> batch = {{"d.jpg", "e.jpg", {}}, {"e.jpg", "d.jpg", {}}};
  vl::RenameFilesIn(Dir(), batch, {});
  EXPECT_FALSE(batch[0].Result.Ok());
  EXPECT_NE(batch[0].Result.Message.find("is now called \"d.2.jpg\""), std::string::npos)
      << batch[0].Result.Message;
  // The other half of the swap was carried out before the failure and stays valid.
  EXPECT_TRUE(batch[1].Result.Ok()) << batch[1].Result.Message;
  std::map<std::string, std::string> expected = AsBefore();
  // Nobody holds the name e.jpg at the end: its file is now d.jpg, and the one meant to take the
  // name is d.2.jpg.
  expected.erase("e.jpg");
  expected["d.jpg"] = "e.jpg";
  expected["d.2.jpg"] = "d.jpg";
  EXPECT_EQ(OnDisk(), expected);
}

// A move across file systems whose original cannot be removed keeps both and says so.
TEST_F(FileOperations, MoveWhoseOriginalCannotBeRemovedKeepsBoth) {
  const ShmDir shm;
  if (!shm.Usable(to_.Path())) GTEST_SKIP() << "/dev/shm is not a separate file system here";
  WriteFileBytes(shm.File("a.jpg"), "picture");
  vl::TFileSystemCalls failing = vl::SystemFileCalls();
  // The copy succeeds and removing the original fails with EACCES, whose text is "Permission
  // denied". This needs no second user, unlike the test with a read-only directory.
  failing.Unlink = [](const std::string&) { return EACCES; };
  const vl::TScopedFileSystemCalls scope(failing);
  const vl::TFileOpResult result = vl::MoveFileTo(shm.File("a.jpg"), Dst("a.jpg"), {});
  EXPECT_EQ(result.Status, TFileOpStatus::CopiedNotRemoved);
  EXPECT_NE(result.Message.find("could not be removed: Permission denied"), std::string::npos)
      << result.Message;
  EXPECT_EQ(ReadFileBytes(shm.File("a.jpg")), "picture");
  // The finished copy is not taken back: two whole files are better than a deletion after an
  // error.
  EXPECT_EQ(ReadFileBytes(Dst("a.jpg")), "picture");
}

// ---- trash ---------------------------------------------------------------------------------

/// Runs the test in a working directory of its own, which must stay empty.
class Trash : public FileOperations {
 protected:
  void SetUp() override {
    // The working directory belongs to the whole process, so it is kept here and restored in
    // TearDown before cwd_ is removed.
    old_ = fs::current_path();
    fs::current_path(cwd_.Path());
  }
  void TearDown() override {
    EXPECT_TRUE(fs::is_empty(cwd_.Path())) << "something appeared in the working directory";
    fs::current_path(old_);
  }
  // Must be set in the environment; a null pointer would not do as a path.
  static fs::path DataHome() { return std::getenv("XDG_DATA_HOME"); }

  TempDir cwd_;
  fs::path old_;
};

TEST_F(Trash, DeletedFileIsInTheHomeTrashWithItsInfo) {
  WriteFileBytes(Src("a.jpg"), "picture");
  std::string where;
  const vl::TFileOpResult result = vl::MoveFileToTrash(Src("a.jpg"), &where);
  ASSERT_TRUE(result.Ok()) << result.Message;
  EXPECT_FALSE(fs::exists(Src("a.jpg")));
  const fs::path trash = DataHome() / "Trash";
  // The call reports where the file went. The name there may differ from the original, so the
  // record is looked up by the reported name.
  EXPECT_EQ(fs::path(where).parent_path(), trash / "files");
  EXPECT_EQ(ReadFileBytes(where), "picture");
  const std::string info =
      ReadFileBytes((trash / "info" / (fs::path(where).filename().string() + ".trashinfo")));
  EXPECT_NE(info.find("[Trash Info]"), std::string::npos) << info;
  EXPECT_NE(info.find("Path=" + Src("a.jpg")), std::string::npos) << info;
  fs::remove_all(trash);
}

// Without the data directory the trash would land in the working directory.
TEST_F(Trash, MissingDataDirectoryIsMadeFirst) {
  const std::string saved = std::getenv("XDG_DATA_HOME");
  // Does not exist yet and lies inside to_, so the trash made there disappears with the temporary
  // directory.
  const fs::path fresh = to_.Path() / "share";
  setenv("XDG_DATA_HOME", fresh.c_str(), 1);
  WriteFileBytes(Src("a.jpg"), "picture");
  std::string where;
  const vl::TFileOpResult result = vl::MoveFileToTrash(Src("a.jpg"), &where);
  // Restored before the ASSERT below, which could otherwise leave the test with the variable
  // changed for those that follow.
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
  ASSERT_TRUE(result.Ok()) << result.Message;
  EXPECT_EQ(fs::path(where).parent_path(), fresh / "Trash" / "files");
  EXPECT_FALSE(fs::exists(Src("a.jpg")));
}

// Where the trash cannot be made, the file stays where it was (and nothing lands in the
// working directory, where QFile::moveToTrash would put it).
TEST_F(Trash, NoTrashLeavesTheFileInPlace) {
  const std::string saved = std::getenv("XDG_DATA_HOME");
  WriteFileBytes(to_.File("plain"), "");
  // A path through the regular file "plain" cannot be created, so there is no place for a trash.
  setenv("XDG_DATA_HOME", (to_.Path() / "plain" / "share").c_str(), 1);
  WriteFileBytes(Src("a.jpg"), "picture");
  const vl::TFileOpResult result = vl::MoveFileToTrash(Src("a.jpg"));
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
  // NoTrash is a status apart from Failed: it tells the caller that deleting for good is what
  // remains to be asked.
  EXPECT_EQ(result.Status, TFileOpStatus::NoTrash);
  EXPECT_EQ(ReadFileBytes(Src("a.jpg")), "picture");
  // Nothing was made beside "plain" in the attempt.
  EXPECT_EQ(Entries(to_.Path()), std::set<std::string>{"plain"});
}

TEST_F(Trash, MissingFileIsReportedAndNothingIsTrashed) {
  const vl::TFileOpResult result = vl::MoveFileToTrash(Src("gone.jpg"));
  EXPECT_EQ(result.Status, TFileOpStatus::Failed);
  // A missing source is an ordinary failure with its own cause, not a lack of a trash.
  EXPECT_EQ(result.Error, ENOENT);
  EXPECT_FALSE(fs::exists(DataHome() / "Trash" / "files" / "gone.jpg"));
}

std::string TrashInfoOf(const std::string& where) {
  const fs::path trashed(where);
  // Up from Trash/files/x to Trash, then down to Trash/info/x.trashinfo: a trashed file and its
  // record share the name.
  return (trashed.parent_path().parent_path() / "info" /
          (trashed.filename().string() + ".trashinfo"))
      .string();
}

// Other trash programs read Path= as a URI path: "a b%.jpg" restored as "a%20b%25.jpg" would
// be another name. A second file of the same name gets its own name and record.
TEST_F(Trash, RecordsArePercentEncodedAndNamesStayApart) {
  // A space, a percent sign and the two UTF-8 bytes C3 A9, which must appear as %20, %25 and
  // %C3%A9 in the record.
  const std::string odd = Src("a b%\xC3\xA9.jpg");
  std::vector<std::string> trashed;
  for (const char* content : {"first", "second"}) {
    WriteFileBytes(odd, content);
    std::string where;
    ASSERT_TRUE(vl::MoveFileToTrash(odd, &where).Ok());
    EXPECT_EQ(ReadFileBytes(where), content);
    const std::string info = ReadFileBytes(TrashInfoOf(where));
    EXPECT_NE(info.find("\nPath=" + from_.Path().string() + "/a%20b%25%C3%A9.jpg\n"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;
    trashed.push_back(fs::path(where).filename());
  }
  // Both records give the same original path, but the second file is stored with ".2" before its
  // extension, so neither overwrites the other.
  EXPECT_EQ(trashed, (std::vector<std::string>{"a b%\xC3\xA9.jpg", "a b%\xC3\xA9.2.jpg"}));
  fs::remove_all(DataHome() / "Trash");
}

// A trash whose record cannot be written whole takes nothing: the file stays, with no empty
// record left behind that no trash program could restore from.
TEST_F(Trash, FullDiskLeavesTheFileInPlaceAndNoRecord) {
  WriteFileBytes(Src("a.jpg"), "picture");
  // Made beforehand, so that the check for an empty directory below has one to look at even if the
  // operation stops early.
  fs::create_directories(DataHome() / "Trash" / "info");
  const vltest::TChildResult child = vltest::RunInChild(
      [&](std::string& out) {
        const vl::TFileOpResult r = vl::MoveFileToTrash(Src("a.jpg"));
        out = r.Message;
        return r.Status == TFileOpStatus::Failed ? 0 : 2;
      },
      {.FileSizeLimit = 16});
  EXPECT_EQ(child.Code, 0) << child.Out;
  EXPECT_NE(child.Out.find("File too large"), std::string::npos) << child.Out;
  EXPECT_EQ(ReadFileBytes(Src("a.jpg")), "picture");
  EXPECT_TRUE(fs::is_empty(DataHome() / "Trash" / "info"));
  fs::remove_all(DataHome() / "Trash");
}

/// Exit codes of the child that mounts a small file system of its own.
constexpr int kCannotMount = 77;

// On a small file system of its own (a tmpfs in a mount namespace of the child, gone with
// it): full, the trash takes nothing and leaves no record; with room again, the home trash on
// it takes the picture with a record that names it; and when the data directory is elsewhere,
// the file system's own ".Trash-UID" takes it, with its path relative to the top.
TEST_F(Trash, SmallFileSystemFullThenWithRoomThenAsAVolume) {
  const TempDir volume;
  const std::string top = volume.Path().string();
  const std::string elsewhere = (to_.Path() / "share").string();
  const vltest::TChildResult child = vltest::RunInChild([&](std::string& out) {
    // The child gets its own mount namespace and makes the mounts below "/" private, so the small
    // file system is not seen outside. Lacking the permission for any of the three steps, the
    // child reports that and the test is skipped.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", top.c_str(), "tmpfs", 0, "size=64k") != 0)
      return kCannotMount;
    const std::string share = top + "/share", picture = top + "/p.jpg", filler = top + "/filler";
    fs::create_directories(share + "/Trash/info");
    fs::create_directories(share + "/Trash/files");
    WriteFileBytes(picture, Picture(20000, 3));
    // The picture takes 20000 of the 64 KiB, so the filler of 64 KiB cannot fit and uses up what
    // is left.
    WriteFileBytes(filler, Picture(64 * 1024, 4));  // cut short where the file system is full
    // Not restored, because the change stays within the child.
    setenv("XDG_DATA_HOME", share.c_str(), 1);
    vl::TFileOpResult r = vl::MoveFileToTrash(picture);
    out = r.Message;
    // The exit codes 2 to 5 name the stage that failed: the full disk, its leftovers, the home
    // trash, and the trash of the volume.
    if (r.Status != TFileOpStatus::Failed ||
        out.find("No space left on device") == std::string::npos)
      return 2;
    if (ReadFileBytes(picture) != Picture(20000, 3) || !fs::is_empty(share + "/Trash/info"))
      return 3;
    // Makes room again; the same call on the same picture must now succeed.
    fs::remove(filler);
    std::string where;
    r = vl::MoveFileToTrash(picture, &where);
    out = r.Message;
    if (!r.Ok() || where != share + "/Trash/files/p.jpg" ||
        ReadFileBytes(share + "/Trash/info/p.jpg.trashinfo").find("\nPath=" + picture + "\n") ==
            std::string::npos)
      return 4;
    // The first picture is in the trash by now, so a new one is needed for the last stage.
    WriteFileBytes(picture, "again");
    // The home trash is now on another file system than the picture. Going there would need a
    // copy, so the volume's own trash is used.
    setenv("XDG_DATA_HOME", elsewhere.c_str(), 1);
    r = vl::MoveFileToTrash(picture, &where);
    out = r.Message;
    const std::string own = top + "/.Trash-" + std::to_string(geteuid());
    if (!r.Ok() || where != own + "/files/p.jpg" ||
        ReadFileBytes(own + "/info/p.jpg.trashinfo").find("\nPath=p.jpg\n") == std::string::npos)
      return 5;
    return 0;
  });
  if (child.Code == kCannotMount)
    GTEST_SKIP() << "no permission to mount a small file system in a namespace of its own";
  EXPECT_EQ(child.Code, 0) << child.Out;
  EXPECT_TRUE(fs::is_empty(volume.Path()));  // the file system went with the child
}

// An error that the rename into the trash returns, and the status it must turn into.
struct TrashMoveFailure {
  const char* Name;
  int Error;
  TFileOpStatus Status;
};

class TrashMoveFails : public Trash, public ::testing::WithParamInterface<TrashMoveFailure> {};

// The record is written, then the file cannot move: the record goes again, the file stays.
TEST_P(TrashMoveFails, TakesTheRecordBack) {
  WriteFileBytes(Src("a.jpg"), "picture");
  vl::TFileSystemCalls calls = vl::SystemFileCalls();
  // Nothing is moved; the error comes back as if the system had reported it, after the record has
  // been written.
  calls.Rename = [](const std::string&, const std::string&, bool) { return GetParam().Error; };
  const vl::TScopedFileSystemCalls failing(calls);
  const vl::TFileOpResult result = vl::MoveFileToTrash(Src("a.jpg"));
  EXPECT_EQ(result.Status, GetParam().Status);
  EXPECT_EQ(result.Error, GetParam().Error);
  EXPECT_NE(result.Message.find(std::strerror(GetParam().Error)), std::string::npos)
      << result.Message;
  EXPECT_EQ(ReadFileBytes(Src("a.jpg")), "picture");
  // A record without its file would show an entry in the trash that cannot be restored.
  EXPECT_TRUE(fs::is_empty(DataHome() / "Trash" / "info"));
  EXPECT_TRUE(fs::is_empty(DataHome() / "Trash" / "files"));
  fs::remove_all(DataHome() / "Trash");
}

// An I/O error is a failure like others. EXDEV says that the trash lies on another file system,
// which counts as having no trash for this file.
INSTANTIATE_TEST_SUITE_P(Cases, TrashMoveFails,
                         ::testing::Values(TrashMoveFailure{"IoError", EIO, TFileOpStatus::Failed},
                                           TrashMoveFailure{"OtherFileSystem", EXDEV,
                                                            TFileOpStatus::NoTrash}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// The info file's Path is URL-escaped, so that other trash programs give the file back under
// its own name.
struct TTrashedName {
  const char* Label;
  const char* Name;
  const char* Escaped;
};

class TrashInfoPath : public Trash, public ::testing::WithParamInterface<TTrashedName> {};

TEST_P(TrashInfoPath, IsWrittenEscaped) {
  const std::string path = Src(GetParam().Name);
  WriteFileBytes(path, "picture");
  std::string where;
  const vl::TFileOpResult result = vl::MoveFileToTrash(path, &where);
  ASSERT_TRUE(result.Ok()) << result.Message;
  const fs::path trash = DataHome() / "Trash";
  const std::string info =
      ReadFileBytes(trash / "info" / (fs::path(where).filename().string() + ".trashinfo"));
  // Cleared before the check; the record is already in memory.
  fs::remove_all(trash);
  const std::string expected = from_.Path().string() + "/" + GetParam().Escaped;
  EXPECT_NE(info.find("\nPath=" + expected + "\n"), std::string::npos) << info;
}

// "discount%20price.jpg" really has a percent sign in its name: unescaped, a reader would turn %20
// into a space and restore another name, so it becomes %2520. Reserved covers characters with a
// meaning in a URI, such as # becoming %23 and ? becoming %3F.
INSTANTIATE_TEST_SUITE_P(
    Names, TrashInfoPath,
    ::testing::Values(
        TTrashedName{"Plain", "a.jpg", "a.jpg"},
        TTrashedName{"PercentSpaceAccent", "50%off caf\xC3\xA9.jpg", "50%25off%20caf%C3%A9.jpg"},
        TTrashedName{"LooksEscaped", "discount%20price.jpg", "discount%2520price.jpg"},
        TTrashedName{"Reserved", "a#b?c&d+e.jpg", "a%23b%3Fc%26d%2Be.jpg"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Label); });

// ---- the name template ---------------------------------------------------------------------

QStringList Numbered(int count, const QString& extension) {
  QStringList names;
  // Counts downwards, img3, img2, img1 for a count of 3, so the input is not in the order of the
  // numbers it receives.
  for (int i = 0; i < count; ++i)
    names << QStringLiteral("img%1").arg(count - i) + extension;
  return names;
}

// The width follows from the number of files: 9 needs one digit, 12 needs two and 100 needs three,
// so the new names also sort correctly as text.
TEST(IndexTemplate, IndexIsPaddedToTheDigitsOfTheCount) {
  struct Case {
    int Count;
    QString First, Last;
  };
  for (const Case& c :
       {Case{12, "Holiday_01.jpg", "Holiday_12.jpg"}, Case{9, "Holiday_1.jpg", "Holiday_9.jpg"},
        Case{100, "Holiday_001.jpg", "Holiday_100.jpg"}}) {
    QString error;
    const QStringList names = vl::IndexedNames("Holiday_%d", Numbered(c.Count, ".jpg"), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(names.size(), c.Count);
    EXPECT_EQ(names.front(), c.First);
    EXPECT_EQ(names.back(), c.Last);
  }
  QString error;
  const QStringList twelve = vl::IndexedNames("Holiday_%d", Numbered(12, ".jpg"), &error);
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(twelve[i], QStringLiteral("Holiday_%1.jpg").arg(i + 1, 2, 10, QChar('0')));
}

TEST(IndexTemplate, EachNameKeepsItsOwnExtension) {
  QString error;
  // What counts as the extension starts at the last dot: "x.tar.gif" keeps ".gif" alone, and
  // "noext" gets none.
  EXPECT_EQ(vl::IndexedNames("P%d", {"a.JPG", "b.bmp", "noext", "x.tar.gif"}, &error),
            (QStringList{"P1.JPG", "P2.bmp", "P3", "P4.gif"}));
}

TEST(IndexTemplate, PercentSignsAndTheUpperCaseDirective) {
  // The count of 12 has two digits, so the directive becomes "%.2d"; the upper-case form means the
  // same as the lower-case one.
  EXPECT_EQ(vl::ExpandIndexTemplate("Pic%D", 12), "Pic%.2d");
  // An escaped "%%" passes through expansion unchanged and turns into a single percent sign later,
  // when the names are made.
  EXPECT_EQ(vl::ExpandIndexTemplate("100%%d_%d", 5), "100%%d_%.1d");
  QString error;
  EXPECT_EQ(vl::IndexedNames("100%%_%d", {"a.jpg"}, &error), QStringList{"100%_1.jpg"});
  // Read from the left, "%%" is a literal percent sign, the "d" after it is plain text, and the
  // second "%d" takes the index: "%d1.jpg".
  EXPECT_EQ(vl::IndexedNames("%%d%d", {"a.jpg"}, &error), QStringList{"%d1.jpg"});
}

TEST(IndexTemplate, OtherDirectivesAreRefusedBeforeAnyName) {
  // Refused are foreign directives, a second index, a percent sign at the end, a width given by
  // hand, a slash that would lead into another directory, and "%%d", which holds no index and
  // would give both files the same name.
  for (const QString t : {"%s_%d", "%d%n", "%d_%d", "%d_%x", "%d%", "%5d_%d", "a/%d", "%%d"}) {
    QString error;
    // The list is empty as a whole, so no caller can start renaming with part of the names.
    EXPECT_TRUE(vl::IndexedNames(t, {"a.jpg", "b.jpg"}, &error).isEmpty()) << t.toStdString();
    EXPECT_FALSE(error.isEmpty()) << t.toStdString();
  }
  QString error;
  vl::IndexedNames("Pic_%s_%d", {"a.jpg"}, &error);
  EXPECT_TRUE(error.contains("\"%s\" is not allowed")) << error.toStdString();
  // The message quotes the template as typed, not as expanded for the count.
  EXPECT_TRUE(error.contains("\"Pic_%s_%d\"")) << error.toStdString();
}

}  // namespace
