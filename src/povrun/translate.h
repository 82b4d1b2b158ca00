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
  std::optional<int> width, height;       // +W, +H; without them 3.7 takes its own povray.ini's
  // +SR, +ER, +SC, +EC: whole rows and columns counted from 1, which the plan turns into what 3.7
  // renders exactly.
  std::optional<int> startRow, endRow, startColumn, endColumn;
  // The switches that 3.7 is given, every one checked: none holds a blank, so 3.7 cannot find a
  // second option inside one.
  std::vector<std::string> switches;
  std::vector<std::string> notes;  // one line each: what was left out, and why
  std::string error;               // why the line cannot be rendered; empty when it can
};

// Every word is one whole switch of the 1.0/2.0 dialect, or the line is refused with a message
// that quotes it. Later switches override earlier ones, as they did in 2.x; POVRAY.DEF's come
// first.
Translation Translate(const std::vector<std::string>& switches);

}  // namespace lumari::povrun
