// SPDX-License-Identifier: GPL-3.0-or-later
// The program's entry: command line, program-wide values, main frame, splash, message loop.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QStyle>
#include <QTimer>

#include "app/SplashDlg.h"
#include "app/StartUp.h"
#include "app/VLHintWindow.h"
#include "app/VLMain.h"
#include "app/VersionInfo.h"
#include "app/XMLRegFile.h"
#include "clipboard/VLClipbrd.h"
#include "controls/AppGlobals.h"
#include "imaging/Random.h"

namespace {

constexpr char kHelpText[] =
    "usage: vermilux [-NoSplash] [-Debug] [pictures...] [directory]\n"
    "       vermilux --help | --version\n"
    "Opens every named .bmp, .jpg, .jpeg, .gif or .png file and browses the first named "
    "directory.\n"
    "  -NoSplash  start without the splash window\n"
    "  -Debug     accepted, changes nothing\n"
    "Switches are accepted in any letter case; other arguments are ignored.\n";

QStringList ArgumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
  return arguments;
}

// --help and --version (in any letter case, as every switch) are answered before any window or
// display is needed; the first of them wins. Every other argument is the editor's.
bool PrintedInformation(const QStringList& arguments) {
  for (const QString& arg : arguments) {
    if (arg.compare(QLatin1String("--help"), Qt::CaseInsensitive) == 0) {
      std::fputs(kHelpText, stdout);
      return true;
    }
    if (arg.compare(QLatin1String("--version"), Qt::CaseInsensitive) == 0) {
      std::printf("vermilux %s\n", vl::kVersionNumber);
      return true;
    }
  }
  return false;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/vermilux-%1.png").arg(size), QSize(size, size));
  return icon;
}

void InitProgramValues() {
  vl::TProgramValues& values = vl::ProgramValues();
  values.ExeDir = QCoreApplication::applicationDirPath() + '/';
  values.ExtraBtnImage = QImage(":/bitmaps/EXTRABTNIMAGE");
  values.NonCanvasImage = QImage(":/bitmaps/NONCANVASIMAGE");
  vl::ReadCaptionMetrics(*QApplication::style());
  vl::Randomize();
}

// The settings store has no widgets; its failures reach the user here.
void InstallSettingsHooks() {
  vl::TXMLRegistryFile::SetSaveFailureHook([](const QString& reason) {
    QMessageBox::critical(QApplication::activeWindow(), vl::kProductName,
                          QStringLiteral("Unable to save settings: ") + reason, QMessageBox::Ok);
  });
  vl::TXMLRegistryFile::SetDamagedFileHook([](const QString& keptAsidePath) {
    // Once is enough: later stores of the run find no damaged file or the same story.
    static bool shown = false;
    if (shown) return;
    shown = true;
    QMessageBox::information(
        QApplication::activeWindow(), vl::kProductName,
        QStringLiteral("The settings file was damaged and has been kept as \"%1\". "
                       "The default settings are used.")
            .arg(QDir::toNativeSeparators(keptAsidePath)),
        QMessageBox::Ok);
  });
}

// Said on standard error and, where there is a display, in a message box. The box comes from
// a child process of its own, with its output closed and an alarm, so that the program ends
// at once even if the toolkit cannot start either (fork fails outright under a process limit).
void ReportStartUpFailure(int argc, char** argv, const QString& message) {
  std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
    return;
  if (fork() != 0) return;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    dup2(null, fd);
  alarm(60);
  // A soft limit may be lifted as far as the hard one: the box may then get its threads.
  for (int resource : {RLIMIT_AS, RLIMIT_NPROC}) {
    rlimit limit{};
    if (getrlimit(resource, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
      limit.rlim_cur = limit.rlim_max;
      setrlimit(resource, &limit);
    }
  }
  QApplication app(argc, argv);
  QMessageBox::critical(nullptr, vl::kProductName, message, QMessageBox::Ok);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  const QStringList arguments = ArgumentsOf(argc, argv);
  if (PrintedInformation(arguments)) return 0;
  vl::ParseCommandLine(arguments, vl::AppParams());
  if (const QString obstacle = vl::StartUpObstacle(); !obstacle.isEmpty()) {
    ReportStartUpFailure(argc, argv, obstacle);
    return 1;
  }
  QApplication app(argc, argv);
  vl::TAppClipboardScope clipboard;
  QApplication::setApplicationName(vl::kProductName);
  QApplication::setApplicationDisplayName(vl::kProductName);
  QApplication::setDesktopFileName(vl::kDesktopId);
  QApplication::setWindowIcon(ProgramIcon());
  InitProgramValues();
  InstallSettingsHooks();
  vl::TVLHintWindow::Install();

  vl::TVermiluxMain mainFrame(vl::SettingsFilePath());
  mainFrame.show();
  // The named pictures open under the splash: it holds nothing back.
  if (!vl::AppParams().HasFlag(vl::TAppParamFlag::NoSplash)) vl::TSplashDialog::ShowOnTop(2);
  // For tests of a whole run: once the start-up is done, the frame is closed as by the user.
  if (qEnvironmentVariableIsSet("VL_QUIT_AFTER_START"))
    QTimer::singleShot(0, &mainFrame, &QWidget::close);
  return app.exec();
}
