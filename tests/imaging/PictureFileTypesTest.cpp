// SPDX-License-Identifier: GPL-3.0-or-later
// The file lists that cannot be made from the file-type table at run time (the desktop entry,
// the metadata, the manual pages and the README) name every type the table has.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "imaging/PictureCodecs.h"

namespace {

using namespace vl;

// A file that cannot be opened gives an empty string, so the searches below fail on it and no
// missing file passes unnoticed.
std::string SourceFile(const std::string& relative) {
  std::ifstream in(std::string(VL_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The word boundary keeps a short extension from being found inside a longer one: "tif" matches
// ".tif" but not ".tiff". The extension goes into the pattern as it is, so it must hold no
// characters special to a regular expression.
bool MentionsExtension(const std::string& text, const std::string& ext) {
  return std::regex_search(text, std::regex("\\." + ext + "\\b", std::regex::icase));
}

TEST(PictureFileTypes, DesktopEntryAndMetadataListEveryMediaType) {
  const std::string desktop = SourceFile("resources/desktop/org.vermilux.Vermilux.desktop");
  const std::string metainfo = SourceFile("resources/desktop/org.vermilux.Vermilux.metainfo.xml");
  std::smatch mimeLine;
  // The leading newline ties the key to the start of a line, and the class stops the capture at
  // that line's end.
  ASSERT_TRUE(std::regex_search(desktop, mimeLine, std::regex("\nMimeType=([^\n]*)")));
  // The added semicolon lets the first entry be found like the others: "image/png;image/bmp;"
  // becomes ";image/png;image/bmp;". The last entry needs its own closing semicolon in the file.
  const std::string mimeTypes = ";" + mimeLine[1].str();
  for (const TPictureFileType& type : PictureFileTypes()) {
    std::stringstream list(type.MimeTypes);
    for (std::string mime; std::getline(list, mime, ',');) {
      EXPECT_NE(mimeTypes.find(";" + mime + ";"), std::string::npos)
          << mime << " missing from the desktop entry";
      EXPECT_NE(metainfo.find("<mediatype>" + mime + "</mediatype>"), std::string::npos)
          << mime << " missing from the metadata";
    }
  }
}

TEST(PictureFileTypes, ManualPagesAndReadmeNameEveryExtension) {
  const std::string editor = SourceFile("docs/man/vermilux.1");
  const std::string cli = SourceFile("docs/man/vermilux-cli.1");
  const std::string readme = SourceFile("README.md");
  for (const TPictureFileType& type : PictureFileTypes())
    for (const std::string& ext : ExtensionsOf(type)) {
      EXPECT_TRUE(MentionsExtension(editor, ext)) << "." << ext << " missing from vermilux.1";
      EXPECT_TRUE(MentionsExtension(readme, ext)) << "." << ext << " missing from README.md";
      // The command-line manual has to name only the extensions whose format can be written; the
      // other two texts must name them all.
      if (CanWriteFormat(type.Format)) {
        EXPECT_TRUE(MentionsExtension(cli, ext)) << "." << ext << " missing from vermilux-cli.1";
      }
    }
}

TEST(PictureFileTypes, ExtensionsMatchInAnyLetterCaseAndSaveByTheirFormat) {
  for (const TPictureFileType& type : PictureFileTypes())
    for (const std::string& ext : ExtensionsOf(type)) {
      std::string upper = ext;
      // The cast to unsigned char matters because toupper is undefined for negative values other
      // than EOF.
      for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_TRUE(IsPictureExtension(ext)) << ext;
      EXPECT_TRUE(IsPictureExtension(upper)) << upper;
      if (CanWriteFormat(type.Format)) {
        EXPECT_EQ(SaveFormatOfExtension(upper), type.Format) << upper;
        EXPECT_EQ(SaveFormatOfExtension(ext), type.Format) << ext;
      } else {
        // A format that can be read but not written must give no save format, although its
        // extension still counts as a picture's.
        EXPECT_EQ(SaveFormatOfExtension(upper), std::nullopt) << upper;
      }
    }
  EXPECT_FALSE(IsPictureExtension("txt"));
  EXPECT_FALSE(IsPictureExtension(""));
}

}  // namespace
