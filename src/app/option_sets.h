// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Option sets: the window's options in files of LUMARI.INI's form that the user names, opened and
// saved from the Control menu. LUMARI.INI stays the file that Exit saves.
#include <string_view>

#include "platform/ui.h"

namespace lumari {

// The Control menu's items of Lumari's own.
inline constexpr unsigned IDM_OPENOPTIONS = 0x0100;
inline constexpr unsigned IDM_SAVEOPTIONSAS = 0x0110;

// Adds "Open Options..." and "Save Options As..." below a line on the window's Control menu.
void AddOptionSetItems(HWND hDlg);

// The Open dialog, then the chosen set into the window.
void OpenOptions(HWND hDlg);
// The Save As dialog, then the window's options into the named set.
void SaveOptionsAs(HWND hDlg);

// Puts the set at `path` into the window as if typed; a set that cannot be read is named with
// the reason, and the window keeps its values. True when the set was put in.
bool OpenOptionSet(HWND hDlg, std::string_view path);

}  // namespace lumari
