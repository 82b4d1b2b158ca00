// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/run_bounded.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/process.h"

namespace lumari::povrun {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Keeps the last non-empty line that is not a progress report, a "povrun: " note or a
// missing-configuration note, but the first line holding " Error: " wins over it. For the lines
// "Parsing", "File a Error: b" and "Aborting", it returns "File a Error: b".
std::string LastWords(std::string_view text) {
  std::string last, error;
  LineSplitter lines;
  const auto take = [&](std::string_view line) {
    if (!line.empty() && !line.starts_with("Rendered ") && !line.starts_with("povrun: ") &&
        !IsMissingUserConfigurationNote(line))
      last = line;
    if (error.empty() && line.find(" Error: ") != std::string_view::npos) error = line;
  };
  lines.Take(text, take);
  lines.Finish(take);
  return error.empty() ? last : error;
}

// A failure set by the runner comes first. Else the program's own words. Else a bare status, such
// as "it said nothing; exit status 1".
std::string Ran::Why() const {
  if (!failure.empty()) return failure;
  const std::string said = LastWords(output);
  return said.empty() ? "it said nothing; exit status " + std::to_string(status) : said;
}

std::vector<Ran> RunAllBounded(const std::vector<std::vector<std::string>>& commands, const fs::path& folder,
                               Clock::duration limit, StopWatch* watch, const std::vector<fs::path>& inputs) {
  std::vector<Ran> ran(commands.size());
  // A pid of -1 marks a command that never started or has been reaped; the loop below runs while
  // any pid is above 0.
  std::vector<pid_t> pids(commands.size(), -1);
  // Their outputs go to files in memory, which no one else sees and nothing must clean up.
  std::vector<int> outputs(commands.size(), -1);
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // When memfd_create fails, the command is not started, and the message below reports
    // memfd_create's errno, since nothing else has set errno since.
    outputs[i] = ::memfd_create("povrun-output", MFD_CLOEXEC);
    // Commands past the end of `inputs`, or given an empty path, read /dev/null.
    const fs::path input = i < inputs.size() ? inputs[i] : fs::path();
    const int in = input.empty() ? -1 : ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    // An unreadable input leaves the command unstarted, so its status stays -1.
    if (!input.empty() && in < 0) {
      ran[i].failure = input.string() + " cannot be read (" + std::strerror(errno) + ")";
      continue;
    }
    if (outputs[i] >= 0) pids[i] = StartInOwnGroup(commands[i], folder, outputs[i], -1, in);
    if (pids[i] < 0) {
      ran[i].startError = errno;
      ran[i].failure = commands[i][0] + " could not be started (" + std::strerror(errno) + ")";
    }
    // The started program has its own copy of the input, so the runner's copy is closed at once.
    if (in >= 0) ::close(in);
  }
  // One deadline for every command, counted from when the last one was started.
  const auto end = Clock::now() + limit;
  Stopping stopping;
  const auto signalAll = [&](int signal) {
    for (const pid_t pid : pids)
      if (pid > 0) ::kill(-pid, signal);
  };
  while (std::any_of(pids.begin(), pids.end(), [](pid_t pid) { return pid > 0; })) {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      int status = 0;
      // WNOHANG reaps only programs that have ended, so the others keep running.
      if (pids[i] <= 0 || ::waitpid(pids[i], &status, WNOHANG) != pids[i]) continue;
      // What the program left of its group goes with it.
      ::kill(-pids[i], SIGKILL);
      pids[i] = -1;
      // A program already marked as stopped or late keeps its status of -1.
      if (ran[i].failure.empty()) ran[i].status = ExitStatusOf(status);
    }
    const bool late = Clock::now() >= end;
    // Without a watch, it only sleeps 10 ms and no stop is ever asked.
    const bool stop = watch ? watch->Wait(10) : (::usleep(10000), false);
    // MillisecondsLeft is -1 until the first stop and 0 once its grace has passed, so only a stop,
    // the grace or the deadline leads here.
    if (stop || stopping.MillisecondsLeft() == 0 || late) {
      // Past the deadline it kills at once; else SIGINT the first time and SIGKILL after.
      const int signal = late ? SIGKILL : stopping.Next();
      for (std::size_t i = 0; i < commands.size(); ++i)
        if (pids[i] > 0)
          ran[i].failure =
              commands[i][0] +
              (late ? " did not end within " +
                          std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) + " seconds"
                    : " was ended by the stop");
      signalAll(signal);
    }
  }
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (outputs[i] < 0) continue;
    char buffer[4096];
    ssize_t n;
    // pread reads from offset 0 without moving the memfd's offset, which sits at its end after the
    // program's writes.
    for (off_t at = 0; (n = ::pread(outputs[i], buffer, sizeof buffer, at)) > 0; at += n)
      ran[i].output.append(buffer, static_cast<std::size_t>(n));
    ::close(outputs[i]);
  }
  return ran;
}

Ran RunBounded(const std::vector<std::string>& command, const fs::path& folder, Clock::duration limit, StopWatch* watch,
               const fs::path& input) {
  // The one command's result, from a run of one.
  return RunAllBounded({command}, folder, limit, watch, {input})[0];
}

}  // namespace lumari::povrun
