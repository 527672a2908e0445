// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/StartUp.h"

#include <sys/resource.h>

#include <ostream>
#include <string>

#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

using vl::TAppParamFlag;

// Each case names files and directories made in a temporary directory ("@" is its path).
struct CommandLineCase {
  // Becomes the test's name suffix through the lambda at the end of the suite, so it must be
  // unique there and hold nothing but letters, digits and underscores.
  const char* Name;
  std::vector<std::string> Args;
  bool NoSplash;
  bool Debug;
  std::vector<std::string> Files;  // expected, in order
  std::string Directory;           // expected
};

// GoogleTest builds a new fixture object for each case, so each one parses against its own set of
// files.
class CommandLine : public ::testing::TestWithParam<CommandLineCase> {
 protected:
  void SetUp() override {
    // The content is one byte that is no picture, so what is accepted here is accepted by name.
    // "a.bmp" and "A.bmp" are two files just where the file system tells letter case apart.
    for (const char* f : {"a.bmp", "A.bmp", "b.JPG", "c.jpeg", "d.gif", "e.png", "f.jpe", "g.txt",
                          "h.WEBP", "i.Tiff", "noext"})
      vltest::WriteFileBytes(dir_.File(f), "x");
    std::filesystem::create_directory(dir_.Path() / "sub1");
    std::filesystem::create_directory(dir_.Path() / "sub2");
    std::filesystem::create_directory(dir_.Path() / "folder.jpg");
  }
  // Replaces the first "@" and leaves text without one as it is, so "-nosplash" and the empty
  // expected directory pass through unchanged.
  QString Expand(const std::string& s) const {
    std::string out = s;
    if (auto at = out.find('@'); at != std::string::npos) out.replace(at, 1, dir_.Path().string());
    return QString::fromStdString(out);
  }
  vltest::TempDir dir_;
};

TEST_P(CommandLine, ParsesIntoParams) {
  const CommandLineCase& c = GetParam();
  QStringList args;
  for (const auto& a : c.Args)
    args << Expand(a);
  vl::TAppParams params;
  vl::ParseCommandLine(args, params);

  EXPECT_EQ(params.HasFlag(TAppParamFlag::NoSplash), c.NoSplash);
  EXPECT_EQ(params.HasFlag(TAppParamFlag::Debug), c.Debug);
  // Must stop the test on a difference: the loop below indexes c.Files by the parsed count and
  // would read past its end if too many files came back.
  ASSERT_EQ(params.FileCount(), static_cast<int>(c.Files.size()));
  for (int i = 0; i < params.FileCount(); ++i)
    EXPECT_EQ(params.FileAt(i), Expand(c.Files[i]));
  EXPECT_EQ(params.HasFlag(TAppParamFlag::PictureFiles), !c.Files.empty());
  EXPECT_EQ(params.Directory(), Expand(c.Directory));
  EXPECT_EQ(params.HasFlag(TAppParamFlag::Directory), !c.Directory.empty());
}

