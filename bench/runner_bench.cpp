// SPDX-License-Identifier: GPL-3.0-or-later
// The runner beside POV-Ray run directly, on a render of a few seconds (interleaved runs, medians),
// and a continue after a stop halfway beside a whole render.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Reads the output to its end, or until it holds `until`; then waits for the program.
double Run(std::vector<std::string> args, const std::string& until = "", int signal = 0) {
  const auto start = Clock::now();
  auto [pid, fd] = Start(std::move(args));
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(n));
    if (!until.empty() && out.find(until) != std::string::npos) {
      ::kill(pid, signal);
      break;
    }
  }
  while (::read(fd, buffer, sizeof buffer) > 0) {}
  ::close(fd);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / ("lumari-runner-bench-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy(LUMARI_SCENES, dir);
  setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
  unsetenv("DISPLAY");
  const std::string scene = (dir / "ball.pov").string();
  const std::vector<std::string> size = {"+W1024", "+H768", "+A0.0", "-J", "+R3"};

  std::vector<std::string> runner = {LUMARI_POVRUN, "+I" + scene, "+O" + (dir / "runner.tga").string(), "-V"};
  std::vector<std::string> direct = {"povray", "+I" + scene,       "+O" + (dir / "direct.tga").string(), "+FT", "-D",
                                     "-V",     "+L" + dir.string()};
  runner.insert(runner.end(), size.begin(), size.end());
  direct.insert(direct.end(), size.begin(), size.end());

  std::vector<double> ours, theirs, pairs;
  for (int round = 0; round < 7; ++round) {
    ours.push_back(Run(runner));
    theirs.push_back(Run(direct));
    pairs.push_back(ours.back() / theirs.back());
  }
  std::printf("%-40s %8.3f s\n", "render 1024x768 through the runner", Median(ours));
  std::printf("%-40s %8.3f s\n", "the same with POV-Ray directly", Median(theirs));
  std::printf("%-40s %8.3f\n", "ratio of the medians (7, interleaved)", Median(ours) / Median(theirs));
  // Each pair ran back to back: its ratio cancels the machine's drift.
  std::printf("%-40s %8.3f\n", "median of the 7 pairs' ratios", Median(pairs));

  std::vector<double> continues;
  for (int round = 0; round < 3; ++round) {
    Run(runner, "povrun: 50% of the rows", SIGINT);
    std::vector<std::string> again = runner;
    again.push_back("+C");
    continues.push_back(Run(again));
  }
  std::printf("%-40s %8.3f s\n", "continue after a stop at 50%", Median(continues));
  std::printf("%-40s %8.3f\n", "ratio to a whole render", Median(continues) / Median(ours));
  fs::remove_all(dir);
}
