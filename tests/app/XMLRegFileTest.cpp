// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/XMLRegFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "controls/SettingsKeys.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vl::TOpenKeyMode;
using vl::TXMLRegistryFile;
using vltest::ReadFileBytes;
using vltest::WriteFileBytes;

// Collects what the store reports instead of showing boxes.
class Reports {
 public:
  // The hooks are static, so they serve all stores in the process, and both lambdas hold this
  // object's address. One Reports at a time can listen, and it must not move while it does.
  Reports() {
    TXMLRegistryFile::SetSaveFailureHook([this](const QString& r) { saveFailures.push_back(r); });
    TXMLRegistryFile::SetDamagedFileHook([this](const QString& p) { damaged.push_back(p); });
  }
  // Without this, a store saved or opened later would push into vectors that no longer exist.
  ~Reports() {
    TXMLRegistryFile::SetSaveFailureHook(nullptr);
    TXMLRegistryFile::SetDamagedFileHook(nullptr);
  }
  // One entry for each failed save, holding the reason as text.
  std::vector<QString> saveFailures;
  // Holds the path under which the damaged file was kept aside, not the path of the settings file.
  std::vector<QString> damaged;
};

// Gives each test an empty directory and the path of one settings file in it. A store writes its
// file when it is destroyed, so the tests put stores in inner blocks and read Bytes() after the
// block has ended.
class XMLRegFile : public ::testing::Test {
 protected:
  QString FileName() const { return QString::fromStdString(dir_.File("Vermilux.xml")); }
  std::string Bytes() const { return ReadFileBytes(dir_.File("Vermilux.xml")); }
  void SetBytes(const std::string& bytes) const {
    WriteFileBytes(dir_.File("Vermilux.xml"), bytes);
  }
  // Directory iteration has no fixed order, hence the sort. Comparing the whole listing also
  // reveals temporary files left behind by a save.
  std::vector<std::string> DirEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  vltest::TempDir dir_;
  // Outlives the stores local to a test body, so their saves on destruction are still reported
  // here.
  Reports reports_;
};

// The search resumes one character after each hit, so overlapping hits count too: "aa" in "aaa" is
// found at 0 and 1 and gives 2. The tags searched for here begin with "<" and cannot overlap.
size_t Count(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

TEST_F(XMLRegFile, FirstSaveWritesDeclarationRootAndOnlyTheKeysWritten) {
  {
    TXMLRegistryFile reg(FileName());
    // Existing must not create what it fails to find, so the expected file below has no element
    // for this key.
    EXPECT_FALSE(reg.OpenKey(vl::kKeyViewer, TOpenKeyMode::Existing));
    EXPECT_TRUE(reg.OpenKey(vl::kKeyMain, TOpenKeyMode::MayCreate));
    reg.WriteInteger(vl::kValWinNormLeft, -12);
    reg.WriteBool(vl::kValWinMaximized, true);
    // False is written out as No and not left out, so a reader can tell it from a value that was
    // never set.
    reg.WriteBool(vl::kValShowZoomGrid, false);
    reg.CloseKey();
    EXPECT_TRUE(reg.OpenKey(vl::kKeyDialogs, TOpenKeyMode::MayCreate));
    reg.WriteInteger(vl::kValWinLeft, 2147483647);
    reg.CloseKey();
    EXPECT_FALSE(fs::exists(dir_.File("Vermilux.xml")));  // nothing before the store is freed
  }
  // Keys and values stand in the order they were first written, two blanks deeper per level, with
  // CR LF line ends. Both keys share the one Vermilux element, although they were opened
  // separately.
  EXPECT_EQ(Bytes(),
            "<?xml version=\"1.0\"?>\r\n"
            "<Settings>\r\n"
            "  <Vermilux>\r\n"
            "    <Main>\r\n"
            "      <WinNormLeft>-12</WinNormLeft>\r\n"
            "      <WinMaximized>Yes</WinMaximized>\r\n"
            "      <ShowZoomGrid>No</ShowZoomGrid>\r\n"
            "    </Main>\r\n"
            "    <Dialogs>\r\n"
            "      <WinLeft>2147483647</WinLeft>\r\n"
            "    </Dialogs>\r\n"
            "  </Vermilux>\r\n"
            "</Settings>\r\n");
  EXPECT_TRUE(reports_.saveFailures.empty());
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"Vermilux.xml"});
}

// What a value's text reads as, through each of the three readers.
struct ReadCase {
  const char* Name;
  const char* Stored;  // the element's text as it stands in the file
  // Differs from Stored where the reader resolves escapes or changes line ends.
  const char* AsString;
  int AsInteger;
  bool AsBool;
};

