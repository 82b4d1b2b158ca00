// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One image rendered on many machines: the render split into horizontal strips, each strip a
// render of its own on an engine (processes here, hosts over ssh, a Slurm job
// array), and the strips put together again.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "povrun/plan.h"
#include "povrun/sshlogin.h"

namespace lumari::povrun {

enum class FarmEngine { Local, Ssh, Slurm };

struct FarmOptions {
  FarmEngine engine = FarmEngine::Local;
  int strips = 0;         // 0: one for each of this machine's processors
  std::string hostsFile;  // --farm=ssh: a GNU parallel sshlogin file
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

// The arguments every strip's render shares: the whole render's without its rows, its display
// and its continue (a strip is rendered whole or again), the image to the standard output. Each
// strip adds its own +SR and +ER.
std::vector<std::string> StripArguments(const std::vector<std::string>& wholeArgs);

// How many strips suit a render of `renderSeconds` of work on one machine when every strip
// pays `startSeconds` again (POV-Ray's start and the scene's parse) and `slots` strips render at
// once: enough that no slot idles long while the last strips finish, few enough that the parses
// do not cost more than that idling. At least one a slot, at most one a block row.
int ChooseStripCount(double renderSeconds, double startSeconds, int slots, int blockRows);

// The arguments of a render that costs 1/(scale x scale) of the whole image's, to measure it:
// the whole render's at 1/scale of its width and height, its partial rows and columns left out.
std::vector<std::string> SampleArguments(const std::vector<std::string>& wholeArgs, int scale);

// The strips of the rows that a single render of the line renders, or why the line cannot be
// rendered: the same rows and the same refusals alone and in strips.
std::variant<std::vector<Strip>, std::string> PlanStrips(const Translation& translation, Size size, int count);

}  // namespace lumari::povrun
