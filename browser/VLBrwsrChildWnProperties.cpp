// SPDX-License-Identifier: GPL-3.0-or-later
// The browser window's way to a picture's properties: Alt+Enter on the focused thumbnail.
#include <QAction>
#include <QKeySequence>

#include "browser/VLBrwsrChildWn.h"
#include "browser/XGridCtrls.h"

namespace vl {

void TVLBrowserChildWn::CreatePropertiesShortcut() {
  // A shortcut on the grid comes before its own key handling, which opens the picture on Enter.
  auto* properties = new QAction(QStringLiteral("Properties"), grid_);
  properties->setObjectName(QStringLiteral("ThumbnailPropertiesAction"));
  properties->setShortcuts({QKeySequence(Qt::AltModifier | Qt::Key_Return),
                            QKeySequence(Qt::AltModifier | Qt::Key_Enter)});
  properties->setShortcutContext(Qt::WidgetShortcut);
  grid_->addAction(properties);
  connect(properties, &QAction::triggered, this, &TVLBrowserChildWn::ShowFocusedProperties);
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
