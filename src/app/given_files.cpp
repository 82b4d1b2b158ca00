// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/given_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/option_sets.h"
#include "base/text.h"
#include "options/controls.h"

namespace lumari {

// TakeGivenFiles fills this before the window starts, and the main window reads it once when it is
// set up.
GivenFiles givenFiles;

namespace {

namespace fs = std::filesystem;

bool EndsWith(std::string_view word, std::string_view extension) {
  // The word must be longer than the extension, so ".pov" alone names no scene; case is ignored,
  // so "SCENE.POV" counts.
  return word.size() > extension.size() &&
         std::equal(extension.rbegin(), extension.rend(), word.rbegin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

std::string FullPath(std::string_view word) {
  std::error_code error;
  const fs::path full = fs::absolute(fs::path(word), error);
  // When the path cannot be made absolute, the word is kept as given; otherwise "./a/../b.pov" in
  // /home/u becomes "/home/u/b.pov".
  return error ? std::string(word) : full.lexically_normal().string();
}

}  // namespace

void TakeGivenFiles(std::vector<std::string>& words) {
  // Words are visited in order, so a later scene or set overwrites an earlier one; the words kept
  // stay in their order for the command tail.
  std::erase_if(words, [](const std::string& word) {
    if (EndsWith(word, ".pov"))
      givenFiles.scene = FullPath(word);
    else if (EndsWith(word, ".ini"))
      givenFiles.optionSet = FullPath(word);
    else
      return false;
    return true;
  });
}

bool TakeFile(HWND hDlg, std::string_view path) {
  // An option set is handed on whole, and OpenOptionSet reports its own failures.
  if (EndsWith(path, ".ini")) return OpenOptionSet(hDlg, path);
  if (!EndsWith(path, ".pov")) {
    MessageBox(hDlg,
               std::string(path) +
                   " is neither a POV-Ray scene (.pov) nor an option set (.ini).\n\nLumari takes those "
                   "two kinds of file.",
               "Lumari", MB_ICONHAND);
    return false;
  }
  // The field holds 79 bytes: a path cut there would render another file, or none.
  if (path.size() > kTextBufferSize - 1) {
    MessageBox(hDlg,
               "The scene " + std::string(path) + " cannot go into the scene field: its path is " +
                   std::to_string(path.size()) + " bytes long, and the field holds " +
                   std::to_string(kTextBufferSize - 1) + ".\n\nMove or link the scene to a shorter path.",
               "Lumari", MB_ICONHAND);
    return false;
  }
  SetDlgItemText(hDlg, IDC_INFILE, path);
  return true;
}

}  // namespace lumari
