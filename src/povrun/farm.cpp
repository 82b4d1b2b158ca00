// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/farm.h"

#include <algorithm>

#include "base/text.h"

namespace lumari::povrun {

namespace {

bool IsSwitch(const std::string& arg, std::string_view name) {
  return arg.size() > name.size() && (arg[0] == '+' || arg[0] == '-') &&
         StartsWithCaseBlind(std::string_view(arg).substr(1), name);
}

}  // namespace

RunnerOptions ReadRunnerOptions(const std::vector<std::string>& words) {
  RunnerOptions options;
  std::size_t at = 0;
  for (; at < words.size() && words[at].starts_with("--"); ++at) {
    const std::string& word = words[at];
    const auto equals = word.find('=');
    const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    if (!options.farm) options.farm = FarmOptions{};
    FarmOptions& farm = *options.farm;
    if (name == "farm") {
      if (value == "local")
        farm.engine = FarmEngine::Local;
      else if (value == "parallel")
        farm.engine = FarmEngine::Parallel;
      else if (value == "slurm")
        farm.engine = FarmEngine::Slurm;
      else
        options.error = "--farm: \"" + value + "\" is not local, parallel or slurm";
    } else if (name == "strips") {
      const auto count = WholeNumber(value);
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
  if (options.farm) {
    bool named = false;
    for (std::size_t i = 0; i < at; ++i) named = named || words[i].starts_with("--farm=");
    if (!named)
      options.error = "--strips, --hosts and --partition go with --farm=local, parallel or slurm";
    else if (options.farm->engine == FarmEngine::Parallel && options.farm->hostsFile.empty())
      options.error = "--farm=parallel needs --hosts=FILE, a GNU parallel sshlogin file";
  }
  options.switches.assign(words.begin() + static_cast<std::ptrdiff_t>(at), words.end());
  return options;
}

std::vector<Strip> SplitIntoStrips(int firstRow, int lastRow, int count) {
  const int blocks = (lastRow - firstRow + kBlockRows) / kBlockRows;
  count = std::clamp(count, 1, std::max(1, blocks));
  std::vector<Strip> strips;
  for (int i = 0; i < count; ++i) {
    const int firstBlock = blocks * i / count, endBlock = blocks * (i + 1) / count;
    strips.push_back({i, firstRow + firstBlock * kBlockRows, std::min(lastRow, firstRow + endBlock * kBlockRows - 1)});
  }
  return strips;
}

std::vector<std::string> StripArguments(const std::vector<std::string>& wholeArgs, const Strip& strip,
                                        const std::string& quotedOutput) {
  std::vector<std::string> args;
  for (const std::string& arg : wholeArgs) {
    if (IsSwitch(arg, "SR") || IsSwitch(arg, "ER") || arg == "+C" || arg == "+D") continue;
    if (arg.starts_with("+O"))
      args.push_back("+O" + quotedOutput);
    else
      args.push_back(arg);
  }
  args.push_back("-D");
  args.push_back("+SR" + std::to_string(strip.firstRow));
  args.push_back("+ER" + std::to_string(strip.lastRow));
  return args;
}

std::variant<std::vector<Strip>, std::string> PlanStrips(const Translation& translation, Size size, int count) {
  const auto asked = AskedArea(translation, size);
  if (const auto* why = std::get_if<std::string>(&asked)) return *why;
  const Area rendered = RenderedArea(std::get<Area>(asked), size);
  return SplitIntoStrips(rendered.firstRow, rendered.lastRow, count);
}

std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace lumari::povrun
