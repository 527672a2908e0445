// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail grid's keys beyond moving about: looking at the pictures.
#include "browser/VLBrwsrChildWn.h"

namespace vl {

void TVLBrowserChildWn::GridKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  // The keypad's Enter carries the keypad modifier; it is the same key.
  modifiers &= ~Qt::KeypadModifier;
  if (modifiers == Qt::AltModifier) {
    ShowFocusedProperties();
    return;
  }
  if (modifiers == Qt::ShiftModifier) {
    OpenSelected();
    return;
  }
  const int index = FocusedIndex();
  if (modifiers != Qt::NoModifier || index < 0 || index >= PictureCount()) return;
  if (OnFullScreenPicture)
    OnFullScreenPicture(this, CurrentDirectory() + pictureDB_->GetNameText(index));
}

QString TVLBrowserChildWn::FocusedPath() const {
  const int index = FocusedIndex();
  if (index < 0 || index >= PictureCount()) return {};
  return CurrentDirectory() + pictureDB_->GetNameText(index);
}

void TVLBrowserChildWn::ShowFocusedProperties() {
  const QString path = FocusedPath();
  if (!path.isEmpty() && OnShowProperties) OnShowProperties(this, path);
}

}  // namespace vl
