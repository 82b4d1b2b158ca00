// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The look of Windows 3.1 over Qt: its colours, its push buttons, check boxes and radio buttons,
// and the dialog face that the templates name.
#include <QFont>

#include <string_view>

#include "platform/ui.h"

namespace lumari {

// Sets the application's style and palette; once, after the QApplication exists. Loads the
// dialog face when it is installed.
void InstallClassicLook();

// The look, the program's names and the icon of all its windows: what RunWinMain sets up before
// the program runs.
void SetUpProgram(const ProgramIdentity& program, HINSTANCE hInstance);

// The bitmap faces of Debian's fonts-wine: "MS Sans Serif" for dialogs, with strikes of 13, 16 and
// 20 pixels, and the bold "System" face of message boxes, 16 pixels. Without them DejaVu Sans
// (bold for System) stands in. Tests unload them to see the stand-ins.
bool LoadBitmapDialogFace();
void UnloadBitmapDialogFace();

// The font a template names, at the primary screen's scale: the bitmap face's strike that fits
// (13 pixels for 8 points of MS Sans Serif at 96 dots per inch), else its stand-in at that size.
QFont DialogFont(std::string_view faceName, int pointSize);

}  // namespace lumari
