// SPDX-License-Identifier: GPL-3.0-or-later
// From "&Render!" to POV-Ray running (the composer, the launcher, POV.PIF, the runner) beside a
// bare start of POV-Ray with the same switches.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "launch/launch.h"
#include "options/compose.h"
#include "options/controls.h"
#include "options/memory_form.h"
#include "platform/profile_dir.h"
#include "platform/program_start.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace lumari;
using Clock = std::chrono::steady_clock;

// Collects the pids of every process whose /proc comm is exactly povray; entries whose name does
// not start with a digit, such as self, are skipped, which also keeps stoi from throwing.
std::set<int> PovrayProcesses() {
  std::set<int> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    std::ifstream comm(entry.path() / "comm");
    std::string command;
    if (std::getline(comm, command) && command == "povray") pids.insert(std::stoi(name));
  }
  return pids;
}

// Waits until a POV-Ray that was not running before runs, then until it has ended.
double UntilPovrayRuns(Clock::time_point start, const std::set<int>& before) {
  std::set<int> now;
  // Polls without sleeping until a povray appears that was absent from before, or 20 seconds pass;
  // the time is taken at that moment, so a render that never starts reports about 20000 ms.
  do {
    now = PovrayProcesses();
    std::erase_if(now, [&](int pid) { return before.contains(pid); });
  } while (now.empty() && Clock::now() - start < std::chrono::seconds(20));
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // Then waits for the lowest new pid to leave /proc or turn zombie: the bare run's child is
  // reaped only after this returns, so without the ") Z" state check the loop would not end for
  // it.
  while (!now.empty() && fs::exists("/proc/" + std::to_string(*now.begin()))) {
    std::ifstream stat("/proc/" + std::to_string(*now.begin()) + "/stat");
    std::string text;
    std::getline(stat, text);
    if (text.find(") Z") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Only the time to appearance is returned; waiting for the end keeps the next round from
  // starting while this render still uses the machine.
  return ms;
}

// Prints each message to the error output and answers IDOK, so a launch that warns does not wait
// for a user.
class SilentBoxes final : public MessageBoxes {
 public:
  int MessageBox(std::string_view text, std::string_view, unsigned) override {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    return IDOK;
  }
};

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("lumari-render-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "s.pov") << "#version 3.7;\ncamera { location -3*z look_at 0 }\nlight_source { <2,3,-4> rgb 1 }\n"
                                  "sphere { 0, 1 pigment { rgb <1,0.5,0.2> } }\n";
  // Points XDG_CACHE_HOME into the bench directory, so whatever is cached there goes with the
  // remove_all at the end.
  setenv("XDG_CACHE_HOME", dir.c_str(), 1);
  unsetenv("DISPLAY");

  MemoryForm form;
  for (int list : {IDC_IMAGESIZE, IDC_OUTFORMAT, IDC_QUALITY, IDC_DISTYPE}) FillList(form, list);
  form.SetFieldText(IDC_INFILE, (dir / "s.pov").string());
  form.SetFieldText(IDC_OUTFILE, (dir / "s.tga").string());
  form.SelectListItem(IDC_IMAGESIZE, "160x100");
  SilentBoxes boxes;
  PosixProgramStarter starter({ProfileDirectory(), ExecutableDirectory()});

  // The renders' own output would drown the figures.
  std::fflush(stdout);
  // stdout is kept in figures and replaced by /dev/null until the rounds end; the flush above
  // first sends what is buffered to the real output.
  const int figures = dup(STDOUT_FILENO);
  const int devNull = open("/dev/null", O_WRONLY);
  dup2(devNull, STDOUT_FILENO);
  close(devNull);

  std::vector<double> throughLumari, bare;
  for (int round = 0; round < 5; ++round) {
    // Each measurement takes its own before set just ahead of its start, so only the povray that
    // start creates counts.
    auto before = PovrayProcesses();
    auto start = Clock::now();
    // This time includes composing the line as well as the launcher's path to POV-Ray.
    LaunchRender(boxes, starter, ComposeCommandLine(form));
    throughLumari.push_back(UntilPovrayRuns(start, before));

    std::vector<std::string> args = {"/usr/bin/povray",
                                     "+I" + (dir / "s.pov").string(),
                                     "+O" + (dir / "b.tga").string(),
                                     "+FT",
                                     "-D",
                                     "-P",
                                     "-C",
                                     "+X",
                                     "-V",
                                     "+W160",
                                     "+H100"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    before = PovrayProcesses();
    start = Clock::now();
    pid_t pid = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Spawned by absolute path with both outputs silenced; the figure stops at POV-Ray's
    // appearance, before waitpid reaps it.
    posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    bare.push_back(UntilPovrayRuns(start, before));
    waitpid(pid, nullptr, 0);
  }
  dup2(figures, STDOUT_FILENO);
  close(figures);
  std::sort(throughLumari.begin(), throughLumari.end());
  std::sort(bare.begin(), bare.end());
  // Five sorted rounds: index 2 is the median of each.
  const double a = throughLumari[throughLumari.size() / 2], b = bare[bare.size() / 2];
  std::printf("%-34s %-28s %10.2f ms\n", "Render! to POV-Ray running", "through POV.PIF and povrun", a);
  std::printf("%-34s %-28s %10.2f ms\n", "", "bare start of povray", b);
  std::printf("%-34s %-28s %10.2f\n", "", "ratio", a / b);
  fs::remove_all(dir);
  return 0;
}