// Combines the fixture with a parameter, so each case runs in its own directory on its own file.
class XMLRegFileRead : public XMLRegFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(XMLRegFileRead, ConvertsTheStoredText) {
  const ReadCase& c = GetParam();
  // The text is put between the tags as it is, so a case must supply it already escaped, as "&lt;"
  // for "<".
  SetBytes(std::string("<Settings><Vermilux><Main><V>") + c.Stored +
           "</V></Main></Vermilux></Settings>");
  TXMLRegistryFile reg(FileName());
  ASSERT_TRUE(reg.OpenKey(vl::kKeyMain, TOpenKeyMode::Existing));
  EXPECT_TRUE(reg.ValueExists("V"));
  EXPECT_EQ(reg.ReadString("V"), QString::fromUtf8(c.AsString));
  EXPECT_EQ(reg.ReadInteger("V"), c.AsInteger);
  EXPECT_EQ(reg.ReadBool("V"), c.AsBool);
}

// Reading as a bool accepts exactly "Yes"; other case or a trailing blank gives false. Reading as
// an integer allows a sign and surrounding blanks, but the rest must be a decimal number that fits
// an int: 2147483647 is read, while 2147483648, "12a" and "0x10" give 0. LF, CR and CR LF all come
// back as CR LF. The smallest value is written as a subtraction because the literal 2147483648
// does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLRegFileRead,
    ::testing::Values(ReadCase{"Yes", "Yes", "Yes", 0, true},
                      ReadCase{"LowerCaseYes", "yes", "yes", 0, false},
                      ReadCase{"UpperCaseYes", "YES", "YES", 0, false},
                      ReadCase{"YesWithBlank", "Yes ", "Yes ", 0, false},
                      ReadCase{"No", "No", "No", 0, false}, ReadCase{"Empty", "", "", 0, false},
                      ReadCase{"SystemColour", "-16777203", "-16777203", -16777203, false},
                      ReadCase{"PlusSign", "+5", "+5", 5, false},
                      ReadCase{"BlanksAround", " 42 ", " 42 ", 42, false},
                      ReadCase{"Largest", "2147483647", "2147483647", 2147483647, false},
                      ReadCase{"Smallest", "-2147483648", "-2147483648", -2147483647 - 1, false},
                      ReadCase{"TooLarge", "2147483648", "2147483648", 0, false},
                      ReadCase{"TooSmall", "-2147483649", "-2147483649", 0, false},
                      ReadCase{"TrailingLetter", "12a", "12a", 0, false},
                      ReadCase{"Hex", "0x10", "0x10", 0, false},
                      ReadCase{"Fraction", "1.5", "1.5", 0, false},
                      ReadCase{"SignOnly", "-", "-", 0, false},
                      ReadCase{"LineFeed", "one\ntwo", "one\r\ntwo", 0, false},
                      ReadCase{"CrLf", "one\r\ntwo", "one\r\ntwo", 0, false},
                      ReadCase{"LoneCr", "one\rtwo", "one\r\ntwo", 0, false},
                      ReadCase{"Escapes", "&lt;a &amp; b&gt;", "<a & b>", 0, false},
                      ReadCase{"Utf8", "Gr\xc3\xbc\xc3\x9f", "Gr\xc3\xbc\xc3\x9f", 0, false}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// Absent values read as an empty text, 0 or false, just as a stored empty text does. ValueExists
// is what tells the two apart.
TEST_F(XMLRegFile, MissingValueOrKeyReadsAsAbsent) {
  SetBytes("<Settings><Vermilux><Main><A>7</A></Main></Vermilux></Settings>");
  TXMLRegistryFile reg(FileName());
  EXPECT_FALSE(reg.ValueExists("A"));  // no current key yet
  EXPECT_EQ(reg.ReadInteger("A"), 0);
  ASSERT_TRUE(reg.OpenKey(vl::kKeyMain, TOpenKeyMode::Existing));
  EXPECT_FALSE(reg.ValueExists("B"));
  EXPECT_EQ(reg.ReadString("B"), QString());
  EXPECT_EQ(reg.ReadInteger("B"), 0);
  EXPECT_FALSE(reg.ReadBool("B"));
  EXPECT_FALSE(reg.ValueExists("Vermilux"));  // a key is not looked for above the current one
  // The path leads through A, which holds the text 7 and has no B below it.
  EXPECT_FALSE(reg.OpenKey("Vermilux\\Main\\A\\B", TOpenKeyMode::Existing));
  // A failed OpenKey also gives up the key that was open before. Main is no longer current, so a
  // caller cannot go on reading there.
  EXPECT_FALSE(reg.HasCurrentKey());
}

// Texts written and read back through a second store, with what the file holds for them.
struct RoundTripCase {
  const char* Name;
  const char* Written;
  // The text expected between the tags, with its escapes.
  const char* InFile;
};

class XMLRegFileRoundTrip : public XMLRegFile,
                            public ::testing::WithParamInterface<RoundTripCase> {};

// The first store must be destroyed before the file is read, because that is when it saves. The
// file's text is checked as well as the value read back, so two errors that cancel out in writing
// and reading would still show.
TEST_P(XMLRegFileRoundTrip, SecondStoreReadsWhatWasWritten) {
  const RoundTripCase& c = GetParam();
  {
    TXMLRegistryFile reg(FileName());
    ASSERT_TRUE(reg.OpenKey(vl::kKeyRecentText, TOpenKeyMode::MayCreate));
    // The stem and the number 1 make the element name RecentText1, which the checks below spell
    // out.
    reg.WriteString(vl::NumberedValueName(vl::kValRecentTextStem, 1), QString::fromUtf8(c.Written));
  }
  EXPECT_NE(Bytes().find(std::string("<RecentText1>") + c.InFile + "</RecentText1>"),
            std::string::npos)
      << Bytes();
  TXMLRegistryFile reg(FileName());
  ASSERT_TRUE(reg.OpenKey(vl::kKeyRecentText, TOpenKeyMode::Existing));
  EXPECT_EQ(reg.ReadString("RecentText1"), QString::fromUtf8(c.Written));
}

// The markup case shows that "<", ">" and "&" are escaped while both kinds of quotes stay as they
// are. Blanks at either end must survive too.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLRegFileRoundTrip,
    ::testing::Values(RoundTripCase{"TwoLines", "first\r\nsecond", "first\r\nsecond"},
                      RoundTripCase{"Markup", "<b> & \"q\" 'a'", "&lt;b&gt; &amp; \"q\" 'a'"},
                      RoundTripCase{"Empty", "", ""},
                      RoundTripCase{"BlanksKept", "  two  ", "  two  "},
                      RoundTripCase{"Utf8", "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// The store starts without a file, so the single OpenKey call has to create the parent keys along
// with the last one.
TEST_F(XMLRegFile, OpenKeyWithCreateMakesEveryLevelInOneCall) {
  {
    TXMLRegistryFile reg(FileName());
    ASSERT_TRUE(reg.OpenKey(vl::kKeyRecentColours, TOpenKeyMode::MayCreate));
    reg.WriteInteger(vl::NumberedValueName(vl::kValColourStem, 0), 255);
  }
  TXMLRegistryFile reg(FileName());
  // Each path is taken from the top and not from the key opened just before. The recent colours
  // come last, so that key is the current one for the read that follows.
  for (const char* path : {"Vermilux", "Vermilux\\Main", vl::kKeyRecentColours})
    EXPECT_TRUE(reg.OpenKey(path, TOpenKeyMode::Existing)) << path;
  EXPECT_EQ(reg.ReadInteger("Colour0"), 255);
  EXPECT_EQ(Count(Bytes(), "<Main>"), 1u);
}

// Writes the value twice in one store and once more in a second store. Each time the text of the
// existing element has to be replaced, with no further element added.
TEST_F(XMLRegFile, WritingAValueAgainLeavesOneElementWithTheLastText) {
  {
    TXMLRegistryFile reg(FileName());
    ASSERT_TRUE(reg.OpenKey(vl::kKeyColourPanel, TOpenKeyMode::MayCreate));
    reg.WriteBool(vl::kValLocked, true);
    reg.WriteBool(vl::kValLocked, false);
  }
  {
    TXMLRegistryFile reg(FileName());
    ASSERT_TRUE(reg.OpenKey(vl::kKeyColourPanel, TOpenKeyMode::MayCreate));
    // The file records no types: the text Yes written as a string is the same as a true written as
    // a bool.
    reg.WriteString(vl::kValLocked, "Yes");
  }
  EXPECT_EQ(Count(Bytes(), "<Locked>"), 1u);
  EXPECT_NE(Bytes().find("<Locked>Yes</Locked>"), std::string::npos);
}

// The second store touches another key, yet it saves the whole file, so it must carry along what
// it read and did not change.
TEST_F(XMLRegFile, EachStoreKeepsWhatEarlierStoresWrote) {
  {
    TXMLRegistryFile reg(FileName());
    ASSERT_TRUE(reg.OpenKey(vl::kKeyMain, TOpenKeyMode::MayCreate));
    reg.WriteInteger(vl::kValWinNormTop, 40);
    reg.WriteBool(vl::kValViewerIsVisible, true);
  }
  {
    TXMLRegistryFile reg(FileName());
    ASSERT_TRUE(reg.OpenKey(vl::kKeyRecentDirs, TOpenKeyMode::MayCreate));
    reg.WriteString(vl::NumberedValueName(vl::kValDirStem, 1), "/home/u/Pictures");
  }
  TXMLRegistryFile reg(FileName());
  ASSERT_TRUE(reg.OpenKey(vl::kKeyMain, TOpenKeyMode::Existing));
  EXPECT_EQ(reg.ReadInteger(vl::kValWinNormTop), 40);
  EXPECT_TRUE(reg.ReadBool(vl::kValViewerIsVisible));
  // Opening another key without CloseKey is allowed; the new key replaces the old one as the
  // current key.
  ASSERT_TRUE(reg.OpenKey(vl::kKeyRecentDirs, TOpenKeyMode::Existing));
  EXPECT_EQ(reg.ReadString("Dir1"), "/home/u/Pictures");
}

// Goes through three ways of having no current key: none opened yet, closed, and lost through a
// failed OpenKey. Each write is dropped without an error.
TEST_F(XMLRegFile, WritesWithoutCurrentKeyAreIgnoredAndSaveNothing) {
  {
    TXMLRegistryFile reg(FileName());
    reg.WriteInteger("A", 1);
    ASSERT_TRUE(reg.OpenKey(vl::kKeyMain, TOpenKeyMode::MayCreate));
    reg.CloseKey();
    reg.WriteInteger("A", 2);
    // Opening a key with MayCreate does not count as a change. As long as no value is written,
    // Modified stays false and no file appears.
    ASSERT_TRUE(reg.OpenKey(vl::kKeyMain, TOpenKeyMode::MayCreate));
    EXPECT_FALSE(reg.OpenKey("Vermilux\\Nowhere", TOpenKeyMode::Existing));
    reg.WriteInteger("A", 3);
    EXPECT_FALSE(reg.Modified());
  }
  EXPECT_FALSE(fs::exists(dir_.File("Vermilux.xml")));
}

// Names go into the file as element names: anything else must not reach it.
TEST_F(XMLRegFile, BadPathsAndNamesAreRefused) {
  {
    TXMLRegistryFile reg(FileName());
    // Refused are empty parts, from a leading, trailing or doubled backslash, and parts with a
    // blank, a digit in front, markup or letters outside ASCII. MayCreate does not help them.
    for (const char* path : {"", "\\", "Vermilux\\", "\\Vermilux", "Vermilux\\\\Main", "Two words",
                             "1st", "a<b", "Gr\xc3\xbc\xc3\x9f"}) {
      // Opened anew in each round, so that the missing current key afterwards is the work of the
      // refused path and not left from the round before.
      ASSERT_TRUE(reg.OpenKey("Vermilux", TOpenKeyMode::MayCreate));
      EXPECT_FALSE(reg.OpenKey(QString::fromUtf8(path), TOpenKeyMode::MayCreate)) << path;
      EXPECT_FALSE(reg.HasCurrentKey());
    }
    ASSERT_TRUE(reg.OpenKey(vl::kKeyMain, TOpenKeyMode::MayCreate));
    // A refused name drops the write without marking the store as modified. The colon is among the
    // refused characters; in XML it separates a namespace prefix.
    for (const char* name : {"", "a b", "9lives", "x&y", "a:b"})
      reg.WriteString(name, "v");
    EXPECT_FALSE(reg.Modified());
    // A leading underscore is allowed, and so are digits after the first character. This is the
    // one write that reaches the file.
    reg.WriteString("_Ok_9", "v");
  }
  EXPECT_EQ(Bytes(),
            "<?xml version=\"1.0\"?>\r\n<Settings>\r\n  <Vermilux>\r\n    <Main>\r\n"
            "      <_Ok_9>v</_Ok_9>\r\n    </Main>\r\n  </Vermilux>\r\n</Settings>\r\n");
}

// Text that is already there keeps its tabs and LF line ends. Only what the store inserts has CR
// LF and two blanks per level, which is why the expected file mixes both styles.
TEST_F(XMLRegFile, AddingToAHandWrittenFileKeepsItsFormatting) {
  SetBytes(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!-- edited by hand -->\n"
      "<Settings>\n"
      "\t<Vermilux>\n"
      "\t\t<Main><ShowZoomGrid>No</ShowZoomGrid></Main>\n"
      "\t\t<Viewer>\n"
      "\t\t\t<Left>10</Left>\n"
      "\t\t</Viewer>\n"
      "\t</Vermilux>\n"
      "</Settings>\n");
  {
    TXMLRegistryFile reg(FileName());
    ASSERT_TRUE(reg.OpenKey(vl::kKeyMain, TOpenKeyMode::MayCreate));
    EXPECT_FALSE(reg.ReadBool(vl::kValShowZoomGrid));
    // Main stands on one line. The new element gets a line of its own after the last child, and
    // the end tag moves down to a line of its own.
    reg.WriteBool(vl::kValWinMaximized, true);
    ASSERT_TRUE(reg.OpenKey(vl::kKeyViewer, TOpenKeyMode::MayCreate));
    // Left exists, so only its text changes, from 10 to 20. Top is new and goes right after Left,
    // ahead of the line break that leads to the end tag.
    reg.WriteInteger(vl::kValLeft, 20);
    reg.WriteInteger(vl::kValTop, 5);
    ASSERT_TRUE(reg.OpenKey(vl::kKeyDialogs, TOpenKeyMode::MayCreate));
    reg.WriteInteger(vl::kValWinLeft, 3);
  }
  EXPECT_EQ(Bytes(),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!-- edited by hand -->\n"
            "<Settings>\n"
            "\t<Vermilux>\n"
            "\t\t<Main><ShowZoomGrid>No</ShowZoomGrid>\r\n"
            "      <WinMaximized>Yes</WinMaximized>\r\n"
            "    </Main>\n"
            "\t\t<Viewer>\n"
            "\t\t\t<Left>20</Left>\r\n"
            "      <Top>5</Top>\n"
            "\t\t</Viewer>\r\n"
            "    <Dialogs>\r\n"
            "      <WinLeft>3</WinLeft>\r\n"
            "    </Dialogs>\n"
            "\t</Vermilux>\n"
            "</Settings>\n");
}

// MayCreate finds both keys here and has nothing to create. Comparing the bytes catches even a
// changed blank.
TEST_F(XMLRegFile, ReadingOnlyLeavesTheFileAlone) {
  const std::string original =
      "<Settings>\r\n <Vermilux><Main><A>1</A></Main></Vermilux></Settings>";
  SetBytes(original);
  {
    TXMLRegistryFile reg(FileName());
    ASSERT_TRUE(reg.OpenKey("Vermilux\\Main", TOpenKeyMode::MayCreate));
    EXPECT_EQ(reg.ReadInteger("A"), 1);
  }
  EXPECT_EQ(Bytes(), original);
}

// Files without a root element are not damaged: the store adds the declaration and root.
struct RootlessCase {
  const char* Name;
  const char* Before;
  // What is expected in front of the root element, not the whole file; the test appends the rest.
  const char* After;
};

class XMLRegFileRootless : public XMLRegFile, public ::testing::WithParamInterface<RootlessCase> {};

TEST_P(XMLRegFileRootless, GetsDeclarationAndRoot) {
  const RootlessCase& c = GetParam();
  // Even an empty file exists and is read, which differs from starting with no file at all. It
  // must not be reported as damaged.
  SetBytes(c.Before);
  {
    TXMLRegistryFile reg(FileName());
    ASSERT_TRUE(reg.OpenKey("Vermilux", TOpenKeyMode::MayCreate));
    reg.WriteInteger("A", 1);
  }
  EXPECT_EQ(Bytes(), std::string(c.After) +
                         "<Settings>\r\n  <Vermilux>\r\n    <A>1</A>\r\n"
                         "  </Vermilux>\r\n</Settings>\r\n");
  EXPECT_TRUE(reports_.damaged.empty());
}

// An existing declaration keeps its encoding, but its version becomes 1.0: the second case goes in
// with 1.1. A line end is added after it when there is none, so the third case keeps its single CR
// LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLRegFileRootless,
    ::testing::Values(RootlessCase{"EmptyFile", "", "<?xml version=\"1.0\"?>\r\n"},
                      RootlessCase{"DeclarationOnly", "<?xml version=\"1.1\" encoding=\"UTF-8\"?>",
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"},
                      RootlessCase{"DeclarationAndLine", "<?xml version=\"1.0\"?>\r\n",
                                   "<?xml version=\"1.0\"?>\r\n"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

struct DamagedCase {
  const char* Name;
  const char* Bytes;
  bool OlderDamagedCopy;  // a damaged file of an earlier run is already kept aside
};

class XMLRegFileDamaged : public XMLRegFile, public ::testing::WithParamInterface<DamagedCase> {};

// The damage is found and the file moved while the store is being constructed. The first checks in
// the block therefore come before any key is opened.
TEST_P(XMLRegFileDamaged, IsKeptAsideAndDefaultsAreUsed) {
  const DamagedCase& c = GetParam();
  SetBytes(c.Bytes);
  const std::string keptAside = dir_.File("Vermilux.xml.damaged");
  // The older copy has to give way: the name must then hold the bytes of this run's file.
  if (c.OlderDamagedCopy) WriteFileBytes(keptAside, "older");
  {
    TXMLRegistryFile reg(FileName());
    ASSERT_EQ(reports_.damaged.size(), 1u);
    EXPECT_EQ(reports_.damaged[0], QString::fromStdString(keptAside));
    EXPECT_EQ(ReadFileBytes(keptAside), c.Bytes);
    EXPECT_FALSE(fs::exists(dir_.File("Vermilux.xml")));
    // The store starts empty, with no key taken over from the part of the damaged file that could
    // still be read.
    EXPECT_FALSE(reg.OpenKey("Vermilux", TOpenKeyMode::Existing));
    ASSERT_TRUE(reg.OpenKey(vl::kKeyMain, TOpenKeyMode::MayCreate));
    EXPECT_FALSE(reg.ValueExists(vl::kValWinNormLeft));
    reg.WriteBool(vl::kValWinMaximized, true);
  }
  EXPECT_EQ(Bytes(),
            "<?xml version=\"1.0\"?>\r\n<Settings>\r\n  <Vermilux>\r\n    <Main>\r\n"
            "      <WinMaximized>Yes</WinMaximized>\r\n    </Main>\r\n  </Vermilux>\r\n"
            "</Settings>\r\n");
  EXPECT_TRUE(reports_.saveFailures.empty());
  // The next store of the run finds a sound file and reports nothing more.
  TXMLRegistryFile again(FileName());
  EXPECT_EQ(reports_.damaged.size(), 1u);
}

// Damaged covers a file that is cut off, has mismatched tags, holds no XML, goes on after its root
// or has an element name that starts with a digit. The first case runs without an older copy, so
// both a free and a taken name are covered.
INSTANTIATE_TEST_SUITE_P(
    Cases, XMLRegFileDamaged,
    ::testing::Values(DamagedCase{"Truncated",
                                  "<?xml version=\"1.0\"?>\r\n<Settings>\r\n  <Vermilux>\r\n",
                                  false},
                      DamagedCase{"MismatchedTags", "<Settings><Vermilux></Main></Settings>", true},
                      DamagedCase{"NotXml", "WinMaximized=Yes\n", true},
                      DamagedCase{"TextAfterRoot", "<Settings></Settings>junk", true},
                      DamagedCase{"TwoRoots", "<Settings/><Settings/>", true},
                      DamagedCase{"BadElementName", "<Settings><1st>x</1st></Settings>", true}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// A file far larger than any settings is not parsed: it is kept aside as damaged, and the
// defaults are used.
TEST_F(XMLRegFile, OversizedFileIsKeptAsideUnread) {
  // 16 << 20 is 16,777,216, so the blanks alone are one byte over that size. The text is
  // well-formed XML, which leaves its size as the reason for refusing it.
  const std::string padding((16 << 20) + 1, ' ');
  SetBytes("<Settings><Vermilux><Main><WinMaximized>Yes</WinMaximized></Main></Vermilux>" +
           padding + "</Settings>");
  {
    TXMLRegistryFile reg(FileName());
    ASSERT_EQ(reports_.damaged.size(), 1u);
    EXPECT_TRUE(reports_.damaged[0].endsWith("Vermilux.xml.damaged"));
    ASSERT_TRUE(reg.OpenKey(vl::kKeyMain, TOpenKeyMode::MayCreate));
    // The file does say Yes for this value, so its absence shows that nothing was taken from the
    // content.
    EXPECT_FALSE(reg.ValueExists(vl::kValWinMaximized));
  }
  // The key was opened but no value written, so no new settings file stands beside the one kept
  // aside.
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"Vermilux.xml.damaged"});
  EXPECT_GT(fs::file_size(dir_.File("Vermilux.xml.damaged")), std::uintmax_t{16} << 20);
}

// ---- failures that need a child process ------------------------------------------------

using vltest::kChildCannotDrop;
using vltest::RunInChild;
using vltest::TChildResult;

// In the child: writes one value, returns 0 when the save failure was reported.
int WriteAndExpectSaveFailure(const QString& fileName, const std::string& text, std::string& out) {
  QString reason;
  int calls = 0;
  // Takes the place of the fixture's hook, in the child's memory alone. It refers to the locals
  // above, so no store may save or open after this function returns, which suits a child about to
  // end.
  TXMLRegistryFile::SetSaveFailureHook([&](const QString& r) {
    reason = r;
    ++calls;
  });
  {
    TXMLRegistryFile reg(fileName);
    // A code of its own, so that a key that cannot be opened is told apart from a save failure
    // that was not reported as expected.
    if (!reg.OpenKey(vl::kKeyMain, TOpenKeyMode::MayCreate)) return 2;
    reg.WriteString(vl::kValWinNormLeft, QString::fromStdString(text));
  }
  out = reason.toStdString();
  // Checked after the block, since the store saves on leaving it. Exactly one report with a reason
  // counts; none or a second one gives 1.
  return calls == 1 && !reason.isEmpty() ? 0 : 1;
}

// Holds the value 1 while the tests try to write something else, so a file replaced in part or in
// whole no longer matches it.
const char kOldFile[] =
    "<?xml version=\"1.0\"?>\r\n<Settings>\r\n  <Vermilux>\r\n    <Main>\r\n"
    "      <WinNormLeft>1</WinNormLeft>\r\n    </Main>\r\n  </Vermilux>\r\n</Settings>\r\n";

// The modes are octal permission bits. The child runs as another user, so the last digit is the
// one that applies to it.
struct PermissionCase {
  const char* Name;
  mode_t DirMode;
  mode_t FileMode;
};

class XMLRegFileNoAccess : public XMLRegFile,
                           public ::testing::WithParamInterface<PermissionCase> {};

TEST_P(XMLRegFileNoAccess, SaveFailureIsReportedAndTheOldFileKept) {
  const PermissionCase& c = GetParam();
  SetBytes(kOldFile);
  fs::permissions(dir_.Path(), static_cast<fs::perms>(c.DirMode));
  fs::permissions(dir_.File("Vermilux.xml"), static_cast<fs::perms>(c.FileMode));
  const QString fileName = FileName();
  // Root is not held back by permission bits, so the child gives up its rights first. Where that
  // is not possible it returns kChildCannotDrop, and the test is skipped.
  const TChildResult child =
      RunInChild([&](std::string& out) { return WriteAndExpectSaveFailure(fileName, "2", out); },
                 {.AsOtherUser = true});
  // Access is restored before the first line that can leave the test; otherwise the file could not
  // be read here, nor the directory cleared.
  fs::permissions(dir_.Path(), fs::perms::owner_all);
  fs::permissions(dir_.File("Vermilux.xml"), fs::perms::owner_read | fs::perms::owner_write);
  if (child.Code == kChildCannotDrop) GTEST_SKIP() << "cannot run a child as user 65534";
  EXPECT_EQ(child.Code, 0) << child.Out;
  std::cout << "reported: " << child.Out << "\n";
  EXPECT_EQ(Bytes(), kOldFile);
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"Vermilux.xml"});
}

// In the first case the file may be written but nothing created beside it, and in the second it is
// the other way round. In the third the old values cannot even be read, so a save would replace
// settings the store never saw.
INSTANTIATE_TEST_SUITE_P(Cases, XMLRegFileNoAccess,
                         ::testing::Values(PermissionCase{"ReadOnlyDirectory", 0555, 0666},
                                           PermissionCase{"ReadOnlyFile", 0777, 0444},
                                           PermissionCase{"UnreadableFile", 0777, 0000}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.Name); });

// A limit on file size takes the place of a full disk. The text of 65,536 characters is sixteen
// times the limit of 4096 bytes, so the write breaks off partway, and neither the old file nor the
// directory may show it.
TEST_F(XMLRegFile, FullDiskReportsFailureAndKeepsTheOldFile) {
  SetBytes(kOldFile);
  const QString fileName = FileName();
  const TChildResult child = RunInChild(
      [&](std::string& out) {
        return WriteAndExpectSaveFailure(fileName, std::string(64 * 1024, 'x'), out);
      },
      {.FileSizeLimit = 4096});
  EXPECT_EQ(child.Code, 0) << child.Out;
  std::cout << "reported: " << child.Out << "\n";
  EXPECT_EQ(Bytes(), kOldFile);
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"Vermilux.xml"});
}

// The mode bits decide, whoever runs the program (root could write the file anyway).
TEST_F(XMLRegFile, WriteProtectedFileIsNotReplaced) {
  SetBytes(kOldFile);
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  // The key can still be opened and the value written to the store. The refusal comes with the
  // save at the end of the block.
  fs::permissions(dir_.File("Vermilux.xml"), readOnly);
  {
    TXMLRegistryFile reg(FileName());
    ASSERT_TRUE(reg.OpenKey(vl::kKeyMain, TOpenKeyMode::MayCreate));
    reg.WriteString(vl::kValWinNormLeft, "2");
  }
  fs::permissions(dir_.File("Vermilux.xml"), fs::perms::owner_read | fs::perms::owner_write);
  // ASSERT, because the next line reads element 0 and needs it to exist.
  ASSERT_EQ(reports_.saveFailures.size(), 1u);
  EXPECT_EQ(reports_.saveFailures[0], "File \"" + FileName() + "\" is write-protected.");
  EXPECT_EQ(Bytes(), kOldFile);
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"Vermilux.xml"});
}

