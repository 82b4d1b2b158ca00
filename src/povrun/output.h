// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything the runner says goes to its output (a terminal, usually) and to the render log.
#include <filesystem>
#include <string>
#include <string_view>

#include "povrun/progress.h"

namespace lumari::povrun {

class Output {
 public:
  // The log lives in `cacheFolder`/render.log; it is started afresh past 1 MiB.
  explicit Output(const std::filesystem::path& cacheFolder);
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Write(std::string_view text);
  void Say(const std::string& line) { Write("povrun: " + line + "\n"); }

  // One line that a terminal updates in place; the log, or an output that is no terminal, gets a
  // line for every tenth of the render at most.
  void ShowProgress(const Progress& progress, double secondsSoFar);
  // Ends the line that ShowProgress updates, so that what follows starts on a line of its own.
  void EndProgress();

  const std::filesystem::path& logPath() const { return logPath_; }

 private:
  void WriteTerminal(std::string_view text);
  void WriteLog(std::string_view text);

  std::filesystem::path logPath_;
  int log_ = -1;
  bool terminal_ = false;
  bool progressShown_ = false;  // the terminal's cursor stands at the end of the progress line
  int loggedTenth_ = -1;
  std::string shownText_;
};

}  // namespace lumari::povrun
