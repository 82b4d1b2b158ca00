// SPDX-License-Identifier: GPL-3.0-or-later
// Strips as Slurm jobs, one a strip, on nodes that share the file system of the scene and the
// output: each is submitted and waited for by an sbatch of its own, so that the scheduler hands
// them out, retries and stops them as it does everywhere.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "base/text.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "povrun/engine.h"
#include "povrun/run_bounded.h"
#include "povrun/strips_folder.h"

namespace lumari::povrun {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How often Slurm's queue is asked while strips render.
constexpr auto kQueueEvery = std::chrono::seconds(2);
// A strip whose job Slurm holds (its launch failed: a node whose slurmd is gone) or lists
// nowhere any more ends after this.
constexpr auto kLostAfter = std::chrono::seconds(30);

// The task ids and states that Slurm's queue lists for the jobs `ids`, one a line; nullopt when
// the queue cannot be asked.
std::optional<std::string> Queue(const std::vector<std::string>& ids) {
  std::string list;
  for (const std::string& id : ids) list += (list.empty() ? "" : ",") + id;
  // Fields apart by "|": a job that waits has no node, and its reason has blanks.
  const Ran ran = RunBounded({"squeue", "-h", "-j", list, "-o", "%i|%T|%N|%R"}, "/", kStepLimit);
  if (ran.status != 0) return std::nullopt;
  return ran.output;
}

// What Slurm says of the jobs it lists, and of their nodes.
std::string Said(const std::string& queue) {
  std::istringstream lines(queue);
  std::string line, said;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string job, state, node, reason;
    if (!std::getline(fields, job, '|') || !std::getline(fields, state, '|')) continue;
    std::getline(fields, node, '|');
    std::getline(fields, reason);
    std::string what = "job " + job + " " + state;
    if (node.empty()) {
      what += reason.empty() ? "" : " " + reason;
    } else {
      const Ran ran = RunBounded({"sinfo", "-h", "-N", "-n", node, "-o", "%N is %T%E"}, "/", kStepLimit);
      std::string told = ran.output.substr(0, ran.output.find('\n'));
      if (told.ends_with("none")) told.erase(told.size() - 4);
      what += " on " + (told.empty() ? node : "node " + told);
    }
    said += (said.empty() ? "" : "; ") + what;
  }
  return said;
}

// Whether a node of the partition (else of the cluster) is up: not down, drained, failed or
// silent (a state Slurm marks with "*"). Up when sinfo cannot be asked: squeue says enough then.
bool AnyNodeUp(const std::string& partition) {
  std::vector<std::string> sinfo = {"sinfo", "-h", "-N", "-o", "%T"};
  if (!partition.empty()) sinfo.push_back("--partition=" + partition);
  const Ran ran = RunBounded(sinfo, "/", kStepLimit);
  if (ran.status != 0) return true;
  std::istringstream states(ran.output);
  for (std::string state; std::getline(states, state);)
    if (!state.empty() && !state.ends_with("*") && !state.starts_with("down") && !state.starts_with("drain") &&
        !state.starts_with("fail") && state != "unknown")
      return true;
  return false;
}

// Rewrites the heartbeat file in the strips' folder every second from a thread of its own, so
// that no slow Slurm command of the runner's makes its jobs think it gone. Opened and closed each
// time: a shared file system shows another machine's writes at the file's close and opening.
class Heartbeat {
 public:
  explicit Heartbeat(const fs::path& file)
      : thread_([file](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          for (unsigned long beat = 1; !stop.stop_requested(); ++beat) {
            const std::string said = std::to_string(beat) + "\n";
            if (const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644); fd >= 0) {
              (void)!::write(fd, said.data(), said.size());
              ::close(fd);
            }
            std::unique_lock lock(mutex);
            wake.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
          }
        }) {}

 private:
  std::jthread thread_;
};

class Slurm final : public Engine {
 public:
  explicit Slurm(const FarmJob& job) : job_(job) {}

  Failure Prepare(StopWatch&) override {
    places_.push_back({"the cluster", SlurmSlots(job_.options.partition)});
    heartbeat_.emplace(job_.stripsFolder / kHeartbeat);
    return {WriteJobFiles(job_.stripsFolder, job_.localArgs, job_.sceneFolder.string()), kExitBadLine};
  }

