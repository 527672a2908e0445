// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/XMLRegFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/VersionInfo.h"
#include "imaging/SafeFile.h"
#include "imaging/XBitmap.h"

namespace vl {

namespace {

constexpr char kRootName[] = "Settings";
constexpr char kLineBreak[] = "\r\n";
constexpr char kDamagedSuffix[] = ".damaged";
constexpr qint64 kMaxSettingsFileSize = 16 << 20;
constexpr int kIndentPerLevel = 2;

// No parse_eol: the whitespace between elements is kept byte for byte (CR LF stays CR LF), so
// an existing file is written back as it was read. ReadString does the line-break
// normalisation that XML parsing would otherwise do. parse_fragment keeps the line breaks
// around the root element, which pugixml drops in document mode; CheckWellFormed makes up for
// what fragment mode lets through.
constexpr unsigned kParseOptions = pugi::parse_cdata | pugi::parse_escapes |
                                   pugi::parse_wconv_attribute | pugi::parse_ws_pcdata |
                                   pugi::parse_declaration | pugi::parse_doctype |
                                   pugi::parse_comments | pugi::parse_pi | pugi::parse_fragment;
// The declaration is a node of the tree (added only to a new document), so pugixml must not
// invent one; format_raw writes the tree's own whitespace and nothing else.
constexpr unsigned kSaveFormat = pugi::format_raw | pugi::format_no_declaration;

TXMLRegistryFile::TSaveFailureHook& SaveFailureHook() {
  static TXMLRegistryFile::TSaveFailureHook hook;
  return hook;
}

TXMLRegistryFile::TDamagedFileHook& DamagedFileHook() {
  static TXMLRegistryFile::TDamagedFileHook hook;
  return hook;
}

bool IsBlank(const char* text) {
  for (; *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n') return false;
  return true;
}

// Names go into the file as element names unchanged, so a bad one would make the next start
// find a damaged file: only letters, digits and underscores, not a digit first.
bool IsElementName(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() >= '0' && name.front() <= '9') return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  return true;
}

// Fragment mode accepts text beside the root and several roots; a settings file is one root
// element with only blanks, comments and processing instructions around it. No element at all
// (an empty file, a lone declaration) is a document still without its root.
bool CheckWellFormed(const pugi::xml_parse_result& result, const pugi::xml_document& doc,
                     QString& problem) {
  if (!result) {
    problem = QString::fromUtf8(result.description());
    return false;
  }
  int elements = 0;
  for (pugi::xml_node node = doc.first_child(); node; node = node.next_sibling()) {
    if (node.type() == pugi::node_element) {
      ++elements;
    } else if ((node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) &&
               !IsBlank(node.value())) {
      problem = QStringLiteral("Text outside the root element");
      return false;
    }
  }
  if (elements > 1) {
    problem = QStringLiteral("More than one root element");
    return false;
  }
  return true;
}

int DepthBelowRoot(pugi::xml_node node) {
  int depth = -1;
  for (; node && node.type() != pugi::node_document; node = node.parent())
    ++depth;
  return depth;
}

std::string LineAndIndent(int depth) {
  return kLineBreak + std::string(static_cast<size_t>(depth * kIndentPerLevel), ' ');
}

// Appends an element on a line of its own. A key also gets the line break before its closing
// tag, so that its own children later go in front of it:
//   <Parent>                      <Parent>
//     <Old>1</Old>        -->       <Old>1</Old>
//   </Parent>                       <New>
//                                   </New>
//                                 </Parent>
pugi::xml_node AddElement(pugi::xml_node parent, const char* name, bool isKey) {
  const int parentDepth = DepthBelowRoot(parent);
  pugi::xml_node element;
  pugi::xml_node last = parent.last_child();
  if (last.type() == pugi::node_pcdata && IsBlank(last.value())) {
    // The blanks before the parent's closing tag stay where they are, after the new element.
    parent.insert_child_before(pugi::node_pcdata, last)
        .set_value(LineAndIndent(parentDepth + 1).c_str());
    element = parent.insert_child_before(name, last);
  } else {
    parent.append_child(pugi::node_pcdata).set_value(LineAndIndent(parentDepth + 1).c_str());
    element = parent.append_child(name);
    parent.append_child(pugi::node_pcdata).set_value(LineAndIndent(parentDepth).c_str());
  }
  if (isKey)
    element.append_child(pugi::node_pcdata).set_value(LineAndIndent(parentDepth + 1).c_str());
  return element;
}

// XML turns CR LF and a lone CR into LF; the program's texts use CR LF.
QString WithCrLf(const char* text) {
  std::string out;
  for (const char* p = text; *p; ++p) {
    if (*p == '\r') {
      if (p[1] == '\n') ++p;
      out += kLineBreak;
    } else if (*p == '\n') {
      out += kLineBreak;
    } else {
      out += *p;
    }
  }
  return QString::fromStdString(out);
}

bool ParseInt32(const QString& text, int& value) {
  const QByteArray digits = text.trimmed().toLatin1();
  const char* p = digits.constData();
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  if (*p == '\0') return false;
  long long magnitude = 0;
  for (; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    magnitude = magnitude * 10 + (*p - '0');
    if (magnitude > 2147483648LL) return false;
  }
  if (!negative && magnitude > 2147483647LL) return false;
  value = static_cast<int>(negative ? -magnitude : magnitude);
  return true;
}

QString ErrnoText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// Write errors are kept by the file's stream and reported by Commit, so that no exception
// passes through pugixml.
class TSafeFileWriter : public pugi::xml_writer {
 public:
  explicit TSafeFileWriter(TSafeFile& file) : file_(file) {}
  void write(const void* data, size_t size) override { std::fwrite(data, 1, size, file_.Stream()); }

