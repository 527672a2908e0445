// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings kept in memory for the tests of windows and dialogs that keep settings.

#include <map>
#include <memory>

#include <QString>

#include "controls/SettingsStore.h"

namespace vl::test {

/// Key paths to value names to values, as text, as the program's file keeps them; what windows
/// and dialogs read and write through the store its opener gives.
class MemorySettings {
 public:
  using TValues = std::map<QString, QString>;
  using TKeys = std::map<QString, TValues>;

  TSettingsOpener Opener() {
    return [this] { return std::make_unique<Store>(*this); };
  }
  TValues& Key(const QString& path) { return keys_[path]; }
  bool HasKey(const QString& path) const { return keys_.count(path) > 0; }
  TKeys& Keys() { return keys_; }

 private:
  class Store : public TSettingsStore {
   public:
    explicit Store(MemorySettings& owner) : owner_(owner) {}
    bool OpenKey(const QString& path, TOpenKeyMode mode) override {
      if (mode == TOpenKeyMode::Existing && !owner_.HasKey(path)) return false;
      key_ = &owner_.keys_[path];
      return true;
    }
    bool ValueExists(const QString& name) const override { return key_->count(name) > 0; }
    int ReadInteger(const QString& name) const override { return key_->at(name).toInt(); }
    bool ReadBool(const QString& name) const override { return key_->at(name) == "Yes"; }
    QString ReadString(const QString& name) const override { return key_->at(name); }
    void WriteString(const QString& name, const QString& text) override { (*key_)[name] = text; }
    void WriteInteger(const QString& name, int value) override {
      (*key_)[name] = QString::number(value);
    }
    void WriteBool(const QString& name, bool value) override {
      (*key_)[name] = value ? "Yes" : "No";
    }

   private:
    MemorySettings& owner_;
    TValues* key_ = nullptr;
  };

  TKeys keys_;
};

}  // namespace vl::test
