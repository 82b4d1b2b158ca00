// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The progress of a render, read from what POV-Ray 3.7 prints with +V.
#include <optional>
#include <string>
#include <string_view>

namespace lumari::povrun {

struct Progress {
  long pixelsBefore = 0;                 // done by the stopped render that this one continues
  long pixelsDone = 0, pixelsTotal = 0;  // as 3.7 counts them: this run's
  int rows = 0;                          // rows of this render, from 3.7's "Image resolution" line; 0 until it is read

  int RowsDone() const;
  int Percent() const;
};

// Takes in one line of 3.7's output (its progress reports end in a carriage return, so split
// at both line ends); true when the line was a progress report, which the runner shows itself.
bool ReadProgress(std::string_view line, Progress& progress);

// "45% of the rows (216 of 480), 0:12 so far, about 0:15 left".
std::string ProgressText(const Progress& progress, double secondsSoFar);

// Minutes and seconds, or hours, minutes and seconds from an hour on.
std::string Duration(double seconds);

// 3.7 says this on every start for a file that nobody needs to have.
inline bool IsMissingUserConfigurationNote(std::string_view line) {
  return line.starts_with("povray: cannot open the user configuration file ") &&
         line.ends_with("No such file or directory");
}

// Splits POV-Ray's output into lines at both line ends: its progress reports end in a carriage
// return.
class LineSplitter {
 public:
  template <typename Handle>
  void Take(std::string_view data, Handle&& handle) {
    for (char c : data) {
      if (c != '\r' && c != '\n') {
        line_.push_back(c);
        continue;
      }
      // The line end after a progress report's carriage return ends no line of its own.
      if (!(c == '\n' && afterReturn_ && line_.empty())) handle(std::string_view(line_));
      afterReturn_ = c == '\r';
      line_.clear();
    }
  }
  template <typename Handle>
  void Finish(Handle&& handle) {
    if (!line_.empty()) handle(std::string_view(line_));
    line_.clear();
  }

 private:
  std::string line_;
  bool afterReturn_ = false;
};

}  // namespace lumari::povrun
