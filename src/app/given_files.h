// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files given to Lumari from the desktop: on the command line ("Open With Lumari") or dropped on
// the window. A scene (*.pov) goes into the scene field; an option set (*.ini) is opened.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui.h"

namespace lumari {

// The scene and the option set that the command line names, as full paths; empty when none.
struct GivenFiles {
  std::string scene;
  std::string optionSet;
};
extern GivenFiles givenFiles;

// Takes every word that names a scene or an option set out of `words` into givenFiles (the last of
// each kind counts); the words left are the command tail, with the meaning they always had.
void TakeGivenFiles(std::vector<std::string>& words);

// Puts a scene into the scene field or opens an option set; anything else is refused with the
// reason. True when the window took it.
bool TakeFile(HWND hDlg, std::string_view path);

}  // namespace lumari
