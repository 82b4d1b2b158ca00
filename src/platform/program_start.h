// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Starting a command line: words split at blanks, never through a shell.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace lumari {

// WinExec's codes for a start that failed. 0 stands for a failure it has no code for.
inline constexpr unsigned kStartUnknownError = 0;
inline constexpr unsigned kStartFileNotFound = 2;
inline constexpr unsigned kStartPathNotFound = 3;
inline constexpr unsigned kStartAccessDenied = 5;
inline constexpr unsigned kStartNoMemory = 8;
inline constexpr unsigned kStartNotAProgram = 11;

// The words of a command line: every blank separates, so two blanks give an empty word.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// What a command line resolves to before it starts.
struct StartPlan {
  unsigned error = 0;               // 0 when the plan can start, else a WinExec code
  std::vector<std::string> argv;    // argv[0] is the program's path
  std::filesystem::path directory;  // empty: the current directory
  bool withoutTerminal = false;     // a terminal was asked for, and there is none to be had
};

// Finds the program the first word names and, for a program-information file (.PIF, any case),
// what that file names. Program names without a directory are searched in `searchDirs`, then PATH.
StartPlan PlanStart(std::string_view commandLine, const std::vector<std::filesystem::path>& searchDirs);

// Starts programs in a session of their own, with no descriptor of ours but the standard three,
// and reaps them when they end.
class PosixProgramStarter final : public ProgramStarter {
 public:
  // What the user is to be told about a start that went ahead, though not as asked.
  using Notice = std::function<void(const std::string&)>;

  // Searches the profile directory, then the executable's directory, then PATH.
  explicit PosixProgramStarter(Notice notice = {});
  explicit PosixProgramStarter(std::vector<std::filesystem::path> searchDirs, Notice notice = {});
  // A program that asks for a terminal runs without one when none can be found; the notice says
  // so once a run, with where its words went.
  unsigned WinExec(std::string_view commandLine, int showCommand) override;

 private:
  std::vector<std::filesystem::path> searchDirs_;
  Notice notice_;
};

}  // namespace lumari