// Opening a FIFO for reading waits for a writer; the child's alarm ends it should it wait.
TEST_F(XMLRegFile, SettingsFileThatIsAFifoIsRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo(dir_.File("Vermilux.xml").c_str(), 0644), 0);
  const QString fileName = FileName();
  const TChildResult child =
      RunInChild([&](std::string& out) { return WriteAndExpectSaveFailure(fileName, "2", out); });
  // A child ended by its alarm reports a signal, so a store that waits fails the test here and
  // does not hang the whole run.
  ASSERT_EQ(child.Signal, 0) << "the store waited on the FIFO";
  EXPECT_EQ(child.Code, 0) << child.Out;
  EXPECT_EQ(child.Out, "Cannot open file \"" + fileName.toStdString() +
                           "\". It is a FIFO (named pipe), not a regular file.");
  // The refused save must not have put a regular file in the FIFO's place either.
  EXPECT_TRUE(fs::is_fifo(dir_.File("Vermilux.xml")));
}

// The result ends in one slash whether or not the directory was passed with one, so callers can
// append a file name directly.
TEST(ProgramDataDir, IsTheExecutableDirectoryWhenWritable) {
  vltest::TempDir dir;
  const QString exeDir = QString::fromStdString(dir.Path().string());
  EXPECT_EQ(vl::ProgramDataDir(exeDir), exeDir + "/");
  EXPECT_EQ(vl::ProgramDataDir(exeDir + "/"), exeDir + "/");
}