// Order and kind both matter in the last case: "junk" is dropped, "@/sub2" is taken as the
// directory because it comes before "@/sub1", and the switches are found between the paths.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(
        CommandLineCase{"Nothing", {}, false, false, {}, ""},
        CommandLineCase{"NoSplashAnyCase", {"-nosplash"}, true, false, {}, ""},
        CommandLineCase{"NoSplashUpper", {"-NOSPLASH"}, true, false, {}, ""},
        CommandLineCase{"DebugNeverAFile", {"-Debug", "-debug"}, false, true, {}, ""},
        CommandLineCase{"PicturesInOrder",
                        {"@/d.gif", "@/a.bmp", "@/e.png", "@/c.jpeg"},
                        false,
                        false,
                        {"@/d.gif", "@/a.bmp", "@/e.png", "@/c.jpeg"},
                        ""},
        CommandLineCase{"UpperCaseExtension", {"@/b.JPG"}, false, false, {"@/b.JPG"}, ""},
        CommandLineCase{"NewerFormatsInAnyCase",
                        {"@/h.WEBP", "@/i.Tiff"},
                        false,
                        false,
                        {"@/h.WEBP", "@/i.Tiff"},
                        ""},
        CommandLineCase{"DuplicateOnlyWhenEqual",
                        {"@/a.bmp", "@/A.bmp", "@/a.bmp"},
                        false,
                        false,
                        {"@/a.bmp", "@/A.bmp"},
                        ""},
        CommandLineCase{"OtherExtensionsAndMissingIgnored",
                        {"@/g.txt", "@/f.jpe", "@/noext", "@/missing.jpg"},
                        false,
                        false,
                        {},
                        ""},
        CommandLineCase{"FirstDirectoryOnly", {"@/sub1", "@/sub2"}, false, false, {}, "@/sub1"},
        CommandLineCase{
            "DirectoryNamedLikeAPicture", {"@/folder.jpg"}, false, false, {}, "@/folder.jpg"},
        CommandLineCase{"EverythingTogether",
                        {"junk", "@/sub2", "-NoSplash", "@/a.bmp", "@/sub1", "-Debug"},
                        true,
                        true,
                        {"@/a.bmp"},
                        "@/sub2"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// Relative and unnormalised paths, from a working directory inside the temporary one.
TEST(CommandLineRelative, DirectoriesAndPicturesBecomeAbsoluteAndClean) {
  vltest::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "pics" / "sub");
  vltest::WriteFileBytes(dir.File("pics/a.bmp"), "x");
  const QString root = QString::fromStdString(dir.Path().string());
  const QString pics = root + "/pics";
  // An empty Directory or File means that the argument must not yield one; FileAt(0) gives an
  // empty string when no file was added.
  struct {
    const char* Arg;
    QString Directory;
    QString File;
  } const cases[] = {
      {".", pics, ""},
      {"./sub/..", pics, ""},
      {"../pics/sub", pics + "/sub", ""},
      {"sub//", pics + "/sub", ""},
      {"PLACE/pics/sub/../../pics", pics, ""},
      {"a.bmp", "", pics + "/a.bmp"},
      {"sub/../a.bmp", "", pics + "/a.bmp"},
  };
  // The working directory belongs to the whole process, so it is kept here and put back after the
  // loop for the tests that run later.
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(pics));
  for (const auto& c : cases) {
    vl::TAppParams params;
    // Fresh parameters for each argument, since the first directory found would otherwise stand
    // for all the later ones. "PLACE/pics/sub/../../pics" becomes root + "/pics/sub/../../pics",
    // which must come back as root + "/pics".
    vl::ParseCommandLine({QString::fromLatin1(c.Arg).replace("PLACE", root)}, params);
    EXPECT_EQ(params.Directory(), c.Directory) << c.Arg;
    EXPECT_EQ(params.FileAt(0), c.File) << c.Arg;
  }
  QDir::setCurrent(before);
}

TEST(AppParams, FlagsAndFileAccess) {
  vl::TAppParams params;
  params.IncludeFlag(TAppParamFlag::Debug);
  params.ExcludeFlag(TAppParamFlag::NoSplash);  // absent: no effect
  EXPECT_TRUE(params.HasFlag(TAppParamFlag::Debug));
  params.ExcludeFlag(TAppParamFlag::Debug);
  EXPECT_FALSE(params.HasFlag(TAppParamFlag::Debug));
  params.AddFile("x.bmp");
  EXPECT_EQ(params.FileAt(0), "x.bmp");
  // An index outside the list, past the end or negative, gives an empty string.
  EXPECT_EQ(params.FileAt(1), "");
  EXPECT_EQ(params.FileAt(-1), "");
}

