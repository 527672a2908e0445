// SPDX-License-Identifier: GPL-3.0-or-later
// The thumbnail grid's keys beyond moving about: looking at the pictures.
#include "browser/VLBrwsrChildWn.h"

namespace vl {

void TVLBrowserChildWn::GridKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  // The keypad's Enter carries the keypad modifier; it is the same key.
  modifiers &= ~Qt::KeypadModifier;
  if (modifiers == Qt::ShiftModifier) {
    OpenSelected();
    return;
  }
  const int index = FocusedIndex();
  if (modifiers != Qt::NoModifier || index < 0 || index >= PictureCount()) return;
  if (OnFullScreenPicture)
    OnFullScreenPicture(this, CurrentDirectory() + pictureDB_->GetNameText(index));
}

}  // namespace vl
