// SPDX-License-Identifier: GPL-3.0-or-later
// The two rename dialogs: their texts, and the names and templates they let through.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "browser/RenameFileDlg.h"
#include "browser/RenameFilesDlg.h"
#include "tests/dialogs/DialogTestUtil.h"

namespace {

/// Types `text`, clicks OK and answers the message box it may raise; returns its text.
QString TryOK(vl::TStandardDialog& dialog, QLineEdit* edit, const QString& text) {
  // show() returns at once, so the rest of this function can drive the open dialog; exec() would
  // hold it here until the dialog closed.
  dialog.show();
  edit->setText(text);
  QString message;
  // The answer has to be in place before the click: a modal box runs its own event loop inside
  // mouseClick, which would not return until someone closed it. If no box comes up, the message
  // stays empty, and the callers read that as acceptance.
  const auto answer = vltest::AnswerNextMessageBox(&message);
  QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
  return message;
}

TEST(RenameFileDialog, ShowsTheNameAlone) {
  vl::TRenameFileDialog dialog(nullptr, "/pictures/photo.JPG");
  EXPECT_EQ(dialog.windowTitle(), "Rename File");
  EXPECT_EQ(dialog.OldName(), "photo.JPG");
  EXPECT_EQ(dialog.FileNameEdit()->text(), "photo.JPG");
  dialog.show();
  EXPECT_EQ(dialog.FileNameEdit()->selectedText(), "photo.JPG");
}

TEST(RenameFileDialog, NewNameMustKeepTheExtension) {
  struct Case {
    QString Text, Message;
  };
  // The check on the extension ignores case, so "photo2.jpg" passes for photo.JPG.
  // "sub/photo2.JPG" keeps the extension, which leaves the slash as the only reason to refuse it.
  // "PHOTO.JPG" differs from the old name in case alone and still counts as a new name.
  for (const Case& c : {Case{"", "You have not specifed the new name for photo.JPG."},
                        Case{"photo2.png", "You must specify the same file extension"},
                        Case{"photo2", "You must specify the same file extension"},
                        Case{"sub/photo2.JPG", "A file name cannot contain \"/\"."},
                        Case{"photo2.jpg", ""}, Case{"PHOTO.JPG", ""}}) {
    // A new dialog for each case, so that result() cannot still hold the Accepted of an earlier
    // one.
    vl::TRenameFileDialog dialog(nullptr, "/pictures/photo.JPG");
    EXPECT_EQ(TryOK(dialog, dialog.FileNameEdit(), c.Text), c.Message) << c.Text.toStdString();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.Message.isEmpty()) << c.Text.toStdString();
    if (c.Message.isEmpty()) {
      EXPECT_EQ(dialog.GetNewName(), c.Text);
    }
  }
}

TEST(RenameFilesDialog, Texts) {
  vl::TRenameFilesDialog dialog;
  EXPECT_EQ(dialog.windowTitle(), "Rename Files");
  EXPECT_EQ(dialog.MainLabel()->text(),
            "Enter a template name to rename files to.\n\n"
            "Use %d to indicate where the file index should be added\n"
            "e.g. If 'Name_%d' was used then the first file in the\n"
            "directory would be renamed 'Name_01' plus any extension.");
  EXPECT_EQ(dialog.GetTemplate(), "%d");
}

TEST(RenameFilesDialog, TemplateNeedsTheIndexAndNothingElse) {
  struct Case {
    QString Text, Message;
  };
  // The index mark is case-sensitive, so "Pic%D" counts as having none. A doubled percent sign is
  // let through beside the index.
  for (const Case& c : {Case{"", "You have not specifed the new name template."},
                        Case{"Pic%D", "You have not specifed where the index should go (%d)."},
                        Case{"Holiday", "You have not specifed where the index should go (%d)."},
                        Case{"Holiday_%d", ""}, Case{"100%%_%d", ""}}) {
    vl::TRenameFilesDialog dialog;
    EXPECT_EQ(TryOK(dialog, dialog.FileNameEdit(), c.Text), c.Message) << c.Text.toStdString();
    EXPECT_EQ(dialog.result() == QDialog::Accepted, c.Message.isEmpty()) << c.Text.toStdString();
  }
  // Each of these contains %d, so the complaint about a missing index cannot be the one raised. A
  // second %d is refused just like a foreign conversion.
  for (const QString text : {"%s_%d", "%d%n", "%d_%d"}) {
    vl::TRenameFilesDialog dialog;
    EXPECT_TRUE(TryOK(dialog, dialog.FileNameEdit(), text).contains("is not allowed"))
        << text.toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
  }
}

}  // namespace
