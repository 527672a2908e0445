// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
/// The program's settings as windows and dialogs see them: keys by their backslash path
/// ("Vermilux\Viewer"), each holding named values. The key and value names are in
/// controls/SettingsKeys.h. Whoever makes a window or dialog hands it an opener; the program's
/// own opens the settings file (app/XMLSettingsStore).

#include <functional>
#include <memory>

#include <QString>

namespace vl {

/// How `OpenKey` treats the missing elements of a path.
enum class TOpenKeyMode {
  Existing,   ///< stop at the first missing key (for reading)
  MayCreate,  ///< add the missing keys (for writing)
};

class TSettingsStore {
 public:
  virtual ~TSettingsStore() = default;
  /// Makes the key current; false when it is missing and may not be created.
  virtual bool OpenKey(const QString& path, TOpenKeyMode mode) = 0;
  virtual bool ValueExists(const QString& name) const = 0;
  /// Missing values read as empty, 0 and false.
  virtual QString ReadString(const QString& name) const = 0;
  virtual int ReadInteger(const QString& name) const = 0;
  virtual bool ReadBool(const QString& name) const = 0;
  virtual void WriteString(const QString& name, const QString& text) = 0;
  virtual void WriteInteger(const QString& name, int value) = 0;
  virtual void WriteBool(const QString& name, bool value) = 0;
};

/// Opens the settings for one read or one write (written back when the store is freed); none
/// when there are none. An empty opener means no settings: defaults are used, nothing is kept.
using TSettingsOpener = std::function<std::unique_ptr<TSettingsStore>()>;

/// The store the opener gives, or none for an empty opener.
inline std::unique_ptr<TSettingsStore> OpenSettings(const TSettingsOpener& opener) {
  return opener ? opener() : nullptr;
}

}  // namespace vl