TEST(OSDescription, MemoryTextUsesLocaleSeparatorsAndRounds) {
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  // 8 GiB is 8,589,934,592 bytes, too many for a 32-bit int, hence the ull suffix; divided by 1024
  // it is 8,388,608. The locale is passed in, so the separators don't depend on the machine.
  EXPECT_EQ(vl::MemoryText(8ull * 1024 * 1024 * 1024, english), "8,388,608 KB");
  EXPECT_EQ(vl::MemoryText(1536, english), "2 KB");  // 1.5 KB rounds up
  EXPECT_EQ(vl::MemoryText(1535, english), "1 KB");
  const QLocale german(QLocale::German, QLocale::Germany);
  EXPECT_EQ(vl::MemoryText(1024ull * 1234567, german), "1.234.567 KB");
}

TEST(OSDescription, LinuxGivesKernelNameAndMemory) {
  vl::TOSDescription os;
  ASSERT_TRUE(vl::GetOSDescription(os));
  EXPECT_TRUE(os.Name.startsWith("Linux "));
  EXPECT_FALSE(os.Build.isEmpty());
  EXPECT_TRUE(os.Memory.endsWith(" KB"));
}

}  // namespace

namespace {

struct ObstacleCase {
  const char* Name;
  bool AsOtherUser;
  int Resource;
  rlim_t Soft, Hard;
  const char* Expected;  ///< part of the message; empty when the program may start
};

// GoogleTest finds this by the argument's type and prints the case's name in messages; without it
// the struct would be shown as raw bytes.
void PrintTo(const ObstacleCase& c, std::ostream* os) {
  *os << c.Name;
}

class StartUpObstacle : public ::testing::TestWithParam<ObstacleCase> {};

// In a child under the case's limit: the program says why it cannot start, or raises the
// descriptor limit as far as the hard one lets it and starts.
TEST_P(StartUpObstacle, IsSaidInPlainWords) {
  const ObstacleCase& c = GetParam();
  // The limit is set in a child because an unprivileged process can't raise its hard limit again,
  // and a lowered one would stay with the tests that follow.
  const vltest::TChildResult child = vltest::RunInChild(
      [&](std::string& out) {
        const rlimit limit{c.Soft, c.Hard};
        // Exit code 3 tells a limit that could not be set from a wrong answer of the program.
        if (setrlimit(c.Resource, &limit) != 0) return 3;
        out = vl::StartUpObstacle().toStdString();
        // Read after StartUpObstacle, which is what raises the soft limit. With soft 10 and hard
        // 1024 and no message expected, a soft limit still under kStartUpDescriptors ends the
        // child with 4.
        rlimit now{};
        getrlimit(RLIMIT_NOFILE, &now);
        return c.Resource == RLIMIT_NOFILE && c.Expected[0] == '\0' &&
                       now.rlim_cur < vl::kStartUpDescriptors
                   ? 4
                   : 0;
      },
      {.AsOtherUser = c.AsOtherUser});
  // Comes before the check of the exit code, so a machine where the child can't change its user
  // skips the case and doesn't fail it.
  if (child.Code == vltest::kChildCannotDrop) GTEST_SKIP() << "cannot run as user 65534";
  EXPECT_EQ(child.Code, 0) << child.Out;
  if (c.Expected[0] == '\0') {
    EXPECT_EQ(child.Out, "");
  } else {
    EXPECT_NE(child.Out.find("Vermilux cannot start: "), std::string::npos) << child.Out;
    EXPECT_NE(child.Out.find(c.Expected), std::string::npos) << child.Out;
  }
}

// Soft and hard limits are equal in the first two cases, which leaves no room to raise them: a
// message must come. The third differs from the second in its hard limit alone, and there the
// program must help itself and stay silent.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartUpObstacle,
    ::testing::Values(
        // Root ignores the process limit: the child becomes another user first.
        ObstacleCase{"NoThreads", true, RLIMIT_NPROC, 1, 1, "(ulimit -u)"},
        ObstacleCase{"FewFiles", false, RLIMIT_NOFILE, 10, 10, "only 10 files open at once"},
        ObstacleCase{"FewFilesRaised", false, RLIMIT_NOFILE, 10, 1024, ""}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

}  // namespace
