// SPDX-License-Identifier: GPL-3.0-or-later
// The farm past this machine: measures what each band of rows of a real, uneven scene costs to
// trace (3.7's own statistics, one POV-Ray run a band) and what a POV-Ray run costs beside that
// (its start and the parse), then computes from those figures the time of a render that takes a
// minute on one machine, on N = 2 to 32 hosts, with equal strips (one a host) and with the
// runner's queue (more strips than hosts, each to the first host that frees up, as many as
// ChooseStripCount picks). Prints figures; never fails a build.
// Usage: farm_model SCENE WIDTH HEIGHT BANDS [ENGINE=FIXED_SECONDS ...]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <queue>
#include <string>
#include <vector>

#include "povrun/farm.h"

extern char** environ;

namespace {

using lumari::povrun::ChooseStripCount;
using lumari::povrun::kBlockRows;
using lumari::povrun::SplitIntoStrips;
using lumari::povrun::Strip;

struct Run {
  double wall = 0, trace = 0;  // seconds: the whole run, and 3.7's "Trace Time"
};

// POV-Ray with `args`, its statistics read from its error output.
Run Povray(const std::vector<std::string>& args) {
  const std::filesystem::path log = std::filesystem::temp_directory_path() / ("farm-model-" + std::to_string(getpid()));
  std::vector<std::string> words = {"povray"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Run run;
  if (posix_spawnp(&pid, "povray", &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, nullptr, 0);
  run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find("Trace Time:") != std::string::npos || line.find("Photon Time:") != std::string::npos ||
        line.find("Radiosity Time:") != std::string::npos)
      if (const auto open = line.find('('); open != std::string::npos) run.trace += std::atof(line.c_str() + open + 1);
  std::filesystem::remove(log);
  return run;
}

// The farm's time for `strips` on `hosts` machines, each strip to the first machine that is free:
// every strip costs `start` and the cost of its block rows.
double Makespan(const std::vector<Strip>& strips, const std::vector<double>& blockCost, double start, int hosts) {
  std::priority_queue<double, std::vector<double>, std::greater<>> free;
  for (int i = 0; i < hosts; ++i) free.push(0);
  double end = 0;
  for (const Strip& strip : strips) {
    double cost = start;
    for (int row = strip.firstRow; row <= strip.lastRow; row += kBlockRows)
      cost += blockCost[static_cast<std::size_t>((row - 1) / kBlockRows)];
    const double at = free.top() + cost;
    free.pop();
    free.push(at);
    end = std::max(end, at);
  }
  return end;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: farm_model SCENE WIDTH HEIGHT BANDS [ENGINE=FIXED_SECONDS ...]\n");
    return 0;
  }
  const std::string scene = argv[1];
  const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), bands = std::atoi(argv[4]);
  std::vector<std::pair<std::string, double>> engines = {{"one machine's processes", 0.0}};
  for (int i = 5; i < argc; ++i) {
    const std::string word = argv[i];
    const auto equals = word.find('=');
    engines.emplace_back(word.substr(0, equals), std::atof(word.c_str() + equals + 1));
  }
  const std::vector<std::string> shape = {
      "+I" + scene, "-F", "-D", "+W" + std::to_string(width), "+H" + std::to_string(height), "+A0.3", "+V"};

  // What a band of rows costs to trace, and what a run costs beside its tracing.
  std::vector<double> bandCost;
  std::vector<double> startCosts;
  double traced = 0;
  for (int b = 0; b < bands; ++b) {
    const int first = 1 + height * b / bands, last = height * (b + 1) / bands;
    std::vector<std::string> args = shape;
    args.insert(args.end(), {"+SR" + std::to_string(first), "+ER" + std::to_string(last)});
    const Run run = Povray(args);
    bandCost.push_back(run.trace);
    startCosts.push_back(run.wall - run.trace);
    traced += run.trace;
  }
  std::sort(startCosts.begin(), startCosts.end());
  const double start = startCosts[startCosts.size() / 2];
  const auto [least, most] = std::minmax_element(bandCost.begin(), bandCost.end());
  std::printf(
      "%s at %dx%d in %d bands: %.1f s traced; a band costs %.2f to %.2f s (%.0fx); a run costs %.2f s "
      "beside its tracing (start and parse)\n",
      std::filesystem::path(scene).filename().c_str(), width, height, bands, traced, *least, *most,
      *most / std::max(1e-3, *least), start);

  // A render of one minute on one machine, 1200 rows on the 32-row grid: each block row costs its
  // share of the measured profile.
  constexpr double kOneMachine = 60;
  constexpr int kRows = 1200;
  const int blocks = (kRows + kBlockRows - 1) / kBlockRows;
  const double work = kOneMachine - start;
  std::vector<double> blockCost(static_cast<std::size_t>(blocks), 0);
  for (int row = 1; row <= kRows; ++row) {
    const auto band = static_cast<std::size_t>((row - 1) * bands / kRows);
    blockCost[static_cast<std::size_t>((row - 1) / kBlockRows)] += bandCost[band] / traced * work / kRows * bands;
  }

  std::printf(
      "\nA render of %.0f s on one machine (%d rows, %d block rows), on N hosts: time, and efficiency "
      "(one machine's time / (N x farm time))\n",
      kOneMachine, kRows, blocks);
  for (const auto& [engine, fixed] : engines) {
    std::printf("\n%s, fixed cost %.2f s\n%6s %22s %30s\n", engine.c_str(), fixed, "hosts", "equal strips (one a host)",
                "queue (strips chosen)");
    for (int hosts : {2, 4, 8, 16, 32}) {
      const double equal = fixed + Makespan(SplitIntoStrips(1, kRows, hosts), blockCost, start, hosts);
      const int count = ChooseStripCount(work, start, hosts, blocks);
      const double queued = fixed + Makespan(SplitIntoStrips(1, kRows, count), blockCost, start, hosts);
      std::printf("%6d %12.1f s   %5.2f %14.1f s   %5.2f   (%d strips)\n", hosts, equal, kOneMachine / (hosts * equal),
                  queued, kOneMachine / (hosts * queued), count);
    }
  }
  return 0;
}
