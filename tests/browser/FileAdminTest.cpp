// SPDX-License-Identifier: GPL-3.0-or-later
// The file commands as the user meets them: the questions asked, the answers honoured, the
// error box shown, and the files left as the answers say.
#include "browser/FileAdmin.h"

#include <cstdlib>
#include <filesystem>

#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include "browser/IndexTemplate.h"
#include "controls/FileNameText.h"
#include "tests/dialogs/DialogTestUtil.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using vl::TReplaceAnswer;
using vltest::ReadFileBytes;
using vltest::TempDir;
using vltest::WriteFileBytes;

/// Answers as the test says and records what was asked and shown.
class TScriptedPrompts : public vl::TFileAdminPrompts {
 public:
  // The question is logged before the scripted answer is given, so Asked holds the questions in
  // the order they came, each with a word for its kind and the full path.
  TReplaceAnswer AskReplace(const QString& target) override {
    Asked << "replace " + target;
    return Replace;
  }
  bool AskMoveToTrash(const QString& path) override {
    Asked << "trash " + path;
    return Trash;
  }
  bool AskDeleteForGood(const QString& path, const QString&) override {
    Asked << "for good " + path;
    return ForGood;
  }
  void ShowError(const QString& text) override { Errors << text; }

  // The defaults decline replacing and deleting for good but agree to the trash; tests set just
  // the answers they need otherwise.
  TReplaceAnswer Replace = TReplaceAnswer::Keep;
  bool Trash = true;
  bool ForGood = false;
  QStringList Asked, Errors;
};

class FileAdmin : public ::testing::Test {
 protected:
  void SetUp() override { vl::SetFileAdminPrompts(&prompts_); }
  // prompts_ dies with the fixture, so the global pointer must not outlive it. With nullptr the
  // real message boxes are back, which the FileAdminMessageBoxes tests rely on.
  void TearDown() override { vl::SetFileAdminPrompts(nullptr); }
  QString From() const { return QString::fromStdString(from_.Path().string()) + "/"; }
  QString To() const { return QString::fromStdString(to_.Path().string()) + "/"; }

  TempDir from_, to_;
  TScriptedPrompts prompts_;
};

TEST_F(FileAdmin, ExistingTargetIsReplacedOnlyOnYes) {
  struct Case {
    TReplaceAnswer Answer;
    vl::TFileOpStatus Status;
  };
  for (const Case c : {Case{TReplaceAnswer::Keep, vl::TFileOpStatus::Declined},
                       Case{TReplaceAnswer::Cancel, vl::TFileOpStatus::Cancelled},
                       Case{TReplaceAnswer::Replace, vl::TFileOpStatus::Done}}) {
    // Both files are written afresh in each round, so the outcome of one answer does not influence
    // the next.
    WriteFileBytes(from_.File("a.jpg"), "new");
    WriteFileBytes(to_.File("a.jpg"), "old");
    prompts_.Asked.clear();
    prompts_.Replace = c.Answer;
    // Keep and Cancel both leave the old file, but the status tells them apart: Declined for this
    // one file, Cancelled for the command.
    EXPECT_EQ(vl::CopyFileAsking("a.jpg", From(), To()).Status, c.Status);
    EXPECT_EQ(prompts_.Asked, QStringList{"replace " + To() + "a.jpg"});
    EXPECT_EQ(ReadFileBytes(to_.File("a.jpg")),
              c.Answer == TReplaceAnswer::Replace ? "new" : "old");
    EXPECT_EQ(ReadFileBytes(from_.File("a.jpg")), "new");
  }
  EXPECT_TRUE(prompts_.Errors.isEmpty()) << prompts_.Errors.join('\n').toStdString();
  prompts_.Replace = TReplaceAnswer::Keep;
  // A move that the user declines returns false and must leave the source, or the picture would be
  // lost without having arrived.
  EXPECT_FALSE(vl::ShellMoveFile("a.jpg", From(), To()));
  EXPECT_TRUE(fs::exists(from_.File("a.jpg")));
}

TEST_F(FileAdmin, ShellRoutinesReportWhatReallyHappened) {
  WriteFileBytes(from_.File("a.jpg"), "a");
  EXPECT_TRUE(vl::ShellCopyFile("a.jpg", From(), To()));
  EXPECT_EQ(ReadFileBytes(to_.File("a.jpg")), "a");
  // Renaming the first copy to b.jpg frees the name a.jpg in the target directory, so the move
  // that follows meets no existing file and has nothing to ask.
  EXPECT_TRUE(vl::ShellRenameFile("a.jpg", "b.jpg", To()));
  EXPECT_TRUE(vl::ShellMoveFile("a.jpg", From(), To()));
  EXPECT_FALSE(fs::exists(from_.File("a.jpg")));
  EXPECT_EQ(ReadFileBytes(to_.File("a.jpg")), "a");
  EXPECT_EQ(ReadFileBytes(to_.File("b.jpg")), "a");
  EXPECT_TRUE(prompts_.Asked.isEmpty());
  EXPECT_TRUE(prompts_.Errors.isEmpty()) << prompts_.Errors.join('\n').toStdString();
}

