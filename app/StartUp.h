// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The program's entry values: the command-line parameters and the operating-system text of
/// the About box. Widget-free, so that the parsing is tested on its own.

#include <QLocale>
#include <QString>
#include <QStringList>

namespace vl {

enum class TAppParamFlag : unsigned {
  Debug = 1u << 0,
  NoSplash = 1u << 1,
  PictureFiles = 1u << 2,  ///< picture files were named (one-shot, cleared by the first show)
  Directory = 1u << 3,     ///< a directory was named (one-shot, cleared by the first show)
};

/// What the command line asked for: switches, picture files and one directory.
class TAppParams {
 public:
  void IncludeFlag(TAppParamFlag flag) { flags_ |= static_cast<unsigned>(flag); }
  void ExcludeFlag(TAppParamFlag flag) { flags_ &= ~static_cast<unsigned>(flag); }
  bool HasFlag(TAppParamFlag flag) const { return (flags_ & static_cast<unsigned>(flag)) != 0; }

  /// Appends the name unless an equal name, letter case ignored, is already listed.
  void AddFile(const QString& fileName);
  int FileCount() const { return static_cast<int>(files_.size()); }
  /// The name at index, or an empty string outside 0 .. FileCount() - 1.
  QString FileAt(int index) const;

  QString Directory() const { return directory_; }
  void SetDirectory(const QString& directory) { directory_ = directory; }

 private:
  unsigned flags_ = 0;
  QStringList files_;
  QString directory_;
};

/// True when the file exists and its extension is a picture file's (PictureExtensions) in any
/// case.
bool IsPictureFileName(const QString& fileName);

/// The path made absolute from the working directory, with ".", ".." and doubled
/// separators taken out.
QString AbsoluteCleanPath(const QString& path);

/// Reads the arguments (the program's own path excluded) into params; pictures and the
/// directory are kept as absolute clean paths.
void ParseCommandLine(const QStringList& arguments, TAppParams& params);

/// Descriptors the program wants free at start-up: the display connection, the event loop's
/// wake-ups, fonts, the workers' files.
inline constexpr int kStartUpDescriptors = 64;

/// Why the program cannot run in this process, in plain words, or empty when it can: no
/// thread can be started (the toolkit would wait for its own for good), or too few files may
/// be open. A descriptor limit below kStartUpDescriptors is raised first where the hard limit
/// allows.
QString StartUpObstacle();

/// The one parameters object of the run.
TAppParams& AppParams();

/// The About box's operating-system lines.
struct TOSDescription {
  QString Name;    ///< kernel name and release, "Linux 6.1.0-18-amd64"
  QString Build;   ///< the kernel's version text
  QString Memory;  ///< total memory in KB with the locale's thousands separators, then " KB"
};

/// Fills the description from the platform; false (all texts empty) when it cannot be read.
bool GetOSDescription(TOSDescription& description);

/// "1,234,567 KB" for a total of bytes in the given locale (rounded to whole KB).
QString MemoryText(unsigned long long totalBytes, const QLocale& locale);

}  // namespace vl