  pid_t Start(const Strip& strip, std::size_t at) override {
    // sbatch runs in the strips' folder, where the job starts too. Slurm reads its file names as
    // patterns (% and \), so it is given none of the user's path: the job writes its own log.
    std::vector<std::string> args = {
        "sbatch", "--wait", "--parsable", "--job-name=povrun", "--output=/dev/null", "--error=/dev/null"};
    if (!job_.options.partition.empty()) args.push_back("--partition=" + job_.options.partition);
    for (std::string& arg : JobArguments(strip, true)) args.push_back(std::move(arg));
    const fs::path said = StripPath(job_.stripsFolder, strip, StripFile::Job);
    const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::error_code ec;
    fs::remove(StripPath(job_.stripsFolder, strip, StripFile::Log), ec);
    const pid_t pid = out < 0 ? -1 : StartInOwnGroup(args, job_.stripsFolder, out);
    const int reason = errno;
    if (out >= 0) ::close(out);
    if (pid < 0) {
      places_[at].problem = out < 0 ? "the strip's files cannot be written in " + job_.stripsFolder.string() + " (" +
                                          std::strerror(reason) + ")"
                                    : "sbatch could not be started (" + std::string(std::strerror(reason)) +
                                          "); install Slurm's commands (Debian: apt-get install slurm-client)";
      places_[at].status = out < 0 ? kExitFailed : kExitCannotStart;
    }
    return pid;
  }

  bool Ended(const Strip& strip, std::size_t, int status) override {
    // What sbatch said goes into the strip's log, for the message when it did not take the job.
    if (status != 0) {
      const std::string said = ReadWholeFile(StripPath(job_.stripsFolder, strip, StripFile::Job)).value_or("");
      if (said.find_first_not_of("0123456789;\n") != std::string::npos)
        std::ofstream(StripPath(job_.stripsFolder, strip, StripFile::Log), std::ios::app) << said;
    }
    return false;
  }

  std::string Where(const Strip& strip, std::size_t) const override {
    // The job's first line: "povrun: strip K on HOST".
    std::string word, host;
    std::istringstream first(ReadWholeFile(StripPath(job_.stripsFolder, strip, StripFile::Log)).value_or(""));
    first >> word >> word >> word >> word >> host;
    return host.empty() ? "an unknown node (its job never started)" : "node " + host;
  }

  // A strip keeps nothing for a continue: scancel ends its job, and the sbatch here that waits
  // for it goes at once, since a job on a node that died is listed for minutes.
  void Signal(int, const RunningStrips& running) override {
    if (const std::vector<std::string> ids = Ids(running); !ids.empty()) Cancel(ids);
    for (const auto& [pid, run] : running) ::kill(-pid, SIGKILL);
  }

