// SPDX-License-Identifier: GPL-3.0-or-later
// The frame's properties dialog: of a picture window's source file, or of a browser's thumbnail.
#include <QFileInfo>

#include "app/VLMain.h"
#include "controls/BusyCursor.h"
#include "controls/FileNameText.h"
#include "dialogs/PhotoPropertiesDlg.h"
#include "documents/VLPicChildWn.h"
#include "imaging/PhotoProperties.h"

namespace vl {

namespace {

void ShowPropertiesDialog(QWidget* owner, const TPhotoProperties& properties) {
  TPhotoPropertiesDialog dialog(owner, properties);
  dialog.exec();
}

/// A picture that never was a file (new, pasted, a copy): what the window holds.
TPhotoProperties PropertiesOfUnsaved(TVLPicChildWin& picture) {
  TPhotoProperties properties;
  properties.FileName = picture.DisplayName().toStdString();
  properties.Width = picture.Bitmap().Width();
  properties.Height = picture.Bitmap().Height();
  properties.Depth = {8, 3};
  return properties;
}

}  // namespace

void TVermiluxMain::ShowPictureProperties(TVLPicChildWin& picture) {
  const QString fileName = picture.FileName();
  if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
    return ShowPropertiesDialog(this, PropertiesOfUnsaved(picture));
  ShowFileProperties(fileName);
}

void TVermiluxMain::ShowFileProperties(const QString& fileName) {
  TPhotoProperties properties;
  {
    const TBusyCursor busy;
    properties = ReadPhotoProperties(TextToFileName(fileName));
  }
  ShowPropertiesDialog(this, properties);
}

}  // namespace vl
