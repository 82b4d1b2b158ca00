// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The POV-Ray 1.0/2.0 command-line dialect that Lumari composes, turned into what POV-Ray 3.7
// accepts.
#include <optional>
#include <string>
#include <vector>

namespace lumari::povrun {

// Every switch begins with "+" or "-": a word that begins with neither belongs to the switch
// before it, with the blank between them ("+LC:\MY" and "SCENES" give "+LC:\MY SCENES").
std::vector<std::string> JoinWords(const std::vector<std::string>& words);

// The switches of a POVRAY.DEF text: words separated by blanks, tabs and line ends; a line whose
// first non-blank character is ';' is a comment.
std::vector<std::string> DefaultSwitches(const std::string& text);

enum class Format { Targa, Dump, Raw, None };

// The largest width and height: the TARGA and dump headers hold them in 16 bits.
inline constexpr int kMaxImageSide = 65535;

struct Translation {
  std::string input;                      // +I, as given
  std::string output;                     // +O, as given; empty: the runner names the image
  std::vector<std::string> libraryPaths;  // +L, in order
  Format format = Format::Targa;          // 2.x wrote TARGA when no format was named
  bool display = false;                   // +d: show the image while rendering
  bool continueImage = false;             // +C
  bool abortWithKey = false;              // +X: a key pressed in the terminal stops the render
  std::optional<int> startRow, endRow;    // +SR, +ER
  std::optional<int> height;              // +H
  // The switches that 3.7 is given as they stand, every one checked: none holds a blank, so 3.7
  // cannot find a second option inside one.
  std::vector<std::string> switches;
  std::vector<std::string> notes;  // one line each: what was left out, and why
  std::string error;               // why the line cannot be rendered; empty when it can
};

// Later switches override earlier ones, as they did in 2.x; POVRAY.DEF's come first.
Translation Translate(const std::vector<std::string>& switches);

// A path as POV-Ray 3.7 reads it on its command line: always in double quotes, so that 3.7 reads
// it as one value whatever it holds. nullopt for a path that holds a double quote or a line end,
// which 3.7 cannot be given.
std::optional<std::string> QuoteForPovray(const std::string& path);

}  // namespace lumari::povrun
