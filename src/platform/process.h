// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting a program and reading how it ended: one way for the launcher and the runner.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumari {

// Exit statuses as a shell tells them, named once for every program of the project: scripts read them.
inline constexpr int kExitFailed = 1;         // it ran and failed; its message says why
inline constexpr int kExitBadLine = 2;        // the command line, or a file or folder it names, cannot be used
inline constexpr int kExitCannotStart = 127;  // a program it needs could not be started
inline constexpr int kExitSignalBase = 128;   // plus the signal that ended it

constexpr int ExitStatusForSignal(int signal) { return kExitSignalBase + signal; }

// A wait status as a shell tells it: the exit status, or 128 + the signal that ended the program.
int ExitStatusOf(int waitStatus);

struct ProgramStart {
  std::vector<std::string> args;  // args[0] is searched on PATH when it holds no '/'
  std::filesystem::path folder;   // where it starts; empty: here
  enum class Group { Ours, Own, OwnSession } group = Group::Ours;
  bool diesWithUs = false;  // killed when the thread that started it ends, however that ends
  // Its standard input, output and error; -1 keeps ours. Every other descriptor is closed.
  int input = -1, output = -1, errors = -1;
};

struct StartedProgram {
  pid_t pid = -1;
  int error = 0;  // the errno of the failed search, fork, set-up or exec; 0 when it runs
};

// Starts the program and returns once it runs or has failed to; a failure is reaped and its
// reason returned, so nothing says "started" unless the exec succeeded. Signals come to the
// program unblocked and at their defaults.
StartedProgram StartProgram(const ProgramStart& start);

}  // namespace lumari