TEST_F(FileAdmin, FailureShowsOneErrorNamingTheFileAndTheCause) {
  // A target of the same name exists although the source does not. The missing source has to be
  // noticed first: no question is asked and the target keeps its bytes.
  WriteFileBytes(to_.File("missing.jpg"), "kept");
  EXPECT_FALSE(vl::ShellCopyFile("missing.jpg", From(), To()));
  EXPECT_TRUE(prompts_.Asked.isEmpty());
  EXPECT_EQ(ReadFileBytes(to_.File("missing.jpg")), "kept");
  ASSERT_EQ(prompts_.Errors.size(), 1);
  EXPECT_TRUE(prompts_.Errors[0].contains(From() + "missing.jpg"))
      << prompts_.Errors[0].toStdString();
  EXPECT_TRUE(prompts_.Errors[0].contains("No such file or directory"));

  WriteFileBytes(to_.File("a.jpg"), "a");
  WriteFileBytes(to_.File("b.jpg"), "b");
  // Renaming has no replace question at all; a taken name is an error. The box of the first
  // failure is still in the list, hence the size of 2.
  EXPECT_FALSE(vl::ShellRenameFile("a.jpg", "b.jpg", To()));
  ASSERT_EQ(prompts_.Errors.size(), 2);
  EXPECT_TRUE(prompts_.Errors[1].contains("exists already")) << prompts_.Errors[1].toStdString();
  EXPECT_TRUE(prompts_.Asked.isEmpty());
  EXPECT_EQ(ReadFileBytes(to_.File("b.jpg")), "b");
}

TEST_F(FileAdmin, WithoutConfirmationAnExistingFileIsKept) {
  WriteFileBytes(from_.File("a.jpg"), "new");
  WriteFileBytes(to_.File("a.jpg"), "old");
  // DontAsk does not mean consent: an existing target then counts as a failure, with one error
  // shown and the old file kept.
  EXPECT_FALSE(vl::ShellCopyFile("a.jpg", From(), To(), vl::TConfirm::DontAsk));
  EXPECT_TRUE(prompts_.Asked.isEmpty());
  EXPECT_EQ(prompts_.Errors.size(), 1);
  EXPECT_EQ(ReadFileBytes(to_.File("a.jpg")), "old");
}

TEST_F(FileAdmin, DeleteAsksAndMovesToTheTrash) {
  const QString path = From() + "a.jpg";
  WriteFileBytes(from_.File("a.jpg"), "a");
  // Declined first and accepted next, so the same file shows both outcomes; the two entries in
  // Asked prove that the answer is not remembered.
  prompts_.Trash = false;
  EXPECT_FALSE(vl::ShellDeleteFile(path));
  EXPECT_TRUE(fs::exists(from_.File("a.jpg")));
  prompts_.Trash = true;
  EXPECT_TRUE(vl::ShellDeleteFile(path));
  EXPECT_EQ(prompts_.Asked, (QStringList{"trash " + path, "trash " + path}));
  EXPECT_FALSE(fs::exists(from_.File("a.jpg")));
  // XDG_DATA_HOME has to be set in the test's environment, as a null pointer cannot become a path.
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
  EXPECT_EQ(ReadFileBytes((trash / "files" / "a.jpg").string()), "a");
  EXPECT_TRUE(fs::exists(trash / "info" / "a.jpg.trashinfo"));
  // Left in place, a.jpg would hold its name in the trash, and a later file of that name would be
  // stored under another one.
  fs::remove_all(trash);
}

// A name that is not UTF-8 reaches the file system as the bytes the directory listing gave.
TEST_F(FileAdmin, NameThatIsNotUtf8IsRenamedMovedAndTrashed) {
  // A lone byte FF occurs nowhere in valid UTF-8. The escape ends before "y", which is no
  // hexadecimal digit.
  const std::string odd = "x\xFFy.jpg";
  WriteFileBytes(from_.File(odd), "a");
  const QString name = vl::FileNameToText(odd);
  ASSERT_TRUE(vl::ShellRenameFile(name, vl::FileNameToText("z\xFE.jpg"), From()));
  EXPECT_EQ(ReadFileBytes(from_.File("z\xFE.jpg")), "a");
  // Renamed back to the first name, so the text form must lead to the same bytes in both
  // directions before the file is moved and trashed.
  ASSERT_TRUE(vl::ShellRenameFile(vl::FileNameToText("z\xFE.jpg"), name, From()));
  ASSERT_TRUE(vl::ShellMoveFile(name, From(), To()));
  EXPECT_EQ(ReadFileBytes(to_.File(odd)), "a");
  EXPECT_TRUE(vl::ShellDeleteFile(To() + name));
  EXPECT_EQ(prompts_.Errors, QStringList());
  const fs::path trash = fs::path(std::getenv("XDG_DATA_HOME")) / "Trash";
  EXPECT_EQ(ReadFileBytes((trash / "files" / odd).string()), "a");
  // In the record the odd byte appears percent-encoded as %FF, while the trashed file itself keeps
  // the raw byte in its name.
  EXPECT_NE(ReadFileBytes((trash / "info" / (odd + ".trashinfo")).string()).find("/x%FFy.jpg\n"),
            std::string::npos);
  fs::remove_all(trash);
}

