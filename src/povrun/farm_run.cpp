// SPDX-License-Identifier: GPL-3.0-or-later
// The scheduler of a render in strips, the same for every engine: it hands the strips out to the
// places' free slots, tries a failed strip once more (elsewhere when it can), shows the progress,
// obeys a stop by the one stop policy, and leaves only the strips that are done for a continue.
#include "povrun/farm_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <set>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "povrun/engine.h"
#include "povrun/run_bounded.h"
#include "povrun/strips_folder.h"

namespace lumari::povrun {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// How often each strip is tried: once, and once more when that fails.
constexpr int kTries = 2;
constexpr int kTickMilliseconds = 250;

std::string Describe(const Strip& strip) {
  return "strip " + std::to_string(strip.index + 1) + " (rows " + std::to_string(strip.firstRow) + " to " +
         std::to_string(strip.lastRow) + ")";
}

// The progress of every strip, read from the logs that POV-Ray writes as it renders.
class StripsProgress {
 public:
  explicit StripsProgress(const FarmJob& job) : job_(job), strips_(job.strips.size()) {
    for (const Strip& strip : job.strips) rows_ += strip.lastRow - strip.firstRow + 1;
  }
  // A strip starts (again): its log is read from the beginning.
  void Restart(const Strip& strip) { strips_[static_cast<std::size_t>(strip.index)] = {}; }
  // Reads what the logs of the strips not yet done say, and shows the rows done across all.
  void Show(Output& out, Clock::time_point started) {
    int rowsDone = 0;
    for (const Strip& strip : job_.strips) {
      const int rows = strip.lastRow - strip.firstRow + 1;
      if (Done(strip)) {
        rowsDone += rows;
        continue;
      }
      rowsDone += std::min(rows, Read(strip).RowsDone());
    }
    const int done = static_cast<int>(done_.size());
    if (shownDone_ < 0) shownDone_ = done;  // the runner said already how many were done before
    if (done != shownDone_) {
      shownDone_ = done;
      out.Say(std::to_string(done) + " of " + std::to_string(job_.strips.size()) + " strips done.");
    }
    Progress all;
    all.rows = rows_;
    all.pixelsTotal = rows_;
    all.pixelsDone = rowsDone;
    out.ShowProgress(all, std::chrono::duration<double>(Clock::now() - started).count());
  }

 private:
  struct Log {
    off_t read = 0;
    LineSplitter lines;
    Progress progress;
  };

  const Progress& Read(const Strip& strip) {
    Log& log = strips_[static_cast<std::size_t>(strip.index)];
    const int fd = ::open(StripPath(job_.stripsFolder, strip, StripFile::Log).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return log.progress;
    char buffer[8192];
    ssize_t n;
    while ((n = ::pread(fd, buffer, sizeof buffer, log.read)) > 0) {
      log.read += n;
      log.lines.Take(std::string_view(buffer, static_cast<std::size_t>(n)),
                     [&](std::string_view line) { ReadProgress(line, log.progress); });
    }
    ::close(fd);
    return log.progress;
  }

  // A strip's file appears only whole (it is renamed into place), and stays.
  bool Done(const Strip& strip) {
    if (done_.contains(strip.index)) return true;
    std::error_code ec;
    if (!fs::exists(StripPath(job_.stripsFolder, strip, StripFile::Image), ec)) return false;
    done_.insert(strip.index);
    return true;
  }

  const FarmJob& job_;
  int rows_ = 0;
  int shownDone_ = -1;
  std::set<int> done_;
  std::vector<Log> strips_;
};

class Scheduler {
 public:
  Scheduler(const FarmJob& job, Engine& engine, StopWatch& watch, Output& out, FarmResult& result)
      : job_(job), engine_(engine), watch_(watch), out_(out), result_(result), progress_(job) {}

