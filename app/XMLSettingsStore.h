// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The settings file seen through the windows' and dialogs' store.

#include <memory>

#include "app/XMLRegFile.h"
#include "controls/SettingsStore.h"

namespace vl {

// Adapts the XML settings file to the store interface by passing each call on to the file object
// it owns. Its lifetime is therefore one load and at most one save: constructing it reads the
// file, and destroying it writes the file back if a value was set.
class TXMLSettingsStore : public TSettingsStore {
 public:
  explicit TXMLSettingsStore(const QString& fileName) : file_(fileName) {}
  bool OpenKey(const QString& path, TOpenKeyMode mode) override {
    // After false there is no current key: reads then give empty, 0 or false, and writes are
    // dropped.
    return file_.OpenKey(path, mode);
  }
  bool ValueExists(const QString& name) const override { return file_.ValueExists(name); }
  QString ReadString(const QString& name) const override { return file_.ReadString(name); }
  int ReadInteger(const QString& name) const override { return file_.ReadInteger(name); }
  bool ReadBool(const QString& name) const override { return file_.ReadBool(name); }
  void WriteString(const QString& name, const QString& text) override {
    file_.WriteString(name, text);
  }
  void WriteInteger(const QString& name, int value) override { file_.WriteInteger(name, value); }
  void WriteBool(const QString& name, bool value) override { file_.WriteBool(name, value); }

 private:
  TXMLRegistryFile file_;
};

/// Opens the settings file at fileName for each use.
inline TSettingsOpener XMLSettingsOpener(const QString& fileName) {
  return [fileName] { return std::make_unique<TXMLSettingsStore>(fileName); };
}

}  // namespace vl
