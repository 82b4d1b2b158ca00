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

struct Translation {
  std::string input;                     // +I, as given
  std::string output;                    // +O, as given; empty: the runner names the image
  std::vector<std::string> libraryPaths;  // +L, in order
  Format format = Format::Targa;         // 2.x wrote TARGA when no format was named
  bool display = false;                  // +d: show the image while rendering
  bool continueImage = false;            // +C
  std::optional<int> startRow, endRow;   // +SR, +ER, when whole numbers
  std::vector<std::string> switches;     // the other switches, as 3.7 takes them
  std::vector<std::string> notes;        // one line each: what was left out, and why
  std::string error;                     // a switch the runner does not know; empty when none
};

// Later switches override earlier ones, as they did in 2.x; POVRAY.DEF's come first.
Translation Translate(const std::vector<std::string>& switches);

// A value as POV-Ray 3.7 reads it on its command line: in double quotes when it holds a blank.
// nullopt for a value that holds a double quote, which 3.7 cannot be given.
std::optional<std::string> QuoteForPovray(const std::string& value);

}  // namespace lumari::povrun