  void Run() {
    if (const Engine::Failure failed = engine_.Prepare(watch_); !failed.why.empty())
      Fail(failed.status, failed.why);
    else if (!watch_.stopped())
      RenderQueue();
    engine_.Finish(result_.notes);
    std::string problems;
    int status = 0;
    for (const Place& place : engine_.places())
      if (!place.usable()) {
        problems += (problems.empty() ? "" : "; ") + place.name + ": " + place.problem;
        if (status == 0) status = place.status;
      }
    if (problems.empty() || watch_.stopped()) return;
    if (MissingStrips(job_).empty())
      result_.notes.push_back("strips went to the other hosts, since " + problems + ".");
    else if (result_.status == 0)
      Fail(status ? status : kExitFailed, problems);
  }

 private:
  void Fail(int status, const std::string& why) {
    if (result_.status == 0) result_.status = status;
    result_.error += (result_.error.empty() ? "" : "; ") + why;
  }

  void RenderQueue() {
    std::vector<Place>& places = engine_.places();
    for (const Strip& strip : MissingStrips(job_)) queue_.push_back(strip);
    progress_.Show(out_, started_);
    while (true) {
      for (std::size_t at = 0; at < places.size() && !watch_.stopped(); ++at) {
        const auto usable = std::count_if(places.begin(), places.end(), [](const Place& p) { return p.usable(); });
        while (places[at].usable() && places[at].running < places[at].slots && !queue_.empty()) {
          // A strip that failed at this place goes to another, when there is one.
          auto pick = std::find_if(queue_.begin(), queue_.end(), [&](const Strip& s) {
            return usable < 2 || !failedAt_.contains(s.index) || failedAt_[s.index] != at;
          });
          if (pick == queue_.end()) break;
          const Strip strip = *pick;
          queue_.erase(pick);
          Start(strip, at);
        }
      }
      if (running_.empty()) {
        const bool anyUsable = std::any_of(places.begin(), places.end(), [](const Place& p) { return p.usable(); });
        if (watch_.stopped() || queue_.empty() || !anyUsable) break;
      }
      const int left = stopping_.MillisecondsLeft();
      if (watch_.Wait(left < 0 ? kTickMilliseconds : std::min(kTickMilliseconds, left)) ||
          (stopping_.MillisecondsLeft() == 0 && !running_.empty()))
        engine_.Signal(stopping_.Next(), running_);
      if (!watch_.stopped()) engine_.Tick(running_);
      for (auto it = running_.begin(); it != running_.end();) {
        int status = 0;
        const pid_t pid = it->first;
        ++it;
        if (::waitpid(pid, &status, WNOHANG) == pid) Ended(pid, status);
      }
      progress_.Show(out_, started_);
    }
    out_.EndProgress();
  }

  void Start(const Strip& strip, std::size_t at) {
    const pid_t pid = engine_.Start(strip, at);
    if (pid < 0) {
      queue_.push_front(strip);
      return;
    }
    ++tries_[strip.index];
    progress_.Restart(strip);
    ++engine_.places()[at].running;
    running_[pid] = {strip, at};
  }

  void Ended(pid_t pid, int waitStatus) {
    const RunningStrip ended = running_[pid];
    running_.erase(pid);
    // What the strip's process left of its group goes with it.
    ::kill(-pid, SIGKILL);
    --engine_.places()[ended.place].running;
    const Strip& strip = ended.strip;
    const int status = ExitStatusOf(waitStatus);
    const bool placeFailed = engine_.Ended(strip, ended.place, status);
    if (StripDone(job_.stripsFolder, strip) || watch_.stopped()) return;
    if (placeFailed) {
      --tries_[strip.index];
      queue_.push_front(strip);
      return;
    }
    failedAt_[strip.index] = ended.place;
    if (tries_[strip.index] < kTries) {
      queue_.push_back(strip);
      return;
    }
    std::string said = LastWords(ReadWholeFile(StripPath(job_.stripsFolder, strip, StripFile::Log)).value_or(""));
    if (said.empty()) said = "it said nothing";
    Fail(status ? status : kExitFailed, Describe(strip) + " failed twice, last on " +
                                            engine_.Where(strip, ended.place) + " (exit status " +
                                            std::to_string(status) + "): " + said);
  }

