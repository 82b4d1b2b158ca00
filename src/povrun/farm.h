// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One image rendered on many machines: the render split into horizontal strips, each strip a
// render of its own on an existing engine (processes here, GNU parallel over ssh, a Slurm job
// array), and the strips put together again.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "povrun/plan.h"

namespace lumari::povrun {

enum class FarmEngine { Local, Parallel, Slurm };

struct FarmOptions {
  FarmEngine engine = FarmEngine::Local;
  int strips = 0;         // 0: one for each of this machine's processors
  std::string hostsFile;  // --farm=parallel: a GNU parallel sshlogin file
  std::string partition;  // --farm=slurm: passed to sbatch
};

// The runner's own options, before the POV-Ray switches.
struct RunnerOptions {
  std::optional<FarmOptions> farm;
  std::vector<std::string> switches;  // the rest: the words of the line
  std::string error;                  // why the options cannot be used; empty when they can
};

RunnerOptions ReadRunnerOptions(const std::vector<std::string>& words);

// POV-Ray 3.7 renders and anti-aliases in blocks of 32 x 32 pixels, counted from the first row
// it renders: strips whose borders fall on that grid give the pixels of the whole render.
inline constexpr int kBlockRows = 32;

struct Strip {
  int index = 0;
  int firstRow = 0, lastRow = 0;  // 1-based and inclusive, as +SR and +ER count
};

// At most `count` strips of rows `firstRow` to `lastRow`, as even as the grid allows; fewer when
// the rows hold fewer blocks.
std::vector<Strip> SplitIntoStrips(int firstRow, int lastRow, int count);

// The arguments of one strip's render: the whole render's, with the strip's rows and output, no
// display and no continue (a strip is rendered whole or again).
std::vector<std::string> StripArguments(const std::vector<std::string>& wholeArgs, const Strip& strip,
                                        const std::string& quotedOutput);

// The strips of the rows that a single render of the line renders, or why the line cannot be
// rendered: the same rows and the same refusals alone and in strips.
std::variant<std::vector<Strip>, std::string> PlanStrips(const Translation& translation, Size size, int count);

// A word for a POSIX shell: in single quotes, each single quote written as '\''.
std::string ShellQuote(const std::string& word);

}  // namespace lumari::povrun