  void Tick(const RunningStrips& running) override {
    // A node that died after writing a strip's image keeps its job listed for minutes.
    for (const auto& [pid, run] : running)
      if (StripDone(job_.stripsFolder, run.strip)) {
        if (const std::string id = Id(run.strip); !id.empty()) {
          Cancel({id});
          cancelledDone_.push_back(id);
        }
        ::kill(-pid, SIGKILL);
      }
    if (Clock::now() - asked_ < kQueueEvery) return;
    asked_ = Clock::now();
    const std::vector<std::string> ids = Ids(running);
    if (ids.empty()) return;
    const auto queue = Queue(ids);
    if (!queue) {
      // Jobs that cannot be watched are not left to run beside others.
      places_[0].problem = "squeue could not be asked about the jobs " + Joined(ids) + ", so they were cancelled";
      return EndAll(running, ids);
    }
    // Held by Slurm (a launch that failed), or no node of the partition that can run them: lost.
    const bool lost = queue->find("launch failed") != std::string::npos || queue->find("Held") != std::string::npos ||
                      !AnyNodeUp(job_.options.partition);
    if (!lost) {
      lostSince_.reset();
      return;
    }
    if (!lostSince_) lostSince_ = Clock::now();
    if (Clock::now() - *lostSince_ < kLostAfter) return;
    places_[0].problem = "Slurm could not run the jobs for " +
                         std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kLostAfter).count()) +
                         " s, no node being up (" + Said(*queue) + "), so they were cancelled";
    EndAll(running, ids);
  }

  void Finish(std::vector<std::string>& notes) override {
    heartbeat_.reset();
    if (!failedCancel_.empty()) notes.push_back(failedCancel_ + "; its jobs may still run: cancel them with scancel.");
    std::vector<std::string> ids = cancelled_;
    for (const std::string& id : cancelledDone_) ids.push_back(id);
    if (ids.empty()) return;
    if (const auto queue = Queue(ids); queue && !queue->empty())
      notes.push_back("Slurm still lists jobs of this render after scancel: " + Said(*queue) + ".");
  }

 private:
  std::string Id(const Strip& strip) const {
    std::string id;
    std::getline(std::ifstream(StripPath(job_.stripsFolder, strip, StripFile::Job)), id);
    id = id.substr(0, id.find(';'));
    return !id.empty() && id.find_first_not_of("0123456789") == std::string::npos ? id : "";
  }
  std::vector<std::string> Ids(const RunningStrips& running) const {
    std::vector<std::string> ids;
    for (const auto& [pid, run] : running)
      if (std::string id = Id(run.strip); !id.empty()) ids.push_back(id);
    return ids;
  }
  static std::string Joined(const std::vector<std::string>& ids) {
    std::string all;
    for (const std::string& id : ids) all += (all.empty() ? "" : ", ") + id;
    return all;
  }
  void Cancel(const std::vector<std::string>& ids) {
    std::vector<std::string> args = {"scancel"};
    args.insert(args.end(), ids.begin(), ids.end());
    const Ran ran = RunBounded(args, job_.stripsFolder, kStepLimit);
    cancelled_.insert(cancelled_.end(), ids.begin(), ids.end());
    if (ran.status != 0) failedCancel_ = "scancel " + Joined(ids) + " failed (" + ran.Why() + ")";
  }
  void EndAll(const RunningStrips& running, const std::vector<std::string>& ids) {
    Cancel(ids);
    for (const auto& [pid, run] : running) ::kill(-pid, SIGKILL);
  }

  const FarmJob& job_;
  Clock::time_point asked_ = Clock::now();
  std::optional<Clock::time_point> lostSince_;
  std::vector<std::string> cancelled_, cancelledDone_;
  std::string failedCancel_;
  std::optional<Heartbeat> heartbeat_;
};

}  // namespace

std::unique_ptr<Engine> SlurmEngine(const FarmJob& job) { return std::make_unique<Slurm>(job); }

void CancelLeftJobs(const std::vector<std::string>& left, std::vector<std::string>& notes) {
  if (left.empty()) return;
  // Jobs that saw their runner gone have ended by themselves: only those Slurm still lists are
  // cancelled (asked of the whole queue, since squeue fails on ids it has forgotten).
  std::vector<std::string> ids = left;
  if (const Ran queue = RunBounded({"squeue", "-h", "-o", "%i"}, "/", kStepLimit); queue.status == 0) {
    ids.clear();
    std::istringstream lines(queue.output);
    for (std::string id; std::getline(lines, id);)
      if (std::find(left.begin(), left.end(), id) != left.end()) ids.push_back(id);
    if (ids.empty()) return;
  }
  std::vector<std::string> args = {"scancel"};
  args.insert(args.end(), ids.begin(), ids.end());
  std::string list;
  for (const std::string& id : ids) list += (list.empty() ? "" : ", ") + id;
  const Ran ran = RunBounded(args, "/", kStepLimit);
  notes.push_back(ran.status == 0 ? "the Slurm jobs " + list +
                                        " of a render of this image that was ended outright "
                                        "were cancelled."
                                  : "the Slurm jobs " + list +
                                        " of a render of this image that was ended outright "
                                        "could not be cancelled (" +
                                        ran.Why() + "); cancel them with scancel.");
}

int SlurmSlots(const std::string& partition) {
  std::vector<std::string> sinfo = {"sinfo", "-h", "-o", "%C"};
  if (!partition.empty()) sinfo.push_back("--partition=" + partition);
  // Processors allocated/idle/other/total.
  const std::string said = RunBounded(sinfo, "/", kStepLimit).output;
  if (const auto total = WholeNumber(said.substr(said.rfind('/') + 1, said.find('\n') - said.rfind('/') - 1));
      said.find('/') != std::string::npos && total && *total > 0)
    return static_cast<int>(*total);
  return ProcessorCount();
}

}  // namespace lumari::povrun
