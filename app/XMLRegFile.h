// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The settings store: one XML file seen as a registry-like tree of keys holding named values.
///
/// A store lives for one use site: create it on the file, open a key, read or write values,
/// close the key, free the store. Freeing saves the whole document when anything was written.
/// The file looks like this (CR LF line ends, two blanks per level below the root):
///
///   <?xml version="1.0"?>
///   <Settings>
///     <Vermilux>              key "Vermilux"
///       <Main>                key "Vermilux\Main"
///         <WinMaximized>Yes</WinMaximized>      value "WinMaximized"
///       </Main>
///     </Vermilux>
///   </Settings>
///
/// Elements that were in the file are written back exactly as they were read, whitespace
/// included; only added elements get the indentation above. Widget-free: failures reach the
/// user through hooks the application sets.

#include <functional>

#include <QString>

#include <pugixml.hpp>

#include "controls/SettingsStore.h"

namespace vl {

class TXMLRegistryFile {
 public:
  /// Receives the reason a save failed ("Permission denied", ...).
  using TSaveFailureHook = std::function<void(const QString& reason)>;
  /// Receives the full path a damaged settings file was moved to.
  using TDamagedFileHook = std::function<void(const QString& keptAsidePath)>;

  /// Loads the file when it exists. A file that is not well-formed XML is renamed to the same
  /// name plus ".damaged" (replacing an older damaged copy), reported through the damaged-file
  /// hook, and the store starts from an empty document. An empty file name gives a store that
  /// never saves.
  explicit TXMLRegistryFile(const QString& fileName);
  /// Saves the document when a value was written; a failure goes to the save-failure hook.
  virtual ~TXMLRegistryFile();
  TXMLRegistryFile(const TXMLRegistryFile&) = delete;
  TXMLRegistryFile& operator=(const TXMLRegistryFile&) = delete;

  /// Makes the key at the backslash-separated path (below the root) current. False, with no
  /// current key, when the path is empty, has an empty component or a name that is not an
  /// element name, or (in `Existing` mode) when a key on the way is missing.
  bool OpenKey(const QString& path, TOpenKeyMode mode);
  void CloseKey();
  bool HasCurrentKey() const { return !currentKey_.empty(); }

  bool ValueExists(const QString& name) const;
  /// The value's text with every line break as CR LF; empty when there is no such value.
  virtual QString ReadString(const QString& name) const;
  /// The text as a 32-bit signed decimal number (blanks around it allowed); 0 when the value
  /// is missing or is not such a number.
  int ReadInteger(const QString& name) const;
  /// True only when the text is exactly "Yes".
  bool ReadBool(const QString& name) const;

  /// Sets the value's text, adding the value when missing. Ignored without a current key or
  /// when the name is not an element name (letters, digits, underscores, not a digit first).
  virtual void WriteString(const QString& name, const QString& text);
  void WriteInteger(const QString& name, int value);
  void WriteBool(const QString& name, bool value);

  virtual QString BoolToText(bool value) const;
  virtual bool TextToBool(const QString& text) const;

  const QString& FileName() const { return fileName_; }
  bool Modified() const { return modified_; }

  /// Hooks for the whole program; an unset hook is not called. Hooks must not throw.
  static void SetSaveFailureHook(TSaveFailureHook hook);
  static void SetDamagedFileHook(TDamagedFileHook hook);

 private:
  void Load();
  void KeepAside(const QString& problem);
  void AddRootWhenMissing();
  bool Save(QString& reason) const;

  pugi::xml_document document_;
  pugi::xml_node currentKey_;
  QString fileName_;
  bool modified_ = false;
  /// Set when the file on disk must not be replaced (it could not be read, or a damaged file
  /// could not be moved aside); a save then fails with this reason.
  QString saveBlockedReason_;
};

/// The directory of the program's own files, ending in "/": exeDir when it is writable and not
/// an installation's, otherwise the per-user configuration directory, created when missing.
QString ProgramDataDir(const QString& exeDir);

/// Full path of "Vermilux.xml" in the program's data directory for the executable's
/// directory. Needs the application object; the answer is kept for the rest of the run.
QString SettingsFilePath();

}  // namespace vl