  const FarmJob& job_;
  Engine& engine_;
  StopWatch& watch_;
  Output& out_;
  FarmResult& result_;
  StripsProgress progress_;
  Stopping stopping_;
  const Clock::time_point started_ = Clock::now();
  RunningStrips running_;
  std::deque<Strip> queue_;
  std::map<int, int> tries_;
  std::map<int, std::size_t> failedAt_;
};

int SlotsOf(const FarmOptions& options) {
  switch (options.engine) {
    case FarmEngine::Ssh: return SshSlots(options.hostsFile);
    case FarmEngine::Slurm: return SlurmSlots(options.partition);
    case FarmEngine::Local: break;
  }
  return RendersAtOnceHere(options);
}

}  // namespace

int ChooseStrips(const FarmJob& job, int imageRows, std::optional<double> startSeconds, StopWatch& watch, Output& out) {
  constexpr int kScale = 8;
  const int rows = job.strips.empty() ? imageRows : job.strips.back().lastRow - job.strips.front().firstRow + 1;
  const int blocks = (rows + kBlockRows - 1) / kBlockRows;
  const int slots = SlotsOf(job.options);
  // A tiny image costs POV-Ray's start and the scene's parse (one row would not: a row of sky
  // may cost more than all the rest); an image of 1/64 the pixels costs that and 1/64 of the
  // render.
  const auto seconds = [&](const std::vector<std::string>& args) -> std::optional<double> {
    const auto start = Clock::now();
    if (RunBounded(args, job.sceneFolder, std::chrono::minutes(10), &watch).status != 0) return std::nullopt;
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  const auto start = startSeconds ? startSeconds : seconds(SampleArguments(job.localArgs, kTinyScale));
  const auto sample = start ? seconds(SampleArguments(job.localArgs, kScale)) : std::nullopt;
  if (!start || !sample) return std::min(slots, blocks);
  const double render = std::max(0.0, *sample - *start) * kScale * kScale * rows / std::max(1, imageRows);
  const int count = ChooseStripCount(render, *start, slots, blocks);
  char said[160];
  std::snprintf(said, sizeof said,
                "%d strips for %d at once: a strip starts in %.1f s, the image renders in about %.0f s here.", count,
                slots, *start, render);
  out.Say(said);
  return count;
}

std::unique_ptr<Engine> MakeEngine(const FarmJob& job) {
  switch (job.options.engine) {
    case FarmEngine::Ssh: return SshEngine(job);
    case FarmEngine::Slurm: return SlurmEngine(job);
    case FarmEngine::Local: break;
  }
  return LocalEngine(job);
}

FarmResult RunFarm(const FarmJob& job, Engine& engine, StopWatch& watch, Output& out) {
  FarmResult result;
  // A runner of this image that was ended outright left its Slurm jobs' ids.
  if (job.options.engine == FarmEngine::Slurm) CancelLeftJobs(LeftJobIds(job.stripsFolder), result.notes);
  std::string removed;
  if (const std::string taken = PrepareStripsFolder(job, removed); !taken.empty()) {
    result.status = kExitBadLine;
    result.error = taken;
    engine.Finish(result.notes);
    return result;
  }
  if (!removed.empty()) out.Say(removed);
  const std::size_t missing = MissingStrips(job).size();
  out.Say(std::to_string(job.strips.size()) + " strips" +
          (missing < job.strips.size() ? ", " + std::to_string(job.strips.size() - missing) + " of them done already"
                                       : std::string()) +
          ".");
  Scheduler(job, engine, watch, out, result).Run();
  result.stop = watch.reason();
  result.signal = watch.signal();
  if (result.stop != StopReason::None && result.status == 0)
    result.status = result.stop == StopReason::Signal ? ExitStatusForSignal(result.signal) : kExitStoppedByKey;
  // Only the strips that are done stay, for a continue: no scripts, logs or lists.
  KeepOnlyDoneStrips(job.stripsFolder);
  result.stripsDone = static_cast<int>(job.strips.size() - MissingStrips(job).size());
  if (result.stripsDone == 0) ForgetStrips(job.stripsFolder);
  return result;
}

}  // namespace lumari::povrun
