// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a program of the build the way a script would, and collects what it said.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"

extern char** environ;

namespace lumari::testing_support {

struct ProgramResult {
  int status;
  std::string out;
  std::string err;  // empty when the error output went with the standard output
};

// Runs `argv` in `folder`; its outputs go to files there, the error output into the standard
// output's file unless `separateErrors`.
inline ProgramResult RunProgram(std::vector<std::string> argv, const std::filesystem::path& folder,
                                bool separateErrors) {
  const std::filesystem::path out = folder / "program.out", err = folder / "program.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (separateErrors)
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  else
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  ProgramResult result{WEXITSTATUS(status), ReadText(out), separateErrors ? ReadText(err) : std::string()};
  // A program that crashed did not answer.
  if (WIFSIGNALED(status)) {
    ADD_FAILURE() << argv[0] << " was ended by signal " << WTERMSIG(status) << "\n" << result.out;
    result.status = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace lumari::testing_support
