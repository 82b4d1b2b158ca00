// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/plan.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"

namespace lumari::povrun {

namespace fs = std::filesystem;

namespace {
// Switches that change how a render runs, not what it makes.
bool ShapesTheImage(const std::string& sw) {
  if (sw.size() < 2) return true;
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(sw[1])));
  return letter != 'P' && letter != 'V' && letter != 'C';
}
// Why `first` to `last` cannot be the rows (or columns) of a side of `side`; empty when they can.
std::string CheckRange(int first, int last, int side, std::string start, std::string end, const std::string& what) {
  start.insert(0, 1, '+');
  end.insert(0, 1, '+');
  const std::string ofSide = ": the image has only " + std::to_string(side) + " " + what + "s";
  if (first > side) return start + std::to_string(first) + ofSide;
  if (last > side) return end + std::to_string(last) + ofSide;
  if (first > last)
    return start + std::to_string(first) + " " + end + std::to_string(last) + ": the first " + what +
           " comes after the last";
  return {};
}

}  // namespace

std::variant<Area, std::string> AskedArea(const Translation& t, Size size) {
  const Area area{t.startRow.value_or(1), t.endRow.value_or(size.height), t.startColumn.value_or(1),
                  t.endColumn.value_or(size.width)};
  if (auto why = CheckRange(area.firstRow, area.lastRow, size.height, "SR", "ER", "row"); !why.empty()) return why;
  if (auto why = CheckRange(area.firstColumn, area.lastColumn, size.width, "SC", "EC", "column"); !why.empty())
    return why;
  return area;
}

Area RenderedArea(const Area& asked, Size size) {
  Area rendered = asked;
  if (asked.lastRow == 1 && size.height > 1) rendered.lastRow = 2;
  if (asked.lastColumn == 1 && size.width > 1) rendered.lastColumn = 2;
  return rendered;
}

std::vector<std::string> AreaSwitches(const Area& rendered, Size size) {
  std::vector<std::string> switches;
  if (rendered.firstRow > 1) switches.push_back("+SR" + std::to_string(rendered.firstRow));
  if (rendered.lastRow < size.height) switches.push_back("+ER" + std::to_string(rendered.lastRow));
  if (rendered.firstColumn > 1) switches.push_back("+SC" + std::to_string(rendered.firstColumn));
  if (rendered.lastColumn < size.width) switches.push_back("+EC" + std::to_string(rendered.lastColumn));
  return switches;
}

bool PovrayCanRead(const std::string& path) {
  return std::all_of(path.begin(), path.end(), [](char c) { return c >= ' ' && c <= '~' && c != '"'; });
}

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
  text += std::to_string(facts.size.width) + 'x' + std::to_string(facts.size.height);
  for (const auto& edge : {t.startRow, t.endRow, t.startColumn, t.endColumn})
    text += ' ' + (edge ? std::to_string(*edge) : "-");
  return StableName(text);
}

Plan PlanRender(const Translation& t, const PlanFacts& facts) {
  Plan plan;
  // 3.7's own TARGA gives TARGA its bytes, and costs 3.7 less time to write than a 16-bit PPM;
  // dump and raw floor each colour, which needs the 16-bit image, as do strips of TARGA, whose
  // files the farm keeps as 16-bit images.
  const bool ownTarga = t.format == Format::Targa && !facts.strips;
  plan.renderedFile = facts.workFolder / (ownTarga ? "image.tga" : "image.ppm");
  plan.state = facts.workFolder / "image.pov-state";
  plan.files = OutputFiles(facts.output, t.format);
  plan.notes = t.notes;
  const auto area = AskedArea(t, facts.size);
  if (const auto* why = std::get_if<std::string>(&area)) {
    plan.error = *why;
    return plan;
  }
  plan.asked = std::get<Area>(area);
  plan.rendered = RenderedArea(plan.asked, facts.size);

  if (!PovrayCanRead(facts.workFolder.string())) {
    plan.error = "POV-Ray 3.7 cannot be given the folder " + facts.workFolder.string() +
                 " (it holds characters 3.7 reads wrongly); set TMPDIR to a folder whose path is plain ASCII";
    return plan;
  }
  // +I, +L and +O, each quoted whole; a path 3.7 would mangle is given by a plain name in the
  // work folder that leads to it.
  std::vector<std::string> paths;
  const auto addPath = [&](const char* sw, const fs::path& path, const std::string& alias) {
    fs::path given = path;
    if (!PovrayCanRead(path.string())) {
      given = facts.workFolder / alias;
      plan.links.emplace_back(given, path);
    }
    paths.push_back(std::string(sw) + "\"" + given.string() + "\"");
  };
  addPath(
      "+I", facts.scene,
      "scene" + (PovrayCanRead(facts.scene.extension().string()) ? facts.scene.extension().string() : std::string()));
  // The scene's own folder comes first, so that the files it includes are found.
  addPath("+L", facts.scene.parent_path(), "scene-folder");
  for (std::size_t i = 0; i < facts.libraries.size(); ++i)
    addPath("+L", facts.libraries[i], "library-" + std::to_string(i + 1));
  if (t.format != Format::None) addPath("+O", plan.renderedFile, "");

  plan.args = {facts.povray.string()};
  plan.args.insert(plan.args.end(), paths.begin(), paths.end());
  plan.args.push_back(t.format == Format::None ? "-F" : ownTarga ? "+FT" : "+FP16");
  if (t.display && !facts.haveDisplay)
    plan.notes.push_back("there is no display: the image is not shown while rendering.");
  plan.args.push_back(t.display && facts.haveDisplay ? "+D" : "-D");
  plan.args.push_back("+W" + std::to_string(facts.size.width));
  plan.args.push_back("+H" + std::to_string(facts.size.height));
  for (std::string& sw : AreaSwitches(plan.rendered, facts.size)) plan.args.push_back(std::move(sw));
  for (const std::string& sw : t.switches) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(sw[1])));
    if (letter == 'C' || letter == 'V') continue;
    plan.args.push_back(sw);
  }
  // 3.7 reports its progress only when verbose; the runner shows it in a line of its own.
  plan.args.push_back("+V");
  if (t.continueImage && facts.stateToContinue) plan.args.push_back("+C");
  // Strips are continued from the strips kept, which the farm counts itself.
  else if (t.continueImage && !facts.strips)
    plan.notes.push_back("+C: there is no stopped render of this image to continue; it is rendered from the start.");
  return plan;
}

}  // namespace lumari::povrun
