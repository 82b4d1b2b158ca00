// SPDX-License-Identifier: GPL-3.0-or-later
// The runner beside POV-Ray run directly writing its own TARGA, at 640 x 480 and at 4000 x 4000
// (interleaved pairs, medians): wall time, and the peak memory of the runner itself beside that
// of POV-Ray. Then a continue after a stop halfway beside a whole render.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Starts `args` with its output in a pipe; returns the pid and the pipe's reading end.
std::pair<pid_t, int> Start(std::vector<std::string> args) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  return {pid, fds[0]};
}

struct Figures {
  double seconds = 0;
  long ownPeakKb = 0;      // the started program's own high-water mark, read while it runs
  long childPeakKb = 0;    // the largest of it and the children it waited for
  double afterPovray = 0;  // from POV-Ray's last line to the end: the runner's own conversion
  double ownCpu = 0;       // processor time of the started program itself, not of its children
  double treeCpu = 0;      // processor time of it and the children it waited for
};

// The high-water mark of `pid`'s resident memory, in KB; 0 once it has ended.
long HighWaterKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string name; in >> name;) {
    long kb = 0;
    if (name == "VmHWM:" && in >> kb) return kb;
  }
  return 0;
}

// The processor time `pid` itself has used, in seconds; 0 once it has ended.
double OwnCpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i < 14; ++i) fields >> field;
  double user = 0, system = 0;
  fields >> user >> system;
  return (user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Reads the output to its end, or until it holds `until`; then waits for the program.
Figures Run(std::vector<std::string> args, const std::string& until = "", int signal = 0) {
  const auto start = Clock::now();
  auto [pid, fd] = Start(std::move(args));
  Figures figures;
  std::string out;
  char buffer[4096];
  std::optional<Clock::time_point> povrayEnded;
  for (;;) {
    // VmHWM only grows: a reading every few milliseconds finds the peak of a program whose last
    // work (the conversion) holds its memory for far longer than that.
    figures.ownPeakKb = std::max(figures.ownPeakKb, HighWaterKb(pid));
    figures.ownCpu = std::max(figures.ownCpu, OwnCpuSeconds(pid));
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 2) == 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
    if (!povrayEnded && out.find("POV-Ray finished") != std::string::npos) povrayEnded = Clock::now();
    if (!until.empty() && out.find(until) != std::string::npos) {
      ::kill(pid, signal);
      break;
    }
  }
  while (::read(fd, buffer, sizeof buffer) > 0) {}
  ::close(fd);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  figures.childPeakKb = usage.ru_maxrss;
  figures.treeCpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  figures.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (povrayEnded) figures.afterPovray = std::chrono::duration<double>(Clock::now() - *povrayEnded).count();
  return figures;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

// Renders `size` through the runner and directly, in `rounds` interleaved pairs, and prints the
// figures; the runner's median time.
double Compare(const fs::path& dir, const std::string& scene, const std::vector<std::string>& size, int rounds,
               const std::string& label) {
  std::vector<std::string> runner = {LUMARI_POVRUN, "+I" + scene, "+O" + (dir / "runner.tga").string(), "-V"};
  std::vector<std::string> direct = {"povray", "+I" + scene,       "+O" + (dir / "direct.tga").string(), "+FT", "-D",
                                     "-V",     "+L" + dir.string()};
  runner.insert(runner.end(), size.begin(), size.end());
  direct.insert(direct.end(), size.begin(), size.end());
  std::vector<double> ours, theirs, pairs, after, cpu, cpuPairs;
  long runnerPeak = 0, povrayPeak = 0;
  for (int round = 0; round < rounds; ++round) {
    const Figures r = Run(runner), d = Run(direct);
    ours.push_back(r.seconds);
    theirs.push_back(d.seconds);
    pairs.push_back(r.seconds / d.seconds);
    after.push_back(r.afterPovray);
    cpu.push_back(r.ownCpu);
    cpuPairs.push_back(r.treeCpu / d.treeCpu);
    runnerPeak = std::max(runnerPeak, r.ownPeakKb);
    povrayPeak = std::max(povrayPeak, d.childPeakKb);
  }
  std::printf("%-44s %8.3f s\n", ("render " + label + " through the runner").c_str(), Median(ours));
  std::printf("%-44s %8.3f s\n", "the same with POV-Ray directly (its TARGA)", Median(theirs));
  // Each pair ran back to back: its ratio cancels the machine's drift. Goal: at most 1.05.
  std::printf("%-44s %8.3f\n", ("median of the " + std::to_string(rounds) + " pairs' ratios").c_str(), Median(pairs));
  // The part of the difference that is the runner's own, free of the machine's noise.
  std::printf("%-44s %8.3f s\n", "the runner's work after POV-Ray's last line", Median(after));
  std::printf("%-44s %8.3f s\n", "processor time of the runner itself", Median(cpu));
  // Processor time suffers less than wall time from other work on the machine.
  std::printf("%-44s %8.3f\n", "processor time, runner and POV-Ray / direct", Median(cpuPairs));
  std::printf("%-44s %8.1f MB\n", "peak memory of the runner itself", static_cast<double>(runnerPeak) / 1024);
  std::printf("%-44s %8.1f MB\n", "peak memory of POV-Ray run directly", static_cast<double>(povrayPeak) / 1024);
  return Median(ours);
}

int main() {
  const fs::path dir = fs::temp_directory_path() / ("lumari-runner-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy(LUMARI_SCENES, dir);
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  unsetenv("DISPLAY");
  const std::string scene = (dir / "ball.pov").string();

  Compare(dir, scene, {"+W640", "+H480", "+A0.0", "-J", "+R3"}, 7, "640x480");
  Compare(dir, scene, {"+W4000", "+H4000", "+Q0"}, 5, "4000x4000 +Q0");

  const std::vector<std::string> size = {"+W1024", "+H768", "+A0.0", "-J", "+R3"};
  std::vector<std::string> runner = {LUMARI_POVRUN, "+I" + scene, "+O" + (dir / "runner.tga").string(), "-V"};
  runner.insert(runner.end(), size.begin(), size.end());
  std::vector<double> wholes, continues;
  for (int round = 0; round < 3; ++round) {
    wholes.push_back(Run(runner).seconds);
    Run(runner, "povrun: 50% of the rows", SIGINT);
    std::vector<std::string> again = runner;
    again.push_back("+C");
    continues.push_back(Run(again).seconds);
  }
  std::printf("%-44s %8.3f s\n", "continue 1024x768 after a stop at 50%", Median(continues));
  std::printf("%-44s %8.3f\n", "ratio to a whole render", Median(continues) / Median(wholes));
  fs::remove_all(dir);
}
