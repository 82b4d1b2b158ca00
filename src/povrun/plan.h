// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one render does, decided without touching anything: POV-Ray's arguments, the files it
// leaves, the notes the user reads. The runner gathers the facts and carries the plan out.
#include <filesystem>
#include <string>
#include <vector>

#include "povrun/translate.h"

namespace lumari::povrun {

struct PlanFacts {
  std::filesystem::path scene;                   // absolute
  std::filesystem::path output;                  // absolute: the name the image takes
  std::vector<std::filesystem::path> libraries;  // absolute, in order
  std::filesystem::path povray;
  std::filesystem::path workFolder;  // the runner's own, where POV-Ray writes
  bool haveDisplay = false;
  bool stateToContinue = false;  // a stopped render of the same image left its state
};

struct Plan {
  std::vector<std::string> args;             // POV-Ray and its arguments
  std::filesystem::path rendered;            // the 16-bit image POV-Ray writes
  std::filesystem::path state;               // the state POV-Ray keeps for a continue
  std::vector<std::filesystem::path> files;  // the files the runner writes
  std::vector<std::string> notes;
  std::string error;  // why it cannot be rendered; empty when it can
};

Plan PlanRender(const Translation& translation, const PlanFacts& facts);

// The files that a format writes for an output name.
std::vector<std::filesystem::path> OutputFiles(const std::filesystem::path& output, Format format);

// The extension that the image takes when the line names no output.
std::string ExtensionFor(Format format);

// Names one image: the scene, the output and every switch that shapes the pixels. A stopped
// render is continued only by a render of the same name.
std::string ContinueKey(const Translation& translation, const PlanFacts& facts);

}  // namespace lumari::povrun
