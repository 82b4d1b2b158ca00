// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's resources: the dialogs "LUMARI", "ABOUT" and "RENDERON", the bitmap and the icon "LUMARI".
#include "platform/ui.h"

namespace lumari {

HINSTANCE LumariInstance();

// The help file, which lies beside the program.
inline constexpr std::string_view szHelpFile = "LUMARI.HLP";

// The program's instance: its dialogs, bitmap and icon. Set once by WINMAIN.
extern HINSTANCE hInst;

const DialogTemplate& MainDialogTemplate();
const DialogTemplate& AboutDialogTemplate();
const DialogTemplate& RenderOnDialogTemplate();

}  // namespace lumari
