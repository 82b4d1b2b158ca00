// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/plan.h"

#include <cstdint>
#include <cstdio>

namespace lumari::povrun {

namespace fs = std::filesystem;

namespace {
// Switches that change how a render runs, not what it makes.
bool ShapesTheImage(const std::string& sw) {
  if (sw.size() < 2) return true;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(sw[1])));
  return letter != 'P' && letter != 'V' && letter != 'C';
}
}  // namespace

std::string ExtensionFor(Format format) {
  switch (format) {
    case Format::Targa: return ".tga";
    case Format::Dump: return ".dis";
    default: return "";
  }
}

std::vector<fs::path> OutputFiles(const fs::path& output, Format format) {
  switch (format) {
    case Format::None: return {};
    case Format::Raw: return {output.string() + ".red", output.string() + ".grn", output.string() + ".blu"};
    default: return {output};
  }
}

std::string ContinueKey(const Translation& t, const PlanFacts& facts) {
  std::string text = facts.scene.string() + '\n' + facts.output.string() + '\n';
  for (const fs::path& library : facts.libraries) text += "+L" + library.string() + '\n';
  for (const std::string& sw : t.switches)
    if (ShapesTheImage(sw)) text += sw + '\n';
  // FNV-1a: short, stable names for folders, not a defence against anyone.
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (unsigned char c : text) hash = (hash ^ c) * 0x100000001b3u;
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return name;
}

Plan PlanRender(const Translation& t, const PlanFacts& facts) {
  Plan plan;
  plan.rendered = facts.workFolder / "image.ppm";
  plan.state = facts.workFolder / "image.pov-state";
  plan.files = OutputFiles(facts.output, t.format);
  plan.notes = t.notes;

  std::vector<std::string> paths;  // +I, +L and +O, each quoted whole
  const auto addPath = [&](const char* sw, const fs::path& path) {
    const auto quoted = QuoteForPovray(path.string());
    if (!quoted && plan.error.empty())
      plan.error = "POV-Ray 3.7 cannot be given a path that holds a double quote or a line end: " + path.string();
    if (quoted) paths.push_back(sw + *quoted);
  };
  addPath("+I", facts.scene);
  // The scene's own folder comes first, so that the files it includes are found.
  addPath("+L", facts.scene.parent_path());
  for (const fs::path& library : facts.libraries) addPath("+L", library);
  if (t.format != Format::None) addPath("+O", plan.rendered);
  if (!plan.error.empty()) return plan;

  plan.args = {facts.povray.string()};
  plan.args.insert(plan.args.end(), paths.begin(), paths.end());
  // One 16-bit image gives every format its bytes: TARGA rounds it, dump and raw floor it.
  plan.args.push_back(t.format == Format::None ? "-F" : "+FP16");
  if (t.display && !facts.haveDisplay)
    plan.notes.push_back("there is no display: the image is not shown while rendering.");
  plan.args.push_back(t.display && facts.haveDisplay ? "+D" : "-D");
  for (const std::string& sw : t.switches) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(sw[1])));
    if (letter == 'C' || letter == 'V') continue;
    plan.args.push_back(sw);
  }
  // 3.7 reports its progress only when verbose; the runner shows it in a line of its own.
  plan.args.push_back("+V");
  if (t.continueImage && facts.stateToContinue)
    plan.args.push_back("+C");
  else if (t.continueImage)
    plan.notes.push_back("+C: there is no stopped render of this image to continue; it is rendered from the start.");
  return plan;
}

}  // namespace lumari::povrun
