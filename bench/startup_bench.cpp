// SPDX-License-Identifier: GPL-3.0-or-later
// Time from process start to the main window shown, and resident memory: Lumari beside a bare
// Qt program that shows a window with the same 65 widgets in the same bitmap face. Both run on
// the display named in DISPLAY (Xvfb with a window manager, for figures a user would see), else
// on the offscreen platform; runs of the two alternate.
//   startup_bench            runs both, several times each, and prints the figures
//   startup_bench lumari|bare  one run: prints the monotonic time at "shown" and VmRSS in kB
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/lumari.h"
#include "platform/qt/inspect.h"
#include "res/resources.h"

extern char** environ;

namespace {

using namespace lumari;

// Nanoseconds on the steady clock; the child prints this value and the parent subtracts its own
// reading taken before the spawn.
long long NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// stol skips the spaces after VmRSS: and stops at the kB unit, leaving the figure in kilobytes; 0
// if no such line is found.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  return 0;
}

// Flushed at once because stdout is a pipe to the parent, which parses a single pair of
// nanoseconds and kilobytes.
void Report() {
  std::printf("%lld %ld\n", NowNs(), ResidentKb());
  std::fflush(stdout);
}

// Like the bare program, the figure is taken on the first turn of the event loop after the main
// window is shown; nothing polls meanwhile.
class ShownWatcher final : public QObject {
 protected:
  // Sees every event of the application; on the Show of the first open dialog's widget it removes
  // itself so it fires once, and it always returns false so no event is swallowed.
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && !OpenDialogWindows().empty() &&
        object == WidgetOf(OpenDialogWindows().front())) {
      qApp->removeEventFilter(this);
      // Deferred to the next turn of the event loop, then ends that dialog with 0.
      QTimer::singleShot(0, [] {
        Report();
        EndDialog(OpenDialogWindows().front(), 0);
      });
    }
    return false;
  }
};

int RunLumari(int argc, char** argv) {
  // Skipping argv[0] leaves the mode word lumari as the program name RunWinMain sees.
  return RunWinMain(argc - 1, argv + 1, {"Lumari", "io.github.lumari.Lumari"}, LumariInstance(),
                    [](HINSTANCE hInstance, HINSTANCE, const char*, int) {
                      // Installed before WINMAIN builds the window, so its first Show passes
                      // through the filter.
                      qApp->installEventFilter(new ShownWatcher);
                      return WINMAIN(hInstance, nullptr, "", SW_SHOW);
                    });
}

int RunBare(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
  QWidget window;
  window.setWindowTitle(QStringLiteral("Lumari"));
  QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf"));
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(13);
  window.setFont(font);
  window.setFixedSize(494, 405);
  for (const DialogItemTemplate& item : MainDialogTemplate().items) {
    const QString text = QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size()));
    QWidget* widget = nullptr;
    // The low four bits of a BUTTON's style pick its widget: 7 a group box, 2 a check box, 9 a
    // radio button, anything else a push button.
    const unsigned low = item.style & 0x0F;
    if (item.className == "BUTTON")
      widget = low == 7   ? static_cast<QWidget*>(new QGroupBox(text, &window))
               : low == 2 ? static_cast<QWidget*>(new QCheckBox(text, &window))
               : low == 9 ? static_cast<QWidget*>(new QRadioButton(text, &window))
                          : static_cast<QWidget*>(new QPushButton(text, &window));
    else if (item.className == "EDIT")
      widget = new QLineEdit(&window);
    else if (item.className == "COMBOBOX")
      widget = new QComboBox(&window);
    else
      widget = new QLabel(text, &window);
    // Template units are scaled by 6/4 across and 13/8 down, truncating: x 10 becomes 15 pixels, y
    // 8 becomes 13.
    widget->setGeometry(item.x * 6 / 4, item.y * 13 / 8, item.cx * 6 / 4, item.cy * 13 / 8);
  }
  window.show();
  // Same moment as the Lumari run: the first loop turn after show, then the program quits.
  QTimer::singleShot(0, [&] {
    Report();
    app.quit();
  });
  return app.exec();
}

struct Sample {
  double ms;
  long kb;
};

Sample RunChild(const char* self, const char* mode) {
  int out[2];
  if (pipe(out) != 0) return {0, 0};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  char* argv[] = {const_cast<char*>(self), const_cast<char*>(mode), nullptr};
  // The clock is read just before the spawn, so the figure includes the process start.
  const long long start = NowNs();
  pid_t pid = 0;
  posix_spawn(&pid, self, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes the writing end, so read returns 0 once the child exits and the loop ends.
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  waitpid(pid, nullptr, 0);
  long long shownAt = 0;
  long kb = 0;
  std::sscanf(text.c_str(), "%lld %ld", &shownAt, &kb);
  return {static_cast<double>(shownAt - start) / 1e6, kb};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "lumari") return RunLumari(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "bare") return RunBare(argc, argv);

  const std::filesystem::path config =
      std::filesystem::temp_directory_path() / ("lumari-startup-" + std::to_string(getpid()));
  std::filesystem::create_directories(config / "lumari");
  // A fresh configuration directory with a one-key LUMARI.INI, so each run starts from the same
  // settings.
  std::ofstream(config / "lumari" / "LUMARI.INI") << "[Lumari]\r\nSYMTABSIZE=1000\r\n";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const char* display = std::getenv("DISPLAY");
  // With no display named, the Qt programs use the offscreen platform.
  if (!display || !*display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt expects its runtime directory to be open to the owner alone, so the permissions are set
  // before it is named.
  std::filesystem::permissions(config, std::filesystem::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", config.c_str(), 1);

  std::vector<Sample> lumaris, bares;
  // Eleven alternating pairs, so drift of the machine falls on both programs alike; the median is
  // index 5.
  for (int i = 0; i < 11; ++i) {
    lumaris.push_back(RunChild(argv[0], "lumari"));
    bares.push_back(RunChild(argv[0], "bare"));
  }
  const auto median = [](std::vector<Sample> samples) {
    // Sorted by time only: the memory printed is that of the median-time run, not a median of its
    // own.
    std::sort(samples.begin(), samples.end(), [](const Sample& a, const Sample& b) { return a.ms < b.ms; });
    return samples[samples.size() / 2];
  };
  const Sample lumari = median(lumaris);
  const Sample bare = median(bares);
  std::printf("%-34s %-28s %10.1f ms %8ld kB\n", "start to main window shown", "Lumari", lumari.ms, lumari.kb);
  std::printf("%-34s %-28s %10.1f ms %8ld kB\n", "", "bare Qt, same 65 widgets, face", bare.ms, bare.kb);
  std::printf("%-34s %-28s %10.2f    %8.2f\n", "", "ratio", lumari.ms / bare.ms,
              static_cast<double>(lumari.kb) / static_cast<double>(bare.kb));
  std::filesystem::remove_all(config);
  return 0;
}
