// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What one render does, decided without touching anything: POV-Ray's arguments, the rows and
// columns it renders, the files it leaves, the notes the user reads. The runner gathers the facts
// and carries the plan out.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "povrun/translate.h"

namespace lumari::povrun {

struct Size {
  int width = 0, height = 0;
  std::uint64_t pixels() const { return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height); }
};

// Rows and columns of an image, counted from 1, both ends included.
struct Area {
  int firstRow = 1, lastRow = 1, firstColumn = 1, lastColumn = 1;
  bool operator==(const Area&) const = default;
};

// The rows and columns the line asks for in an image of `size`, or why there are none.
std::variant<Area, std::string> AskedArea(const Translation& translation, Size size);

// The smallest area that 3.7 can be told exactly and that holds `asked`: 3.7 reads an end row or
// column of 1 as a fraction (all of them), so the first two are rendered and the second is cut.
Area RenderedArea(const Area& asked, Size size);

// +SR, +ER, +SC and +EC for `rendered`: only the edges that are not the image's own.
std::vector<std::string> AreaSwitches(const Area& rendered, Size size);

// True when 3.7 reads `path` on its command line as it is: printable ASCII without a double
// quote. Other bytes it mangles.
bool PovrayCanRead(const std::string& path);

struct PlanFacts {
  std::filesystem::path scene;                   // absolute
  std::filesystem::path output;                  // absolute: the name the image takes
  std::vector<std::filesystem::path> libraries;  // absolute, in order
  std::filesystem::path povray;
  std::filesystem::path workFolder;  // the runner's own, where POV-Ray writes; 3.7 reads its path
  Size size;                         // from +W and +H, or what 3.7 takes without them
  bool haveDisplay = false;
  bool stateToContinue = false;  // a stopped render of the same image left its state
  bool strips = false;           // rendered in strips, which are put together from 16-bit images
};

struct Plan {
  std::vector<std::string> args;             // POV-Ray and its arguments
  Area asked, rendered;                      // the rows and columns of the line, and what 3.7 renders
  std::filesystem::path renderedFile;        // the image POV-Ray writes, which the runner converts
  std::filesystem::path state;               // the state POV-Ray keeps for a continue
  std::vector<std::filesystem::path> files;  // the files the runner writes
  // Names in the work folder that lead to a path 3.7 cannot read: made before POV-Ray starts.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> links;
  std::vector<std::string> notes;
  std::string error;  // why it cannot be rendered; empty when it can
};

Plan PlanRender(const Translation& translation, const PlanFacts& facts);

// The files that a format writes for an output name.
std::vector<std::filesystem::path> OutputFiles(const std::filesystem::path& output, Format format);

// The extension that the image takes when the line names no output.
std::string ExtensionFor(Format format);

// Names one image: the scene, the output, its size and area and every switch that shapes the
// pixels. A stopped render is continued only by a render of the same name.
std::string ContinueKey(const Translation& translation, const PlanFacts& facts);

}  // namespace lumari::povrun
