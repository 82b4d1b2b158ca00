// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the runner's reading of a line. Input: the words of a line, split at blanks as Lumari's
// start splits it. Beyond not crashing or hanging: a refusal always says why, and what POV-Ray is
// given holds no value that 3.7 could split into options of its own.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "povrun/plan.h"
#include "povrun/translate.h"

namespace {
// A quoted path with no quote inside, or a word with no blank: one option either way.
bool OneOption(const std::string& arg) {
  if (arg.size() >= 4 && arg[2] == '"') return arg.back() == '"' && arg.find('"', 3) == arg.size() - 1;
  return arg.find_first_of(" \t\r\n\"") == std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumari::povrun;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  for (std::size_t start = 0; start <= input.size();) {
    const auto end = input.find(' ', start);
    words.push_back(input.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  const Translation t = Translate(JoinWords(words));
  if (!t.error.empty()) return 0;

  PlanFacts facts;
  facts.scene = "/s/" + t.input;
  facts.output = "/o/" + t.output;
  for (const std::string& library : t.libraryPaths) facts.libraries.push_back("/l/" + library);
  facts.povray = "/usr/bin/povray";
  facts.workFolder = "/tmp/povrun-fuzz00";
  const Plan plan = PlanRender(t, facts);
  if (!plan.error.empty()) return 0;
  if (plan.args.empty()) std::abort();
  for (std::size_t i = 1; i < plan.args.size(); ++i)
    if (!OneOption(plan.args[i])) std::abort();
  return 0;
}
