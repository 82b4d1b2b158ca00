// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/session.h"

#include <fcntl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "platform/files.h"
#include "platform/process.h"

namespace lumari::povrun {

namespace {

using Clock = std::chrono::steady_clock;

// The signals that would otherwise end the runner; HeldSignals blocks them and reads them through
// a signalfd.
sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  return set;
}

}  // namespace

RawTerminal::RawTerminal() {
  // Changing the terminal from a background group could stop the runner with SIGTTOU, so a
  // terminal that is not in the foreground is left alone.
  if (::isatty(STDIN_FILENO) != 1 || ::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return;
  if (::tcgetattr(STDIN_FILENO, &saved_) != 0) return;
  termios raw = saved_;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // VMIN 1 and VTIME 0 make a read return as soon as one key is there; ISIG stays on, so Ctrl+C
  // still raises SIGINT.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  active_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
}

RawTerminal::~RawTerminal() {
  // Restores only what the constructor changed.
  if (active_) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
}

// The first call starts the grace clock; every later call returns SIGKILL and ends the grace.
int Stopping::Next() {
  if (!since_) {
    since_ = Clock::now();
    return SIGINT;
  }
  killed_ = true;
  return SIGKILL;
}

bool Stopping::Overdue() const { return since_ && Clock::now() - *since_ >= kStopGrace; }

// Before the first stop, or after the kill, -1 lets poll wait for ever. Otherwise it is the rest
// of the grace, never below 0; 3.2 s after the first stop it is 6800.
int Stopping::MillisecondsLeft() const {
  if (!since_ || killed_) return -1;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kStopGrace - (Clock::now() - *since_));
  return static_cast<int>(std::max<long>(0, left.count()));
}

HeldSignals::HeldSignals() {
  const sigset_t set = StopSignals();
  ::sigprocmask(SIG_BLOCK, &set, &previousMask_);
  // The signals are blocked before the signalfd is made, so one that comes in between waits for it
  // rather than ending the runner. Nonblocking, so Pending never waits.
  fd_ = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  // Signals that cannot be read must not be held either: then they end the runner as usual, and
  // POV-Ray dies with it.
  if (fd_ < 0) ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
  // Writing to a terminal that has closed must not end the runner either, nor a file that meets
  // the limit on file size: the write fails and says so.
  previousPipe_ = std::signal(SIGPIPE, SIG_IGN);
  previousFileSize_ = std::signal(SIGXFSZ, SIG_IGN);
}

