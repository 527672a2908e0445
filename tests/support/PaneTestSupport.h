#pragma once
// Shared helpers of the pane tests: settings kept in memory, and a main frame with a side bar
// whose docking panel the panes dock into.

#include <map>
#include <memory>

#include <QHBoxLayout>
#include <QString>
#include <QWidget>

#include "controls/DockingPnl.h"
#include "controls/VLPinnedFrm.h"

namespace vl::test {

/// Key paths to value names to values, as text; what the panes read and write.
class MemorySettings {
 public:
  using TValues = std::map<QString, QString>;

  TPaneSettingsOpener Opener() {
    return [this] { return std::make_unique<Store>(*this); };
  }
  TValues& Key(const QString& path) { return keys_[path]; }
  bool HasKey(const QString& path) const { return keys_.count(path) > 0; }

 private:
  class Store : public TPaneSettingsStore {
   public:
    explicit Store(MemorySettings& owner) : owner_(owner) {}
    bool OpenKey(const QString& path, TPaneKeyOpen mode) override {
      if (mode == TPaneKeyOpen::Existing && !owner_.HasKey(path)) return false;
      key_ = &owner_.keys_[path];
      return true;
    }
    bool ValueExists(const QString& name) const override { return key_->count(name) > 0; }
    int ReadInteger(const QString& name) const override { return key_->at(name).toInt(); }
    bool ReadBool(const QString& name) const override { return key_->at(name) == "Yes"; }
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

  std::map<QString, TValues> keys_;
};

/// A main frame at (100, 50) (its window's top-left) of 800 x 500 (its client area), with a
/// docking panel of 90 x 400 at its right.
struct FrameWithPanel {
  FrameWithPanel() {
    Frame.resize(800, 500);
    Frame.move(100, 50);
    auto* row = new QHBoxLayout(&Frame);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    Panel = new TDockingPanel(&Frame);
    Panel->SetBevelOuter(TPanelBevel::None);
    Panel->setFixedSize(90, 400);
    row->addWidget(Panel, 0, Qt::AlignTop);
    Frame.show();
  }
  QWidget Frame;
  TDockingPanel* Panel = nullptr;
};

}  // namespace vl::test