// A file that no trash can take is deleted only when the user says so a second time.
TEST_F(FileAdmin, WithoutATrashDeletingForGoodIsAskedFirst) {
  // Copied into a string, because the pointer from getenv may no longer be valid after setenv.
  const std::string saved = std::getenv("XDG_DATA_HOME");
  WriteFileBytes(to_.File("plain"), "");
  // The path leads through "plain", a regular file, so no directory can be made there and the
  // trash is unavailable.
  setenv("XDG_DATA_HOME", (to_.Path() / "plain" / "share").c_str(), 1);
  const QString path = From() + "a.jpg";
  WriteFileBytes(from_.File("a.jpg"), "a");
  // ForGood is still false here: the user agreed to the trash but not to a final deletion, so the
  // file must stay.
  EXPECT_FALSE(vl::ShellDeleteFile(path));
  EXPECT_EQ(ReadFileBytes(from_.File("a.jpg")), "a");
  prompts_.ForGood = true;
  EXPECT_TRUE(vl::ShellDeleteFile(path));
  setenv("XDG_DATA_HOME", saved.c_str(), 1);
  EXPECT_FALSE(fs::exists(from_.File("a.jpg")));
  EXPECT_EQ(prompts_.Asked, (QStringList{"trash " + path, "for good " + path, "trash " + path,
                                         "for good " + path}));
  EXPECT_TRUE(prompts_.Errors.isEmpty());
}

TEST_F(FileAdmin, TwelvePicturesGetTheirIndexInSelectionOrder) {
  QStringList selected;
  for (int i = 0; i < 12; ++i) {
    // The names run downwards from dsc100.JPG to dsc89.jpg, so sorting them would give other
    // numbers than the selection order. Each file holds its own old name, by which it is
    // recognised later.
    selected << QStringLiteral("dsc%1.%2").arg(100 - i).arg(i % 2 ? "jpg" : "JPG");
    WriteFileBytes(from_.File(selected.back().toStdString()), selected.back().toStdString());
  }
  QString error;
  const QStringList names = vl::IndexedNames("Holiday_%d", selected, &error);
  ASSERT_TRUE(error.isEmpty());
  std::vector<vl::TRenameRequest> renames;
  for (int i = 0; i < 12; ++i)
    renames.push_back({selected[i], names[i]});
  QStringList steps;
  // The return value counts the files renamed. None of the new names is in use, so the 12 steps
  // reported are direct, without temporary names.
  EXPECT_EQ(vl::RenameFilesAsking(
                From(), renames,
                [&](const QString& from, const QString& to) { steps << from + ">" + to; }),
            12);
  for (int i = 0; i < 12; ++i) {
    // Width 2, base 10, filled with zeros: i = 0 gives Holiday_01.JPG and i = 11 gives
    // Holiday_12.jpg. The case of the extension is kept.
    const QString expected =
        QStringLiteral("Holiday_%1.%2").arg(i + 1, 2, 10, QChar('0')).arg(i % 2 ? "jpg" : "JPG");
    EXPECT_EQ(steps[i], selected[i] + ">" + expected);
    EXPECT_EQ(ReadFileBytes(from_.File(expected.toStdString())), selected[i].toStdString());
  }
  EXPECT_TRUE(prompts_.Errors.isEmpty());
}

// The message boxes themselves: the question, its buttons and what each answer means.
TEST(FileAdminMessageBoxes, ReplaceQuestionHasYesNoAndCancel) {
  struct Case {
    QMessageBox::StandardButton Button;
    TReplaceAnswer Answer;
  };
  for (const Case c : {Case{QMessageBox::Yes, TReplaceAnswer::Replace},
                       Case{QMessageBox::No, TReplaceAnswer::Keep},
                       Case{QMessageBox::Cancel, TReplaceAnswer::Cancel}}) {
    QString text;
    QMessageBox::StandardButtons buttons;
    // Must exist before AskReplace is called, which blocks in the box until this handler clicks a
    // button.
    const vltest::OnNextModal answer([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return;
      // Text and buttons are copied out while the box is open and checked once the question has
      // returned.
      text = box->text();
      buttons = box->standardButtons();
      box->button(c.Button)->click();
    });
    EXPECT_EQ(vl::FileAdminPrompts().AskReplace("/pictures/a.jpg"), c.Answer);
    EXPECT_TRUE(text.contains("\"/pictures/a.jpg\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("replace the existing file?")) << text.toStdString();
    EXPECT_EQ(buttons, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  }
}

TEST(FileAdminMessageBoxes, TrashQuestion) {
  QString text;
  const vltest::OnNextModal answer([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (!box) return;
    text = box->text();
    box->button(QMessageBox::No)->click();
  });
  // The click on No has to come back as false.
  EXPECT_FALSE(vl::FileAdminPrompts().AskMoveToTrash("/pictures/a.jpg"));
  EXPECT_EQ(text, "Do you want to move \"/pictures/a.jpg\" to the trash?");
}

}  // namespace
