// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the strips of a render run: this machine's processes, hosts over ssh, or a Slurm cluster.
// An engine only gets its places ready, starts a strip at a place, passes a stop on and cleans up;
// the scheduler (farm_run.cpp) hands out the strips, retries them, shows the progress and obeys
// the stops, the same for every engine.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "povrun/farm_run.h"

namespace lumari::povrun {

// Every step that only prepares or cleans up (a login, a removal, a Slurm command) ends within
// this, whatever the host or the cluster does.
inline constexpr std::chrono::seconds kStepLimit{20};

// A machine or a cluster that takes strips, so many at once.
struct Place {
  Place(std::string placeName, int placeSlots) : name(std::move(placeName)), slots(placeSlots) {}
  std::string name;  // for messages: "this machine", "host me@box (line 2)", ...
  int slots = 0;
  int running = 0;
  std::string problem;  // why it takes no more strips; empty while it does
  int status = 0;       // the runner's status for that problem
  bool usable() const { return problem.empty(); }
};

struct RunningStrip {
  Strip strip;
  std::size_t place = 0;
};
using RunningStrips = std::map<pid_t, RunningStrip>;

class Engine {
 public:
  virtual ~Engine() = default;

  // Starts what takes long and needs nothing of the strips (the logins to the hosts), so that it
  // runs while the scene is sampled here; Prepare waits for it.
  virtual void Begin() {}
  // Gets the places ready (logins, copies, the job's files); why the render cannot go on, with
  // the runner's status, or an empty reason. A stop seen by `watch` ends it early.
  struct Failure {
    std::string why;
    int status = 1;
  };
  virtual Failure Prepare(StopWatch& watch) = 0;
  std::vector<Place>& places() { return places_; }

  // Starts `strip` at place `at`: the pid of the process here that ends when the strip does, or
  // -1 with the place's problem said.
  virtual pid_t Start(const Strip& strip, std::size_t at) = 0;
  // The strip's process ended with `status`; its image is taken into the strips folder when it
  // came back whole. True when the place failed, not the strip (then the place's problem says
  // why, and the strip goes to another place without counting as a try).
  virtual bool Ended(const Strip& strip, std::size_t at, int status) = 0;
  // Where the strip ran, for a message.
  virtual std::string Where(const Strip&, std::size_t at) const { return places_[at].name; }

  // Passes a signal of the stop policy (SIGINT, then SIGKILL) to the strips that run.
  virtual void Signal(int signal, const RunningStrips& running) = 0;
  // Looks at the running strips once a tick: a strip whose image is whole while its process still
  // runs (a node that died after writing it) is ended.
  virtual void Tick(const RunningStrips&) {}
  // Cleans up: the hosts' folders, the connections; what the user should know goes to `notes`.
  virtual void Finish(std::vector<std::string>& notes) = 0;

 protected:
  std::vector<Place> places_;
};

// The engine the job's options name; it reads the job when it prepares and starts strips.
std::unique_ptr<Engine> MakeEngine(const FarmJob& job);
std::unique_ptr<Engine> LocalEngine(const FarmJob& job);
std::unique_ptr<Engine> SshEngine(const FarmJob& job);
std::unique_ptr<Engine> SlurmEngine(const FarmJob& job);

// How many strips an engine renders at once, before it has started: the hosts' counts (this
// machine's for a host whose line names none); the cluster's processors.
int SshSlots(const std::string& hostsFile);
int SlurmSlots(const std::string& partition);

// Cancels the Slurm jobs that a runner of this image, killed, left behind; says so in `notes`.
void CancelLeftJobs(const std::vector<std::string>& ids, std::vector<std::string>& notes);

}  // namespace lumari::povrun
