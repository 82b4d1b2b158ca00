// SPDX-License-Identifier: GPL-3.0-or-later
// Strips as POV-Ray processes on this machine, each in its group, dying with the runner.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/environment.h"
#include "platform/process.h"
#include "povrun/engine.h"
#include "povrun/strips_folder.h"

namespace lumari::povrun {

namespace {

// Runs each strip as an sh process on this machine, in a process group of its own, with its output
// going to the strip's log. Prepare adds one place whose slots come from RendersAtOnceHere and
// writes the job files; Start then launches strips there, and Signal reaches each whole group.
// Ended never blames the place for a local strip's failure.
class Local final : public Engine {
 public:
  explicit Local(const FarmJob& job) : job_(job) {}

  Failure Prepare(StopWatch&) override {
    places_.push_back({"this machine", RendersAtOnceHere(job_.options)});
    // An empty why from WriteJobFiles means the place is ready; kExitBadLine is the status used
    // only when it is not.
    return {WriteJobFiles(job_.stripsFolder, DyingWithTheJob(job_.localArgs), job_.sceneFolder.string()), kExitBadLine};
  }

  pid_t Start(const Strip& strip, std::size_t at) override {
    const int log = ::open(StripPath(job_.stripsFolder, strip, StripFile::Log).c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Nothing starts without its log: its words would go to the user's terminal instead.
    if (log < 0) {
      places_[at].problem =
          "the strip's log cannot be written in " + job_.stripsFolder.string() + " (" + std::strerror(errno) + ")";
      places_[at].status = kExitFailed;
      return -1;
    }
    std::vector<std::string> args = {"sh"};
    for (std::string& arg : JobArguments(strip, false)) args.push_back(std::move(arg));
    const pid_t pid = StartInOwnGroup(args, job_.stripsFolder, log);
    // Saved before close, which may overwrite errno.
    const int reason = errno;
    ::close(log);
    if (pid < 0) {
      places_[at].problem = "sh could not be started (" + std::string(std::strerror(reason)) + ")";
      places_[at].status = kExitCannotStart;
    }
    return pid;
  }

  bool Ended(const Strip&, std::size_t, int) override { return false; }

  void Signal(int signal, const RunningStrips& running) override {
    // The negative pid signals the whole group, so the processes that sh started get the stop too.
    for (const auto& [pid, strip] : running) ::kill(-pid, signal);
  }

  void Finish(std::vector<std::string>&) override {}

 private:
  const FarmJob& job_;
};

}  // namespace

std::unique_ptr<Engine> LocalEngine(const FarmJob& job) { return std::make_unique<Local>(job); }

int RendersAtOnceHere(const FarmOptions& options) {
  // For example, strips 8 on 4 processors gives 4; strips 0 gives 4.
  return options.strips > 0 ? std::min(options.strips, ProcessorCount()) : ProcessorCount();
}

}  // namespace lumari::povrun
