// SPDX-License-Identifier: GPL-3.0-or-later
// LoadFromFile and SaveToFile: format by content, format by extension, safe replacement.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "imaging/AvifCodec.h"
#include "imaging/JpegCodec.h"
#include "imaging/JxlCodec.h"
#include "imaging/PictureCodecs.h"
#include "imaging/TiffCodec.h"
#include "imaging/WebpCodec.h"
#include "imaging/XBitmap.h"
#include "tests/imaging/CodecTestUtil.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestPictures.h"

using namespace vl;
using vltest::ReadFileBytes;
using vltest::TempDir;
using vltest::WriteFileBytes;

namespace {

constexpr TColor kRed = RGBColor(255, 0, 0), kBlue = RGBColor(0, 0, 255);

// Four distinct colours fit a GIF palette, so bitmap and GIF round trips can be compared pixel by
// pixel. JPEG is lossy, so its load is judged by format and width instead.
TXBitmap Small() {
  return vltest::PictureOf(3, 2, {kRed, kBlue, clWhite, clBlack, kRed, kBlue});
}

// The extension in `name` picks the format. The bytes are read back before `dir` goes out of
// scope.
std::string FileOf(const TXBitmap& b, const std::string& name) {
  TempDir dir;
  b.SaveToFile(dir.File(name));
  return ReadFileBytes(dir.File(name));
}

// The handler for E has to come first, because the one for std::exception would also catch it. Any
// other standard exception gets a prefix, which the checks for a text at position 0 then reject.
template <typename E>
std::string MessageOfLoad(const std::string& path, TLoadFormat format = TLoadFormat::ByContent) {
  TXBitmap b;
  try {
    b.LoadFromFile(path, format);
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("wrong exception: ") + e.what();
  }
  return "no exception";
}

TEST(XBitmapFile, FormatComesFromTheContentNotTheName) {
  TempDir dir;
  // Each file has a name that contradicts its content or says nothing, so a loader going by the
  // name would return another format.
  WriteFileBytes(dir.File("photo.bmp"), FileOf(Small(), "a.jpg"));
  WriteFileBytes(dir.File("x.gif"), FileOf(Small(), "a.bmp"));
  WriteFileBytes(dir.File("noext"), FileOf(Small(), "a.gif"));
  TXBitmap b;
  EXPECT_EQ(b.LoadFromFile(dir.File("photo.bmp")), TPictureFormat::Jpeg);
  EXPECT_EQ(b.Width(), 3);
  EXPECT_EQ(b.LoadFromFile(dir.File("x.gif")), TPictureFormat::Bmp);
  EXPECT_EQ(vltest::PixelsOf(b), vltest::PixelsOf(Small()));
  EXPECT_EQ(b.LoadFromFile(dir.File("noext")), TPictureFormat::Gif);
  EXPECT_EQ(vltest::PixelsOf(b), vltest::PixelsOf(Small()));
}

TEST(XBitmapFile, LoadFailuresAreTheirOwnKinds) {
  TempDir dir;
  const std::string jpeg = FileOf(Small(), "a.jpg");
  // These two files lie on either side of a length limit: 13 bytes end in a read error, while 14
  // bytes get as far as the bitmap reader, which finds only zeros behind "BM".
  WriteFileBytes(dir.File("13"), std::string("BM") + std::string(11, '\0'));
  WriteFileBytes(dir.File("14bm"), std::string("BM") + std::string(12, '\0'));
  // GIF signatures are upper case, so this one must not be recognised.
  WriteFileBytes(dir.File("lower.gif"), "gif89a" + std::string(20, '\0'));
  WriteFileBytes(dir.File("a.jpg"), jpeg);

  EXPECT_NE(MessageOfLoad<EFOpenError>(dir.File("missing")).find("missing"), std::string::npos);
  // On Linux a directory can be opened for reading and only the read fails, yet the loader has to
  // report it as an open error.
  EXPECT_NE(MessageOfLoad<EFOpenError>(dir.Path().string()).find("directory"), std::string::npos);
  // rfind with position 0 is a "starts with" test; the find calls accept the text anywhere in the
  // message.
  EXPECT_EQ(MessageOfLoad<EReadError>(dir.File("13")).rfind("Stream read error", 0), 0u);
  const std::string bm = MessageOfLoad<EInvalidGraphic>(dir.File("14bm"));
  EXPECT_NE(bm.find("Invalid bitmap"), std::string::npos) << bm;  // the bitmap reader refused it
  EXPECT_EQ(
      MessageOfLoad<EInvalidGraphic>(dir.File("lower.gif")).rfind("Bitmap image is not valid", 0),
      0u);
  // Forced to a bitmap, a JPEG is read as one and refused by the bitmap reader.
  EXPECT_NE(MessageOfLoad<EInvalidGraphic>(dir.File("a.jpg"), TLoadFormat::ForceBitmap)
                .find("Invalid bitmap"),
            std::string::npos);
}

TEST(XBitmapFile, LoadOptionsAreDroppedAtEveryLoadAndPixelsKeptOnFailure) {
  TempDir dir;
  TGifLoadOptions transparent;
  transparent.Transparent = true;
  transparent.TransparentColour = kRed;
  TXBitmap gif = Small();
  // SetLoadOptions takes ownership, so it is given a clone.
  gif.SetLoadOptions(transparent.Clone());
  gif.SaveToFile(dir.File("t.gif"));
  Small().SaveToFile(dir.File("plain.bmp"));
  // At 20 bytes the file is long enough to get past the short-file error, so it is refused for its
  // content.
  WriteFileBytes(dir.File("bad"), std::string(20, 'x'));

  TXBitmap b;
  b.LoadFromFile(dir.File("t.gif"));
  // Without this the null checks below would prove nothing, as there might have been no options to
  // drop.
  ASSERT_NE(dynamic_cast<const TGifLoadOptions*>(b.LoadOptions()), nullptr);
  EXPECT_THROW(b.LoadFromFile(dir.File("bad")), EInvalidGraphic);
  EXPECT_EQ(b.LoadOptions(), nullptr);
  // The failed load dropped the options but left the picture from the GIF.
  EXPECT_EQ(vltest::PixelsOf(b), vltest::PixelsOf(Small()));
  // This brings the options back, so that the successful bitmap load has something to drop.
  b.LoadFromFile(dir.File("t.gif"));
  b.LoadFromFile(dir.File("plain.bmp"));
  EXPECT_EQ(b.LoadOptions(), nullptr);
}

struct TSaveCase {
  const char* Name;
  const char* FileName;
  // Compared as a C string, so the signature must not contain a zero byte.
  const char* Starts;  // first bytes of the file written
};

class XBitmapSave : public testing::TestWithParam<TSaveCase> {};

TEST_P(XBitmapSave, FormatComesFromTheExtension) {
  TempDir dir;
  const std::string path = dir.File(GetParam().FileName);
  Small().SaveToFile(path);
  EXPECT_EQ(ReadFileBytes(path).rfind(GetParam().Starts, 0), 0u);
}

// Backslash and colon are delimiters too: in "a.b:c" only "c" is searched for a dot, so there is
// no extension. On Linux both are ordinary characters in a file name, so these cases still write
// one file inside the temporary directory.
INSTANTIATE_TEST_SUITE_P(
    Extensions, XBitmapSave,
    testing::Values(TSaveCase{"MixedCaseJpeg", "a.Jpeg", "\xFF\xD8"},
                    TSaveCase{"Jpg", "a.jpg", "\xFF\xD8"}, TSaveCase{"Gif", "a.GIF", "GIF87a"},
                    TSaveCase{"Png", "a.Png", "\x89PNG\r\n\x1A\n"}, TSaveCase{"Bmp", "a.bmp", "BM"},
                    TSaveCase{"NoExtension", "noext", "BM"},
                    // The last delimiter is a backslash: no extension, a bitmap.
                    TSaveCase{"BackslashAfterDot", "C:\\pics.old\\noext", "BM"},
                    TSaveCase{"ColonAfterDot", "a.b:c", "BM"},
                    TSaveCase{"TrailingDot", "a.", "BM"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

/// One field of the save options changed, and the format's own writer called as it asks.
struct TSaveOptionCase {
  // Becomes the test's suffix, so it must be unique and made of letters, digits or underscores.
  const char* Name;
  TPictureFormat Format;
  /// The picture was read from a lossless WebP.
  bool ReadLossless;
  // The lambdas in the table capture nothing and so convert to plain function pointers. A value
  // therefore stands in both Change and Writer of a case, and the two must be kept equal.
  void (*Change)(TSaveOptions& options);
  void (*Writer)(const TXBitmap& picture, std::FILE* out);
};

class SaveOptionsReachTheWriter : public testing::TestWithParam<TSaveOptionCase> {};

// Encodes one picture twice, through EncodePicture with the changed option and through the
// format's own writer with that value spelled out. Equal bytes show that the option arrived, which
// relies on the encoders giving the same output for the same input.
TEST_P(SaveOptionsReachTheWriter, EncodingGivesWhatTheWriterMakesWithThatOption) {
  const TSaveOptionCase& c = GetParam();
  if (c.Format == TPictureFormat::Avif && !CanEncodeAvif()) GTEST_SKIP() << "no AV1 encoder";
  TXBitmap picture = vltest::PhotoLike(48, 40);
  if (c.ReadLossless) {
    // Stands in for loading a lossless WebP: the load options are what the default WebP encoding
    // looks at.
    auto loaded = std::make_unique<TWebpLoadOptions>();
    loaded->Lossless = true;
    picture.SetLoadOptions(std::move(loaded));
  }
  TSaveOptions options;
  c.Change(options);
  const std::vector<std::uint8_t> encoded = EncodePicture(picture, c.Format, options);
  const std::string expected =
      vltest::WriteToMemory([&](std::FILE* out) { c.Writer(picture, out); });
  // EXPECT_TRUE on the comparison keeps a failure from printing two binary files.
  EXPECT_TRUE(std::string(encoded.begin(), encoded.end()) == expected);
  const std::vector<std::uint8_t> byDefault = EncodePicture(picture, c.Format);
  // Guards the table itself: a case that sets a field to its default would pass the check above
  // without testing anything.
  EXPECT_NE(encoded, byDefault) << "the option changed nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, SaveOptionsReachTheWriter,
    testing::Values(TSaveOptionCase{"JpegQuality", TPictureFormat::Jpeg, false,
                                    [](TSaveOptions& o) { o.JpegQuality = 40; },
                                    [](const TXBitmap& p, std::FILE* f) { WriteJpeg(p, f, 40); }},
                    TSaveOptionCase{"WebpQuality", TPictureFormat::Webp, false,
                                    [](TSaveOptions& o) { o.WebpQuality = 40; },
                                    [](const TXBitmap& p, std::FILE* f) {
                                      WriteWebp(p, f, {false, 40});
                                    }},
                    TSaveOptionCase{"WebpLossless", TPictureFormat::Webp, false,
                                    [](TSaveOptions& o) { o.Webp = TWebpEncoding::Lossless; },
                                    [](const TXBitmap& p, std::FILE* f) {
                                      // Only the lossless flag differs from the default; the
                                      // quality stays at 90.
                                      WriteWebp(p, f, {true, 90});
                                    }},
                    TSaveOptionCase{"WebpLossyThoughReadLossless", TPictureFormat::Webp, true,
                                    [](TSaveOptions& o) { o.Webp = TWebpEncoding::Lossy; },
                                    [](const TXBitmap& p, std::FILE* f) {
                                      // By default this picture would be written as {true, 90}, so
                                      // an explicit Lossy has to win over what the load options
                                      // say.
                                      WriteWebp(p, f, {false, 90});
                                    }},
                    TSaveOptionCase{"TiffDeflate", TPictureFormat::Tiff, false,
                                    [](TSaveOptions& o) { o.Tiff = TTiffCompression::Deflate; },
                                    [](const TXBitmap& p, std::FILE* f) {
                                      WriteTiff(p, f, TTiffCompression::Deflate);
                                    }},
                    TSaveOptionCase{"AvifQuality", TPictureFormat::Avif, false,
                                    [](TSaveOptions& o) { o.AvifQuality = 40; },
                                    [](const TXBitmap& p, std::FILE* f) { WriteAvif(p, f, 40); }},
                    TSaveOptionCase{"JxlLossless", TPictureFormat::Jxl, false,
                                    [](TSaveOptions& o) { o.JxlQuality = 100; },
                                    [](const TXBitmap& p, std::FILE* f) { WriteJxl(p, f, 100); }}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

TEST(XBitmapFile, DefaultSaveOptionsWriteWhatEachFormatWroteBefore) {
  // The defaults are the qualities and compressions the writers had before they took options;
  // a lossless WebP stays lossless.
  TXBitmap picture = vltest::PhotoLike(48, 40);
  // Captures `picture` by reference, so the last call below sees the load options set in between.
  const auto encoded = [&](TPictureFormat format) {
    const std::vector<std::uint8_t> bytes = EncodePicture(picture, format);
    return std::string(bytes.begin(), bytes.end());
  };
  using vltest::WriteToMemory;
  EXPECT_TRUE(encoded(TPictureFormat::Jpeg) ==
              WriteToMemory([&](std::FILE* f) { WriteJpeg(picture, f, 90); }));
  EXPECT_TRUE(encoded(TPictureFormat::Webp) == WriteToMemory([&](std::FILE* f) {
                WriteWebp(picture, f, {false, 90});
              }));
  EXPECT_TRUE(encoded(TPictureFormat::Tiff) ==
              WriteToMemory([&](std::FILE* f) { WriteTiff(picture, f, TTiffCompression::Lzw); }));
  EXPECT_TRUE(encoded(TPictureFormat::Jxl) ==
              WriteToMemory([&](std::FILE* f) { WriteJxl(picture, f, 90); }));
  // Leaves out just this check where no AV1 encoder exists, so the other formats are still tested.
  if (CanEncodeAvif()) {
    EXPECT_TRUE(encoded(TPictureFormat::Avif) ==
                WriteToMemory([&](std::FILE* f) { WriteAvif(picture, f, 90); }));
  }
  // The same call gave {false, 90} above; with these options attached the default becomes {true,
  // 90}.
  auto loaded = std::make_unique<TWebpLoadOptions>();
  loaded->Lossless = true;
  picture.SetLoadOptions(std::move(loaded));
  EXPECT_TRUE(encoded(TPictureFormat::Webp) == WriteToMemory([&](std::FILE* f) {
                WriteWebp(picture, f, {true, 90});
              }));
}

TEST(XBitmapFile, EncodingAFormatThatIsOnlyReadIsRefused) {
  EXPECT_THROW(EncodePicture(Small(), TPictureFormat::Heif), EInvalidGraphic);
  EXPECT_THROW(EncodePicture(Small(), TPictureFormat::Raw), EInvalidGraphic);
}

TEST(XBitmapFile, ExtensionRules) {
  // The result is upper case and has no dot.
  EXPECT_EQ(UpperExtensionOf("C:\\pics\\a.Jpeg"), "JPEG");
  // The only dot comes before the last delimiter, so it belongs to the directory.
  EXPECT_EQ(UpperExtensionOf("C:\\pics.old\\noext"), "");
  EXPECT_EQ(UpperExtensionOf("/home/u/pics.old/noext"), "");  // '/' is a delimiter here
  EXPECT_EQ(UpperExtensionOf("x.tar.gz"), "GZ");
  // A leading dot starts an extension here, unlike in std::filesystem::path, which takes ".gif" as
  // a stem.
  EXPECT_EQ(UpperExtensionOf(".gif"), "GIF");
}

TEST(XBitmapFile, UnknownExtensionWritesNothing) {
  TempDir dir;
  // A try block instead of EXPECT_THROW, because the message is checked too.
  try {
    Small().SaveToFile(dir.File("a.xyz"));
    FAIL() << "no error";
  } catch (const EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unknown picture format :XYZ");
  }
  // An empty directory means that no temporary file was left either.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(XBitmapFile, FailedSaveLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  EXPECT_THROW(Small().SaveToFile(dir.File("missing/a.bmp")), EFCreateError);
  // An encoder failure after the temporary file was made: an empty picture cannot be saved.
  WriteFileBytes(dir.File("old.jpg"), "old content");
  EXPECT_THROW(TXBitmap().SaveToFile(dir.File("old.jpg")), EInvalidGraphic);
  EXPECT_EQ(ReadFileBytes(dir.File("old.jpg")), "old content");
  // One file means only old.jpg is there, with no temporary beside it.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    (void)entry, ++files;
  EXPECT_EQ(files, 1);
}

TEST(XBitmapFile, ReplacingKeepsTheFilesPermissions) {
  TempDir dir;
  const std::string path = dir.File("p.bmp");
  WriteFileBytes(path, "old");
  // Set with chmod because the umask would alter a mode given at creation. 0640 differs from the
  // usual 0644 of a new file and from the 0600 of mkstemp, so neither passes by chance.
  chmod(path.c_str(), 0640);
  Small().SaveToFile(path);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // Shows that the file really was replaced, and not merely left with its old mode.
  EXPECT_EQ(ReadFileBytes(path).rfind("BM", 0), 0u);
}

// Runs a shell command and gives its wait status; its standard output goes into `output`.
int RunCapturingOutput(const std::string& command, std::string& output) {
  FILE* child = popen(command.c_str(), "r");
  // On Linux WIFEXITED is false for -1, so the caller's check fails as it should.
  if (!child) return -1;
  char buffer[4096];
  // Reads to the end before pclose, since a child with much output would otherwise block on a full
  // pipe or be killed by writing to a closed one.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, child)) > 0;)
    output.append(buffer, n);
  // This is a raw wait status, to be taken apart with WIFEXITED and WEXITSTATUS.
  return pclose(child);
}

// Runs in a child process as another user (see below); skipped when run on its own.
TEST(XBitmapFile, SaveIntoReadOnlyDirectoryChild) {
  // Set by the parent test on the command line that starts this process.
  const char* target = std::getenv("VL_READONLY_TARGET");
  if (!target) GTEST_SKIP() << "runs only as the child of ReadOnlyDirectoryKeepsTheOldFile";
  EXPECT_THROW(Small().SaveToFile(target), EFCreateError);
}

// A save has to create a file in the target's directory, so taking away write permission there
// must make it fail and leave the old file whole. Run by an ordinary user, the test saves
// directly; run by root, it starts its own program again as user 65534, limited to the child test
// above.
TEST(XBitmapFile, ReadOnlyDirectoryKeepsTheOldFile) {
  TempDir dir;
  const std::filesystem::path sub = dir.Path() / "ro";
  std::filesystem::create_directory(sub);
  const std::string target = (sub / "old.bmp").string();
  WriteFileBytes(target, "old content");
  // The other user needs search permission here to reach the subdirectory.
  chmod(dir.Path().c_str(), 0755);
  chmod(sub.c_str(), 0555);
  // The owner may still write to the file itself, so for an ordinary user the failure comes from
  // the directory.
  chmod(target.c_str(), 0644);
  if (geteuid() != 0) {
    EXPECT_THROW(Small().SaveToFile(target), EFCreateError);
  } else {
    // Root ignores permission bits: the save runs as nobody in a child process.
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "setpriv is missing; a read-only directory cannot be tested as root";
    // readlink adds no terminating NUL; the zeroed buffer and the spare byte supply it.
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The variable set in front of setpriv is inherited by the test program it starts. The groups
    // are cleared so that none of root's remain, and 2>&1 is needed because popen captures
    // standard output only.
    const std::string command = "VL_READONLY_TARGET='" + target +
                                "' setpriv --reuid=65534 --regid=65534 --clear-groups '" + self +
                                "' --gtest_filter=XBitmapFile.SaveIntoReadOnlyDirectoryChild 2>&1";
    std::string output;
    const int status = RunCapturingOutput(command, output);
    // WEXITSTATUS means something only for a process that exited by itself, so a signal is ruled
    // out first.
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's save did not fail as it should\n" << output;
    // A filter that matches no test, or a child that skips, exits with 0 as well.
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos)
        << "the child did not run its test\n"
        << output;
  }
  EXPECT_EQ(ReadFileBytes(target), "old content");
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(sub))
    (void)entry, ++files;
  EXPECT_EQ(files, 1);
  // Gives write permission back, without which a user other than root could not delete what is
  // inside.
  chmod(sub.c_str(), 0755);
}

TEST(XBitmapFile, LoadsAndSavesOnSeveralThreadsAtOnce) {
  TempDir dir;
  const TXBitmap photo = vltest::PhotoLike(64, 48);
  const char* names[] = {"a.bmp", "a.jpg", "a.gif"};
  // One entry per format, made on a single thread. JPEG changes pixels, so the threads are
  // compared with this round trip and not with `photo`.
  std::vector<std::vector<TColor>> expected;
  for (const char* name : names) {
    photo.SaveToFile(dir.File(name));
    TXBitmap b;
    b.LoadFromFile(dir.File(name));
    expected.push_back(vltest::PixelsOf(b));
  }
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector is never resized, so no lock is needed.
  std::vector<int> failures(12, 0);
  for (int t = 0; t < 12; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round) {
        // Neighbouring threads use different formats in the same round, and each thread gets
        // through all three. Thread 5 takes 2, 0, 1, 2, so its last round replaces the file from
        // its first.
        const int f = (t + round) % 3;
        // The thread number keeps names apart, such as "5a.gif", so no two threads share a file.
        const std::string own = dir.File(std::to_string(t) + names[f]);
        photo.SaveToFile(own);
        TXBitmap b;
        b.LoadFromFile(own);
        // Adds 1 for each round whose pixels differ.
        failures[t] += vltest::PixelsOf(b) != expected[f];
      }
    });
  // All threads must be done before `failures` is read and before the objects they refer to go out
  // of scope.
  for (auto& th : threads)
    th.join();
  EXPECT_EQ(failures, std::vector<int>(12, 0));
}

}  // namespace
