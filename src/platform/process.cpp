// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/environment.h"
#include "platform/files.h"

extern char** environ;

namespace lumari {

namespace fs = std::filesystem;

int ExitStatusOf(int waitStatus) {
  if (WIFSIGNALED(waitStatus)) return ExitStatusForSignal(WTERMSIG(waitStatus));
  return WEXITSTATUS(waitStatus);
}

namespace {

// The program's file as execvp would find it, searched before the fork so that the child runs
// nothing but system calls.
std::string Locate(const std::string& name, int& error) {
  if (name.empty()) {
    error = ENOENT;
    return {};
  }
  if (name.find('/') != std::string::npos) return name;
  error = ENOENT;
  for (const fs::path& folder : SearchPath()) {
    const fs::path candidate = folder / name;
    if (::access(candidate.c_str(), X_OK) == 0) {
      std::error_code ec;
      if (!fs::is_directory(candidate, ec)) {
        error = 0;
        return candidate.string();
      }
    } else if (errno == EACCES) {
      error = EACCES;  // as execvp: a file that is there but may not be run says so
    }
  }
  return {};
}

// In the child: tells the parent the errno that stopped the start.
[[noreturn]] void FailStart(int report) {
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
  ::_exit(kExitCannotStart);
}

// In the child, after the fork: async-signal-safe calls only.
[[noreturn]] void BecomeProgram(const ProgramStart& start, const int wanted[3], const char* file, char* const* argv,
                                pid_t parent, int report) {
  if (start.group == ProgramStart::Group::Own && ::setpgid(0, 0) != 0) FailStart(report);
  if (start.group == ProgramStart::Group::OwnSession && ::setsid() < 0) FailStart(report);
  if (start.diesWithUs) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) FailStart(report);
    if (::getppid() != parent) ::_exit(kExitCannotStart);  // we are gone already
  }
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int target = 0; target < 3; ++target)
    if (wanted[target] >= 0 && ::dup2(wanted[target], target) < 0) FailStart(report);
  if (report > STDERR_FILENO + 1) ::close_range(STDERR_FILENO + 1, static_cast<unsigned>(report) - 1, 0);
  ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
  if (!start.folder.empty() && ::chdir(start.folder.c_str()) != 0) FailStart(report);
  ::execve(file, argv, environ);
  FailStart(report);
}

}  // namespace

StartedProgram StartProgram(const ProgramStart& start) {
  StartedProgram started;
  if (start.args.empty()) {
    started.error = ENOENT;
    return started;
  }
  const std::string file = Locate(start.args.front(), started.error);
  if (started.error != 0) return started;
  std::vector<char*> argv;
  for (const std::string& arg : start.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The exec closes the report's write end; what comes through it is the reason the start failed.
  // When some of our standard descriptors are closed, a descriptor to hand on, or the report,
  // may be one of 0 to 2 and be overwritten by a copy before it is made: all of them are moved
  // above 2 first.
  Fd moved[3];
  int wanted[3] = {start.input, start.output, start.errors};
  for (int target = 0; target < 3; ++target)
    if (wanted[target] >= 0 && wanted[target] <= STDERR_FILENO && wanted[target] != target) {
      moved[target] = Fd(::fcntl(wanted[target], F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
      if (!moved[target].valid()) {
        started.error = errno;
        return started;
      }
      wanted[target] = moved[target].get();
    }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    started.error = errno;
    return started;
  }
  for (int& end : report)
    if (end <= STDERR_FILENO) {
      const int above = ::fcntl(end, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      ::close(end);
      end = above;
    }
  if (report[0] < 0 || report[1] < 0) {
    started.error = errno;
    if (report[0] >= 0) ::close(report[0]);
    if (report[1] >= 0) ::close(report[1]);
    return started;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) BecomeProgram(start, wanted, file.c_str(), argv.data(), parent, report[1]);
  const int forkError = errno;
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    started.error = forkError;
    return started;
  }
  // Set from both sides, so that the group exists before the caller signals it.
  if (start.group == ProgramStart::Group::Own) ::setpgid(pid, pid);

  int error = 0;
  ssize_t got;
  do got = ::read(report[0], &error, sizeof error);
  while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof error)) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    started.error = error;
    return started;
  }
  started.pid = pid;
  return started;
}

}  // namespace lumari
