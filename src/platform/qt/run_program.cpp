// SPDX-License-Identifier: GPL-3.0-or-later
// The program's start: the windowing system, the look, and the program's names and icon.
#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "platform/environment.h"
#include "platform/qt/internal.h"
#include "platform/qt/look.h"

namespace lumari {

void SetUpProgram(const ProgramIdentity& program, HINSTANCE hInstance) {
  InstallClassicLook();
  InstallAccessibleRoles();
  QApplication::setApplicationName(ShownText(program.name));
  QApplication::setDesktopFileName(ShownText(program.desktopId));
  // Every window of the program shows its icon: the help window and the message boxes too.
  if (!hInstance->icons.empty())
    if (HICON icon = LoadIcon(hInstance, hInstance->icons.front().name)) {
      QApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon->image)));
      DestroyIcon(icon);
    }
}

int RunWinMain(int argc, char** argv, const ProgramIdentity& program, HINSTANCE hInstance, WinMainProc winMain) {
  // Qt would abort without a display; a platform named in QT_QPA_PLATFORM needs none.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!HaveDisplay() && !(platform && *platform)) {
    std::fprintf(stderr,
                 "%.*s needs a graphical display (X11 or Wayland), and none was found: neither DISPLAY nor "
                 "WAYLAND_DISPLAY is set.\n",
                 static_cast<int>(program.name.size()), program.name.data());
    return 1;
  }
  // Qt aborts when the display it was given cannot be opened; the user gets a reason and status 1.
  static const ProgramIdentity* starting = &program;
  static QtMessageHandler previous = nullptr;
  previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
      if (previous) previous(type, context, text);
      return;
    }
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) display = std::getenv("DISPLAY");
    std::fprintf(stderr, "%.*s could not open the graphical display \"%s\".\n", static_cast<int>(starting->name.size()),
                 starting->name.data(), display ? display : "");
    std::_Exit(1);
  });
  // The command tail is the program's own: Qt takes none of it (-reverse, -style and the like).
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  qInstallMessageHandler(previous);
  SetUpProgram(program, hInstance);
  QApplication::setQuitOnLastWindowClosed(false);
  std::string tail;
  for (int i = 1; i < argc; ++i) tail.append(i > 1 ? " " : "").append(argv[i]);
  const int result = winMain(hInstance, nullptr, tail.c_str(), SW_SHOW);
  WinHelp(nullptr, "", HELP_QUIT, 0);
  return result;
}

}  // namespace lumari
