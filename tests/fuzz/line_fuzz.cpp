// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the runner's reading of a line. Input: the words of a line, split at blanks as Lumari's
// start splits it. Beyond not crashing or hanging: a refusal always says why; what POV-Ray is
// given holds no value that 3.7 could split into options of its own and no byte it mangles; and a
// single render and strips of it accept the same lines and render the same rows and columns.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>

#include "povrun/farm.h"
#include "povrun/plan.h"
#include "povrun/translate.h"

namespace {

// A quoted path with no quote inside, or a word with no blank: one option either way; and only
// bytes that 3.7 reads as they are.
bool OneOption(const std::string& arg) {
  if (!lumari::povrun::PovrayCanRead(arg.size() >= 4 && arg[2] == '"' ? arg.substr(3, arg.size() - 4) : arg))
    return false;
  if (arg.size() >= 4 && arg[2] == '"') return arg.back() == '"' && arg.find('"', 3) == arg.size() - 1;
  return arg.find_first_of(" \t\r\n\"") == std::string::npos;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

// The switches among `args` that name rows or columns.
std::vector<std::string> AreaOf(const std::vector<std::string>& args, const char* first, const char* second) {
  std::vector<std::string> found;
  for (const std::string& arg : args)
    if (arg.starts_with(first) || arg.starts_with(second)) found.push_back(arg);
  return found;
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
  facts.workFolder = "/tmp/povrun-1-2";
  facts.size = {t.width.value_or(800), t.height.value_or(600)};
  const Plan plan = PlanRender(t, facts);
  const auto strips = PlanStrips(t, facts.size, 1 + static_cast<int>(size % 7));
  // The same lines refused, with the same words.
  Check(plan.error.empty() == std::holds_alternative<std::vector<Strip>>(strips));
  if (!plan.error.empty()) {
    Check(plan.error == std::get<std::string>(strips));
    return 0;
  }
  Check(!plan.args.empty());
  for (std::size_t i = 1; i < plan.args.size(); ++i) Check(OneOption(plan.args[i]));

  // The strips render, one after another, exactly the rows of the single render, and its columns.
  const auto& list = std::get<std::vector<Strip>>(strips);
  Check(!list.empty() && list.front().firstRow == plan.rendered.firstRow &&
        list.back().lastRow == plan.rendered.lastRow);
  for (std::size_t i = 1; i < list.size(); ++i) Check(list[i].firstRow == list[i - 1].lastRow + 1);
  // Every strip renders the single render's columns; its rows it adds itself.
  const auto args = StripArguments(plan.args);
  Check(AreaOf(args, "+SC", "+EC") == AreaOf(plan.args, "+SC", "+EC"));
  for (const std::string& arg : args) Check(!arg.starts_with("+SR") && !arg.starts_with("+ER"));
  // What is written is what was asked; what 3.7 renders holds it.
  Check(plan.asked.firstRow >= 1 && plan.asked.firstRow <= plan.asked.lastRow &&
        plan.asked.lastRow <= facts.size.height);
  Check(plan.asked.firstColumn >= 1 && plan.asked.firstColumn <= plan.asked.lastColumn &&
        plan.asked.lastColumn <= facts.size.width);
  Check(plan.rendered.firstRow == plan.asked.firstRow && plan.rendered.lastRow >= plan.asked.lastRow);
  Check(plan.rendered.firstColumn == plan.asked.firstColumn && plan.rendered.lastColumn >= plan.asked.lastColumn);
  return 0;
}
