// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Short programs that prepare or clean up (a login, a copy, a removal, a Slurm command), run with
// a time limit and ended by a stop as every program of a render is.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "povrun/session.h"

namespace lumari::povrun {

// What a program said last before it failed, for a message: POV-Ray's progress reports and the
// strips' own notes aside; POV-Ray's first error when it names one.
std::string LastWords(std::string_view text);

struct Ran {
  int status = -1;      // its exit status; -1 when it did not end in time, was stopped or did not start
  int startError = 0;   // errno of a program that could not be started
  std::string failure;  // why it could not be started, or why it was ended
  std::string output;   // both its outputs

  // What went wrong, for a message: the failure, else the program's last words, else its status.
  std::string Why() const;
};

// Runs the commands side by side in `folder`, each in its own group, with one time limit for all,
// each reading its file of `inputs` when they are named. A stop that `watch` sees is passed on to them by the one
// stop policy (SIGINT, then SIGKILL at a second stop or after the grace).
std::vector<Ran> RunAllBounded(const std::vector<std::vector<std::string>>& commands,
                               const std::filesystem::path& folder, std::chrono::steady_clock::duration limit,
                               StopWatch* watch = nullptr, const std::vector<std::filesystem::path>& inputs = {});

Ran RunBounded(const std::vector<std::string>& command, const std::filesystem::path& folder,
               std::chrono::steady_clock::duration limit, StopWatch* watch = nullptr,
               const std::filesystem::path& input = {});

}  // namespace lumari::povrun