TEST(ProgramDataDir, FallsBackToTheUsersConfigDirectory) {
  vltest::TempDir dir;
  // The child runs as another user and has to pass through this directory to reach exe and config.
  chmod(dir.Path().c_str(), 0755);
  fs::create_directory(dir.Path() / "exe");
  fs::create_directory(dir.Path() / "config");
  // 0555 lets the child enter the program's directory but not write in it, which is what forces
  // the fallback. The config directory is open to all, so the fallback itself can succeed.
  fs::permissions(dir.Path() / "exe", static_cast<fs::perms>(0555));
  fs::permissions(dir.Path() / "config", fs::perms::all);
  const QString exeDir = QString::fromStdString((dir.Path() / "exe").string());
  const std::string config = (dir.Path() / "config").string();
  const TChildResult child = RunInChild(
      [&](std::string& out) {
        // Set in the child, so the environment and application name of the test process stay as
        // they are. Qt takes the user's config directory from this variable, and the application
        // name becomes the last part of the path.
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        QCoreApplication::setApplicationName("Vermilux");
        out = vl::ProgramDataDir(exeDir).toStdString();
        return 0;
      },
      {.AsOtherUser = true});
  fs::permissions(dir.Path() / "exe", fs::perms::owner_all);
  if (child.Code == kChildCannotDrop) GTEST_SKIP() << "cannot run a child as user 65534";
  EXPECT_EQ(child.Code, 0);
  EXPECT_EQ(child.Out, config + "/Vermilux/");
  // The directory must have been created by the call and not just named, since the test made no
  // more than its parent.
  EXPECT_TRUE(fs::is_directory(config + "/Vermilux"));
}

