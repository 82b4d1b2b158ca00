// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of POV-Ray 3.7 that the user can stop: by a key in the terminal (+X), by Ctrl+C, or by
// ending the runner (SIGTERM, SIGHUP when the terminal closes). A stopped POV-Ray is asked the
// way that keeps its state for a continue, and never outlives the runner.
#include <poll.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "povrun/output.h"
#include "povrun/progress.h"

namespace lumari::povrun {

// Holds SIGINT, SIGTERM and SIGHUP for the runner to read, from creation on, so that none of them
// can end the runner before it has stopped POV-Ray and cleaned up.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

  int fd() const { return fd_; }
  // The first signal that has come, if any, without waiting.
  std::optional<int> Pending();

 private:
  int fd_ = -1;
  sigset_t previousMask_{};
  void (*previousPipe_)(int) = SIG_DFL;
  void (*previousFileSize_)(int) = SIG_DFL;
};

enum class StopReason { None, Key, Signal };

// The runner's status for a render stopped by a key, alone or in strips: POV-Ray 3.7's own for a
// render its user stopped.
inline constexpr int kExitStoppedByKey = 2;

// The terminal in non-canonical, no-echo mode while it lives, so that a key reaches the runner at
// once and leaves no trace on the screen; Ctrl+C still sends SIGINT. Only when the runner is in
// the terminal's foreground, where changing it cannot stop the runner.
class RawTerminal {
 public:
  RawTerminal();
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;
  bool active() const { return active_; }

 private:
  termios saved_{};
  bool active_ = false;
};

// What can stop a render: the signals the runner holds and, with +X, a key on the terminal. The
// first stop asked is kept; each later one is said too, for the stop policy.
class StopWatch {
 public:
  StopWatch(HeldSignals& signals, bool abortWithKey) : signals_(signals), abortWithKey_(abortWithKey) {}

  // Waits at most `milliseconds` (-1: for ever) for a stop, or for `also` (polled with the same
  // wait, its revents filled in); true when a stop was asked now (the first time or again).
  bool Wait(int milliseconds, pollfd* also = nullptr);
  bool stopped() const { return reason_ != StopReason::None; }
  StopReason reason() const { return reason_; }
  int signal() const { return signal_; }  // with StopReason::Signal: the signal the runner was sent

 private:
  HeldSignals& signals_;
  bool abortWithKey_;
  const RawTerminal terminal_;
  bool keysOpen_ = true;
  StopReason reason_ = StopReason::None;
  int signal_ = 0;
};

// One stop policy for every POV-Ray the runner starts, here or on other machines: first SIGINT
// to its process group, so that POV-Ray writes its state for a continue; SIGKILL when the stop
// is asked again or when POV-Ray has not ended after kStopGrace.
class Stopping {
 public:
  static constexpr std::chrono::seconds kStopGrace{10};

  // The signal to send now: SIGINT the first time, SIGKILL after.
  int Next();
  // True once the grace has passed since the first stop.
  bool Overdue() const;
  // How long poll may wait before Overdue turns true; -1 while nothing is stopping.
  int MillisecondsLeft() const;

 private:
  std::optional<std::chrono::steady_clock::time_point> since_;
  bool killed_ = false;
};

struct SessionResult {
  pid_t pid = -1;
  int status = 0;  // POV-Ray's exit status, or 128 + the signal that ended it
  StopReason stop = StopReason::None;
  int signal = 0;  // with StopReason::Signal: the signal the runner was sent
  Progress progress;
  std::string startError;  // POV-Ray could not be started, and why
};

struct SessionOptions {
  std::vector<std::string> args;  // POV-Ray and its arguments
  std::filesystem::path folder;   // where it runs
  long pixelsBefore = 0;          // done by the stopped render that this one continues
  std::function<void(pid_t)> started;
};

SessionResult RunPovray(const SessionOptions& options, StopWatch& watch, Output& out);

// Runs `args` in `folder` until it prints a line that holds `text`, then ends it; that line, or
// nullopt when it ended (or `seconds` passed) without one.
std::optional<std::string> FirstLineWith(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                         std::string_view text, int seconds);

// Starts `args` (a name without a slash is looked for on PATH) in `folder`, its output into
// `output`, its error output into `error` (-1: `output`), its input from `input` (-1: /dev/null),
// in a process group of its own that dies with the runner; its pid, or -1 with errno (the failed
// exec's reason when the program itself could not be run).
pid_t StartInOwnGroup(const std::vector<std::string>& args, const std::filesystem::path& folder, int output,
                      int error = -1, int input = -1);

}  // namespace lumari::povrun
