// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The runner's exit statuses, named once: a script that runs povrun reads them.
#include <sys/wait.h>

namespace lumari::povrun {

inline constexpr int kExitFailed = 1;         // the render ran and failed; the message says why
inline constexpr int kExitBadLine = 2;        // the line, its files or its folders cannot be used
inline constexpr int kExitCannotStart = 127;  // a program the render needs cannot be started

// Ended by `signal`, as a shell tells it.
constexpr int ExitStatusForSignal(int signal) { return 128 + signal; }

// A wait status as a shell tells it: the exit status, or 128 + the signal that ended it.
inline int ExitStatusOf(int waitStatus) {
  return WIFSIGNALED(waitStatus) ? ExitStatusForSignal(WTERMSIG(waitStatus)) : WEXITSTATUS(waitStatus);
}

}  // namespace lumari::povrun