 private:
  TSafeFile& file_;
};

}  // namespace

TXMLRegistryFile::TXMLRegistryFile(const QString& fileName) : fileName_(fileName) {
  if (!fileName_.isEmpty()) Load();
  AddRootWhenMissing();
}

TXMLRegistryFile::~TXMLRegistryFile() {
  if (!modified_ || fileName_.isEmpty()) return;
  try {
    QString reason;
    if (!Save(reason) && SaveFailureHook()) SaveFailureHook()(reason);
  } catch (...) {
    // Freeing a store never fails; the values written through it are lost.
  }
}

void TXMLRegistryFile::Load() {
  if (!QFileInfo::exists(fileName_)) return;
  QFile file;
  try {
    const int fd = OpenInputFile(QFile::encodeName(fileName_).toStdString());
    file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
  } catch (const EFOpenError& e) {
    // Starting empty is fine for reading, but saving would replace a file we never saw.
    saveBlockedReason_ = QString::fromLocal8Bit(e.what());
    return;
  }
  // Settings are a few kilobytes; a file far larger is not ours to parse (it would cost the
  // start-up seconds and gigabytes), and is kept aside like a damaged one.
  const QByteArray bytes = file.read(kMaxSettingsFileSize + 1);
  if (file.error() != QFileDevice::NoError) {
    saveBlockedReason_ = QStringLiteral("%1 could not be read: %2")
                             .arg(QDir::toNativeSeparators(fileName_), file.errorString());
    return;
  }
  file.close();
  if (bytes.size() > kMaxSettingsFileSize) {
    KeepAside(QStringLiteral("it is larger than %1 MB").arg(kMaxSettingsFileSize >> 20));
    return;
  }

  const pugi::xml_parse_result result = document_.load_buffer(
      bytes.constData(), static_cast<size_t>(bytes.size()), kParseOptions, pugi::encoding_auto);
  QString problem;
  if (CheckWellFormed(result, document_, problem)) return;
  // A broken file leaves a partial tree; start over.
  document_.reset();
  KeepAside(problem);
}

// Keeps a file that cannot be used for the user; rename(2) replaces an older damaged copy in
// one step.
void TXMLRegistryFile::KeepAside(const QString& problem) {
  const QString keptAside = fileName_ + kDamagedSuffix;
  if (std::rename(QFile::encodeName(fileName_).constData(),
                  QFile::encodeName(keptAside).constData()) != 0) {
    const int renameError = errno;
    saveBlockedReason_ =
        QStringLiteral("%1 is damaged (%2) and could not be kept aside: %3")
            .arg(QDir::toNativeSeparators(fileName_), problem, ErrnoText(renameError));
    return;
  }
  SyncDirectory(QFile::encodeName(QFileInfo(fileName_).absolutePath()).toStdString());
  if (DamagedFileHook()) DamagedFileHook()(keptAside);
}

void TXMLRegistryFile::AddRootWhenMissing() {
  if (document_.document_element()) return;
  pugi::xml_node declaration = document_.first_child();
  if (declaration.type() != pugi::node_declaration) {
    declaration = document_.prepend_child(pugi::node_declaration);
    document_.insert_child_after(pugi::node_pcdata, declaration).set_value(kLineBreak);
  }
  pugi::xml_attribute version = declaration.attribute("version");
  if (!version) version = declaration.prepend_attribute("version");
  version.set_value("1.0");
  const pugi::xml_node last = document_.last_child();
  const char* lastText = last.value();
  const size_t lastLength = std::strlen(lastText);
  if (last.type() != pugi::node_pcdata || lastLength == 0 || lastText[lastLength - 1] != '\n')
    document_.append_child(pugi::node_pcdata).set_value(kLineBreak);
  document_.append_child(kRootName);
  document_.append_child(pugi::node_pcdata).set_value(kLineBreak);
}

bool TXMLRegistryFile::Save(QString& reason) const {
  if (!saveBlockedReason_.isEmpty()) {
    reason = saveBlockedReason_;
    return false;
  }
  try {
    TSafeFile file(QFile::encodeName(fileName_).toStdString());
    TSafeFileWriter writer(file);
    document_.save(writer, "", kSaveFormat, pugi::encoding_utf8);
    file.Commit();
  } catch (const EXBitmapError& e) {
    reason = QString::fromLocal8Bit(e.what());
    return false;
  }
  return true;
}

bool TXMLRegistryFile::OpenKey(const QString& path, TOpenKeyMode mode) {
  currentKey_ = pugi::xml_node();
  if (path.isEmpty()) return false;
  const QStringList names = path.split('\\');
  for (const QString& name : names)
    if (!IsElementName(name.toStdString())) return false;
  pugi::xml_node key = document_.document_element();
  for (const QString& name : names) {
    const std::string utf8 = name.toStdString();
    pugi::xml_node child = key.child(utf8.c_str());
    if (!child) {
      if (mode != TOpenKeyMode::MayCreate) return false;
      child = AddElement(key, utf8.c_str(), true);
    }
    key = child;
  }
  currentKey_ = key;
  return true;
}

void TXMLRegistryFile::CloseKey() {
  currentKey_ = pugi::xml_node();
}

bool TXMLRegistryFile::ValueExists(const QString& name) const {
  if (!currentKey_) return false;
  return currentKey_.child(name.toStdString().c_str());
}

QString TXMLRegistryFile::ReadString(const QString& name) const {
  if (!currentKey_) return QString();
  const pugi::xml_node value = currentKey_.child(name.toStdString().c_str());
  if (!value) return QString();
  return WithCrLf(value.text().get());
}

int TXMLRegistryFile::ReadInteger(const QString& name) const {
  int value = 0;
  return ParseInt32(ReadString(name), value) ? value : 0;
}

bool TXMLRegistryFile::ReadBool(const QString& name) const {
  return TextToBool(ReadString(name));
}

void TXMLRegistryFile::WriteString(const QString& name, const QString& text) {
  if (!currentKey_) return;
  const std::string utf8Name = name.toStdString();
  if (!IsElementName(utf8Name)) return;
  pugi::xml_node value = currentKey_.child(utf8Name.c_str());
  if (!value) value = AddElement(currentKey_, utf8Name.c_str(), false);
  while (pugi::xml_node child = value.first_child())
    value.remove_child(child);
  value.append_child(pugi::node_pcdata).set_value(text.toStdString().c_str());
  modified_ = true;
}

void TXMLRegistryFile::WriteInteger(const QString& name, int value) {
  WriteString(name, QString::number(value));
}

void TXMLRegistryFile::WriteBool(const QString& name, bool value) {
  WriteString(name, BoolToText(value));
}

QString TXMLRegistryFile::BoolToText(bool value) const {
  return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

bool TXMLRegistryFile::TextToBool(const QString& text) const {
  return text == u"Yes";
}

void TXMLRegistryFile::SetSaveFailureHook(TSaveFailureHook hook) {
  SaveFailureHook() = std::move(hook);
}

void TXMLRegistryFile::SetDamagedFileHook(TDamagedFileHook hook) {
  DamagedFileHook() = std::move(hook);
}

namespace {

// True when exeDir (ending in "/") is the bin/ of an installation: our desktop entry lies in
// the data directory beside it.
bool IsInstalledCopy(const QString& exeDir) {
  return QFileInfo::exists(exeDir + QStringLiteral(VL_DATADIR_FROM_BINDIR "/applications/") +
                           kDesktopId + QStringLiteral(".desktop"));
}

}  // namespace

QString ProgramDataDir(const QString& exeDir) {
  QString dir = exeDir;
  if (!dir.endsWith('/')) dir += '/';
  // An installed copy shares its bin/ with other programs, and one run by root could write
  // there: its files always go to the user's directory.
  // access(2) also says no for a read-only mount, which the permission bits do not show.
  if (!IsInstalledCopy(dir) && ::access(QFile::encodeName(dir).constData(), W_OK) == 0) return dir;
  QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  QDir().mkpath(config);
  if (!config.endsWith('/')) config += '/';
  return config;
}

QString SettingsFilePath() {
  static const QString path =
      ProgramDataDir(QCoreApplication::applicationDirPath()) + QStringLiteral("Vermilux.xml");
  return path;
}

}  // namespace vl
