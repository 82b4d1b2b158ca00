// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes, the help engine, the open-file dialog and the program's start.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QScrollBar>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/environment.h"
#include "platform/profile_dir.h"
#include "platform/profile_file.h"
#include "platform/qt/help_engine.h"
#include "platform/qt/internal.h"
#include "platform/qt/look.h"

namespace lumari {

namespace {

// Where the help window was, kept as the old help engine kept it: "[x,y,width,height,0]".
constexpr std::string_view kHelpPlaceFile = "WINHELP.INI";
constexpr std::string_view kHelpPlaceSection = "Windows Help";
constexpr std::string_view kHelpPlaceKey = "M_WindowPosition";

// Windows that the program does not size from a template: a title and a close box, no
// maximise box.
constexpr Qt::WindowFlags kFixedDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

// The help engine's window: Escape closes it, Ctrl+Home and Ctrl+End go to either end, and it
// comes back where the user left it.
class HelpBrowserWindow final : public QTextBrowser {
 public:
  HelpBrowserWindow() {
    setAttribute(Qt::WA_DeleteOnClose);
    setOpenExternalLinks(true);
    ProfileFileService places;
    const std::string place = places.GetPrivateProfileString(kHelpPlaceSection, kHelpPlaceKey, "", 80, kHelpPlaceFile);
    int x = 0, y = 0, width = 0, height = 0;
    if (std::sscanf(place.c_str(), "[%d,%d,%d,%d", &x, &y, &width, &height) == 4 && width > 100 && height > 100)
      setGeometry(x, y, width, height);
    else
      resize(560, 480);
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    QScrollBar* bar = verticalScrollBar();
    if (event->key() == Qt::Key_Escape)
      close();
    else if (event->key() == Qt::Key_Home && (event->modifiers() & Qt::ControlModifier))
      bar->setValue(bar->minimum());
    else if (event->key() == Qt::Key_End && (event->modifiers() & Qt::ControlModifier))
      bar->setValue(bar->maximum());
    else
      QTextBrowser::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override {
    const QRect place = geometry();
    ProfileFileService places;
    places.WritePrivateProfileString(kHelpPlaceSection, kHelpPlaceKey,
                                     "[" + std::to_string(place.x()) + "," + std::to_string(place.y()) + "," +
                                         std::to_string(place.width()) + "," + std::to_string(place.height()) + ",0]",
                                     kHelpPlaceFile);
    QTextBrowser::closeEvent(event);
  }
};

QPointer<QTextBrowser>& HelpBrowser() {
  static QPointer<QTextBrowser> browser;
  return browser;
}

// A help file named without a directory is looked for beside the settings, then beside the program.
std::filesystem::path FindHelpFile(std::string_view name) {
  const std::filesystem::path file(name);
  if (file.has_parent_path()) return file;
  for (const std::filesystem::path& dir : {ProfileDirectory(), ExecutableDirectory()}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(dir / file, ec)) return dir / file;
  }
  return {};
}

QString FromView(std::string_view text) { return ShownText(text); }

}  // namespace

QTextBrowser* HelpWindow() { return HelpBrowser(); }

bool WinHelp(HWND owner, std::string_view helpFile, unsigned command, std::uint32_t data) {
  QPointer<QTextBrowser>& browser = HelpBrowser();
  if (command == HELP_QUIT) {
    if (browser) browser->close();
    delete browser.data();
    return true;
  }
  const std::filesystem::path path = FindHelpFile(helpFile);
  if (path.empty()) {
    QMessageBox::warning(WidgetOf(owner), QStringLiteral("Help"),
                         QStringLiteral("Cannot find the help file %1.").arg(FromView(helpFile)));
    return false;
  }
  if (!browser) browser = new HelpBrowserWindow;
  browser->setWindowTitle(QApplication::applicationName() + QStringLiteral(" Help"));
  browser->setSource(QUrl::fromLocalFile(QString::fromStdString(path.string())));
  // Topics are found by their context number; the index is the top of the file.
  if (command == HELP_CONTEXT)
    browser->scrollToAnchor(QStringLiteral("context-%1").arg(data));
  else
    browser->scrollToAnchor(QStringLiteral("contents"));
  browser->show();
  browser->raise();
  return true;
}

void SetUpProgram(const ProgramIdentity& program, HINSTANCE hInstance) {
  InstallClassicLook();
  InstallAccessibleRoles();
  QApplication::setApplicationName(FromView(program.name));
  QApplication::setDesktopFileName(FromView(program.desktopId));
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
  QApplication app(argc, argv);
  SetUpProgram(program, hInstance);
  QApplication::setQuitOnLastWindowClosed(false);
  std::string tail;
  for (int i = 1; i < argc; ++i) tail += (i > 1 ? " " : "") + std::string(argv[i]);
  const int result = winMain(hInstance, nullptr, tail.c_str(), SW_SHOW);
  WinHelp(nullptr, "", HELP_QUIT, 0);
  return result;
}

}  // namespace lumari