// Everything as it was; a stop that came and was never read now takes its usual course.
HeldSignals::~HeldSignals() {
  if (fd_ >= 0) ::close(fd_);
  std::signal(SIGXFSZ, previousFileSize_);
  std::signal(SIGPIPE, previousPipe_);
  ::sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

// Each call takes at most one signal; callers loop until it returns nullopt.
std::optional<int> HeldSignals::Pending() {
  signalfd_siginfo info{};
  if (fd_ >= 0 && ::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
    return static_cast<int>(info.ssi_signo);
  return std::nullopt;
}

pid_t StartInOwnGroup(const std::vector<std::string>& args, const std::filesystem::path& folder, int output, int error,
                      int input) {
  Fd devNull;
  // A program with no input reads /dev/null, which stays open until StartProgram has returned.
  if (input < 0) {
    devNull = Fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!devNull.valid()) return -1;
    input = devNull.get();
  }
  ProgramStart start;
  start.args = args;
  start.folder = folder;
  // A group of its own, so that a stop reaches all of it and the terminal's keys reach only the
  // runner; it dies with the runner, whatever ends that.
  start.group = ProgramStart::Group::Own;
  start.diesWithUs = true;
  start.input = input;
  start.output = output;
  start.errors = error >= 0 ? error : output;
  const StartedProgram started = StartProgram(start);
  // errno is set here so that callers can report the reason with strerror.
  errno = started.error;
  return started.pid;
}

namespace {

// Waits for the leader of a program's group, ends whatever else is left of the group while the
// ended leader, not yet reaped, still holds the group's number, and reaps it; its exit status.
int ReapGroup(pid_t pid) {
  siginfo_t ended{};
  // WNOWAIT leaves the ended leader unreaped, so its pid and the group's number cannot be taken by
  // another process before the kill below. EINTR is retried.
  while (::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {}
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return ExitStatusOf(status);
}

}  // namespace

std::optional<std::string> FirstLineWith(const std::vector<std::string>& args, const std::filesystem::path& folder,
                                         std::string_view text, int seconds) {
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  // The write end is closed right after the start, so the read sees end of file once the program's
  // group has closed its copies.
  const pid_t pid = StartInOwnGroup(args, folder, pipeFds[1]);
  ::close(pipeFds[1]);
  std::optional<std::string> found;
  if (pid > 0) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    LineSplitter lines;
    const auto take = [&](std::string_view line) {
      if (!found && line.find(text) != std::string_view::npos) found = std::string(line);
    };
    while (!found && Clock::now() < deadline) {
      pollfd fd{pipeFds[0], POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // A poll that times out or fails loops back to test the deadline.
      if (::poll(&fd, 1, static_cast<int>(std::max<long>(0, left))) <= 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // End of file or a read error: the program ended without the line.
      if (n <= 0) break;
      lines.Take(std::string_view(buffer, static_cast<std::size_t>(n)), take);
    }
    ::kill(-pid, SIGKILL);
    ReapGroup(pid);
  }
  ::close(pipeFds[0]);
  return found;
}

// Takes up to 64 pending bytes, so that keys do not pile up; false at end of file or on an error.
bool TakeKeys() {
  char keys[64];
  return ::read(STDIN_FILENO, keys, sizeof keys) > 0;
}

bool StopWatch::Wait(int milliseconds, pollfd* also) {
  const bool keys = terminal_.active() && keysOpen_;
  // poll skips entries whose fd is -1, so the terminal is watched only while raw and open, and
  // `also` only when given.
  pollfd fds[3] = {{signals_.fd(), POLLIN, 0}, {keys ? STDIN_FILENO : -1, POLLIN, 0}, {-1, 0, 0}};
  if (also) fds[2] = {also->fd, also->events, 0};
  const int ready = ::poll(fds, 3, milliseconds);
  if (also) also->revents = ready < 0 ? 0 : fds[2].revents;
  bool asked = false;
  const auto ask = [&](StopReason reason, int signal) {
    if (reason_ == StopReason::None) {
      reason_ = reason;
      signal_ = signal;
    }
    asked = true;
  };
  while (const auto signal = signals_.Pending()) ask(StopReason::Signal, *signal);
  if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
    // A closed terminal is no longer polled. Without +X, keys are read and dropped.
    if (!TakeKeys())
      keysOpen_ = false;
    else if (abortWithKey_)
      ask(StopReason::Key, 0);
  }
  return asked;
}

SessionResult RunPovray(const SessionOptions& options, StopWatch& watch, Output& out) {
  SessionResult result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.startError = std::strerror(errno);
    return result;
  }
  const pid_t pid = StartInOwnGroup(options.args, options.folder, pipeFds[1]);
  ::close(pipeFds[1]);
  if (pid < 0) {
    ::close(pipeFds[0]);
    result.startError = std::strerror(errno);
    return result;
  }
  result.pid = pid;
  result.progress.pixelsBefore = options.pixelsBefore;
  if (options.started) options.started(pid);

  const auto started = Clock::now();
  Stopping stopping;
  LineSplitter lines;
  const auto takeLine = [&](std::string_view line) {
    if (ReadProgress(line, result.progress)) {
      out.ShowProgress(result.progress, std::chrono::duration<double>(Clock::now() - started).count());
    } else if (!IsMissingUserConfigurationNote(line)) {
      out.Write(std::string(line) + "\n");
    }
  };

  while (true) {
    pollfd output{pipeFds[0], POLLIN, 0};
    // Before a stop, it waits for output with no limit. After SIGINT, it waits at most the rest of
    // the grace, and then sends SIGKILL. Once the kill is sent, MillisecondsLeft is -1 again, so
    // SIGKILL is sent only once.
    if (watch.Wait(stopping.MillisecondsLeft(), &output) || (stopping.Overdue() && stopping.MillisecondsLeft() == 0))
      ::kill(-pid, stopping.Next());
    if (output.revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // End of file comes once every holder of the write end has closed it or ended.
      if (n <= 0) break;
      lines.Take(std::string_view(buffer, static_cast<std::size_t>(n)), takeLine);
    }
  }
  lines.Finish(takeLine);
  out.EndProgress();
  ::close(pipeFds[0]);

  // The group is reaped only after its output is drained.
  result.status = ReapGroup(pid);
  // Picks up a stop that came while the group was being reaped, so the result names it.
  watch.Wait(0);
  result.stop = watch.reason();
  result.signal = watch.signal();
  return result;
}

}  // namespace lumari::povrun
