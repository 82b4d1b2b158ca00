// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/farm.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/text.h"

namespace lumari::povrun {

namespace {

// True when `arg` is a sign followed by `name`, compared case-blind as a prefix; "+WT640" matches
// "W" too, so callers that need a number check it themselves.
bool IsSwitch(const std::string& arg, std::string_view name) {
  return arg.size() > name.size() && (arg[0] == '+' || arg[0] == '-') &&
         StartsWithCaseBlind(std::string_view(arg).substr(1), name);
}

}  // namespace

// Only the leading words that start with "--" are runner options; the first word that does not
// ends them. Reading stops at the first bad option, and that error is returned.
RunnerOptions ReadRunnerOptions(const std::vector<std::string>& words) {
  RunnerOptions options;
  std::size_t at = 0;
  for (; at < words.size() && words[at].starts_with("--"); ++at) {
    const std::string& word = words[at];
    const auto equals = word.find('=');
    // The name runs from after "--" to the "=", and the value follows it; a word with no "=" gets
    // an empty value.
    const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (!options.farm) options.farm = FarmOptions{};
    FarmOptions& farm = *options.farm;
    if (name == "farm") {
      if (value == "local") farm.engine = FarmEngine::Local;
      // "parallel" is its older name, which .PIF files may still give.
      else if (value == "ssh" || value == "parallel")
        farm.engine = FarmEngine::Ssh;
      else if (value == "slurm")
        farm.engine = FarmEngine::Slurm;
      else
        options.error = "--farm: \"" + value + "\" is not local, ssh or slurm";
    } else if (name == "strips") {
      const auto count = WholeNumber(value);
      // A count that is missing, below 1 or above 4096 sets the error instead.
      if (!count || *count < 1 || *count > 4096)
        options.error = "--strips: \"" + value + "\" is not from 1 to 4096";
      else
        farm.strips = static_cast<int>(*count);
    } else if (name == "hosts") {
      farm.hostsFile = value;
    } else if (name == "partition") {
      farm.partition = value;
    } else {
      options.error = "\"" + word + "\" is not an option of the runner (--farm, --strips, --hosts, --partition)";
    }
    if (!options.error.empty()) return options;
  }
  // Any runner option creates the farm options, so "--strips=8" alone reaches here without a
  // "--farm=" word and is refused.
  if (options.farm) {
    bool named = false;
    for (std::size_t i = 0; i < at; ++i) named = named || words[i].starts_with("--farm=");
    if (!named)
      options.error = "--strips, --hosts and --partition go with --farm=local, ssh or slurm";
    else if (options.farm->engine == FarmEngine::Ssh && options.farm->hostsFile.empty())
      options.error = "--farm=ssh needs --hosts=FILE, a GNU parallel sshlogin file";
  }
  // The switches start at the first word that is not a runner option.
  options.switches.assign(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
  return options;
}

std::vector<Strip> SplitIntoStrips(int firstRow, int lastRow, int count) {
  // Rounds the rows up to whole blocks: rows 1 to 100 give (99 + 32) / 32 = 4 blocks.
  const int blocks = (lastRow - firstRow + kBlockRows) / kBlockRows;
  count = std::clamp(count, 1, std::max(1, blocks));
  std::vector<Strip> strips;
  for (int i = 0; i < count; ++i) {
    // Block borders come from integer division: 4 blocks in 3 strips split at 0, 1, 2 and 4,
    // giving rows 1–32, 33–64 and 65–100, where the last strip is cut to lastRow.
    const int firstBlock = blocks * i / count, endBlock = blocks * (i + 1) / count;
    strips.push_back({i, firstRow + firstBlock * kBlockRows, std::min(lastRow, firstRow + endBlock * kBlockRows - 1)});
  }
  return strips;
}

std::vector<std::string> StripArguments(const std::vector<std::string>& wholeArgs) {
  std::vector<std::string> args;
  for (const std::string& arg : wholeArgs) {
    // Row bounds, +C and +D are dropped, and any +O output becomes "+O-"; the "-D" added after the
    // loop turns the display off.
    if (IsSwitch(arg, "SR") || IsSwitch(arg, "ER") || arg == "+C" || arg == "+D") continue;
    args.push_back(arg.starts_with("+O") ? "+O-" : arg);
  }
  args.push_back("-D");
  return args;
}

int ChooseStripCount(double renderSeconds, double startSeconds, int slots, int blockRows) {
  slots = std::max(1, slots);
  blockRows = std::max(1, blockRows);
  // The time on the slots, (R + N s) / S, and half a strip's time idling at the end, R / 2N:
  // their sum is least at N = sqrt(R S / 2s).
  const double best = startSeconds > 0 ? std::sqrt(renderSeconds * slots / (2 * startSeconds)) : blockRows;
  // For example, R = 600, S = 8 and s = 3 give sqrt(800), which rounds to 28 before the clamp. A
  // start time of zero or less gives one strip for each block row.
  return std::clamp(static_cast<int>(std::lround(best)), std::min(slots, blockRows), blockRows);
}

std::vector<std::string> SampleArguments(const std::vector<std::string>& wholeArgs, int scale) {
  // 3.7 renders 800 x 600 when the line names no size.
  long width = 800, height = 600;
  std::vector<std::string> args;
  for (const std::string& arg : StripArguments(wholeArgs)) {
    // +W and +H with a number; +WT and the like stay.
    if (const auto n = WholeNumber(std::string_view(arg).substr(std::min<std::size_t>(2, arg.size())));
        n && *n > 0 && (IsSwitch(arg, "W") || IsSwitch(arg, "H"))) {
      (std::toupper(static_cast<unsigned char>(arg[1])) == 'W' ? width : height) = static_cast<long>(*n);
      continue;
    }
    // Column bounds are dropped so that the sample spans the full width.
    if (IsSwitch(arg, "SC") || IsSwitch(arg, "EC")) continue;
    args.push_back(arg);
  }
  // Width 800 at scale 8 becomes +W100; the max keeps very small images at least one pixel.
  args.push_back("+W" + std::to_string(std::max(1L, width / scale)));
  args.push_back("+H" + std::to_string(std::max(1L, height / scale)));
  return args;
}

std::variant<std::vector<Strip>, std::string> PlanStrips(const Translation& translation, Size size, int count) {
  const auto asked = AskedArea(translation, size);
  // A refusal from AskedArea is returned as it stands, so a line fails in the same way whether it
  // is rendered whole or in strips.
  if (const auto* why = std::get_if<std::string>(&asked)) return *why;
  const Area rendered = RenderedArea(std::get<Area>(asked), size);
  return SplitIntoStrips(rendered.firstRow, rendered.lastRow, count);
}

}  // namespace lumari::povrun