// The bin directory is writable here, so write access does not decide this case. The desktop file
// in the neighbouring share/applications marks the program as installed and sends its data to the
// user's directory.
TEST(ProgramDataDir, IsTheUsersConfigDirectoryForAnInstalledCopy) {
  vltest::TempDir dir;
  fs::create_directories(dir.Path() / "bin");
  fs::create_directories(dir.Path() / "share/applications");
  // The file holds a single line feed, so its presence under this name is what counts, not its
  // content. The temporary stream closes it at the end of the statement.
  std::ofstream(dir.Path() / "share/applications/org.vermilux.Vermilux.desktop") << "\n";
  const QString exeDir = QString::fromStdString((dir.Path() / "bin").string());
  const std::string config = (dir.Path() / "config").string();
  const auto child = vltest::RunInChild([&](std::string& out) {
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    QCoreApplication::setApplicationName("Vermilux");
    out = vl::ProgramDataDir(exeDir).toStdString();
    return 0;
  });
  EXPECT_EQ(child.Code, 0);
  EXPECT_EQ(child.Out, config + "/Vermilux/");
  // Nothing may be left in the program's directory, not even a file made to try whether it can be
  // written.
  EXPECT_TRUE(fs::is_empty(dir.Path() / "bin"));
}

}  // namespace
