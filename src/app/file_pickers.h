// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/ui.h"

namespace lumari {

// The last path chosen in either picker; the start name of the next pick.
extern char szfilename[80];

// Let the user choose a scene file or an image file; true when one was chosen (its path is in
// szfilename). A failure of the open-file dialog is reported in a box; a cancel is silent.
bool InputFile(HWND hwnd);
bool OutputFile(HWND hwnd);

}  // namespace lumari
